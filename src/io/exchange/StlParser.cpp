#include "io/exchange/StlParser.h"

#include "io/exchange/TextScan.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <atomic>
#include <memory>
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

template <typename T>
std::unique_ptr<T[]> Uninitialised(size_t n) {
    return std::unique_ptr<T[]>(new T[n]);
}

// Merges equal corner positions (exact comparison, 0.0 and -0.0 alike) of the facets into
// shared vertices numbered by first occurrence, as one pass in file order would.
// `facet(f, out)` reads facet f: its normal, then its three corners.
template <typename ReadFacet>
bool BuildMesh(size_t facetCount, ReadFacet facet, MeshArrays& mesh, std::string& error) {
    const size_t corners = facetCount * 3;
    // Sort key: the three coordinate bit patterns, then the corner, in two words.
    struct Item {
        uint64_t xy;
        uint64_t zCorner;
        bool operator<(const Item& o) const { return xy != o.xy ? xy < o.xy : zCorner < o.zCorner; }
        bool SameKey(const Item& o) const { return xy == o.xy && (zCorner >> 32) == (o.zCorner >> 32); }
        uint32_t corner() const { return static_cast<uint32_t>(zCorner); }
    };
    auto items = Uninitialised<Item>(corners);
    std::atomic<bool> finite{true};
    const size_t grain = 16384;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, facetCount, grain), [&](const tbb::blocked_range<size_t>& r) {
        bool ok = true;
        Facet data;
        for (size_t f = r.begin(); f != r.end(); ++f) {
            facet(f, data);
            for (int c = 0; c < 3; ++c) {
                uint32_t key[3];
                for (int k = 0; k < 3; ++k) {
                    const float v = data.corners[c][k] + 0.0f;  // -0.0 becomes 0.0
                    ok = ok && std::isfinite(v);
                    std::memcpy(&key[k], &v, 4);
                }
                Item& item = items[f * 3 + c];
                item.xy = uint64_t(key[0]) << 32 | key[1];
                item.zCorner = uint64_t(key[2]) << 32 | static_cast<uint32_t>(f * 3 + c);
            }
        }
        if (!ok) finite = false;
    });
    if (!finite) {
        error = "non-finite vertex coordinate";
        return false;
    }
    tbb::parallel_sort(items.get(), items.get() + corners);

    // Runs of equal keys are one vertex; the run's first item holds its earliest corner.
    const size_t blocks = std::max<size_t>(1, (corners + grain - 1) / grain);
    std::vector<std::vector<uint32_t>> blockRuns(blocks);
    tbb::parallel_for(size_t(0), blocks, [&](size_t b) {
        const size_t begin = b * grain, end = std::min(corners, begin + grain);
        for (size_t i = begin; i < end; ++i)
            if (i == 0 || !items[i].SameKey(items[i - 1])) blockRuns[b].push_back(static_cast<uint32_t>(i));
    });
    std::vector<uint32_t> runStarts;
    for (const auto& b : blockRuns) runStarts.insert(runStarts.end(), b.begin(), b.end());
    runStarts.push_back(static_cast<uint32_t>(corners));
    const size_t runs = runStarts.size() - 1;

    auto representative = Uninitialised<uint32_t>(corners);
    auto isFirst = Uninitialised<uint8_t>(corners);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, corners, grain), [&](const tbb::blocked_range<size_t>& r) {
        std::memset(isFirst.get() + r.begin(), 0, r.size());
    });
    tbb::parallel_for(tbb::blocked_range<size_t>(0, runs, 4096), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t run = r.begin(); run != r.end(); ++run) {
            const uint32_t first = items[runStarts[run]].corner();
            isFirst[first] = 1;
            for (size_t i = runStarts[run]; i < runStarts[run + 1]; ++i) representative[items[i].corner()] = first;
        }
    });
    // Vertex number of a first corner: how many first corners come before it.
    auto number = Uninitialised<uint32_t>(corners);
    std::vector<uint32_t> blockCounts(blocks + 1, 0);
    tbb::parallel_for(size_t(0), blocks, [&](size_t b) {
        const size_t begin = b * grain, end = std::min(corners, begin + grain);
        uint32_t n = 0;
        for (size_t i = begin; i < end; ++i) n += isFirst[i];
        blockCounts[b + 1] = n;
    });
    for (size_t b = 0; b < blocks; ++b) blockCounts[b + 1] += blockCounts[b];
    tbb::parallel_for(size_t(0), blocks, [&](size_t b) {
        const size_t begin = b * grain, end = std::min(corners, begin + grain);
        uint32_t n = blockCounts[b];
        for (size_t i = begin; i < end; ++i) {
            number[i] = n;
            n += isFirst[i];
        }
    });
    const uint32_t vertexCount = blockCounts[blocks];
    mesh.positions.resize(size_t(vertexCount) * 3);
    mesh.indices.resize(corners);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, facetCount, grain), [&](const tbb::blocked_range<size_t>& r) {
        Facet data;
        for (size_t f = r.begin(); f != r.end(); ++f) {
            bool read = false;
            for (int c = 0; c < 3; ++c) {
                const size_t corner = f * 3 + c;
                const uint32_t v = number[representative[corner]];
                mesh.indices[corner] = v;
                if (isFirst[corner]) {
                    if (!read) facet(f, data);
                    read = true;
                    for (int k = 0; k < 3; ++k) mesh.positions[size_t(v) * 3 + k] = data.corners[c][k] + 0.0f;
                }
            }
        }
    });
    // Vertex normal: plain sum of the normals of the facets using it, once per corner.
    mesh.normals.resize(size_t(vertexCount) * 3);
    std::atomic<bool> zero{false};
    tbb::parallel_for(tbb::blocked_range<size_t>(0, runs, 4096), [&](const tbb::blocked_range<size_t>& r) {
        Facet data;
        bool anyZero = false;
        for (size_t run = r.begin(); run != r.end(); ++run) {
            const uint32_t v = number[items[runStarts[run]].corner()];
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (size_t i = runStarts[run]; i < runStarts[run + 1]; ++i) {
                facet(items[i].corner() / 3, data);
                for (int k = 0; k < 3; ++k) sum[k] += data.normal[k];
            }
            std::copy(sum, sum + 3, &mesh.normals[size_t(v) * 3]);
            if (IsZeroLength(sum) || !std::isfinite(sum[0] + sum[1] + sum[2])) anyZero = true;
        }
        if (anyZero) zero = true;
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
    // Facets are read in place from the mapped file, at 84 + 50 k.
    const char* base = data + 84;
    return BuildMesh(count, [base](size_t f, Facet& out) { std::memcpy(&out, base + 50 * f, 48); }, mesh, error);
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
    return BuildMesh(facets.size(), [&facets](size_t f, Facet& out) { out = facets[f]; }, mesh, error);
}

}  // namespace IO
}  // namespace Zenthor
