#include "topology/ZvmDecimater.h"

#include "common/HugePages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace {

typedef Zenthor::Topology::ZvmOMTopology Mesh;
namespace HugePages = Quarvel::Dorimund::Common::HugePages;

// The arrays of one decimation call, carved out of huge pages that each thread keeps for its
// next call: the converter decimates cell after cell, level after level, and fresh pages would
// be mapped, faulted in and cleared by the system every time. A call made while the thread's
// pages are lent out (none is expected) takes pages of its own.
class CallPages {
public:
    explicit CallPages(std::size_t bytes)
    {
        Block& block = threadBlock();
        if (!block.lent) {
            if (block.bytes < bytes) {
                HugePages::Free(block.data, block.bytes);
                block.data = nullptr;
                block.bytes = 0;
                block.data = HugePages::Allocate(bytes);
                block.bytes = bytes;
            }
            block.lent = true;
            mBlock = &block;
            mData = static_cast<unsigned char*>(block.data);
        } else {
            mData = static_cast<unsigned char*>(HugePages::Allocate(bytes));
            mOwnBytes = bytes;
        }
    }
    ~CallPages()
    {
        if (mBlock)
            mBlock->lent = false;
        else
            HugePages::Free(mData, mOwnBytes);
    }
    CallPages(const CallPages&) = delete;
    CallPages& operator=(const CallPages&) = delete;

    // The bytes a carved array of `count` elements takes.
    template <class T>
    static std::size_t bytesOf(std::size_t count)
    {
        return (count * sizeof(T) + kAlign - 1) / kAlign * kAlign;
    }
    // The next `count` elements, each set to `value`.
    template <class T>
    T* carve(std::size_t count, T value)
    {
        static_assert(std::is_trivially_destructible<T>::value && alignof(T) <= kAlign, "plain elements only");
        T* array = reinterpret_cast<T*>(mData + mUsed);
        std::uninitialized_fill(array, array + count, value);
        mUsed += bytesOf<T>(count);
        return array;
    }

private:
    static constexpr std::size_t kAlign = 64;
    struct Block {
        void* data = nullptr;
        std::size_t bytes = 0;
        bool lent = false;
        ~Block() { HugePages::Free(data, bytes); }
    };
    static Block& threadBlock()
    {
        thread_local Block block;
        return block;
    }
    Block* mBlock = nullptr;
    unsigned char* mData = nullptr;
    std::size_t mOwnBytes = 0;
    std::size_t mUsed = 0;
};

using Zenthor::Topology::HalfedgeArrays;

// Whether the vertex that `out` leaves has exactly three neighbours; at most three steps.
bool HasValenceThree(const HalfedgeArrays& mesh, int out)
{
    // The second and the last one around are read at once: three neighbours when the
    // second's next is the last.
    const int second = mesh.cw(out);
    const int last = mesh.ccw(out);
    return second != out && mesh.cw(second) == last;
}

// The library's legality test of a collapse, with its answers, on the handles of the collapse
// that it reads: v0v1 goes from v0 to v1, vl and vr are its apexes (-1 on a border side), vlv1
// and vrv0 go from each apex to the collapse's vertex of its name. The library looks for an
// edge between the two apexes first, around a vertex the collapse test did not visit, and only
// then asks whether both apexes have three neighbours; here the two counts come first, from the
// half-edges the collapse already names, and stop after three steps.
// With `v0Ring` (may be null) the outgoing half-edges of v0 are at hand, all `v0RingSize` of them.
bool IsCollapseLegal(const HalfedgeArrays& mesh, int v0v1, int v0, int v1, int vl, int vr, int vlv1, int vrv0,
                     const int* v0Ring, int v0RingSize)
{
    if (mesh.vertexStatus(v0).locked())
        return false;
    if (!(v0Ring ? mesh.isCollapseOk(v0v1, v0Ring, v0RingSize) : mesh.isCollapseOk(v0v1)))
        return false;
    // Two apexes of three neighbours joined by an edge: the collapse would leave a double face.
    if (vl >= 0 && vr >= 0 && HasValenceThree(mesh, vlv1) && HasValenceThree(mesh, vrv0) &&
        mesh.findHalfedge(vl, vr) >= 0)
        return false;
    if (mesh.vertexStatus(v0).feature() && !mesh.edgeStatus(v0v1).feature())
        return false;
    if (mesh.isBoundaryVertex(v0)) {
        // A border vertex goes only along the border, and only over one face.
        if (!mesh.isBoundaryVertex(v1))
            return false;
        if (vl >= 0 && vr >= 0)
            return false;
    }
    // The removed vertex needs at least two faces.
    return mesh.cw(mesh.cw(v0v1)) != v0v1;
}

// The vertices and half-edges of a collapse that its test reads, as the library's collapse
// information names them.
struct Collapse {
    int v0v1, v1v0, v0, v1;
    int vl = -1, vr = -1, vlv1 = -1, vrv0 = -1;
    Collapse(const HalfedgeArrays& mesh, int h) : v0v1(h), v1v0(h ^ 1), v0(mesh.to(h ^ 1)), v1(mesh.to(h))
    {
        if (!mesh.isBoundary(v0v1)) {
            const int v1vl = mesh.next(v0v1);
            vl = mesh.to(v1vl);
            vlv1 = v1vl ^ 1;
        }
        if (!mesh.isBoundary(v1v0)) {
            const int v0vr = mesh.next(v1v0);
            vr = mesh.to(v0vr);
            vrv0 = v0vr ^ 1;
        }
    }
    bool legal(const HalfedgeArrays& mesh, const int* v0Ring = nullptr, int v0RingSize = 0) const
    {
        return IsCollapseLegal(mesh, v0v1, v0, v1, vl, vr, vlv1, vrv0, v0Ring, v0RingSize);
    }
};

// A vertex's state in one decimation call, in one record: the neighbours of a collapse read
// and write all three together, and one cache line then holds what three arrays spread over
// three.
struct VertexSlot {
    int target;     // the half-edge of its collapse, -1 for none
    float priority; // that collapse's priority (ranked by priority alone)
    int heapAt;     // its entry in the heap, -1 when not stored
    int unused;
};

// The library's heap of the decimater, with its order (the same moves, so the same vertex first
// on equal priorities), holding each vertex's priority in its entry instead of reading it from
// a property at every comparison.
class CandidateHeap {
public:
    struct Entry {
        int vertex;
        float priority;
    };
    static std::size_t bytesFor(std::size_t vertices) { return CallPages::bytesOf<Entry>(vertices); }
    CandidateHeap(std::size_t vertices, VertexSlot* slots, CallPages& pages)
        : mEntries(pages.carve(vertices, Entry{-1, 0.0f})), mSlots(slots)
    {
    }

    bool empty() const { return mSize == 0; }
    int front() const { return mEntries[0].vertex; }
    bool isStored(int vertex) const { return at(vertex) != -1; }

    void insert(int vertex, float priority)
    {
        mEntries[mSize++] = Entry{vertex, priority};
        upheap(mSize - 1);
    }
    void popFront()
    {
        at(mEntries[0].vertex) = -1;
        if (mSize > 1) {
            place(0, mEntries[mSize - 1]);
            --mSize;
            downheap(0);
        } else {
            --mSize;
        }
    }
    void remove(int vertex)
    {
        const std::size_t from = std::size_t(at(vertex));
        at(vertex) = -1;
        if (from == mSize - 1) {
            --mSize;
        } else {
            place(from, mEntries[mSize - 1]);
            --mSize;
            downheap(from);
            upheap(from);
        }
    }
    void update(int vertex, float priority)
    {
        const std::size_t from = std::size_t(at(vertex));
        mEntries[from].priority = priority;
        downheap(from);
        upheap(from);
    }

private:
    int& at(int vertex) const { return mSlots[std::size_t(vertex)].heapAt; }
    void place(std::size_t to, Entry entry)
    {
        mEntries[to] = entry;
        at(entry.vertex) = int(to);
    }
    void upheap(std::size_t to)
    {
        const Entry entry = mEntries[to];
        while (to > 0) {
            const std::size_t parent = (to - 1) >> 1;
            if (!(entry.priority < mEntries[parent].priority))
                break;
            place(to, mEntries[parent]);
            to = parent;
        }
        place(to, entry);
    }
    void downheap(std::size_t to)
    {
        const Entry entry = mEntries[to];
        const std::size_t size = mSize;
        while (to < size) {
            std::size_t child = (to << 1) + 1;
            if (child >= size)
                break;
            if (child + 1 < size && mEntries[child + 1].priority < mEntries[child].priority)
                ++child;
            if (entry.priority < mEntries[child].priority)
                break;
            place(to, mEntries[child]);
            to = child;
        }
        place(to, entry);
    }

    Entry* mEntries;
    VertexSlot* mSlots;
    std::size_t mSize = 0;
};

// The decimater's choice of a vertex's collapse target, with the library's answer: of the
// outgoing half-edges whose collapse is legal, the one of least priority (priority at least 0
// and below FLT_MAX), the first one on a tie; -1 when there is none. The library tests the
// legality of every half-edge and then ranks the legal ones; here the priorities come first and
// the legality is tested in order of priority only until a legal half-edge is found. Both tests
// only read the mesh (the modules undo what they simulate), so the order does not change the
// answer. The legality test costs several times a priority, and the decimater asks for a target
// of every neighbour after each collapse.
template <class Prepare, class Priority>
int ChooseCollapseTarget(const HalfedgeArrays& mesh, int vertex, Prepare&& prepare, Priority&& priorityOf,
                         float& targetPriority, bool legalOnly = true)
{
    constexpr int kMaxRanked = 32;
    targetPriority = FLT_MAX;
    // A locked vertex is never removed: the library's legality test refuses each of its collapses first.
    if (mesh.vertexStatus(vertex).locked())
        return -1;
    const int first = mesh.out(vertex);
    if (first < 0)
        return -1;
    // The outgoing half-edges in the order of the library's circulator: from the vertex's own
    // one, clockwise. The ring is walked first and its priorities' data requested together;
    // each priority then waits on no other's.
    int ring[kMaxRanked];
    const int size = mesh.ringFrom(first, ring);
    if (size <= kMaxRanked) {
        prepare(ring, size);
        // The candidates' priorities, an unranked one (below 0 or at FLT_MAX and above) as
        // infinity; each pass takes the least, the first one on a tie, until one is legal.
        float priority[kMaxRanked];
        for (int i = 0; i < size; ++i) {
            const float p = priorityOf(ring[i]);
            priority[i] = p >= 0.0f && p < FLT_MAX ? p : INFINITY;
        }
        for (;;) {
            int least = -1;
            float lowest = FLT_MAX;
            for (int i = 0; i < size; ++i)
                if (priority[i] < lowest) {
                    lowest = priority[i];
                    least = i;
                }
            if (least < 0)
                return -1;
            if (!legalOnly || Collapse(mesh, ring[least]).legal(mesh, ring, size)) {
                targetPriority = lowest;
                return ring[least];
            }
            priority[least] = INFINITY;
        }
    }
    // A vertex of very many neighbours: the library's own order.
    int target = -1;
    int h = first;
    do {
        if (!legalOnly || Collapse(mesh, h).legal(mesh)) {
            const float p = priorityOf(h);
            if (p >= 0.0f && p < targetPriority) {
                targetPriority = p;
                target = h;
            }
        }
        h = mesh.cw(h);
    } while (h != first);
    return target;
}

} // namespace

namespace Zenthor {
namespace Topology {

ZvmQuadricModule::ZvmQuadricModule(ZvmOMTopology& mesh) : Base(mesh, false)
{
    unset_max_err();
    Base::mesh().add_property(mQuadrics);
}

ZvmQuadricModule::~ZvmQuadricModule()
{
    Base::mesh().remove_property(mQuadrics);
}

void ZvmQuadricModule::initialize()
{
    typedef OpenMesh::Vec3d Vec3;
    ZvmOMTopology& mesh = Base::mesh();
    if (!mQuadrics.is_valid())
        mesh.add_property(mQuadrics);
    Quadric* const quadric = quadrics();
    for (std::size_t v = 0; v < mesh.n_vertices(); ++v)
        quadric[v].clear();
    // Each face's plane, weighted by its area, added to its three corners in face order, read
    // through the mesh's arrays.
    const HalfedgeArrays links(mesh);
    const ZvmOMTopology::Point* const points = mesh.points();
    const int faces = int(mesh.n_faces());
    for (int f = 0; f < faces; ++f) {
        // The corners as the face's circulator gives them: from the face's half-edge on.
        const int h0 = links.faceHalfedge(f);
        if (h0 < 0)
            continue; // a face a collapse removed
        const int h1 = links.next(h0);
        const int vh0 = links.to(h0);
        const int vh1 = links.to(h1);
        const int vh2 = links.to(links.next(h1));
        const Vec3 v0 = OpenMesh::vector_cast<Vec3>(points[vh0]);
        const Vec3 v1 = OpenMesh::vector_cast<Vec3>(points[vh1]);
        const Vec3 v2 = OpenMesh::vector_cast<Vec3>(points[vh2]);
        Vec3 n = (v1 - v0) % (v2 - v0);
        double area = n.norm();
        if (area > FLT_MIN) {
            n /= area;
            area *= 0.5;
        }
        const double d = -(v0 | n);
        Quadric q(n[0], n[1], n[2], d);
        q *= area;
        quadric[vh0] += q;
        quadric[vh1] += q;
        quadric[vh2] += q;
    }
}

float ZvmQuadricModule::collapse_priority(const CollapseInfo& info)
{
    return Priority(Base::mesh().property(mQuadrics, info.v0), Base::mesh().property(mQuadrics, info.v1), info.p1,
                    mMaxError);
}

void ZvmQuadricModule::postprocess_collapse(const CollapseInfo& info)
{
    Base::mesh().property(mQuadrics, info.v1) += Base::mesh().property(mQuadrics, info.v0);
}

void ZvmQuadricModule::set_error_tolerance_factor(double factor)
{
    if (this->is_binary() && factor >= 0.0 && factor <= 1.0) {
        // A smaller factor is a stricter bound; the old factor is divided out.
        set_max_err(mMaxError * factor / this->error_tolerance_factor_);
        this->error_tolerance_factor_ = factor;
        initialize();
    }
}

void ZvmQuadricModule::set_max_err(double error, bool binary)
{
    mMaxError = error;
    Base::set_binary(binary);
}

void ZvmQuadricModule::unset_max_err()
{
    mMaxError = DBL_MAX;
    Base::set_binary(false);
}

ZvmQuadricModule::Quadric* ZvmQuadricModule::quadrics()
{
    return Base::mesh().property(mQuadrics).data_vector().data();
}

// When a decimation call stops: after a number of collapses, or once the mesh is down to a
// number of vertices or faces (counted as the library counts them, deleted elements included).
struct ZvmDecimater::Stop {
    std::size_t collapses = 0;
    bool byCount = false;
    std::size_t vertices = 0, faces = 0;
};

std::size_t ZvmDecimater::decimate(std::size_t collapses, bool onlySelected)
{
    if (!this->is_initialized())
        return 0;
    Stop stop;
    stop.collapses = collapses ? collapses : mesh().n_vertices();
    return run(stop, onlySelected);
}

std::size_t ZvmDecimater::decimate_to_faces(std::size_t vertices, std::size_t faces, bool onlySelected)
{
    if (!this->is_initialized())
        return 0;
    if (vertices >= mesh().n_vertices() || faces >= mesh().n_faces())
        return 0;
    Stop stop;
    stop.byCount = true;
    stop.vertices = vertices;
    stop.faces = faces;
    return run(stop, onlySelected);
}

void ZvmDecimater::collapsedOutside(VertexHandle kept)
{
    // The half-edges that ended at the removed vertex end at the kept one now.
    if (mKnown.empty())
        return;
    Mesh& mesh = this->mesh();
    const float unknown = std::numeric_limits<float>::quiet_NaN();
    for (auto it = mesh.voh_iter(kept); it.is_valid(); ++it) {
        mKnown[std::size_t(it->idx())] = unknown;
        mKnown[std::size_t(mesh.opposite_halfedge_handle(*it).idx())] = unknown;
    }
}

void ZvmDecimater::compacted(const std::vector<int>& halfedgeMap)
{
    if (mKnown.empty())
        return;
    // A half-edge's new index is never above its old one: in order, in place.
    for (std::size_t h = 0; h < halfedgeMap.size() && h < mKnown.size(); ++h)
        if (halfedgeMap[h] >= 0)
            mKnown[std::size_t(halfedgeMap[h])] = mKnown[h];
    mKnown.resize(mesh().n_halfedges());
}

ZvmQuadricModule* ZvmDecimater::onlyQuadricModule() const
{
    if (mModules.size() != 1)
        return nullptr;
    return dynamic_cast<ZvmQuadricModule*>(mModules.front());
}

// The library's decimation loop in the library's heap order: each vertex waits with the
// collapse of least priority among its legal ones, and after each collapse the removed
// vertex's neighbours are ranked again. When the quadric module is the only module, a
// half-edge's priority depends on its two vertices' quadrics and its target's position alone; a
// collapse moves no vertex and changes only the kept vertex's quadric, so the priorities of
// half-edges away from it are kept between the collapses of one call. Ranked by priority alone
// (rankByPriorityAlone), a vertex waits with its collapse of least priority, legal or not, and
// is ranked by its legal ones when that collapse comes up and is refused. The mesh is read and
// written through its arrays; the modules read it through its own accessors.
std::size_t ZvmDecimater::run(const Stop& stop, bool onlySelected)
{
    Mesh& mesh = this->mesh();
    HalfedgeArrays links(mesh);
    const bool updateNormals = mesh.has_face_normals();
    int support[32];
    std::vector<int> manySupport;
    std::size_t done = 0;
    std::size_t vertices = mesh.n_vertices(), faces = mesh.n_faces();
    auto goOn = [&]() {
        return stop.byCount ? (stop.vertices < vertices && stop.faces < faces) : done < stop.collapses;
    };

    ZvmQuadricModule* quadricModule = onlyQuadricModule();
    const bool lazy = quadricModule && mPriorityAlone;
    ZvmQuadricModule::Quadric* const quadrics = quadricModule ? quadricModule->quadrics() : nullptr;
    const Mesh::Point* const points = mesh.points();
    const OpenMesh::Attributes::StatusInfo* const vertexStatus =
        mesh.property(mesh.vertex_status_pph()).data_vector().data();

    // The quadric module's priority, remembered per half-edge; NaN when not known (a priority
    // is never NaN: the module maps it to an illegal collapse).
    const float unknown = std::numeric_limits<float>::quiet_NaN();
    const bool kept = quadricModule && mKeepPriorities;
    const std::size_t knownCount = quadricModule && !kept ? mesh.n_halfedges() : 0;
    CallPages pages(CallPages::bytesOf<float>(knownCount) + CandidateHeap::bytesFor(mesh.n_vertices()) +
                    CallPages::bytesOf<VertexSlot>(mesh.n_vertices()));
    if (kept && mKnown.size() != mesh.n_halfedges())
        mKnown.assign(mesh.n_halfedges(), unknown);
    float* const known = kept ? mKnown.data() : pages.carve(knownCount, unknown);
    const double maxError = quadricModule ? quadricModule->max_err() : 0.0;

    // Makes the collapse of v0v1, keeps the face normals, and notes the removed vertex's
    // neighbours; the kept vertex, or -1 when the collapse is no longer legal.
    std::size_t supportSize = 0;
    // The half-edges leaving the apexes that the last collapse removed (-1 on a border side):
    // of all the collapse removes, only they leave a vertex that stays.
    int goneFromLeft = -1, goneFromRight = -1;
    auto collapse = [&](int v0v1) {
        const Collapse c(links, v0v1);
        if (!c.legal(links))
            return -1;
        goneFromLeft = c.vl >= 0 ? links.prev(v0v1) : -1;
        goneFromRight = c.vrv0;
        // The removed vertex's neighbours, clockwise from its own half-edge as the library's
        // circulator gives them (ranked by priority alone, the kept vertex's are taken after).
        const int first = links.out(c.v0);
        int ring[32];
        const int size = lazy ? 0 : links.ringFrom(first, ring);
        if (size <= 32) {
            for (int i = 0; i < size; ++i)
                support[i] = links.to(ring[i]);
            supportSize = std::size_t(size);
        } else {
            manySupport.clear();
            int h = first;
            do {
                manySupport.push_back(links.to(h));
                h = links.cw(h);
            } while (h != first);
            supportSize = manySupport.size();
        }
        ++done;
        --vertices;
        faces -= (links.isBoundary(c.v0v1) || links.isBoundary(c.v1v0)) ? 1 : 2;
        if (quadricModule) {
            // The module's preparation does nothing; its update sums the quadrics.
            links.collapse(v0v1);
            quadrics[c.v1] += quadrics[c.v0];
        } else {
            CollapseInfo info(mesh, HalfedgeHandle(v0v1));
            this->preprocess_collapse(info);
            links.collapse(v0v1);
            this->postprocess_collapse(info);
        }
        if (updateNormals)
            for (auto it = mesh.vf_iter(VertexHandle(c.v1)); it.is_valid(); ++it)
                if (!mesh.status(*it).deleted())
                    mesh.set_normal(*it, mesh.calc_face_normal(*it));
        return c.v1;
    };

    // The two half-edges of an edge sum the same two quadrics (a sum is the same in either
    // order), so a priority not known yet is worked out with its opposite's.
    auto quadricPriority = [&](int h) __attribute__((always_inline)) {
        float& slot = known[std::size_t(h)];
        if (std::isnan(slot)) {
            const int o = h ^ 1;
            const int v0 = links.to(o), v1 = links.to(h);
            ZvmQuadricModule::Quadric q = quadrics[v0];
            q += quadrics[v1];
            slot = ZvmQuadricModule::Bounded(q(points[v1]), maxError);
            float& back = known[std::size_t(o)];
            if (std::isnan(back))
                back = ZvmQuadricModule::Bounded(q(points[v0]), maxError);
        }
        return slot;
    };
    // The memory the quadric priorities of a ring read, requested before any is worked out:
    // the known ones first, then the quadrics and positions of those not known.
    auto quadricPrepare = [&](const int* ring, int size) __attribute__((always_inline)) {
        for (int i = 0; i < size; ++i)
            __builtin_prefetch(&known[std::size_t(ring[i])]);
        for (int i = 0; i < size; ++i)
            if (std::isnan(known[std::size_t(ring[i])])) {
                const int to = links.to(ring[i]);
                const char* q = reinterpret_cast<const char*>(&quadrics[to]);
                __builtin_prefetch(q);
                __builtin_prefetch(q + sizeof(ZvmQuadricModule::Quadric) - 1);
                __builtin_prefetch(&points[to]);
            }
    };
    auto modulePriority = [&](int h) { return this->collapse_priority(CollapseInfo(mesh, HalfedgeHandle(h))); };
    auto modulePrepare = [](const int*, int) {};

    VertexSlot* const slots = pages.carve(mesh.n_vertices(), VertexSlot{-1, FLT_MAX, -1, 0});
    CandidateHeap heap(mesh.n_vertices(), slots, pages);
    auto place = [&](int vertex, int target, float priority) {
        VertexSlot& slot = slots[std::size_t(vertex)];
        slot.target = target;
        slot.priority = priority;
        if (target >= 0) {
            if (heap.isStored(vertex))
                heap.update(vertex, priority);
            else
                heap.insert(vertex, priority);
        } else if (heap.isStored(vertex)) {
            heap.remove(vertex);
        }
    };
    auto rank = [&](int vertex, bool legalOnly) {
        float priority = FLT_MAX;
        const int target = quadricModule
                               ? ChooseCollapseTarget(links, vertex, quadricPrepare, quadricPriority, priority, legalOnly)
                               : ChooseCollapseTarget(links, vertex, modulePrepare, modulePriority, priority);
        place(vertex, target, priority);
    };

    const int vertexCount = int(mesh.n_vertices());
    for (int v = 0; v < vertexCount; ++v)
        if (!vertexStatus[v].deleted() && (!onlySelected || vertexStatus[v].selected()))
            rank(v, !lazy);
    while (!heap.empty() && goOn()) {
        const int vertex = heap.front();
        const int v0v1 = slots[std::size_t(vertex)].target;
        heap.popFront();
        // The next vertex's data is asked for while this one collapses: its target now, the
        // links that its collapse test starts from once the target is in.
        if (!heap.empty())
            __builtin_prefetch(&slots[std::size_t(heap.front())]);
        const int keptVertex = collapse(v0v1);
        if (!heap.empty()) {
            const int next = slots[std::size_t(heap.front())].target;
            __builtin_prefetch(&links.links()[next]);
            __builtin_prefetch(&links.links()[next ^ 1]);
        }
        if (keptVertex < 0) {
            // Ranked by priority alone, the vertex now waits with its least legal collapse.
            if (lazy)
                rank(vertex, true);
            continue;
        }
        if (quadricModule && links.out(keptVertex) >= 0) {
            // The kept vertex's quadric changed, and the half-edges into the removed vertex
            // now end at the kept one: all of them are around the kept vertex.
            links.everyOutgoing(links.out(keptVertex), [&](int h) {
                known[std::size_t(h)] = unknown;
                known[std::size_t(h ^ 1)] = unknown;
                return true;
            });
        }
        if (lazy) {
            // Only priorities towards the kept vertex changed: the kept vertex is ranked again,
            // and each neighbour takes its collapse towards it where that is now its least, or
            // is ranked again where its collapse was that one or went with the collapse.
            if (!onlySelected || vertexStatus[keptVertex].selected())
                rank(keptVertex, false);
            const int first = links.out(keptVertex);
            int out = first;
            do {
                const int v = links.to(out);
                const int towards = out ^ 1;
                out = links.cw(out);
                if (onlySelected && !vertexStatus[v].selected())
                    continue;
                const VertexSlot& slot = slots[std::size_t(v)];
                const int target = slot.target;
                const float p = quadricPriority(towards);
                const bool ranked = p >= 0.0f && p < FLT_MAX;
                const bool gone = target == goneFromLeft || target == goneFromRight;
                if (target < 0 || gone || (target == towards && !(ranked && p <= slot.priority)))
                    rank(v, false);
                else if (ranked && (target == towards || p < slot.priority))
                    place(v, towards, p);
            } while (out != first);
        } else {
            const int* const around = supportSize <= 32 ? support : manySupport.data();
            for (std::size_t i = 0; i < supportSize; ++i) {
                const int v = around[i];
                if (!onlySelected || vertexStatus[v].selected())
                    rank(v, true);
            }
        }
        if (!this->notify_observer(done))
            return done;
    }
    return done;
}

} // namespace Topology
} // namespace Zenthor
