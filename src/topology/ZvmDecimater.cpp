#include "topology/ZvmDecimater.h"

#include "topology/HugePages.h"

#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <limits>
#include <typeinfo>
#include <vector>

namespace {

typedef Zenthor::Topology::ZvmOMTopology Mesh;
typedef OpenMesh::Decimater::BaseDecimaterT<Mesh> BaseDecimater;
typedef OpenMesh::Decimater::ModQuadricT<Mesh> QuadricModule;
typedef OpenMesh::Geometry::QuadricT<double> Quadric;

// The decimater's module lists and the quadric module's property are private to the library;
// an explicit instantiation may name them, and hands out their member pointers.
template <class Tag, typename Tag::Type Member>
struct Reach {
    friend typename Tag::Type reach(Tag) { return Member; }
};
struct BinaryModules {
    typedef BaseDecimater::ModuleList BaseDecimater::*Type;
    friend Type reach(BinaryModules);
};
struct PriorityModule {
    typedef BaseDecimater::Module* BaseDecimater::*Type;
    friend Type reach(PriorityModule);
};
struct QuadricProperty {
    typedef OpenMesh::VPropHandleT<Quadric> QuadricModule::*Type;
    friend Type reach(QuadricProperty);
};
template struct Reach<BinaryModules, &BaseDecimater::bmodules_>;
template struct Reach<PriorityModule, &BaseDecimater::cmodule_>;
template struct Reach<QuadricProperty, &QuadricModule::quadrics_>;

// The decimater's quadric module when it is the only module, else null.
const QuadricModule* OnlyQuadricModule(BaseDecimater& decimater)
{
    if (!(decimater.*reach(BinaryModules())).empty())
        return nullptr;
    const BaseDecimater::Module* module = decimater.*reach(PriorityModule());
    if (!module || typeid(*module) != typeid(QuadricModule))
        return nullptr;
    return static_cast<const QuadricModule*>(module);
}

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
                std::free(block.data);
                block.data = nullptr;
                block.bytes = 0;
                block.data = Zenthor::Topology::AllocateHugePages(bytes, block.bytes);
            }
            block.lent = true;
            mBlock = &block;
            mData = static_cast<unsigned char*>(block.data);
        } else {
            std::size_t size = 0;
            mData = static_cast<unsigned char*>(Zenthor::Topology::AllocateHugePages(bytes, size));
        }
    }
    ~CallPages()
    {
        if (mBlock)
            mBlock->lent = false;
        else
            std::free(mData);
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
        ~Block() { std::free(data); }
    };
    static Block& threadBlock()
    {
        thread_local Block block;
        return block;
    }
    Block* mBlock = nullptr;
    unsigned char* mData = nullptr;
    std::size_t mUsed = 0;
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

} // namespace

namespace OpenMesh {
namespace Decimater {

template <>
size_t DecimaterT<Mesh>::decimate(size_t collapses, bool onlySelected)
{
    if (!this->is_initialized())
        return 0;
    if (!collapses)
        collapses = mesh_.n_vertices();
    const bool updateNormals = mesh_.has_face_normals();
    std::vector<VertexHandle> support(15);
    size_t done = 0;

    // Makes the collapse, keeps the face normals, and notes the removed vertex's neighbours;
    // false when the collapse is no longer legal.
    auto collapse = [&](HalfedgeHandle v0v1, CollapseInfo& info) {
        if (!this->is_collapse_legal(info))
            return false;
        support.clear();
        for (auto it = mesh_.vv_iter(info.v0); it.is_valid(); ++it)
            support.push_back(*it);
        this->preprocess_collapse(info);
        mesh_.collapse(v0v1);
        ++done;
        if (updateNormals)
            for (auto it = mesh_.vf_iter(info.v1); it.is_valid(); ++it)
                if (!mesh_.status(*it).deleted())
                    mesh_.set_normal(*it, mesh_.calc_face_normal(*it));
        this->postprocess_collapse(info);
        return true;
    };

    const QuadricModule* quadricModule = OnlyQuadricModule(*this);
    if (!quadricModule) {
        HeapInterface heapInterface(mesh_, priority_, heap_position_);
        heap_.reset(new DeciHeap(heapInterface));
        heap_->reserve(mesh_.n_vertices());
        for (const VertexHandle v : mesh_.vertices()) {
            heap_->reset_heap_position(v);
            if (!mesh_.status(v).deleted() && (!onlySelected || mesh_.status(v).selected()))
                heap_vertex(v);
        }
        while (!heap_->empty() && done < collapses) {
            const HalfedgeHandle v0v1 = mesh_.property(collapse_target_, heap_->front());
            heap_->pop_front();
            CollapseInfo info(mesh_, v0v1);
            if (!collapse(v0v1, info))
                continue;
            for (const VertexHandle v : support)
                if (!onlySelected || mesh_.status(v).selected())
                    heap_vertex(v);
            if (!this->notify_observer(done))
                return done;
        }
        heap_.reset();
        return done;
    }

    // The quadric module's priority, remembered per half-edge; NaN when not known (a priority
    // is never NaN: the module maps it to an illegal collapse).
    const float unknown = std::numeric_limits<float>::quiet_NaN();
    CallPages pages(CallPages::bytesOf<float>(mesh_.n_halfedges()) + CandidateHeap::bytesFor(mesh_.n_vertices()) +
                    CallPages::bytesOf<HalfedgeHandle>(mesh_.n_vertices()));
    float* const known = pages.carve(mesh_.n_halfedges(), unknown);
    const Quadric* quadrics = mesh_.property(quadricModule->*reach(QuadricProperty())).data_vector().data();
    const double maxError = quadricModule->max_err();
    auto quadricPriority = [&](HalfedgeHandle h) {
        float& slot = known[std::size_t(h.idx())];
        if (std::isnan(slot)) {
            const VertexHandle v0 = mesh_.from_vertex_handle(h), v1 = mesh_.to_vertex_handle(h);
            // The module's own sums, in its order.
            Quadric q = quadrics[v0.idx()];
            q += quadrics[v1.idx()];
            const double error = q(mesh_.point(v1));
            slot = float((error < maxError) ? error : float(Module::ILLEGAL_COLLAPSE));
        }
        return slot;
    };
    CandidateHeap heap(mesh_.n_vertices(), pages);
    HalfedgeHandle* const targets = pages.carve(mesh_.n_vertices(), HalfedgeHandle());
    auto update = [&](VertexHandle vertex) {
        float priority = FLT_MAX;
        const HalfedgeHandle target = ZvmDecimaterDetail::ChooseCollapseTarget(
            mesh_, vertex, [this](HalfedgeHandle h) { return ZvmDecimaterDetail::IsCollapseLegal(mesh_, h); },
            quadricPriority, priority);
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

    for (const VertexHandle v : mesh_.vertices())
        if (!mesh_.status(v).deleted() && (!onlySelected || mesh_.status(v).selected()))
            update(v);
    while (!heap.empty() && done < collapses) {
        const HalfedgeHandle v0v1 = targets[std::size_t(heap.front())];
        heap.popFront();
        CollapseInfo info(mesh_, v0v1);
        if (!collapse(v0v1, info))
            continue;
        // The kept vertex's quadric changed, and the half-edges into the removed vertex now
        // end at the kept one: all of them are around the kept vertex.
        for (auto it = mesh_.voh_iter(info.v1); it.is_valid(); ++it) {
            known[std::size_t(it->idx())] = unknown;
            known[std::size_t(mesh_.opposite_halfedge_handle(*it).idx())] = unknown;
        }
        for (const VertexHandle v : support)
            if (!onlySelected || mesh_.status(v).selected())
                update(v);
        if (!this->notify_observer(done))
            return done;
    }
    return done;
}

} // namespace Decimater
} // namespace OpenMesh
