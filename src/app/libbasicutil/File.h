// File-name changes and sizes.
#pragma once

#include "app/libbasicutil/Namespace.h"

#include <QString>
#include <QStringList>

#include <string>

MW_UTILITIES_BEGIN

class File {
public:
    // The path with the extension of its last element replaced (not cleaned).
    static QString SetFileExt(const QString& path, const QString& extension);
    // Folder, complete base name and the given suffix: scan.tar.gz with zip gives scan.tar.zip.
    static QString ReplaceFileSuffix(const QString& path, const QString& suffix);
    // Sum of the sizes of the listed files; a path that names no file adds 0.
    static qint64 GetTotalBytes(const QStringList& paths);
    // A path as the graphics and file layers take it: the bytes the file system holds, those
    // outside UTF-8 each as U+DC00 plus the byte (toStdWString would lose them).
    static std::wstring WidePath(const QString& path);
};

MW_UTILITIES_END
