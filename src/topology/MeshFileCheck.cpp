#include "topology/MeshFileCheck.h"
#include "topology/MappedFile.h"
#include "topology/ReadProgress.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_reduce.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace Zenthor {
namespace Topology {

namespace {

std::string lowerExtension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string();
    }
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// ---- PLY ---------------------------------------------------------------------------------------

constexpr std::uint64_t kMaxElements = 0x7FFFFFFFull; // handles are signed 32-bit

int scalarSize(const std::string& type)
{
    if (type == "char" || type == "uchar" || type == "int8" || type == "uint8") return 1;
    if (type == "short" || type == "ushort" || type == "int16" || type == "uint16") return 2;
    if (type == "int" || type == "uint" || type == "int32" || type == "uint32" || type == "float"
        || type == "float32") return 4;
    if (type == "double" || type == "float64") return 8;
    return 0;
}

bool isFloatType(const std::string& type)
{
    return type == "float" || type == "float32" || type == "double" || type == "float64";
}

bool isSignedType(const std::string& type)
{
    return type == "char" || type == "int8" || type == "short" || type == "int16" || type == "int" || type == "int32";
}

enum class TextRead { Word, Float, Int, Unsigned };

// As the half-edge reader reads a scalar of a text file: coordinates, normals and texture
// coordinates as float, colours as float when so declared and as int otherwise, the rest as
// words.
TextRead textReadOf(const std::string& element, const std::string& type, const std::string& name)
{
    const bool floatType = type == "float" || type == "float32";
    if (element == "vertex") {
        for (const char* axis : {"x", "y", "z", "nx", "ny", "nz", "u", "v", "s", "t"}) {
            if (name == axis) return TextRead::Float;
        }
        for (const char* colour : {"red", "green", "blue", "alpha", "diffuse_red", "diffuse_green", "diffuse_blue"}) {
            if (name == colour) return floatType ? TextRead::Float : TextRead::Int;
        }
    } else if (element == "face") {
        for (const char* colour : {"red", "green", "blue", "alpha"}) {
            if (name == colour) return floatType ? TextRead::Float : TextRead::Int;
        }
    }
    return TextRead::Word;
}

struct PlyProperty {
    int size = 0;          // scalar size, or item size of a list
    int countSize = 0;     // list count size; 0 for a scalar
    bool countSigned = false;
    // A list the half-edge reader passes over as one value of its item type (every list up to
    // the first face element but the face's vertex indices): it must be empty and as long as
    // that value, or the reader goes on out of step with the file.
    bool skippedAsValue = false;
    // How the half-edge reader takes a text value (of a list, its items); a token it cannot
    // take whole leaves its stream out of step or failed.
    TextRead textRead = TextRead::Word;
    // The vertex indices of the face element the reader takes, and whether they are signed.
    bool faceIndices = false;
    bool itemSigned = false;
};

// Faces the reader leaves out: fewer than three corners, or a corner naming no vertex.
struct FaceDamage {
    std::uint64_t vertices = 0;
    std::uint64_t damaged = 0;
};

struct PlyElement {
    std::uint64_t count = 0;
    std::vector<PlyProperty> properties;
};

enum class PlyFormat { Ascii, BinaryLittle, BinaryBig };

std::uint64_t readUnsigned(const unsigned char* p, int size, bool bigEndian, bool isSigned, bool& negative)
{
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        const unsigned char byte = bigEndian ? p[i] : p[size - 1 - i];
        value = (value << 8) | byte;
    }
    negative = isSigned && (value >> (size * 8 - 1)) != 0;
    return value;
}

// A face element of nothing but its index list, every record a triangle: checked on every
// processor, as the record-by-record walk would. False (nothing counted) when a record is not a
// triangle or the file cannot hold them all; the walk then goes record by record.
bool walkTriangles(const unsigned char* data, std::size_t size, std::size_t offset, const PlyElement& element,
                   bool bigEndian, FaceDamage& damage, ReadProgress* progress)
{
    const PlyProperty& property = element.properties.front();
    const std::size_t record = std::size_t(property.countSize) + 3 * std::size_t(property.size);
    if (element.count > (size - offset) / record) {
        return false;
    }
    std::atomic<bool> triangles(true);
    // The usual records (an unsigned byte, then 32-bit indices in this machine's order) are
    // taken as they lie; any other layout byte by byte.
    const bool plain = property.countSize == 1 && !property.countSigned && property.size == 4 && !bigEndian &&
                       __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    const std::uint64_t damaged = tbb::parallel_reduce(
        tbb::blocked_range<std::uint64_t>(0, element.count, 1 << 14), std::uint64_t(0),
        [&](const tbb::blocked_range<std::uint64_t>& r, std::uint64_t bad) {
            for (std::uint64_t item = r.begin(); item < r.end() && triangles; ++item) {
                const unsigned char* at = data + offset + std::size_t(item) * record;
                bool negative = false;
                const std::uint64_t count =
                    plain ? at[0] : readUnsigned(at, property.countSize, bigEndian, property.countSigned, negative);
                if (count != 3 || negative) {
                    triangles = false;
                    break;
                }
                at += property.countSize;
                bool wrong = false;
                for (int k = 0; k < 3 && !wrong; ++k) {
                    bool below = false;
                    const unsigned char* p = at + std::size_t(k) * std::size_t(property.size);
                    std::uint64_t index;
                    if (plain) {
                        std::uint32_t value;
                        std::memcpy(&value, p, sizeof value);
                        index = value;
                        below = property.itemSigned && (value >> 31) != 0;
                    } else {
                        index = readUnsigned(p, property.size, bigEndian, property.itemSigned, below);
                    }
                    wrong = below || index >= damage.vertices;
                }
                bad += wrong ? 1 : 0;
            }
            Advance(progress, (r.end() - r.begin()) * record);
            return bad;
        },
        [](std::uint64_t a, std::uint64_t b) { return a + b; });
    if (!triangles) {
        return false;
    }
    damage.damaged += damaged;
    return true;
}

bool walkBinary(const unsigned char* data, std::size_t size, std::size_t offset, const std::vector<PlyElement>& elements,
                bool bigEndian, FaceDamage& damage, ReadProgress* progress)
{
    Advance(progress, offset);
    for (const PlyElement& element : elements) {
        std::size_t fixed = 0;
        bool hasList = false;
        for (const PlyProperty& property : element.properties) {
            if (property.countSize) {
                hasList = true;
                fixed += std::size_t(property.countSize);
            } else {
                fixed += std::size_t(property.size);
            }
        }
        const std::size_t remaining = size - offset;
        if (fixed != 0 && element.count > remaining / fixed) {
            return false; // more elements than bytes
        }
        if (!hasList) {
            offset += std::size_t(element.count) * fixed;
            Advance(progress, std::size_t(element.count) * fixed);
            continue;
        }
        if (element.properties.size() == 1 && element.properties.front().faceIndices
            && walkTriangles(data, size, offset, element, bigEndian, damage, progress)) {
            offset += std::size_t(element.count) *
                      (std::size_t(element.properties.front().countSize) + 3 * std::size_t(element.properties.front().size));
            continue;
        }
        for (std::uint64_t item = 0; item < element.count; ++item) {
            for (const PlyProperty& property : element.properties) {
                if (!property.countSize) {
                    if (size - offset < std::size_t(property.size)) return false;
                    offset += std::size_t(property.size);
                    continue;
                }
                if (size - offset < std::size_t(property.countSize)) return false;
                bool negative = false;
                const std::uint64_t n =
                    readUnsigned(data + offset, property.countSize, bigEndian, property.countSigned, negative);
                offset += std::size_t(property.countSize);
                if (negative || n > (size - offset) / std::size_t(property.size)) return false;
                if (property.skippedAsValue && (n != 0 || property.countSize != property.size)) return false;
                if (property.faceIndices) {
                    bool bad = n < 3;
                    for (std::uint64_t k = 0; k < n && !bad; ++k) {
                        bool below = false;
                        const std::uint64_t index = readUnsigned(data + offset + std::size_t(k) * std::size_t(property.size),
                                                                 property.size, bigEndian, property.itemSigned, below);
                        bad = below || index >= damage.vertices;
                    }
                    damage.damaged += bad ? 1 : 0;
                }
                offset += std::size_t(n) * std::size_t(property.size);
            }
        }
    }
    return true;
}

// A plain decimal number; text readers do not all accept "nan", "inf" or hexadecimal forms.
bool isFiniteNumber(const char* token)
{
    for (const char* p = token; *p; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p)) && *p != '-' && *p != '+' && *p != '.' && *p != 'e'
            && *p != 'E') {
            return false;
        }
    }
    char* end = nullptr;
    const double value = std::strtod(token, &end);
    return *end == '\0' && std::isfinite(value);
}

// A number token the half-edge reader takes whole: a float in the range of float, an integer
// in the range of its integer.
bool readsWhole(const char* token, TextRead read)
{
    if (!isFiniteNumber(token)) return false;
    if (read == TextRead::Word) return true;
    if (read == TextRead::Float) return std::fabs(std::strtod(token, nullptr)) <= double(FLT_MAX);
    const char* digits = token + (*token == '-' || *token == '+' ? 1 : 0);
    if (*digits == '\0' || std::strlen(digits) > 10) return false;
    for (const char* p = digits; *p; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    }
    const long long value = std::strtoll(token, nullptr, 10);
    return value >= -2147483648LL && value <= (read == TextRead::Int ? 2147483647LL : 4294967295LL);
}

// Text PLY: every value is a number token and lists hold as many tokens as they say.
bool walkAscii(const unsigned char* data, std::size_t size, std::size_t offset, const std::vector<PlyElement>& elements,
               FaceDamage& damage)
{
    auto nextToken = [&](char* buffer, std::size_t capacity) -> bool {
        while (offset < size && std::isspace(data[offset])) ++offset;
        std::size_t length = 0;
        while (offset < size && !std::isspace(data[offset])) {
            if (length + 1 >= capacity) return false;
            buffer[length++] = char(data[offset++]);
        }
        buffer[length] = '\0';
        return length > 0;
    };
    char token[128];
    for (const PlyElement& element : elements) {
        const std::size_t minimum = std::max<std::size_t>(element.properties.size(), 1) * 2;
        if (element.count > (size - offset) / minimum + 1) {
            return false;
        }
        for (std::uint64_t item = 0; item < element.count; ++item) {
            for (const PlyProperty& property : element.properties) {
                if (!nextToken(token, sizeof token)) return false;
                char* end = nullptr;
                if (property.countSize) {
                    const long long n = std::strtoll(token, &end, 10);
                    if (*end != '\0' || n < 0 || std::uint64_t(n) > (size - offset) / 2 + 1) return false;
                    if (property.skippedAsValue && n != 0) return false;
                    bool bad = property.faceIndices && n < 3;
                    for (long long k = 0; k < n; ++k) {
                        if (!nextToken(token, sizeof token) || !readsWhole(token, property.textRead)) return false;
                        if (property.faceIndices) {
                            const long long index = std::strtoll(token, nullptr, 10);
                            bad = bad || index < 0 || std::uint64_t(index) >= damage.vertices;
                        }
                    }
                    damage.damaged += bad ? 1 : 0;
                } else if (!readsWhole(token, property.textRead)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Header words are plain printable ASCII; the reader loops on anything it does not know.
bool plainWords(const std::string& line)
{
    for (unsigned char c : line) {
        if ((c < 0x20 && c != '\t') || c >= 0x7F) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> splitWords(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> words;
    std::string word;
    while (stream >> word) {
        words.push_back(word);
    }
    return words;
}

bool checkPly(const MappedFile& file, std::uint64_t* damagedFaces, ReadProgress* progress)
{
    const unsigned char* data = file.data();
    const std::size_t size = file.size();
    static const char kEnd[] = "\nend_header";
    const std::size_t headerLimit = std::min<std::size_t>(size, 1 << 20);
    const unsigned char* found = std::search(data, data + headerLimit, kEnd, kEnd + sizeof kEnd - 1);
    if (found == data + headerLimit) {
        return false;
    }
    std::size_t bodyOffset = std::size_t(found - data) + sizeof kEnd - 1;
    if (bodyOffset < size && data[bodyOffset] == '\r') ++bodyOffset;
    if (bodyOffset >= size || data[bodyOffset] != '\n') {
        return false;
    }
    ++bodyOffset;

    std::istringstream header(std::string(reinterpret_cast<const char*>(data), std::size_t(found - data)));
    std::string line;
    if (!std::getline(header, line)) {
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != "ply") {
        return false;
    }
    PlyFormat format = PlyFormat::Ascii;
    bool haveFormat = false;
    std::vector<PlyElement> elements;
    // The half-edge reader stops after the first face element; in it, the vertex index list
    // drops the properties before it, and it reads every other list as a single value.
    bool inFirstFace = false;
    bool pastFirstFace = false;
    std::string elementName;
    // Of a text file it reads the first face element as often as the last one counts.
    std::uint64_t firstFaces = 0, lastFaces = 0;
    bool faces = false;
    FaceDamage damage;
    bool haveVertices = false;
    while (std::getline(header, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> words = splitWords(line);
        if (words.empty()) {
            return false;
        }
        const std::string& keyword = words[0];
        if (keyword == "comment") {
            continue;
        }
        if (keyword == "obj_info") {
            // The half-edge reader takes the words of this line as header keywords.
            for (const std::string& word : words) {
                if (word == "element" || word == "property" || word == "end_header") return false;
            }
            continue;
        }
        if (!plainWords(line)) {
            return false;
        }
        if (keyword == "format") {
            if (haveFormat || words.size() != 3 || words[2] != "1.0") return false;
            if (words[1] == "ascii") format = PlyFormat::Ascii;
            else if (words[1] == "binary_little_endian") format = PlyFormat::BinaryLittle;
            else if (words[1] == "binary_big_endian") format = PlyFormat::BinaryBig;
            else return false;
            haveFormat = true;
        } else if (keyword == "element") {
            if (words.size() != 3 || words[2].empty() || !std::isdigit(static_cast<unsigned char>(words[2][0]))) {
                return false;
            }
            char* end = nullptr;
            const unsigned long long count = std::strtoull(words[2].c_str(), &end, 10);
            if (*end != '\0' || count > kMaxElements) return false;
            pastFirstFace = pastFirstFace || inFirstFace;
            inFirstFace = !pastFirstFace && words[1] == "face";
            elementName = words[1];
            if (elementName == "face") {
                firstFaces = faces ? firstFaces : count;
                lastFaces = count;
                faces = true;
            }
            PlyElement element;
            element.count = count;
            elements.push_back(element);
            if (elementName == "vertex" && !haveVertices) {
                damage.vertices = count;
                haveVertices = true;
            }
        } else if (keyword == "property") {
            if (elements.empty()) return false;
            PlyProperty property;
            if (words.size() == 5 && words[1] == "list") {
                property.countSize = scalarSize(words[2]);
                property.countSigned = isSignedType(words[2]);
                property.size = scalarSize(words[3]);
                if (!property.countSize || !property.size) return false;
                const bool indices = inFirstFace && (words[4] == "vertex_indices" || words[4] == "vertex_index");
                if (indices && !elements.back().properties.empty() && elements.back().count != 0) {
                    return false; // the values before the indices would be read as the indices
                }
                property.skippedAsValue = !pastFirstFace && !indices;
                property.faceIndices = indices;
                property.itemSigned = isSignedType(words[3]);
                if (indices) property.textRead = TextRead::Unsigned;
                // Binary indices it reads as integers only; of a float type it reads no bytes.
                if (indices && format != PlyFormat::Ascii && isFloatType(words[3]) && elements.back().count != 0) {
                    return false;
                }
            } else if (words.size() == 3) {
                property.size = scalarSize(words[1]);
                if (!property.size) return false;
                if (!pastFirstFace) property.textRead = textReadOf(elementName, words[1], words[2]);
                // A binary face colour in double it reads as an integer of no width.
                if (inFirstFace && format != PlyFormat::Ascii && property.size == 8 && property.textRead == TextRead::Int
                    && elements.back().count != 0) {
                    return false;
                }
            } else {
                return false;
            }
            elements.back().properties.push_back(property);
        } else {
            return false;
        }
    }
    if (!haveFormat || elements.empty()) {
        return false;
    }
    if (format == PlyFormat::Ascii) {
        const bool valid = firstFaces == lastFaces && walkAscii(data, size, bodyOffset, elements, damage);
        if (valid && damagedFaces) *damagedFaces = damage.damaged;
        return valid;
    }
    // The half-edge reader starts a binary body 12 bytes (14 over "\r\n") from the end of the
    // header's last word, or from the start of the "end_header" line after a comment: elsewhere
    // than the body's real start, it reads every value out of step.
    const std::size_t endLine = std::size_t(found - data) + 1;
    std::size_t lineStart = endLine - 1;
    while (lineStart > 0 && data[lineStart - 1] != '\n') --lineStart;
    const std::vector<std::string> lastWords =
        splitWords(std::string(reinterpret_cast<const char*>(data) + lineStart, endLine - 1 - lineStart));
    std::size_t wordEnd = endLine;
    if (lastWords.empty() || lastWords[0] != "comment") {
        wordEnd = endLine - 1;
        while (wordEnd > lineStart && std::isspace(data[wordEnd - 1])) --wordEnd;
    }
    const bool crlf = data[wordEnd] == '\r' && data[wordEnd + 1] == '\n';
    if (wordEnd + (crlf ? 14 : 12) != bodyOffset) {
        return false;
    }
    const bool valid = walkBinary(data, size, bodyOffset, elements, format == PlyFormat::BinaryBig, damage, progress);
    if (valid && damagedFaces) *damagedFaces = damage.damaged;
    return valid;
}

// ---- STL ---------------------------------------------------------------------------------------

bool checkStl(const MappedFile& file)
{
    const std::size_t size = file.size();
    if (size >= 84) {
        std::uint32_t triangles = 0;
        std::memcpy(&triangles, file.data() + 80, 4); // little-endian on this platform
        if (84 + std::uint64_t(triangles) * 50 == size) {
            return triangles > 0;
        }
    }
    // Otherwise it must be a text STL: "solid", then facets whose vertices are three finite numbers.
    const char* text = reinterpret_cast<const char*>(file.data());
    std::size_t offset = 0;
    auto nextToken = [&](std::string& token) {
        token.clear();
        while (offset < size && std::isspace(static_cast<unsigned char>(text[offset]))) ++offset;
        while (offset < size && !std::isspace(static_cast<unsigned char>(text[offset]))) {
            if (token.size() > 64) return false;
            token.push_back(text[offset++]);
        }
        return !token.empty();
    };
    std::string token;
    if (!nextToken(token) || token != "solid") {
        return false;
    }
    std::uint64_t vertices = 0;
    while (nextToken(token)) {
        if (token != "vertex") {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            if (!nextToken(token)) return false;
            if (!isFiniteNumber(token.c_str())) return false;
        }
        ++vertices;
    }
    return vertices > 0 && vertices % 3 == 0;
}

} // namespace

bool checkMeshFile(const std::string& path, std::uint64_t* damagedFaces, ReadProgress* progress)
{
    if (damagedFaces) *damagedFaces = 0;
    const std::string ext = lowerExtension(path);
    if (ext != "ply" && ext != "stl") {
        return true;
    }
    MappedFile file(path);
    if (!file.data()) {
        return false;
    }
    const bool valid = ext == "ply" ? checkPly(file, damagedFaces, progress) : checkStl(file);
    return valid && !file.cut();
}

std::wstring utf8ToWide(const std::string& text)
{
    std::wstring result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            result.push_back(wchar_t(c));
            ++i;
            continue;
        }
        const int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        std::uint32_t code = extra > 0 ? (c & (0x3Fu >> extra)) : 0;
        bool valid = extra > 0 && i + std::size_t(extra) < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + std::size_t(k)]);
            valid = (next >> 6) == 2;
            code = (code << 6) | (next & 0x3Fu);
        }
        if (!valid) {
            result.push_back(wchar_t(0xFFFD));
            ++i;
            continue;
        }
        result.push_back(wchar_t(code));
        i += std::size_t(extra) + 1;
    }
    return result;
}

} // namespace Topology
} // namespace Zenthor
