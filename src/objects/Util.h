// Text conversion between UTF-8, UTF-16 and wide (UTF-32) text, trimming, splitting,
// case-insensitive comparison, count formatting and version information.
#pragma once

#include <string>

namespace Zenthor {
namespace Objects {

class Util {
public:
    struct VersionInfo {
        std::wstring unused;
        std::wstring fileDescription;
        std::wstring fileVersion;
        std::wstring productDescription;
        std::wstring productVersion;
    };

    static void TrimString(std::string& text, const std::string& characters);
    static void TrimStringRight(std::string& text, const std::string& characters);
    static void TrimStringLeft(std::string& text, const std::string& characters);
    static bool CaseInsensitiveCompare(const std::wstring& a, const std::wstring& b);
    static bool IsNullorEmptyString(const wchar_t* text);

    // The conversions throw std::range_error on malformed input.
    static std::wstring ConvertToWchar(const std::string& text);
    static std::wstring ConvertToWchar(const std::u16string& text);
    static std::string ConvertToChar(const std::wstring& text);
    static std::u16string ConvertToChar16(const std::wstring& text);
    // Appends one code point as UTF-8; throws std::range_error outside Unicode or on a surrogate.
    static void AppendUtf8(std::string& out, char32_t c);
    // File names are bytes: valid UTF-8 converts as text, any other byte b is held as the wide
    // character U+DC00 + b (a lone surrogate, which no text yields) and converted back to b.
    // PathFromWide throws std::range_error on other characters outside Unicode.
    static std::wstring PathToWide(const std::string& bytes);
    static std::string PathFromWide(const std::wstring& path);

    static std::string ReadWord(std::string& text, const std::string& delimiters);
    static char* ReadWord(char* text, char* word);
    static char* ReadWord(char* text, char* word, const char* pattern);
    static unsigned int CountStringInString(char* text, char* pattern);

    static std::wstring FormatCount(long long count, bool base1024);
    static bool GetCountFromFormatString(long long& count, std::wstring text, bool base1024);
    static void FormatCount(wchar_t* buffer, size_t capacity, long long count, bool base1024);

    // Reads the application's name and versions; 1 when the application carries none.
    static int QueryVersionInfo(VersionInfo& info);
    static std::wstring GetCurrentProcessName();
};

} // namespace Objects
} // namespace Zenthor
