#include "common/ZVString.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <type_traits>

namespace Quarvel {
namespace Dorimund {
namespace Common {

namespace {

// Decodes UTF-8 without the process locale. False on any malformed sequence
// (bad lead or continuation byte, overlong form, surrogate, beyond U+10FFFF).
bool decodeUtf8(char const* text, std::wstring& out)
{
    out.clear();
    auto const* p = reinterpret_cast<unsigned char const*>(text);
    while (*p) {
        unsigned int c = *p++;
        int extra = 0;
        unsigned int minimum = 0;
        if (c < 0x80) {
            out.push_back(static_cast<wchar_t>(c));
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1; c &= 0x1F; minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2; c &= 0x0F; minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3; c &= 0x07; minimum = 0x10000;
        } else {
            return false;
        }
        for (int k = 0; k < extra; ++k) {
            unsigned int b = *p;
            if ((b & 0xC0) != 0x80)
                return false; // also stops at the terminating NUL
            c = (c << 6) | (b & 0x3F);
            ++p;
        }
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        out.push_back(static_cast<wchar_t>(c));
    }
    return true;
}

bool encodeUtf8(std::wstring const& text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<unsigned long>(static_cast<std::make_unsigned<wchar_t>::type>(wc));
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            if (c >= 0xD800 && c <= 0xDFFF)
                return false;
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c <= 0x10FFFF) {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

class ZVString::ZVStringImpl
{
public:
    std::wstring mText;
    char* mNarrow = nullptr;

    ~ZVStringImpl() { dropNarrow(); }

    void dropNarrow()
    {
        delete[] mNarrow;
        mNarrow = nullptr;
    }

    void assignNarrow(char const* text)
    {
        dropNarrow();
        if (!text || !decodeUtf8(text, mText))
            mText.clear();
    }
};

ZVString::ZVString() : mImpl(new ZVStringImpl) {}

ZVString::ZVString(ZVString const& other) : mImpl(new ZVStringImpl)
{
    mImpl->mText = other.mImpl->mText;
}

ZVString::ZVString(wchar_t const* text) : mImpl(new ZVStringImpl)
{
    if (text)
        mImpl->mText = text;
}

ZVString::ZVString(char const* text) : mImpl(new ZVStringImpl)
{
    mImpl->assignNarrow(text);
}

ZVString::~ZVString()
{
    delete mImpl;
}

ZVString& ZVString::operator=(ZVString const& other)
{
    if (this != &other) {
        mImpl->dropNarrow();
        mImpl->mText = other.mImpl->mText;
    }
    return *this;
}

ZVString& ZVString::operator=(wchar_t const* text)
{
    mImpl->dropNarrow();
    if (text)
        mImpl->mText = text;
    return *this;
}

ZVString& ZVString::operator=(char const* text)
{
    mImpl->assignNarrow(text);
    return *this;
}

ZVString& ZVString::operator+=(ZVString const& other)
{
    mImpl->dropNarrow();
    mImpl->mText += other.mImpl->mText;
    return *this;
}

ZVString ZVString::operator+(ZVString const& other) const
{
    ZVString result(*this);
    result += other;
    return result;
}

bool ZVString::operator<(ZVString const& other) const
{
    std::wstring const& a = mImpl->mText;
    std::wstring const& b = other.mImpl->mText;
    std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i];
    }
    return a.size() < b.size();
}

bool ZVString::operator==(ZVString const& other) const
{
    return mImpl->mText == other.mImpl->mText;
}

bool ZVString::Empty() const
{
    return mImpl->mText.empty();
}

unsigned long ZVString::Length() const
{
    return static_cast<unsigned long>(mImpl->mText.size());
}

wchar_t const* ZVString::w_str() const
{
    return mImpl->mText.c_str();
}

char const* ZVString::c_str() const
{
    mImpl->dropNarrow();
    std::string narrow;
    if (!encodeUtf8(mImpl->mText, narrow))
        narrow.clear();
    // Sized from the encoded text, so the copy always ends in NUL.
    mImpl->mNarrow = new char[narrow.size() + 1];
    std::memcpy(mImpl->mNarrow, narrow.c_str(), narrow.size() + 1);
    return mImpl->mNarrow;
}

} // namespace Common
} // namespace Dorimund
} // namespace Quarvel
