#include "platform/kvx/graphics/GeometryNode.h"

#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/devices/Effects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace KVX {
namespace Devices {

LODMesh::LODMesh(Graphics::ILODMapSchema* schema)
    : mSchema(schema ? schema : static_cast<Graphics::ILODMapSchema*>(new Graphics::ALODMapSchema))
{
}

LODMesh::~LODMesh() = default;

bool LODMesh::AddLevel(SimpleMesh* mesh, int level)
{
    if (!mesh || level < Graphics::mMinLOD || level > Graphics::mMaxLOD)
        return false;
    {
        std::lock_guard<std::mutex> lock(mLevelsLock);
        mLevels[level] = mesh;
        mMeasures.erase(level);
        if (auto* schema = Objects::InterfaceCast<Graphics::ALODMapSchema>(mSchema.get()))
            schema->AddLOD(level);
    }
    // What the nodes showing this mesh draw and pick may have changed.
    Graphics::ARenderNode::GeometryChanged();
    return true;
}

bool LODMesh::RemoveLevel(int level)
{
    bool removed;
    {
        std::lock_guard<std::mutex> lock(mLevelsLock);
        removed = mLevels.erase(level) != 0;
        mMeasures.erase(level);
    }
    if (removed)
        Graphics::ARenderNode::GeometryChanged();
    return removed;
}

SimpleMesh* LODMesh::Level(int level) const
{
    std::lock_guard<std::mutex> lock(mLevelsLock);
    auto it = mLevels.find(level);
    return it == mLevels.end() ? nullptr : it->second.get();
}

SimpleMesh* LODMesh::Choose(int requested) const
{
    const int level = mSchema ? (*mSchema)(requested) : requested;
    std::lock_guard<std::mutex> lock(mLevelsLock);
    if (mLevels.empty())
        return nullptr;
    auto held = mLevels.find(level);
    if (held != mLevels.end())
        return held->second.get();
    // The schema may name a level this mesh does not hold (0, 1, or one removed).
    auto it = mLevels.lower_bound(level);
    return it != mLevels.end() ? it->second.get() : mLevels.rbegin()->second.get();
}

SimpleMesh* LODMesh::Best() const
{
    std::lock_guard<std::mutex> lock(mLevelsLock);
    return mLevels.empty() ? nullptr : mLevels.rbegin()->second.get();
}

int LODMesh::BestLevel() const
{
    std::lock_guard<std::mutex> lock(mLevelsLock);
    return mLevels.empty() ? 0 : mLevels.rbegin()->first;
}

std::vector<int> LODMesh::Levels() const
{
    std::lock_guard<std::mutex> lock(mLevelsLock);
    std::vector<int> out;
    for (const auto& l : mLevels)
        out.push_back(l.first);
    return out;
}

void LODMesh::SetSchema(Graphics::ILODMapSchema* schema)
{
    mSchema = schema ? schema : static_cast<Graphics::ILODMapSchema*>(new Graphics::ALODMapSchema);
    std::lock_guard<std::mutex> lock(mLevelsLock);
    if (auto* s = Objects::InterfaceCast<Graphics::ALODMapSchema>(mSchema.get()))
        for (const auto& l : mLevels)
            s->AddLOD(l.first);
}

Objects::SBox3 LODMesh::Box() const
{
    std::lock_guard<std::mutex> lock(mLevelsLock);
    Objects::SBox3 box = Objects::SBox3::Empty();
    for (const auto& l : mLevels) {
        Vec3 lo, hi;
        if (l.second->Bounds(lo, hi)) {
            box.Rebox(lo);
            box.Rebox(hi);
        }
    }
    return box;
}

std::vector<Graphics::PixelBasedLODStrategy::LevelError> LODMesh::LevelErrors() const
{
    std::vector<std::pair<int, AutoPtr<SimpleMesh>>> held;
    std::vector<Graphics::PixelBasedLODStrategy::LevelError> out;
    {
        std::lock_guard<std::mutex> lock(mLevelsLock);
        for (const auto& l : mLevels) {
            held.emplace_back(l.first, l.second);
            auto m = mMeasures.find(l.first);
            const bool finest = l.first == mLevels.rbegin()->first;
            if (finest) {
                out.push_back({l.first, 0.0});
            } else if (m != mMeasures.end() && m->second.mesh.get() == l.second.get() && l.second->VertexBuffer() &&
                       m->second.vertices == l.second->VertexBuffer() && m->second.indices == l.second->IndexBuffer() &&
                       m->second.vertexRevision == l.second->VertexBuffer()->Revision() &&
                       m->second.indexRevision == (l.second->IndexBuffer() ? l.second->IndexBuffer()->Revision() : 0)) {
                out.push_back({l.first, m->second.error});
            } else {
                out.push_back({l.first, -1.0}); // measured below, outside the lock
            }
        }
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i].error >= 0.0)
            continue;
        const SimpleMesh* mesh = held[i].second.get();
        Measure m;
        m.mesh = held[i].second;
        m.vertices = mesh->VertexBuffer();
        m.indices = mesh->IndexBuffer();
        m.vertexRevision = mesh->VertexBuffer() ? mesh->VertexBuffer()->Revision() : 0;
        m.indexRevision = mesh->IndexBuffer() ? mesh->IndexBuffer()->Revision() : 0;
        m.error = MeasureLevel(*mesh);
        out[i].error = m.error;
        std::lock_guard<std::mutex> lock(mLevelsLock);
        auto l = mLevels.find(out[i].level);
        if (l != mLevels.end() && l->second.get() == mesh)
            mMeasures[out[i].level] = m;
    }
    return out;
}

double MeasureLevel(const SimpleMesh& mesh)
{
    const double unknown = std::numeric_limits<double>::infinity();
    const AVertexBuffer* vb = mesh.VertexBuffer();
    const AIndexBuffer* ib = mesh.IndexBuffer();
    if (!vb || !vb->Data() || mesh.PrimitiveType() != PT_TriangleList || !(vb->Format() & VF_Position) ||
        !mesh.IsValid())
        return unknown;
    const float* words = vb->Data();
    const unsigned stride = vb->Stride();
    const int normalAt = AttributeOffset(vb->Format(), VF_Normal);
    const std::uint32_t vertices = vb->VertexCount();
    const std::uint32_t elements = ib ? ib->IndexCount() : vertices;
    const std::uint32_t triangles = elements / 3;
    if (triangles == 0)
        return unknown;
    const void* indexData = ib ? ib->Data() : nullptr;
    if (ib && !indexData)
        return unknown;
    auto index = [&](std::uint32_t i) -> std::uint32_t {
        if (!ib)
            return i;
        return ib->ElementType() == IT_16 ? std::uint32_t(static_cast<const std::uint16_t*>(indexData)[i])
                                          : static_cast<const std::uint32_t*>(indexData)[i];
    };
    // A sample of the triangles is enough for the percentile.
    const std::uint32_t step = std::max<std::uint32_t>(1, triangles / 16384);
    std::vector<float> bulges;
    bulges.reserve(triangles / step + 1);
    for (std::uint32_t t = 0; t < triangles; t += step) {
        const std::uint32_t c[3] = {index(3 * t), index(3 * t + 1), index(3 * t + 2)};
        if (c[0] >= vertices || c[1] >= vertices || c[2] >= vertices)
            continue;
        double worst = 0.0;
        bool finite = true;
        for (int e = 0; e < 3; ++e) {
            const float* p = words + std::size_t(c[e]) * stride;
            const float* q = words + std::size_t(c[(e + 1) % 3]) * stride;
            const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
            const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
            // Without a direction at an end the bulge is unknown: half the edge, the most a
            // surface between the ends can stray and still meet the triangle's others.
            double turn = 2.0;
            const float* np = normalAt < 0 ? nullptr : p + normalAt;
            const float* nq = normalAt < 0 ? nullptr : q + normalAt;
            const double lp = np ? std::sqrt(double(np[0]) * np[0] + double(np[1]) * np[1] + double(np[2]) * np[2]) : 0.0;
            const double lq = nq ? std::sqrt(double(nq[0]) * nq[0] + double(nq[1]) * nq[1] + double(nq[2]) * nq[2]) : 0.0;
            if (lp > 0.0 && lq > 0.0) {
                const double ax = np[0] / lp - nq[0] / lq, ay = np[1] / lp - nq[1] / lq, az = np[2] / lp - nq[2] / lq;
                turn = std::min(2.0, std::sqrt(ax * ax + ay * ay + az * az));
            }
            const double bulge = turn >= 2.0 ? length / 2.0 : length * turn / 8.0;
            if (!std::isfinite(length) || !std::isfinite(bulge)) {
                finite = false;
                break;
            }
            worst = std::max(worst, bulge);
        }
        if (finite)
            bulges.push_back(float(worst));
    }
    if (bulges.empty())
        return unknown;
    const std::size_t at = std::min(bulges.size() - 1, std::size_t(double(bulges.size()) * 0.95));
    std::nth_element(bulges.begin(), bulges.begin() + long(at), bulges.end());
    return bulges[at];
}

} // namespace Devices

namespace Graphics {

struct GeometryNode::Private {
    Objects::AutoPtr<Devices::SimpleMesh> mesh;
    Objects::AutoPtr<Devices::LODMesh> lod;
    Objects::AutoPtr<Devices::EffectInstance> effect;
    // Picking copy of the finest mesh, keyed by the buffers it was built from.
    mutable std::mutex pickMutex;
    mutable std::shared_ptr<TriangleBVH> bvh;
    mutable const void* bvhVertices = nullptr;
    mutable const void* bvhIndices = nullptr;
    mutable std::uint64_t bvhVertexRevision = 0, bvhIndexRevision = 0;
    // Whether the picking copy was built from these buffers as they are now.
    bool bvhCurrent(const Devices::AVertexBuffer* vb, const Devices::AIndexBuffer* ib) const;
    // The plain mesh's box, kept for the buffer and revision it was computed from.
    mutable std::mutex boxMutex;
    mutable const void* boxVertices = nullptr;
    mutable std::uint64_t boxRevision = 0;
    mutable Objects::SBox3 box = Objects::SBox3::Empty();
    mutable std::mutex closureMutex;
    Objects::AutoPtr<SurfaceClosure> closure;
};

GeometryNode::GeometryNode() : d(new Private) {}

GeometryNode::~GeometryNode() = default;

Devices::SimpleMesh* GeometryNode::RenderGeometry() const
{
    return d->mesh.get();
}

void GeometryNode::RenderGeometry(Devices::SimpleMesh* mesh)
{
    d->mesh = mesh;
    d->lod = nullptr;
    GeometryChanged();
}

Devices::LODMesh* GeometryNode::LODGeometry() const
{
    return d->lod.get();
}

void GeometryNode::LODGeometry(Devices::LODMesh* mesh)
{
    d->lod = mesh;
    d->mesh = nullptr;
    GeometryChanged();
}

Devices::SimpleMesh* GeometryNode::Geometry(int requestedLevel) const
{
    if (d->mesh)
        return d->mesh.get();
    if (!d->lod)
        return nullptr;
    if (ILODMapSchema* schema = LODMapSchema())
        if (Devices::SimpleMesh* m = d->lod->Level((*schema)(requestedLevel)))
            return m;
    return d->lod->Choose(requestedLevel);
}

ILODMapSchema* GeometryNode::LODMapSchema() const
{
    return d->lod ? d->lod->Schema() : nullptr;
}

Objects::AutoPtr<SurfaceClosure> GeometryNode::Closure() const
{
    std::lock_guard<std::mutex> lock(d->closureMutex);
    return d->closure;
}

void GeometryNode::Closure(SurfaceClosure* closure)
{
    Objects::AutoPtr<SurfaceClosure> hold(closure), previous;
    std::lock_guard<std::mutex> lock(d->closureMutex);
    previous = d->closure;
    d->closure = hold;
}

Devices::EffectInstance* GeometryNode::EffectInst() const
{
    return d->effect.get();
}

void GeometryNode::EffectInst(Devices::EffectInstance* effect)
{
    d->effect = effect;
}

Objects::SBox3 GeometryNode::ModelBox() const
{
    if (d->lod)
        return d->lod->Box();
    Devices::SimpleMesh* mesh = d->mesh.get();
    Devices::AVertexBuffer* vb = mesh ? mesh->VertexBuffer() : nullptr;
    std::lock_guard<std::mutex> lock(d->boxMutex);
    if (vb && vb == d->boxVertices && vb->Revision() == d->boxRevision)
        return d->box;
    Objects::SBox3 box = Objects::SBox3::Empty();
    Devices::Vec3 lo, hi;
    if (mesh && mesh->Bounds(lo, hi)) {
        box.Rebox(lo);
        box.Rebox(hi);
    }
    d->box = box;
    d->boxVertices = vb;
    d->boxRevision = vb ? vb->Revision() : 0;
    return box;
}

IChangePacket* GeometryNode::NewChangePacket()
{
    return new ItemChangePacket(this);
}

bool GeometryNode::Private::bvhCurrent(const Devices::AVertexBuffer* vb, const Devices::AIndexBuffer* ib) const
{
    return bvh && bvhVertices == vb && bvhIndices == ib && bvhVertexRevision == vb->Revision() &&
           bvhIndexRevision == (ib ? ib->Revision() : 0);
}

const TriangleBVH* GeometryNode::BuiltPickTriangles() const
{
    Devices::SimpleMesh* mesh = d->mesh ? d->mesh.get() : (d->lod ? d->lod->Best() : nullptr);
    std::lock_guard<std::mutex> lock(d->pickMutex);
    if (!mesh || !mesh->IsValid() || mesh->PrimitiveType() != Devices::PT_TriangleList ||
        !d->bvhCurrent(mesh->VertexBuffer(), mesh->IndexBuffer()))
        return nullptr;
    return d->bvh->Empty() ? nullptr : d->bvh.get();
}

const TriangleBVH* GeometryNode::PickTriangles() const
{
    Devices::SimpleMesh* mesh = d->mesh ? d->mesh.get() : (d->lod ? d->lod->Best() : nullptr);
    std::lock_guard<std::mutex> lock(d->pickMutex);
    if (!mesh || !mesh->IsValid() || mesh->PrimitiveType() != Devices::PT_TriangleList) {
        d->bvh.reset();
        d->bvhVertices = d->bvhIndices = nullptr;
        return nullptr;
    }
    Devices::AVertexBuffer* vb = mesh->VertexBuffer();
    Devices::AIndexBuffer* ib = mesh->IndexBuffer();
    if (d->bvhCurrent(vb, ib))
        return d->bvh->Empty() ? nullptr : d->bvh.get();
    std::vector<std::uint32_t> indices;
    if (ib) {
        indices.resize(ib->IndexCount());
        for (std::uint32_t i = 0; i < ib->IndexCount(); ++i)
            indices[i] = ib->Index(i);
    } else {
        indices.resize(vb->VertexCount() - vb->VertexCount() % 3);
        for (std::uint32_t i = 0; i < indices.size(); ++i)
            indices[i] = i;
    }
    auto bvh = std::make_shared<TriangleBVH>();
    bvh->Build(vb->Data(), vb->VertexCount(), vb->Stride(), indices.data(), std::uint32_t(indices.size()));
    d->bvh = bvh;
    d->bvhVertices = vb;
    d->bvhIndices = ib;
    d->bvhVertexRevision = vb->Revision();
    d->bvhIndexRevision = ib ? ib->Revision() : 0;
    return bvh->Empty() ? nullptr : bvh.get();
}

ItemChangePacket::ItemChangePacket(ARenderNode* node) : ChangePacket(node) {}

ItemChangePacket::~ItemChangePacket() = default;

void ItemChangePacket::NewGeometry(Devices::SimpleMesh* mesh)
{
    Objects::Threads::SpinLock lock(mMutex);
    mGeometry = mesh;
    mLODGeometry = nullptr;
    mFlags |= CF_NewGeometry;
}

void ItemChangePacket::NewGeometry(Devices::LODMesh* mesh)
{
    Objects::Threads::SpinLock lock(mMutex);
    mLODGeometry = mesh;
    mGeometry = nullptr;
    mFlags |= CF_NewGeometry;
}

Devices::SimpleMesh* ItemChangePacket::Geometry() const
{
    Objects::Threads::SpinLock lock(mMutex);
    return mGeometry.get();
}

Devices::LODMesh* ItemChangePacket::LODGeometry() const
{
    Objects::Threads::SpinLock lock(mMutex);
    return mLODGeometry.get();
}

void ItemChangePacket::NewEffectInstance(Devices::EffectInstance* effect)
{
    Objects::Threads::SpinLock lock(mMutex);
    mEffect = effect;
    mFlags |= CF_NewEffect;
}

Devices::EffectInstance* ItemChangePacket::EffectInstance() const
{
    Objects::Threads::SpinLock lock(mMutex);
    return mEffect.get();
}

void ItemChangePacket::mergeFields(ChangePacket& newerBase)
{
    ChangePacket::mergeFields(newerBase);
    ItemChangePacket& newer = static_cast<ItemChangePacket&>(newerBase);
    if (newer.mFlags & CF_NewGeometry) {
        mGeometry = newer.mGeometry;
        mLODGeometry = newer.mLODGeometry;
    }
    if (newer.mFlags & CF_NewEffect)
        mEffect = newer.mEffect;
}

bool ItemChangePacket::applyFields()
{
    bool changed = false;
    if (GeometryNode* g = Objects::InterfaceCast<GeometryNode>(mNode.get())) {
        if (mFlags & CF_NewGeometry) {
            if (mLODGeometry)
                g->LODGeometry(mLODGeometry.get());
            else
                g->RenderGeometry(mGeometry.get());
            g->SetFlag(NF_GeometryPending, false);
            changed = true;
        }
        if (mFlags & CF_NewEffect) {
            g->EffectInst(mEffect.get());
            changed = true;
        }
    }
    return ChangePacket::applyFields() || changed;
}

} // namespace Graphics
} // namespace KVX
