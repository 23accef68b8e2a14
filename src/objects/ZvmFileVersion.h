// Mesh file versions (major.minor), the version table and the package constants, and the
// reader of a legacy node record header.
#pragma once

#include "objects/Box.h"
#include "objects/OctreeAddress.h"

#include <cstdint>
#include <istream>
#include <string>

namespace Zenthor {
namespace Objects {

static const std::string ZVM_METADATA_START = "<Metadata";
static const std::string ZVM_METADATA_END = "</Metadata>";
static const std::string ZVM_WORLD_MATRIX_VERSION = "1.6";
static const std::string ZVM_PIXEL_BASED_LOD_VERSION = "1.5";
static const std::string ZVM_SCENEUP_IN_HEADER_VERSION = "1.4";
static const std::string ZVM_PACKAGE_VERSION = "1.3";
static const std::string ZVM_NO_SCENEUP_VERSION = "1.2";
static const std::string ZVM_ZVUUID_VERSION = "1.1";
static const std::string ZVM_MATERIAL_COUNT_FIX_VERSION = "1.0";
static const std::string ZVM_UUID_VERSION = "0.9";
static const std::string ZVM_MAJOR_MINOR_VERSION = "0.8";
static const std::string ZVM_SCENEUP_VERSION = "0.7";
static const std::string ZVM_LOWEST_SUPPORTED_VERSION = "0.6";
static const std::string ZVM_CURRENT_VERSION = ZVM_WORLD_MATRIX_VERSION;
static const std::string DELIMITERS = "\f\n\r\t\v ";
static const std::wstring SEPARATORS = L"\\/";
static const std::wstring CURRENT_DIRECTORY = L"./";

class ZvmFileVersion {
public:
    ZvmFileVersion();
    // "major.minor" of decimal numbers 0..255; any other text (no dot, several dots,
    // empty or non-numeric parts, numbers above 255) gives 0.0, which no reader supports.
    explicit ZvmFileVersion(const std::string& text);
    ZvmFileVersion(unsigned char major_, unsigned char minor_) : major(major_), minor(minor_) {}

    bool operator==(const ZvmFileVersion& o) const { return major == o.major && minor == o.minor; }
    bool operator!=(const ZvmFileVersion& o) const { return !(*this == o); }
    bool operator<(const ZvmFileVersion& o) const { return major != o.major ? major < o.major : minor < o.minor; }
    bool operator>(const ZvmFileVersion& o) const { return o < *this; }
    bool operator<=(const ZvmFileVersion& o) const { return !(o < *this); }
    bool operator>=(const ZvmFileVersion& o) const { return !(*this < o); }

    bool IsOlderVersionThanSupported() const;
    bool IsNewerVersionThanSupported() const;
    bool IsSupportedVersion() const;
    bool IsCurrentVersion() const;
    std::string ToString() const;

    unsigned char major;
    unsigned char minor;
};

// Header of one node record of the legacy single-file format (magic "^HSEMMVZ").
struct ZvmMeshHeader {
    std::uint64_t magic = 0;
    ZVUUID id = ZVUUID::nil();
    unsigned short lodLevel = 0;
    std::int32_t indexType = 0;
    std::int32_t positionCount = 0;
    std::int32_t normalCount = 0;
    std::int32_t textureCoordCount = 0;
    std::int32_t indexCount = 0;
    Box<double> bounds;
    std::wstring name;
    OctreeCellAdress cell;

    static const char kMagic[8];
};

} // namespace Objects
} // namespace Zenthor

// Reads a node header; a name or cell longer than the bytes left fails the stream.
std::istream& operator>>(std::istream& in, Zenthor::Objects::ZvmMeshHeader& header);
