#include "platform/kvx/graphics/GeometryNode.h"

#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/devices/Effects.h"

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
