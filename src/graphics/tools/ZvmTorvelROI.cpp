#include "graphics/tools/ZvmTorvelROI.h"

#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/DefectManager.h"
#include "graphics/tools/RegionCellMesh.h"
#include "graphics/tools/RegionMaterials.h"
#include "graphics/tools/ZvmFaceChange.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/ZvmTorvelCommit.h"
#include "platform/torvel/MeshFileWriter.h"
#include "platform/torvel/SurfaceChange.h"
#include "platform/torvel/UVLayerMesh.h"
#include "topology/MaterialGroup.h"
#include "topology/TorVelUtility.h"
#include "topology/ZvmTvSurface.h"

#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <stdexcept>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;
using qlx::IMesh;

namespace {

const char* const kNotImplemented = "The method or operation is not implemented.";

qlx::UVLayerMesh* uvLayer(const boost::shared_ptr<qlx::GSurface>& surface)
{
    return surface && surface->GetUVLayerCount() ? dynamic_cast<qlx::UVLayerMesh*>(surface->UVLayer(0, false)) : nullptr;
}

std::mutex gSplitterLock;
// Built on first use: the splitter is installed from another file's static initialiser.
TorvelCommit::CellSplitter& splitterSlot()
{
    static TorvelCommit::CellSplitter* slot = new TorvelCommit::CellSplitter;
    return *slot;
}

// A model cache keeps an SDK region (textures not loaded) for the tools that share one.
const bool kCacheRegionSet = [] {
    Objects::ZvmModelCache::SetRegionFactory(
        [](ZvmScene* scene) -> KVX::Objects::ARefCounted* { return new ZvmTorvelROI(scene, false); });
    return true;
}();

} // namespace

namespace TorvelCommit {
void SetCellSplitter(CellSplitter splitter)
{
    std::lock_guard<std::mutex> lock(gSplitterLock);
    splitterSlot() = std::move(splitter);
}
} // namespace TorvelCommit

ZvmTorvelROI::ZvmTorvelROI(IScene* scene, bool loadTextures) : AZvmROI(scene), mLoadTextures(loadTextures)
{
    (void)kCacheRegionSet;
    Init();
}

ZvmTorvelROI::~ZvmTorvelROI()
{
    mPreviewMesh.reset();
    mChangedFaces.clear();
    mPreviewEffect.reset();
    mModelNode.reset();
    mCodeOfEffect.clear();
    mEffectOfCode.clear();
    mPositionToVertex.Clear();
    mSurface.reset();
}

void ZvmTorvelROI::Init()
{
    mHasTexture = false;
    mSurface.reset(new Topology::ZvmTvSurface);
    qlx::VFTriangleMesh* mesh = mSurface->GetMesh();
    mesh->AllocateBitT(SelectedBit);
    mesh->AllocateBitV(NodeBoundaryBit);
    auto* layer = new qlx::UVLayerMesh;
    mSurface->AppendUVLayer(layer);
    layer->AllocateBitsT(0xFFFF0000u);
    mModelNode.reset();
}

void ZvmTorvelROI::Clear(bool all)
{
    if (all) {
        mSurface.reset();
        mModelNode.reset();
    }
    mPositionToVertex.Clear();
    mCodeOfEffect.clear();
    mEffectOfCode.clear();
    std::vector<Quarvel::Dorimund::Common::ZVUUID>().swap(mCellIds);
    std::vector<unsigned>().swap(mFirstCellVertex);
    std::vector<CellVertex>().swap(mCellVertices);
    IZvmROI::Clear(true);
}

void ZvmTorvelROI::addCellVertex(unsigned regionVertex, unsigned cell, int index)
{
    if (regionVertex >= mFirstCellVertex.size())
        mFirstCellVertex.resize(std::size_t(regionVertex) + 1, kNoCellVertex);
    unsigned& first = mFirstCellVertex[regionVertex];
    if (first == kInSet) {
        mNodeVertices[std::int32_t(regionVertex)].insert(Objects::ZvmNodeVertex(mCellIds[cell], index));
        return;
    }
    mCellVertices.push_back({cell, index, first});
    first = unsigned(mCellVertices.size() - 1);
}

IZvmROI::NodeVertexSet& ZvmTorvelROI::GetNodeVertexIndices(int regionVertex)
{
    NodeVertexSet& set = mNodeVertices[regionVertex];
    if (regionVertex >= 0 && std::size_t(regionVertex) < mFirstCellVertex.size()) {
        unsigned& first = mFirstCellVertex[std::size_t(regionVertex)];
        if (first != kInSet) {
            for (unsigned k = first; k != kNoCellVertex; k = mCellVertices[k].next)
                set.insert(Objects::ZvmNodeVertex(mCellIds[mCellVertices[k].cell], mCellVertices[k].index));
            first = kInSet;
        }
    }
    return set;
}

bool ZvmTorvelROI::Save(const char* path) const
{
    if (!path || !mSurface)
        return false;
    qlx::MeshFileWriter writer(path);
    writer.AppendObject(mSurface, nullptr);
    return writer.Write();
}

void ZvmTorvelROI::SetRenderNode(KVX::Graphics::ZVMRenderNode* model) { mModelNode = model; }

int ZvmTorvelROI::GetVertexID(NodePtr, int) { throw std::runtime_error(kNotImplemented); }

void ZvmTorvelROI::GenerateFaceList() { throw std::runtime_error(kNotImplemented); }

bool ZvmTorvelROI::AddNode(NodePtr node, bool selectAll, bool referenceOnly)
{
    auto* cell = dynamic_cast<ZvmSubRenderNode*>(node.get());
    if (!cell)
        return false;
    return AddNode(node, Utils::GetSimpleMesh(cell, 15), selectAll, referenceOnly);
}

void ZvmTorvelROI::unreference(KVX::Graphics::ARenderNode* node)
{
    for (auto it = mRefNodes.begin(); it != mRefNodes.end(); ++it)
        if (it->get() == node) {
            mRefNodes.erase(it);
            break;
        }
    if (!mNodeOffsets.empty() && mNodeOffsets.back().node == node)
        mNodeOffsets.pop_back();
    mNodeFaceMap.erase(node);
}

bool ZvmTorvelROI::AddNode(NodePtr node, ZvmSimpleMesh* mesh, bool selectAll, bool referenceOnly)
{
    auto* cell = dynamic_cast<ZvmSubRenderNode*>(node.get());
    if (!cell)
        return false;
    if (Contains(node))
        return true;
    auto* scene = dynamic_cast<ZvmScene*>(mScene);
    if (!scene)
        return false;
    if (!mModelNode)
        mModelNode = scene->getMainModelInternal();
    if (referenceOnly) {
        mRefNodes.insert(node);
        return true;
    }
    const auto id = cell->Identifier();
    Objects::DefectFaceIndexList defects;
    if (auto* manager = dynamic_cast<DefectManager*>(scene->defectManager()))
        defects = manager->findDefectFaces(Objects::OctreeNodeAddress(cell->CellAddress(), id));
    if (!mesh || !mSurface)
        return false;
    const unsigned code = GetMaterialCode(cell->MaterialInst());
    const Objects::ZvmBorderInfo* border = mModelNode ? mModelNode->GetBorderInfo() : nullptr;
    if (!mesh->VertexBuffer() || !mesh->IndexBuffer() || mesh->IndexBuffer()->IndexCount() % 3 != 0)
        return false;
    {
        RegionDetail::VertexRead check(mesh->VertexBuffer());
        if (check.Locked() && !check.PositionsFinite())
            return false;
    }

    mRefNodes.insert(node);
    RegionDetail::VertexRead read(mesh->VertexBuffer());
    if (!read.Locked()) {
        unreference(cell);
        return false;
    }
    std::vector<unsigned> regionVertex(read.count, 0u), uvVertex(read.count, IMesh::InvalidID);
    qlx::UVLayerMesh* uv = uvLayer(mSurface);
    if (!uv) {
        unreference(cell);
        return false;
    }
    qlx::VFTriangleMesh& surface = *mSurface->GetMesh();
    mPositionToVertex.Reserve(mPositionToVertex.Size() + read.count);
    const std::size_t cellFaces = mesh->IndexBuffer()->IndexCount() / 3;
    surface.ReserveMore(read.count, cellFaces);
    // The UV layer's vertices (one per cell vertex, never welded) go in on another thread while
    // this one welds the cell's vertices into the surface and places its faces.
    tbb::task_group uvWork;
    uvWork.run([&] {
        uv->ReserveMore(read.count, cellFaces);
        for (std::uint32_t i = 0; i < read.count; ++i) {
            const float* p = read.At(i);
            const float u = read.uvOffset >= 0 ? p[read.uvOffset] : 0.0f, v = read.uvOffset >= 0 ? p[read.uvOffset + 1] : 0.0f;
            uvVertex[i] = uv->AppendVertex(Wm4::Vector3f(u, v, 0.0f), nullptr);
        }
    });
    const unsigned cellNumber = unsigned(mCellIds.size());
    mCellIds.push_back(id);
    mCellVertices.reserve(mCellVertices.size() + read.count);
    // The position table is far larger than the caches: the positions are hashed and their
    // slots asked for a run at a time before they are looked up, so that the loads overlap.
    constexpr std::uint32_t kRun = 64;
    std::size_t hashes[kRun];
    for (std::uint32_t i = 0; i < read.count; ++i) {
        if (i % kRun == 0) {
            for (std::uint32_t k = i; k < std::min(read.count, i + kRun); ++k) {
                const float* q = read.At(k);
                hashes[k - i] = mPositionToVertex.Hash(Objects::Vector3<float>(q[0], q[1], q[2]));
                mPositionToVertex.Prefetch(hashes[k - i]);
            }
        }
        const float* p = read.At(i);
        const Objects::Vector3<float> position(p[0], p[1], p[2]);
        bool added = false;
        unsigned& known = mPositionToVertex.Slot(position, hashes[i % kRun], added);
        // A vertex that RemoveUnreferencedGeometry took away is created anew at its position.
        if (!added && surface.IsVertex(known)) {
            regionVertex[i] = known;
        } else {
            Wm4::Vector3f normal;
            if (read.normalOffset >= 0)
                normal = Wm4::Vector3f(p[read.normalOffset], p[read.normalOffset + 1], p[read.normalOffset + 2]);
            regionVertex[i] = surface.AppendVertex(Wm4::Vector3f(p[0], p[1], p[2]), read.normalOffset >= 0 ? &normal : nullptr);
            known = regionVertex[i];
        }
        addCellVertex(regionVertex[i], cellNumber, int(i));
        if (border && border->HasDependency(id, int(i)))
            surface.SetBitV(regionVertex[i], NodeBoundaryBit);
        else
            surface.ClearBitV(regionVertex[i], NodeBoundaryBit);
    }

    mNodeOffsets.push_back({surface.GetMaxTriangleID(), cell});
    auto& faceMap = mNodeFaceMap[cell];
    faceMap.reserve(faceMap.size() + mesh->IndexBuffer()->IndexCount() / 3);
    RegionDetail::IndexRead indices(mesh->IndexBuffer());
    if (!indices.Locked()) {
        uvWork.wait();
        unreference(cell);
        return false;
    }
    // The cell's faces the surface took, in order.
    struct Placed {
        std::uint32_t k;
        IMesh::TriangleID t;
        std::uint32_t local[3];
    };
    std::vector<Placed> placed;
    placed.reserve(indices.count / 3);
    for (std::uint32_t k = 0; 3 * k + 2 < indices.count; ++k) {
        std::uint32_t local[3];
        bool usable = true;
        for (int j = 0; j < 3; ++j) {
            local[j] = indices[3 * k + j];
            usable = usable && local[j] < read.count;
        }
        if (!usable)
            continue;
        const unsigned a = regionVertex[local[0]], b = regionVertex[local[1]], c = regionVertex[local[2]];
        if (a == b || b == c || a == c)
            continue;
        bool thirdOnEdge = false;
        const unsigned edges[3][2] = {{a, b}, {b, c}, {c, a}};
        for (const auto& e : edges) {
            const IMesh::EdgeID edge = surface.FindEdge(e[0], e[1]);
            IMesh::VertexID ends[2];
            IMesh::TriangleID tris[2];
            if (edge != IMesh::InvalidID && surface.GetEdge(edge, ends, tris) && tris[1] != IMesh::InvalidID)
                thirdOnEdge = true;
        }
        if (thirdOnEdge)
            continue;
        const IMesh::TriangleID t = surface.AppendTriangle(a, b, c);
        if (t == IMesh::InvalidID)
            continue;
        placed.push_back({k, t, {local[0], local[1], local[2]}});
    }
    indices.Unlock();
    uvWork.wait();
    read.Unlock();
    // The UV layer's faces (with their defect ids) go in on another thread while this one
    // records the faces and their selection and hidden state on the surface.
    tbb::task_group uvFaces;
    uvFaces.run([&] {
        for (const Placed& f : placed) {
            uv->InsertTriangle(f.t, uvVertex[f.local[0]], uvVertex[f.local[1]], uvVertex[f.local[2]], code);
            for (const Objects::DefectFaceIndex& d : defects)
                if (d.faceIndex == f.k) {
                    uv->SetFlagsT(f.t, uv->GetFlagsT(f.t) | (d.defectId << DefectShift));
                    break;
                }
        }
        if (!placed.empty() && uv->GetMaxGroupID() < code)
            uv->SetMaxGroupID(code);
    });
    for (const Placed& f : placed) {
        faceMap.emplace_hint(faceMap.end(), std::int32_t(f.k), std::int32_t(f.t))->second = std::int32_t(f.t);
        if (selectAll)
            surface.SetBitT(f.t, SelectedBit);
        if (!RegionDetail::FaceVisible(mesh, f.k))
            surface.SetBitT(f.t, HiddenBit);
    }
    surface.RemoveUnreferencedGeometry();
    uvFaces.wait();
    mDirty = true;
    return true;
}

void ZvmTorvelROI::SelectFace(NodePtr node, int cellFace)
{
    const std::int32_t t = GetROIFaceIndex(node, unsigned(cellFace));
    if (t >= 0 && mSurface)
        mSurface->GetMesh()->SetBitT(unsigned(t), SelectedBit);
}

bool ZvmTorvelROI::isNodeBoundary(int vertex) const
{
    return mSurface && mSurface->GetMesh()->IsVertex(unsigned(vertex)) &&
           mSurface->GetMesh()->GetBitV(unsigned(vertex), NodeBoundaryBit);
}

void ZvmTorvelROI::setIsNodeBoundary(int vertex, bool on)
{
    if (!mSurface || !mSurface->GetMesh()->IsVertex(unsigned(vertex)))
        return;
    if (on)
        mSurface->GetMesh()->SetBitV(unsigned(vertex), NodeBoundaryBit);
    else
        mSurface->GetMesh()->ClearBitV(unsigned(vertex), NodeBoundaryBit);
}

void ZvmTorvelROI::CheckAndAddDependency(int vertex)
{
    addBorderDependencies(vertex, mModelNode.get());
}

void ZvmTorvelROI::HandleChanges(const qlx::SurfaceChange* change, std::vector<unsigned>& updatedMaterials)
{
    if (!change)
        return;
    const std::vector<qlx::SurfaceChangeEntry> entries = change->GetEntries();
    for (const qlx::SurfaceChangeEntry& entry : entries) {
        if (entry.materials) {
            std::vector<boost::shared_ptr<qlx::MaterialSetChange>> list;
            if (auto* many = dynamic_cast<const qlx::MaterialSetChangeList*>(entry.materials.get()))
                list = many->GetChanges();
            else
                list.push_back(entry.materials);
            for (const auto& one : list) {
                const unsigned id = one->GetMaterialID();
                if (std::find(updatedMaterials.begin(), updatedMaterials.end(), id) != updatedMaterials.end())
                    continue;
                UpdateMaterial(id, dynamic_cast<const qlx::MaterialAddedChange*>(one.get()) != nullptr);
                updatedMaterials.push_back(id);
            }
        }
        if (auto* faces = dynamic_cast<const ZvmFaceChange*>(entry.record.get()))
            mChangedFaces.insert(faces->mTriangles.begin(), faces->mTriangles.end());
        if (entry.nested)
            HandleChanges(entry.nested.get(), updatedMaterials);
    }
}

std::shared_ptr<IZvmROI::MeshMap> ZvmTorvelROI::GetRenderableMesh()
{
    auto map = std::make_shared<MeshMap>();
    if (!mPreviewEffect)
        mPreviewEffect = RegionMaterials::DefaultMaterial();
    if (!dynamic_cast<ZvmScene*>(mScene) || mRefNodes.empty() || !mSurface)
        return nullptr;
    const qlx::VFTriangleMesh& mesh = *mSurface->GetMesh();
    if (!mDirty && mesh.GetTriangleCount() > 0 && mPreviewMesh) {
        if (!mChangedFaces.empty()) {
            KVX::Devices::AVertexBuffer* buffer = mPreviewMesh->VertexBuffer();
            float* words = buffer ? buffer->Map(KVX::Devices::AVertexBuffer::MapReadWrite) : nullptr;
            if (words) {
                const unsigned stride = buffer->Stride();
                const int normalAt = KVX::Devices::AttributeOffset(buffer->Format(), KVX::Devices::VF_Normal);
                for (unsigned t : mChangedFaces) {
                    if (!mesh.IsTriangle(t) || 3ull * t + 2 >= buffer->VertexCount())
                        continue;
                    Wm4::Vector3f corners[3], normals[3];
                    mesh.GetTriangle(t, corners, normals);
                    for (unsigned j = 0; j < 3; ++j) {
                        float* w = words + std::size_t(3 * t + j) * stride;
                        w[0] = corners[j].X(), w[1] = corners[j].Y(), w[2] = corners[j].Z();
                        if (normalAt >= 0)
                            w[normalAt] = normals[j].X(), w[normalAt + 1] = normals[j].Y(), w[normalAt + 2] = normals[j].Z();
                    }
                }
                buffer->Unmap();
            }
            mChangedFaces.clear();
        }
    } else {
        const unsigned m = mesh.GetMaxTriangleID();
        std::vector<float> positions(9 * std::size_t(m), 0.0f), normals(9 * std::size_t(m), 0.0f);
        tbb::task_group_context context;
        tbb::parallel_for(
            tbb::blocked_range<unsigned>(0, m),
            [&](const tbb::blocked_range<unsigned>& range) {
                for (unsigned t = range.begin(); t != range.end(); ++t) {
                    if (!mesh.IsTriangle(t))
                        continue;
                    Wm4::Vector3f corners[3], n[3];
                    mesh.GetTriangle(t, corners, n);
                    for (unsigned j = 0; j < 3; ++j)
                        for (unsigned c = 0; c < 3; ++c) {
                            positions[9 * std::size_t(t) + 3 * j + c] = corners[j][c];
                            normals[9 * std::size_t(t) + 3 * j + c] = n[j][c];
                        }
                }
            },
            tbb::auto_partitioner(), context);
        mDirty = false;
        mChangedFaces.clear();
        mPreviewMesh = ZvmSimpleMesh::fromBuffers<unsigned short>(int(3 * m), positions.data(), normals.data(), nullptr,
                                                                  nullptr, 0, nullptr);
    }
    (*map)[mPreviewEffect] = AutoPtr<KVX::Devices::SimpleMesh>(mPreviewMesh.get());
    return map;
}

bool ZvmTorvelROI::Commit()
{
    if (mRefNodes.empty())
        return false;
    auto* scene = dynamic_cast<ZvmScene*>(mScene);
    if (!scene || !mModelNode || !mSurface)
        return false;
    qlx::UVLayerMesh* uv = uvLayer(mSurface);
    std::vector<Objects::MaterialGroup> groups;
    // Most of a commit goes into the meshes of the groups, the rest into the cells they split into.
    const std::function<void(float)> told = mCommitListener;
    Topology::TorVelUtility::SeparateMeshByGroups(
        mSurface, groups, (uv ? uv->GetMaxGroupID() : 0u) + 1u,
        told ? std::function<void(float)>([&told](float done) { told(0.75f * done); }) : std::function<void(float)>());
    TorvelCommit::CellSplitter splitter;
    {
        std::lock_guard<std::mutex> lock(gSplitterLock);
        splitter = splitterSlot();
    }
    if (splitter)
        splitter(mModelNode.get(), groups);
    if (told)
        told(0.9f);
    AutoPtr<KVX::Graphics::ZvmGroupChangePacket> packet(new KVX::Graphics::ZvmGroupChangePacket(mModelNode.get()));
    for (Objects::MaterialGroup& group : groups) {
        if (!group.mesh)
            continue;
        const std::size_t faces = group.faceFlags.size();
        auto* states = new ZvmFaceStateList(faces, FACE_STATE_VISIBLE);
        std::atomic<bool> hidden{false};
        tbb::task_group_context context;
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, faces),
            [&](const tbb::blocked_range<std::size_t>& range) {
                for (std::size_t f = range.begin(); f != range.end(); ++f)
                    if (group.faceFlags[f] & (1u << HiddenBit)) {
                        (*states)[f] = 0;
                        hidden = true;
                    }
            },
            tbb::auto_partitioner(), context);
        if (!hidden) {
            delete states;
            states = nullptr;
        }
        AutoPtr<ZvmSimpleMesh> display = ZvmSimpleMesh::fromRawMesh(group.mesh.get());
        if (!display) {
            delete states;
            continue;
        }
        display->UpdateFaceAttribute(states);
        AutoPtr<ZvmSubRenderNode> node(new ZvmSubRenderNode);
        node->AddLodMesh(display.get(), 15);
        node->SetStateFlag(KVX::Graphics::SRN_MeshModified, true);
        Objects::NodeState state;
        state.address = Objects::OctreeNodeAddress(node->CellAddress(), node->Identifier());
        for (std::size_t f = 0; f < group.faceDefects.size(); ++f)
            if (group.faceDefects[f] >= 0x10000u) {
                Objects::DefectFaceIndex d;
                d.defectId = group.faceDefects[f] >> DefectShift;
                d.faceIndex = unsigned(f);
                state.defectFaces.push_back(d);
            }
        EffectPtr effect = GetEffectInstance(group.groupId);
        if (!effect)
            effect = RegionMaterials::DefaultMaterial();
        // Drawn with its material, as loaded cells are.
        node->EffectInst(effect.get());
        node->MaterialInst(effect.get());
        if (effect)
            node->MaterialName(effect->MaterialName());
        packet->ChildToAdd(node.get());
        packet->StateToAdd(state);
        group.mesh.reset();
        group.faceFlags.clear();
        group.faceDefects.clear();
    }
    for (const NodePtr& node : mRefNodes)
        packet->ChildToRemove(node.get());
    scene->changeNode(packet.get(), Models);
    if (told)
        told(1.0f);
    return true;
}

} // namespace Graphics
} // namespace Zenthor
