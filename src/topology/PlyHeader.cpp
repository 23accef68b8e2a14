#include "topology/PlyHeader.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace Zenthor {
namespace Topology {

namespace {

const struct {
    const char* name;
    const char* alias;
    PlyType type;
} kTypes[] = {{"char", "int8", PlyType::Char},      {"uchar", "uint8", PlyType::UChar},
              {"short", "int16", PlyType::Short},   {"ushort", "uint16", PlyType::UShort},
              {"int", "int32", PlyType::Int},       {"uint", "uint32", PlyType::UInt},
              {"float", "float32", PlyType::Float}, {"double", "float64", PlyType::Double}};

// A header ends within this many bytes.
const std::size_t kHeaderLimit = std::size_t(1) << 20;
// Records a mesh's signed 32-bit handles can count.
const std::uint64_t kMaxMeshRecords = 0x7FFFFFFFull;

// White space as a stream's word extraction knows it.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<std::string> wordsOf(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isSpace(line[at])) ++at;
        const std::size_t start = at;
        while (at < line.size() && !isSpace(line[at])) ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

// A count as a stream reads a whole unsigned 64-bit number: decimal digits only.
bool decimalCount(const std::string& text, std::uint64_t& value)
{
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = std::uint64_t(c - '0');
        if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// A version as a stream reads a float from the whole word: a plain decimal number.
bool versionOf(const std::string& text, float& value)
{
    if (text.empty() || text.find_first_not_of("+-.0123456789eE") != std::string::npos) return false;
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}

// A word as a message shows it: printable ASCII, at most 80 characters.
std::string shown(const std::string& word)
{
    std::string text;
    for (unsigned char c : word.substr(0, 80)) text.push_back(c >= 0x20 && c < 0x7F ? char(c) : '?');
    return word.size() > 80 ? text + "..." : text;
}

std::string quoted(const std::string& word) { return "\"" + shown(word) + "\""; }

PlyRole vertexRole(const std::string& name)
{
    static const struct {
        const char* name;
        PlyRole role;
    } kRoles[] = {{"x", PlyRole::X},
                  {"y", PlyRole::Y},
                  {"z", PlyRole::Z},
                  {"nx", PlyRole::NX},
                  {"ny", PlyRole::NY},
                  {"nz", PlyRole::NZ},
                  {"u", PlyRole::U},
                  {"s", PlyRole::U},
                  {"texture_u", PlyRole::U},
                  {"v", PlyRole::V},
                  {"t", PlyRole::V},
                  {"texture_v", PlyRole::V},
                  {"red", PlyRole::Red},
                  {"green", PlyRole::Green},
                  {"blue", PlyRole::Blue},
                  {"diffuse_red", PlyRole::Red},
                  {"diffuse_green", PlyRole::Green},
                  {"diffuse_blue", PlyRole::Blue},
                  {"alpha", PlyRole::Alpha}};
    for (const auto& r : kRoles) {
        if (name == r.name) return r.role;
    }
    return PlyRole::Other;
}

bool isColour(PlyRole role) { return role >= PlyRole::Red && role <= PlyRole::Alpha; }
bool isReal(PlyRole role) { return role >= PlyRole::X && role <= PlyRole::V; }

// Reads the header line by line; false at the first fault.
class HeaderReader {
public:
    HeaderReader(const unsigned char* data, std::size_t size, const PlyRules& rules, PlyLayout& layout, PlyFault& fault)
        : m_data(data), m_size(size), m_rules(rules), m_layout(layout), m_fault(fault)
    {
    }

    bool read()
    {
        m_layout = PlyLayout();
        m_fault = PlyFault();
        if (!m_data) return fail(PlyFault::NoEnd);
        m_layout.mark = m_rules.byteOrderMark ? byteOrderMark(m_data, m_size) : 0;
        const std::size_t window = m_layout.mark + std::min(m_size - m_layout.mark, kHeaderLimit);
        std::size_t previous = 0; // where the line before the current one starts
        for (std::size_t at = m_layout.mark; at < window;) {
            const void* newline = std::memchr(m_data + at, '\n', window - at);
            if (!newline && window < m_size) break; // the line runs past the limit
            const std::size_t end = newline ? std::size_t(static_cast<const unsigned char*>(newline) - m_data) : m_size;
            const std::string raw(reinterpret_cast<const char*>(m_data) + at, end - at);
            ++m_line;
            bool ended = false;
            if (!line(raw, ended)) return false;
            if (ended) {
                m_layout.lines = m_line;
                m_layout.body = newline ? end + 1 : m_size;
                return finish(previous, at);
            }
            previous = at;
            at = newline ? end + 1 : m_size;
        }
        return fail(PlyFault::NoEnd, 0);
    }

private:
    bool fail(PlyFault::Kind kind, std::size_t line = 0, const std::string& token = std::string(),
              const std::string& other = std::string())
    {
        m_fault.kind = kind;
        m_fault.line = line;
        m_fault.token = token;
        m_fault.other = other;
        return false;
    }

    bool line(const std::string& raw, bool& ended)
    {
        const std::vector<std::string> words = wordsOf(raw);
        if (words.empty()) return fail(PlyFault::NoFirstToken, m_line);
        const std::string& first = words[0];
        if (m_line == 1) {
            if (first != "ply") return fail(PlyFault::FirstLine);
            if (words.size() > 1) m_layout.garbage.push_back(m_line);
            return true;
        }
        if (first == "format") return format(words);
        if (first == "comment" || first == "obj_info") {
            // The text after the keyword and the one character that follows it.
            const std::size_t at = raw.find(first) + first.size() + 1;
            (first == "comment" ? m_layout.comments : m_layout.objInfo).push_back(at < raw.size() ? raw.substr(at) : std::string());
            return true;
        }
        if (first == "element") return element(words);
        if (first == "property") return property(words);
        if (first == "end_header") {
            if (words.size() > 1) m_layout.garbage.push_back(m_line);
            if (!m_formatSeen) return fail(PlyFault::UnspecifiedFormat);
            if (m_layout.elements.empty()) return fail(PlyFault::NoElementFound);
            if (m_layout.elements.back().fields.empty()) return fail(PlyFault::NoProperty, 0, m_layout.elements.back().name);
            ended = true;
            return true;
        }
        return fail(PlyFault::UnsupportedToken, m_line, first);
    }

    bool format(const std::vector<std::string>& words)
    {
        if (m_line != 2) return fail(PlyFault::FormatNotSecond, m_line);
        if (words.size() < 2) return fail(PlyFault::NoFormatToken, m_line);
        m_layout.format = plyFormatOf(words[1]);
        if (m_layout.format == PlyFormat::Unknown) return fail(PlyFault::UnsupportedFormat, m_line);
        if (words.size() < 3) return fail(PlyFault::NoVersionToken, m_line);
        if (!versionOf(words[2], m_layout.version) || m_layout.version != 1.0f)
            return fail(PlyFault::UnsupportedVersion, m_line);
        if (words.size() > 3) return fail(PlyFault::UnexpectedToken, m_line, words[3]);
        m_formatSeen = true;
        return true;
    }

    bool element(const std::vector<std::string>& words)
    {
        std::vector<PlyElement>& elements = m_layout.elements;
        if (!elements.empty() && elements.back().fields.empty()) return fail(PlyFault::NoProperty, 0, elements.back().name);
        if (words.size() < 2) return fail(PlyFault::NoNameToken, m_line);
        PlyElement element;
        element.name = words[1];
        if (!m_rules.repeatedElements && m_layout.element(element.name)) return fail(PlyFault::ElementAgain, m_line);
        if (words.size() < 3 || !decimalCount(words[2], element.count)) return fail(PlyFault::NoCountToken, m_line);
        if (words.size() > 3) return fail(PlyFault::UnexpectedElementToken, m_line, words[3]);
        element.countText = words[2];
        element.line = m_line;
        if (m_rules.mesh) {
            if (element.count > kMaxMeshRecords) {
                m_fault.count = element.count;
                return fail(PlyFault::TooManyRecords, m_line, element.name);
            }
            if (element.name == "face" && m_layout.faceElement < 0) {
                m_layout.faceElement = int(elements.size());
                element.use = PlyElement::Use::Faces;
            } else if (element.name == "vertex" && m_layout.faceElement < 0) {
                element.use = PlyElement::Use::Vertices;
            }
            if (element.name == "vertex" && !m_vertexSeen) {
                m_layout.vertices = element.count;
                m_vertexSeen = true;
            }
        }
        elements.push_back(element);
        return true;
    }

    bool property(const std::vector<std::string>& words)
    {
        if (m_layout.elements.empty()) return fail(PlyFault::PropertyWithoutElement, m_line);
        if (words.size() < 2) return fail(PlyFault::NoTypeToken, m_line);
        PlyField field;
        field.line = m_line;
        std::size_t next = 2;
        if (words[1] == "list") {
            field.list = true;
            if (words.size() < 3) return fail(PlyFault::NoCountTypeToken, m_line);
            field.countType = plyTypeOf(words[2]);
            if (field.countType == PlyType::Unknown && words[2] != "list") return fail(PlyFault::UnsupportedCountType, m_line);
            const bool unsignedCount = field.countType == PlyType::UChar || field.countType == PlyType::UShort
                                       || field.countType == PlyType::UInt;
            if (field.countType == PlyType::Unknown || plyTypeFloat(field.countType) || (m_rules.unsignedCounts && !unsignedCount))
                return fail(PlyFault::InvalidCountType, m_line, field.countType == PlyType::Unknown ? "list" : plyTypeName(field.countType));
            if (words.size() < 4) return fail(PlyFault::NoValueTypeToken, m_line);
            if (words[3] == "list") return fail(PlyFault::ListOfLists, m_line);
            field.type = plyTypeOf(words[3]);
            if (field.type == PlyType::Unknown) return fail(PlyFault::UnsupportedValueType, m_line);
            next = 4;
        } else {
            field.type = plyTypeOf(words[1]);
            if (field.type == PlyType::Unknown) return fail(PlyFault::UnsupportedType, m_line);
        }
        if (words.size() <= next) return fail(PlyFault::NoNameToken, m_line);
        field.name = words[next];
        PlyElement& element = m_layout.elements.back();
        for (const PlyField& other : element.fields) {
            if (other.name == field.name) return fail(PlyFault::PropertyAgain, m_line, element.name, field.name);
        }
        if (words.size() > next + 1) return fail(PlyFault::UnexpectedToken, m_line, words[next + 1]);
        if (m_rules.mesh && !meshProperty(element, field)) return false;
        element.fields.push_back(field);
        return true;
    }

    // What a property means to the mesh readers, and what of it they refuse.
    bool meshProperty(const PlyElement& element, PlyField& field)
    {
        const bool counted = element.count != 0;
        const bool beforeFaces = m_layout.faceElement < 0 || element.use == PlyElement::Use::Faces;
        if (element.use == PlyElement::Use::Faces) {
            if (field.list && (field.name == "vertex_indices" || field.name == "vertex_index")) {
                field.role = PlyRole::Corners;
                // The values before the corners were read as the corners.
                if (counted && !element.fields.empty()) return fail(PlyFault::CornersAfterProperties, m_line);
                if (counted && plyTypeFloat(field.type)) return fail(PlyFault::CornersNotIntegers, m_line);
            } else if (field.list && field.name == "texcoord") {
                field.role = PlyRole::CornerTexcoords;
                if (counted && !plyTypeFloat(field.type)) return fail(PlyFault::TexcoordsNotReal, m_line);
            } else if (!field.list) {
                const PlyRole role = vertexRole(field.name);
                field.role = isColour(role) && field.name.compare(0, 8, "diffuse_") != 0 ? role : PlyRole::Other;
            }
        } else if (element.use == PlyElement::Use::Vertices && !field.list) {
            field.role = vertexRole(field.name);
            if (isReal(field.role) && counted && m_layout.binary() && !plyTypeFloat(field.type))
                return fail(PlyFault::StoredType, m_line, field.name, plyTypeName(field.type));
        }
        if (isColour(field.role) && counted && field.type == PlyType::Double)
            return fail(PlyFault::StoredType, m_line, field.name, plyTypeName(field.type));
        field.emptyList = field.list && beforeFaces && field.role == PlyRole::Other;
        return true;
    }

    bool finish(std::size_t previous, std::size_t endLine)
    {
        if (!m_rules.mesh) return true;
        PlyLayout& layout = m_layout;
        for (const PlyElement& element : layout.elements) {
            if (element.use != PlyElement::Use::Vertices) continue;
            bool axis[3] = {false, false, false};
            for (const PlyField& field : element.fields) {
                const bool normal = field.role == PlyRole::NX || field.role == PlyRole::NY || field.role == PlyRole::NZ;
                layout.normals = layout.normals || normal;
                layout.texcoords = layout.texcoords || field.role == PlyRole::U || field.role == PlyRole::V;
                layout.colours = layout.colours || isColour(field.role);
                if (field.role >= PlyRole::X && field.role <= PlyRole::Z) axis[int(field.role) - int(PlyRole::X)] = true;
            }
            for (int k = 0; k < 3 && element.count != 0; ++k) {
                if (!axis[k]) return fail(PlyFault::NoCoordinate, element.line, element.name, std::string(1, char('x' + k)));
            }
        }
        if (layout.faceElement >= 0) {
            for (const PlyField& field : layout.elements[std::size_t(layout.faceElement)].fields)
                layout.texcoords = layout.texcoords || field.role == PlyRole::CornerTexcoords;
        }
        if (const PlyElement* vertex = layout.element("vertex")) {
            const auto has = [vertex](const char* name) {
                for (const PlyField& field : vertex->fields) {
                    if (!field.list && field.name == name) return true;
                }
                return false;
            };
            layout.wholeNormal = has("nx") && has("ny") && has("nz");
            layout.wholeColour = has("red") && has("green") && has("blue");
        }
        if (layout.faceElement < 0 || layout.elements[std::size_t(layout.faceElement)].count == 0) {
            m_fault.count = layout.vertices;
            return fail(PlyFault::NoFaces);
        }
        if (layout.binary() && !bodyStartsInStep(previous, endLine))
            return fail(PlyFault::BodyStart, m_line - 1);
        return true;
    }

    // The mesh readers have always started a binary body 12 bytes (14 over "\r\n") from the end
    // of the header's last word, or from the start of the "end_header" line after a comment, and
    // refused a header where that is not where the body starts.
    bool bodyStartsInStep(std::size_t previous, std::size_t endLine) const
    {
        const std::string line(reinterpret_cast<const char*>(m_data) + previous, endLine - 1 - previous);
        const std::vector<std::string> words = wordsOf(line);
        std::size_t wordEnd = endLine;
        if (words.empty() || words[0] != "comment") {
            wordEnd = endLine - 1;
            while (wordEnd > previous && isSpace(char(m_data[wordEnd - 1]))) --wordEnd;
        }
        const bool crlf = wordEnd + 1 < m_size && m_data[wordEnd] == '\r' && m_data[wordEnd + 1] == '\n';
        return wordEnd + (crlf ? 14 : 12) == m_layout.body;
    }

    const unsigned char* m_data;
    std::size_t m_size;
    const PlyRules& m_rules;
    PlyLayout& m_layout;
    PlyFault& m_fault;
    std::size_t m_line = 0;
    bool m_formatSeen = false;
    bool m_vertexSeen = false;
};

} // namespace

std::size_t byteOrderMark(const unsigned char* data, std::size_t size)
{
    return data && size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
}

PlyType plyTypeOf(const std::string& name)
{
    for (const auto& t : kTypes) {
        if (name == t.name || name == t.alias) return t.type;
    }
    return PlyType::Unknown;
}

const char* plyTypeName(PlyType type)
{
    for (const auto& t : kTypes) {
        if (t.type == type) return t.name;
    }
    return "unknown";
}

PlyFormat plyFormatOf(const std::string& name)
{
    if (name == "ascii") return PlyFormat::Ascii;
    if (name == "binary_little_endian") return PlyFormat::BinaryLittleEndian;
    if (name == "binary_big_endian") return PlyFormat::BinaryBigEndian;
    return PlyFormat::Unknown;
}

std::string PlyFault::text() const
{
    const std::string on = " on line " + std::to_string(line);
    switch (kind) {
    case None: return std::string();
    case NoEnd: return "missing end_header";
    case NoFirstToken: return "can't extract first token" + on;
    case FirstLine: return "invalid first line in header";
    case FormatNotSecond: return "unexpected format token" + on;
    case NoFormatToken: return "can't extract format token" + on;
    case UnsupportedFormat: return "unsupported format" + on;
    case NoVersionToken: return "can't extract version token" + on;
    case UnsupportedVersion: return "unsupported version" + on;
    case UnexpectedToken:
    case UnexpectedElementToken: return "unexpected token " + quoted(token) + on;
    case NoNameToken: return "can't extract name token" + on;
    case ElementAgain: return "already specified element" + on;
    case NoCountToken: return "can't extract count token" + on;
    case NoProperty: return "element " + quoted(token) + " has no property";
    case PropertyWithoutElement: return "property specified w/o element" + on;
    case NoTypeToken: return "can't extract type token" + on;
    case UnsupportedType: return "unsupported type" + on;
    case NoCountTypeToken: return "can't extract count type token" + on;
    case InvalidCountType: return "invalid count type (" + token + ")" + on;
    case UnsupportedCountType: return "unsupported count type" + on;
    case NoValueTypeToken: return "can't extract value type token" + on;
    case ListOfLists: return "invalid value type (list)" + on;
    case UnsupportedValueType: return "unsupported value type" + on;
    case PropertyAgain: return "element " + quoted(token) + " already has a property " + quoted(other) + on;
    case UnsupportedToken: return "unsupported token " + quoted(token) + on;
    case UnspecifiedFormat: return "unspecified format";
    case NoElementFound: return "no element found";
    case TooManyRecords:
        return "element " + quoted(token) + " counts more records (" + std::to_string(count) + ") than a mesh can hold" + on;
    case NoCoordinate: return "element " + quoted(token) + " has no " + quoted(other) + " coordinate" + on;
    case NoFaces: return "the file holds " + std::to_string(count) + " points and no faces";
    case CornersAfterProperties: return "the face corners follow other face properties" + on;
    case CornersNotIntegers: return "the face corners are not of an integer type" + on;
    case TexcoordsNotReal: return "the corner texture coordinates are not of a real type" + on;
    case StoredType: return "property " + quoted(token) + " cannot be read as " + other + on;
    case BodyStart: return "the line before \"end_header\" ends in a way the readers cannot follow" + on;
    case EndsEarly: return "the file ends early";
    case TooLong: return "a value of the file is too long";
    case NotANumber: return "the value " + quoted(token) + " does not read as a number of its property's type";
    case NotACount: return "the list length " + quoted(token) + " is not a count";
    case NegativeLength: return "a list of the file has a negative length";
    case ListHoldsValues: return "a list property other than the faces' vertex indices holds values";
    case BeyondSinglePrecision: return "a vertex coordinate is beyond the range of single precision";
    }
    return std::string();
}

std::size_t PlyElement::recordSize() const
{
    std::size_t size = 0;
    for (const PlyField& field : fields) {
        if (field.list) return 0;
        size += std::size_t(field.size());
    }
    return size;
}

std::size_t PlyElement::offsetOf(std::size_t k) const
{
    std::size_t offset = 0;
    for (std::size_t i = 0; i < k && i < fields.size(); ++i) offset += std::size_t(fields[i].size());
    return offset;
}

const PlyElement* PlyLayout::element(const std::string& name) const
{
    for (const PlyElement& e : elements) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

bool readPlyLayout(const unsigned char* data, std::size_t size, const PlyRules& rules, PlyLayout& layout, PlyFault& fault)
{
    return HeaderReader(data, size, rules, layout, fault).read();
}

} // namespace Topology
} // namespace Zenthor
