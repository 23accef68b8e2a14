#include "objects/ZvmFileVersion.h"
#include "objects/BinaryStream.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace Zenthor {
namespace Objects {

namespace {

// The leading integer of the text as atoi reads it (space, sign, digits), kept to its low
// 8 bits; digits past any int range wrap instead of overflowing.
unsigned char lowByteOfLeadingInteger(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    unsigned value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = (value * 10 + unsigned(text[i] - '0')) & 0xFFu;
    return static_cast<unsigned char>(negative ? (0x100u - value) & 0xFFu : value);
}

// A text without exactly one "." is read as the current version.
void parseVersion(const std::string& text, unsigned char& major, unsigned char& minor)
{
    const size_t dot = text.find('.');
    if (dot == std::string::npos || text.find('.', dot + 1) != std::string::npos) {
        if (text != ZVM_CURRENT_VERSION)
            parseVersion(ZVM_CURRENT_VERSION, major, minor);
        return;
    }
    major = lowByteOfLeadingInteger(text.substr(0, dot));
    minor = lowByteOfLeadingInteger(text.substr(dot + 1));
}

} // namespace

ZvmFileVersion::ZvmFileVersion() : major(0), minor(0)
{
    parseVersion(ZVM_CURRENT_VERSION, major, minor);
}

ZvmFileVersion::ZvmFileVersion(const std::string& text) : major(0), minor(0)
{
    parseVersion(text, major, minor);
}

bool ZvmFileVersion::IsOlderVersionThanSupported() const { return *this < ZvmFileVersion(ZVM_LOWEST_SUPPORTED_VERSION); }
bool ZvmFileVersion::IsNewerVersionThanSupported() const { return *this > ZvmFileVersion(ZVM_CURRENT_VERSION); }
bool ZvmFileVersion::IsSupportedVersion() const
{
    return ZvmFileVersion(ZVM_LOWEST_SUPPORTED_VERSION) <= *this && *this <= ZvmFileVersion(ZVM_CURRENT_VERSION);
}
bool ZvmFileVersion::IsCurrentVersion() const { return *this == ZvmFileVersion(ZVM_CURRENT_VERSION); }

std::string ZvmFileVersion::ToString() const { return std::to_string(int(major)) + "." + std::to_string(int(minor)); }

const char ZvmMeshHeader::kMagic[8] = {'^', 'H', 'S', 'E', 'M', 'M', 'V', 'Z'};

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 36-character text form 8-4-4-4-12; a character out of place fails the stream.
bool readTextUUID(std::istream& in, ZVUUID& id)
{
    char text[36];
    if (!in.read(text, 36))
        return false;
    unsigned char bytes[16];
    int pos = 0;
    for (int b = 0; b < 16; ++b) {
        if (b == 4 || b == 6 || b == 8 || b == 10) {
            if (text[pos] != '-') {
                in.setstate(std::ios::failbit);
                return false;
            }
            ++pos;
        }
        const int hi = hexValue(text[pos]), lo = hexValue(text[pos + 1]);
        if (hi < 0 || lo < 0) {
            in.setstate(std::ios::failbit);
            return false;
        }
        bytes[b] = static_cast<unsigned char>(hi * 16 + lo);
        pos += 2;
    }
    id = ZVUUID(reinterpret_cast<const char*>(bytes), 16);
    return true;
}

} // namespace

} // namespace Objects
} // namespace Zenthor

std::istream& operator>>(std::istream& in, Zenthor::Objects::ZvmMeshHeader& header)
{
    using namespace Zenthor::Objects;
    const std::streampos start = in.tellg();
    char magic[8] = {0};
    in.read(magic, 8);
    std::memcpy(&header.magic, magic, 8);
    if (!in || std::memcmp(magic, ZvmMeshHeader::kMagic, 8) != 0) {
        if (start != std::streampos(-1)) {
            in.clear();
            in.seekg(start);
        }
        return in;
    }

    // Version: "M.m" as two bytes around a dot, or an older float.
    ZvmFileVersion version(0, 0);
    const std::streampos versionStart = in.tellg();
    char major = 0, separator = 0;
    in.get(major);
    in.get(separator);
    if (in && separator == '.') {
        char minor = 0;
        in.get(minor);
        version = ZvmFileVersion(static_cast<unsigned char>(major), static_cast<unsigned char>(minor));
    } else {
        in.clear();
        in.seekg(versionStart);
        float f = 0.0f;
        BinaryStream::read(in, f);
        // A float whose whole part is no int (a NaN, an infinite or a huge value) names no
        // version: 0.0, as for a text that is none.
        const float whole = std::floor(f);
        if (whole >= -2147483648.0f && whole < 2147483648.0f)
            version = ZvmFileVersion(static_cast<unsigned char>(int(whole)),
                                     static_cast<unsigned char>(int(std::floor((f - whole) * 10.0f + 0.5f))));
    }

    if (version < ZvmFileVersion(ZVM_ZVUUID_VERSION)) {
        ZVUUID id = ZVUUID::nil();
        if (readTextUUID(in, id))
            header.id = id;
    } else {
        ZVUUID id = ZVUUID::nil();
        if (readUUID(in, id))
            header.id = id;
    }

    // A fraction that cannot be read, or whose level (the whole part of fraction * 13 + 2.5) is
    // no unsigned short, is read as the full level's 1.
    float lodFraction = 1.0f;
    if (!BinaryStream::read(in, lodFraction))
        lodFraction = 1.0f;
    float level = lodFraction * 13.0f + 2.5f;
    if (!(level > -1.0f && level < 65536.0f))
        level = 1.0f * 13.0f + 2.5f;
    header.lodLevel = static_cast<unsigned short>(level);
    std::int32_t indexType = 0;
    BinaryStream::read(in, indexType);
    header.indexType = indexType;
    BinaryStream::read(in, header.positionCount);
    BinaryStream::read(in, header.normalCount);
    BinaryStream::read(in, header.textureCoordCount);
    BinaryStream::read(in, header.indexCount);
    std::int32_t skipped = 0;
    for (int i = 0; i < 4; ++i)
        BinaryStream::read(in, skipped);
    double b[6] = {0, 0, 0, 0, 0, 0};
    for (double& v : b)
        BinaryStream::read(in, v);
    header.bounds = Box<double>(Vector3<double>(b[0], b[1], b[2]), Vector3<double>(b[3], b[4], b[5]));

    std::uint16_t nameLength = 0;
    header.name.clear();
    if (BinaryStream::read(in, nameLength)) {
        const long long left = BinaryStream::bytesLeft(in);
        if (left >= 0 && 2LL * nameLength > left) {
            in.setstate(std::ios::failbit);
            return in;
        }
        header.name.reserve(nameLength);
        for (std::uint16_t i = 0; i < nameLength; ++i) {
            std::uint16_t unit = 0;
            if (!BinaryStream::read(in, unit))
                break;
            header.name.push_back(wchar_t(unit));
        }
    }
    in >> header.cell;
    return in;
}
