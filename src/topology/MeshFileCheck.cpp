#include "topology/MeshFileCheck.h"
#include "topology/MappedFile.h"
#include "topology/PlyHeader.h"
#include "topology/PlyRecords.h"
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

// What the readers leave out of the faces of the first face element, counted.
struct FaceDamage {
    std::uint64_t vertices = 0;
    std::uint64_t damaged = 0;
    std::uint64_t repeated = 0;  // a corner named twice
    std::uint64_t triangles = 0; // of the faces kept
    std::uint64_t texcoordMismatches = 0; // faces whose texture coordinates are not two a corner
};

// Counts a face of `n` corners whose indices are read by `indexAt(k)`: left out when it has
// fewer than three corners or one is negative (`below`) or past the last vertex.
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

// Counts the faces as they are walked, and hands every record on to a reader when there is one.
class CountingSink : public PlyRecordSink {
public:
    CountingSink(FaceDamage& damage, PlyRecordSink* reader, ReadProgress* progress)
        : m_damage(damage), m_reader(reader), m_progress(progress)
    {
    }

    bool takesVertices() const override { return m_reader && m_reader->takesVertices(); }
    void vertex(const PlyVertexValues& values) override
    {
        if (m_reader) m_reader->vertex(values);
    }
    bool vertices(const unsigned char* records, std::uint64_t count, const PlyElement& element, bool bigEndian) override
    {
        return m_reader && m_reader->vertices(records, count, element, bigEndian);
    }
    void face(const std::vector<std::int64_t>& corners, const std::vector<float>* texcoords) override
    {
        const std::int64_t vertices = std::int64_t(m_damage.vertices);
        if (corners.size() == 3) {
            const std::int64_t a = corners[0], b = corners[1], c = corners[2];
            if (a < 0 || b < 0 || c < 0 || a >= vertices || b >= vertices || c >= vertices)
                ++m_damage.damaged;
            else if (a == b || b == c || a == c)
                ++m_damage.repeated;
            else
                ++m_damage.triangles;
        } else {
            countFace(corners.size(), [&](std::uint64_t k, bool& below) {
                below = corners[std::size_t(k)] < 0;
                return std::uint64_t(corners[std::size_t(k)]);
            }, m_damage);
        }
        if (texcoords && texcoords->size() != 2 * corners.size()) ++m_damage.texcoordMismatches;
        if (m_reader) m_reader->face(corners, texcoords);
    }
    // Triangle records counted on every processor, then handed on; nothing counted when one is
    // not a triangle or the reader takes them one by one.
    bool triangles(const unsigned char* records, std::uint64_t count, const PlyTriangleRecord& layout) override
    {
        const std::size_t record = layout.size();
        const std::uint64_t vertices = m_damage.vertices;
        std::atomic<bool> all(true);
        struct Counts {
            std::uint64_t damaged = 0, repeated = 0, kept = 0;
        };
        const Counts counts = tbb::parallel_reduce(
            tbb::blocked_range<std::uint64_t>(0, count, 1 << 14), Counts(),
            [&](const tbb::blocked_range<std::uint64_t>& r, Counts bad) {
                for (std::uint64_t item = r.begin(); item < r.end() && all; ++item) {
                    const unsigned char* at = records + std::size_t(item) * record;
                    if (layout.count(at) != 3) {
                        all = false;
                        break;
                    }
                    bool wrong = false;
                    std::uint64_t corner[3] = {0, 0, 0};
                    for (int k = 0; k < 3 && !wrong; ++k) {
                        bool below = false;
                        const std::uint64_t index = layout.index(at, k, below);
                        wrong = below || index >= vertices;
                        corner[k] = index;
                    }
                    if (wrong)
                        ++bad.damaged;
                    else if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2])
                        ++bad.repeated;
                    else
                        ++bad.kept;
                }
                Advance(m_progress, (r.end() - r.begin()) * record);
                return bad;
            },
            [](Counts a, Counts b) {
                a.damaged += b.damaged;
                a.repeated += b.repeated;
                a.kept += b.kept;
                return a;
            });
        if (!all || (m_reader && !m_reader->triangles(records, count, layout))) return false;
        m_damage.damaged += counts.damaged;
        m_damage.repeated += counts.repeated;
        m_damage.triangles += counts.kept;
        return true;
    }

private:
    FaceDamage& m_damage;
    PlyRecordSink* m_reader;
    ReadProgress* m_progress;
};

// ---- STL ---------------------------------------------------------------------------------------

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

bool readMeshPlyLayout(const MappedFile& file, PlyLayout& layout, MeshFileReport& report)
{
    PlyFault fault;
    if (readPlyLayout(file.data(), file.size(), PlyRules::meshes(), layout, fault)) return true;
    report.failure = fault.text();
    return false;
}

bool walkMeshPly(const MappedFile& file, const PlyLayout& layout, MeshFileReport& report, PlyRecordSink* reader,
                 ReadProgress* progress)
{
    FaceDamage damage;
    damage.vertices = layout.vertices;
    CountingSink sink(damage, reader, progress);
    PlyFault fault;
    std::size_t end = 0;
    if (!walkPlyRecords(file.data(), file.size(), layout, sink, fault, &end, progress)) {
        report.failure = fault.text();
        return false;
    }
    report.damagedFaces = damage.damaged;
    report.repeatedCorners = damage.repeated;
    report.triangles = damage.triangles;
    report.texcoordMismatches = damage.texcoordMismatches;
    report.declaredFaces = layout.elements[std::size_t(layout.faceElement)].count;
    report.extraFaces = plyTrailingFaces(file.data(), file.size(), end, layout);
    return true;
}

bool mapMeshFile(const std::string& path, MappedFile& file, MeshFileReport& report)
{
    report = MeshFileReport();
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
        report.failure = "the file is empty";
        return false;
    }
    if (!file.open(path)) {
        report.failure = "the file cannot be opened";
        return false;
    }
    return true;
}

bool checkMeshFile(const std::string& path, MeshFileReport& report, ReadProgress* progress)
{
    report = MeshFileReport();
    const std::string ext = lowerExtension(path);
    if (ext != "ply" && ext != "stl") {
        return true;
    }
    MappedFile file;
    if (!mapMeshFile(path, file, report)) {
        return false;
    }
    bool valid = false;
    if (ext == "ply") {
        PlyLayout layout;
        valid = readMeshPlyLayout(file, layout, report) && walkMeshPly(file, layout, report, nullptr, progress);
    } else {
        valid = checkStl(file);
    }
    if (file.cut()) {
        report = MeshFileReport();
        report.failure = "the file was shortened while it was read";
        return false;
    }
    if (!valid) {
        if (report.failure.empty()) report.failure = "the file is malformed";
        return false;
    }
    return true;
}

namespace {

// The layout of the PLY file at `path` by the mesh readers' rules; false when they refuse it.
bool layoutOfPlyFile(const std::string& path, PlyLayout& layout)
{
    const MappedFile file(path);
    PlyFault fault;
    return file.data() && readPlyLayout(file.data(), file.size(), PlyRules::meshes(), layout, fault);
}

} // namespace

std::vector<std::string> unreadPlyParts(const std::string& path)
{
    std::vector<std::string> found;
    PlyLayout layout;
    if (!layoutOfPlyFile(path, layout)) return found;
    static const char* const kVertex[] = {"x", "y", "z",  "nx", "ny", "nz",        "red",      "green",
                                          "blue", "u", "v", "s", "t", "texture_u", "texture_v"};
    std::vector<std::string> vertexNames, vertexExtras, faceExtras;
    // The readers take the vertex elements before the first face element and that one; every
    // element after it is passed over.
    for (std::size_t i = 0; i < layout.elements.size(); ++i) {
        const PlyElement& element = layout.elements[i];
        if (element.use == PlyElement::Use::Passed) {
            const bool after = layout.faceElement >= 0 && int(i) > layout.faceElement;
            found.push_back("the PLY element '" + element.name + "' (" + element.countText +
                            (element.countText == "1" ? " record" : " records") + ")" +
                            (after && (element.name == "face" || element.name == "vertex") ? " after the first face element" : "") +
                            " is not read");
            continue;
        }
        for (const PlyField& field : element.fields) {
            if (element.use == PlyElement::Use::Vertices) vertexNames.push_back(field.name);
            if (element.use == PlyElement::Use::Faces && field.role != PlyRole::Corners && field.role != PlyRole::CornerTexcoords)
                faceExtras.push_back("'" + field.name + "'");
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
    PlyLayout layout;
    if (!layoutOfPlyFile(path, layout)) return names;
    static const std::string kKey = "TextureFile";
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    for (const std::string& comment : layout.comments) {
        std::size_t at = 0;
        while (at < comment.size() && blank(comment[at])) ++at;
        if (comment.compare(at, kKey.size(), kKey) != 0) continue;
        at += kKey.size();
        if (at == comment.size() || !blank(comment[at])) continue;
        // The name is the rest of the line: it may hold spaces.
        std::string name = comment.substr(at);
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
