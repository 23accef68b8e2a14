#include "io/exchange/StlParser.h"

#include "io/exchange/TextScan.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>

namespace Zenthor {
namespace IO {

using namespace TextScan;

namespace {

struct Facet {
    float normal[3];
    float corners[3][3];
};

bool IsZeroLength(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) < 1e-5f; }

// Merges equal corner positions (exact comparison, 0.0 and -0.0 alike) of the facets into
// shared vertices numbered by first occurrence, as one pass in file order would.
bool BuildMesh(const std::vector<Facet>& facets, MeshArrays& mesh, std::string& error) {
    const size_t corners = facets.size() * 3;
    struct Item {
        uint32_t key[3];
        uint32_t corner;
        bool operator<(const Item& o) const {
            if (key[0] != o.key[0]) return key[0] < o.key[0];
            if (key[1] != o.key[1]) return key[1] < o.key[1];
            if (key[2] != o.key[2]) return key[2] < o.key[2];
            return corner < o.corner;
        }
    };
    std::vector<Item> items(corners);
    bool finite = true;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, facets.size(), 4096), [&](const tbb::blocked_range<size_t>& r) {
        bool ok = true;
        for (size_t f = r.begin(); f != r.end(); ++f)
            for (int c = 0; c < 3; ++c) {
                Item& item = items[f * 3 + c];
                for (int k = 0; k < 3; ++k) {
                    const float v = facets[f].corners[c][k] + 0.0f;  // -0.0 becomes 0.0
                    ok = ok && std::isfinite(v);
                    std::memcpy(&item.key[k], &v, 4);
                }
                item.corner = static_cast<uint32_t>(f * 3 + c);
            }
        if (!ok) finite = false;
    });
    if (!finite) {
        error = "non-finite vertex coordinate";
        return false;
    }
    tbb::parallel_sort(items.begin(), items.end());
    // Runs of equal keys are one vertex; the run's first item holds its earliest corner.
    std::vector<uint32_t> representative(corners);
    std::vector<uint32_t> isFirst(corners, 0);
    std::vector<size_t> runStarts;
    for (size_t i = 0; i < items.size(); ++i)
        if (i == 0 || std::memcmp(items[i].key, items[i - 1].key, 12) != 0) runStarts.push_back(i);
    runStarts.push_back(items.size());
    const size_t runs = runStarts.size() - 1;
    tbb::parallel_for(size_t(0), runs, [&](size_t r) {
        const uint32_t first = items[runStarts[r]].corner;
        isFirst[first] = 1;
        for (size_t i = runStarts[r]; i < runStarts[r + 1]; ++i) representative[items[i].corner] = first;
    });
    // Vertex number of a first corner: how many first corners come before it.
    std::vector<uint32_t> number(corners);
    uint32_t next = 0;
    for (size_t c = 0; c < corners; ++c) {
        number[c] = next;
        next += isFirst[c];
    }
    mesh.positions.resize(size_t(next) * 3);
    mesh.indices.resize(corners);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, corners, 8192), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t c = r.begin(); c != r.end(); ++c) {
            const uint32_t v = number[representative[c]];
            mesh.indices[c] = v;
            if (isFirst[c]) {
                const float* p = facets[c / 3].corners[c % 3];
                for (int k = 0; k < 3; ++k) mesh.positions[size_t(v) * 3 + k] = p[k] + 0.0f;
            }
        }
    });
    // Vertex normal: plain sum of the normals of the facets using it, once per corner.
    mesh.normals.assign(size_t(next) * 3, 0.0f);
    bool zero = false;
    tbb::parallel_for(size_t(0), runs, [&](size_t r) {
        const uint32_t v = number[items[runStarts[r]].corner];
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (size_t i = runStarts[r]; i < runStarts[r + 1]; ++i) {
            const float* n = facets[items[i].corner / 3].normal;
            for (int k = 0; k < 3; ++k) sum[k] += n[k];
        }
        std::copy(sum, sum + 3, &mesh.normals[size_t(v) * 3]);
        if (IsZeroLength(sum) || !std::isfinite(sum[0] + sum[1] + sum[2])) zero = true;
    });
    if (zero) mesh.normals.clear();
    return true;
}

bool StartsWithSolid(const char* data, size_t size) {
    const char* end = data + size;
    const char* w = SkipSpace(data, end);
    const char* wEnd = SkipWord(w, end);
    const size_t n = static_cast<size_t>(wEnd - w);
    return n == 5 && (std::memcmp(w, "solid", 5) == 0 || std::memcmp(w, "SOLID", 5) == 0);
}

bool Contains(const char* b, const char* e, const char* word, size_t length, const char** after = nullptr) {
    if (static_cast<size_t>(e - b) < length) return false;
    const char* found = std::search(b, e, word, word + length);
    if (found == e) return false;
    if (after) *after = found + length;
    return true;
}

// Facets of [begin, end): a record holding "normal" opens a facet, records holding
// "vertex" give its corners (the first three), "endloop" or "endfacet" close it.
// Facets with fewer than three corners are dropped.
void ParseAsciiRange(const char* p, const char* end, std::vector<Facet>& facets) {
    bool open = false;
    int corners = 0;
    Facet facet{};
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* lineEnd = nl ? nl : end;
        const char* b = SkipSpace(p, lineEnd);
        p = nl ? nl + 1 : end;
        if (b >= lineEnd) continue;
        const char* after = nullptr;
        if (Contains(b, lineEnd, "endloop", 7) || Contains(b, lineEnd, "endfacet", 8)) {
            if (open && corners == 3) facets.push_back(facet);
            open = false;
        } else if (Contains(b, lineEnd, "normal", 6, &after) && after < lineEnd) {
            if (open && corners == 3) facets.push_back(facet);
            facet = Facet{};
            ParseFloats(after, lineEnd, facet.normal, 3);
            open = true;
            corners = 0;
        } else if (open && Contains(b, lineEnd, "vertex", 6, &after) && after < lineEnd) {
            if (corners < 3) ParseFloats(after, lineEnd, facet.corners[corners++], 3);
        }
    }
    if (open && corners == 3) facets.push_back(facet);
}

}  // namespace

StlParser::Form StlParser::DecideForm(const std::wstring& suffix, const char* data, size_t size) {
    std::wstring lower;
    for (wchar_t c : suffix) lower.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))));
    if (lower == L"stla") return Form::Ascii;
    if (lower == L"stlb") return Form::Binary;
    if (lower != L"stl") return Form::Unknown;
    if (!StartsWithSolid(data, size)) return Form::Binary;
    // Binary heads may begin with "solid" too: trust the size when it matches the count.
    if (size >= 84) {
        uint32_t stored = 0;
        std::memcpy(&stored, data + 80, 4);
        if ((size - 84) % 50 == 0 && (size - 84) / 50 == stored) return Form::Binary;
    }
    return Form::Ascii;
}

bool StlParser::ReadBinary(const char* data, size_t size, MeshArrays& mesh, std::string& error) {
    if (size < 84 || (size - 84) % 50 != 0) {
        error = "binary STL length is not 84 + 50 n";
        return false;
    }
    const size_t count = (size - 84) / 50;
    if (count * 3 > UINT32_MAX) {
        error = "too many facets";
        return false;
    }
    std::vector<Facet> facets(count);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 8192), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t f = r.begin(); f != r.end(); ++f) std::memcpy(&facets[f], data + 84 + 50 * f, 48);
    });
    return BuildMesh(facets, mesh, error);
}

bool StlParser::ReadAscii(const char* data, size_t size, MeshArrays& mesh, std::string& error) {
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
            if (static_cast<size_t>(end - b) >= 5 && std::memcmp(b, "facet", 5) == 0) {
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
    tbb::parallel_for(size_t(0), parts.size(), [&](size_t i) { ParseAsciiRange(cuts[i], cuts[i + 1], parts[i]); });
    size_t total = 0;
    for (const auto& part : parts) total += part.size();
    if (total * 3 > UINT32_MAX) {
        error = "too many facets";
        return false;
    }
    std::vector<Facet> facets;
    facets.reserve(total);
    for (auto& part : parts) {
        facets.insert(facets.end(), part.begin(), part.end());
        std::vector<Facet>().swap(part);
    }
    return BuildMesh(facets, mesh, error);
}

}  // namespace IO
}  // namespace Zenthor
