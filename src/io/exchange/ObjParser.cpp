#include "io/exchange/ObjParser.h"
#include "objects/Util.h"
#include "topology/ReadProgress.h"

#include "topology/TextScan.h"

// TBB before Qt: Qt's keyword macros clash with TBB's names.
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "io/package/MeshIOService.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace Zenthor {
namespace IO {

using namespace Topology::TextScan;

namespace {

const char* const kDelimiters = "\f\n\r\t\v ";

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (name.empty() || name[0] == '/' || folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// UTF-16 text: a byte-order mark of either order, or, without one, a zero byte beside every
// other byte of the first line (ASCII text in two bytes a character).
bool IsUtf16Text(const char* data, size_t size) {
    const auto at = [data](size_t i) { return static_cast<unsigned char>(data[i]); };
    if (size >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF))) return true;
    const size_t pairs = std::min<size_t>(size / 2, 32);
    if (pairs < 2) return false;
    for (int zeroFirst = 0; zeroFirst < 2; ++zeroFirst) {
        bool all = true;
        for (size_t k = 0; k < pairs && all; ++k) {
            const unsigned char zero = at(2 * k + (zeroFirst ? 0 : 1)), other = at(2 * k + (zeroFirst ? 1 : 0));
            all = zero == 0 && other != 0;
            if (all && other == '\n') break;
        }
        if (all) return true;
    }
    return false;
}

// Text of the file as wide characters: UTF-8 where it is valid, otherwise Latin-1 (every
// byte one character), so that no name is lost or refused.
std::wstring DecodeText(const std::string& bytes) {
    std::wstring wide;
    if (Utf8ToWide(bytes, wide)) return wide;
    wide.clear();
    for (unsigned char c : bytes) wide.push_back(static_cast<wchar_t>(c));
    return wide;
}

// A file name's bytes as Qt's file classes name them: the same bytes again when encoded.
QString FileNameQ(const std::string& bytes) { return QFile::decodeName(QByteArray(bytes.data(), int(bytes.size()))); }

// The backslash that continues the line [begin, stop) on the next one: its last byte but
// blanks (spaces, tabs and a carriage return). Null when the line ends otherwise: a
// backslash anywhere else is a byte of the line, as in a folder name.
const char* ContinuationAt(const char* begin, const char* stop) {
    while (stop > begin && (stop[-1] == ' ' || stop[-1] == '\t' || stop[-1] == '\r')) --stop;
    return stop > begin && stop[-1] == '\\' ? stop - 1 : nullptr;
}

// A statement that changes which group receives faces.
struct Event {
    enum Kind { UseMaterial, MaterialLibrary } kind;
    std::string text;
    uint32_t faceIndex;  // faces of the chunk read before the statement
};

struct Chunk {
    const char* begin = nullptr;
    const char* end = nullptr;
    std::vector<float> positions, normals, texcoords;
    // Red, green, blue per position ("v x y z r g b"), -1 where a position has none; empty
    // while no position of the chunk has one.
    std::vector<float> colours;
    // Position, texture, normal index per corner (0: none); only the position index
    // (stride 1) while no corner of the chunk names a texture or normal.
    std::vector<int32_t> corners;
    uint32_t stride = 1;
    std::vector<uint32_t> faceStarts;  // first corner of each face; empty when all are triangles
    std::vector<uint8_t> faceHasUV;    // empty when every face has the same answer, `allHaveUV`
    bool allHaveUV = false;
    uint32_t faces = 0;
    // Negative indices resolved against this chunk only; the counts of earlier chunks are
    // added once they are known. (slot in `corners`, which table)
    std::vector<std::pair<uint32_t, uint8_t>> relative;
    std::vector<Event> events;
    size_t shortFaces = 0;   // faces of fewer than three corners, left out
    size_t badNumbers = 0;   // vertex statements whose numbers do not read
    size_t lines = 0, points = 0; // "l" and "p" statements, which no mesh group holds
    uint32_t faceCount() const { return faces; }
    uint32_t cornerCount() const { return static_cast<uint32_t>(corners.size() / stride); }
    uint32_t FaceStart(uint32_t f) const { return faceStarts.empty() ? 3 * f : faceStarts[f]; }
    uint32_t FaceEnd(uint32_t f) const { return f + 1 < faces ? FaceStart(f + 1) : cornerCount(); }
    bool FaceHasUV(uint32_t f) const { return faceHasUV.empty() ? allHaveUV : faceHasUV[f] != 0; }
    void Release() {
        std::vector<int32_t>().swap(corners);
        std::vector<uint32_t>().swap(faceStarts);
        std::vector<uint8_t>().swap(faceHasUV);
    }
};

template <typename T>
void ShrinkToFit(std::vector<T>& v) {
    if (v.capacity() > v.size()) std::vector<T>(v.begin(), v.end()).swap(v);
}

// Gives back the spare room of the arrays, and the texture and normal slots when no corner
// names one after all.
void Compact(Chunk& chunk) {
    bool onlyPositions = chunk.stride == 3;
    for (size_t i = 0; i < chunk.corners.size() && onlyPositions; i += 3)
        onlyPositions = chunk.corners[i + 1] == 0 && chunk.corners[i + 2] == 0;
    for (const auto& r : chunk.relative) onlyPositions = onlyPositions && r.second == 0;
    if (onlyPositions) {
        const size_t n = chunk.corners.size() / 3;
        for (size_t i = 0; i < n; ++i) chunk.corners[i] = chunk.corners[3 * i];
        chunk.corners.resize(n);
        chunk.stride = 1;
        for (auto& r : chunk.relative) r.first /= 3;
    }
    if (chunk.stride == 1) {
        // No corner has a texture index, so whether a face gives one does not matter.
        std::vector<uint8_t>().swap(chunk.faceHasUV);
        chunk.allHaveUV = false;
    }
    ShrinkToFit(chunk.corners);
    ShrinkToFit(chunk.faceStarts);
    ShrinkToFit(chunk.faceHasUV);
    ShrinkToFit(chunk.relative);
    ShrinkToFit(chunk.positions);
    ShrinkToFit(chunk.texcoords);
    ShrinkToFit(chunk.normals);
    if (!chunk.colours.empty()) chunk.colours.resize(chunk.positions.size(), -1.0f);
    ShrinkToFit(chunk.colours);
}

// From one slot per corner to three, at the chunk's first texture or normal index.
void WidenCorners(Chunk& chunk) {
    std::vector<int32_t> wide(chunk.corners.size() * 3, 0);
    for (size_t i = 0; i < chunk.corners.size(); ++i) wide[3 * i] = chunk.corners[i];
    chunk.corners.swap(wide);
    chunk.stride = 3;
    for (auto& r : chunk.relative) r.first *= 3;
}

// The next line of [p, end): a line ends at a newline, a NUL or the end. A line whose last
// byte but blanks is a backslash continues on the next one, without the backslash and what
// follows it; such lines are joined in `joined`.
// The first line break or NUL at or after p, or end. The window grows, so a long run without a
// line break (a file of zeros) is looked at once, not again for each NUL in it.
const char* LineStop(const char* p, const char* end) {
    size_t window = 256;
    while (p < end) {
        const size_t n = std::min<size_t>(window, static_cast<size_t>(end - p));
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', n));
        const char* nul = static_cast<const char*>(std::memchr(p, '\0', static_cast<size_t>((nl ? nl : p + n) - p)));
        if (nul) return nul;
        if (nl) return nl;
        p += n;
        window *= 2;
    }
    return end;
}

bool NextLine(const char*& p, const char* end, const char*& lineBegin, const char*& lineEnd, std::string& joined) {
    if (p >= end) return false;
    const char* stop = LineStop(p, end);
    const char* slash = ContinuationAt(p, stop);
    if (!slash) {
        lineBegin = p;
        lineEnd = stop;
        p = stop < end ? stop + 1 : end;
        return true;
    }
    joined.assign(p, slash);
    const char* q = stop < end ? stop + 1 : end;
    while (q < end) {
        const char* s2 = LineStop(q, end);
        const char* b2 = ContinuationAt(q, s2);
        joined.append(q, b2 ? b2 : s2);
        q = s2 < end ? s2 + 1 : end;
        if (!b2) break;
    }
    p = q;
    lineBegin = joined.data();
    lineEnd = joined.data() + joined.size();
    return true;
}

void ParseFace(Chunk& chunk, const char* p, const char* end) {
    const uint32_t first = chunk.cornerCount();
    bool hasUV = true;
    uint32_t cornerCount = 0;
    const int32_t counts[3] = {static_cast<int32_t>(chunk.positions.size() / 3),
                               static_cast<int32_t>(chunk.texcoords.size() / 2),
                               static_cast<int32_t>(chunk.normals.size() / 3)};
    while (true) {
        p = SkipSpace(p, end);
        if (p >= end) break;
        const char* wordEnd = SkipWord(p, end);
        int32_t values[3] = {0, 0, 0};
        bool given[3] = {false, false, false};
        const char* part = p;
        for (int k = 0; k < 3 && part <= wordEnd; ++k) {
            const char* slash = static_cast<const char*>(std::memchr(part, '/', wordEnd - part));
            const char* partEnd = slash ? slash : wordEnd;
            if (partEnd > part) {
                values[k] = ParseInt(part, partEnd);
                given[k] = true;
            }
            if (!slash) break;
            part = slash + 1;
        }
        if (!given[1]) hasUV = false;
        bool relative[3] = {false, false, false};
        for (int k = 0; k < 3; ++k) {
            if (values[k] < 0) {
                // Counted back from the statements read so far; earlier chunks added later.
                values[k] = static_cast<int32_t>(int64_t(values[k]) + counts[k] + 1);
                relative[k] = true;
            }
        }
        if (chunk.stride == 1 && (values[1] != 0 || values[2] != 0 || relative[1] || relative[2])) WidenCorners(chunk);
        for (uint32_t k = 0; k < chunk.stride; ++k) {
            if (relative[k]) chunk.relative.emplace_back(static_cast<uint32_t>(chunk.corners.size()), static_cast<uint8_t>(k));
            chunk.corners.push_back(values[k]);
        }
        ++cornerCount;
        p = wordEnd;
    }
    if (cornerCount < 3) {
        // A face with fewer than three corners adds nothing.
        ++chunk.shortFaces;
        const size_t slot = size_t(first) * chunk.stride;
        while (!chunk.relative.empty() && chunk.relative.back().first >= slot) chunk.relative.pop_back();
        chunk.corners.resize(slot);
        return;
    }
    const uint32_t face = chunk.faces++;
    // Face starts are kept once a face is not a triangle, the texture flags once they differ.
    if (chunk.faceStarts.empty() && cornerCount != 3) {
        chunk.faceStarts.resize(face);
        for (uint32_t f = 0; f < face; ++f) chunk.faceStarts[f] = 3 * f;
    }
    if (!chunk.faceStarts.empty()) chunk.faceStarts.push_back(first);
    if (face == 0) chunk.allHaveUV = hasUV;
    else if (chunk.faceHasUV.empty() && hasUV != chunk.allHaveUV) chunk.faceHasUV.assign(face, chunk.allHaveUV ? 1 : 0);
    if (!chunk.faceHasUV.empty()) chunk.faceHasUV.push_back(hasUV ? 1 : 0);
}

// Calls visit(ordinal, line, begin, end) for each `v` statement in file order (lines counted
// from 1) until it returns false.
template <typename Visit>
void ForEachPositionLine(const char* data, size_t size, Visit visit) {
    const char* p = data;
    const char* end = data + size;
    const char* lineBegin;
    const char* lineEnd;
    std::string joined;
    size_t line = 1, seen = 0;
    while (true) {
        const char* start = p;
        if (!NextLine(p, end, lineBegin, lineEnd, joined)) break;
        const char* w = SkipSpace(lineBegin, lineEnd);
        if (w < lineEnd && w[0] == 'v' && SkipWord(w, lineEnd) == w + 1 && !visit(seen++, line, w + 1, lineEnd)) return;
        line += static_cast<size_t>(std::count(start, p, '\n'));
    }
}

// Why the given `v` statement does not read as finite floats, with its line.
std::string NonFiniteReason(const char* data, size_t size, size_t ordinal) {
    std::string reason;
    ForEachPositionLine(data, size, [&](size_t seen, size_t line, const char* b, const char* e) {
        if (seen != ordinal) return true;
        double xyz[3] = {0.0, 0.0, 0.0};
        const int read = ParseDoubles(b, e, xyz, 3);
        const bool finite = std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2]);
        reason = "line " + std::to_string(line) +
                 (read > 0 && finite ? ": vertex coordinate beyond the range of single precision"
                                     : ": non-finite vertex coordinate");
        return false;
    });
    return reason.empty() ? std::string("non-finite vertex coordinate") : reason;
}

// A triangle whose corners name different `v` statements but lie at one point as read:
// the statements' positions (1-based) and which corner pairs (bit k: corners k, k+1) meet.
struct Coincident {
    int32_t p[3];
    uint8_t pairs;
};

// Of the triangles given, those whose meeting corners differ in the file's text: too fine for
// single precision where they lie.
size_t CountCollapsed(const char* data, size_t size, const std::vector<Coincident>& found) {
    std::unordered_map<int32_t, std::array<double, 3>> exact;
    for (const Coincident& c : found)
        for (int k = 0; k < 3; ++k) exact.emplace(c.p[k] - 1, std::array<double, 3>{0.0, 0.0, 0.0});
    size_t left = exact.size();
    ForEachPositionLine(data, size, [&](size_t seen, size_t, const char* b, const char* e) {
        const auto at = exact.find(static_cast<int32_t>(seen));
        if (at == exact.end()) return true;
        ParseDoubles(b, e, at->second.data(), 3);
        return --left > 0;
    });
    size_t collapsed = 0;
    for (const Coincident& c : found) {
        bool differ = false;
        for (int k = 0; k < 3 && !differ; ++k)
            differ = (c.pairs >> k & 1) && exact[c.p[k] - 1] != exact[c.p[(k + 1) % 3] - 1];
        collapsed += differ ? 1 : 0;
    }
    return collapsed;
}

void ParseChunk(Chunk& chunk) {
    const char* p = chunk.begin;
    const char* lineBegin;
    const char* lineEnd;
    std::string joined;
    while (NextLine(p, chunk.end, lineBegin, lineEnd, joined)) {
        const char* w = SkipSpace(lineBegin, lineEnd);
        if (w >= lineEnd) continue;
        const char* wEnd = SkipWord(w, lineEnd);
        const size_t wordLength = static_cast<size_t>(wEnd - w);
        if (w[0] == 'f' && wordLength == 1) {
            ParseFace(chunk, wEnd, lineEnd);
        } else if (wordLength == 1 && (w[0] == 'l' || w[0] == 'p')) {
            ++(w[0] == 'l' ? chunk.lines : chunk.points);
        } else if (w[0] == 'v') {
            // A missing or unreadable number is zero; the second texture coordinate may be left out.
            if (wordLength == 1) {
                float xyz[6] = {0.0f, 0.0f, 0.0f, -1.0f, -1.0f, -1.0f};
                const int read = ParseFloats(wEnd, lineEnd, xyz, 6);
                chunk.badNumbers += read < 3 ? 1 : 0;
                if (read == 6 || !chunk.colours.empty()) {
                    // A colour after the position; positions before the first one have none.
                    chunk.colours.resize(chunk.positions.size(), -1.0f);
                    if (read != 6) xyz[3] = xyz[4] = xyz[5] = -1.0f;
                    chunk.colours.insert(chunk.colours.end(), xyz + 3, xyz + 6);
                }
                chunk.positions.insert(chunk.positions.end(), xyz, xyz + 3);
            } else if (wordLength == 2 && w[1] == 't') {
                float uv[2] = {0.0f, 0.0f};
                chunk.badNumbers += ParseFloats(wEnd, lineEnd, uv, 2) < 1 ? 1 : 0;
                chunk.texcoords.push_back(uv[0]);
                chunk.texcoords.push_back(1.0f - uv[1]);
            } else if (wordLength == 2 && w[1] == 'n') {
                float xyz[3] = {0.0f, 0.0f, 0.0f};
                chunk.badNumbers += ParseFloats(wEnd, lineEnd, xyz, 3) < 3 ? 1 : 0;
                chunk.normals.insert(chunk.normals.end(), xyz, xyz + 3);
            }
        } else if (wordLength == 6 && (std::memcmp(w, "mtllib", 6) == 0 || std::memcmp(w, "usemtl", 6) == 0)) {
            const bool library = w[0] == 'm';
            std::string rest(wEnd, lineEnd);
            if (library) {
                Trim(rest, kDelimiters);
            } else {
                const char* n = SkipSpace(wEnd, lineEnd);
                rest.assign(n, SkipWord(n, lineEnd));
            }
            chunk.events.push_back({library ? Event::MaterialLibrary : Event::UseMaterial, std::move(rest), chunk.faces});
        }
    }
    Compact(chunk);
}

// Splits the text into chunks at line ends that no backslash continues.
std::vector<Chunk> SplitChunks(const char* data, size_t size) {
    const size_t target = 4u << 20;
    std::vector<Chunk> chunks;
    const char* end = data + size;
    const char* p = data;
    while (p < end) {
        const char* cut = p + std::min(target, static_cast<size_t>(end - p));
        while (cut < end) {
            const char* nl = static_cast<const char*>(std::memchr(cut, '\n', end - cut));
            if (!nl) {
                cut = end;
                break;
            }
            // The line ending here must not continue over the cut.
            const char* lineStart = nl;
            while (lineStart > p && lineStart[-1] != '\n' && lineStart[-1] != '\0') --lineStart;
            if (!ContinuationAt(lineStart, nl)) {
                cut = nl + 1;
                break;
            }
            cut = nl + 1;
        }
        Chunk chunk;
        chunk.begin = p;
        chunk.end = cut;
        chunks.push_back(std::move(chunk));
        p = cut;
    }
    return chunks;
}

// The name with every character in lower case: two names equal ignoring case fold alike.
std::wstring FoldCase(const std::wstring& name) {
    std::wstring folded(name.size(), L'\0');
    for (size_t i = 0; i < name.size(); ++i)
        folded[i] = static_cast<wchar_t>(QChar::toLower(static_cast<uint>(name[i])));
    return folded;
}

struct GroupBuild {
    std::wstring name;
    // Face ranges in file order: chunk, first face, end face.
    std::vector<std::array<uint32_t, 3>> ranges;
};

struct VertexKey {
    int32_t p, t, n;
    bool operator==(const VertexKey& o) const { return p == o.p && t == o.t && n == o.n; }
};
struct VertexKeyHash {
    size_t operator()(const VertexKey& k) const {
        return (size_t(uint32_t(k.p)) * 0x9E3779B97F4A7C15ull) ^ (size_t(uint32_t(k.t)) * 0xC2B2AE3D27D4EB4Full) ^
               size_t(uint32_t(k.n));
    }
};

// Welds a group whose faces are all triangles naming positions only, every one held by the
// file, on every processor: the same numbering as the serial weld (vertices in the order
// the triangles' corners are met, corners met as c2, c0, c1). False, with nothing written,
// when the group is not of that kind.
bool WeldPlainTriangles(const std::vector<Chunk>& chunks, const GroupBuild& group, int32_t positionCount,
                        std::vector<uint32_t>& indices, std::vector<VertexKey>& keys) {
    std::vector<size_t> base(group.ranges.size() + 1, 0);
    for (size_t r = 0; r < group.ranges.size(); ++r) {
        const Chunk& chunk = chunks[group.ranges[r][0]];
        if (chunk.stride != 1 || !chunk.faceStarts.empty()) return false;
        base[r + 1] = base[r] + 3 * size_t(group.ranges[r][2] - group.ranges[r][1]);
    }
    const size_t slotCount = base.back();
    // A small group, or one of many over the same positions, is left to the serial weld: its
    // table over all positions would cost more than the weld.
    if (slotCount < (size_t(1) << 16) || slotCount < size_t(positionCount) / 8 || slotCount >= UINT32_MAX) return false;
    // The position met at output slot k: slot 3i+j of a range takes corner j' of its face i,
    // with j' = 2, 0, 1 for j = 0, 1, 2.
    const auto positionsOf = [&](size_t begin, size_t end, auto&& visit) {
        size_t r = static_cast<size_t>(std::upper_bound(base.begin(), base.end(), begin) - base.begin()) - 1;
        for (size_t k = begin; k < end; ++r) {
            const Chunk& chunk = chunks[group.ranges[r][0]];
            const int32_t* corners = chunk.corners.data() + 3 * size_t(group.ranges[r][1]);
            const size_t stop = std::min(end, base[r + 1]);
            for (; k < stop; ++k) {
                const size_t local = k - base[r];
                const size_t j = local % 3;
                visit(k, corners[local - j + (j == 0 ? 2 : j - 1)]);
            }
        }
    };
    const size_t block = 1 << 16;
    const size_t blocks = (slotCount + block - 1) / block;
    std::atomic<bool> plain{true};
    std::vector<std::atomic<uint32_t>> first(static_cast<size_t>(positionCount) + 1);
    tbb::parallel_for(size_t(0), first.size(), [&](size_t i) { first[i].store(UINT32_MAX, std::memory_order_relaxed); });
    tbb::parallel_for(size_t(0), blocks, [&](size_t b) {
        bool ok = true;
        positionsOf(b * block, std::min(slotCount, (b + 1) * block), [&](size_t k, int32_t p) {
            if (p < 1 || p > positionCount) {
                ok = false;
                return;
            }
            std::atomic<uint32_t>& f = first[p];
            uint32_t seen = f.load(std::memory_order_relaxed);
            while (k < seen && !f.compare_exchange_weak(seen, static_cast<uint32_t>(k), std::memory_order_relaxed)) {
            }
        });
        if (!ok) plain.store(false, std::memory_order_relaxed);
    });
    if (!plain.load()) return false;
    // Vertex numbers: the slotCount where a position is first met, counted in slot order.
    std::vector<uint32_t> firstMet(blocks + 1, 0);
    tbb::parallel_for(size_t(0), blocks, [&](size_t b) {
        uint32_t count = 0;
        positionsOf(b * block, std::min(slotCount, (b + 1) * block), [&](size_t k, int32_t p) {
            count += first[p].load(std::memory_order_relaxed) == k ? 1 : 0;
        });
        firstMet[b + 1] = count;
    });
    for (size_t b = 0; b < blocks; ++b) firstMet[b + 1] += firstMet[b];
    keys.resize(firstMet.back());
    // The first slot of a position is the first that reads its vertex number, so the number
    // replaces the slot once the counting pass is done.
    tbb::parallel_for(size_t(0), blocks, [&](size_t b) {
        uint32_t vertex = firstMet[b];
        positionsOf(b * block, std::min(slotCount, (b + 1) * block), [&](size_t k, int32_t p) {
            if (first[p].load(std::memory_order_relaxed) != k) return;
            keys[vertex] = VertexKey{p, 0, 0};
            first[p].store(vertex++, std::memory_order_relaxed);
        });
    });
    indices.resize(slotCount);
    tbb::parallel_for(size_t(0), blocks, [&](size_t b) {
        positionsOf(b * block, std::min(slotCount, (b + 1) * block),
                    [&](size_t k, int32_t p) { indices[k] = first[p].load(std::memory_order_relaxed); });
    });
    return true;
}

}  // namespace

class FolderNames {
public:
    // The entry of `folder` whose name equals `part` ignoring case (the first in name order),
    // encoded as a file name; empty when there is none.
    std::string Match(const std::string& folder, const QString& part) {
        auto found = folders_.find(folder);
        if (found == folders_.end()) {
            std::unordered_map<std::wstring, std::string> names;
            const QDir dir(FileNameQ(folder));
            const QStringList entries =
                dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString& entry : entries)
                names.emplace(entry.toCaseFolded().toStdWString(), QFile::encodeName(entry).toStdString());
            found = folders_.emplace(folder, std::move(names)).first;
        }
        const auto name = found->second.find(part.toCaseFolded().toStdWString());
        return name == found->second.end() ? std::string() : name->second;
    }

private:
    std::unordered_map<std::string, std::unordered_map<std::wstring, std::string>> folders_;
};

std::string ObjParser::ResolvePath(const std::string& folder, const std::string& name, FolderNames* listed) {
    FolderNames own;
    FolderNames& names = listed ? *listed : own;
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const std::string asWritten = JoinPath(folder, relative);
    struct stat st {};
    if (relative.empty() || ::lstat(asWritten.c_str(), &st) == 0) return asWritten;
    std::string current = relative[0] == '/' ? std::string("/") : folder;
    size_t at = 0;
    while (at <= relative.size()) {
        size_t next = relative.find('/', at);
        if (next == std::string::npos) next = relative.size();
        const std::string part = relative.substr(at, next - at);
        at = next + 1;
        if (part.empty() || part == ".") continue;
        std::string candidate = JoinPath(current.empty() ? std::string(".") : current, part);
        // No file has a path this long, nor a path that goes on from it; without this stop,
        // a line of many ".." parts would copy an ever longer path for each of them.
        if (candidate.size() >= PATH_MAX) return asWritten;
        if (part != ".." && ::lstat(candidate.c_str(), &st) != 0) {
            // Names of the folder in a fixed order, so the same one wins every time.
            const std::string folderHere = current.empty() ? std::string(".") : current;
            const std::string entry = names.Match(folderHere, FileNameQ(part));
            if (entry.empty()) return asWritten;
            candidate = JoinPath(folderHere, entry);
        }
        current = candidate;
    }
    return current;
}

bool ObjParser::ReadMaterialLibrary(const std::string& path, const std::string& folder,
                                    std::vector<ObjMaterial>& materials, std::vector<std::string>& warnings,
                                    FolderNames* listed) {
    if (!IsRegularFile(path)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    ObjMaterial pending;
    std::string pendingName;
    auto finish = [&]() {
        if (pendingName.empty()) return;
        pending.name = DecodeText(pendingName);
        materials.push_back(pending);
    };
    std::string line;
    bool firstLine = true;
    while (std::getline(in, line)) {
        if (firstLine) line.erase(0, ByteOrderMark(line.data(), line.data() + line.size()));
        firstLine = false;
        const char* b = line.data();
        const char* e = b + line.size();
        const char* w = SkipSpace(b, e);
        if (w >= e) continue;
        const char* wEnd = SkipWord(w, e);
        const std::string keyword(w, wEnd);
        float v[3] = {0.0f, 0.0f, 0.0f};
        if (keyword == "newmtl") {
            finish();
            pending = ObjMaterial();
            const char* n = SkipSpace(wEnd, e);
            pendingName.assign(n, SkipWord(n, e));
        } else if (keyword == "Kd" || keyword == "Ka" || keyword == "Ks") {
            if (ParseFloats(wEnd, e, v, 3) == 3) {
                float* target = keyword == "Kd" ? pending.diffuse : keyword == "Ka" ? pending.ambient : pending.specular;
                std::copy(v, v + 3, target);
            }
        } else if (keyword == "map_Kd") {
            std::string rest(wEnd, e);
            Trim(rest, kDelimiters);
            if (!rest.empty()) {
                const std::string texture = ResolvePath(folder, rest, listed);
                pending.texturePath.clear();
                if (!IsRegularFile(texture)) {
                    warnings.push_back("texture '" + rest + "' of material '" + pendingName + "' not found; the material stays untextured");
                } else if (!IsPictureFile(Objects::Util::PathToWide(texture))) {
                    // The package writer's own test: a picture it would not embed is no texture.
                    warnings.push_back("texture '" + rest + "' of material '" + pendingName + "' is not a picture; the material stays untextured");
                } else {
                    pending.texturePath = Objects::Util::PathToWide(texture);
                }
            }
        } else if (keyword == "Tr" || keyword == "d") {
            if (ParseFloats(wEnd, e, v, 1) == 1) pending.opacity = v[0];
        } else if (keyword == "Ns") {
            if (ParseFloats(wEnd, e, v, 1) == 1) pending.glossiness = v[0];
        }
    }
    if (in.bad()) return true;  // a read error drops the pending material
    finish();
    return true;
}

bool ObjParser::Parse(const char* data, size_t size, const std::string& folder, ObjParseResult& result,
                      bool textIsFileMapping, Topology::ReadProgress* progress) {
    result = ObjParseResult();
    if (IsUtf16Text(data, size)) {
        result.error = "the file is UTF-16 text; OBJ is read as 8-bit text (UTF-8): save it in that form";
        return false;
    }
    const size_t mark = ByteOrderMark(data, data + size);
    data += mark;
    size -= mark;
    std::vector<Chunk> chunks = SplitChunks(data, size);
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    tbb::parallel_for(size_t(0), chunks.size(), [&](size_t i) {
        ParseChunk(chunks[i]);
        Topology::Advance(progress, size_t(chunks[i].end - chunks[i].begin));
        if (!textIsFileMapping) return;
        // The whole pages of a parsed chunk leave the process; read again, they come back
        // from the file.
        const uintptr_t first = (reinterpret_cast<uintptr_t>(chunks[i].begin) + page - 1) & ~(page - 1);
        const uintptr_t last = reinterpret_cast<uintptr_t>(chunks[i].end) & ~(page - 1);
        if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    });

    // Statement counts before each chunk, to finish the negative indices.
    std::vector<std::array<int64_t, 3>> before(chunks.size());
    std::array<int64_t, 3> total{0, 0, 0};
    for (size_t c = 0; c < chunks.size(); ++c) {
        before[c] = total;
        total[0] += chunks[c].positions.size() / 3;
        total[1] += chunks[c].texcoords.size() / 2;
        total[2] += chunks[c].normals.size() / 3;
    }
    if (total[0] > INT32_MAX || total[1] > INT32_MAX || total[2] > INT32_MAX) {
        result.error = "too many vertices";
        return false;
    }
    tbb::parallel_for(size_t(0), chunks.size(), [&](size_t c) {
        for (const auto& [slot, table] : chunks[c].relative) {
            const int64_t v = int64_t(chunks[c].corners[slot]) + before[c][table];
            chunks[c].corners[slot] = v > 0 ? static_cast<int32_t>(v) : 0;
        }
    });

    // Group selection, in file order. "usemtl" selects the first group of its name, ignoring
    // case; the groups of each name are found through their folded name.
    std::vector<GroupBuild> groups;
    std::unordered_map<std::wstring, int> firstOfName;
    auto addGroup = [&](const std::wstring& name) {
        groups.push_back(GroupBuild());
        groups.back().name = name;
        firstOfName.emplace(FoldCase(name), static_cast<int>(groups.size()) - 1);
    };
    // Libraries already named, as written and by device and file number: one named again
    // would only add groups that no "usemtl" can select, since the first group of a name wins.
    std::unordered_set<std::string> librariesNamed;
    std::set<std::pair<dev_t, ino_t>> librariesRead;
    FolderNames listed;
    int current = -1;
    for (uint32_t c = 0; c < chunks.size(); ++c) {
        uint32_t segmentBegin = 0;
        auto close = [&](uint32_t faceEnd) {
            if (faceEnd <= segmentBegin) return;
            if (current < 0) {
                addGroup(std::wstring());
                current = static_cast<int>(groups.size()) - 1;
            }
            groups[current].ranges.push_back({c, segmentBegin, faceEnd});
            segmentBegin = faceEnd;
        };
        for (const Event& event : chunks[c].events) {
            close(event.faceIndex);
            if (event.kind == Event::UseMaterial) {
                const auto found = firstOfName.find(FoldCase(DecodeText(event.text)));
                if (found != firstOfName.end()) current = found->second;
            } else {
                if (!librariesNamed.insert(event.text).second) continue;
                const std::string library = ResolvePath(folder, event.text, &listed);
                struct stat st {};
                if (::stat(library.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                    !librariesRead.emplace(st.st_dev, st.st_ino).second)
                    continue;
                const size_t first = result.materials.size();
                if (!ReadMaterialLibrary(library, folder, result.materials, result.warnings, &listed))
                    result.warnings.push_back("material library '" + event.text + "' not found");
                for (size_t m = first; m < result.materials.size(); ++m) addGroup(result.materials[m].name);
            }
        }
        close(chunks[c].faceCount());
    }

    std::vector<float> positions(static_cast<size_t>(total[0]) * 3), texcoords(static_cast<size_t>(total[1]) * 2),
        normals(static_cast<size_t>(total[2]) * 3), colours;
    if (std::any_of(chunks.begin(), chunks.end(), [](const Chunk& c) { return !c.colours.empty(); }))
        colours.assign(static_cast<size_t>(total[0]) * 3, -1.0f);
    tbb::parallel_for(size_t(0), chunks.size(), [&](size_t c) {
        if (!chunks[c].colours.empty())
            std::copy(chunks[c].colours.begin(), chunks[c].colours.end(), colours.begin() + before[c][0] * 3);
        std::vector<float>().swap(chunks[c].colours);
        std::copy(chunks[c].positions.begin(), chunks[c].positions.end(), positions.begin() + before[c][0] * 3);
        std::copy(chunks[c].texcoords.begin(), chunks[c].texcoords.end(), texcoords.begin() + before[c][1] * 2);
        std::copy(chunks[c].normals.begin(), chunks[c].normals.end(), normals.begin() + before[c][2] * 3);
        std::vector<float>().swap(chunks[c].positions);
        std::vector<float>().swap(chunks[c].texcoords);
        std::vector<float>().swap(chunks[c].normals);
    });
    const auto nonFinite = std::find_if(positions.begin(), positions.end(), [](float v) { return !std::isfinite(v); });
    if (nonFinite != positions.end()) {
        const size_t vertex = static_cast<size_t>(nonFinite - positions.begin()) / 3;
        result.error = NonFiniteReason(data, size, vertex);
        return false;
    }
    const int32_t positionCount = static_cast<int32_t>(total[0]);
    const int32_t texcoordCount = static_cast<int32_t>(total[1]);
    const int32_t normalCount = static_cast<int32_t>(total[2]);

    // Vertices are shared within a group when their index triples are equal. The first
    // triple of each position index is found through a table over positions; other
    // triples of the same position go through a hash map.
    struct Slot {
        uint32_t stamp = 0;
        uint32_t vertex = 0;
        int32_t t = 0, n = 0;
    };
    std::vector<Slot> positionSlots(static_cast<size_t>(positionCount) + 1);
    std::vector<uint32_t> rangesLeft(chunks.size(), 0);
    size_t facesMissingPosition = 0, facesMissingOther = 0, nonFiniteTexcoords = 0, groupsWithNonFiniteNormals = 0;
    size_t shortFaces = 0, badNumbers = 0, lineStatements = 0, pointStatements = 0;
    std::vector<Coincident> coincident;
    for (const Chunk& chunk : chunks) {
        shortFaces += chunk.shortFaces;
        badNumbers += chunk.badNumbers;
        lineStatements += chunk.lines;
        pointStatements += chunk.points;
    }
    for (const GroupBuild& group : groups)
        for (const auto& r : group.ranges) ++rangesLeft[r[0]];
    result.groups.resize(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        ObjGroup& out = result.groups[g];
        out.name = groups[g].name;
        const uint32_t stamp = static_cast<uint32_t>(g + 1);
        std::unordered_map<VertexKey, uint32_t, VertexKeyHash> others;
        std::vector<VertexKey> keys;
        std::vector<uint32_t>& indices = out.mesh.indices;
        size_t triangles = 0, faces = 0;
        for (const auto& r : groups[g].ranges) {
            const Chunk& chunk = chunks[r[0]];
            faces += r[2] - r[1];
            if (chunk.faceStarts.empty()) {
                triangles += r[2] - r[1];
                continue;
            }
            for (uint32_t f = r[1]; f < r[2]; ++f) triangles += chunk.FaceEnd(f) - chunk.FaceStart(f) - 2;
        }
        indices.reserve(triangles * 3);
        // Most files name each position with one texture and normal index: about as many
        // vertices as positions, never more than corners.
        keys.reserve(std::min(static_cast<size_t>(positionCount), triangles + 2 * faces));
        // Whether a corner of the current face names a position, or a texture coordinate or
        // normal, that the file does not hold.
        bool missingPosition = false, missingOther = false;
        auto vertexOf = [&](const Chunk& chunk, uint32_t c, bool useUV) -> uint32_t {
            const int32_t* corner = chunk.corners.data() + size_t(c) * chunk.stride;
            VertexKey key{corner[0], 0, 0};
            if (chunk.stride == 3) {
                key.t = useUV ? corner[1] : 0;
                key.n = corner[2];
            }
            missingPosition = missingPosition || key.p < 1 || key.p > positionCount;
            missingOther = missingOther || (key.t != 0 && (key.t < 1 || key.t > texcoordCount)) ||
                           (key.n != 0 && (key.n < 1 || key.n > normalCount));
            if (key.p >= 0 && key.p <= positionCount) {
                Slot& slot = positionSlots[key.p];
                if (slot.stamp != stamp) {
                    slot.stamp = stamp;
                    slot.vertex = static_cast<uint32_t>(keys.size());
                    slot.t = key.t;
                    slot.n = key.n;
                    keys.push_back(key);
                    return slot.vertex;
                }
                if (slot.t == key.t && slot.n == key.n) return slot.vertex;
            }
            auto [it, inserted] = others.emplace(key, static_cast<uint32_t>(keys.size()));
            if (inserted) keys.push_back(key);
            return it->second;
        };
        const bool welded = WeldPlainTriangles(chunks, groups[g], positionCount, indices, keys);
        for (const auto& r : groups[g].ranges) {
            Chunk& chunk = chunks[r[0]];
            for (uint32_t f = r[1]; !welded && f < r[2]; ++f) {
                const uint32_t start = chunk.FaceStart(f);
                const uint32_t n = chunk.FaceEnd(f) - start;
                const bool useUV = chunk.FaceHasUV(f);
                missingPosition = missingOther = false;
                // Fan (c_i, c_0, c_(i-1)) for i = 2 .. n-1.
                // Vertices are numbered in the order the triangles' corners are met.
                const uint32_t c2 = vertexOf(chunk, start + 2, useUV);
                const uint32_t c0 = vertexOf(chunk, start, useUV);
                uint32_t previous = vertexOf(chunk, start + 1, useUV);
                for (uint32_t i = 2; i < n; ++i) {
                    const uint32_t ci = i == 2 ? c2 : vertexOf(chunk, start + i, useUV);
                    indices.push_back(ci);
                    indices.push_back(c0);
                    indices.push_back(previous);
                    previous = ci;
                }
                facesMissingPosition += missingPosition ? 1 : 0;
                facesMissingOther += missingOther ? 1 : 0;
            }
            // A chunk goes once the last range that reads it is done.
            if (--rangesLeft[r[0]] == 0) chunks[r[0]].Release();
        }
        decltype(others)().swap(others);
        if (g + 1 == groups.size()) std::vector<Slot>().swap(positionSlots);
        // Per-vertex arrays; texture coordinates and normals are either complete or absent.
        const size_t count = keys.size();
        bool anyUV = false, allNormals = count > 0;
        for (const VertexKey& k : keys) {
            anyUV = anyUV || k.t != 0;
            allNormals = allNormals && k.n != 0;
        }
        out.mesh.positions.resize(count * 3);
        if (anyUV) out.mesh.texcoords.assign(count * 2, 0.0f);
        if (allNormals) out.mesh.normals.assign(count * 3, 0.0f);
        bool anyColour = false;
        for (size_t v = 0; v < count && !colours.empty() && !anyColour; ++v)
            anyColour = keys[v].p >= 1 && keys[v].p <= positionCount && colours[size_t(keys[v].p - 1) * 3] >= 0.0f;
        // 0xAARRGGBB; a vertex without a colour of its own is white.
        if (anyColour) out.mesh.colours.assign(count, 0xFFFFFFFFu);
        tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 4096), [&](const tbb::blocked_range<size_t>& range) {
            for (size_t v = range.begin(); v != range.end(); ++v) {
                const VertexKey& k = keys[v];
                float* p = &out.mesh.positions[v * 3];
                if (k.p >= 1 && k.p <= positionCount) std::copy_n(&positions[size_t(k.p - 1) * 3], 3, p);
                else p[0] = p[1] = p[2] = 0.0f;
                if (anyUV && k.t >= 1 && k.t <= texcoordCount) std::copy_n(&texcoords[size_t(k.t - 1) * 2], 2, &out.mesh.texcoords[v * 2]);
                if (allNormals && k.n >= 1 && k.n <= normalCount) std::copy_n(&normals[size_t(k.n - 1) * 3], 3, &out.mesh.normals[v * 3]);
                if (anyColour && k.p >= 1 && k.p <= positionCount && colours[size_t(k.p - 1) * 3] >= 0.0f) {
                    uint32_t packed = 0xFF000000u;
                    for (int i = 0; i < 3; ++i) {
                        const float c = std::min(1.0f, std::max(0.0f, colours[size_t(k.p - 1) * 3 + size_t(i)]));
                        packed |= uint32_t(std::lround(c * 255.0f)) << (16 - 8 * i);
                    }
                    out.mesh.colours[v] = packed;
                }
            }
        });
        // Triangles whose corners name different statements but meet as read.
        tbb::enumerable_thread_specific<std::vector<Coincident>> meetings;
        tbb::parallel_for(tbb::blocked_range<size_t>(0, indices.size() / 3, 1 << 14), [&](const tbb::blocked_range<size_t>& range) {
            std::vector<Coincident>& mine = meetings.local();
            const float* at = out.mesh.positions.data();
            for (size_t t = range.begin(); t != range.end(); ++t) {
                const uint32_t* v = &indices[3 * t];
                uint8_t pairs = 0;
                for (int k = 0; k < 3; ++k) {
                    const uint32_t a = v[k], b = v[(k + 1) % 3];
                    const int32_t pa = keys[a].p, pb = keys[b].p;
                    if (pa != pb && pa >= 1 && pb >= 1 && pa <= positionCount && pb <= positionCount &&
                        std::equal(at + 3 * size_t(a), at + 3 * size_t(a) + 3, at + 3 * size_t(b)))
                        pairs |= static_cast<uint8_t>(1 << k);
                }
                if (pairs) mine.push_back(Coincident{{keys[v[0]].p, keys[v[1]].p, keys[v[2]].p}, pairs});
            }
        });
        for (const std::vector<Coincident>& part : meetings) coincident.insert(coincident.end(), part.begin(), part.end());
        // A texture coordinate that is not finite is lost; normals of which one is not finite
        // are left to be computed from the faces.
        for (size_t v = 0; v < out.mesh.texcoords.size(); v += 2) {
            float* uv = &out.mesh.texcoords[v];
            if (std::isfinite(uv[0]) && std::isfinite(uv[1])) continue;
            uv[0] = uv[1] = 0.0f;
            ++nonFiniteTexcoords;
        }
        if (std::any_of(out.mesh.normals.begin(), out.mesh.normals.end(), [](float x) { return !std::isfinite(x); })) {
            std::vector<float>().swap(out.mesh.normals);
            ++groupsWithNonFiniteNormals;
        }
    }
    // A count of what was lost, or of what was mended, in words.
    const auto note = [](std::vector<std::string>& list, size_t count, const char* what) {
        if (count) list.push_back(std::to_string(count) + what);
    };
    note(result.losses, shortFaces, " faces with fewer than three corners are left out");
    note(result.losses, lineStatements, " line statements ('l') are not read: a mesh holds faces only");
    note(result.losses, pointStatements, " point statements ('p') are not read: a mesh holds faces only");
    note(result.losses, coincident.empty() ? 0 : CountCollapsed(data, size, coincident),
         " faces are finer than single precision holds where they lie: corners that differ in the file meet as read");
    note(result.losses, badNumbers, " vertex statements hold numbers that do not read; they are taken as zero");
    // Such corners are read as the origin, or as no texture offset and a zero normal: the
    // faces stay, but what they name is lost.
    note(result.losses, facesMissingPosition,
         " faces name a vertex the file does not hold; such a corner is placed at the origin");
    note(result.losses, facesMissingOther,
         " faces name a texture coordinate or normal the file does not hold; such a corner takes zero for it");
    note(result.losses, nonFiniteTexcoords,
         " vertices have a texture coordinate that is not finite; it is read as zero");
    note(result.warnings, groupsWithNonFiniteNormals,
         " groups have normals that are not finite; their normals are computed from the faces");
    return true;
}

}  // namespace IO
}  // namespace Zenthor
