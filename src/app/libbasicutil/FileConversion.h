// Converts a mesh file into a package with the converter program of the application folder.
#pragma once

#include "app/libbasicutil/Namespace.h"

#include <QString>

MW_UTILITIES_BEGIN

class FileConversion {
public:
    // True when the converter ran, ended with 0 and wrote the package. The package is written
    // under a private name beside the output and moved over it only on success, so a failed run
    // leaves any earlier file at the output untouched.
    static bool ModelToZvm(const QString& inputPath, const QString& outputPath);
};

MW_UTILITIES_END
