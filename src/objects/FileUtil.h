// Path splitting and joining, and file tests.
#pragma once

#include <string>

namespace Zenthor {
namespace Objects {

class FileUtil {
public:
    static std::wstring GetFileExtension(const std::wstring& path);
    static std::wstring GetFileNameWithoutExtension(const std::wstring& path);
    static std::wstring GetDirectoryPathFromFilePath(const std::wstring& path);
    static std::wstring GetFileNameFromFilePath(const std::wstring& path);
    static std::wstring Combine(const std::wstring& folder, const std::wstring& name);
    static std::string Combine(const std::string& folder, const std::string& name);
    static std::string ReplaceExtension(std::string& path, const std::string& extension);
    static std::string AppendToFileName(std::string& path, const std::string& suffix);
    static bool FileExists(const std::wstring& path);
    // Both tests open the file by its whole UTF-8 path.
    static bool FileIsReadable(const std::wstring& path);
    static bool FileIsWritable(const std::wstring& path);
};

} // namespace Objects
} // namespace Zenthor
