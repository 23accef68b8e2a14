// Why a resin print job was not written, as the slicer and the 3D-print tool report it.
#pragma once

#include <string>

namespace Zenthor {
namespace Graphics {

enum class PrintJobFailure {
    None,
    // Not enough memory for the grids or the layer images of the job.
    Memory,
    // A file or folder of the job could not be written because the disk (or the quota) is full.
    DiskFull,
    // A file or folder of the job could not be written for another reason (errno given).
    NotWritable,
    // The print settings file beside the program cannot be used.
    Settings,
    // The infill pattern beside the program cannot be read.
    InfillPattern,
    // The model lies beyond the build plate or above the printer's height.
    OutsideBed,
    // No layer holds anything once features too thin to print are removed.
    NothingToPrint,
    // Anything else (no model, no layer thickness, a path that is not a job's).
    Other,
};

struct PrintJobFailureReport {
    PrintJobFailure failure = PrintJobFailure::None;
    // The errno of a failed write, 0 otherwise.
    int error = 0;
    // The file or folder that could not be written, or the file that could not be used.
    std::string path;
};

} // namespace Graphics
} // namespace Zenthor
