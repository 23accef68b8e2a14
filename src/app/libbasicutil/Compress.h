// ZIP archives (with Zip64) and gzip files.
#pragma once

#include "app/libbasicutil/Namespace.h"

#include <QString>
#include <QStringList>

MW_UTILITIES_BEGIN

class Compress {
public:
    // Creates a flat archive of the files (entry name = file name); true when every file was
    // stored and the archive was closed.
    static bool CompressFiles(const QString& archivePath, const QStringList& files);
    // Extracts the archive into an existing folder, keeping files already there and creating no
    // folders. True when the archive was read to its end without error. An entry whose name
    // could leave the folder (absolute, "..", backslash, control characters) or that is a link
    // fails; a failing entry leaves nothing under its name.
    static bool UnzipFile(const QString& archivePath, const QString& destinationFolder);
    // Inflates a gzip file (other data is copied unchanged).
    static bool DecompressFile(const QString& gzipPath, const QString& outputPath);
    // True when a file of the entry name exists in the folder.
    static bool ValidateCache(const QString& entryName, const QString& folder);
};

MW_UTILITIES_END
