#pragma once

// The one reader of PLY headers: the lines up to "end_header" split into words, what each line
// declares (format, elements, their properties), the scalar types and how their bytes load.
// Readers that accept different subsets (the direct binary reader, the file check, the
// polygon tools) judge the same parsed header by their own rules.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Zenthor {
namespace Topology {

// The length of a UTF-8 byte-order mark at the start of the bytes: 3 or 0.
std::size_t byteOrderMark(const unsigned char* data, std::size_t size);

enum class PlyType { Unknown, Char, UChar, Short, UShort, Int, UInt, Float, Double };

// A scalar type by its name or alias ("char" or "int8", ..., "double" or "float64").
PlyType plyTypeOf(const std::string& name);
int plyTypeSize(PlyType type); // bytes; 0 for Unknown
bool plyTypeSigned(PlyType type);
bool plyTypeFloat(PlyType type);
// The first name of the type ("char", "uchar", ...); "unknown" for Unknown.
const char* plyTypeName(PlyType type);

enum class PlyFormat { Ascii, BinaryLittleEndian, BinaryBigEndian, Unknown };
PlyFormat plyFormatOf(const std::string& name);

// The `size` stored bytes at `p` as an unsigned number, in either byte order.
inline std::uint64_t plyLoadBits(const unsigned char* p, int size, bool bigEndian)
{
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        value = (value << 8) | (bigEndian ? p[i] : p[size - 1 - i]);
    }
    return value;
}

// A stored float (4 bytes) or double (8 bytes) at `p`, as float.
inline float plyLoadReal(const unsigned char* p, int size, bool bigEndian)
{
    const std::uint64_t bits = plyLoadBits(p, size, bigEndian);
    if (size == 4) {
        const std::uint32_t narrow = std::uint32_t(bits);
        float value;
        std::memcpy(&value, &narrow, sizeof value);
        return value;
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return static_cast<float>(value);
}

// A stored integer of `size` bytes at `p` as 32 unsigned bits, a narrower signed one extended.
inline std::uint32_t plyLoadInteger(const unsigned char* p, int size, bool isSigned, bool bigEndian)
{
    const std::uint64_t bits = plyLoadBits(p, size, bigEndian);
    if (isSigned && size < 4 && (bits >> (size * 8 - 1)) != 0) {
        return std::uint32_t(bits | (~std::uint64_t(0) << (size * 8)));
    }
    return std::uint32_t(bits);
}

// The words of a line, split at white space as a stream reads them.
std::vector<std::string> plyWords(const std::string& line);

// A face record of one triangle: its corner count, then three corner indices.
struct PlyTriangleRecord {
    int countSize = 1;
    int indexSize = 4;
    bool countSigned = false;
    bool indexSigned = false;
    bool bigEndian = false;

    std::size_t size() const { return std::size_t(countSize) + 3 * std::size_t(indexSize); }
    // An unsigned byte, then 32-bit indices in this machine's order: taken as they lie.
    bool plain() const
    {
        return countSize == 1 && !countSigned && indexSize == 4 && !bigEndian
               && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    }
    // The corner count; a negative one reads as a number above any count.
    std::uint64_t count(const unsigned char* record) const
    {
        if (plain()) return record[0];
        const std::uint64_t bits = plyLoadBits(record, countSize, bigEndian);
        const bool negative = countSigned && (bits >> (countSize * 8 - 1)) != 0;
        return negative ? ~std::uint64_t(0) : bits;
    }
    // Corner `k` as stored, and whether a signed type holds a negative there.
    std::uint64_t index(const unsigned char* record, int k, bool& negative) const
    {
        const unsigned char* at = record + countSize + k * indexSize;
        std::uint64_t bits;
        if (plain()) {
            std::uint32_t value;
            std::memcpy(&value, at, sizeof value);
            bits = value;
        } else {
            bits = plyLoadBits(at, indexSize, bigEndian);
        }
        negative = indexSigned && (bits >> (indexSize * 8 - 1)) != 0;
        return bits;
    }
};

enum class PlyLineKind { Empty, Ply, Format, Comment, ObjInfo, Element, Property, End, Other };

struct PlyHeaderLine {
    std::size_t offset = 0;         // of its first byte in the file
    std::string raw;                // up to its '\n', a '\r' before it kept
    std::string text;               // without that '\r'
    std::vector<std::string> words; // split at white space
    PlyLineKind kind = PlyLineKind::Empty;
    int element = -1;               // the element it declares or adds a property to
};

struct PlyProperty {
    std::string name;
    bool list = false;
    PlyType type = PlyType::Unknown;      // of a scalar
    PlyType countType = PlyType::Unknown; // of a list
    PlyType itemType = PlyType::Unknown;  // of a list
    std::size_t line = 0;
    // Bytes of a scalar, or of one list item.
    int size() const { return plyTypeSize(list ? itemType : type); }
};

struct PlyElement {
    std::string name;
    std::string countText;
    std::uint64_t count = 0;
    bool countRead = false; // countText is a plain decimal number
    std::vector<PlyProperty> properties;
    std::size_t line = 0;
};

// Where the header ends: at the first line that starts with "end_header" (the readers of
// mapped files), or also at one whose first word is "end_header" (a stream reader's rule).
enum class PlyHeaderEnd { LineStart, FirstWord };

struct PlyHeader {
    std::size_t mark = 0;              // a UTF-8 byte-order mark before "ply": 3 or 0
    std::vector<PlyHeaderLine> lines;  // from after the mark; the end line is the last
    std::vector<PlyElement> elements;  // as the "element" and "property" lines declare them
    bool ended = false;                // an end line was found
    std::size_t endLine = 0;           // the offset of the end line
    // The first byte after the end line's '\n' (or the file's end); for a LineStart end, the
    // byte after "end_header", a '\r' and a '\n' when they follow it, or 0 when they do not.
    std::size_t body = 0;
    bool crlfEnd = false;              // "end_header\r\n"

    // The element of that name declared first, or null.
    const PlyElement* element(const std::string& name) const;
};

// Reads the header of the `size` bytes at `data`, looking for its end no further than `limit`
// bytes past the byte-order mark. Lines past the end are not read; without an end, `lines`
// holds the lines within the limit and `ended` is false.
PlyHeader readPlyHeader(const unsigned char* data, std::size_t size, std::size_t limit = std::size_t(1) << 20,
                        PlyHeaderEnd end = PlyHeaderEnd::LineStart);

} // namespace Topology
} // namespace Zenthor
