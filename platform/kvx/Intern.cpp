#include "platform/kvx/Intern.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace KVX {
namespace Objects {

namespace {

std::string utf8Of(const std::wstring& w)
{
    std::string out;
    for (wchar_t wc : w) {
        const unsigned long c = static_cast<unsigned long>(wc);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x110000) {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring fromUtf8(const char* s)
{
    std::wstring out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned long c = *p;
        int extra = 0;
        if (c >= 0xF0 && c < 0xF8) { c &= 0x07; extra = 3; }
        else if (c >= 0xE0) { c &= 0x0F; extra = 2; }
        else if (c >= 0xC0) { c &= 0x1F; extra = 1; }
        else if (c >= 0x80) { c = 0xFFFD; }
        ++p;
        for (int i = 0; i < extra; ++i) {
            if ((*p & 0xC0) != 0x80) { c = 0xFFFD; break; }
            c = (c << 6) | (*p & 0x3F);
            ++p;
        }
        out += wchar_t(c);
    }
    return out;
}

struct InternTable {
    std::mutex mutex;
    std::unordered_map<std::wstring, std::unique_ptr<UString>> map;
};

InternTable& table()
{
    // Never destroyed, so interned pointers stay valid in static destructors.
    static InternTable* t = new InternTable;
    return *t;
}

} // namespace

std::string UString::Utf8() const
{
    return utf8Of(mText);
}

std::string ToUtf8(const std::wstring& text)
{
    return utf8Of(text);
}

std::wstring FromUtf8(const std::string& utf8)
{
    return fromUtf8(utf8.c_str());
}

const UString* Intern(const wchar_t* text)
{
    const std::wstring key = text ? std::wstring(text) : std::wstring();
    InternTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.map.find(key);
    if (it != t.map.end())
        return it->second.get();
    std::unique_ptr<UString> s(new UString(key));
    const UString* result = s.get();
    t.map.emplace(key, std::move(s));
    return result;
}

const UString* Intern(const std::wstring& text)
{
    return Intern(text.c_str());
}

const UString* Intern(const char* utf8)
{
    return Intern(utf8 ? fromUtf8(utf8) : std::wstring());
}

} // namespace Objects
} // namespace KVX
