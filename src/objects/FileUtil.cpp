#include "objects/FileUtil.h"
#include "objects/Util.h"

#include <boost/filesystem.hpp>

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace Zenthor {
namespace Objects {

namespace fs = boost::filesystem;

namespace {

fs::path toPath(const std::wstring& text) { return fs::path(Util::PathFromWide(text)); }
std::wstring fromPath(const fs::path& path) { return Util::PathToWide(path.string()); }

bool canOpen(const std::wstring& path, const char* mode)
{
    std::string narrow;
    try {
        narrow = Util::PathFromWide(path);
    } catch (const std::range_error&) {
        return false;
    }
    if (narrow.empty() || narrow.find('\0') != std::string::npos)
        return false;
    // Opened without waiting: a pipe without a writer would otherwise hold the caller for good.
    const int flags = (std::strcmp(mode, "r") == 0 ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC;
    const int file = ::open(narrow.c_str(), flags);
    if (file < 0)
        return false;
    ::close(file);
    return true;
}

} // namespace

std::wstring FileUtil::GetFileExtension(const std::wstring& path)
{
    std::string ext = toPath(path).extension().string();
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    return Util::PathToWide(ext);
}

std::wstring FileUtil::GetFileNameWithoutExtension(const std::wstring& path)
{
    fs::path p = toPath(path);
    return fromPath(p.replace_extension());
}

std::wstring FileUtil::GetDirectoryPathFromFilePath(const std::wstring& path)
{
    return fromPath(toPath(path).parent_path());
}

std::wstring FileUtil::GetFileNameFromFilePath(const std::wstring& path)
{
    return fromPath(toPath(path).filename());
}

std::wstring FileUtil::Combine(const std::wstring& folder, const std::wstring& name)
{
    return fromPath(toPath(folder) / toPath(name));
}

std::string FileUtil::Combine(const std::string& folder, const std::string& name)
{
    return (fs::path(folder) / fs::path(name)).string();
}

std::string FileUtil::ReplaceExtension(std::string& path, const std::string& extension)
{
    fs::path p(path);
    if (extension.empty())
        p.replace_extension();
    else
        p.replace_extension(extension[0] == '.' ? extension : "." + extension);
    path = p.string();
    return path;
}

std::string FileUtil::AppendToFileName(std::string& path, const std::string& suffix)
{
    fs::path p(path);
    const std::string extension = p.extension().string();
    const fs::path stem = p.stem();
    path = (p.parent_path() / fs::path(stem.string() + suffix + extension)).string();
    return path;
}

bool FileUtil::FileExists(const std::wstring& path)
{
    if (path.empty())
        return false;
    const fs::file_status status = fs::status(toPath(path));
    return fs::exists(status);
}

bool FileUtil::FileIsReadable(const std::wstring& path) { return canOpen(path, "r"); }

bool FileUtil::FileIsWritable(const std::wstring& path)
{
    if (!FileExists(path))
        return true;
    return canOpen(path, "r+");
}

} // namespace Objects
} // namespace Zenthor
