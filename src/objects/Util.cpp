#include "objects/Util.h"

#include <cmath>
#include <cstring>
#include <cctype>
#include <cwctype>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace Zenthor {
namespace Objects {

namespace {


std::u32string decodeUtf8(const std::string& text)
{
    std::u32string out;
    out.reserve(text.size());
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b == 0)
            break; // the text ends at its first NUL
        char32_t c;
        size_t extra;
        if (b < 0x80) { c = b; extra = 0; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
        else throw std::range_error("invalid UTF-8 lead byte");
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
                throw std::range_error("invalid UTF-8 continuation byte");
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        static const char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
        if (c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            throw std::range_error("invalid UTF-8 code point");
        out.push_back(c);
        i += extra + 1;
    }
    return out;
}

// A byte outside valid UTF-8 in a file name, held as a lone low surrogate.
const char32_t kPathByteEscape = 0xDC00;

// The length of the valid UTF-8 sequence at s[i] (s[i] not NUL), or 0 when it is none.
size_t validUtf8Length(const unsigned char* s, size_t n, size_t i, char32_t& c)
{
    const unsigned char b = s[i];
    size_t extra;
    if (b < 0x80) { c = b; extra = 0; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
    else return 0;
    for (size_t k = 1; k <= extra; ++k) {
        if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (s[i + k] & 0x3F);
    }
    static const char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
    if (c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return extra + 1;
}

} // namespace

void Util::AppendUtf8(std::string& out, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        throw std::range_error("wide character out of the Unicode range");
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::wstring Util::PathToWide(const std::string& bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n && s[i] != 0;) {
        char32_t c = 0;
        const size_t length = validUtf8Length(s, n, i, c);
        out.push_back(wchar_t(length ? c : kPathByteEscape + s[i]));
        i += length ? length : 1;
    }
    return out;
}

std::string Util::PathFromWide(const std::wstring& path)
{
    std::string out;
    out.reserve(path.size());
    for (wchar_t c : path) {
        if (char32_t(c) >= kPathByteEscape + 0x80 && char32_t(c) <= kPathByteEscape + 0xFF)
            out.push_back(char(char32_t(c) - kPathByteEscape));
        else
            Util::AppendUtf8(out, char32_t(c));
    }
    return out;
}

void Util::TrimStringRight(std::string& text, const std::string& characters)
{
    const size_t last = text.find_last_not_of(characters);
    if (last == std::string::npos)
        text.clear();
    else
        text.erase(last + 1);
}

void Util::TrimStringLeft(std::string& text, const std::string& characters)
{
    const size_t first = text.find_first_not_of(characters);
    if (first == std::string::npos)
        text.clear();
    else
        text.erase(0, first);
}

void Util::TrimString(std::string& text, const std::string& characters)
{
    TrimStringRight(text, characters);
    TrimStringLeft(text, characters);
}

bool Util::CaseInsensitiveCompare(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    const std::locale locale;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(a[i], locale) != std::tolower(b[i], locale))
            return false;
    return true;
}

bool Util::IsNullorEmptyString(const wchar_t* text) { return text == nullptr || text[0] == L'\0'; }

std::wstring Util::ConvertToWchar(const std::string& text)
{
    const std::u32string decoded = decodeUtf8(text);
    return std::wstring(decoded.begin(), decoded.end());
}

std::wstring Util::ConvertToWchar(const std::u16string& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                throw std::range_error("unpaired UTF-16 surrogate");
            out.push_back(wchar_t(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00)));
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            throw std::range_error("unpaired UTF-16 surrogate");
        } else {
            out.push_back(wchar_t(u));
        }
    }
    // A NUL ends the text, as the UTF-8 route does.
    const size_t nul = out.find(L'\0');
    if (nul != std::wstring::npos)
        out.erase(nul);
    return out;
}

std::string Util::ConvertToChar(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        Util::AppendUtf8(out, char32_t(c));
    return out;
}

std::u16string Util::ConvertToChar16(const std::wstring& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const char32_t c = char32_t(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            throw std::range_error("wide character out of the Unicode range");
        if (c >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

std::string Util::ReadWord(std::string& text, const std::string& delimiters)
{
    if (text.empty())
        return std::string();
    const size_t first = text.find_first_not_of(delimiters);
    if (first == std::string::npos) {
        text.clear();
        return std::string();
    }
    text.erase(0, first);
    const size_t end = text.find_first_of(delimiters);
    std::string word;
    if (end == std::string::npos) {
        word = text;
        text.clear();
    } else {
        word = text.substr(0, end);
        text.erase(0, end + 1);
    }
    return word;
}

char* Util::ReadWord(char* text, char* word)
{
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    char* out = word;
    while (*text && !std::isspace(static_cast<unsigned char>(*text)))
        *out++ = *text++;
    *out = '\0';
    return text;
}

char* Util::ReadWord(char* text, char* word, const char* pattern)
{
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    char* found = (pattern && *pattern) ? std::strstr(text, pattern) : nullptr;
    if (!found) {
        const size_t length = std::strlen(text);
        std::memcpy(word, text, length);
        word[length] = '\0';
        return text + length;
    }
    const size_t length = size_t(found - text);
    std::memcpy(word, text, length);
    word[length] = '\0';
    return found + std::strlen(pattern);
}

unsigned int Util::CountStringInString(char* text, char* pattern)
{
    if (!text || !pattern || !*pattern)
        return 0;
    unsigned int count = 0;
    const size_t length = std::strlen(pattern);
    for (const char* p = std::strstr(text, pattern); p; p = std::strstr(p + length, pattern))
        ++count;
    return count;
}

std::wstring Util::FormatCount(long long count, bool base1024)
{
    const long long base = base1024 ? 1024 : 1000;
    if (count < base)
        return std::to_wstring(count);
    const int exponent = int(std::log(double(count)) / std::log(double(base)));
    static const wchar_t suffixes[] = L" KMGTPE";
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(1) << double(count) / std::pow(double(base), exponent);
    if (exponent >= 1 && exponent <= 6)
        out << suffixes[exponent];
    return out.str();
}

bool Util::GetCountFromFormatString(long long& count, std::wstring text, bool base1024)
{
    if (text.empty())
        return false;
    static const std::wstring suffixes = L"KMGTPE";
    int exponent = 0;
    const size_t suffix = suffixes.find(text.back());
    if (suffix != std::wstring::npos) {
        exponent = int(suffix) + 1;
        text.pop_back();
    }
    if (text.empty())
        return false;
    std::wistringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    if (in.fail())
        return false;
    in.peek();
    if (!in.eof())
        return false;
    if (exponent > 0)
        value *= std::pow(base1024 ? 1024.0 : 1000.0, exponent);
    count = static_cast<long long>(value);
    return true;
}

void Util::FormatCount(wchar_t* buffer, size_t capacity, long long count, bool base1024)
{
    if (!buffer || capacity == 0)
        return;
    const std::wstring text = FormatCount(count, base1024);
    const size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::wmemcpy(buffer, text.data(), length);
    buffer[length] = L'\0';
}

int Util::QueryVersionInfo(VersionInfo&)
{
    // No application bundle carries version information on this platform.
    return 1;
}

std::wstring Util::GetCurrentProcessName() { return std::wstring(); }

} // namespace Objects
} // namespace Zenthor
