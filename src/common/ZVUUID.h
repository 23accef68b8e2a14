#pragma once

#include <cstddef>
#include <functional>

#include "common/ZVString.h"

namespace Quarvel {
namespace Dorimund {
namespace Common {

// 128-bit identifier: random version 4 by default, 16 raw bytes in streams,
// 36-character lower-case text in XML.
class ZVUUID
{
public:
    ZVUUID();
    // Copies min(length, 16) bytes; missing bytes are zero.
    ZVUUID(char const* bytes, unsigned long length);
    // Parses the text form; nil when it does not parse (or text is null).
    ZVUUID(char const* text);
    ZVUUID(ZVUUID const& other);
    ZVUUID& operator=(ZVUUID const& other);
    ~ZVUUID();

    bool operator==(ZVUUID const& other) const;
    bool operator!=(ZVUUID const& other) const;
    bool operator<(ZVUUID const& other) const;

    // Text form; valid until the next getString/print, assignment or destruction.
    char const* getString() const;
    char const* print() const;

    unsigned char const* data() const;
    static unsigned long size();
    static ZVUUID nil();
    bool isNil() const;

    std::size_t hash_value() const;
    std::size_t operator()(ZVUUID const& uuid) const;

    static ZVString CreateLegacyString(ZVUUID const& uuid);
    static ZVUUID CreateFromLegacyString(char const* text, unsigned long length);
    static ZVUUID CreateFromLegacyString(wchar_t const* text, unsigned long length);

private:
    unsigned char mValue[16];
    // The text form, its room made when first asked.
    mutable char* mText = nullptr;
};

// Process-wide random source of version-4 values; safe to call from any thread.
class zvUUIDGenerator
{
public:
    static void generate(unsigned char out[16]);
};

} // namespace Common
} // namespace Dorimund
} // namespace Quarvel

namespace std {

template <>
struct hash<Quarvel::Dorimund::Common::ZVUUID>
{
    size_t operator()(Quarvel::Dorimund::Common::ZVUUID const& uuid) const { return uuid.hash_value(); }
};

} // namespace std
