#pragma once

namespace Quarvel {
namespace Dorimund {
namespace Common {

// Wide string that crosses library borders: its storage sits behind one owned
// pointer. Narrow text is UTF-8, whatever the process locale.
class ZVString
{
public:
    ZVString();
    ZVString(ZVString const& other);
    ZVString(wchar_t const* text);
    ZVString(char const* text);
    ~ZVString();

    ZVString& operator=(ZVString const& other);
    ZVString& operator=(wchar_t const* text);
    ZVString& operator=(char const* text);
    ZVString& operator+=(ZVString const& other);

    ZVString operator+(ZVString const& other) const;
    bool operator<(ZVString const& other) const;
    bool operator==(ZVString const& other) const;

    bool Empty() const;
    unsigned long Length() const;

    // NUL-terminated wide text, valid until the string changes or dies.
    wchar_t const* w_str() const;
    // Fresh UTF-8 copy, valid until the next c_str(), a change or destruction.
    // Empty when the text holds a value that is no Unicode scalar value.
    char const* c_str() const;

    class ZVStringImpl;

private:
    ZVStringImpl* mImpl;
};

} // namespace Common
} // namespace Dorimund
} // namespace Quarvel
