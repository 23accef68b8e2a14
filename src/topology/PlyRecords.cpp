#include "topology/PlyRecords.h"

#include "topology/PlyHeader.h"

#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

namespace Zenthor {
namespace Topology {

// Named: the unity build puts other readers' file-local names beside these.
namespace plyrecords {

enum class Role { X, Y, Z, NX, NY, NZ, U, V, Red, Green, Blue, Alpha, Indices, Texcoords, Other };
enum class Kind { Vertex, Face, Other };

struct Property {
    Role role = Role::Other;
    PlyType value = PlyType::Unknown;     // of a scalar, or of a list's items
    PlyType count = PlyType::Unknown;     // of a list's length; Unknown for a scalar
};

struct Element {
    Kind kind = Kind::Other;
    std::uint32_t count = 0;
    std::vector<Property> properties;
};

// A scalar type named by either of two words, the names looked for in this order.
PlyType typeOfEither(const std::string& a, const std::string& b)
{
    static const char* const kOrder[] = {"float32", "float64", "float",  "double", "int8",   "uint8",
                                         "char",    "uchar",   "int32",  "uint32", "int",    "uint",
                                         "int16",   "uint16",  "short",  "ushort"};
    for (const char* name : kOrder) {
        if (a == name || b == name) return plyTypeOf(name);
    }
    return PlyType::Unknown;
}

// Of the two words of a scalar property, the one that is not a type name.
std::string nameOfEither(const std::string& a, const std::string& b)
{
    if (plyTypeOf(a) != PlyType::Unknown) return b;
    if (plyTypeOf(b) != PlyType::Unknown) return a;
    return std::string();
}

// The type a list's length is read as: one of the same width where the name is not one of
// uint8, uint16, uchar and int.
PlyType countTypeOf(const std::string& name)
{
    static const std::map<std::string, PlyType> kCounts = {
        {"uint8", PlyType::UChar},  {"uchar", PlyType::UChar},   {"char", PlyType::UChar},
        {"int8", PlyType::UChar},   {"uint16", PlyType::UShort}, {"ushort", PlyType::UShort},
        {"short", PlyType::UShort}, {"int16", PlyType::UShort},  {"int", PlyType::Int},
        {"int32", PlyType::Int},    {"uint", PlyType::Int},      {"uint32", PlyType::Int}};
    const auto found = kCounts.find(name);
    return found == kCounts.end() ? PlyType::Unknown : found->second;
}

Role vertexRole(const std::string& name, PlyRecordFields& fields)
{
    static const struct {
        const char* name;
        Role role;
    } kRoles[] = {{"x", Role::X},          {"y", Role::Y},          {"z", Role::Z},
                  {"nx", Role::NX},        {"ny", Role::NY},        {"nz", Role::NZ},
                  {"u", Role::U},          {"s", Role::U},          {"v", Role::V},
                  {"t", Role::V},          {"texture_u", Role::U},  {"texture_v", Role::V},
                  {"red", Role::Red},      {"green", Role::Green},
                  {"blue", Role::Blue},    {"diffuse_red", Role::Red}, {"diffuse_green", Role::Green},
                  {"diffuse_blue", Role::Blue}, {"alpha", Role::Alpha}};
    for (const auto& r : kRoles) {
        if (name != r.name) continue;
        if (r.role >= Role::NX && r.role <= Role::NZ) fields.normals = true;
        if (r.role == Role::U || r.role == Role::V) fields.texcoords = true;
        if (r.role >= Role::Red && r.role <= Role::Alpha) fields.colours = true;
        return r.role;
    }
    return Role::Other;
}

Role faceRole(const std::string& name)
{
    if (name == "red") return Role::Red;
    if (name == "green") return Role::Green;
    if (name == "blue") return Role::Blue;
    if (name == "alpha") return Role::Alpha;
    return Role::Other;
}

struct Layout {
    PlyFormat format = PlyFormat::Unknown;
    std::size_t body = 0;
    std::vector<Element> elements;
    PlyRecordFields fields;
    std::uint32_t vertices = 0; // of the last vertex element
    std::uint32_t faces = 0;    // of the last face element
    int dimension = 0;          // position coordinates named
};

// The end of the last word of a line: where a stream stands after reading it.
std::size_t wordEnd(const PlyHeaderLine& line)
{
    std::size_t end = line.text.size();
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (end > 0 && space(line.text[end - 1])) --end;
    return line.offset + end;
}

bool parseLayout(const unsigned char* data, std::size_t size, Layout& layout, std::string& failure)
{
    const PlyHeader header = readPlyHeader(data, size);
    const auto bad = [&failure](const char* why) {
        failure = why;
        return false;
    };
    if (!header.ended || header.lines.size() < 3 || header.body == 0) return bad("the header has no end");
    const std::vector<PlyHeaderLine>& lines = header.lines;
    if (lines[0].words.size() != 1 || (lines[0].words[0] != "ply" && lines[0].words[0] != "PLY"))
        return bad("the file does not begin with \"ply\"");
    const std::vector<std::string>& format = lines[1].words;
    if (format.size() != 3 || format[0] != "format") return bad("no \"format\" line after \"ply\"");
    layout.format = plyFormatOf(format[1]);
    char* end = nullptr;
    std::strtod(format[2].c_str(), &end);
    if (layout.format == PlyFormat::Unknown || *end != '\0') return bad("an unknown format");
    // Where a stream reading the header word by word stands before "end_header".
    std::size_t before = wordEnd(lines[1]);
    std::string elementName;
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        const PlyHeaderLine& line = lines[i];
        const std::vector<std::string>& w = line.words;
        if (w.empty()) continue;
        before = wordEnd(line);
        if (w[0] == "comment") {
            before = line.offset + line.raw.size() + 1;
            continue;
        }
        if (w[0] == "element") {
            Element element;
            std::uint64_t count = 0;
            if (w.size() != 3 || w[2].empty() || w[2].size() > 10
                || w[2].find_first_not_of("0123456789") != std::string::npos)
                return bad("an element line the reader cannot follow");
            count = std::strtoull(w[2].c_str(), nullptr, 10);
            if (count > 0xFFFFFFFFull) return bad("an element line the reader cannot follow");
            element.count = std::uint32_t(count);
            elementName = w[1];
            element.kind = elementName == "vertex" ? Kind::Vertex : elementName == "face" ? Kind::Face : Kind::Other;
            if (element.kind == Kind::Vertex) layout.vertices = element.count;
            if (element.kind == Kind::Face) layout.faces = element.count;
            layout.elements.push_back(element);
            continue;
        }
        if (w[0] == "property") {
            if (layout.elements.empty()) return bad("a property before any element");
            Property property;
            if (w.size() == 5 && w[1] == "list") {
                property.count = countTypeOf(w[2]);
                if (property.count == PlyType::Unknown) return bad("a list length of a type the reader does not take");
                property.value = typeOfEither(w[3], w[3]);
                if (elementName == "face" && (w[4] == "vertex_index" || w[4] == "vertex_indices"))
                    property.role = Role::Indices;
                // Two texture coordinates a corner, in the corners' order.
                if (elementName == "face" && w[4] == "texcoord" && plyTypeFloat(property.value)) {
                    property.role = Role::Texcoords;
                    layout.fields.texcoords = true;
                }
            } else if (w.size() == 3 && w[1] != "list") {
                property.value = typeOfEither(w[1], w[2]);
                const std::string name = nameOfEither(w[1], w[2]);
                // A named part marks the vertices as carrying it even when its type is unknown.
                if (elementName == "vertex") property.role = vertexRole(name, layout.fields);
                else if (elementName == "face") property.role = faceRole(name);
                if (property.role == Role::X || property.role == Role::Y || property.role == Role::Z)
                    ++layout.dimension;
                if (property.value == PlyType::Unknown) property.role = Role::Other;
            } else {
                return bad("a property line the reader cannot follow");
            }
            layout.elements.back().properties.push_back(property);
            continue;
        }
        // Another keyword: the words after it are read as keywords in turn.
        for (std::size_t k = 1; k < w.size(); ++k) {
            if (w[k] == "comment") {
                before = line.offset + line.raw.size() + 1;
                break;
            }
            if (w[k] == "element" || w[k] == "property" || w[k] == "end_header" || w[k] == "format")
                return bad("a header line the reader cannot follow");
        }
    }
    const PlyHeaderLine& last = lines.back();
    if (last.words.empty() || last.words[0] != "end_header") return bad("the header has no end");
    if (layout.format == PlyFormat::Ascii) {
        layout.body = last.offset + 10;
        return true;
    }
    // A binary body starts 12 bytes after where the stream stood (14 over "\r\n"): elsewhere than
    // after the end line, the values would be read out of step.
    const bool crlf = before + 1 < size && data[before] == '\r' && data[before + 1] == '\n';
    if (before + (crlf ? 14 : 12) != header.body) return bad("the line before \"end_header\" ends in a way the reader cannot follow");
    layout.body = header.body;
    return true;
}

// One face record as read: its corners, and the texture coordinates of its corners where the
// face element gives them. Given to the sink once the whole record is read.
struct FaceRecord {
    std::vector<std::uint32_t> corners;
    std::vector<float> texcoords;
    bool given = false;
    bool textured = false;
    void clear()
    {
        given = textured = false;
    }
    void send(PlyRecordSink& sink) const
    {
        if (!given) return;
        if (textured) sink.cornerTexcoords(texcoords);
        sink.face(corners);
    }
};

// ---- binary ------------------------------------------------------------------------------------

class BinaryCursor {
public:
    BinaryCursor(const unsigned char* at, const unsigned char* end, bool big) : m_at(at), m_end(end), m_big(big) {}

    bool skip(std::size_t bytes)
    {
        if (std::size_t(m_end - m_at) < bytes) return false;
        m_at += bytes;
        return true;
    }
    std::size_t left() const { return std::size_t(m_end - m_at); }

    // A real value: of float or double, anything else reads nothing and gives 0.
    bool real(PlyType type, float& value)
    {
        const int bytes = plyTypeFloat(type) ? plyTypeSize(type) : 0;
        if (left() < std::size_t(bytes)) return false;
        value = bytes ? plyLoadReal(m_at, bytes, m_big) : 0.0f;
        m_at += bytes;
        return true;
    }
    // An integer value as 32 bits (a signed one extended): of a float type it reads nothing and gives 0.
    bool integer(PlyType type, std::uint32_t& value)
    {
        const int bytes = plyTypeFloat(type) ? 0 : plyTypeSize(type);
        if (left() < std::size_t(bytes)) return false;
        value = bytes ? plyLoadInteger(m_at, bytes, plyTypeSigned(type), m_big) : 0;
        m_at += bytes;
        return true;
    }

private:
    const unsigned char* m_at;
    const unsigned char* m_end;
    bool m_big;
};

// A vertex's coordinate, normal or texture coordinate: the value of the property's role.
template <typename Cursor>
bool readVertexReal(Cursor& in, const Property& property, Role role, PlyVertexValues& v)
{
    switch (role) {
    case Role::X: case Role::Y: case Role::Z:
        return in.real(property.value, v.point[int(role) - int(Role::X)]);
    case Role::NX: case Role::NY: case Role::NZ:
        return in.real(property.value, v.normal[int(role) - int(Role::NX)]);
    default:
        return in.real(property.value, v.texcoord[int(role) - int(Role::U)]);
    }
}

// 255 times a float colour, truncated; a product out of the range of int (or not a number)
// gives the lowest int, as the processor's conversion does.
int colourOf(float value)
{
    const float scaled = value * 255.0f;
    return scaled >= -2147483648.0f && scaled < 2147483648.0f ? static_cast<int>(scaled)
                                                              : std::numeric_limits<int>::min();
}

template <typename Cursor>
bool readColour(Cursor& in, const Property& property, int& colour)
{
    if (property.value == PlyType::Float) {
        float value = 0.0f;
        if (!in.real(property.value, value)) return false;
        colour = colourOf(value);
        return true;
    }
    std::uint32_t value = 0;
    if (!in.integer(property.value, value)) return false;
    colour = int(value);
    return true;
}

bool walkBinary(const unsigned char* data, std::size_t size, const Layout& layout, PlyRecordSink& sink, std::string& failure)
{
    BinaryCursor in(data + layout.body, data + size, layout.format == PlyFormat::BinaryBigEndian);
    const auto early = [&failure]() {
        failure = "the file ends early";
        return false;
    };
    FaceRecord face;
    for (const Element& element : layout.elements) {
        for (std::uint32_t item = 0; item < element.count; ++item) {
            PlyVertexValues v = {{0, 0, 0}, {0, 0, 0}, {0, 0}, {0, 0, 0, 255}};
            face.clear();
            for (const Property& property : element.properties) {
                bool ok = true;
                const Role role = element.kind == Kind::Other ? Role::Other : property.role;
                switch (role) {
                case Role::X: case Role::Y: case Role::Z:
                case Role::NX: case Role::NY: case Role::NZ:
                case Role::U: case Role::V:
                    ok = readVertexReal(in, property, role, v);
                    break;
                case Role::Red: case Role::Green: case Role::Blue: case Role::Alpha:
                    ok = readColour(in, property, v.colour[int(role) - int(Role::Red)]);
                    break;
                case Role::Indices: {
                    std::uint32_t n = 0;
                    if (!in.integer(property.count, n)) return early();
                    const int itemSize = plyTypeFloat(property.value) ? 0 : plyTypeSize(property.value);
                    if (itemSize == 0) {
                        failure = "the faces' corners are not integers";
                        return false;
                    }
                    if (in.left() / std::size_t(itemSize) < n) return early();
                    face.corners.resize(n);
                    for (std::uint32_t k = 0; k < n; ++k) in.integer(property.value, face.corners[k]);
                    face.given = true;
                    break;
                }
                case Role::Texcoords: {
                    std::uint32_t n = 0;
                    if (!in.integer(property.count, n)) return early();
                    if (in.left() / std::size_t(plyTypeSize(property.value)) < n) return early();
                    face.texcoords.resize(n);
                    for (std::uint32_t k = 0; k < n; ++k) in.real(property.value, face.texcoords[k]);
                    face.textured = true;
                    break;
                }
                case Role::Other:
                    // Passed over as one value of its type (a list as one item).
                    ok = in.skip(std::size_t(plyTypeSize(property.value)));
                    break;
                }
                if (!ok) return early();
            }
            if (element.kind == Kind::Vertex) sink.vertex(v);
            face.send(sink);
        }
        if (element.kind == Kind::Face) break;
    }
    return true;
}

// ---- text --------------------------------------------------------------------------------------

class TextCursor {
public:
    TextCursor(const unsigned char* at, const unsigned char* end) : m_at(at), m_end(end) {}

    // The next word; at the end of the bytes the stream's end is reached.
    bool word(const char*& begin, std::size_t& length)
    {
        while (m_at < m_end && space(*m_at)) ++m_at;
        const unsigned char* start = m_at;
        while (m_at < m_end && !space(*m_at)) ++m_at;
        m_ended = m_at == m_end;
        begin = reinterpret_cast<const char*>(start);
        length = std::size_t(m_at - start);
        return length > 0;
    }
    bool ended() const { return m_ended; }

    bool skip()
    {
        const char* begin;
        std::size_t length;
        return word(begin, length);
    }
    // A decimal number: a stream reads no "nan", "inf" or hexadecimal form.
    bool real(PlyType, float& value)
    {
        char buffer[128];
        if (!copy(buffer) || buffer[std::strspn(buffer, "+-.0123456789eE")] != '\0') return false;
        char* end = nullptr;
        value = ::strtof_l(buffer, &end, cLocale());
        return *end == '\0' && end != buffer;
    }
    bool integer(PlyType type, std::uint32_t& value)
    {
        char buffer[128];
        if (!copy(buffer)) return false;
        if (!std::strchr("+-0123456789", buffer[0])) return false;
        char* end = nullptr;
        const long long number = std::strtoll(buffer, &end, 10);
        const bool wide = type == PlyType::UInt || type == PlyType::UChar || type == PlyType::UShort;
        if (*end != '\0' || number < -2147483648LL || number > (wide ? 4294967295LL : 2147483647LL)) return false;
        value = std::uint32_t(number);
        return true;
    }

private:
    static bool space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static locale_t cLocale()
    {
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
        return c;
    }
    bool copy(char (&buffer)[128])
    {
        const char* begin;
        std::size_t length;
        if (!word(begin, length) || length >= sizeof buffer) return false;
        std::memcpy(buffer, begin, length);
        buffer[length] = '\0';
        return true;
    }

    const unsigned char* m_at;
    const unsigned char* m_end;
    bool m_ended = false;
};

bool walkText(const unsigned char* data, std::size_t size, const Layout& layout, PlyRecordSink& sink, std::string& failure)
{
    if (layout.dimension != 3) {
        failure = "the vertices do not have three coordinates";
        return false;
    }
    TextCursor in(data + layout.body, data + size);
    const auto unread = [&failure, &in]() {
        failure = in.ended() ? "the file ends early" : "a value does not read as a number of its property's type";
        return false;
    };
    FaceRecord face;
    for (const Element& element : layout.elements) {
        if (in.ended()) {
            failure = "the file ends early";
            return false;
        }
        // The face records are read as often as the last face element counts.
        const std::uint32_t count = element.kind == Kind::Face ? layout.faces : element.count;
        for (std::uint32_t item = 0; item < count && !in.ended(); ++item) {
            PlyVertexValues v = {{0, 0, 0}, {0, 0, 0}, {0, 0}, {0, 0, 0, 255}};
            face.clear();
            for (const Property& property : element.properties) {
                bool ok = true;
                const Role role = element.kind == Kind::Other ? Role::Other : property.role;
                switch (role) {
                case Role::X: case Role::Y: case Role::Z:
                case Role::NX: case Role::NY: case Role::NZ:
                case Role::U: case Role::V:
                    ok = readVertexReal(in, property, role, v);
                    break;
                case Role::Red: case Role::Green: case Role::Blue: case Role::Alpha:
                    if (property.value == PlyType::Float) {
                        float value = 0.0f;
                        ok = in.real(property.value, value);
                        v.colour[int(role) - int(Role::Red)] = colourOf(value);
                    } else {
                        std::uint32_t value = 0;
                        ok = in.integer(PlyType::Int, value);
                        v.colour[int(role) - int(Role::Red)] = int(value);
                    }
                    break;
                case Role::Indices: {
                    std::uint32_t n = 0;
                    if (!in.integer(PlyType::UInt, n)) return unread();
                    if (n > size) return unread();
                    face.corners.resize(n);
                    for (std::uint32_t k = 0; k < n; ++k) {
                        if (!in.integer(PlyType::UInt, face.corners[k])) return unread();
                    }
                    face.given = true;
                    break;
                }
                case Role::Texcoords: {
                    std::uint32_t n = 0;
                    if (!in.integer(PlyType::UInt, n)) return unread();
                    if (n > size) return unread();
                    face.texcoords.resize(n);
                    for (std::uint32_t k = 0; k < n; ++k) {
                        if (!in.real(property.value, face.texcoords[k])) return unread();
                    }
                    face.textured = true;
                    break;
                }
                case Role::Other:
                    ok = in.skip();
                    break;
                }
                if (!ok) return unread();
            }
            if (element.kind == Kind::Vertex) sink.vertex(v);
            face.send(sink);
        }
        if (element.kind == Kind::Face) break;
    }
    return true;
}

} // namespace plyrecords

bool walkPlyRecords(const unsigned char* data, std::size_t size, PlyRecordSink& sink, std::string* failure)
{
    std::string why;
    plyrecords::Layout layout;
    bool read = data && plyrecords::parseLayout(data, size, layout, why);
    if (read) {
        sink.begin(layout.fields, layout.vertices, layout.faces);
        read = layout.format == PlyFormat::Ascii ? plyrecords::walkText(data, size, layout, sink, why)
                                                 : plyrecords::walkBinary(data, size, layout, sink, why);
    }
    if (!read && failure) *failure = why;
    return read;
}

} // namespace Topology
} // namespace Zenthor
