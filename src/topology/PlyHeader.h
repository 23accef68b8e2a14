#pragma once

// The one reader of PLY headers: the lines up to "end_header" split into words, what each line
// declares (format, elements, their properties), the scalar types and how their bytes load.
// Readers that accept different subsets (the direct binary reader, the file check, the
// polygon tools) judge the same parsed header by their own rules.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zenthor {
namespace Topology {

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

// The words of a line, split at white space as a stream reads them.
std::vector<std::string> plyWords(const std::string& line);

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
