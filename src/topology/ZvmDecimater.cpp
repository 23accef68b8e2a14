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

// Whether the vertex that `out` leaves has exactly three neighbours; at most three steps.
bool HasValenceThree(const Mesh& mesh, Mesh::HalfedgeHandle out)
{
    // The second and the last one around are read at once: three neighbours when the
    // second's next is the last.
    const auto second = mesh.cw_rotated_halfedge_handle(out);
    const auto last = mesh.ccw_rotated_halfedge_handle(out);
    return second != out && mesh.cw_rotated_halfedge_handle(second) == last;
}

// The library's legality test of a collapse, with its answers, on the handles of the collapse
// that it reads: v0v1 goes from v0 to v1, vl and vr are its apexes (invalid on a border side),
// vlv1 and vrv0 go from each apex to the collapse's vertex of its name. The library looks for an
// edge between the two apexes first, around a vertex the collapse test did not visit, and only
// then asks whether both apexes have three neighbours; here the two counts come first, from the
// half-edges the collapse already names, and stop after three steps.
bool IsCollapseLegal(Mesh& mesh, Mesh::HalfedgeHandle v0v1, Mesh::VertexHandle v0, Mesh::VertexHandle v1,
                     Mesh::VertexHandle vl, Mesh::VertexHandle vr, Mesh::HalfedgeHandle vlv1, Mesh::HalfedgeHandle vrv0)
{
    if (mesh.status(v0).locked())
        return false;
    if (!mesh.is_collapse_ok(v0v1))
        return false;
    // Two apexes of three neighbours joined by an edge: the collapse would leave a double face.
    if (vl.is_valid() && vr.is_valid() && HasValenceThree(mesh, vlv1) && HasValenceThree(mesh, vrv0) &&
        mesh.find_halfedge(vl, vr).is_valid())
        return false;
    if (mesh.status(v0).feature() && !mesh.status(mesh.edge_handle(v0v1)).feature())
        return false;
    if (mesh.is_boundary(v0)) {
        // A border vertex goes only along the border, and only over one face.
        if (!mesh.is_boundary(v1))
            return false;
        if (vl.is_valid() && vr.is_valid())
            return false;
    }
    // The removed vertex needs at least two faces.
    return mesh.cw_rotated_halfedge_handle(mesh.cw_rotated_halfedge_handle(v0v1)) != v0v1;
}

// The same test from the half-edge alone.
bool IsCollapseLegal(Mesh& mesh, Mesh::HalfedgeHandle v0v1)
{
    const Mesh::HalfedgeHandle v1v0 = mesh.opposite_halfedge_handle(v0v1);
    Mesh::VertexHandle vl, vr;
    Mesh::HalfedgeHandle vlv1, vrv0;
    if (mesh.face_handle(v0v1).is_valid()) {
        const Mesh::HalfedgeHandle v1vl = mesh.next_halfedge_handle(v0v1);
        vl = mesh.to_vertex_handle(v1vl);
        vlv1 = mesh.opposite_halfedge_handle(v1vl);
    }
    if (mesh.face_handle(v1v0).is_valid()) {
        const Mesh::HalfedgeHandle v0vr = mesh.next_halfedge_handle(v1v0);
        vr = mesh.to_vertex_handle(v0vr);
        vrv0 = mesh.opposite_halfedge_handle(v0vr);
    }
    return IsCollapseLegal(mesh, v0v1, mesh.to_vertex_handle(v1v0), mesh.to_vertex_handle(v0v1), vl, vr, vlv1, vrv0);
}

// The library's heap of the decimater, with its order (the same moves, so the same vertex first
// on equal priorities), holding each vertex's priority in its entry instead of reading it from
// a property at every comparison.
class CandidateHeap {
public:
    struct Entry {
        int vertex;
        float priority;
    };
    static std::size_t bytesFor(std::size_t vertices)
    {
        return CallPages::bytesOf<Entry>(vertices) + CallPages::bytesOf<int>(vertices);
    }
    CandidateHeap(std::size_t vertices, CallPages& pages)
        : mEntries(pages.carve(vertices, Entry{-1, 0.0f})), mPosition(pages.carve(vertices, -1))
    {
    }

    bool empty() const { return mSize == 0; }
    int front() const { return mEntries[0].vertex; }
    bool isStored(int vertex) const { return mPosition[std::size_t(vertex)] != -1; }

    void insert(int vertex, float priority)
    {
        mEntries[mSize++] = Entry{vertex, priority};
        upheap(mSize - 1);
    }
    void popFront()
    {
        mPosition[std::size_t(mEntries[0].vertex)] = -1;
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
        const std::size_t at = std::size_t(mPosition[std::size_t(vertex)]);
        mPosition[std::size_t(vertex)] = -1;
        if (at == mSize - 1) {
            --mSize;
        } else {
            place(at, mEntries[mSize - 1]);
            --mSize;
            downheap(at);
            upheap(at);
        }
    }
    void update(int vertex, float priority)
    {
        const std::size_t at = std::size_t(mPosition[std::size_t(vertex)]);
        mEntries[at].priority = priority;
        downheap(at);
        upheap(at);
    }

private:
    void place(std::size_t at, Entry entry)
    {
        mEntries[at] = entry;
        mPosition[std::size_t(entry.vertex)] = int(at);
    }
    void upheap(std::size_t at)
    {
        const Entry entry = mEntries[at];
        while (at > 0) {
            const std::size_t parent = (at - 1) >> 1;
            if (!(entry.priority < mEntries[parent].priority))
                break;
            place(at, mEntries[parent]);
            at = parent;
        }
        place(at, entry);
    }
    void downheap(std::size_t at)
    {
        const Entry entry = mEntries[at];
        const std::size_t size = mSize;
        while (at < size) {
            std::size_t child = (at << 1) + 1;
            if (child >= size)
                break;
            if (child + 1 < size && mEntries[child + 1].priority < mEntries[child].priority)
                ++child;
            if (entry.priority < mEntries[child].priority)
                break;
            place(at, mEntries[child]);
            at = child;
        }
        place(at, entry);
    }

    Entry* mEntries;
    int* mPosition;
    std::size_t mSize = 0;
};

// The decimater's choice of a vertex's collapse target, with the library's answer: of the
// outgoing half-edges whose collapse is legal, the one of least priority (priority at least 0
// and below FLT_MAX), the first one on a tie; an invalid handle when there is none. The library
// tests the legality of every half-edge and then ranks the legal ones; here the priorities come
// first and the legality is tested in order of priority only until a legal half-edge is found.
// Both tests only read the mesh (the modules undo what they simulate), so the order does not
// change the answer. The legality test costs several times a priority, and the decimater asks
// for a target of every neighbour after each collapse.
template <class Legal, class Prepare, class Priority>
Mesh::HalfedgeHandle ChooseCollapseTarget(const Mesh& mesh, Mesh::VertexHandle vertex, Legal&& legal,
                                          Prepare&& prepare, Priority&& priorityOf, float& targetPriority)
{
    constexpr int kMaxRanked = 32;
    Mesh::HalfedgeHandle target;
    targetPriority = FLT_MAX;
    // A locked vertex is never removed: the library's legality test refuses each of its collapses first.
    if (mesh.status(vertex).locked())
        return target;
    Mesh::HalfedgeHandle ranked[kMaxRanked];
    float priority[kMaxRanked];
    int count = 0;
    bool large = false;
    // The outgoing half-edges in the order of the library's circulator: from the vertex's own
    // one, clockwise. The ring is walked first and its priorities' data requested together;
    // each priority then waits on no other's.
    Mesh::HalfedgeHandle ring[kMaxRanked];
    int size = 0;
    const Mesh::HalfedgeHandle first = mesh.halfedge_handle(vertex);
    if (first.is_valid()) {
        size = mesh.ringFrom(first, ring);
        large = size > kMaxRanked;
    }
    if (!large) {
        prepare(ring, size);
        for (int i = 0; i < size; ++i) {
            const Mesh::HalfedgeHandle h = ring[i];
            const float p = priorityOf(h);
            if (p >= 0.0f && p < FLT_MAX) {
                // Insertion in order of priority; an equal priority goes after those ranked before.
                int at = count++;
                for (; at > 0 && priority[at - 1] > p; --at) {
                    priority[at] = priority[at - 1];
                    ranked[at] = ranked[at - 1];
                }
                priority[at] = p;
                ranked[at] = h;
            }
        }
    }
    if (!large) {
        for (int i = 0; i < count; ++i)
            if (legal(ranked[i])) {
                targetPriority = priority[i];
                return ranked[i];
            }
        return target;
    }
    // A vertex of very many neighbours: the library's own order.
    for (auto out = mesh.cvoh_iter(vertex); out.is_valid(); ++out) {
        if (!legal(*out))
            continue;
        const float p = priorityOf(*out);
        if (p >= 0.0f && p < targetPriority) {
            targetPriority = p;
            target = *out;
        }
    }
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
    for (const auto v : mesh.all_vertices())
        mesh.property(mQuadrics, v).clear();
    // Each face's plane, weighted by its area, added to its three corners in face order.
    for (const auto f : mesh.all_faces()) {
        // The corners as the face's circulator gives them: from the face's half-edge on.
        const auto h0 = mesh.halfedge_handle(f);
        const auto h1 = mesh.next_halfedge_handle(h0);
        const auto vh0 = mesh.to_vertex_handle(h0);
        const auto vh1 = mesh.to_vertex_handle(h1);
        const auto vh2 = mesh.to_vertex_handle(mesh.next_halfedge_handle(h1));
        const Vec3 v0 = OpenMesh::vector_cast<Vec3>(mesh.point(vh0));
        const Vec3 v1 = OpenMesh::vector_cast<Vec3>(mesh.point(vh1));
        const Vec3 v2 = OpenMesh::vector_cast<Vec3>(mesh.point(vh2));
        Vec3 n = (v1 - v0) % (v2 - v0);
        double area = n.norm();
        if (area > FLT_MIN) {
            n /= area;
            area *= 0.5;
        }
        const double d = -(OpenMesh::vector_cast<Vec3>(mesh.point(vh0)) | n);
        Quadric q(n[0], n[1], n[2], d);
        q *= area;
        mesh.property(mQuadrics, vh0) += q;
        mesh.property(mQuadrics, vh1) += q;
        mesh.property(mQuadrics, vh2) += q;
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

const ZvmQuadricModule::Quadric* ZvmQuadricModule::quadrics()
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
// half-edges away from it are kept between the collapses of one call.
std::size_t ZvmDecimater::run(const Stop& stop, bool onlySelected)
{
    Mesh& mesh = this->mesh();
    const bool updateNormals = mesh.has_face_normals();
    std::vector<VertexHandle> support(15);
    std::size_t done = 0;
    std::size_t vertices = mesh.n_vertices(), faces = mesh.n_faces();
    auto goOn = [&]() {
        return stop.byCount ? (stop.vertices < vertices && stop.faces < faces) : done < stop.collapses;
    };

    // Makes the collapse, keeps the face normals, and notes the removed vertex's neighbours;
    // false when the collapse is no longer legal.
    auto collapse = [&](HalfedgeHandle v0v1, CollapseInfo& info) {
        if (!IsCollapseLegal(mesh, v0v1, info.v0, info.v1, info.vl, info.vr, info.vlv1, info.vrv0))
            return false;
        support.clear();
        for (auto it = mesh.vv_iter(info.v0); it.is_valid(); ++it)
            support.push_back(*it);
        ++done;
        --vertices;
        faces -= (mesh.is_boundary(info.v0v1) || mesh.is_boundary(info.v1v0)) ? 1 : 2;
        this->preprocess_collapse(info);
        mesh.collapse(v0v1);
        if (updateNormals)
            for (auto it = mesh.vf_iter(info.v1); it.is_valid(); ++it)
                if (!mesh.status(*it).deleted())
                    mesh.set_normal(*it, mesh.calc_face_normal(*it));
        this->postprocess_collapse(info);
        return true;
    };

    ZvmQuadricModule* quadricModule = onlyQuadricModule();
    // The quadric module's priority, remembered per half-edge; NaN when not known (a priority
    // is never NaN: the module maps it to an illegal collapse).
    const float unknown = std::numeric_limits<float>::quiet_NaN();
    const bool kept = quadricModule && mKeepPriorities;
    const std::size_t knownCount = quadricModule && !kept ? mesh.n_halfedges() : 0;
    CallPages pages(CallPages::bytesOf<float>(knownCount) + CandidateHeap::bytesFor(mesh.n_vertices()) +
                    CallPages::bytesOf<HalfedgeHandle>(mesh.n_vertices()));
    if (kept && mKnown.size() != mesh.n_halfedges())
        mKnown.assign(mesh.n_halfedges(), unknown);
    float* const known = kept ? mKnown.data() : pages.carve(knownCount, unknown);
    const ZvmQuadricModule::Quadric* quadrics = quadricModule ? quadricModule->quadrics() : nullptr;
    const double maxError = quadricModule ? quadricModule->max_err() : 0.0;
    // The two half-edges of an edge sum the same two quadrics (a sum is the same in either
    // order), so a priority not known yet is worked out with its opposite's.
    auto quadricPriority = [&](HalfedgeHandle h) __attribute__((always_inline)) {
        float& slot = known[std::size_t(h.idx())];
        if (std::isnan(slot)) {
            const HalfedgeHandle o = mesh.opposite_halfedge_handle(h);
            const VertexHandle v0 = mesh.to_vertex_handle(o), v1 = mesh.to_vertex_handle(h);
            ZvmQuadricModule::Quadric q = quadrics[v0.idx()];
            q += quadrics[v1.idx()];
            slot = ZvmQuadricModule::Bounded(q(mesh.point(v1)), maxError);
            float& back = known[std::size_t(o.idx())];
            if (std::isnan(back))
                back = ZvmQuadricModule::Bounded(q(mesh.point(v0)), maxError);
        }
        return slot;
    };
    // The memory the quadric priorities of a ring read, requested before any is worked out:
    // the known ones first, then the quadrics and positions of those not known.
    auto quadricPrepare = [&](const HalfedgeHandle* ring, int size) __attribute__((always_inline)) {
        for (int i = 0; i < size; ++i)
            __builtin_prefetch(&known[std::size_t(ring[i].idx())]);
        for (int i = 0; i < size; ++i)
            if (std::isnan(known[std::size_t(ring[i].idx())])) {
                const int to = mesh.to_vertex_handle(ring[i]).idx();
                const char* q = reinterpret_cast<const char*>(&quadrics[to]);
                __builtin_prefetch(q);
                __builtin_prefetch(q + sizeof(ZvmQuadricModule::Quadric) - 1);
                __builtin_prefetch(&mesh.point(VertexHandle(to)));
            }
    };
    auto modulePriority = [&](HalfedgeHandle h) { return this->collapse_priority(CollapseInfo(mesh, h)); };
    auto modulePrepare = [](const HalfedgeHandle*, int) {};
    auto legal = [&mesh](HalfedgeHandle h) { return IsCollapseLegal(mesh, h); };

    CandidateHeap heap(mesh.n_vertices(), pages);
    HalfedgeHandle* const targets = pages.carve(mesh.n_vertices(), HalfedgeHandle());
    auto rank = [&](VertexHandle vertex) {
        float priority = FLT_MAX;
        const HalfedgeHandle target = quadricModule
                                          ? ChooseCollapseTarget(mesh, vertex, legal, quadricPrepare, quadricPriority,
                                                                 priority)
                                          : ChooseCollapseTarget(mesh, vertex, legal, modulePrepare, modulePriority,
                                                                 priority);
        targets[std::size_t(vertex.idx())] = target;
        if (target.is_valid()) {
            if (heap.isStored(vertex.idx()))
                heap.update(vertex.idx(), priority);
            else
                heap.insert(vertex.idx(), priority);
        } else if (heap.isStored(vertex.idx())) {
            heap.remove(vertex.idx());
        }
    };

    for (const VertexHandle v : mesh.vertices())
        if (!mesh.status(v).deleted() && (!onlySelected || mesh.status(v).selected()))
            rank(v);
    while (!heap.empty() && goOn()) {
        const HalfedgeHandle v0v1 = targets[std::size_t(heap.front())];
        heap.popFront();
        CollapseInfo info(mesh, v0v1);
        if (!collapse(v0v1, info))
            continue;
        if (quadricModule) {
            // The kept vertex's quadric changed, and the half-edges into the removed vertex
            // now end at the kept one: all of them are around the kept vertex.
            for (auto it = mesh.voh_iter(info.v1); it.is_valid(); ++it) {
                known[std::size_t(it->idx())] = unknown;
                known[std::size_t(mesh.opposite_halfedge_handle(*it).idx())] = unknown;
            }
        }
        for (const VertexHandle v : support)
            if (!onlySelected || mesh.status(v).selected())
                rank(v);
        if (!this->notify_observer(done))
            return done;
    }
    return done;
}

} // namespace Topology
} // namespace Zenthor
