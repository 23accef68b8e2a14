#include "tools/converter/vskOctree.h"

#include "tools/converter/Util.h"
#include "topology/OpenMeshUtility.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

using namespace Zenthor::Objects;
using Zenthor::IO::PackagePtr;

namespace {

// One triangle's three corners, moved as a unit while a cell's array is reordered.
struct Corners {
    std::uint32_t index[3];
};

Corners LoadCorners(const std::uint32_t* at)
{
    Corners t;
    std::memcpy(t.index, at, sizeof t.index);
    return t;
}

void StoreCorners(std::uint32_t* at, const Corners& t) { std::memcpy(at, t.index, sizeof t.index); }

// Triangles a split first orders within blocks of this many; the blocks are then interleaved.
constexpr std::size_t kSplitBlock = 4096;
// Octant ranges plus the triangles of no octant.
constexpr int kSplitBuckets = 9;

// Gives back the memory pages wholly inside a range of the tree's array that no cell reads
// again (a leaf's triangles once copied into its own arrays); pages shared with a neighbour
// stay. The tree's array then keeps only the cells still to be written.
void ReleaseTriangles(std::uint32_t* triangles, std::size_t indexCount)
{
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(triangles) + page - 1) / page * page;
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(triangles + indexCount) / page * page;
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// Holds a gate's share for one scope.
class GateHold {
public:
    GateHold(CellMemoryGate* gate, std::size_t bytes) : mGate(gate), mBytes(bytes)
    {
        if (mGate)
            mGate->acquire(mBytes);
    }
    ~GateHold()
    {
        if (!mGate)
            return;
        // Freed memory stays in the allocating thread's arena, so every worker would keep a
        // cell's worth: give the free pages back before the next cell takes this share. (Under
        // the address sanitizer the C library's allocator holds nothing of ours.)
#ifndef __SANITIZE_ADDRESS__
        malloc_trim(0);
#endif
        mGate->release(mBytes);
    }
    GateHold(const GateHold&) = delete;
    GateHold& operator=(const GateHold&) = delete;

private:
    CellMemoryGate* mGate;
    std::size_t mBytes;
};

} // namespace

std::size_t CellMemoryGate::BudgetFor(std::size_t modelBytes, std::size_t workers)
{
    const std::size_t largestCell = vskOctreeNode::kMaxIndices / 3 * kBytesPerTriangle;
    return std::max(modelBytes, std::max<std::size_t>(workers, 1) * largestCell);
}

void CellMemoryGate::acquire(std::size_t bytes)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mFreed.wait(lock, [&] { return mInFlight == 0 || mUsed + bytes <= mBudget; });
    ++mInFlight;
    mUsed += bytes;
    mPeak = std::max(mPeak, mUsed);
}

void CellMemoryGate::release(std::size_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        --mInFlight;
        mUsed -= bytes;
    }
    mFreed.notify_all();
}

std::size_t CellMemoryGate::peak() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPeak;
}

struct BorderStage::Tasks {
    tbb::task_group group;
};

BorderStage::BorderStage(std::size_t cells, std::function<void()> whenAll)
    : mOpen(std::int64_t(cells)), mWhenAll(std::move(whenAll)), mTasks(new Tasks)
{
    if (cells == 0)
        done();
}

BorderStage::~BorderStage() { mTasks->group.wait(); }

void BorderStage::done()
{
    if (mOpen.fetch_sub(1) > 1)
        return;
    if (!mStarted.exchange(true))
        mTasks->group.run([this] { mWhenAll(); });
}

void BorderStage::finish()
{
    mTasks->group.wait();
    if (!mStarted.exchange(true))
        mWhenAll();
}

void CellQueue::push(vskOctreeNode* cell)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCells.push_back(cell);
}

std::size_t CellQueue::size() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCells.size();
}

void CellQueue::run(PackagePtr package, CellMemoryGate* gate, BorderStage* stage)
{
    std::vector<vskOctreeNode*> cells;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        cells.swap(mCells);
    }
    // The time a cell takes grows with its triangles: the largest go first, so the last to
    // start are the shortest. Equal sizes keep the order of their cell addresses.
    std::sort(cells.begin(), cells.end(), [](const vskOctreeNode* a, const vskOctreeNode* b) {
        if (a->indices.size() != b->indices.size())
            return a->indices.size() > b->indices.size();
        return a->address < b->address;
    });
    std::atomic<std::size_t> next(0);
    auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < cells.size(); i = next.fetch_add(1)) {
            vskOctreeNode& cell = *cells[i];
            const GateHold hold(gate, cell.indices.size() / 3 * CellMemoryGate::kBytesPerTriangle);
            cell.stage = stage;
            cell.serializeNode(cell.name, package);
            cell.stage = nullptr;
        }
    };
    // One loop per worker, each taking the next cell in order when it is free.
    tbb::task_group loops;
    const int workers = std::max(1, tbb::this_task_arena::max_concurrency());
    for (int w = 1; w < workers; ++w)
        loops.run(work);
    loops.run_and_wait(work);
}

int vskOctreeNode::OctantOf(const Box<float> (&boxes)[8], const Vector3<float> (&corners)[3])
{
    int oneCorner = -1;
    int nearest = 0;
    float nearestDistance = std::numeric_limits<float>::max();
    const Vector3<float> centroid((corners[0].x + corners[1].x + corners[2].x) / 3.0f,
                                  (corners[0].y + corners[1].y + corners[2].y) / 3.0f,
                                  (corners[0].z + corners[1].z + corners[2].z) / 3.0f);
    for (int i = 0; i < 8; ++i) {
        const int inside = boxes[i].intersectsWith(corners);
        if (inside >= 2)
            return i;
        if (inside == 1) {
            oneCorner = i;
        } else if (oneCorner < 0) {
            const Vector3<float> c = boxes[i].center();
            const float dx = c.x - centroid.x, dy = c.y - centroid.y, dz = c.z - centroid.z;
            const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (distance < nearestDistance) {
                nearestDistance = distance;
                nearest = i;
            }
        }
    }
    return oneCorner >= 0 ? oneCorner : nearest;
}

std::array<std::size_t, 8> vskOctreeNode::SplitInPlace(std::uint32_t* triangles, std::size_t indexCount,
                                                        const Box<float> (&boxes)[8], const Vector3<float>* positions,
                                                        std::size_t positionCount, ConversionContext* counted)
{
    // A stable counting sort in two passes. First every block of kSplitBlock triangles is
    // ordered by bucket on its own, through a buffer of one block. Then the whole array is
    // permuted along its cycles: the destination of any slot follows from the block's bucket
    // counts, and one bit per triangle marks the slots already filled.
    const std::size_t count = triangles ? indexCount / 3 : 0;
    const std::size_t blocks = (count + kSplitBlock - 1) / kSplitBlock;
    typedef std::array<std::size_t, kSplitBuckets> Counts;
    std::vector<Counts> perBlock(blocks);

    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 8), [&](const tbb::blocked_range<std::size_t>& range) {
        std::vector<Corners> buffer(std::min(kSplitBlock, count));
        std::uint8_t bucket[kSplitBlock];
        for (std::size_t block = range.begin(); block != range.end(); ++block) {
            const std::size_t first = block * kSplitBlock, size = std::min(kSplitBlock, count - first);
            Counts& counts = perBlock[block];
            counts.fill(0);
            for (std::size_t i = 0; i < size; ++i) {
                const Corners t = LoadCorners(triangles + 3 * (first + i));
                int b = kSplitBuckets - 1; // names a vertex the source does not have
                if (t.index[0] < positionCount && t.index[1] < positionCount && t.index[2] < positionCount) {
                    const Vector3<float> corners[3] = {positions[t.index[0]], positions[t.index[1]],
                                                       positions[t.index[2]]};
                    b = OctantOf(boxes, corners);
                }
                bucket[i] = std::uint8_t(b);
                ++counts[b];
            }
            std::size_t at[kSplitBuckets];
            for (std::size_t b = 0, sum = 0; b < kSplitBuckets; sum += counts[b], ++b)
                at[b] = sum;
            for (std::size_t i = 0; i < size; ++i)
                buffer[at[bucket[i]]++] = LoadCorners(triangles + 3 * (first + i));
            for (std::size_t i = 0; i < size; ++i)
                StoreCorners(triangles + 3 * (first + i), buffer[i]);
        }
        // Each pass moves half of a level's work.
        if (counted)
            ZvmConverterUtil::FacesSplit(*counted, (std::min(count, range.end() * kSplitBlock) - range.begin() * kSplitBlock) / 2);
    });

    // Where each bucket starts in the result, then where each block's share of it goes (target)
    // and where that share now lies within the block (source).
    Counts start{};
    for (const Counts& counts : perBlock)
        for (int b = 0; b < kSplitBuckets; ++b)
            start[b] += counts[b];
    for (std::size_t b = 0, sum = 0; b < kSplitBuckets; ++b) {
        const std::size_t size = start[b];
        start[b] = sum;
        sum += size;
    }
    std::vector<Counts> target(blocks), source(blocks);
    Counts next = start;
    for (std::size_t block = 0; block < blocks; ++block)
        for (std::size_t b = 0, at = block * kSplitBlock; b < kSplitBuckets; at += perBlock[block][b], ++b) {
            target[block][b] = next[b];
            source[block][b] = at;
            next[b] += perBlock[block][b];
        }
    auto destination = [&](std::size_t slot) {
        const std::size_t block = slot / kSplitBlock;
        int b = kSplitBuckets - 1;
        while (slot < source[block][b])
            --b;
        return target[block][b] + (slot - source[block][b]);
    };
    // Cycles are followed on every thread at once. A slot's bit is claimed by the one thread
    // that takes its triangle away, after reading it; a thread whose claim finds the bit set
    // writes its triangle there (the slot's own is already carried on) and looks for another
    // start. Slots are read and written through atomic words, so a read that loses the claim
    // is no race.
    std::vector<std::atomic<std::uint64_t>> taken((count + 63) / 64);
    for (auto& word : taken)
        word.store(0, std::memory_order_relaxed);
    auto load = [&](std::size_t slot) {
        Corners t;
        for (int k = 0; k < 3; ++k)
            t.index[k] = __atomic_load_n(triangles + 3 * slot + k, __ATOMIC_RELAXED);
        return t;
    };
    auto store = [&](std::size_t slot, const Corners& t) {
        for (int k = 0; k < 3; ++k)
            __atomic_store_n(triangles + 3 * slot + k, t.index[k], __ATOMIC_RELAXED);
    };
    auto claim = [&](std::size_t slot) {
        const std::uint64_t bit = std::uint64_t(1) << (slot % 64);
        return (taken[slot / 64].fetch_or(bit, std::memory_order_acq_rel) & bit) == 0;
    };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1 << 16), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t slot = range.begin(); slot != range.end(); ++slot) {
            if (taken[slot / 64].load(std::memory_order_relaxed) >> (slot % 64) & 1)
                continue;
            Corners carried = load(slot);
            if (!claim(slot))
                continue;
            std::size_t from = slot;
            for (;;) {
                const std::size_t to = destination(from);
                const Corners displaced = load(to);
                const bool mine = claim(to);
                store(to, carried);
                if (!mine)
                    break;
                carried = displaced;
                from = to;
            }
        }
        if (counted)
            ZvmConverterUtil::FacesSplit(*counted, (range.end() - range.begin()) / 2);
    });

    std::array<std::size_t, 8> ends;
    for (int b = 0; b < 8; ++b)
        ends[b] = 3 * start[b + 1];
    return ends;
}

vskOctreeNode::vskOctreeNode(vskOctreeNode* parentNode, const Box<double>& cell, std::uint32_t* triangles,
                             std::size_t indexCount, const Source& source, const std::wstring& nodeName,
                             PackagePtr package, std::uint8_t code,
                             Zenthor::Algorithm::ZvmBorderInfoBuilder* borderBuilder, CellMemoryGate* memoryGate,
                             CellQueue* cellQueue, ConversionContext* conversion)
    : box(cell), parent(parentNode), name(nodeName), builder(borderBuilder), gate(memoryGate), queue(cellQueue),
      context(conversion)
{
    UpdateAddresscode(parent, code);
    build(triangles, indexCount, source, package);
}

void vskOctreeNode::build(std::uint32_t* triangles, std::size_t indexCount, const Source& source, PackagePtr package)
{
    if (!triangles || indexCount == 0)
        return;
    if (indexCount <= kMaxIndices) {
        // The cell's share is taken before its arrays are copied, so a cell waiting for the
        // gate holds nothing; a cell that turns out too large gives it back before it splits.
        // A queued cell takes its share when the queue runs it.
        const GateHold hold(queue ? nullptr : gate, indexCount / 3 * CellMemoryGate::kBytesPerTriangle);
        if (copyMesh(triangles, indexCount, source, name, package)) {
            if (queue && context)
                ZvmConverterUtil::FacesPlaced(*context, indexCount / 3);
            return;
        }
    }
    if (depth >= kMaxDepth) {
        // No split separates these triangles (for instance many in one point).
        storeInPieces(triangles, indexCount, source, package);
        if (queue && context)
            ZvmConverterUtil::FacesPlaced(*context, indexCount / 3);
        return;
    }

    const std::vector<Box<double>> boxes = ZvmConverterUtil::SplitBox(box);
    Box<float> floatBoxes[8];
    for (int i = 0; i < 8; ++i)
        floatBoxes[i] = GetBoxf(boxes[i]);
    const std::array<std::size_t, 8> ends =
        SplitInPlace(triangles, indexCount, floatBoxes, source.positions, source.positionCount, queue ? context : nullptr);

    children.assign(8, nullptr);
    tbb::parallel_for(tbb::blocked_range<int>(0, 8, 1), [&](const tbb::blocked_range<int>& range) {
        for (int i = range.begin(); i != range.end(); ++i) {
            const std::size_t first = i == 0 ? 0 : ends[i - 1];
            children[i] = new vskOctreeNode(this, boxes[i], triangles + first, ends[i] - first, source, name, package,
                                            std::uint8_t(i + 1), builder, gate, queue, context);
        }
    }, tbb::auto_partitioner());
}

vskOctreeNode::~vskOctreeNode()
{
    for (vskOctreeNode* child : children)
        delete child;
}

void vskOctreeNode::clearArrays()
{
    std::vector<std::uint16_t>().swap(indices);
    std::vector<Vector3<float>>().swap(positions);
    std::vector<Vector3<float>>().swap(normals);
    std::vector<Vector2<float>>().swap(textureCoords);
}

std::size_t vskOctreeNode::copyRun(const std::uint32_t* source, std::size_t indexCount, std::size_t first,
                                   const Source& from, bool stopAtLimit, bool& overflow)
{
    std::unordered_map<std::uint32_t, std::uint16_t> local;
    const std::size_t count = from.positionCount;
    // A cell's vertices number about half its triangles; at most one mesh's worth is kept.
    const std::size_t expected = std::min<std::size_t>((indexCount - std::min(first, indexCount)) / 6 + 16,
                                                       kMaxVertices + 1);
    local.reserve(expected);
    positions.reserve(positions.size() + expected);
    normals.reserve(normals.size() + expected);
    if (from.textureCoordCount)
        textureCoords.reserve(textureCoords.size() + expected);
    indices.reserve(indices.size() + std::min(indexCount - std::min(first, indexCount), kMaxIndices));
    overflow = false;
    std::size_t t = first;
    for (; t + 2 < indexCount; t += 3) {
        const std::uint32_t corner[3] = {source[t], source[t + 1], source[t + 2]};
        if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2])
            continue; // counted and named by the writer's caller
        if (corner[0] >= count || corner[1] >= count || corner[2] >= count)
            continue;
        int fresh = 0;
        for (std::uint32_t index : corner)
            fresh += local.count(index) ? 0 : 1;
        if (positions.size() + fresh > kMaxVertices || (stopAtLimit && indices.size() + 3 > kMaxIndices)) {
            overflow = true;
            break;
        }
        for (std::uint32_t index : corner) {
            auto found = local.find(index);
            if (found != local.end()) {
                indices.push_back(found->second);
                continue;
            }
            const std::uint16_t next = std::uint16_t(positions.size());
            positions.push_back(from.positions[index]);
            normals.push_back(index < from.normalCount ? from.normals[index] : Vector3<float>());
            if (from.textureCoordCount)
                textureCoords.push_back(index < from.textureCoordCount ? from.textureCoords[index]
                                                                       : from.textureCoords[from.textureCoordCount - 1]);
            local.emplace(index, next);
            indices.push_back(next);
        }
    }
    return t;
}

bool vskOctreeNode::copyMesh(std::uint32_t* source, std::size_t indexCount, const Source& from,
                             const std::wstring& nodeName, PackagePtr package)
{
    clearArrays();
    bool overflow = false;
    copyRun(source, indexCount, 0, from, false, overflow);
    if (overflow) {
        clearArrays();
        return false;
    }
    ReleaseTriangles(source, indexCount);
    if (queue)
        queue->push(this);
    else
        serializeNode(nodeName, package);
    return true;
}

void vskOctreeNode::storeInPieces(const std::uint32_t* source, std::size_t indexCount, const Source& from,
                                  PackagePtr package)
{
    std::size_t first = 0;
    while (first + 2 < indexCount) {
        const GateHold hold(gate, std::min(indexCount - first, kMaxIndices) / 3 * CellMemoryGate::kBytesPerTriangle);
        clearArrays();
        bool full = false;
        const std::size_t next = copyRun(source, indexCount, first, from, true, full);
        if (!indices.empty())
            serializeNode(name, package); // each piece is a node of its own identity
        clearArrays();
        if (next == first)
            break; // cannot happen: one triangle always fits an empty mesh
        first = next;
    }
}

void vskOctreeNode::UpdateAddresscode(vskOctreeNode* parentNode, std::uint8_t code)
{
    if (parentNode) {
        depth = parentNode->depth + 1;
        address = parentNode->address;
        address.push_back(code);
    } else {
        depth = 0;
        address.clear();
    }
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i])
            children[i]->UpdateAddresscode(this, std::uint8_t(i + 1));
}

std::uint64_t vskOctreeNode::CreateOMTopology(Mesh& mesh)
{
    mesh.request_vertex_status();
    mesh.request_halfedge_status();
    mesh.request_edge_status();
    mesh.request_face_status();
    mesh.request_vertex_normals();
    const bool withTexture = !textureCoords.empty();
    if (withTexture)
        mesh.request_vertex_texcoords2D();
    // A closed triangle mesh has three edges for every two faces, an open patch a few more.
    mesh.reserve(positions.size(), indices.size() / 2 + positions.size() / 8 + 16, indices.size() / 3);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Vector3<float>& p = positions[i];
        const Mesh::VertexHandle v = mesh.add_vertex(Mesh::Point(p.x, p.y, p.z));
        if (i < normals.size())
            mesh.set_normal(v, Mesh::Normal(normals[i].x, normals[i].y, normals[i].z));
        if (withTexture && i < textureCoords.size())
            mesh.set_texcoord2D(v, Mesh::TexCoord2D(textureCoords[i].x, textureCoords[i].y));
    }
    // Refused faces are counted; the mesh's own line for each would only repeat that.
    Zenthor::Topology::QuietOpenMesh quiet;
    std::uint64_t refused = 0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
        refused += mesh.add_face(Mesh::VertexHandle(indices[t]), Mesh::VertexHandle(indices[t + 1]),
                                 Mesh::VertexHandle(indices[t + 2]))
                           .is_valid()
                       ? 0
                       : 1;
    return refused;
}

bool vskOctreeNode::serializeMesh(Mesh& mesh, PackagePtr package)
{
    std::vector<std::uint16_t> meshIndices;
    std::vector<Vector3<float>> meshPositions, meshNormals;
    std::vector<Vector2<float>> meshTextureCoords;
    std::vector<int> compact(mesh.n_vertices(), -1);
    const bool withNormals = mesh.has_vertex_normals();
    const bool withTexture = mesh.has_vertex_texcoords2D();
    const std::size_t faces = Zenthor::Topology::OpenMeshUtility::GetFaceCount(mesh);
    const std::size_t vertices = std::min<std::size_t>(mesh.n_vertices(), 3 * faces);
    meshIndices.reserve(3 * faces);
    meshPositions.reserve(vertices);
    if (withNormals)
        meshNormals.reserve(vertices);
    if (withTexture)
        meshTextureCoords.reserve(vertices);
    for (Mesh::FaceIter f = mesh.faces_begin(); f != mesh.faces_end(); ++f) {
        if (mesh.status(*f).deleted())
            continue;
        for (Mesh::FaceVertexIter fv = mesh.fv_iter(*f); fv.is_valid(); ++fv) {
            int& slot = compact[fv->idx()];
            if (slot < 0) {
                slot = int(meshPositions.size());
                const Mesh::Point& p = mesh.point(*fv);
                meshPositions.emplace_back(p[0], p[1], p[2]);
                if (withNormals) {
                    const Mesh::Normal& n = mesh.normal(*fv);
                    meshNormals.emplace_back(n[0], n[1], n[2]);
                }
                if (withTexture) {
                    const Mesh::TexCoord2D& uv = mesh.texcoord2D(*fv);
                    meshTextureCoords.emplace_back(uv[0], uv[1]);
                }
            }
            meshIndices.push_back(std::uint16_t(slot));
        }
    }
    return ZvmConverterUtil::SerializeOctreeNode(this, meshIndices, meshPositions, meshNormals, meshTextureCoords,
                                                 package);
}

std::size_t vskOctreeNode::decimateMesh(Decimater& decimater, std::size_t collapses)
{
    const std::size_t done = decimater.decimate(collapses);
    decimater.mesh().delete_isolated_vertices();
    return done;
}

void vskOctreeNode::serializeNode(const std::wstring& nodeName, PackagePtr package)
{
    identity = ZVUUID();
    lodLevel = 15;
    name = nodeName;
    if (!ZvmConverterUtil::SerializeOctreeNode(this, package)) {
        clearArrays();
        if (stage)
            stage->done();
        return;
    }
    ++context->nodesWritten;

    const std::size_t faces = indices.size() / 3;
    Mesh mesh;
    const std::uint64_t refused = CreateOMTopology(mesh);
    // The half-edge mesh holds everything from here on; the written arrays go back first.
    clearArrays();
    mesh.delete_isolated_vertices();
    if (builder)
        builder->ProcessNode(&mesh, identity);
    // The border table can be built while this cell and the others decimate.
    if (stage)
        stage->done();

    if (context->generateLODs) {
        const float ratio = float(faces) / 12.0f;
        const double e = ratio > 0.0f ? std::ceil(double(std::log(ratio)) / std::log(4.0)) : 0.0;

        Decimater decimater(mesh);
        Zenthor::Topology::ZvmQuadricModule::Handle quadric;
        if (decimater.add(quadric) && decimater.initialize()) {
            // The cell's mesh is not moved to huge pages: the kernel copies every collapsed
            // page under the process's one memory-map lock, which stalls the faults and
            // allocations of every other cell being decimated meanwhile.
            // One pass over a cell's vertices: the cells themselves already run in parallel.
            std::uint64_t border = 0;
            for (const Mesh::VertexHandle v : mesh.vertices()) {
                if (mesh.status(v).deleted())
                    continue;
                const Mesh::HalfedgeHandle h = mesh.halfedge_handle(v);
                if (!h.is_valid() || !mesh.face_handle(h).is_valid()) {
                    mesh.status(v).set_locked(true);
                    ++border;
                }
            }
            const double B = double(border);
            const int firstLevel = e <= 15.0 ? int(e) - 1 : 14;
            for (int level = firstLevel; level >= 2; --level) {
                const std::uint64_t F = Zenthor::Topology::OpenMeshUtility::GetFaceCount(mesh);
                const std::uint64_t V = Zenthor::Topology::OpenMeshUtility::GetVertexCount(mesh);
                if (V == 0)
                    break;
                const std::uint64_t base = std::uint64_t(12.0 * std::pow(4.0, level));
                // A cell already below the level's base keeps all its faces: the difference never wraps.
                const std::uint64_t above = F > base ? F - base : 0;
                const std::uint64_t target = std::uint64_t(float(base) + float(above) * float(B / double(V)));
                if (level < firstLevel && target > F / 2)
                    break;
                if (target >= F)
                    break;
                const std::size_t collapses = std::size_t((F - target) / 2);
                if (collapses == 0)
                    break;
                const std::size_t done = decimater.decimate(collapses);
                if (done == 0)
                    break;
                lodLevel = std::uint16_t(level);
                serializeMesh(mesh, package);
                if (done < collapses)
                    break;
            }
        }
        mesh.clear();
        // The faces the mesh refused are stored at full resolution only.
        if (lodLevel < 15)
            context->refusedFaces += refused;
    }
    clearArrays();
    ZvmConverterUtil::CellDone(*context, faces);
}
