#include "graphics/system/ZvmSubRenderNode.h"

#include <tbb/parallel_reduce.h>

#include <cmath>
#include <mutex>

namespace KVX {
namespace Graphics {

using Objects::AutoPtr;
using Zenthor::Graphics::FACE_STATE_SELECTED;
using Zenthor::Graphics::FACE_STATE_VISIBLE;
using Zenthor::Graphics::ZvmFaceIndexList;
using Zenthor::Graphics::ZvmFaceStateList;
using Zenthor::Graphics::ZvmSimpleMesh;
namespace Threads = Objects::Threads;

// ---- ZvmSubRenderNode ---------------------------------------------------------------

ZvmSubRenderNode::ZvmSubRenderNode()
{
    Init();
}

ZvmSubRenderNode::ZvmSubRenderNode(const ZVUUID& id, const Zenthor::Objects::OctreeCellAdress& address) : mId(id)
{
    Init();
    mFlags |= SRN_HasAddress;
    mAddress = address;
}

ZvmSubRenderNode::~ZvmSubRenderNode() = default;

void ZvmSubRenderNode::Init()
{
    mFlags = 0;
    mArea = 0.0;
    mSchema = new ZVMLODMapSchema;
    {
        Threads::SpinLock lock(mMeshLock);
        mLod = new Devices::LODMesh(mSchema.get());
        LODGeometry(mLod.get());
    }
    std::unique_lock<std::shared_mutex> lock(mFreezeLock);
    mFrozen = false;
}

void ZvmSubRenderNode::SetStateFlag(unsigned char bits, bool on)
{
    if (on)
        mFlags |= bits;
    else
        mFlags &= (unsigned char)~bits;
}

void ZvmSubRenderNode::AddLodMesh(Mesh* mesh, int level)
{
    if (!mesh || level < mMinLOD || level > mMaxLOD)
        return;
    Threads::SpinLock lock(mMeshLock);
    if (LODGeometry() != mLod.get())
        return; // a single mesh is drawn in place of the levels
    mLod->AddLevel(mesh, level); // also files the level in the schema
}

ZvmSimpleMesh* ZvmSubRenderNode::LodMesh(int level) const
{
    Threads::SpinLock lock(mMeshLock);
    return Objects::InterfaceCast<ZvmSimpleMesh>(mLod->Level(level));
}

std::map<int, AutoPtr<ZvmSimpleMesh>> ZvmSubRenderNode::LodMeshes() const
{
    Threads::SpinLock lock(mMeshLock);
    std::map<int, AutoPtr<ZvmSimpleMesh>> out;
    for (int level : mLod->Levels())
        if (auto* m = Objects::InterfaceCast<ZvmSimpleMesh>(mLod->Level(level)))
            out[level] = m;
    return out;
}

void ZvmSubRenderNode::RenderGeometry(Mesh* mesh)
{
    Threads::SpinLock lock(mMeshLock);
    if (mesh)
        GeometryNode::RenderGeometry(mesh);
    else
        LODGeometry(mLod.get());
}

ZvmSimpleMesh* ZvmSubRenderNode::RenderGeometry() const
{
    Threads::SpinLock lock(mMeshLock);
    return Objects::InterfaceCast<ZvmSimpleMesh>(GeometryNode::RenderGeometry());
}

void ZvmSubRenderNode::ReplaceMeshes(const std::map<int, AutoPtr<Mesh>>& levels, Mesh* geometry)
{
    {
        Threads::SpinLock lock(mMeshLock);
        for (int level : mLod->Levels())
            mLod->RemoveLevel(level);
        for (const auto& l : levels)
            mLod->AddLevel(l.second.get(), l.first);
        if (geometry)
            GeometryNode::RenderGeometry(geometry);
        else
            LODGeometry(mLod.get());
    }
    mFlags &= (unsigned char)~SRN_AreaValid;
}

AutoPtr<ZvmSimpleMesh> ZvmSubRenderNode::GetBestLODMesh() const
{
    Threads::SpinLock lock(mMeshLock);
    if (auto* single = Objects::InterfaceCast<ZvmSimpleMesh>(GeometryNode::RenderGeometry()))
        return single;
    return Objects::InterfaceCast<ZvmSimpleMesh>(mLod->Level(mMaxLOD));
}

AutoPtr<ZvmSimpleMesh> ZvmSubRenderNode::MeshForLevel(int requested) const
{
    const int level = (*mSchema)(requested);
    Threads::SpinLock lock(mMeshLock);
    if (auto* single = Objects::InterfaceCast<ZvmSimpleMesh>(GeometryNode::RenderGeometry()))
        return single;
    return Objects::InterfaceCast<ZvmSimpleMesh>(mLod->Level(level));
}

void ZvmSubRenderNode::ForceUseBestLOD(bool on)
{
    mSchema->ForceBestLOD(on);
}

bool ZvmSubRenderNode::ForceUseBestLOD() const
{
    return mSchema->ForceBestLOD();
}

void ZvmSubRenderNode::Frozon(bool frozen)
{
    std::unique_lock<std::shared_mutex> lock(mFreezeLock);
    mFrozen = frozen;
}

bool ZvmSubRenderNode::Frozon() const
{
    std::shared_lock<std::shared_mutex> lock(mFreezeLock);
    return mFrozen;
}

IChangePacket* ZvmSubRenderNode::NewChangePacket()
{
    return new ZvmSubRenderNodeChangePacket(this);
}

Objects::SBox3 ZvmSubRenderNode::ModelBox() const
{
    AutoPtr<ZvmSimpleMesh> best = GetBestLODMesh();
    if (!best) {
        // A cell still loading draws its coarser levels.
        std::map<int, AutoPtr<ZvmSimpleMesh>> levels = LodMeshes();
        if (levels.empty())
            return Objects::SBox3::Empty();
        best = levels.rbegin()->second;
    }
    return best->ModelBox();
}

void ZvmSubRenderNode::UpdateMeshChange()
{
    AutoPtr<ZvmSimpleMesh> best = GetBestLODMesh();
    if (!best)
        return;
    const unsigned visible = best->VisibleCount();
    if (visible != 0 && visible != best->PrimitiveCount())
        ForceUseBestLOD(true);
}

void ZvmSubRenderNode::UpdateIsolation(ZvmFaceStateList* states)
{
    AutoPtr<ZvmSimpleMesh> best = GetBestLODMesh();
    if (!best) {
        delete states; // nobody would own it
        return;
    }
    ZvmFaceIndexList selected;
    const bool hadSelection = best->FacetListByState(selected, FACE_STATE_SELECTED, true);
    best->UpdateFaceAttribute(states);
    best->DeSelect(nullptr);
    if (hadSelection)
        best->Select(&selected);
    const unsigned visible = best->VisibleCount();
    const bool force = visible != 0 && visible != best->PrimitiveCount();
    if (force != ForceUseBestLOD())
        ForceUseBestLOD(force);
}

ZvmFaceStateList* ZvmSubRenderNode::IsolationStates() const
{
    AutoPtr<ZvmSimpleMesh> best = GetBestLODMesh();
    if (!best || !best->FaceStates())
        return nullptr;
    return new ZvmFaceStateList(*best->FaceStates());
}

bool ZvmSubRenderNode::HasIsolationFacets() const
{
    if (IsHidden())
        return true;
    AutoPtr<ZvmSimpleMesh> best = GetBestLODMesh();
    return best && best->VisibleCount() != best->PrimitiveCount();
}

double ZvmSubRenderNode::scaled(double area) const
{
    const Objects::ADevMatrix m = LocalMatrix();
    auto rowLength = [&](int r) {
        return std::sqrt(double(m(r, 0)) * m(r, 0) + double(m(r, 1)) * m(r, 1) + double(m(r, 2)) * m(r, 2));
    };
    const double sx = rowLength(0), sy = rowLength(1), sz = rowLength(2);
    if (int(sx - sy) == 0 && int(sx - sz) == 0)
        return area * sx * sx;
    return area;
}

double ZvmSubRenderNode::GetSurfaceArea()
{
    if (IsHidden())
        return 0.0;
    AutoPtr<ZvmSimpleMesh> best = GetBestLODMesh();
    if (!best)
        return 0.0;
    const unsigned visible = best->VisibleCount();
    double area;
    if (visible != 0 && visible != best->PrimitiveCount()) {
        ZvmFaceIndexList faces;
        best->FacetListByState(faces, FACE_STATE_VISIBLE, true);
        area = Zenthor::Graphics::Utils::CalcSurfaceArea(best, &faces);
    } else if (mFlags & SRN_AreaValid) {
        area = mArea;
    } else {
        mArea = area = Zenthor::Graphics::Utils::CalcSurfaceArea(best);
        mFlags |= SRN_AreaValid;
    }
    return scaled(area);
}

double ZvmSubRenderNode::GetSurfaceAreaOfSelection()
{
    AutoPtr<ZvmSimpleMesh> best = GetBestLODMesh();
    if (!best || best->SelectedCount() == 0)
        return 0.0;
    if (best->SelectedCount() == best->PrimitiveCount())
        return GetSurfaceArea();
    ZvmFaceIndexList faces;
    best->FacetListByState(faces, FACE_STATE_SELECTED, true);
    return scaled(Zenthor::Graphics::Utils::CalcSurfaceArea(best, &faces));
}

// ---- packets ------------------------------------------------------------------------

ZvmSubRenderNodeChangePacket::ZvmSubRenderNodeChangePacket(ARenderNode* node) : ChangePacket(node) {}

ZvmSubRenderNodeChangePacket::~ZvmSubRenderNodeChangePacket()
{
    delete mStates; // a list that was never applied
}

void ZvmSubRenderNodeChangePacket::RestoreMeshes(const std::map<int, AutoPtr<ZvmSimpleMesh>>& levels,
                                                 ZvmSimpleMesh* geometry)
{
    {
        Threads::SpinLock lock(mOwnLock);
        mMeshes = levels;
        mGeometry = geometry;
        mRestore = true;
    }
    AddFlags(CF_NewGeometry);
}

void ZvmSubRenderNodeChangePacket::NewMesh(ZvmSimpleMesh* mesh, int level)
{
    Threads::SpinLock lock(mOwnLock);
    if (mesh)
        mMeshes[level] = mesh;
}

std::map<int, AutoPtr<ZvmSimpleMesh>> ZvmSubRenderNodeChangePacket::Meshes() const
{
    Threads::SpinLock lock(mOwnLock);
    return mMeshes;
}

void ZvmSubRenderNodeChangePacket::NewGeometry(ZvmSimpleMesh* mesh)
{
    Threads::SpinLock lock(mOwnLock);
    mGeometry = mesh;
}

void ZvmSubRenderNodeChangePacket::NewMaterialInstance(Devices::EffectInstance* material)
{
    {
        Threads::SpinLock lock(mOwnLock);
        mMaterial = material;
    }
    AddFlags(CF_Material);
}

bool ZvmSubRenderNodeChangePacket::applyFields()
{
    ZvmSubRenderNode* node = Objects::InterfaceCast<ZvmSubRenderNode>(mNode.get());
    if (!node)
        return false;
    bool meshChanged = false;
    {
        Threads::SpinLock lock(mOwnLock);
        if (mFlags & CF_NewGeometry) {
            if (mRestore) {
                node->ReplaceMeshes(mMeshes, mGeometry.get());
                mMeshes.clear();
                mGeometry.reset();
            } else if (!mMeshes.empty()) {
                for (auto& level : mMeshes) // ascending levels
                    node->AddLodMesh(level.second.get(), level.first);
                mMeshes.clear();
            } else if (mGeometry) {
                node->RenderGeometry(mGeometry.get());
                node->SetStateFlag(SRN_AreaValid, false);
            } else {
                node->SetFlag(NF_GeometryPending, false);
            }
            node->UpdateMeshChange();
            mFlags &= ~CF_NewGeometry;
            meshChanged = true;
        }
        if (mFlags & CF_FaceStates) {
            node->UpdateIsolation(mStates);
            mStates = nullptr;
            mFlags &= ~CF_FaceStates;
        }
        if (mFlags & CF_Material) {
            node->MaterialInst(mMaterial.get());
            mFlags &= ~CF_Material;
        }
    }
    return ChangePacket::applyFields() || meshChanged;
}

void ZvmSubRenderNodeChangePacket::mergeFields(ChangePacket& newerBase)
{
    const std::uint32_t pending = mFlags;
    ChangePacket::mergeFields(newerBase);
    if (pending & CF_RemoveNode)
        return;
    auto& newer = static_cast<ZvmSubRenderNodeChangePacket&>(newerBase);
    Threads::SpinLock lock(mOwnLock);
    Threads::SpinLock lockNewer(newer.mOwnLock);
    if (newer.mFlags & CF_NewGeometry) {
        if (newer.mRestore && !mRestore && mMeshes.empty() && !mGeometry)
            mRestore = true;
        for (auto& level : newer.mMeshes)
            mMeshes.insert(level); // a level already pending keeps its mesh
        if (newer.mGeometry && !mGeometry)
            mGeometry = newer.mGeometry;
        mFlags |= CF_NewGeometry;
    } else if (newer.mFlags & CF_FaceStates) {
        if (mStates != newer.mStates)
            delete mStates; // the replaced list was never handed to a mesh
        mStates = newer.mStates;
        newer.mStates = nullptr;
        mFlags |= CF_FaceStates;
    } else if (newer.mFlags & CF_Material) {
        mMaterial = newer.mMaterial;
        mFlags |= CF_Material;
    }
}

void ZvmGroupChangePacket::StateToAdd(const Zenthor::Objects::NodeState& state)
{
    Threads::SpinLock lock(mMutex);
    mStates.push_back(state);
}

Zenthor::Objects::NodeStateList ZvmGroupChangePacket::StatesToAdd() const
{
    Threads::SpinLock lock(mMutex);
    return mStates;
}

void ZvmGroupChangePacket::mergeFields(ChangePacket& newerBase)
{
    GroupChangePacket::mergeFields(newerBase);
    auto& newer = static_cast<ZvmGroupChangePacket&>(newerBase);
    for (const auto& s : newer.mStates)
        mStates.push_back(s);
}

} // namespace Graphics
} // namespace KVX

namespace Zenthor {
namespace Graphics {
namespace Utils {

double CalcSurfaceArea(const ZvmSimpleMesh* mesh, const ZvmFaceIndexList* faces)
{
    if (!mesh || !mesh->VertexBuffer() || !mesh->VertexBuffer()->Data())
        return 0.0;
    const KVX::Devices::AVertexBuffer* vb = mesh->VertexBuffer();
    const KVX::Devices::AIndexBuffer* ib = mesh->IndexBuffer();
    const float* words = vb->Data();
    const unsigned stride = vb->Stride();
    const uint32_t nv = vb->VertexCount();
    const int64_t triangles = ib ? ib->IndexCount() / 3 : nv / 3;
    auto corner = [&](int64_t t, int k) -> uint32_t { return ib ? ib->Index(uint32_t(3 * t + k)) : uint32_t(3 * t + k); };
    auto area = [&](int64_t t) {
        if (t < 0 || t >= triangles)
            return 0.0;
        const uint32_t a = corner(t, 0), b = corner(t, 1), c = corner(t, 2);
        if (a >= nv || b >= nv || c >= nv)
            return 0.0;
        const float* p = words + size_t(a) * stride;
        const float* q = words + size_t(b) * stride;
        const float* r = words + size_t(c) * stride;
        const double ux = q[0] - p[0], uy = q[1] - p[1], uz = q[2] - p[2];
        const double vx = r[0] - p[0], vy = r[1] - p[1], vz = r[2] - p[2];
        const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
        return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    };
    const bool listed = faces && !faces->empty();
    const size_t n = listed ? faces->size() : size_t(triangles);
    return tbb::parallel_reduce(
        tbb::blocked_range<size_t>(0, n), 0.0,
        [&](const tbb::blocked_range<size_t>& r, double sum) {
            for (size_t i = r.begin(); i != r.end(); ++i)
                sum += area(listed ? int64_t((*faces)[i]) : int64_t(i));
            return sum;
        },
        [](double a, double b) { return a + b; });
}

} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
