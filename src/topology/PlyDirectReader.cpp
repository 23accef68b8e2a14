#include "topology/PlyDirectReader.h"

#include "objects/Model.h"
#include "objects/PagesFirst.h"
#include "objects/RawMaterial.h"
#include "objects/Util.h"
#include "topology/MeshFileCheck.h"
#include "topology/MappedFile.h"
#include "topology/PlyHeader.h"
#include "topology/PlyRecords.h"
#include "topology/ReadProgress.h"
#include "common/HugePages.h"
#include "topology/WeldTable.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace Zenthor {
namespace Topology {

namespace {

struct Layout {
    bool big = false;
    std::size_t body = 0;
    std::uint64_t vertices = 0;
    std::uint64_t faces = 0;
    std::size_t stride = 0;        // bytes per vertex
    std::size_t offset[3] = {};    // of x, y and z in a vertex
    int coordinateSize[3] = {};
    int normalSize[3] = {};        // of nx, ny and nz (0: not in the file)
    std::size_t normalOffset[3] = {};
    bool colour[3] = {};           // red, green and blue, unsigned bytes
    std::size_t colourOffset[3] = {};
    PlyField corners;              // the face's index list
    PlyTriangleRecord triangle;    // a face record of three corners
};

// The layouts this reader takes: binary, a vertex element of scalars then a face element of
// nothing but its corners in 32-bit integers; no texture coordinates, colours only in bytes.
bool layoutOf(const PlyLayout& ply, Layout& layout)
{
    if (!ply.binary() || ply.elements.size() != 2 || ply.elements[0].use != PlyElement::Use::Vertices
        || ply.elements[1].use != PlyElement::Use::Faces) {
        return false;
    }
    const PlyElement& vertex = ply.elements[0];
    if (!plyTriangleRecord(ply, ply.elements[1], layout.triangle) || layout.triangle.indexSize != 4) {
        return false;
    }
    layout.corners = ply.elements[1].fields[0];
    layout.big = ply.bigEndian();
    layout.body = ply.body;
    layout.vertices = vertex.count;
    layout.faces = ply.elements[1].count;
    layout.stride = vertex.recordSize();
    bool seen[3] = {false, false, false};
    static const char* const kColours[3] = {"red", "green", "blue"};
    for (std::size_t k = 0; k < vertex.fields.size(); ++k) {
        const PlyField& field = vertex.fields[k];
        if (field.list || field.role == PlyRole::U || field.role == PlyRole::V) {
            return false; // read by the other reader
        }
        if (field.role >= PlyRole::X && field.role <= PlyRole::Z) {
            const int axis = int(field.role) - int(PlyRole::X);
            if (!plyTypeFloat(field.type)) return false;
            seen[axis] = true;
            layout.offset[axis] = vertex.offsetOf(k);
            layout.coordinateSize[axis] = field.size();
        } else if (field.role >= PlyRole::NX && field.role <= PlyRole::NZ) {
            const int axis = int(field.role) - int(PlyRole::NX);
            if (!plyTypeFloat(field.type)) return false;
            layout.normalSize[axis] = field.size();
            layout.normalOffset[axis] = vertex.offsetOf(k);
        }
        for (int axis = 0; axis < 3; ++axis) {
            if (field.name == kColours[axis]) {
                if (field.type != PlyType::UChar) {
                    return false; // colours of other types are read by the other reader
                }
                layout.colour[axis] = true;
                layout.colourOffset[axis] = vertex.offsetOf(k);
            }
        }
    }
    // Normals and colours are kept whole; a part of one is passed over like any other property.
    if (!(layout.normalSize[0] && layout.normalSize[1] && layout.normalSize[2])) {
        layout.normalSize[0] = layout.normalSize[1] = layout.normalSize[2] = 0;
    }
    if (!(layout.colour[0] && layout.colour[1] && layout.colour[2])) {
        layout.colour[0] = layout.colour[1] = layout.colour[2] = false;
    }
    return seen[0] && seen[1] && seen[2];
}

std::wstring widePathOf(const std::string& path)
{
    try {
        return Zenthor::Objects::Util::ConvertToWchar(path);
    } catch (const std::exception&) {
        return utf8ToWide(path);
    }
}

enum class FixedResult { Read, NotHandled, NotFixed };

// The file's vertex positions, on huge pages where the system gives them: they are filled on
// every processor, and the weld reaches them in no order.
class FilePoints {
public:
    explicit FilePoints(std::size_t count) : m_count(count)
    {
        if (count == 0) {
            return;
        }
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(Objects::Vector3<float>)) {
            throw std::bad_alloc();
        }
        m_data = Quarvel::Dorimund::Common::HugePages::Allocator<Objects::Vector3<float>>().allocate(count);
    }
    ~FilePoints() { Quarvel::Dorimund::Common::HugePages::Allocator<Objects::Vector3<float>>().deallocate(m_data, m_count); }
    FilePoints(const FilePoints&) = delete;
    FilePoints& operator=(const FilePoints&) = delete;

    std::size_t size() const { return m_count; }
    const Objects::Vector3<float>& operator[](std::size_t v) const { return m_data[v]; }
    // Each position is set once, before it is read.
    void set(std::size_t v, const Objects::Vector3<float>& p) { new (m_data + v) Objects::Vector3<float>(p); }

private:
    Objects::Vector3<float>* m_data = nullptr;
    std::size_t m_count = 0;
};

// Normals and colours of the file's vertices, each empty or one per vertex.
struct VertexExtras {
    std::vector<Objects::Vector3<float>> normals;
    std::vector<unsigned int> colours; // 0xAARRGGBB, alpha 255

    void prepare(Objects::RawMesh& mesh, std::size_t count) const
    {
        if (!normals.empty()) mesh.resizeNormals(count);
        if (!colours.empty()) mesh.resizevertexColors(count);
    }
    void copy(Objects::RawMesh& mesh, std::size_t to, std::size_t from) const
    {
        if (!normals.empty()) mesh.normalsData()[to] = normals[from];
        if (!colours.empty()) mesh.vertexColorsData()[to] = colours[from];
    }
    void push(Objects::RawMesh& mesh, std::size_t from) const
    {
        if (!normals.empty()) mesh.pushBackNormal(normals[from]);
        if (!colours.empty()) mesh.pushBackvertexColor(colours[from]);
    }
};

// A share of the progress (`units`) spread over `work` steps of passes that count no bytes.
class ShareCounter {
public:
    ShareCounter(ReadProgress* progress, std::uint64_t units, std::uint64_t work)
        : m_progress(progress), m_units(units), m_work(std::max<std::uint64_t>(work, 1))
    {
    }
    void step(std::uint64_t steps)
    {
        if (!m_progress) {
            return;
        }
        const std::uint64_t before = m_steps.fetch_add(steps);
        m_progress->advance(shareOf(before + steps) - shareOf(before));
    }
    // The part of the share the steps did not reach.
    void rest()
    {
        if (m_progress) {
            m_progress->advance(m_units - shareOf(m_steps.load()));
        }
    }

private:
    std::uint64_t shareOf(std::uint64_t steps) const
    {
        return std::uint64_t((unsigned __int128)std::min(steps, m_work) * m_units / m_work);
    }
    ReadProgress* m_progress;
    std::uint64_t m_units;
    std::uint64_t m_work;
    std::atomic<std::uint64_t> m_steps{0};
};

// Faces per task of the parallel passes.
const std::size_t kFaceGrain = 1 << 14;
// How many vertices ahead the weld requests its hash table's slots.
const std::size_t kProbeAhead = 16;

// Reads face records that are all triangles of one size on every processor, into `mesh` (empty
// on entry), with the same result as the record-by-record loop of ReadPlyDirect: kept faces in
// file order, welded vertices in the order of their first kept corner. The output vertex of a
// group of equal positions is its member used first. NotFixed (mesh left empty) when a record
// is not a triangle or the file is too short to hold them all; the loop then reads the file.
FixedResult readFixedTriangles(const MappedFile& file, const Layout& layout, std::size_t facesAt,
                               const FilePoints& points, const VertexExtras& extras,
                               Objects::RawMesh& mesh, std::size_t& kept, ReadProgress* progress)
{
    const unsigned char* const data = file.data();
    const std::size_t record = layout.triangle.size();
    const std::size_t faceCount = std::size_t(layout.faces);
    if ((file.size() - facesAt) / record < faceCount) {
        return FixedResult::NotFixed;
    }
    const std::size_t vertexCount = points.size();
    const std::uint32_t dropped = std::numeric_limits<std::uint32_t>::max();
    const std::uint64_t unused = std::numeric_limits<std::uint64_t>::max();
    Objects::SizeWithPagesFirst(faceCount * 3, sizeof(std::uint32_t), [&](std::size_t n) { mesh.resizeIndices(n); },
                                [&](std::size_t n) { mesh.reserveIndices(n); }, [&] { return mesh.indicesData(); });
    std::uint32_t* const corners = static_cast<std::uint32_t*>(mesh.indicesData());
    // The first kept corner naming each file vertex.
    std::unique_ptr<std::atomic<std::uint64_t>[]> first(new std::atomic<std::uint64_t>[vertexCount]);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, vertexCount, 1 << 16), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t v = r.begin(); v < r.end(); ++v) first[v].store(unused, std::memory_order_relaxed);
    });
    std::atomic<bool> fixed(true), handled(true);
    std::atomic<std::size_t> keptFaces(0);
    const PlyTriangleRecord& triangle = layout.triangle;
    const auto countAt = [&](const unsigned char* p) { return triangle.count(p); };
    const auto indexAt = [&](const unsigned char* p, int k) {
        bool negative = false;
        return std::uint32_t(triangle.index(p, k, negative)); // indices are 32 bits
    };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faceCount, kFaceGrain), [&](const tbb::blocked_range<std::size_t>& r) {
        std::size_t keptHere = 0;
        for (std::size_t f = r.begin(); f < r.end(); ++f) {
            const unsigned char* at = data + facesAt + f * record;
            if (countAt(at) != 3) {
                fixed = false;
                return;
            }
            std::uint32_t c[3];
            bool keep = true;
            for (int k = 0; k < 3; ++k) {
                c[k] = indexAt(at, k);
                if (c[k] >= vertexCount) {
                    keep = false;
                    if (c[k] <= 0x7FFFFFFFu) {
                        handled = false; // past the last vertex but not negative, as in the loop
                    }
                }
            }
            keep = keep && c[0] != c[1] && c[1] != c[2] && c[0] != c[2];
            for (int k = 0; k < 3; ++k) {
                corners[f * 3 + std::size_t(k)] = keep ? c[k] : dropped;
            }
            if (!keep) {
                continue;
            }
            ++keptHere;
            for (int k = 0; k < 3; ++k) {
                const std::uint64_t corner = f * 3 + std::uint64_t(k);
                std::atomic<std::uint64_t>& slot = first[c[k]];
                std::uint64_t seen = slot.load(std::memory_order_relaxed);
                while (corner < seen && !slot.compare_exchange_weak(seen, corner, std::memory_order_relaxed)) {
                }
            }
        }
        keptFaces += keptHere;
        Advance(progress, (r.end() - r.begin()) * record);
        // Face records are read once: their pages go back, so the whole file is never resident
        // beside the model it becomes.
        file.release(facesAt + r.begin() * record, (r.end() - r.begin()) * record);
    });
    if (!fixed) {
        mesh.resizeIndices(0);
        return FixedResult::NotFixed;
    }
    if (!handled) {
        return FixedResult::NotHandled;
    }
    kept = keptFaces;
    // The weld and numbering passes count as one more pass over the file.
    ShareCounter weld(progress, file.size(), 2 * std::uint64_t(vertexCount) + 9 * std::uint64_t(faceCount));
    if (kept == 0) {
        weld.rest();
        return FixedResult::Read;
    }

    // Equal positions: each group's slot ends holding the member used first.
    std::size_t slots = 16;
    while (slots < vertexCount * 2) {
        slots *= 2;
    }
    const std::size_t mask = slots - 1;
    std::unique_ptr<std::atomic<std::uint32_t>[]> table(new std::atomic<std::uint32_t>[slots]);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, slots, 1 << 16), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i < r.end(); ++i) table[i].store(0, std::memory_order_relaxed);
    });
    auto keyOf = [&](std::size_t v) { return WeldKey(points[v], Objects::Vector2<float>(), false); };
    // Each used vertex's slot (slots are at most 2^32), then the member used first of its group.
    // Each pass writes every element of its range, so the arrays are not cleared first.
    std::unique_ptr<std::uint32_t[]> owner(new std::uint32_t[vertexCount]);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, vertexCount, 1 << 14), [&](const tbb::blocked_range<std::size_t>& r) {
        // The slots are random: each one is requested a few vertices before it is probed.
        std::size_t home[kProbeAhead];
        const auto request = [&](std::size_t v) {
            const std::size_t at = WeldKeyHash()(keyOf(v)) & mask;
            home[v % kProbeAhead] = at;
            __builtin_prefetch(&table[at], 1);
        };
        for (std::size_t v = r.begin(); v < std::min(r.end(), r.begin() + kProbeAhead); ++v) {
            request(v);
        }
        for (std::size_t v = r.begin(); v < r.end(); ++v) {
            std::size_t at = home[v % kProbeAhead];
            if (v + kProbeAhead < r.end()) {
                request(v + kProbeAhead);
            }
            const std::uint64_t mine = first[v].load(std::memory_order_relaxed);
            if (mine == unused) {
                owner[v] = dropped;
                continue;
            }
            const WeldKey key = keyOf(v);
            for (;;) {
                std::uint32_t entry = table[at].load(std::memory_order_acquire);
                if (entry == 0) {
                    if (table[at].compare_exchange_strong(entry, std::uint32_t(v + 1), std::memory_order_acq_rel)) {
                        break;
                    }
                    continue; // taken meanwhile: look at it again
                }
                if (!(keyOf(entry - 1) == key)) {
                    at = (at + 1) & mask;
                    continue;
                }
                if (first[entry - 1].load(std::memory_order_relaxed) < mine
                    || table[at].compare_exchange_strong(entry, std::uint32_t(v + 1), std::memory_order_acq_rel)) {
                    break;
                }
            }
            owner[v] = std::uint32_t(at);
        }
        weld.step(r.end() - r.begin());
    });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, vertexCount, 1 << 14), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t v = r.begin(); v < r.end(); ++v) {
            if (v + kProbeAhead < r.end() && owner[v + kProbeAhead] != dropped) {
                __builtin_prefetch(&table[owner[v + kProbeAhead]]);
            }
            if (first[v].load(std::memory_order_relaxed) != unused) {
                owner[v] = table[owner[v]].load(std::memory_order_relaxed) - 1;
            }
        }
        weld.step(r.end() - r.begin());
    });
    table.reset();

    // Output vertices are numbered in the order of the corners that make them: counted per
    // block of faces, then numbered from each block's start.
    const std::size_t blocks = (faceCount + kFaceGrain - 1) / kFaceGrain;
    auto makes = [&](std::size_t corner) {
        const std::uint32_t v = corners[corner];
        return v != dropped && owner[v] == v && first[v].load(std::memory_order_relaxed) == corner;
    };
    std::vector<std::size_t> start(blocks + 1, 0);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::size_t made = 0;
        for (std::size_t c = b * kFaceGrain * 3, end = std::min(faceCount, (b + 1) * kFaceGrain) * 3; c < end; ++c) {
            made += makes(c) ? 1 : 0;
        }
        start[b + 1] = made;
        weld.step(3 * (std::min(faceCount, (b + 1) * kFaceGrain) - b * kFaceGrain));
    });
    for (std::size_t b = 0; b < blocks; ++b) {
        start[b + 1] += start[b];
    }
    Objects::SizeWithPagesFirst(start[blocks], sizeof(Objects::Vector3<float>),
                                [&](std::size_t n) { mesh.resizePositions(n); },
                                [&](std::size_t n) { mesh.reservePositions(n); }, [&] { return mesh.positionsData(); });
    extras.prepare(mesh, start[blocks]);
    Objects::Vector3<float>* const positions = mesh.positionsData();
    std::unique_ptr<std::uint32_t[]> output(new std::uint32_t[vertexCount]);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, vertexCount, 1 << 16), [&](const tbb::blocked_range<std::size_t>& r) {
        std::fill(output.get() + r.begin(), output.get() + r.end(), dropped);
    });
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::size_t next = start[b];
        for (std::size_t c = b * kFaceGrain * 3, end = std::min(faceCount, (b + 1) * kFaceGrain) * 3; c < end; ++c) {
            if (makes(c)) {
                output[corners[c]] = std::uint32_t(next);
                extras.copy(mesh, next, corners[c]);
                positions[next++] = points[corners[c]];
            }
        }
        weld.step(3 * (std::min(faceCount, (b + 1) * kFaceGrain) - b * kFaceGrain));
    });
    first.reset();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faceCount * 3, kFaceGrain * 3), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t c = r.begin(); c < r.end(); ++c) {
            if (corners[c] != dropped) {
                corners[c] = output[owner[corners[c]]];
            }
        }
        weld.step(r.end() - r.begin());
    });
    if (kept < faceCount) {
        std::size_t to = 0;
        for (std::size_t c = 0; c < faceCount * 3; c += 3) {
            if (corners[c] != dropped) {
                std::memmove(corners + to, corners + c, 3 * sizeof(std::uint32_t));
                to += 3;
            }
        }
        mesh.resizeIndices(to);
    }
    weld.rest();
    return FixedResult::Read;
}

// The face records one by one, for files whose records are not all triangles of one size.
PlyDirectResult readRecords(const MappedFile& file, const Layout& layout, std::size_t facesAt,
                            const FilePoints& points, const VertexExtras& extras,
                            Objects::RawMesh& mesh, std::size_t& kept, ReadProgress* progress)
{
    const std::size_t vertexCount = points.size();
    // Output index of each file vertex once used; vertices with equal positions share one.
    const std::uint32_t unseen = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> slot(vertexCount, unseen);
    WeldTable table(vertexCount);
    auto keyOf = [&](unsigned int index) {
        return WeldKey(mesh.positionsData()[index], Objects::Vector2<float>(), false);
    };
    PlyCursor in(file.data(), file.size(), facesAt, false, layout.big);
    // Face records are read once: their pages go back behind the cursor, so the whole file is
    // never resident beside the model it becomes.
    const std::size_t kReleaseStep = std::size_t(4) << 20;
    std::size_t released = facesAt;
    for (std::uint64_t f = 0; f < layout.faces; ++f) {
        if (in.offset() - released >= kReleaseStep) {
            file.release(released, in.offset() - released);
            Advance(progress, in.offset() - released);
            released = in.offset();
        }
        std::uint64_t n = 0;
        if (!in.length(layout.corners.countType, n)) {
            return PlyDirectResult::Failed;
        }
        if (n > 3) {
            return PlyDirectResult::NotHandled; // polygons are split and repaired by the other reader
        }
        std::uint32_t corner[3] = {0, 0, 0};
        for (std::uint64_t k = 0; k < n; ++k) {
            double value = 0;
            if (!in.value(layout.corners.type, value)) {
                return PlyDirectResult::Failed;
            }
            corner[k] = std::uint32_t(std::int64_t(value)); // as 32 bits: a negative one wraps
        }
        for (std::uint32_t k = 0; k < n; ++k) {
            // Past the last vertex but not negative: the other reader takes it as a vertex made
            // for an earlier face it could not join, which only its own mesh knows.
            if (corner[k] >= vertexCount && corner[k] <= 0x7FFFFFFFu) {
                return PlyDirectResult::NotHandled;
            }
        }
        if (n < 3 || corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount
            || corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2]) {
            continue; // too few corners, a negative corner or a corner used twice
        }
        for (std::uint32_t v : corner) {
            if (slot[v] == unseen) {
                const Objects::Vector3<float>& p = points[v];
                const unsigned int next = static_cast<unsigned int>(mesh.positionsSize());
                bool fresh = false;
                slot[v] = table.insert(WeldKey(p, Objects::Vector2<float>(), false), next, fresh, keyOf);
                if (fresh) {
                    mesh.pushBackPosition(p);
                    extras.push(mesh, v);
                }
            }
            mesh.pushBackIndex(static_cast<unsigned int>(slot[v]));
        }
        ++kept;
    }
    return PlyDirectResult::Read;
}

} // namespace

bool plyDirectHandles(const PlyLayout& layout)
{
    Layout taken;
    return layoutOf(layout, taken);
}

PlyDirectResult ReadPlyDirect(const std::string& path, Objects::Model*& model, std::string* failure,
                              ReadProgress* progress)
{
    model = nullptr;
    const auto fail = [failure](const char* why) {
        if (failure) *failure = why;
        return PlyDirectResult::Failed;
    };
    const MappedFile file(path, true);
    const unsigned char* data = file.data();
    const std::size_t size = file.size();
    PlyLayout ply;
    PlyFault fault;
    Layout layout;
    if (!data || !readPlyLayout(data, size, PlyRules::meshes(), ply, fault) || !layoutOf(ply, layout)) {
        return PlyDirectResult::NotHandled;
    }
    if (layout.body > size || layout.vertices > (size - layout.body) / std::max<std::size_t>(layout.stride, 1)) {
        return fail("the file ends early");
    }
    const unsigned char* vertices = data + layout.body;
    const std::size_t vertexCount = std::size_t(layout.vertices);
    auto position = [&](std::size_t v) {
        const unsigned char* at = vertices + v * layout.stride;
        return Objects::Vector3<float>(plyLoadReal(at + layout.offset[0], layout.coordinateSize[0], layout.big),
                                       plyLoadReal(at + layout.offset[1], layout.coordinateSize[1], layout.big),
                                       plyLoadReal(at + layout.offset[2], layout.coordinateSize[2], layout.big));
    };
    FilePoints points(vertexCount);
    std::atomic<bool> finite(true);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, vertexCount, 1 << 14), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t v = r.begin(); v < r.end(); ++v) {
            const Objects::Vector3<float> p = position(v);
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                finite = false;
            }
            points.set(v, p);
        }
    });
    if (!finite) {
        // Of a coordinate stored in double precision, one may be finite but beyond single precision.
        for (std::size_t v = 0; v < vertexCount; ++v) {
            const unsigned char* at = vertices + v * layout.stride;
            for (int axis = 0; axis < 3; ++axis) {
                if (layout.coordinateSize[axis] != 8 || std::isfinite(plyLoadReal(at + layout.offset[axis], 8, layout.big))) {
                    continue;
                }
                if (std::isfinite(plyLoadValue(at + layout.offset[axis], PlyType::Double, layout.big))) {
                    return fail("a vertex coordinate is beyond the range of single precision");
                }
            }
        }
        return fail("a vertex coordinate is not finite");
    }
    Advance(progress, layout.body + vertexCount * layout.stride);

    std::unique_ptr<Objects::Node> node(new Objects::Node(Objects::MeshIndexType32, 15));
    node->name = Objects::ZvmBasicString<wchar_t>(L"Material_0");
    Objects::RawMesh& mesh = node->mesh;
    const std::size_t faceBytes = size - layout.body - vertexCount * layout.stride;
    const std::size_t triangleBytes = layout.triangle.size();
    const std::size_t faceCount = std::min<std::size_t>(std::size_t(layout.faces), faceBytes / triangleBytes);
    std::size_t kept = 0;
    const std::size_t facesAt = layout.body + vertexCount * layout.stride;
    VertexExtras extras;
    if (layout.normalSize[0]) {
        extras.normals.resize(vertexCount);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, vertexCount, 1 << 14), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t v = r.begin(); v < r.end(); ++v) {
                const unsigned char* at = vertices + v * layout.stride;
                extras.normals[v] = Objects::Vector3<float>(
                    plyLoadReal(at + layout.normalOffset[0], layout.normalSize[0], layout.big),
                    plyLoadReal(at + layout.normalOffset[1], layout.normalSize[1], layout.big),
                    plyLoadReal(at + layout.normalOffset[2], layout.normalSize[2], layout.big));
            }
        });
    }
    if (layout.colour[0]) {
        extras.colours.resize(vertexCount);
        for (std::size_t v = 0; v < vertexCount; ++v) {
            const unsigned char* at = vertices + v * layout.stride;
            extras.colours[v] = 0xFF000000u | (unsigned(at[layout.colourOffset[0]]) << 16) |
                                (unsigned(at[layout.colourOffset[1]]) << 8) | unsigned(at[layout.colourOffset[2]]);
        }
    }
    const FixedResult fixed = readFixedTriangles(file, layout, facesAt, points, extras, mesh, kept, progress);
    if (fixed == FixedResult::NotHandled) {
        return PlyDirectResult::NotHandled;
    }
    if (fixed == FixedResult::NotFixed) {
        mesh.reservePositions(std::min(vertexCount, faceCount * 3));
        mesh.reserveIndices(faceCount * 3);
        const PlyDirectResult read = readRecords(file, layout, facesAt, points, extras, mesh, kept, progress);
        if (read == PlyDirectResult::Failed) {
            return fail("the file ends early");
        }
        if (read != PlyDirectResult::Read) {
            return read;
        }
        Advance(progress, size); // the records were welded as they were read

    }

    if (file.cut()) {
        return fail("the file was shortened while it was read");
    }
    if (kept == 0) {
        return fail("no face of the file could be read");
    }

    std::unique_ptr<Objects::Model> result(new Objects::Model);
    const std::wstring widePath = widePathOf(path);
    if (!widePath.empty()) {
        result->modelName(widePath.c_str());
    }
    Objects::RawMaterial material;
    material.materialName(L"Material_0");
    result->materials.push_back(material);
    node->CalculateBoundingBox();
    Objects::Box<double> extents;
    extents.includeBox(node->bounds);
    result->groups.push_back(node.release());
    extents.makeCube();
    result->extents = extents;
    result->nodeCount = 1;
    model = result.release();
    return PlyDirectResult::Read;
}

} // namespace Topology
} // namespace Zenthor
