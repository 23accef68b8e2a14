// Interned texts: the same text always gives the same pointer, so keys compare by address.
#pragma once

#include <string>

namespace KVX {
namespace Objects {

class UString {
public:
    const std::wstring& Text() const { return mText; }
    const wchar_t* c_str() const { return mText.c_str(); }
    // The text as UTF-8.
    std::string Utf8() const;

private:
    friend const UString* Intern(const wchar_t* text);
    explicit UString(std::wstring text) : mText(std::move(text)) {}
    std::wstring mText;
};

// Thread-safe; interned texts live until the process ends. A null text interns as "".
const UString* Intern(const wchar_t* text);
const UString* Intern(const std::wstring& text);
const UString* Intern(const char* utf8);

// Text conversions between UTF-8 and wide texts (invalid bytes become U+FFFD).
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& utf8);

} // namespace Objects
} // namespace KVX
