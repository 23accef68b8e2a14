// Joining and cleaning paths, cache folder names, deleting folder trees and creating folders
// under a free name. Every path returned is cleaned and in native separators unless noted.
#pragma once

#include "app/libbasicutil/Namespace.h"

#include <QDir>
#include <QString>
#include <QStringList>

MW_UTILITIES_BEGIN

class Dir {
public:
    // Joins the parts in order with one separator between them.
    static QString CombinePaths(const QStringList& parts);
    // The name on the folder (the name itself when it is absolute).
    static QString CombinePaths(const QString& folder, const QString& name);
    // Folder, separator, base name and extension; a "." goes before the extension unless present.
    static QString CombinePaths(const QString& folder, const QString& baseName, const QString& extension);

    // The temporary folder, the relative cache path and the build version. Each folder below the
    // temporary folder is created private to the user; one that is a link or belongs to someone
    // else is refused, and a private temporary folder of this process is returned instead.
    static QString GetDefaultCacheDir();
    static QString GetProjectDefaultCacheDir(const QString& projectFolder);
    static QString GetCacheImageScaledToHeightDirName(unsigned int height);
    static QString GetCacheImageScaledToWidthDirName(unsigned int width);

    // Deletes everything below the folder, and the folder itself when removeFolder is true.
    // Hidden entries are left, which makes removing their folder fail. Symbolic links are
    // removed as links and never followed.
    static bool DeleteAllFilesInFolder(QDir folder, bool removeFolder);
    static bool DeleteAllFilesInFolder(QDir folder, QDir root, bool removeFolder);
    // Deletes the content of the folder at the absolute path, then the folder.
    static bool DeleteFolder(const QString& path);

    // Creates name, name-1, name-2, ... (the first free one) in the parent, moves the parent
    // object into it and returns its absolute path (not cleaned); empty text on failure.
    static QString CreateFolderWithUniqueName(QDir& parent, const QString& name);
    static QString CreateFolderWithUniqueName(const QString& parentPath, const QString& name);
};

MW_UTILITIES_END
