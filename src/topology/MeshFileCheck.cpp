#include "topology/MeshFileCheck.h"
#include "topology/MappedFile.h"
#include "topology/PlyHeader.h"
#include "topology/ReadProgress.h"
#include "topology/StlReader.h"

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
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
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

int scalarSize(const std::string& type) { return plyTypeSize(plyTypeOf(type)); }

bool isFloatType(const std::string& type) { return plyTypeFloat(plyTypeOf(type)); }

bool isSignedType(const std::string& type) { return plyTypeSigned(plyTypeOf(type)); }

enum class TextRead { Word, Float, Int, Unsigned };

// As the half-edge reader reads a scalar of a text file: coordinates, normals and texture
// coordinates as float, colours as float when so declared and as int otherwise, the rest as
// words.
TextRead textReadOf(const std::string& element, const std::string& type, const std::string& name)
{
    const bool floatType = type == "float" || type == "float32";
    if (element == "vertex") {
        for (const char* axis : {"x", "y", "z", "nx", "ny", "nz", "u", "v", "s", "t", "texture_u", "texture_v"}) {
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

struct CheckedProperty {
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
    // The texture coordinates of each corner of that element's faces (u, v of each in turn).
    bool faceTexcoords = false;
};

// Faces the reader leaves out: fewer than three corners, or a corner naming no vertex.
struct FaceDamage {
    std::uint64_t vertices = 0;
    std::uint64_t damaged = 0;
    std::uint64_t repeated = 0;  // a corner named twice
    std::uint64_t triangles = 0; // of the faces kept
    std::uint64_t texcoordMismatches = 0; // faces whose texture coordinates are not two a corner
    std::uint64_t extraFaces = 0; // whole faces after the records the header counts
    std::uint64_t declaredFaces = 0;
    std::string failure;
};

// Whether a face's list of corner texture coordinates holds two for each of its `corners`.
void countTexcoords(std::uint64_t corners, std::uint64_t values, FaceDamage& damage)
{
    if (values != 2 * corners)
        ++damage.texcoordMismatches;
}

// Counts a face of `n` corners whose indices are read by `indexAt(k)`, false when one is
// negative (`below`) or past the last vertex.
template <typename IndexAt>
void countFace(std::uint64_t n, IndexAt indexAt, FaceDamage& damage)
{
    if (n < 3) {
        ++damage.damaged;
        return;
    }
    std::vector<std::uint64_t> seen;
    seen.reserve(std::size_t(std::min<std::uint64_t>(n, 64)));
    for (std::uint64_t k = 0; k < n; ++k) {
        bool below = false;
        const std::uint64_t index = indexAt(k, below);
        if (below || index >= damage.vertices) {
            ++damage.damaged;
            return;
        }
        seen.push_back(index);
    }
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) {
        ++damage.repeated;
        return;
    }
    damage.triangles += n - 2;
}

struct CheckedElement {
    std::uint64_t count = 0;
    std::vector<CheckedProperty> properties;
};

std::uint64_t readUnsigned(const unsigned char* p, int size, bool bigEndian, bool isSigned, bool& negative)
{
    const std::uint64_t value = plyLoadBits(p, size, bigEndian);
    negative = isSigned && (value >> (size * 8 - 1)) != 0;
    return value;
}

// A face element of nothing but its index list, every record a triangle: checked on every
// processor, as the record-by-record walk would. False (nothing counted) when a record is not a
// triangle or the file cannot hold them all; the walk then goes record by record.
bool walkTriangles(const unsigned char* data, std::size_t size, std::size_t offset, const CheckedElement& element,
                   bool bigEndian, FaceDamage& damage, ReadProgress* progress)
{
    const CheckedProperty& property = element.properties.front();
    PlyTriangleRecord layout;
    layout.countSize = property.countSize;
    layout.indexSize = property.size;
    layout.countSigned = property.countSigned;
    layout.indexSigned = property.itemSigned;
    layout.bigEndian = bigEndian;
    const std::size_t record = layout.size();
    if (element.count > (size - offset) / record) {
        return false;
    }
    std::atomic<bool> triangles(true);
    struct Counts {
        std::uint64_t damaged = 0, repeated = 0, kept = 0;
    };
    const Counts counts = tbb::parallel_reduce(
        tbb::blocked_range<std::uint64_t>(0, element.count, 1 << 14), Counts(),
        [&](const tbb::blocked_range<std::uint64_t>& r, Counts bad) {
            for (std::uint64_t item = r.begin(); item < r.end() && triangles; ++item) {
                const unsigned char* at = data + offset + std::size_t(item) * record;
                if (layout.count(at) != 3) {
                    triangles = false;
                    break;
                }
                bool wrong = false;
                std::uint64_t corner[3] = {0, 0, 0};
                for (int k = 0; k < 3 && !wrong; ++k) {
                    bool below = false;
                    const std::uint64_t index = layout.index(at, k, below);
                    wrong = below || index >= damage.vertices;
                    corner[k] = index;
                }
                if (wrong)
                    ++bad.damaged;
                else if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2])
                    ++bad.repeated;
                else
                    ++bad.kept;
            }
            Advance(progress, (r.end() - r.begin()) * record);
            return bad;
        },
        [](Counts a, Counts b) {
            a.damaged += b.damaged;
            a.repeated += b.repeated;
            a.kept += b.kept;
            return a;
        });
    if (!triangles) {
        return false;
    }
    damage.damaged += counts.damaged;
    damage.repeated += counts.repeated;
    damage.triangles += counts.kept;
    return true;
}

// Face records of `element` from `offset` on, past those its header counts: each whole, of
// three corners or more that all name a vertex. Counted up to the first that is not one.
std::uint64_t trailingBinaryFaces(const unsigned char* data, std::size_t size, std::size_t offset,
                                  const CheckedElement& element, bool bigEndian, std::uint64_t vertices)
{
    std::uint64_t faces = 0;
    while (offset < size) {
        std::size_t at = offset;
        bool face = false;
        for (const CheckedProperty& property : element.properties) {
            if (!property.countSize) {
                if (size - at < std::size_t(property.size)) return faces;
                at += std::size_t(property.size);
                continue;
            }
            if (size - at < std::size_t(property.countSize)) return faces;
            bool negative = false;
            const std::uint64_t n = readUnsigned(data + at, property.countSize, bigEndian, property.countSigned, negative);
            at += std::size_t(property.countSize);
            if (negative || n > (size - at) / std::size_t(property.size)) return faces;
            if (property.skippedAsValue && !property.faceTexcoords && n != 0) return faces;
            if (property.faceIndices) {
                if (n < 3) return faces;
                for (std::uint64_t k = 0; k < n; ++k) {
                    bool below = false;
                    const std::uint64_t index = readUnsigned(data + at + std::size_t(k) * std::size_t(property.size),
                                                             property.size, bigEndian, property.itemSigned, below);
                    if (below || index >= vertices) return faces;
                }
                face = true;
            }
            at += std::size_t(n) * std::size_t(property.size);
        }
        if (!face) return faces;
        ++faces;
        offset = at;
    }
    return faces;
}

bool walkBinary(const unsigned char* data, std::size_t size, std::size_t offset, const std::vector<CheckedElement>& elements,
                bool bigEndian, FaceDamage& damage, ReadProgress* progress, std::size_t& end)
{
    Advance(progress, offset);
    for (const CheckedElement& element : elements) {
        std::size_t fixed = 0;
        bool hasList = false;
        for (const CheckedProperty& property : element.properties) {
            if (property.countSize) {
                hasList = true;
                fixed += std::size_t(property.countSize);
            } else {
                fixed += std::size_t(property.size);
            }
        }
        const std::size_t remaining = size - offset;
        if (fixed != 0 && element.count > remaining / fixed) {
            damage.failure = "the file ends early";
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
        const auto endsEarly = [&damage]() {
            damage.failure = "the file ends early";
            return false;
        };
        for (std::uint64_t item = 0; item < element.count; ++item) {
            std::uint64_t corners = 0, texcoords = 0;
            bool withTexcoords = false;
            for (const CheckedProperty& property : element.properties) {
                if (!property.countSize) {
                    if (size - offset < std::size_t(property.size)) return endsEarly();
                    offset += std::size_t(property.size);
                    continue;
                }
                if (size - offset < std::size_t(property.countSize)) return endsEarly();
                bool negative = false;
                const std::uint64_t n =
                    readUnsigned(data + offset, property.countSize, bigEndian, property.countSigned, negative);
                offset += std::size_t(property.countSize);
                if (negative) {
                    damage.failure = "a list of the file has a negative length";
                    return false;
                }
                if (n > (size - offset) / std::size_t(property.size)) return endsEarly();
                if (property.skippedAsValue && !property.faceTexcoords && (n != 0 || property.countSize != property.size)) {
                    damage.failure = "a list property other than the faces' vertex indices holds values";
                    return false;
                }
                if (property.faceIndices) {
                    corners = n;
                    countFace(n, [&](std::uint64_t k, bool& below) {
                        return readUnsigned(data + offset + std::size_t(k) * std::size_t(property.size), property.size,
                                            bigEndian, property.itemSigned, below);
                    }, damage);
                }
                if (property.faceTexcoords) {
                    texcoords = n;
                    withTexcoords = true;
                }
                offset += std::size_t(n) * std::size_t(property.size);
            }
            if (withTexcoords)
                countTexcoords(corners, texcoords, damage);
        }
    }
    end = offset;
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
bool walkAscii(const unsigned char* data, std::size_t size, std::size_t offset, const std::vector<CheckedElement>& elements,
               FaceDamage& damage, std::size_t faceElement)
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
    const auto fail = [&damage](const std::string& why) {
        damage.failure = why;
        return false;
    };
    // A token that is not taken whole: why, in words.
    const auto unread = [&](TextRead read) {
        if (read == TextRead::Float && isFiniteNumber(token))
            return fail("a vertex coordinate is beyond the range of single precision");
        return fail("the value \"" + std::string(token) + "\" does not read as a number of its property's type");
    };
    const auto endsEarly = [&]() { return fail(offset >= size ? "the file ends early" : "a value of the file is too long"); };
    std::vector<long long> indices;
    for (const CheckedElement& element : elements) {
        const std::size_t minimum = std::max<std::size_t>(element.properties.size(), 1) * 2;
        if (element.count > (size - offset) / minimum + 1) {
            return fail("the file ends early");
        }
        for (std::uint64_t item = 0; item < element.count; ++item) {
            std::uint64_t corners = 0, texcoords = 0;
            bool withTexcoords = false;
            for (const CheckedProperty& property : element.properties) {
                if (!nextToken(token, sizeof token)) return endsEarly();
                char* end = nullptr;
                if (property.countSize) {
                    const long long n = std::strtoll(token, &end, 10);
                    if (*end != '\0' || n < 0) return fail("the list length \"" + std::string(token) + "\" is not a count");
                    if (std::uint64_t(n) > (size - offset) / 2 + 1) return fail("the file ends early");
                    if (property.skippedAsValue && !property.faceTexcoords && n != 0)
                        return fail("a list property other than the faces' vertex indices holds values");
                    if (property.faceIndices) corners = std::uint64_t(n);
                    if (property.faceTexcoords) {
                        texcoords = std::uint64_t(n);
                        withTexcoords = true;
                    }
                    indices.clear();
                    for (long long k = 0; k < n; ++k) {
                        if (!nextToken(token, sizeof token)) return endsEarly();
                        if (!readsWhole(token, property.textRead)) return unread(property.textRead);
                        if (property.faceIndices) indices.push_back(std::strtoll(token, nullptr, 10));
                    }
                    if (property.faceIndices) {
                        countFace(std::uint64_t(n), [&](std::uint64_t k, bool& below) {
                            below = indices[std::size_t(k)] < 0;
                            return std::uint64_t(indices[std::size_t(k)]);
                        }, damage);
                    }
                } else if (!readsWhole(token, property.textRead)) {
                    return unread(property.textRead);
                }
            }
            if (withTexcoords)
                countTexcoords(corners, texcoords, damage);
        }
    }
    // Whole face records after those the header counts, when the faces are the last element.
    if (faceElement + 1 == elements.size()) {
        const CheckedElement& faces = elements[faceElement];
        while (true) {
            bool face = false, whole = true;
            for (const CheckedProperty& property : faces.properties) {
                char* end = nullptr;
                if (!nextToken(token, sizeof token)) {
                    whole = false;
                    break;
                }
                if (!property.countSize) {
                    whole = readsWhole(token, property.textRead);
                } else {
                    const long long n = std::strtoll(token, &end, 10);
                    whole = *end == '\0' && n >= 0 && (property.faceIndices ? n >= 3 : property.faceTexcoords || n == 0) &&
                            std::uint64_t(n) <= (size - offset) / 2 + 1;
                    for (long long k = 0; whole && k < n; ++k) {
                        whole = nextToken(token, sizeof token) && readsWhole(token, property.textRead);
                        if (whole && property.faceIndices) {
                            const long long index = std::strtoll(token, &end, 10);
                            whole = *end == '\0' && index >= 0 && std::uint64_t(index) < damage.vertices;
                        }
                    }
                    face = face || property.faceIndices;
                }
                if (!whole) break;
            }
            if (!whole || !face) break;
            ++damage.extraFaces;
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

bool checkPly(const MappedFile& file, FaceDamage& damage, ReadProgress* progress)
{
    // A byte-order mark before "ply" is passed over; the reader is given the file without it.
    const std::size_t mark = byteOrderMark(file.data(), file.size());
    const unsigned char* data = file.data() + mark;
    const std::size_t size = file.size() - mark;
    const auto headerFault = [&damage](const std::string& why) {
        damage.failure = "bad PLY header: " + why;
        return false;
    };
    // A header line as a message shows it: printable ASCII, at most 80 characters.
    const auto shown = [](const std::string& line) {
        std::string text;
        for (unsigned char c : line.substr(0, 80))
            text.push_back(c >= 0x20 && c < 0x7F ? char(c) : '?');
        return line.size() > 80 ? text + "..." : text;
    };
    const PlyHeader header = readPlyHeader(file.data(), file.size());
    if (!header.ended) {
        return headerFault(size < 3 || std::memcmp(data, "ply", 3) != 0 ? "the file does not begin with \"ply\""
                                                                        : "no \"end_header\" line");
    }
    const unsigned char* found = file.data() + header.endLine - 1;
    std::size_t bodyOffset = std::size_t(found - data) + 11;
    if (bodyOffset < size && data[bodyOffset] == '\r') ++bodyOffset;
    if (bodyOffset >= size || data[bodyOffset] != '\n') {
        return headerFault(bodyOffset >= size ? "the file ends after \"end_header\"" : "\"end_header\" is not a line of its own");
    }
    ++bodyOffset;

    const std::size_t lineCount = header.lines.size() - 1; // before "end_header"
    if (lineCount == 0 || header.lines[0].text != "ply") {
        return headerFault("the file does not begin with \"ply\"");
    }
    PlyFormat format = PlyFormat::Ascii;
    bool haveFormat = false;
    std::vector<CheckedElement> elements;
    // The half-edge reader stops after the first face element; in it, the vertex index list
    // drops the properties before it, and it reads every other list as a single value.
    bool inFirstFace = false;
    bool pastFirstFace = false;
    std::string elementName;
    // Of a text file it reads the first face element as often as the last one counts.
    std::uint64_t firstFaces = 0, lastFaces = 0;
    std::size_t faceElement = 0; // of the first face element
    bool faces = false;
    bool haveVertices = false;
    for (std::size_t lineIndex = 1; lineIndex < lineCount; ++lineIndex) {
        const std::string& line = header.lines[lineIndex].text;
        const std::vector<std::string>& words = header.lines[lineIndex].words;
        if (words.empty()) {
            return headerFault("\"" + shown(line) + "\"");
        }
        const std::string& keyword = words[0];
        if (keyword == "comment") {
            continue;
        }
        if (keyword == "obj_info") {
            // The half-edge reader takes the words of this line as header keywords.
            for (const std::string& word : words) {
                if (word == "element" || word == "property" || word == "end_header") return headerFault("\"" + shown(line) + "\"");
            }
            continue;
        }
        if (!plainWords(line)) {
            return headerFault("\"" + shown(line) + "\"");
        }
        if (keyword == "format") {
            if (haveFormat || words.size() != 3 || words[2] != "1.0") return headerFault("\"" + shown(line) + "\"");
            format = plyFormatOf(words[1]);
            if (format == PlyFormat::Unknown) return headerFault("\"" + shown(line) + "\"");
            haveFormat = true;
        } else if (keyword == "element") {
            if (words.size() != 3 || words[2].empty() || !std::isdigit(static_cast<unsigned char>(words[2][0]))) {
                return headerFault("\"" + shown(line) + "\"");
            }
            char* end = nullptr;
            const unsigned long long count = std::strtoull(words[2].c_str(), &end, 10);
            if (*end != '\0' || count > kMaxElements) return headerFault("\"" + shown(line) + "\"");
            pastFirstFace = pastFirstFace || inFirstFace;
            inFirstFace = !pastFirstFace && words[1] == "face";
            elementName = words[1];
            if (elementName == "face") {
                firstFaces = faces ? firstFaces : count;
                lastFaces = count;
                if (!faces) faceElement = elements.size();
                faces = true;
            }
            CheckedElement element;
            element.count = count;
            elements.push_back(element);
            if (elementName == "vertex" && !haveVertices) {
                damage.vertices = count;
                haveVertices = true;
            }
        } else if (keyword == "property") {
            if (elements.empty()) return headerFault("\"" + shown(line) + "\"");
            CheckedProperty property;
            if (words.size() == 5 && words[1] == "list") {
                property.countSize = scalarSize(words[2]);
                property.countSigned = isSignedType(words[2]);
                property.size = scalarSize(words[3]);
                if (!property.countSize || !property.size) return headerFault("\"" + shown(line) + "\"");
                const bool indices = inFirstFace && (words[4] == "vertex_indices" || words[4] == "vertex_index");
                if (indices && !elements.back().properties.empty() && elements.back().count != 0) {
                    return headerFault("\"" + shown(line) + "\" follows other face properties"); // the values before the indices would be read as the indices
                }
                property.skippedAsValue = !pastFirstFace && !indices;
                property.faceIndices = indices;
                property.faceTexcoords = inFirstFace && words[4] == "texcoord";
                property.itemSigned = isSignedType(words[3]);
                if (indices) property.textRead = TextRead::Unsigned;
                if (property.faceTexcoords) {
                    property.textRead = TextRead::Float;
                    // Read as float or double only; of another type the values mean nothing.
                    if (!isFloatType(words[3]) && elements.back().count != 0) return headerFault("\"" + shown(line) + "\"");
                }
                // Binary indices it reads as integers only; of a float type it reads no bytes.
                if (indices && format != PlyFormat::Ascii && isFloatType(words[3]) && elements.back().count != 0) {
                    return headerFault("\"" + shown(line) + "\"");
                }
            } else if (words.size() == 3) {
                property.size = scalarSize(words[1]);
                if (!property.size) return headerFault("\"" + shown(line) + "\"");
                if (!pastFirstFace) property.textRead = textReadOf(elementName, words[1], words[2]);
                // Binary positions, normals and texture coordinates it reads as float or double
                // only, colours not as double: of another type it reads no bytes, and every value
                // after is read out of step.
                if (format != PlyFormat::Ascii && !inFirstFace && elements.back().count != 0
                    && ((property.textRead == TextRead::Float && !isFloatType(words[1]))
                        || (property.textRead == TextRead::Int && property.size == 8))) {
                    return headerFault("\"" + shown(line) + "\"");
                }
                // A binary face colour in double it reads as an integer of no width.
                if (inFirstFace && format != PlyFormat::Ascii && property.size == 8 && property.textRead == TextRead::Int
                    && elements.back().count != 0) {
                    return headerFault("\"" + shown(line) + "\"");
                }
            } else {
                return headerFault("\"" + shown(line) + "\"");
            }
            elements.back().properties.push_back(property);
        } else {
            return headerFault("\"" + shown(line) + "\"");
        }
    }
    if (!haveFormat) {
        return headerFault("no \"format\" line");
    }
    if (elements.empty()) {
        return headerFault("no element");
    }
    if (!faces || lastFaces == 0) {
        damage.failure = "the file holds " + std::to_string(damage.vertices) + " points and no faces";
        return false;
    }
    if (format == PlyFormat::Ascii) {
        if (firstFaces != lastFaces) return headerFault("two face elements of different counts");
        damage.declaredFaces = firstFaces;
        return walkAscii(data, size, bodyOffset, elements, damage, faceElement);
    }
    // The half-edge reader starts a binary body 12 bytes (14 over "\r\n") from the end of the
    // header's last word, or from the start of the "end_header" line after a comment: elsewhere
    // than the body's real start, it reads every value out of step.
    const std::size_t endLine = std::size_t(found - data) + 1;
    std::size_t lineStart = endLine - 1;
    while (lineStart > 0 && data[lineStart - 1] != '\n') --lineStart;
    const std::vector<std::string> lastWords =
        plyWords(std::string(reinterpret_cast<const char*>(data) + lineStart, endLine - 1 - lineStart));
    std::size_t wordEnd = endLine;
    if (lastWords.empty() || lastWords[0] != "comment") {
        wordEnd = endLine - 1;
        while (wordEnd > lineStart && std::isspace(data[wordEnd - 1])) --wordEnd;
    }
    const bool crlf = data[wordEnd] == '\r' && data[wordEnd + 1] == '\n';
    if (wordEnd + (crlf ? 14 : 12) != bodyOffset) {
        return headerFault("the line before \"end_header\" ends in a way the reader cannot follow");
    }
    Advance(progress, mark);
    std::size_t end = bodyOffset;
    const bool big = format == PlyFormat::BinaryBigEndian;
    if (!walkBinary(data, size, bodyOffset, elements, big, damage, progress, end)) return false;
    damage.declaredFaces = firstFaces;
    if (faceElement + 1 == elements.size())
        damage.extraFaces = trailingBinaryFaces(data, size, end, elements[faceElement], big, damage.vertices);
    return true;
}

// ---- STL ---------------------------------------------------------------------------------------

// As the half-edge reader tells the forms apart: binary when the size is that of the facets
// counted, text otherwise.
bool checkStl(const MappedFile& file)
{
    const StlHead head = readStlHead(file.chars(), file.size());
    if (head.sizeMatchesCount()) {
        return head.stored > 0;
    }
    // Otherwise it must be a text STL: "solid", then facets whose vertices are three finite numbers.
    std::uint64_t corners = 0;
    return stlTextCorners(file.chars(), file.size(), isFiniteNumber, corners) && corners > 0 && corners % 3 == 0;
}

} // namespace

bool checkMeshFile(const std::string& path, MeshFileReport& report, ReadProgress* progress)
{
    report = MeshFileReport();
    const std::string ext = lowerExtension(path);
    if (ext != "ply" && ext != "stl") {
        return true;
    }
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
        report.failure = "the file is empty";
        return false;
    }
    MappedFile file(path);
    if (!file.data()) {
        report.failure = "the file cannot be opened";
        return false;
    }
    FaceDamage damage;
    const bool valid = ext == "ply" ? checkPly(file, damage, progress) : checkStl(file);
    if (file.cut()) {
        report.failure = "the file was shortened while it was read";
        return false;
    }
    if (!valid) {
        report.failure = damage.failure.empty() ? std::string("the file is malformed") : damage.failure;
        return false;
    }
    report.damagedFaces = damage.damaged;
    report.repeatedCorners = damage.repeated;
    report.triangles = damage.triangles;
    report.texcoordMismatches = damage.texcoordMismatches;
    report.extraFaces = damage.extraFaces;
    report.declaredFaces = damage.declaredFaces;
    return true;
}

bool checkMeshFile(const std::string& path, std::uint64_t* damagedFaces, ReadProgress* progress)
{
    MeshFileReport report;
    const bool valid = checkMeshFile(path, report, progress);
    if (damagedFaces) *damagedFaces = report.damagedFaces;
    return valid;
}

namespace {

// The header of the PLY file at `path`, its end line within the first 64 KiB.
PlyHeader headerOfPlyFile(const std::string& path)
{
    const MappedFile file(path);
    const std::size_t window = std::min<std::size_t>(file.size(), 1 << 16);
    const std::size_t mark = byteOrderMark(file.data(), window);
    return readPlyHeader(file.data(), file.size(), window - mark);
}

} // namespace

std::vector<std::string> unreadPlyParts(const std::string& path)
{
    std::vector<std::string> found;
    const PlyHeader header = headerOfPlyFile(path);
    if (!header.ended) return found;
    static const char* const kVertex[] = {"x", "y", "z",  "nx", "ny", "nz",        "red",      "green",
                                          "blue", "u", "v", "s", "t", "texture_u", "texture_v"};
    std::vector<std::string> vertexNames, vertexExtras, faceExtras;
    // The readers take the vertex elements up to the first face element and that one; every
    // element after it is passed over.
    int firstFace = -1;
    for (std::size_t i = 1; i + 1 < header.lines.size(); ++i) {
        const PlyHeaderLine& line = header.lines[i];
        if (line.element < 0) continue;
        const PlyElement& element = header.elements[std::size_t(line.element)];
        const bool read = firstFace < 0 ? element.name == "vertex" || element.name == "face" : line.element == firstFace;
        if (line.kind == PlyLineKind::Element) {
            if (!read)
                found.push_back("the PLY element '" + element.name + "' (" + element.countText +
                                (element.countText == "1" ? " record" : " records") + ")" +
                                (firstFace >= 0 && (element.name == "face" || element.name == "vertex")
                                     ? " after the first face element" : "") +
                                " is not read");
            if (firstFace < 0 && element.name == "face") firstFace = line.element;
        } else if (line.kind == PlyLineKind::Property && read) {
            const std::string name = line.words.size() > 1 ? line.words.back() : std::string();
            if (element.name == "vertex") vertexNames.push_back(name);
            if (element.name == "face" && name != "vertex_indices" && name != "vertex_index" && name != "texcoord")
                faceExtras.push_back("'" + name + "'");
        }
    }
    // A colour or a normal is read only whole.
    const auto declared = [&](const std::string& name) {
        return std::find(vertexNames.begin(), vertexNames.end(), name) != vertexNames.end();
    };
    const bool colour = declared("red") && declared("green") && declared("blue");
    const bool normal = declared("nx") && declared("ny") && declared("nz");
    for (const std::string& name : vertexNames) {
        const bool colourPart = name == "red" || name == "green" || name == "blue";
        const bool normalPart = name == "nx" || name == "ny" || name == "nz";
        const bool known = std::find(std::begin(kVertex), std::end(kVertex), name) != std::end(kVertex);
        if (!known || (colourPart && !colour) || (normalPart && !normal)) vertexExtras.push_back("'" + name + "'");
    }
    const auto list = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
        return text;
    };
    if (!vertexExtras.empty()) found.push_back("the PLY vertex properties " + list(vertexExtras) + " are not read");
    if (!faceExtras.empty()) found.push_back("the PLY face properties " + list(faceExtras) + " are not read");
    return found;
}

std::vector<std::string> plyTextureFiles(const std::string& path)
{
    std::vector<std::string> names;
    const PlyHeader header = headerOfPlyFile(path);
    if (!header.ended) return names;
    static const std::string kKey = "TextureFile";
    for (const PlyHeaderLine& line : header.lines) {
        if (line.kind != PlyLineKind::Comment || line.words.size() < 3 || line.words[1] != kKey) continue;
        // The name is the rest of the line: it may hold spaces.
        const std::size_t at = line.text.find(kKey) + kKey.size();
        std::string name = line.text.substr(at);
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        while (!name.empty() && blank(name.front())) name.erase(name.begin());
        while (!name.empty() && blank(name.back())) name.pop_back();
        if (!name.empty()) names.push_back(name);
    }
    return names;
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
