#pragma once

// The one set of PLY header rules: the lines up to the one whose first word is "end_header",
// what each declares (format, elements, their properties), the scalar types and how their bytes
// load, and what a reader refuses, with one message for each fault whichever reader meets it.
// Two readers ask for a little more than the rules every reader keeps (`PlyRules`): the mesh
// readers (the file check, the direct binary reader, the half-edge read, the engines) take
// vertices and faces and refuse what they cannot take of them; the polygon tools keep the
// stricter forms their own module states. The records after the header are read by PlyRecords.h.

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

// Bytes of a value of the type; 0 for Unknown.
inline int plyTypeSize(PlyType type)
{
    switch (type) {
    case PlyType::Char: case PlyType::UChar: return 1;
    case PlyType::Short: case PlyType::UShort: return 2;
    case PlyType::Int: case PlyType::UInt: case PlyType::Float: return 4;
    case PlyType::Double: return 8;
    default: return 0;
    }
}
inline bool plyTypeSigned(PlyType type)
{
    return type == PlyType::Char || type == PlyType::Short || type == PlyType::Int;
}
inline bool plyTypeFloat(PlyType type) { return type == PlyType::Float || type == PlyType::Double; }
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

// A value of `type` stored at `p`, exactly (every PLY type fits a double).
inline double plyLoadValue(const unsigned char* p, PlyType type, bool bigEndian)
{
    const std::uint64_t bits = plyLoadBits(p, plyTypeSize(type), bigEndian);
    switch (type) {
    case PlyType::Char: return double(std::int8_t(bits));
    case PlyType::Short: return double(std::int16_t(bits));
    case PlyType::Int: return double(std::int32_t(bits));
    case PlyType::Float: {
        const std::uint32_t narrow = std::uint32_t(bits);
        float value;
        std::memcpy(&value, &narrow, sizeof value);
        return double(value);
    }
    case PlyType::Double: {
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    default: return double(bits);
    }
}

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

// What is wrong with a PLY file, and where; `text()` is the one message every reader gives.
struct PlyFault {
    enum Kind {
        None,
        // The header, by the rules every reader keeps.
        NoEnd,                  // no "end_header" line within the first MiB
        NoFirstToken,           // an empty line
        FirstLine,              // the first word is not "ply"
        FormatNotSecond,
        NoFormatToken,
        UnsupportedFormat,
        NoVersionToken,
        UnsupportedVersion,     // a version other than 1
        UnexpectedToken,        // a word after all a format or property line takes
        UnexpectedElementToken, // the same after an element's count
        NoNameToken,
        ElementAgain,
        NoCountToken,           // an element count that is not a whole number
        NoProperty,             // an element without properties
        PropertyWithoutElement,
        NoTypeToken,
        UnsupportedType,
        NoCountTypeToken,
        InvalidCountType,       // a list length of a type that is no count
        UnsupportedCountType,
        NoValueTypeToken,
        ListOfLists,
        UnsupportedValueType,
        PropertyAgain,
        UnsupportedToken,       // a line of no known keyword
        UnspecifiedFormat,
        NoElementFound,
        // The header, by the mesh readers' rules.
        TooManyRecords,         // more than a mesh's 32-bit signed handles count
        NoCoordinate,           // vertices without x, y or z
        NoFaces,
        CornersAfterProperties, // the corner list after other face properties
        CornersNotIntegers,
        TexcoordsNotReal,       // a corner texture coordinate list of an integer type
        StoredType,             // a binary coordinate, normal or texture coordinate of an integer type; a colour in double
        BodyStart,              // a binary body that does not start where the line before "end_header" ends
        // The records.
        EndsEarly,
        TooLong,                // a text value of more than 127 bytes
        NotANumber,             // a text value that does not read as a number of its type
        NotACount,              // a text list length that is no count
        NegativeLength,
        ListHoldsValues,        // a list the mesh readers pass over as one value holds values
        BeyondSinglePrecision,  // a coordinate, normal or texture coordinate beyond float
    };
    Kind kind = None;
    std::size_t line = 0; // the header line, from 1
    std::string token;    // the word, name or type the message quotes
    std::string other;    // a second name: the property an element has twice
    std::uint64_t count = 0;

    explicit operator bool() const { return kind != None; }
    std::string text() const;
};

// What a reader takes beyond the rules every reader keeps.
struct PlyRules {
    bool byteOrderMark = false;    // a UTF-8 byte-order mark before "ply" is passed over
    bool repeatedElements = false; // an element may be declared again
    bool unsignedCounts = false;   // list lengths are of uchar, ushort or uint only
    bool mesh = false;             // vertices and faces as the mesh readers take them (below)

    static PlyRules meshes() { return PlyRules{true, true, false, true}; }
    static PlyRules tools() { return PlyRules{false, false, true, false}; }
};

// What a property means to the mesh readers.
enum class PlyRole : std::uint8_t {
    Other, X, Y, Z, NX, NY, NZ, U, V, Red, Green, Blue, Alpha,
    Corners,         // the first face element's "vertex_indices" (or "vertex_index")
    CornerTexcoords, // its "texcoord": u and v of each corner in turn
};

struct PlyField {
    std::string name;
    bool list = false;
    PlyType type = PlyType::Unknown;      // of a scalar, or of a list's items
    PlyType countType = PlyType::Unknown; // of a list's length
    std::size_t line = 0;                 // from 1
    PlyRole role = PlyRole::Other;        // with the mesh rules
    // With the mesh rules: a list before the faces' corners are done with that the mesh readers
    // have always passed over as one value of its type; it must hold none.
    bool emptyList = false;
    int size() const { return plyTypeSize(type); } // of a scalar, or of one item
};

struct PlyElement {
    std::string name;
    std::string countText;
    std::uint64_t count = 0;
    std::vector<PlyField> fields;
    std::size_t line = 0; // from 1
    // With the mesh rules: the vertex elements before the first face element are read as
    // vertices, the first face element as faces; any other is passed over.
    enum class Use { Passed, Vertices, Faces } use = Use::Passed;

    // Bytes of a binary record when none of its properties is a list, else 0.
    std::size_t recordSize() const;
    // Where field `k` starts in such a record.
    std::size_t offsetOf(std::size_t k) const;
};

struct PlyLayout {
    std::size_t mark = 0;  // a byte-order mark passed over: 3 or 0
    PlyFormat format = PlyFormat::Unknown;
    float version = 0.0f;
    std::size_t body = 0;  // the first byte after the "end_header" line (the file's end)
    std::size_t lines = 0; // of the header, the end line counted
    std::vector<std::string> comments; // the text after "comment " (after one character)
    std::vector<std::string> objInfo;
    std::vector<std::size_t> garbage;  // lines with words past "ply" or "end_header"
    std::vector<PlyElement> elements;
    // With the mesh rules:
    int faceElement = -1;        // the first face element
    std::uint64_t vertices = 0;  // of the first vertex element: what a corner must stay below
    bool normals = false, texcoords = false, colours = false; // a part of one named by the vertices
    bool wholeNormal = false, wholeColour = false;            // all three parts, by the first vertex element

    bool binary() const { return format == PlyFormat::BinaryLittleEndian || format == PlyFormat::BinaryBigEndian; }
    bool bigEndian() const { return format == PlyFormat::BinaryBigEndian; }
    const PlyElement* element(const std::string& name) const; // the first of that name, or null
};

// Reads the header of the `size` bytes at `data` (a whole file) by the rules every reader keeps
// and `rules`. False, with `fault` set, for a header they refuse; `layout` then holds what was
// read before the fault. A header ends within the first MiB.
bool readPlyLayout(const unsigned char* data, std::size_t size, const PlyRules& rules, PlyLayout& layout,
                   PlyFault& fault);

} // namespace Topology
} // namespace Zenthor
