#include "app/libbasicutil/Dir.h"

#include "app/libbasicutil/Constants.h"

#include "objects/Util.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cerrno>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

MW_UTILITIES_BEGIN

namespace {

QString Clean(const QString& path) { return QDir::toNativeSeparators(QDir::cleanPath(path)); }

QString BuildVersionText()
{
    Zenthor::Objects::Util::VersionInfo info;
    info.fileVersion = QCoreApplication::applicationVersion().toStdWString();
    Zenthor::Objects::Util::QueryVersionInfo(info);
    return QString::fromStdWString(info.fileVersion);
}

// Creates the folder (mode 0700) when missing and tells whether it is a real folder of this user.
bool EnsurePrivateFolder(const QString& path, QString* problem)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *problem = QStringLiteral("cannot be created");
        return false;
    }
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        *problem = QStringLiteral("cannot be examined");
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        *problem = QStringLiteral("is a symbolic link");
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *problem = QStringLiteral("is not a folder");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *problem = QStringLiteral("belongs to another user");
        return false;
    }
    return true;
}

QString FallbackCacheDir()
{
    static std::unique_ptr<QTemporaryDir> fallback;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    // Made again when its folder went away (a cleaned temporary folder).
    if (!fallback || !fallback->isValid() || !QFileInfo(fallback->path()).isDir())
        fallback.reset(new QTemporaryDir());
    return fallback->isValid() ? Clean(fallback->path()) : QString();
}

} // namespace

QString Dir::GetDefaultCacheDir()
{
    const QString temp = QDir::tempPath();
    const QString cacheDir = CombinePaths(QStringList() << temp << DEFAULT_REL_CACHE_DIR << BuildVersionText());

    // The folders below the shared temporary folder have fixed names that another user could
    // create first; each one must be ours and no link.
    const QString below = QDir(temp).relativeFilePath(cacheDir);
    QString current = QDir::cleanPath(temp);
    for (const QString& level : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        current += QLatin1Char('/') + level;
        QString problem;
        if (!EnsurePrivateFolder(current, &problem)) {
            const QString fallback = FallbackCacheDir();
            qWarning("Cache folder %s refused: %s %s; using %s instead", qUtf8Printable(cacheDir),
                     qUtf8Printable(current), qUtf8Printable(problem), qUtf8Printable(fallback));
            return fallback;
        }
    }
    return cacheDir;
}

MW_UTILITIES_END
