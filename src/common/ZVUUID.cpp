#include "common/ZVUUID.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <boost/uuid/detail/random_provider.hpp>

namespace Quarvel {
namespace Dorimund {
namespace Common {

namespace {

struct GeneratorState
{
    std::mutex lock;
    std::unique_ptr<boost::mt19937> engine;
};

GeneratorState& generatorState()
{
    static GeneratorState state;
    return state;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accepts 32 hex digits, optionally 8-4-4-4-12 dashed, optionally in braces;
// trailing characters are ignored. Non-hex digits are refused.
bool parseText(char const* text, unsigned char out[16])
{
    if (!text)
        return false;
    char const* p = text;
    bool braced = false;
    if (*p == '{') {
        braced = true;
        ++p;
    }
    bool dashed = false;
    for (int byte = 0; byte < 16; ++byte) {
        if (byte == 4) {
            if (*p == '-') {
                dashed = true;
                ++p;
            }
        } else if (dashed && (byte == 6 || byte == 8 || byte == 10)) {
            if (*p != '-')
                return false;
            ++p;
        }
        int high = hexValue(*p);
        if (high < 0)
            return false;
        ++p;
        int low = hexValue(*p);
        if (low < 0)
            return false;
        ++p;
        out[byte] = static_cast<unsigned char>((high << 4) | low);
    }
    if (braced && *p != '}')
        return false;
    return true;
}

} // namespace

void zvUUIDGenerator::generate(unsigned char out[16])
{
    GeneratorState& state = generatorState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.engine) {
        state.engine.reset(new boost::mt19937);
        boost::uuids::detail::random_provider seeder; // operating-system entropy
        state.engine->seed(seeder);
    }
    boost::random::uniform_int_distribution<unsigned long long> distribution;
    unsigned long long value = 0;
    for (int k = 0; k < 16; ++k) {
        if (k % 8 == 0)
            value = distribution(*state.engine);
        out[k] = static_cast<unsigned char>((value >> (8 * (k % 8))) & 0xFF);
    }
    out[8] = static_cast<unsigned char>((out[8] & 0x3F) | 0x80);
    out[6] = static_cast<unsigned char>((out[6] & 0x0F) | 0x40);
}

ZVUUID::ZVUUID()
{
    zvUUIDGenerator::generate(mValue);
}

ZVUUID::ZVUUID(char const* bytes, unsigned long length) : mValue{}
{
    if (bytes)
        std::memcpy(mValue, bytes, length < 16 ? length : 16);
}

ZVUUID::ZVUUID(char const* text) : mValue{}
{
    unsigned char parsed[16];
    if (parseText(text, parsed))
        std::memcpy(mValue, parsed, 16);
}

ZVUUID::ZVUUID(ZVUUID const& other)
{
    std::memcpy(mValue, other.mValue, 16);
}

ZVUUID& ZVUUID::operator=(ZVUUID const& other)
{
    if (this != &other)
        std::memcpy(mValue, other.mValue, 16);
    return *this;
}

ZVUUID::~ZVUUID()
{
    delete[] mText;
}

bool ZVUUID::operator==(ZVUUID const& other) const
{
    return std::memcmp(mValue, other.mValue, 16) == 0;
}

bool ZVUUID::operator!=(ZVUUID const& other) const
{
    return !(*this == other);
}

bool ZVUUID::operator<(ZVUUID const& other) const
{
    // memcmp compares as unsigned char.
    return std::memcmp(mValue, other.mValue, 16) < 0;
}

char const* ZVUUID::getString() const
{
    static char const digits[] = "0123456789abcdef";
    if (!mText)
        mText = new char[37];
    char* text = mText;
    for (int k = 0; k < 16; ++k) {
        *text++ = digits[mValue[k] >> 4];
        *text++ = digits[mValue[k] & 0x0F];
        if (k == 3 || k == 5 || k == 7 || k == 9)
            *text++ = '-';
    }
    *text = '\0';
    return mText;
}

char const* ZVUUID::print() const
{
    return getString();
}

unsigned char const* ZVUUID::data() const
{
    return mValue;
}

unsigned long ZVUUID::size()
{
    return 16;
}

ZVUUID ZVUUID::nil()
{
    static char const zeros[16] = {};
    return ZVUUID(zeros, 16);
}

bool ZVUUID::isNil() const
{
    for (unsigned char b : mValue) {
        if (b != 0)
            return false;
    }
    return true;
}

std::size_t ZVUUID::hash_value() const
{
    std::size_t seed = 0;
    for (unsigned char b : mValue)
        seed ^= static_cast<std::size_t>(b) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    return seed;
}

std::size_t ZVUUID::operator()(ZVUUID const& uuid) const
{
    return uuid.hash_value();
}

ZVString ZVUUID::CreateLegacyString(ZVUUID const& uuid)
{
    std::string text = "{";
    text += uuid.getString();
    text += "}";
    for (char& c : text) {
        if (c == '-')
            c = '_';
    }
    return ZVString(text.c_str());
}

ZVUUID ZVUUID::CreateFromLegacyString(char const* text, unsigned long length)
{
    std::string cleaned;
    if (text) {
        cleaned.reserve(length);
        for (unsigned long i = 0; i < length; ++i) {
            char c = text[i];
            if (c == '{' || c == '}')
                continue;
            cleaned.push_back(c == '_' ? '-' : c);
        }
    }
    return ZVUUID(cleaned.c_str());
}

ZVUUID ZVUUID::CreateFromLegacyString(wchar_t const* text, unsigned long length)
{
    std::string narrow;
    if (text) {
        narrow.reserve(length);
        for (unsigned long i = 0; i < length; ++i)
            narrow.push_back(static_cast<char>(static_cast<unsigned long>(text[i]) & 0xFF));
    }
    return CreateFromLegacyString(narrow.data(), static_cast<unsigned long>(narrow.size()));
}

} // namespace Common
} // namespace Dorimund
} // namespace Quarvel
