#include "topology/StlReader.h"
#include "topology/ReadProgress.h"
#include "topology/TextScan.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace Zenthor {
namespace Topology {

using namespace TextScan;

namespace {

struct Facet {
    float normal[3];
    float corners[3][3];
};

bool IsZeroLength(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) < 1e-5f; }

// Merges equal corner positions (exact comparison, 0.0 and -0.0 alike) of the facets into
// shared vertices numbered by first occurrence, in one pass in file order through a hash
// table of vertex numbers. `next(out)` reads the next facet: its normal, then its three
// corners. `done(f)` is told after facet f, so a caller may give back what it has read.
template <typename NextFacet, typename FacetDone>
bool BuildMesh(size_t facetCount, NextFacet next, FacetDone done, StlMesh& mesh, std::string& error) {
    const size_t corners = facetCount * 3;
    // Twice the slots of the vertices most closed meshes have (one for six corners); the
    // table grows when it is half full.
    size_t tableSize = 1024;
    while (tableSize < corners / 3) tableSize *= 2;
    constexpr uint32_t kEmpty = UINT32_MAX;
    std::vector<uint32_t> table(tableSize, kEmpty);
    auto hashOf = [](const uint32_t* key) {
        uint64_t h = uint64_t(key[0]) * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t(key[1]) + (h >> 29)) * 0xC2B2AE3D27D4EB4Full;
        h ^= (uint64_t(key[2]) + (h >> 31)) * 0x165667B19E3779F9ull;
        return h ^ (h >> 32);
    };
    std::vector<float>& positions = mesh.positions;
    std::vector<float> normals;  // the per-vertex sums
    // Room for about one vertex per six corners and a little more, as most meshes have.
    const size_t expected = corners / 6 + corners / 48 + 1024;
    positions.reserve(expected * 3);
    normals.reserve(expected * 3);
    auto keyOf = [&positions](uint32_t vertex, uint32_t* key) { std::memcpy(key, &positions[size_t(vertex) * 3], 12); };
    mesh.indices.resize(corners);
    auto insert = [&](uint32_t vertex) {
        uint32_t key[3];
        keyOf(vertex, key);
        size_t i = hashOf(key) & (table.size() - 1);
        while (table[i] != kEmpty) i = (i + 1) & (table.size() - 1);
        table[i] = vertex;
    };
    Facet data;
    for (size_t f = 0; f < facetCount; ++f) {
        next(data);
        for (int c = 0; c < 3; ++c) {
            float point[3];
            for (int k = 0; k < 3; ++k) {
                point[k] = data.corners[c][k] + 0.0f;  // -0.0 becomes 0.0
                if (!std::isfinite(point[k])) {
                    error = "non-finite vertex coordinate";
                    mesh = StlMesh();
                    return false;
                }
            }
            uint32_t key[3];
            std::memcpy(key, point, 12);
            size_t i = hashOf(key) & (table.size() - 1);
            uint32_t vertex = kEmpty;
            for (; table[i] != kEmpty; i = (i + 1) & (table.size() - 1)) {
                uint32_t other[3];
                keyOf(table[i], other);
                if (other[0] == key[0] && other[1] == key[1] && other[2] == key[2]) {
                    vertex = table[i];
                    break;
                }
            }
            if (vertex == kEmpty) {
                vertex = static_cast<uint32_t>(positions.size() / 3);
                positions.insert(positions.end(), point, point + 3);
                normals.insert(normals.end(), 3, 0.0f);
                table[i] = vertex;
                if (size_t(vertex + 1) * 2 > table.size()) {
                    table.assign(table.size() * 2, kEmpty);
                    for (uint32_t v = 0; v <= vertex; ++v) insert(v);
                }
            }
            mesh.indices[f * 3 + c] = vertex;
            // Vertex normal: plain sum of the normals of the facets using it, once per corner.
            for (int k = 0; k < 3; ++k) normals[size_t(vertex) * 3 + k] += data.normal[k];
        }
        done(f);
    }
    std::vector<uint32_t>().swap(table);
    auto trim = [](std::vector<float>& v) {
        if (v.capacity() > v.size() + v.size() / 8) std::vector<float>(v.begin(), v.end()).swap(v);
    };
    trim(positions);
    bool zero = false;
    for (size_t v = 0; v < normals.size() && !zero; v += 3) {
        const float* sum = &normals[v];
        zero = IsZeroLength(sum) || !std::isfinite(sum[0] + sum[1] + sum[2]);
    }
    if (zero) std::vector<float>().swap(normals);
    else trim(normals);
    mesh.normals.swap(normals);
    return true;
}

bool Contains(const char* b, const char* e, const char* word, size_t length, const char** after = nullptr) {
    if (static_cast<size_t>(e - b) < length) return false;
    const char* found = std::search(b, e, word, word + length);
    if (found == e) return false;
    if (after) *after = found + length;
    return true;
}

// A keyword of text STL, written in lower or in upper case.
bool Contains(const char* b, const char* e, const char* lower, const char* upper, size_t length,
              const char** after = nullptr) {
    return Contains(b, e, lower, length, after) || Contains(b, e, upper, length, after);
}

// Facets of a text range that were not read whole.
struct AsciiDamage {
    size_t fewerCorners = 0;  // left out
    size_t moreCorners = 0;   // kept with their first three
    size_t badNumbers = 0;    // kept, the numbers that do not read are zero
    size_t damagedStart = 0;  // corners with no readable "facet normal" line before them
    size_t collapsed = 0;     // kept, corners that differ in the text meet as floats
    size_t beyondFloat = 0;   // corner numbers finite, but beyond the range of float
};

bool SameFloats(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Whether two vertex records (the text after "vertex") give different numbers.
bool DifferInText(const char* a, const char* aEnd, const char* b, const char* bEnd) {
    double x[3] = {0.0, 0.0, 0.0}, y[3] = {0.0, 0.0, 0.0};
    ParseDoubles(a, aEnd, x, 3);
    ParseDoubles(b, bEnd, y, 3);
    return x[0] != y[0] || x[1] != y[1] || x[2] != y[2];
}

// Facets of [begin, end): a record holding "normal" opens a facet, records holding
// "vertex" give its corners (the first three), "endloop" or "endfacet" close it.
// Facets with fewer than three corners are dropped.
void ParseAsciiRange(const char* p, const char* end, std::vector<Facet>& facets, AsciiDamage& damage) {
    bool open = false;
    int corners = 0;
    bool extra = false, unread = false, headless = false;
    Facet facet{};
    // The text of each corner's numbers.
    const char* cornerText[3][2] = {};
    auto close = [&]() {
        if (!open) return;
        if (corners < 3) {
            ++damage.fewerCorners;
        } else {
            if (headless) {
                // The normal line did not read: the corners give it.
                ++damage.damagedStart;
                const float* a = facet.corners[0];
                const float* b = facet.corners[1];
                const float* c = facet.corners[2];
                const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
                const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                for (int k = 0; k < 3; ++k) facet.normal[k] = length > 0 && std::isfinite(length) ? n[k] / length : 0.0f;
            }
            bool collapsed = false;
            for (int k = 0; k < 3 && !collapsed; ++k) {
                const int l = (k + 1) % 3;
                collapsed = SameFloats(facet.corners[k], facet.corners[l]) &&
                            DifferInText(cornerText[k][0], cornerText[k][1], cornerText[l][0], cornerText[l][1]);
            }
            damage.collapsed += collapsed ? 1 : 0;
            facets.push_back(facet);
            damage.moreCorners += extra ? 1 : 0;
            damage.badNumbers += unread ? 1 : 0;
        }
        open = false;
    };
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* lineEnd = nl ? nl : end;
        const char* b = SkipSpace(p, lineEnd);
        p = nl ? nl + 1 : end;
        if (b >= lineEnd) continue;
        const char* after = nullptr;
        if (Contains(b, lineEnd, "endloop", "ENDLOOP", 7) || Contains(b, lineEnd, "endfacet", "ENDFACET", 8)) {
            close();
        } else if (Contains(b, lineEnd, "normal", "NORMAL", 6, &after) && after < lineEnd) {
            close();
            facet = Facet{};
            ParseFloats(after, lineEnd, facet.normal, 3);
            open = true;
            corners = 0;
            extra = unread = headless = false;
        } else if (Contains(b, lineEnd, "vertex", "VERTEX", 6, &after) && after < lineEnd) {
            if (!open) {
                // A corner outside a facet: the facet's "facet normal" line is damaged.
                facet = Facet{};
                open = headless = true;
                corners = 0;
                extra = unread = false;
            }
            if (corners < 3) {
                float* corner = facet.corners[corners];
                cornerText[corners][0] = after;
                cornerText[corners][1] = lineEnd;
                ++corners;
                unread = ParseFloats(after, lineEnd, corner, 3) < 3 || unread;
                if (!std::isfinite(corner[0]) || !std::isfinite(corner[1]) || !std::isfinite(corner[2])) {
                    double exact[3] = {0.0, 0.0, 0.0};
                    ParseDoubles(after, lineEnd, exact, 3);
                    damage.beyondFloat +=
                        std::isfinite(exact[0]) && std::isfinite(exact[1]) && std::isfinite(exact[2]) ? 1 : 0;
                }
            } else {
                extra = true;
            }
        }
    }
    close();
}

}  // namespace

StlHead readStlHead(const char* data, size_t size) {
    StlHead head;
    head.size = size;
    if (!data) return head;
    const char* end = data + size;
    head.mark = ByteOrderMark(data, end);
    const char* w = SkipSpace(data + head.mark, end);
    // Nine bytes tell a word of five from a longer one: a binary head need not end a word soon.
    const char* wordEnd = SkipWord(w, w + std::min<size_t>(static_cast<size_t>(end - w), 9));
    head.firstWord.assign(w, std::min<size_t>(static_cast<size_t>(wordEnd - w), 8));
    if (size >= 84) {
        std::memcpy(&head.stored, data + 80, 4);  // little-endian on this platform
        head.wholeFacets = (size - 84) % 50 == 0;
    }
    return head;
}

StlForm stlFormOf(const char* data, size_t size) {
    const StlHead head = readStlHead(data, size);
    if (!head.solid()) return StlForm::Binary;
    // Binary heads may begin with "solid" too: trust the size when it matches the count, or
    // when it fits whole facets, no facet follows the first line and a NUL byte, which no
    // text has, follows the head (a count left at zero, or one that the file does not hold).
    if (head.wholeFacets) {
        if (head.facets() == head.stored) return StlForm::Binary;
        const char* end = data + size;
        const char* nl = static_cast<const char*>(std::memchr(data, '\n', size));
        const char* next = nl ? SkipSpace(nl + 1, end) : end;
        auto startsWith = [next, end](const char* word, size_t length) {
            return static_cast<size_t>(end - next) >= length && std::memcmp(next, word, length) == 0;
        };
        if (size > 84 && !startsWith("facet", 5) && !startsWith("FACET", 5) && !startsWith("endsolid", 8) &&
            !startsWith("ENDSOLID", 8) &&
            std::memchr(data + 80, '\0', size - 80))
            return StlForm::Binary;
    }
    return StlForm::Ascii;
}

bool readStlBinary(const char* data, size_t size, StlMesh& mesh, std::string& error, bool dataIsFileMapping,
                   std::string* loss, ReadProgress* progress) {
    if (size == 0) {
        error = "the file is empty";
        return false;
    }
    if (size < 84 || (size - 84) % 50 != 0) {
        error = "binary STL length is not 84 + 50 n";
        return false;
    }
    const size_t available = (size - 84) / 50;
    uint32_t stored = 0;
    std::memcpy(&stored, data + 80, 4);
    size_t count = available;
    std::string lost;
    if (stored > available) {
        lost = "binary STL cut short: " + std::to_string(available) + " of the " + std::to_string(stored) +
               " facets its header counts";
    } else if (stored != 0 && stored < available) {
        count = stored;
        lost = "binary STL holds " + std::to_string(available - stored) + " facets more than the " +
               std::to_string(stored) + " its header counts; they are left out";
    }
    if (count * 3 > UINT32_MAX) {
        error = "too many facets";
        return false;
    }
    // Facets are read in place from the mapped file, at 84 + 50 k; with a file mapping, the
    // pages already read leave the process every few megabytes.
    const char* base = data + 84;
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const size_t step = (8u << 20) / 50;
    const char* p = base;
    uintptr_t released = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    return BuildMesh(
        count,
        [&p](Facet& out) {
            std::memcpy(&out, p, 48);
            p += 50;
        },
        [&](size_t f) {
            if ((f + 1) % step != 0) return;
            Advance(progress, step * 50);
            if (!dataIsFileMapping) return;
            const uintptr_t upTo = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
            if (upTo > released) ::madvise(reinterpret_cast<void*>(released), upTo - released, MADV_DONTNEED);
            released = std::max(released, upTo);
        },
        mesh, error) && (!loss || (*loss = lost, true));
}

bool readStlText(const char* data, size_t size, StlMesh& mesh, std::string& error, std::string* loss) {
    const char* end = data + size;
    // Skip the first non-blank line: the "solid" line.
    const char* p = SkipSpace(data, end);
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
    p = nl ? nl + 1 : end;
    // Cut at lines that begin a facet, so that every range holds whole facets.
    std::vector<const char*> cuts{p};
    const size_t target = 2u << 20;
    while (static_cast<size_t>(end - cuts.back()) > target) {
        const char* q = cuts.back() + target;
        const char* cut = end;
        while (q < end) {
            const char* n = static_cast<const char*>(std::memchr(q, '\n', end - q));
            if (!n) break;
            const char* b = SkipSpace(n + 1, end);
            if (static_cast<size_t>(end - b) >= 5 && (std::memcmp(b, "facet", 5) == 0 || std::memcmp(b, "FACET", 5) == 0)) {
                cut = n + 1;
                break;
            }
            q = n + 1;
        }
        if (cut >= end) break;
        cuts.push_back(cut);
    }
    cuts.push_back(end);
    std::vector<std::vector<Facet>> parts(cuts.size() - 1);
    std::vector<AsciiDamage> damages(parts.size());
    tbb::parallel_for(size_t(0), parts.size(),
                      [&](size_t i) { ParseAsciiRange(cuts[i], cuts[i + 1], parts[i], damages[i]); });
    size_t total = 0;
    for (const auto& part : parts) total += part.size();
    AsciiDamage damage;
    for (const AsciiDamage& d : damages) {
        damage.fewerCorners += d.fewerCorners;
        damage.moreCorners += d.moreCorners;
        damage.badNumbers += d.badNumbers;
        damage.damagedStart += d.damagedStart;
        damage.collapsed += d.collapsed;
        damage.beyondFloat += d.beyondFloat;
    }
    if (damage.beyondFloat) {
        error = "vertex coordinate beyond the range of single precision";
        return false;
    }
    std::string lost;
    auto name = [&lost](size_t count, const char* what) {
        if (!count) return;
        lost += (lost.empty() ? "" : "; ") + std::to_string(count) + what;
    };
    name(damage.fewerCorners, " text STL facets with fewer than three corners are left out");
    name(damage.moreCorners, " text STL facets with more than three corners keep their first three");
    name(damage.badNumbers, " text STL facets hold corner numbers that do not read; they are taken as zero");
    name(damage.damagedStart,
         " text STL facets have a damaged \"facet normal\" line; their corners are kept and their normal is taken from them");
    name(damage.collapsed,
         " text STL facets are finer than single precision holds where they lie: corners that differ in the file meet as read");
    // The last line of a whole file closes the solid.
    const char* last = end;
    while (last > p && IsSpace(last[-1])) --last;
    const char* lineStart = last;
    while (lineStart > p && lineStart[-1] != '\n') --lineStart;
    if (total > 0 && !Contains(SkipSpace(lineStart, last), last, "endsolid", "ENDSOLID", 8)) {
        lost += std::string(lost.empty() ? "" : "; ") + "text STL ends before its \"endsolid\" line: the file is cut short after " +
                std::to_string(total) + " facets";
    }
    if (total * 3 > UINT32_MAX) {
        error = "too many facets";
        return false;
    }
    // The parts in order; each goes once its last facet is read.
    size_t part = 0, at = 0;
    auto next = [&](Facet& out) {
        while (at == parts[part].size()) {
            std::vector<Facet>().swap(parts[part++]);
            at = 0;
        }
        out = parts[part][at++];
    };
    return BuildMesh(total, next, [](size_t) {}, mesh, error) && (!loss || (*loss = lost, true));
}

bool stlTextCorners(const char* data, size_t size, bool (*number)(const char*), std::uint64_t& corners) {
    corners = 0;
    size_t offset = 0;
    auto nextToken = [&](std::string& token) {
        token.clear();
        while (offset < size && std::isspace(static_cast<unsigned char>(data[offset]))) ++offset;
        while (offset < size && !std::isspace(static_cast<unsigned char>(data[offset]))) {
            if (token.size() > 64) return false;
            token.push_back(data[offset++]);
        }
        return !token.empty();
    };
    std::string token;
    if (!nextToken(token) || token != "solid") {
        return false;
    }
    while (nextToken(token)) {
        if (token != "vertex") {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            if (!nextToken(token)) return false;
            if (!number(token.c_str())) return false;
        }
        ++corners;
    }
    return true;
}

}  // namespace Topology
}  // namespace Zenthor
