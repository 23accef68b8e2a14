#include "platform/pkz/Staging.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvel { namespace platform { namespace staging {

const char* const kPackageSavePrefix = ".pkz-save-";
const char* const kConverterFolderPrefix = ".ZVMConverter-";
const char* const kSceneMediaPrefix = "wbx-media-";

std::string Pattern(const std::string& folder, const std::string& prefix)
{
    const QString name = QString::fromStdString(prefix) + QString::number(::getpid()) + QStringLiteral("-XXXXXX");
    return QFile::encodeName(QDir(QFile::decodeName(folder.c_str())).filePath(name)).toStdString();
}

void RemoveStale(const std::string& folder, const std::string& prefix, bool folders, Unnumbered unnumbered)
{
    const QString start = QFile::decodeName(prefix.c_str());
    QDir dir(QFile::decodeName(folder.c_str()));
    const QDir::Filters filter = QDir::Files | QDir::Hidden | QDir::System | (folders ? QDir::Dirs : QDir::Filters());
    const QStringList names = dir.entryList({start + QLatin1Char('*')}, filter | QDir::NoDotAndDotDot);
    const uid_t user = ::getuid();
    const time_t now = ::time(nullptr);
    for (const QString& name : names) {
        if (!name.startsWith(start))
            continue; // the filter matched a wildcard of the prefix ("[", "*", "?" in a file name)
        const QString entry = dir.filePath(name);
        const QByteArray path = QFile::encodeName(entry);
        struct stat info;
        if (::lstat(path.constData(), &info) != 0 || info.st_uid != user)
            continue;
        const bool isFolder = S_ISDIR(info.st_mode);
        if (!S_ISREG(info.st_mode) && !(folders && isFolder))
            continue;
        // "<pid>-" and the six characters the template's XXXXXX became.
        const QString rest = name.mid(start.size());
        const int dash = rest.indexOf(QLatin1Char('-'));
        bool numbered = false;
        const long pid = dash > 0 && rest.size() == dash + 7 ? rest.left(dash).toLong(&numbered) : 0;
        bool stale = false;
        if (numbered && pid > 0)
            stale = pid != long(::getpid()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        else if (!numbered && unnumbered == Unnumbered::RemoveAfterADay)
            stale = now - info.st_mtime > 24 * 3600;
        if (!stale)
            continue;
        if (isFolder)
            QDir(entry).removeRecursively(); // removes links inside, never what they point to
        else
            ::unlink(path.constData());
    }
}

void RemoveStaleBeside(const std::string& folder)
{
    RemoveStale(folder, kPackageSavePrefix, false, Unnumbered::RemoveAfterADay);
    RemoveStale(folder, kConverterFolderPrefix, true, Unnumbered::RemoveAfterADay);
}

std::string NotARegularFile(const std::string& target)
{
    struct stat info;
    if (::stat(target.c_str(), &info) != 0)
        return std::string(); // absent (or a dangling link): the rename makes a new file
    if (S_ISREG(info.st_mode))
        return std::string();
    if (S_ISFIFO(info.st_mode))
        return "a FIFO";
    if (S_ISCHR(info.st_mode))
        return "a character device";
    if (S_ISBLK(info.st_mode))
        return "a block device";
    if (S_ISSOCK(info.st_mode))
        return "a socket";
    if (S_ISDIR(info.st_mode))
        return "a folder";
    return "not a regular file";
}

bool RenameOverRegularFile(const std::string& staged, const std::string& target, std::string& why)
{
    const std::string kind = NotARegularFile(target);
    if (!kind.empty()) {
        why = "is " + kind + ", not a regular file";
        return false;
    }
    if (::rename(staged.c_str(), target.c_str()) != 0) {
        why = std::string("could not be replaced: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}}}
