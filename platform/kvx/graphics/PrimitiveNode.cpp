#include "platform/kvx/graphics/PrimitiveNode.h"

#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/devices/Effects.h"
#include "platform/kvx/graphics/World.h"

namespace KVX {
namespace Graphics {

struct AttributeLODList::Entry {
    StyleGraph* graph = nullptr;
    const Objects::APrimitive* primitive = nullptr;
    std::uint64_t revision = 0;
    int segments = 0;
    Objects::AutoPtr<Devices::SimpleMesh> mesh;
    std::shared_ptr<TriangleBVH> bvh;
    std::vector<vec3<double>> lines;
    bool closed = false;
};

AttributeLODList::AttributeLODList() = default;
AttributeLODList::~AttributeLODList() = default;

void AttributeLODList::InvalidateAllStylizedData(StyleGraph* graph)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto it = mEntries.begin(); it != mEntries.end();)
        if (!graph || (*it)->graph == graph)
            it = mEntries.erase(it);
        else
            ++it;
}

bool AttributeLODList::HasStylizedData(StyleGraph* graph) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& e : mEntries)
        if (e->graph == graph)
            return true;
    return false;
}

std::atomic<APrimitiveNode::PreRealizationCallback> APrimitiveNode::mPreRealizationCB{nullptr};

namespace {

const int kDefaultSegments = 48;

// Builds what the node draws and picks for its primitive.
std::unique_ptr<AttributeLODList::Entry> buildEntry(const Objects::APrimitive& p, StyleGraph* graph, int segments)
{
    std::unique_ptr<AttributeLODList::Entry> e(new AttributeLODList::Entry);
    e->graph = graph;
    e->primitive = &p;
    e->revision = p.Revision();
    e->segments = segments;
    Objects::TessellatedMesh t;
    p.Tessellate(segments, t);
    if (t.TriangleCount() > 0) {
        std::vector<float> xyz, nrm;
        for (std::size_t i = 0; i < t.positions.size(); ++i) {
            xyz.insert(xyz.end(), {t.positions[i].x, t.positions[i].y, t.positions[i].z});
            nrm.insert(nrm.end(), {t.normals[i].x, t.normals[i].y, t.normals[i].z});
        }
        Devices::VertexBufferBuilder vb(Devices::VF_Position | Devices::VF_Normal);
        vb.SetPositions(xyz.data(), std::uint32_t(t.positions.size()));
        vb.SetNormals(nrm.data(), std::uint32_t(t.positions.size()));
        Devices::IndexBufferBuilder ib;
        ib.SetIndices(t.indices.data(), std::uint32_t(t.indices.size()));
        Objects::AutoPtr<Devices::AVertexBuffer> v(vb.Build());
        Objects::AutoPtr<Devices::AIndexBuffer> i(ib.Build());
        e->mesh = Devices::SimpleMesh::Create(v, i, Devices::PT_TriangleList);
        e->bvh = std::make_shared<TriangleBVH>();
        e->bvh->Build(xyz.data(), std::uint32_t(t.positions.size()), 3, t.indices.data(),
                      std::uint32_t(t.indices.size()));
    }
    // Curves also keep their outline, drawn as lines and picked by distance.
    if (!p.IsSurface()) {
        const auto* curveF = Objects::InterfaceCast<Objects::Curve<float>>(&p);
        const auto* curveD = Objects::InterfaceCast<Objects::Curve<double>>(&p);
        if (curveF) {
            Objects::ListOfPoints3D<float> pts;
            curveF->Sample(segments, pts);
            for (const auto& q : pts)
                e->lines.emplace_back(q.x, q.y, q.z);
            e->closed = curveF->IsClosed();
        } else if (curveD) {
            Objects::ListOfPoints3D<double> pts;
            curveD->Sample(segments, pts);
            e->lines = pts;
            e->closed = curveD->IsClosed();
        }
        if (!e->mesh && e->lines.size() >= 2) {
            std::vector<float> xyz;
            for (const auto& q : e->lines)
                xyz.insert(xyz.end(), {float(q.x), float(q.y), float(q.z)});
            std::vector<std::uint32_t> idx;
            const std::uint32_t n = std::uint32_t(e->lines.size());
            const std::uint32_t segs = e->closed ? n : n - 1;
            for (std::uint32_t s = 0; s < segs; ++s)
                idx.insert(idx.end(), {s, (s + 1) % n});
            Devices::VertexBufferBuilder vb(Devices::VF_Position);
            vb.SetPositions(xyz.data(), n);
            Devices::IndexBufferBuilder ib;
            ib.SetIndices(idx.data(), std::uint32_t(idx.size()));
            Objects::AutoPtr<Devices::AVertexBuffer> v(vb.Build());
            Objects::AutoPtr<Devices::AIndexBuffer> i(ib.Build());
            e->mesh = Devices::SimpleMesh::Create(v, i, Devices::PT_LineList);
        }
    }
    return e;
}

} // namespace

APrimitiveNode::APrimitiveNode() = default;
APrimitiveNode::~APrimitiveNode() = default;

void APrimitiveNode::Primitive(Objects::APrimitive* primitive)
{
    mPrimitive = primitive;
    mLODs.InvalidateAllStylizedData(nullptr);
    GeometryChanged();
}

StyleGraph* APrimitiveNode::Graph() const
{
    return StyleGraphs::Symbolize();
}

Devices::SimpleMesh* APrimitiveNode::StylizedGeometry(const Objects::APrimitiveContext* context)
{
    if (!mPrimitive)
        return nullptr;
    const int segments = context ? context->segments : kDefaultSegments;
    StyleGraph* graph = Graph();
    std::lock_guard<std::mutex> lock(mLODs.mMutex);
    for (auto& e : mLODs.mEntries)
        if (e->graph == graph && e->primitive == mPrimitive.get() && e->revision == mPrimitive->Revision() &&
            e->segments == segments)
            return e->mesh.get();
    // Stale entries of this graph go.
    for (auto it = mLODs.mEntries.begin(); it != mLODs.mEntries.end();)
        if ((*it)->graph == graph)
            it = mLODs.mEntries.erase(it);
        else
            ++it;
    mLODs.mEntries.push_back(buildEntry(*mPrimitive, graph, segments));
    return mLODs.mEntries.back()->mesh.get();
}

int APrimitiveNode::PreRealize(Devices::ADrawContext& context, TraversalState& state,
                               Objects::APrimitiveContext* primitiveContext)
{
    PreRealizationCallback cb = mPreRealizationCB.load();
    if (!cb)
        return 0;
    Objects::EmptyIterator none;
    Objects::IWorldIterator* iterator = &none;
    return cb(context, state, &iterator, this, primitiveContext);
}

Objects::SBox3 APrimitiveNode::ModelBox() const
{
    return mPrimitive ? mPrimitive->Box() : Objects::SBox3::Empty();
}

IChangePacket* APrimitiveNode::NewChangePacket()
{
    return new PrimitiveChangePacket(this);
}

const TriangleBVH* APrimitiveNode::PickTriangles() const
{
    auto* self = const_cast<APrimitiveNode*>(this);
    if (!self->StylizedGeometry())
        return nullptr;
    std::lock_guard<std::mutex> lock(mLODs.mMutex);
    for (const auto& e : mLODs.mEntries)
        if (e->graph == Graph())
            return (e->bvh && !e->bvh->Empty()) ? e->bvh.get() : nullptr;
    return nullptr;
}

bool APrimitiveNode::PickLines(std::vector<vec3<double>>& points, bool& closed) const
{
    auto* self = const_cast<APrimitiveNode*>(this);
    if (!self->StylizedGeometry())
        return false;
    std::lock_guard<std::mutex> lock(mLODs.mMutex);
    for (const auto& e : mLODs.mEntries)
        if (e->graph == Graph() && !e->lines.empty()) {
            points = e->lines;
            closed = e->closed;
            return true;
        }
    return false;
}

ACurveNode::ACurveNode() = default;
ACurveNode::~ACurveNode() = default;

void ACurveNode::Style(ScriptFragment* style)
{
    mStyle = style;
    mLODs.InvalidateAllStylizedData(nullptr);
}

Devices::EffectInstance* ACurveNode::EffectInst() const
{
    return mEffect.get();
}

void ACurveNode::EffectInst(Devices::EffectInstance* effect)
{
    mEffect = effect;
}

StyleGraph* ACurveNode::Graph() const
{
    return mStyle && mStyle->Graph() ? mStyle->Graph() : StyleGraphs::Symbolize();
}

Devices::EffectInstance* ACurveNode::DrawEffect() const
{
    if (mStyle && mStyle->EffectFromStroke() && mStyle->Stroke() && mStyle->Stroke()->EffectInst())
        return mStyle->Stroke()->EffectInst();
    return mEffect.get();
}

ASurfaceNode::ASurfaceNode() = default;
ASurfaceNode::~ASurfaceNode() = default;

void ASurfaceNode::Style(SurfaceStyle* style)
{
    mStyle = style;
}

Devices::EffectInstance* ASurfaceNode::DrawEffect() const
{
    return mStyle ? mStyle->EffectInst() : nullptr;
}

PrimitiveChangePacket::PrimitiveChangePacket(APrimitiveNode* node) : ChangePacket(node) {}
PrimitiveChangePacket::~PrimitiveChangePacket() = default;

void PrimitiveChangePacket::NewModel(Objects::APrimitive* model)
{
    Objects::Threads::SpinLock lock(mMutex);
    mModel = model;
    mFlags |= CF_NewModel;
}

Objects::APrimitive* PrimitiveChangePacket::NewModel() const
{
    Objects::Threads::SpinLock lock(mMutex);
    return mModel.get();
}

void PrimitiveChangePacket::NewStyle(ScriptFragment* style)
{
    Objects::Threads::SpinLock lock(mMutex);
    mCurveStyle = style;
    mFlags |= CF_NewCurveStyle;
}

void PrimitiveChangePacket::NewStyle(SurfaceStyle* style)
{
    Objects::Threads::SpinLock lock(mMutex);
    mSurfaceStyle = style;
    mFlags |= CF_NewSurfaceStyle;
}

void PrimitiveChangePacket::NewEffectInstance(Devices::EffectInstance* effect)
{
    Objects::Threads::SpinLock lock(mMutex);
    mEffect = effect;
    mFlags |= CF_NewEffect;
}

void PrimitiveChangePacket::mergeFields(ChangePacket& newerBase)
{
    ChangePacket::mergeFields(newerBase);
    auto& newer = static_cast<PrimitiveChangePacket&>(newerBase);
    if (newer.mFlags & CF_NewModel)
        mModel = newer.mModel;
    if (newer.mFlags & CF_NewCurveStyle)
        mCurveStyle = newer.mCurveStyle;
    if (newer.mFlags & CF_NewSurfaceStyle)
        mSurfaceStyle = newer.mSurfaceStyle;
    if (newer.mFlags & CF_NewEffect)
        mEffect = newer.mEffect;
}

bool PrimitiveChangePacket::applyFields()
{
    bool changed = false;
    if (auto* node = Objects::InterfaceCast<APrimitiveNode>(mNode.get())) {
        if (mFlags & CF_NewModel) {
            // The same model again still means its contents changed.
            node->Primitive(mModel.get());
            changed = true;
        }
        if (auto* curve = Objects::InterfaceCast<ACurveNode>(node)) {
            if (mFlags & CF_NewCurveStyle) {
                curve->Style(mCurveStyle.get());
                changed = true;
            }
            if (mFlags & CF_NewEffect) {
                curve->EffectInst(mEffect.get());
                changed = true;
            }
        }
        if (auto* surface = Objects::InterfaceCast<ASurfaceNode>(node)) {
            if (mFlags & CF_NewSurfaceStyle) {
                surface->Style(mSurfaceStyle.get());
                changed = true;
            }
            if ((mFlags & CF_NewEffect) && surface->Style()) {
                surface->Style()->EffectInst(mEffect.get());
                changed = true;
            }
        }
    }
    return ChangePacket::applyFields() || changed;
}

} // namespace Graphics
} // namespace KVX
