#include "app/libbasicutil/Dir.h"

#include "app/libbasicutil/Constants.h"
#include "app/libbasicutil/UniqueFolder.h"

#include <QFileInfo>
#include <QFileInfoList>

#include <cerrno>
#include <climits>
#include <sys/stat.h>

MW_UTILITIES_BEGIN

namespace {

QString CleanDirPath(const QString& path) { return QDir::toNativeSeparators(QDir::cleanPath(path)); }

} // namespace

QString Dir::CombinePaths(const QStringList& parts)
{
    QString joined;
    for (const QString& part : parts) {
        if (!joined.isEmpty())
            joined += QDir::separator();
        joined += part;
    }
    return CleanDirPath(joined);
}

QString Dir::CombinePaths(const QString& folder, const QString& name)
{
    return CleanDirPath(QDir(folder).filePath(name));
}

QString Dir::CombinePaths(const QString& folder, const QString& baseName, const QString& extension)
{
    QString file = baseName;
    if (!extension.startsWith(QLatin1Char('.')))
        file += QLatin1Char('.');
    file += extension;
    return CleanDirPath(folder + QDir::separator() + file);
}

QString Dir::GetProjectDefaultCacheDir(const QString& projectFolder)
{
    return CombinePaths(QStringList() << projectFolder << CACHE_DIR_NAME);
}

QString Dir::GetCacheImageScaledToHeightDirName(unsigned int height)
{
    return CACHE_IMG_TO_HEIGHT_DIR_PREFIX + QString::number(height);
}

QString Dir::GetCacheImageScaledToWidthDirName(unsigned int width)
{
    return CACHE_IMG_TO_WIDTH_DIR_PREFIX + QString::number(width);
}

bool Dir::DeleteAllFilesInFolder(QDir folder, bool removeFolder)
{
    return DeleteAllFilesInFolder(folder, folder, removeFolder);
}

bool Dir::DeleteAllFilesInFolder(QDir folder, QDir root, bool removeFolder)
{
    // A link is never followed, not even the one given to start with.
    if (!folder.exists() || QFileInfo(folder.absolutePath()).isSymLink())
        return false;
    // System entries too: a link whose target has gone, a pipe.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (entry.isSymLink()) {
            // A link to a folder is listed as a folder: remove the link, never what it points to.
            if (!QFile::remove(path))
                return false;
        } else if (entry.isDir()) {
            if (!DeleteAllFilesInFolder(QDir(path), root, true))
                return false;
        } else if (!QFile::remove(path)) {
            return false;
        }
    }
    if (removeFolder && !QDir().rmdir(folder.absolutePath()))
        return false;
    return true;
}

bool Dir::DeleteFolder(const QString& path)
{
    if (!DeleteAllFilesInFolder(QDir(path), false))
        return false;
    QDir folder(path);
    return folder.rmdir(path);
}

QString Dir::CreateFolderWithUniqueName(QDir& parent, const QString& name)
{
    const QString created = Internal::MakeUniqueFolder(parent.absolutePath(), name, 0777);
    if (created.isEmpty() || !parent.cd(created))
        return QString();
    return parent.absolutePath();
}

QString Dir::CreateFolderWithUniqueName(const QString& parentPath, const QString& name)
{
    QDir parent(parentPath);
    return CreateFolderWithUniqueName(parent, name);
}

namespace Internal {

QString MakeUniqueFolder(const QString& parentPath, const QString& name, mode_t mode)
{
    QString candidate = name;
    for (qint64 n = 1; n < INT_MAX; ++n) {
        const QByteArray native = QFile::encodeName(parentPath + QLatin1Char('/') + candidate);
        struct stat st;
        if (::lstat(native.constData(), &st) != 0) {
            if (::mkdir(native.constData(), mode) == 0)
                return candidate;
            if (errno != EEXIST)
                return QString();
        }
        candidate = name + QLatin1Char('-') + QString::number(n);
    }
    return QString();
}

} // namespace Internal

MW_UTILITIES_END
