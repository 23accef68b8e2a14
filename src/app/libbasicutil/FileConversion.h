// Converts a mesh file into a package with the converter program of the application folder.
#pragma once

#include "app/libbasicutil/Namespace.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QByteArray;

MW_UTILITIES_BEGIN

class FileConversion {
public:
    // Whether a converter that ended normally with this status wrote a package to open: 0 for
    // all it read, 3 when it wrote what it could and named the losses on its error output.
    static bool WroteModel(int exitCode) { return exitCode == 0 || exitCode == 3; }

    // The fraction (0..1) of the whole conversion a progress line of the converter's output gives
    // ("Progress: <done> / <total> bytes read", then "... faces placed in cells", then
    // "... faces in <n> cells", each phase a part of the whole), or -1 for any other line.
    static double ProgressOf(const QByteArray& line);

    // True when the converter ran, wrote a package (WroteModel) and it is there. The package is written
    // under a private name beside the output and moved over it only on success, so a failed run
    // leaves any earlier file at the output untouched.
    static bool ModelToZvm(const QString& inputPath, const QString& outputPath);

    // What the converter's error output says: each loss it named ("Lost: " lines, without the
    // mark) and, for a failed run, its first other line (the reason).
    struct Report {
        QStringList lost;
        QString failure;
        // The failure is the system's for a full disk (or an exhausted quota).
        bool diskFull = false;
    };
    static Report ReadReport(const QByteArray& errorOutput);
};

MW_UTILITIES_END
