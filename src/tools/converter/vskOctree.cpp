#include "tools/converter/vskOctree.h"

#include "tools/converter/Util.h"
#include "topology/HalfedgeArrays.h"
#include "topology/OpenMeshUtility.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

using namespace Zenthor::Objects;
using Zenthor::IO::PackagePtr;
using Zenthor::Topology::HalfedgeArrays;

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
        // A cell's large arrays went back to the system when freed (the converter's allocator
        // maps them on their own); its small ones stay in the worker's heap for the next cell.
        if (mGate)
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

namespace {

std::uint64_t Mix(std::uint64_t x)
{
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t PositionKey(const SharedBorders::Position& p)
{
    return Mix(Mix(Mix(p[0] + 0x9E3779B97F4A7C15ull) ^ p[1]) ^ p[2]);
}

// One number for an unordered pair of positions, never 0: equal pairs cancel in a xor.
std::uint64_t PairKey(const SharedBorders::Position& a, const SharedBorders::Position& b)
{
    const std::uint64_t x = PositionKey(a), y = PositionKey(b);
    return Mix(std::min(x, y) * 31 + std::max(x, y)) | 1u;
}

} // namespace

SharedBorders::Position SharedBorders::At(float x, float y, float z)
{
    const float xyz[3] = {x, y, z};
    Position p;
    std::memcpy(p.data(), xyz, sizeof xyz);
    return p;
}

SharedBorders::Report SharedBorders::Passed(const Position& vertex, const Position& previous, const Position& next)
{
    return Report{vertex, 1, PairKey(previous, next)};
}

SharedBorders::Report SharedBorders::Tangled(const Position& vertex) { return Report{vertex, 3, 0}; }

void SharedBorders::add(const std::vector<Report>& reports)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mReports.insert(mReports.end(), reports.begin(), reports.end());
}

void SharedBorders::settle()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Reports of one position are summed, in any order: they need not keep the order they came in.
    tbb::parallel_sort(mReports.begin(), mReports.end(), [](const Report& a, const Report& b) { return a.at < b.at; });
    std::size_t out = 0;
    for (std::size_t i = 0; i < mReports.size();) {
        Report sum = mReports[i];
        std::size_t j = i + 1;
        for (; j < mReports.size() && mReports[j].at == sum.at; ++j) {
            sum.cells += mReports[j].cells;
            sum.pair ^= mReports[j].pair;
        }
        const bool movable = sum.cells == 1 || (sum.cells == 2 && sum.pair == 0);
        if (movable)
            mReports[out++] = sum;
        i = j;
    }
    mReports.resize(out);
    mReports.shrink_to_fit();
    mSettled = true;
}

bool SharedBorders::mayMove(const Position& vertex) const
{
    if (!mSettled)
        return false;
    const auto at = std::lower_bound(mReports.begin(), mReports.end(), vertex,
                                     [](const Report& r, const Position& p) { return r.at < p; });
    return at != mReports.end() && at->at == vertex;
}

BorderStage::BorderStage(std::size_t cells, std::function<void()> whenAll)
    : mOpen(std::int64_t(cells)), mWhenAll(std::move(whenAll))
{
    if (cells == 0)
        done();
}

void BorderStage::done()
{
    if (mOpen.fetch_sub(1) > 1)
        return;
    // On the reporting thread: a task of its own would wait for a worker to run out of cells,
    // after the last cell has begun.
    if (!mStarted.exchange(true))
        mWhenAll();
}

void BorderStage::finish()
{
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

void CellQueue::run(PackagePtr package, CellMemoryGate* gate, BorderStage* stage, SharedBorders* borders)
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
    // One loop per worker, each taking the next cell in order when it is free.
    const int workers = std::max(1, tbb::this_task_arena::max_concurrency());
    auto everyCell = [&](CellMemoryGate* held, std::size_t first, std::size_t last,
                         const std::function<void(vskOctreeNode&)>& step) {
        if (first >= last)
            return;
        std::atomic<std::size_t> next(first);
        auto work = [&] {
            for (std::size_t i = next.fetch_add(1); i < last; i = next.fetch_add(1)) {
                vskOctreeNode& cell = *cells[i];
                const GateHold hold(held, cell.indices.size() / 3 * CellMemoryGate::kBytesPerTriangle);
                step(cell);
            }
        };
        tbb::task_group loops;
        for (int w = 1; w < workers; ++w)
            loops.run(work);
        loops.run_and_wait(work);
    };
    // Every cell reported its shared border when it was queued.
    if (borders)
        borders->settle();
    // The cells that start last give their border vertices first, so that the border table
    // is built beside the last cells' reduced levels instead of after the last cell begins:
    // they hold a sixth of the faces (at least four cells per worker), whose decimation takes
    // about as long as the table on one thread. Their meshes are built once more later: a small
    // cost beside their decimation.
    const bool decimating = !cells.empty() && cells.front()->context && cells.front()->context->generateLODs;
    std::size_t early = 0;
    if (stage && decimating) {
        std::size_t faces = 0, lastFaces = 0;
        for (const vskOctreeNode* cell : cells)
            faces += cell->indices.size() / 3;
        while (early < cells.size() && (early < std::size_t(4 * workers) || 6 * lastFaces < faces))
            lastFaces += cells[cells.size() - 1 - early++]->indices.size() / 3;
    }
    everyCell(gate, cells.size() - early, cells.size(), [&](vskOctreeNode& cell) {
        cell.stage = stage;
        cell.giveBorderEarly();
        cell.stage = nullptr;
    });
    everyCell(gate, 0, cells.size(), [&](vskOctreeNode& cell) {
        cell.stage = stage;
        cell.serializeNode(cell.name, package);
        cell.stage = nullptr;
    });
}

int vskOctreeNode::OctantOf(const Box<float> (&boxes)[8], const Vector3<float> (&corners)[3])
{
    int oneCorner = -1;
    int nearest = 0;
    float nearestDistance = std::numeric_limits<float>::max();
    const Vector3<float> centroid((corners[0].x + corners[1].x + corners[2].x) / 3.0f,
                                  (corners[0].y + corners[1].y + corners[2].y) / 3.0f,
                                  (corners[0].z + corners[1].z + corners[2].z) / 3.0f);
    // The box's own tests, inline: every triangle is placed once at every level of the tree.
    const auto contains = [](const Vector3<float>& lo, const Vector3<float>& hi, const Vector3<float>& p) {
        return lo.x <= p.x && p.x <= hi.x && lo.y <= p.y && p.y <= hi.y && lo.z <= p.z && p.z <= hi.z;
    };
    for (int i = 0; i < 8; ++i) {
        const Vector3<float>& lo = boxes[i].minimum();
        const Vector3<float>& hi = boxes[i].maximum();
        const int inside = (contains(lo, hi, corners[0]) ? 1 : 0) + (contains(lo, hi, corners[1]) ? 1 : 0) +
                           (contains(lo, hi, corners[2]) ? 1 : 0);
        if (inside >= 2)
            return i;
        if (inside == 1) {
            oneCorner = i;
        } else if (oneCorner < 0) {
            const Vector3<float> c((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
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

vskOctreeNode::OctantFinder::OctantFinder(const Box<float> (&boxes)[8]) : m_boxes(&boxes)
{
    for (int axis = 0; axis < 3; ++axis) {
        int& count = m_intervals[axis];
        count = 0;
        for (int i = 0; i < 8; ++i) {
            const float low = boxes[i].minimum()[axis], high = boxes[i].maximum()[axis];
            int k = 0;
            while (k < count && !(m_low[axis][k] == low && m_high[axis][k] == high))
                ++k;
            if (k == count) {
                m_low[axis][k] = low;
                m_high[axis][k] = high;
                m_members[axis][k] = 0;
                ++count;
            }
            m_members[axis][k] |= 1u << i;
        }
    }
    m_halves = m_intervals[0] == 2 && m_intervals[1] == 2 && m_intervals[2] == 2;
    for (int k = 0; k < 2; ++k) {
        for (int axis = 0; axis < 3; ++axis) {
            m_halfLow[k][axis] = m_halves ? m_low[axis][k] : 0.0f;
            m_halfHigh[k][axis] = m_halves ? m_high[axis][k] : 0.0f;
            m_halfMembers[k][axis] = m_halves ? std::int32_t(m_members[axis][k]) : 0;
        }
        m_halfLow[k][3] = -std::numeric_limits<float>::infinity();
        m_halfHigh[k][3] = std::numeric_limits<float>::infinity();
        m_halfMembers[k][3] = 0xFF;
    }
}

__attribute__((always_inline)) inline std::uint32_t vskOctreeNode::OctantFinder::boxesHolding(const Vector3<float>& p) const
{
    // The box tests of OctantOf, lo <= p <= hi on every axis, one interval at a time.
    std::uint32_t held = 0xFFu;
    for (int axis = 0; axis < 3; ++axis) {
        const float v = p[axis];
        std::uint32_t onAxis = 0;
        for (int k = 0; k < m_intervals[axis]; ++k)
            onAxis |= (m_low[axis][k] <= v && v <= m_high[axis][k]) ? m_members[axis][k] : 0u;
        held &= onAxis;
    }
    return held;
}

namespace {
typedef float Lanes __attribute__((vector_size(16)));
typedef std::int32_t Masks __attribute__((vector_size(16)));
template <class T, class Array>
T LoadLanes(const Array& from)
{
    T lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}
} // namespace

__attribute__((always_inline)) inline std::uint32_t vskOctreeNode::OctantFinder::halvesHolding(const Vector3<float>& p) const
{
    // The same tests on the three axes at once, for both intervals of each.
    const Lanes v = {p.x, p.y, p.z, 0.0f};
    const Masks in0 = (LoadLanes<Lanes>(m_halfLow[0]) <= v) & (v <= LoadLanes<Lanes>(m_halfHigh[0]));
    const Masks in1 = (LoadLanes<Lanes>(m_halfLow[1]) <= v) & (v <= LoadLanes<Lanes>(m_halfHigh[1]));
    const Masks on = (in0 & LoadLanes<Masks>(m_halfMembers[0])) | (in1 & LoadLanes<Masks>(m_halfMembers[1]));
    return std::uint32_t(on[0] & on[1] & on[2]);
}

template <bool kHalves>
__attribute__((always_inline)) inline int vskOctreeNode::OctantFinder::find(const Vector3<float> (&corners)[3]) const
{
    const auto holding = [this](const Vector3<float>& p) { return kHalves ? halvesHolding(p) : boxesHolding(p); };
    const std::uint32_t a = holding(corners[0]), b = holding(corners[1]), c = holding(corners[2]);
    // The first box of two or three corners.
    const std::uint32_t two = (a & b) | (a & c) | (b & c);
    if (two)
        return __builtin_ctz(two);
    // Else the last of one.
    const std::uint32_t one = a | b | c;
    if (one)
        return 31 - __builtin_clz(one);
    return OctantOf(*m_boxes, corners);
}

int vskOctreeNode::OctantFinder::operator()(const Vector3<float> (&corners)[3]) const
{
    return m_halves ? find<true>(corners) : find<false>(corners);
}

namespace {

// How many triangles of each bucket a block of kSplitBlock triangles holds.
template <int kBuckets>
using BucketCounts = std::array<std::size_t, kBuckets>;

// Orders every block of kSplitBlock triangles by bucket on its own, stable, through a buffer of
// one block; returns each block's bucket counts.
template <int kBuckets, class BucketOf>
std::vector<BucketCounts<kBuckets>> OrderBlocks(std::uint32_t* triangles, std::size_t count, BucketOf&& bucketOf,
                                                ConversionContext* counted)
{
    const std::size_t blocks = (count + kSplitBlock - 1) / kSplitBlock;
    std::vector<BucketCounts<kBuckets>> perBlock(blocks);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 8), [&](const tbb::blocked_range<std::size_t>& range) {
        std::vector<Corners> buffer(std::min(kSplitBlock, count));
        std::uint8_t bucket[kSplitBlock];
        for (std::size_t block = range.begin(); block != range.end(); ++block) {
            const std::size_t first = block * kSplitBlock, size = std::min(kSplitBlock, count - first);
            BucketCounts<kBuckets>& counts = perBlock[block];
            counts.fill(0);
            for (std::size_t i = 0; i < size; ++i) {
                const int b = bucketOf(first + i, LoadCorners(triangles + 3 * (first + i)));
                bucket[i] = std::uint8_t(b);
                ++counts[std::size_t(b)];
            }
            std::size_t at[kBuckets];
            for (std::size_t b = 0, sum = 0; b < std::size_t(kBuckets); sum += counts[b], ++b)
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
    return perBlock;
}

// Where each bucket starts in the result, in triangles, and the count at the end.
template <int kBuckets>
std::array<std::size_t, kBuckets + 1> BucketStarts(const std::vector<BucketCounts<kBuckets>>& perBlock)
{
    std::array<std::size_t, kBuckets + 1> start{};
    for (const BucketCounts<kBuckets>& counts : perBlock)
        for (int b = 0; b < kBuckets; ++b)
            start[std::size_t(b)] += counts[std::size_t(b)];
    for (std::size_t b = 0, sum = 0; b <= std::size_t(kBuckets); ++b) {
        const std::size_t size = b < std::size_t(kBuckets) ? start[b] : 0;
        start[b] = sum;
        sum += size;
    }
    return start;
}

// Where each block's share of each bucket goes in the result (target) and where that share lies
// within the block once the block is ordered (source): the destination of any slot.
template <int kBuckets>
class BlockShares {
public:
    BlockShares(const std::vector<BucketCounts<kBuckets>>& perBlock, const std::array<std::size_t, kBuckets + 1>& start)
        : mTarget(perBlock.size()), mSource(perBlock.size())
    {
        BucketCounts<kBuckets> next;
        std::copy(start.begin(), start.begin() + kBuckets, next.begin());
        for (std::size_t block = 0; block < perBlock.size(); ++block)
            for (std::size_t b = 0, at = 0; b < std::size_t(kBuckets); at += perBlock[block][b], ++b) {
                mTarget[block][b] = next[b];
                mSource[block][b] = std::uint16_t(at);
                next[b] += perBlock[block][b];
            }
    }
    // The last bucket whose share starts at or before the slot: an empty share starts where
    // the next one does.
    std::size_t bucketAt(std::size_t slot) const
    {
        const Offsets& from = mSource[slot / kSplitBlock];
        const std::uint16_t offset = std::uint16_t(slot % kSplitBlock);
        // A binary search without branches to mispredict: `last` stays a share that starts at
        // or before the slot (the first starts at 0), the last such lies within `left` of it.
        std::size_t last = 0, left = std::size_t(kBuckets);
        while (left > 1) {
            const std::size_t half = left / 2;
            last = from[last + half] <= offset ? last + half : last;
            left -= half;
        }
        return last;
    }
    std::size_t destination(std::size_t slot, std::size_t b) const
    {
        const std::size_t block = slot / kSplitBlock;
        return mTarget[block][b] + (slot % kSplitBlock - mSource[block][b]);
    }
    const void* targetOf(std::size_t slot, std::size_t b) const { return &mTarget[slot / kSplitBlock][b]; }
    const void* sourceOf(std::size_t slot) const { return &mSource[slot / kSplitBlock]; }

private:
    // Source offsets are kept within the block, in 16 bits: a block's table is two cache lines.
    static_assert(kSplitBlock <= 0xFFFF, "a share's offset within its block fits 16 bits");
    typedef std::array<std::uint16_t, kBuckets> Offsets;
    std::vector<BucketCounts<kBuckets>> mTarget;
    std::vector<Offsets> mSource;
};

// Moves every triangle of the ordered blocks to its destination along the permutation's cycles,
// on every thread at once. A slot's bit is claimed by the one thread that takes its triangle
// away; a thread whose claim finds the bit set writes its triangle there (the slot's own is
// already carried on) and looks for another start. Slots are read and written
// through atomic words, so a read that loses the claim is no race.
template <int kBuckets>
void PermuteCycles(std::uint32_t* triangles, std::size_t count, const BlockShares<kBuckets>& shares,
                   ConversionContext* counted)
{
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
    // Each thread follows several cycles at once, a step of each in rounds, and asks for the
    // memory of a phase ahead of it: a single cycle waits for every slot it reaches to load.
    // A round finds each carried triangle's bucket (its block's offsets), then its destination
    // (one entry of the block's targets), claims all the destinations, then moves the triangles.
    // A claim is a full barrier that waits for the stores before it: made back to back, only
    // the first of a round waits. A destination changes only when the one cycle carrying its
    // triangle stores there, so that cycle may read it after its claim; a cycle's start is
    // read before it is claimed, as a carrier may fill it meanwhile.
    struct Cycle {
        Corners carried;
        std::size_t from; // the slot the carried triangle was taken from
        std::size_t to;   // its destination
    };
    constexpr int kCycles = 16;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1 << 16), [&](const tbb::blocked_range<std::size_t>& range) {
        Cycle cycles[kCycles];
        std::size_t bucket[kCycles];
        bool mine[kCycles];
        int open = 0;
        std::size_t slot = range.begin();
        for (;;) {
            while (open < kCycles && slot != range.end()) {
                const std::size_t s = slot++;
                if (taken[s / 64].load(std::memory_order_relaxed) >> (s % 64) & 1)
                    continue;
                const Corners carried = load(s);
                if (!claim(s))
                    continue;
                cycles[open++] = Cycle{carried, s, 0};
                __builtin_prefetch(shares.sourceOf(s));
            }
            if (open == 0)
                break;
            for (int i = 0; i < open; ++i) {
                bucket[i] = shares.bucketAt(cycles[i].from);
                __builtin_prefetch(shares.targetOf(cycles[i].from, bucket[i]));
            }
            for (int i = 0; i < open; ++i) {
                Cycle& c = cycles[i];
                c.to = shares.destination(c.from, bucket[i]);
                __builtin_prefetch(triangles + 3 * c.to, 1);
                __builtin_prefetch(&taken[c.to / 64], 1);
            }
            for (int i = 0; i < open; ++i)
                mine[i] = claim(cycles[i].to);
            int kept = 0;
            for (int i = 0; i < open; ++i) {
                Cycle& c = cycles[i];
                const Corners displaced = load(c.to);
                store(c.to, c.carried);
                if (!mine[i])
                    continue; // its triangle is already carried from there
                cycles[kept] = Cycle{displaced, c.to, 0};
                __builtin_prefetch(shares.sourceOf(c.to));
                ++kept;
            }
            open = kept;
        }
        if (counted)
            ZvmConverterUtil::FacesSplit(*counted, (range.end() - range.begin()) / 2);
    });
}

// Reorders the whole triangles of `triangles` (count of them) in place, stable, by the bucket
// `bucketOf(i, triangle)` gives the triangle at i (below kBuckets). Returns where each bucket
// starts, in triangles, and the count at the end. `counted` takes the triangles moved into its
// count of the split.
//
// A stable counting sort in two passes: every block is ordered on its own, then the whole array
// is permuted along its cycles, the destination of any slot following from the blocks' bucket
// counts and one bit per triangle marking the slots already filled.
template <int kBuckets, class BucketOf>
std::array<std::size_t, kBuckets + 1> SortInPlace(std::uint32_t* triangles, std::size_t count, BucketOf&& bucketOf,
                                                 ConversionContext* counted)
{
    const std::vector<BucketCounts<kBuckets>> perBlock = OrderBlocks<kBuckets>(triangles, count, bucketOf, counted);
    const std::array<std::size_t, kBuckets + 1> start = BucketStarts<kBuckets>(perBlock);
    PermuteCycles<kBuckets>(triangles, count, BlockShares<kBuckets>(perBlock, start), counted);
    return start;
}

} // namespace

std::array<std::size_t, 8> vskOctreeNode::SplitInPlace(std::uint32_t* triangles, std::size_t indexCount,
                                                        const Box<float> (&boxes)[8], const Vector3<float>* positions,
                                                        std::size_t positionCount, ConversionContext* counted)
{
    const std::size_t count = triangles ? indexCount / 3 : 0;
    const OctantFinder octantOf(boxes);
    const auto start = SortInPlace<kSplitBuckets>(triangles, count, [&](std::size_t, const Corners& t) {
        if (t.index[0] >= positionCount || t.index[1] >= positionCount || t.index[2] >= positionCount)
            return kSplitBuckets - 1; // names a vertex the source does not have
        const Vector3<float> corners[3] = {positions[t.index[0]], positions[t.index[1]], positions[t.index[2]]};
        return octantOf(corners);
    }, counted);
    std::array<std::size_t, 8> ends;
    for (int b = 0; b < 8; ++b)
        ends[std::size_t(b)] = 3 * start[std::size_t(b) + 1];
    return ends;
}

std::array<std::size_t, 8> vskOctreeNode::SplitTwoLevels(std::uint32_t* triangles, std::size_t indexCount,
                                                          const Box<float> (&boxes)[8],
                                                          const Box<float> (&octantBoxes)[8][8],
                                                          const Vector3<float>* positions, std::size_t positionCount,
                                                          int childDepth, std::array<std::size_t, 8> (&childEnds)[8],
                                                          std::array<bool, 8>& presplit, ConversionContext* counted)
{
    // Every triangle's octant and its octant within that one, in one pass over the corners.
    const std::size_t count = triangles ? indexCount / 3 : 0;
    constexpr std::uint8_t kNone = 0xFF;
    std::vector<std::uint8_t> codes(count);
    std::array<std::atomic<std::size_t>, 8> perOctant;
    for (auto& n : perOctant)
        n.store(0, std::memory_order_relaxed);
    const OctantFinder octantOf(boxes);
    const OctantFinder withinOctant[8] = {OctantFinder(octantBoxes[0]), OctantFinder(octantBoxes[1]),
                                          OctantFinder(octantBoxes[2]), OctantFinder(octantBoxes[3]),
                                          OctantFinder(octantBoxes[4]), OctantFinder(octantBoxes[5]),
                                          OctantFinder(octantBoxes[6]), OctantFinder(octantBoxes[7])};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1 << 14), [&](const tbb::blocked_range<std::size_t>& range) {
        std::array<std::size_t, 8> local{};
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            const Corners t = LoadCorners(triangles + 3 * i);
            if (t.index[0] >= positionCount || t.index[1] >= positionCount || t.index[2] >= positionCount) {
                codes[i] = kNone;
                continue;
            }
            const Vector3<float> corners[3] = {positions[t.index[0]], positions[t.index[1]], positions[t.index[2]]};
            const int octant = octantOf(corners);
            codes[i] = std::uint8_t(8 * octant + withinOctant[octant](corners));
            ++local[std::size_t(octant)];
        }
        for (int o = 0; o < 8; ++o)
            perOctant[std::size_t(o)].fetch_add(local[std::size_t(o)], std::memory_order_relaxed);
    });
    // Only an octant that splits for certain (too many triangles for one mesh, above the
    // depth limit) is ordered by its own octants; the others keep the triangles' order.
    std::size_t splitAhead = 0;
    for (int o = 0; o < 8; ++o) {
        const std::size_t n = perOctant[std::size_t(o)].load();
        presplit[std::size_t(o)] = 3 * n > kMaxIndices && childDepth < kMaxDepth;
        splitAhead += presplit[std::size_t(o)] ? n : 0;
    }
    constexpr int kBuckets = 65;
    const auto start = SortInPlace<kBuckets>(triangles, count, [&](std::size_t i, const Corners&) {
        const std::uint8_t code = codes[i];
        if (code == kNone)
            return kBuckets - 1;
        return presplit[code / 8u] ? int(code) : int(code & ~7u);
    }, counted);
    // The octants split ahead count as split at their own level too.
    if (counted && splitAhead)
        ZvmConverterUtil::FacesSplit(*counted, splitAhead);
    std::array<std::size_t, 8> ends;
    for (int o = 0; o < 8; ++o) {
        const std::size_t first = start[std::size_t(8 * o)];
        for (int k = 0; k < 8; ++k)
            childEnds[o][std::size_t(k)] = 3 * (start[std::size_t(8 * o + k + 1)] - first);
        ends[std::size_t(o)] = 3 * start[std::size_t(8 * o + 8)];
    }
    return ends;
}

vskOctreeNode::vskOctreeNode(vskOctreeNode* parentNode, const Box<double>& cell, std::uint32_t* triangles,
                             std::size_t indexCount, const Source& source, const std::wstring& nodeName,
                             PackagePtr package, std::uint8_t code,
                             Zenthor::Algorithm::ZvmBorderInfoBuilder* borderBuilder, CellMemoryGate* memoryGate,
                             CellQueue* cellQueue, ConversionContext* conversion,
                             const std::array<std::size_t, 8>* splitEnds)
    : box(cell), parent(parentNode), name(nodeName), builder(borderBuilder), gate(memoryGate), queue(cellQueue),
      context(conversion)
{
    UpdateAddresscode(parent, code);
    build(triangles, indexCount, source, package, splitEnds);
}

void vskOctreeNode::build(std::uint32_t* triangles, std::size_t indexCount, const Source& source, PackagePtr package,
                          const std::array<std::size_t, 8>* splitEnds)
{
    if (!triangles || indexCount == 0)
        return;
    if (splitEnds) {
        // Split already, with the parent's split.
        buildChildren(triangles, source, package, ZvmConverterUtil::SplitBox(box), *splitEnds, nullptr, {});
        return;
    }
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
    ConversionContext* counted = queue ? context : nullptr;
    if (indexCount <= 4 * kMaxIndices) {
        // Few enough that the octants are unlikely to split again.
        const std::array<std::size_t, 8> ends =
            SplitInPlace(triangles, indexCount, floatBoxes, source.positions, source.positionCount, counted);
        buildChildren(triangles, source, package, boxes, ends, nullptr, {});
        return;
    }
    // The octants that split again are split with this one, in one pass over the triangles.
    Box<float> octantBoxes[8][8];
    for (int i = 0; i < 8; ++i) {
        const std::vector<Box<double>> inner = ZvmConverterUtil::SplitBox(boxes[std::size_t(i)]);
        for (int k = 0; k < 8; ++k)
            octantBoxes[i][k] = GetBoxf(inner[std::size_t(k)]);
    }
    std::array<std::size_t, 8> childEnds[8];
    std::array<bool, 8> presplit{};
    const std::array<std::size_t, 8> ends =
        SplitTwoLevels(triangles, indexCount, floatBoxes, octantBoxes, source.positions, source.positionCount, depth + 1,
                       childEnds, presplit, counted);
    buildChildren(triangles, source, package, boxes, ends, childEnds, presplit);
}

void vskOctreeNode::buildChildren(std::uint32_t* triangles, const Source& source, PackagePtr package,
                                  const std::vector<Box<double>>& boxes, const std::array<std::size_t, 8>& ends,
                                  const std::array<std::size_t, 8>* childEnds, const std::array<bool, 8>& presplit)
{
    children.assign(8, nullptr);
    tbb::parallel_for(tbb::blocked_range<int>(0, 8, 1), [&](const tbb::blocked_range<int>& range) {
        for (int i = range.begin(); i != range.end(); ++i) {
            const std::size_t first = i == 0 ? 0 : ends[std::size_t(i) - 1];
            children[std::size_t(i)] = new vskOctreeNode(
                this, boxes[std::size_t(i)], triangles + first, ends[std::size_t(i)] - first, source, name, package,
                std::uint8_t(i + 1), builder, gate, queue, context,
                childEnds && presplit[std::size_t(i)] ? &childEnds[i] : nullptr);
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

namespace {

// The local number of each source vertex a cell has taken, in an open-addressing table made for
// at most `keys` of them and kept by the thread for its next cell.
class LocalNumbers {
public:
    explicit LocalNumbers(std::size_t keys)
    {
        std::size_t slots = 16;
        while (slots < 2 * keys)
            slots *= 2;
        mMask = slots - 1;
        mShift = 64 - __builtin_ctzll(slots);
        std::vector<std::uint64_t>& table = threadTable();
        if (table.size() < slots)
            table.resize(slots);
        mSlots = table.data();
        std::fill(mSlots, mSlots + slots, kEmpty);
    }
    // The number of `key`, or -1 when it has none yet.
    int find(std::uint32_t key) const
    {
        for (std::size_t at = home(key);; at = (at + 1) & mMask) {
            const std::uint64_t entry = mSlots[at];
            if (entry == kEmpty)
                return -1;
            if (std::uint32_t(entry >> 16) == key)
                return int(entry & 0xFFFF);
        }
    }
    // Numbers a key that has no number yet.
    void insert(std::uint32_t key, std::uint16_t number)
    {
        std::size_t at = home(key);
        while (mSlots[at] != kEmpty)
            at = (at + 1) & mMask;
        mSlots[at] = (std::uint64_t(key) << 16) | number;
    }

private:
    // No key and number give all 64 bits set: a key takes 32 bits above the number's 16.
    static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);
    std::size_t home(std::uint32_t key) const { return std::size_t((std::uint64_t(key) * 0x9E3779B97F4A7C15ull) >> mShift) & mMask; }
    static std::vector<std::uint64_t>& threadTable()
    {
        thread_local std::vector<std::uint64_t> table;
        return table;
    }
    std::uint64_t* mSlots = nullptr;
    std::size_t mMask = 0;
    int mShift = 0;
};

} // namespace

std::size_t vskOctreeNode::copyRun(const std::uint32_t* source, std::size_t indexCount, std::size_t first,
                                   const Source& from, bool stopAtLimit, bool& overflow)
{
    const std::size_t count = from.positionCount;
    // At most kMaxVertices distinct corners are numbered before the run stops.
    LocalNumbers local(std::min(kMaxVertices, indexCount - std::min(first, indexCount)));
    // A cell's vertices number about half its triangles; at most one mesh's worth is kept.
    const std::size_t expected = std::min<std::size_t>((indexCount - std::min(first, indexCount)) / 6 + 16,
                                                       kMaxVertices + 1);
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
            fresh += local.find(index) < 0 ? 1 : 0;
        if (positions.size() + fresh > kMaxVertices || (stopAtLimit && indices.size() + 3 > kMaxIndices)) {
            overflow = true;
            break;
        }
        for (std::uint32_t index : corner) {
            const int found = local.find(index);
            if (found >= 0) {
                indices.push_back(std::uint16_t(found));
                continue;
            }
            const std::uint16_t next = std::uint16_t(positions.size());
            positions.push_back(from.positions[index]);
            normals.push_back(index < from.normalCount ? from.normals[index] : Vector3<float>());
            if (from.textureCoordCount)
                textureCoords.push_back(index < from.textureCoordCount ? from.textureCoords[index]
                                                                       : from.textureCoords[from.textureCoordCount - 1]);
            local.insert(index, next);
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
    // Only queued cells report their borders before the others decimate: at once, while the
    // other cells are still being split.
    borders = queue ? from.borders : nullptr;
    if (queue) {
        reportBorder();
        queue->push(this);
    }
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
        // A piece keeps its whole border; its neighbours keep what they share with it.
        if (from.borders) {
            std::vector<SharedBorders::Report> reports;
            reports.reserve(positions.size());
            for (const Vector3<float>& p : positions)
                reports.push_back(SharedBorders::Tangled(SharedBorders::At(p.x, p.y, p.z)));
            from.borders->add(reports);
        }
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

namespace {

// The mesh library's addition of one triangle, with the same result (the same elements in the
// same order, the same links and outgoing half-edges, the same refusals, which leave the mesh as
// it was), without its messages, through the mesh's arrays: every cell adds all its triangles
// this way, and the library grows every element array and property by one for each edge and
// face it adds. The arrays hold room for three more edges and one more face; `edges` and
// `faces` count those in use.
bool AddTriangle(HalfedgeArrays& m, const int (&corner)[3], int& edges, int& faces)
{
    typedef std::pair<int, int> Link;
    int side[3];
    bool fresh[3], adjust[3] = {false, false, false};
    Link links[18];
    int linkCount = 0;
    for (int i = 0; i < 3; ++i) {
        if (!m.isBoundaryVertex(corner[i]))
            return false; // a vertex with no gap left
        side[i] = m.findHalfedge(corner[i], corner[(i + 1) % 3]);
        fresh[i] = side[i] < 0;
        if (!fresh[i] && !m.isBoundary(side[i]))
            return false; // an edge with a face on this side already
    }
    // Two existing sides that do not follow each other: the patch between them moves into
    // a free gap around their shared vertex.
    for (int i = 0; i < 3; ++i) {
        const int ii = (i + 1) % 3;
        if (fresh[i] || fresh[ii])
            continue;
        const int innerPrev = side[i], innerNext = side[ii];
        if (m.next(innerPrev) == innerNext)
            continue;
        int boundaryPrev = innerNext ^ 1;
        do
            boundaryPrev = m.next(boundaryPrev) ^ 1;
        while (!m.isBoundary(boundaryPrev));
        const int boundaryNext = m.next(boundaryPrev);
        if (boundaryPrev == innerPrev)
            return false; // no gap to move the patch into
        links[linkCount++] = Link(boundaryPrev, m.next(innerPrev));
        links[linkCount++] = Link(m.prev(innerNext), boundaryNext);
        links[linkCount++] = Link(innerPrev, innerNext);
    }
    // A new edge's first half-edge runs along the face, its second the other way.
    for (int i = 0; i < 3; ++i)
        if (fresh[i]) {
            side[i] = 2 * edges++;
            m.setTo(side[i], corner[(i + 1) % 3]);
            m.setTo(side[i] + 1, corner[i]);
        }
    const int face = faces++;
    m.setFaceHalfedge(face, side[2]);
    for (int i = 0; i < 3; ++i) {
        const int ii = (i + 1) % 3;
        const int v = corner[ii];
        const int innerPrev = side[i], innerNext = side[ii];
        const int kind = (fresh[i] ? 1 : 0) | (fresh[ii] ? 2 : 0);
        if (kind) {
            const int outerPrev = innerNext ^ 1;
            const int outerNext = innerPrev ^ 1;
            if (kind == 1) {
                links[linkCount++] = Link(m.prev(innerNext), outerNext);
                m.setOut(v, outerNext);
            } else if (kind == 2) {
                const int boundaryNext = m.next(innerPrev);
                links[linkCount++] = Link(outerPrev, boundaryNext);
                m.setOut(v, boundaryNext);
            } else if (m.out(v) < 0) {
                m.setOut(v, outerNext);
                links[linkCount++] = Link(outerPrev, outerNext);
            } else {
                const int boundaryNext = m.out(v);
                links[linkCount++] = Link(m.prev(boundaryNext), outerNext);
                links[linkCount++] = Link(outerPrev, boundaryNext);
            }
            links[linkCount++] = Link(innerPrev, innerNext);
        } else {
            adjust[ii] = m.out(v) == innerNext;
        }
        m.setFace(side[i], face);
    }
    for (int i = 0; i < linkCount; ++i)
        m.setNext(links[i].first, links[i].second);
    for (int i = 0; i < 3; ++i)
        if (adjust[i])
            m.adjustOutgoing(corner[i]);
    return true;
}

} // namespace

std::uint64_t vskOctreeNode::CreateOMTopology(Mesh& mesh)
{
    mesh.clear();
    mesh.request_vertex_normals();
    const bool withTexture = !textureCoords.empty();
    if (withTexture)
        mesh.request_vertex_texcoords2D();
    // The elements are made at once, at their full size, and the edges and faces given back
    // that were not used. A closed triangle mesh has three edges for every two faces, an open
    // patch a few more; there is room for more where a cell needs it.
    const std::size_t vertexCount = positions.size(), faceRoom = indices.size() / 3;
    std::size_t edgeRoom = indices.size() / 2 + vertexCount / 8 + 16;
    mesh.resize(vertexCount, edgeRoom, faceRoom);
    Mesh::Point* const points = mesh.property(mesh.points_pph()).data_vector().data();
    Mesh::Normal* const meshNormals = mesh.property(mesh.vertex_normals_pph()).data_vector().data();
    for (std::size_t i = 0; i < vertexCount; ++i) {
        const Vector3<float>& p = positions[i];
        points[i] = Mesh::Point(p.x, p.y, p.z);
        if (i < normals.size())
            meshNormals[i] = Mesh::Normal(normals[i].x, normals[i].y, normals[i].z);
    }
    if (withTexture) {
        Mesh::TexCoord2D* const uv = mesh.property(mesh.vertex_texcoords2D_pph()).data_vector().data();
        for (std::size_t i = 0; i < vertexCount && i < textureCoords.size(); ++i)
            uv[i] = Mesh::TexCoord2D(textureCoords[i].x, textureCoords[i].y);
    }
    // Refused faces are counted, in silence.
    std::uint64_t refused = 0;
    int edges = 0, faces = 0;
    HalfedgeArrays arrays(mesh);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        if (std::size_t(edges) + 3 > edgeRoom) {
            edgeRoom += edgeRoom / 2 + 3;
            mesh.resize(vertexCount, edgeRoom, faceRoom);
            arrays = HalfedgeArrays(mesh);
        }
        const int corner[3] = {indices[t], indices[t + 1], indices[t + 2]};
        refused += AddTriangle(arrays, corner, edges, faces) ? 0 : 1;
    }
    mesh.resize(vertexCount, std::size_t(edges), std::size_t(faces));
    // The statuses come last, each made at its full size at once, not grown element by element.
    // Half-edges have none: a collapse deletes them with their edge, whose status tells it, and
    // one more array written at every collapse would only crowd the decimation's caches.
    mesh.request_vertex_status();
    mesh.request_edge_status();
    mesh.request_face_status();
    return refused;
}

MeshRecord vskOctreeNode::packMesh(Mesh& mesh) const
{
    std::vector<std::uint16_t> meshIndices;
    std::vector<Vector3<float>> meshPositions, meshNormals;
    std::vector<Vector2<float>> meshTextureCoords;
    std::vector<int> compact(mesh.n_vertices(), -1);
    const bool withNormals = mesh.has_vertex_normals();
    const bool withTexture = mesh.has_vertex_texcoords2D();
    // The mesh's arrays, read in place.
    const HalfedgeArrays links(mesh);
    const OpenMesh::Attributes::StatusInfo* const faceStatus = mesh.property(mesh.face_status_pph()).data_vector().data();
    const Mesh::Point* const points = mesh.points();
    const Mesh::Normal* const vertexNormals = withNormals ? mesh.vertex_normals() : nullptr;
    const Mesh::TexCoord2D* const uvs = withTexture ? mesh.texcoords2D() : nullptr;
    const int faceCount = int(mesh.n_faces());
    std::size_t faces = 0;
    for (int f = 0; f < faceCount; ++f)
        faces += faceStatus[f].deleted() ? 0 : 1;
    const std::size_t vertices = std::min<std::size_t>(mesh.n_vertices(), 3 * faces);
    meshIndices.reserve(3 * faces);
    meshPositions.reserve(vertices);
    if (withNormals)
        meshNormals.reserve(vertices);
    if (withTexture)
        meshTextureCoords.reserve(vertices);
    for (int f = 0; f < faceCount; ++f) {
        if (faceStatus[f].deleted())
            continue;
        // The corners as the face's circulator gives them: from the face's half-edge on, once round.
        const int first = links.faceHalfedge(f);
        int h = first;
        do {
            const int v = links.to(h);
            int& slot = compact[std::size_t(v)];
            if (slot < 0) {
                slot = int(meshPositions.size());
                const Mesh::Point& p = points[v];
                meshPositions.emplace_back(p[0], p[1], p[2]);
                if (withNormals) {
                    const Mesh::Normal& n = vertexNormals[v];
                    meshNormals.emplace_back(n[0], n[1], n[2]);
                }
                if (withTexture) {
                    const Mesh::TexCoord2D& uv = uvs[v];
                    meshTextureCoords.emplace_back(uv[0], uv[1]);
                }
            }
            meshIndices.push_back(std::uint16_t(slot));
            h = links.next(h);
        } while (h != first);
    }
    return ZvmConverterUtil::MakeRecord(*this, std::move(meshIndices), std::move(meshPositions), std::move(meshNormals),
                                        std::move(meshTextureCoords));
}

std::size_t vskOctreeNode::decimateMesh(Decimater& decimater, std::size_t collapses)
{
    const std::size_t done = decimater.decimate(collapses);
    decimater.mesh().delete_isolated_vertices();
    return done;
}

namespace {

typedef vskOctreeNode::Mesh Mesh;

// The border half-edge leaving a vertex that its border passes exactly once; invalid otherwise.
Mesh::HalfedgeHandle OnlyBorderHalfedge(const Mesh& mesh, Mesh::VertexHandle v)
{
    Mesh::HalfedgeHandle found;
    for (auto h = mesh.cvoh_iter(v); h.is_valid(); ++h)
        if (mesh.is_boundary(*h)) {
            if (found.is_valid())
                return Mesh::HalfedgeHandle();
            found = *h;
        }
    return found;
}

double DistanceToSegment(const Mesh::Point& p, const Mesh::Point& a, const Mesh::Point& b)
{
    const double ab[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double ap[3] = {double(p[0]) - a[0], double(p[1]) - a[1], double(p[2]) - a[2]};
    const double length = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    double t = length > 0.0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / length : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    const double d[3] = {ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Ranks the inner vertices of a chain of border vertices by how far each strays from the line
// through the vertices ranked before it (the farthest first, between the chain's two ends), so
// that any number of the first ranks keeps the chain's shape best. The chain is given from its
// first end to its last, `points` with both ends; ties go to the vertex nearest the middle of
// its span. The same chain gives the same ranks in either cell beside it.
void RankChain(const std::vector<Mesh::Point>& points, std::vector<std::uint32_t>& ranks)
{
    struct Span {
        double distance;
        std::uint32_t first, last, farthest;
        bool operator<(const Span& o) const
        {
            return distance != o.distance ? distance < o.distance : farthest > o.farthest;
        }
    };
    const std::uint32_t n = std::uint32_t(points.size());
    ranks.assign(n, 0);
    std::vector<Span> heap;
    auto push = [&](std::uint32_t first, std::uint32_t last) {
        if (last <= first + 1)
            return;
        Span span{-1.0, first, last, first + 1};
        const long twiceMiddle = long(first) + long(last);
        for (std::uint32_t m = first + 1; m < last; ++m) {
            const double d = DistanceToSegment(points[m], points[first], points[last]);
            if (d > span.distance ||
                (d == span.distance && std::labs(2 * long(m) - twiceMiddle) < std::labs(2 * long(span.farthest) - twiceMiddle))) {
                span.distance = d;
                span.farthest = m;
            }
        }
        heap.push_back(span);
        std::push_heap(heap.begin(), heap.end());
    };
    push(0, n - 1);
    std::uint32_t rank = 0;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end());
        const Span span = heap.back();
        heap.pop_back();
        ranks[span.farthest] = rank++;
        push(span.first, span.farthest);
        push(span.farthest, span.last);
    }
}

// Whether moving `from` onto `onto` turns one of its other faces over or flat.
bool CollapseTurnsAFace(const Mesh& mesh, Mesh::VertexHandle from, Mesh::VertexHandle onto)
{
    const Mesh::Point target = mesh.point(onto);
    for (auto f = mesh.cvf_iter(from); f.is_valid(); ++f) {
        Mesh::Point corners[3], moved[3];
        int k = 0;
        bool withOnto = false;
        for (auto v = mesh.cfv_iter(*f); v.is_valid() && k < 3; ++v, ++k) {
            corners[k] = moved[k] = mesh.point(*v);
            if (*v == from)
                moved[k] = target;
            withOnto = withOnto || *v == onto;
        }
        if (withOnto || k != 3)
            continue;
        const Mesh::Point before = (corners[1] - corners[0]) % (corners[2] - corners[0]);
        const Mesh::Point after = (moved[1] - moved[0]) % (moved[2] - moved[0]);
        if ((before | after) < 0.0f)
            return true;
    }
    return false;
}

// Takes a border vertex out of the border: collapsed into one of its two neighbours along it,
// which the decimater is told of.
bool CollapseAlongBorder(Mesh& mesh, vskOctreeNode::Decimater& decimater, Mesh::VertexHandle v)
{
    const Mesh::HalfedgeHandle out = OnlyBorderHalfedge(mesh, v);
    if (!out.is_valid())
        return false;
    const Mesh::HalfedgeHandle toPrevious = mesh.opposite_halfedge_handle(mesh.prev_halfedge_handle(out));
    // Towards the neighbour that turns no face over if there is one; else, as the decimater
    // does, whichever the mesh allows: the other cell beside this border drops the vertex too.
    Mesh::HalfedgeHandle allowed;
    for (const Mesh::HalfedgeHandle h : {out, toPrevious}) {
        if (!mesh.is_collapse_ok(h))
            continue;
        if (!CollapseTurnsAFace(mesh, v, mesh.to_vertex_handle(h))) {
            allowed = h;
            break;
        }
        if (!allowed.is_valid())
            allowed = h;
    }
    if (!allowed.is_valid())
        return false;
    const Mesh::VertexHandle kept = mesh.to_vertex_handle(allowed);
    mesh.collapse(allowed);
    decimater.collapsedOutside(kept);
    return true;
}

// The share of a chain's inner border vertices a reduced level keeps: about the share of a
// cell's edge length that the level keeps, from all at level 6 (the finest reduced level of a
// full cell) to a sixteenth at level 2, halved with every level.
double BorderShare(int level) { return std::min(1.0, std::ldexp(0.6, level - 6)); }

// The faces a reduced level aims at besides its border's share: 12 * 4^level, a quarter of the
// level above. The coarsest level (2) is drawn where a cell covers a hundred pixels or so, its
// error far under one: it aims at half that, so a model framed small draws no more than about two
// triangles a pixel it covers.
std::uint64_t LevelBase(int level)
{
    const double base = 12.0 * std::pow(4.0, level);
    return std::uint64_t(level <= 2 ? base / 2.0 : base);
}

// The finest reduced level a cell of this many faces is tried at; under 2, it has none.
int FirstReducedLevel(std::size_t faces)
{
    const float ratio = float(faces) / 12.0f;
    const double e = ratio > 0.0f ? std::ceil(double(std::log(ratio)) / std::log(4.0)) : 0.0;
    return e <= 15.0 ? int(e) - 1 : 14;
}

SharedBorders::Position PositionOf(const Mesh& mesh, Mesh::VertexHandle v)
{
    const Mesh::Point& p = mesh.point(v);
    return SharedBorders::At(p[0], p[1], p[2]);
}

// The border vertices that may leave a cell's reduced levels: each one's rank along its chain
// of such vertices and the number of inner vertices of that chain, by vertex. Empty when the
// cell's border stays whole.
struct BorderRanks {
    static constexpr std::uint32_t kStays = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> rank, chainLength;
    bool movable() const { return !rank.empty(); }
    bool stays(Mesh::VertexHandle v) const { return rank[std::size_t(v.idx())] == kStays; }
    // The vertices were renumbered: each old one's new index, -1 for one gone.
    void follow(const std::vector<int>& vertexMap)
    {
        std::size_t live = 0;
        for (std::size_t v = 0; v < vertexMap.size() && v < rank.size(); ++v)
            if (vertexMap[v] >= 0) {
                rank[std::size_t(vertexMap[v])] = rank[v];
                chainLength[std::size_t(vertexMap[v])] = chainLength[v];
                ++live;
            }
        rank.resize(live);
        chainLength.resize(live);
    }
};

// Ranks the inner vertices of every chain of movable vertices between two that stay, walking
// every border loop. A loop of movable vertices only keeps its least position, in both cells.
void RankBorderChains(const Mesh& mesh, BorderRanks& ranks)
{
    std::vector<char> walked(mesh.n_halfedges(), 0);
    std::vector<Mesh::VertexHandle> loop, chain;
    std::vector<Mesh::Point> points;
    std::vector<std::uint32_t> chainRanks;
    for (const Mesh::HalfedgeHandle start : mesh.halfedges()) {
        if (walked[std::size_t(start.idx())] || !mesh.is_boundary(start) || mesh.status(mesh.edge_handle(start)).deleted())
            continue;
        loop.clear();
        Mesh::HalfedgeHandle h = start;
        do {
            walked[std::size_t(h.idx())] = 1;
            loop.push_back(mesh.from_vertex_handle(h));
            h = mesh.next_halfedge_handle(h);
        } while (h != start && !walked[std::size_t(h.idx())]);
        std::size_t first = loop.size();
        for (std::size_t i = 0; i < loop.size() && first == loop.size(); ++i)
            if (ranks.stays(loop[i]))
                first = i;
        if (first == loop.size()) {
            first = 0;
            for (std::size_t i = 1; i < loop.size(); ++i)
                if (PositionOf(mesh, loop[i]) < PositionOf(mesh, loop[first]))
                    first = i;
            ranks.rank[std::size_t(loop[first].idx())] = BorderRanks::kStays;
        }
        chain.clear();
        chain.push_back(loop[first]);
        for (std::size_t step = 1; step <= loop.size(); ++step) {
            const Mesh::VertexHandle v = loop[(first + step) % loop.size()];
            chain.push_back(v);
            if (!ranks.stays(v))
                continue;
            if (chain.size() > 2) {
                // The same direction in both cells: from the end of the lesser position.
                const SharedBorders::Position a = PositionOf(mesh, chain.front()), b = PositionOf(mesh, chain.back());
                if (b < a || (a == b && PositionOf(mesh, chain[chain.size() - 2]) < PositionOf(mesh, chain[1])))
                    std::reverse(chain.begin(), chain.end());
                points.clear();
                for (const Mesh::VertexHandle c : chain)
                    points.push_back(mesh.point(c));
                RankChain(points, chainRanks);
                for (std::size_t i = 1; i + 1 < chain.size(); ++i) {
                    ranks.rank[std::size_t(chain[i].idx())] = chainRanks[i];
                    ranks.chainLength[std::size_t(chain[i].idx())] = std::uint32_t(chain.size() - 2);
                }
            }
            chain.clear();
            chain.push_back(v);
        }
    }
}

// Locks the cell's border vertices: the decimater never moves them. With shared borders (may be
// null), those on the border of this cell and one other alone leave it level by level, by their
// rank along their chain of such vertices; the neighbour drops the same ones, so the two borders
// meet.
BorderRanks LockBorder(Mesh& mesh, const SharedBorders* borders)
{
    BorderRanks ranks;
    if (borders) {
        ranks.rank.assign(mesh.n_vertices(), BorderRanks::kStays);
        ranks.chainLength.assign(mesh.n_vertices(), 0);
    }
    for (const Mesh::VertexHandle v : mesh.vertices()) {
        if (mesh.status(v).deleted())
            continue;
        const Mesh::HalfedgeHandle h = mesh.halfedge_handle(v);
        if (!h.is_valid() || !mesh.face_handle(h).is_valid()) {
            mesh.status(v).set_locked(true);
            if (borders && OnlyBorderHalfedge(mesh, v).is_valid() && borders->mayMove(PositionOf(mesh, v)))
                ranks.rank[std::size_t(v.idx())] = 0;
        }
    }
    if (borders)
        RankBorderChains(mesh, ranks);
    return ranks;
}

// Takes out the movable border vertices the level keeps no more. What one collapse refuses
// another may allow: a few passes before a vertex stays; what is left stays at this level and
// is tried again at the next.
void ThinBorder(Mesh& mesh, vskOctreeNode::Decimater& decimater, const BorderRanks& ranks, int level)
{
    const double share = BorderShare(level);
    std::vector<Mesh::VertexHandle> refused;
    for (const Mesh::VertexHandle v : mesh.vertices()) {
        const std::uint32_t r = ranks.rank[std::size_t(v.idx())];
        if (r != BorderRanks::kStays && !mesh.status(v).deleted() &&
            double(r) >= std::floor(double(ranks.chainLength[std::size_t(v.idx())]) * share))
            refused.push_back(v);
    }
    for (int pass = 0; pass < 4 && !refused.empty(); ++pass) {
        std::size_t left = 0;
        for (const Mesh::VertexHandle v : refused)
            if (!CollapseAlongBorder(mesh, decimater, v))
                refused[left++] = v;
        if (left == refused.size())
            break;
        refused.resize(left);
    }
}

// The live vertices, border vertices among them and faces of a cell's mesh, counted on the
// cell's own thread: a cell is one worker's task.
struct LevelCounts {
    std::uint64_t vertices = 0, border = 0, faces = 0;
};

LevelCounts CountLevel(const Mesh& mesh)
{
    LevelCounts counts;
    const auto& vertexStatus = mesh.property(mesh.vertex_status_pph()).data_vector();
    for (const OpenMesh::Attributes::StatusInfo& status : vertexStatus)
        if (!status.deleted()) {
            ++counts.vertices;
            counts.border += status.locked() ? 1 : 0;
        }
    for (const OpenMesh::Attributes::StatusInfo& status : mesh.property(mesh.face_status_pph()).data_vector())
        counts.faces += status.deleted() ? 0 : 1;
    return counts;
}

// The faces a level aims at: the level's base, and of the faces above it the share of border
// vertices among the vertices (there is at least one).
std::uint64_t LevelTarget(int level, const LevelCounts& counts)
{
    const std::uint64_t base = LevelBase(level);
    // A cell already below the level's base keeps all its faces: the difference never wraps.
    const std::uint64_t above = counts.faces > base ? counts.faces - base : 0;
    return std::uint64_t(float(base) + float(above) * float(double(counts.border) / double(counts.vertices)));
}

} // namespace

bool vskOctreeNode::writeFullResolution(const std::wstring& nodeName, PackagePtr package)
{
    // A cell that gave its border early keeps the identity the border table knows it by.
    if (!borderGiven)
        identity = ZVUUID();
    lodLevel = 15;
    name = nodeName;
    if (context->generateLODs && !indices.empty() && !positions.empty() && FirstReducedLevel(indices.size() / 3) < 2) {
        // A cell too small for any reduced level is its own coarsest: held with the others.
        ZvmConverterUtil::HoldMeshRecord(*context, ZvmConverterUtil::MakeRecord(*this, std::vector<std::uint16_t>(indices),
                                                                                std::vector<Vector3<float>>(positions),
                                                                                std::vector<Vector3<float>>(normals),
                                                                                std::vector<Vector2<float>>(textureCoords)));
        ++context->nodesWritten;
        return true;
    }
    if (!ZvmConverterUtil::SerializeOctreeNode(this, package)) {
        clearArrays();
        if (borderGiven)
            context->meshWriteFailed = true; // the border table names a cell the package lacks
        else if (stage)
            stage->done();
        return false;
    }
    ++context->nodesWritten;
    return true;
}

void vskOctreeNode::giveBorderEarly()
{
    if (borderGiven || !builder || indices.empty() || positions.empty())
        return;
    identity = ZVUUID();
    // The same arrays give the same mesh, vertex for vertex, when the cell is written.
    Mesh mesh;
    CreateOMTopology(mesh);
    mesh.delete_isolated_vertices();
    builder->ProcessNode(&mesh, identity);
    borderGiven = true;
    if (stage)
        stage->done();
}

void vskOctreeNode::buildMesh(Mesh& mesh, std::uint64_t& refused)
{
    refused = CreateOMTopology(mesh);
    mesh.delete_isolated_vertices();
    if (borderGiven)
        return;
    if (builder)
        builder->ProcessNode(&mesh, identity);
    // The border table can be built while this cell and the others decimate.
    if (stage)
        stage->done();
}

void vskOctreeNode::reportBorder() const
{
    if (!borders)
        return;
    // Each corner's way round its triangle, by the vertex it leaves: a way whose reverse no
    // triangle takes runs along the border, which passes its two vertices the other way.
    const std::size_t vertices = positions.size();
    std::vector<std::uint32_t> first(vertices + 1, 0);
    for (std::size_t i = 0; i < indices.size(); ++i)
        ++first[indices[i] + 1u];
    for (std::size_t v = 0; v < vertices; ++v)
        first[v + 1] += first[v];
    std::vector<std::uint16_t> to(indices.size());
    std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
        for (int k = 0; k < 3; ++k)
            to[fill[indices[t + k]]++] = indices[t + (k + 1) % 3];
    const auto ways = [&](std::uint16_t a, std::uint16_t b) {
        int n = 0;
        for (std::uint32_t i = first[a]; i < first[a + 1u]; ++i)
            n += to[i] == b ? 1 : 0;
        return n;
    };
    const auto anyWay = [&](std::uint16_t a, std::uint16_t b) {
        for (std::uint32_t i = first[a]; i < first[a + 1u]; ++i)
            if (to[i] == b)
                return true;
        return false;
    };
    // Per vertex: border ways leaving it and reaching it, and the vertex at their other end.
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> next(vertices, kNone), previous(vertices, kNone);
    std::vector<std::uint8_t> tangled(vertices, 0);
    for (std::size_t a = 0; a < vertices; ++a)
        for (std::uint32_t i = first[a]; i < first[a + 1]; ++i) {
            // A way taken twice tangles both its vertices; its reverse taken twice is found
            // from the other end.
            const std::uint16_t b = to[i];
            if (ways(std::uint16_t(a), b) > 1) {
                tangled[a] = tangled[b] = 1;
            } else if (!anyWay(b, std::uint16_t(a))) {
                // The border runs from b to a.
                if (next[b] != kNone || previous[a] != kNone)
                    tangled[a] = tangled[b] = 1;
                next[b] = std::uint32_t(a);
                previous[a] = b;
            }
        }
    const auto at = [&](std::size_t v) { return SharedBorders::At(positions[v].x, positions[v].y, positions[v].z); };
    std::vector<SharedBorders::Report> reports;
    for (std::size_t v = 0; v < vertices; ++v) {
        if (next[v] == kNone && previous[v] == kNone && !tangled[v])
            continue;
        if (tangled[v] || next[v] == kNone || previous[v] == kNone)
            reports.push_back(SharedBorders::Tangled(at(v)));
        else
            reports.push_back(SharedBorders::Passed(at(v), at(previous[v]), at(next[v])));
    }
    borders->add(reports);
}

void vskOctreeNode::serializeNode(const std::wstring& nodeName, PackagePtr package)
{
    const std::size_t faces = indices.size() / 3;
    if (writeFullResolution(nodeName, package)) {
        Mesh mesh;
        std::uint64_t refused = 0;
        buildMesh(mesh, refused);
        // The half-edge mesh holds everything from here on; the written arrays go back first.
        clearArrays();
        if (context->generateLODs)
            writeReducedLevels(mesh, refused, faces, package);
    }
    clearArrays();
    ZvmConverterUtil::CellDone(*context, faces);
}

void vskOctreeNode::writeReducedLevels(Mesh& mesh, std::uint64_t refused, std::size_t faces, PackagePtr package)
{
    Decimater decimater(mesh);
    Zenthor::Topology::ZvmQuadricModule::Handle quadric;
    if (decimater.add(quadric) && decimater.initialize()) {
        // The levels are decimated one after the other on the same mesh and quadrics.
        decimater.keepPriorities();
        decimater.rankByPriorityAlone();
        // The cell's mesh is not moved to huge pages: the kernel copies every collapsed
        // page under the process's one memory-map lock, which stalls the faults and
        // allocations of every other cell being decimated meanwhile.
        BorderRanks ranks = LockBorder(mesh, borders);
        std::vector<int> vertexMap, halfedgeMap;
        const int firstLevel = FirstReducedLevel(faces);
        MeshRecord pending;
        for (int level = firstLevel; level >= 2; --level) {
            if (ranks.movable())
                ThinBorder(mesh, decimater, ranks, level);
            const LevelCounts counts = CountLevel(mesh);
            if (counts.vertices == 0)
                break;
            const std::uint64_t F = counts.faces, target = LevelTarget(level, counts);
            if (level < firstLevel && target > F / 2)
                break;
            // Only at the first level: its border collapses alone took the cell under its target.
            // The next level's target is a quarter of this one's.
            if (target >= F)
                continue;
            const std::size_t collapses = std::size_t((F - target) / 2);
            if (collapses == 0)
                break;
            const std::size_t done = decimater.decimate(collapses);
            if (done == 0)
                break;
            lodLevel = std::uint16_t(level);
            // Each level goes out once the next is made: the last, the coarsest, is held.
            if (!pending.indices.empty())
                ZvmConverterUtil::WriteMeshRecord(*context, pending, package);
            pending = packMesh(mesh);
            if (done < collapses)
                break;
            // The next level (if there is one) is decimated from this one's elements alone,
            // packed together.
            if (level > 2) {
                mesh.compactInOrder(vertexMap, halfedgeMap);
                decimater.compacted(halfedgeMap);
                if (ranks.movable())
                    ranks.follow(vertexMap);
            }
        }
        ZvmConverterUtil::HoldMeshRecord(*context, std::move(pending));
    }
    mesh.clear();
    // The faces the mesh refused are stored at full resolution only.
    if (lodLevel < 15)
        context->refusedFaces += refused;
}
