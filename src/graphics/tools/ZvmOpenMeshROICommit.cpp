// Writing an edited half-edge region back into octree cells: faces grouped by texture index,
// assigned to the cells whose boxes hold them, one new display mesh per cell.
#include "graphics/tools/ZvmOpenMeshROI.h"

#include "graphics/system/OctreeWorld.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/RegionMaterials.h"
#include "objects/Box.h"
#include "objects/Util.h"
#include "topology/OpenMeshUtility.h"

#include <tbb/concurrent_unordered_map.h>
#include <tbb/concurrent_vector.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_for_each.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <map>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::ZvmSubRenderNode;
using KVX::Graphics::ZVMRenderNode;
using KVX::Objects::AutoPtr;
using OpenMesh::FaceHandle;
using OpenMesh::VertexHandle;
typedef ZvmOpenMeshROI::Mesh Mesh;

namespace {

// One target cell of a group (or a new node when mNode is null) with the faces it receives.
class ZvmOMSubRenderNodeInfo {
public:
    ZvmSubRenderNode* mNode = nullptr;
    ZVMRenderNode* mModel = nullptr;
    Objects::Box<double> mBox;
    AutoPtr<KVX::Devices::EffectInstance> mMaterial;
    tbb::concurrent_vector<FaceHandle> mFaces;
    bool mTextureMode = false;

    ZvmOMSubRenderNodeInfo() : mBox(Objects::Vector3<double>(0, 0, 0), Objects::Vector3<double>(0, 0, 0)) {}

    void GenerateBuffer(const Mesh* mesh, AutoPtr<KVX::Devices::AVertexBuffer>& vertices,
                        AutoPtr<KVX::Devices::AIndexBuffer>& indices)
    {
        vertices.reset();
        indices.reset();
        if (mFaces.empty())
            return;
        unsigned format = KVX::Devices::VF_Position;
        if (mesh->has_vertex_normals())
            format |= KVX::Devices::VF_Normal;
        if (mesh->has_vertex_texcoords2D())
            format |= KVX::Devices::VF_TexCoord0;
        const unsigned stride = KVX::Devices::VertexStride(format);
        const int normalAt = KVX::Devices::AttributeOffset(format, KVX::Devices::VF_Normal);
        const int uvAt = KVX::Devices::AttributeOffset(format, KVX::Devices::VF_TexCoord0);
        std::vector<float> words;
        std::vector<std::uint32_t> list;
        list.reserve(3 * mFaces.size());
        std::map<int, std::uint32_t> bufferIndex;
        for (const FaceHandle f : mFaces) {
            for (auto h : mesh->fh_range(f)) {
                const VertexHandle v = mesh->to_vertex_handle(h);
                auto found = bufferIndex.find(v.idx());
                if (found == bufferIndex.end()) {
                    found = bufferIndex.emplace(v.idx(), std::uint32_t(bufferIndex.size())).first;
                    const std::size_t at = words.size();
                    words.resize(at + stride, 0.0f);
                    const auto p = mesh->point(v);
                    words[at] = p[0], words[at + 1] = p[1], words[at + 2] = p[2];
                    if (normalAt >= 0) {
                        const auto n = mesh->normal(v);
                        words[at + normalAt] = n[0], words[at + normalAt + 1] = n[1], words[at + normalAt + 2] = n[2];
                    }
                    if (uvAt >= 0) {
                        const auto t = mesh->texcoord2D(v);
                        words[at + uvAt] = t[0], words[at + uvAt + 1] = 1.0f - t[1];
                    }
                }
                list.push_back(found->second);
            }
        }
        KVX::Devices::VertexBufferBuilder builder(format);
        builder.SetVertices(words.data(), std::uint32_t(words.size() / stride));
        vertices = builder.Build();
        KVX::Devices::IndexBufferBuilder indexBuilder(std::uint32_t(list.size()), true); // always 32-bit
        indexBuilder.SetIndices(list.data(), std::uint32_t(list.size()));
        indices = indexBuilder.Build();
        mFaces.clear();
    }

    void UpdateNode(ZvmScene* scene, const Mesh* mesh)
    {
        if (!scene)
            return;
        if (mFaces.empty()) {
            if (mNode && mModel) {
                AutoPtr<KVX::Graphics::ZvmGroupChangePacket> packet(new KVX::Graphics::ZvmGroupChangePacket(mModel));
                packet->ChildToRemove(mNode);
                scene->changeNode(packet.get(), Models);
            }
            return;
        }
        AutoPtr<KVX::Devices::AVertexBuffer> vertices;
        AutoPtr<KVX::Devices::AIndexBuffer> indices;
        GenerateBuffer(mesh, vertices, indices);
        if (!vertices || !indices)
            return;
        AutoPtr<ZvmSimpleMesh> display(new ZvmSimpleMesh(KVX::Devices::PT_TriangleList, vertices.get(), indices.get()));
        if (mNode) {
            mNode->SetStateFlag(KVX::Graphics::SRN_MeshModified, true);
            AutoPtr<KVX::Graphics::ZvmSubRenderNodeChangePacket> packet(
                new KVX::Graphics::ZvmSubRenderNodeChangePacket(mNode));
            std::uint32_t flags = KVX::Graphics::CF_NewGeometry;
            if (!mTextureMode) {
                packet->NewMaterialInstance(RegionMaterials::DefaultMaterial().get());
                flags |= KVX::Graphics::ZvmSubRenderNodeChangePacket::CF_Material;
            }
            // The new level of detail holds level 15 alone.
            packet->RestoreMeshes({{15, AutoPtr<ZvmSimpleMesh>(display.get())}}, nullptr);
            packet->AddFlags(flags);
            scene->changeNode(packet.get(), Models);
            return;
        }
        if (!mModel)
            return;
        AutoPtr<ZvmSubRenderNode> node(new ZvmSubRenderNode);
        node->AddLodMesh(display.get(), 15);
        AutoPtr<KVX::Devices::EffectInstance> material =
            mTextureMode ? mMaterial : RegionMaterials::DefaultMaterial();
        // Drawn with its material, as loaded cells are.
        node->EffectInst(material.get());
        node->MaterialInst(material.get());
        AutoPtr<KVX::Graphics::ZvmGroupChangePacket> packet(new KVX::Graphics::ZvmGroupChangePacket(mModel));
        packet->ChildToAdd(node.get());
        scene->changeNode(packet.get(), Models);
    }
};

// One group of region faces sharing a material, with the cells it may fill.
class ZvmOMSubRenderNodePartitioner {
public:
    ZvmScene* mScene = nullptr;
    std::vector<FaceHandle> mFaces;
    AutoPtr<KVX::Devices::EffectInstance> mMaterial;
    std::shared_ptr<tbb::concurrent_vector<std::shared_ptr<ZvmOMSubRenderNodeInfo>>> mNodes =
        std::make_shared<tbb::concurrent_vector<std::shared_ptr<ZvmOMSubRenderNodeInfo>>>();
    bool mTextureMode = false;

    ZvmOMSubRenderNodePartitioner() = default;
    ZvmOMSubRenderNodePartitioner(ZvmScene* scene, KVX::Devices::EffectInstance* material, bool textureMode)
        : mScene(scene), mMaterial(material), mTextureMode(textureMode)
    {
    }

    std::shared_ptr<ZvmOMSubRenderNodeInfo> newInfo(ZVMRenderNode* model) const
    {
        auto info = std::make_shared<ZvmOMSubRenderNodeInfo>();
        info->mModel = model;
        info->mMaterial = mMaterial;
        info->mTextureMode = mTextureMode;
        return info;
    }

    void push_node(ZvmSubRenderNode* node)
    {
        if (!node || !mScene)
            return;
        AutoPtr<ZVMRenderNode> model = mScene->getMainModelInternal();
        KVX::Graphics::OctreeCell* cell = model ? mScene->FindCell(node->CellAddress()) : nullptr;
        if (!cell)
            return;
        auto info = newInfo(model.get());
        info->mNode = node;
        info->mBox = cell->CellBoundingBox();
        mNodes->push_back(info);
    }

    void operator()(const Mesh* mesh) const
    {
        if (!mesh)
            return;
        AutoPtr<ZVMRenderNode> model = mScene ? mScene->getMainModelInternal() : AutoPtr<ZVMRenderNode>();
        auto leftover = newInfo(model.get());
        std::vector<Objects::Box<float>> boxes;
        for (const auto& info : *mNodes)
            boxes.push_back(Objects::GetBoxf(info->mBox));
        const auto& nodes = *mNodes;
        tbb::task_group_context context;
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, mFaces.size(), 1),
            [&](const tbb::blocked_range<std::size_t>& range) {
                for (std::size_t i = range.begin(); i != range.end(); ++i) {
                    const FaceHandle f = mFaces[i];
                    Objects::Vector3<float> corners[3];
                    int j = 0;
                    for (auto h : mesh->fh_range(f)) {
                        const auto p = mesh->point(mesh->to_vertex_handle(h));
                        if (j < 3)
                            corners[j++] = Objects::Vector3<float>(p[0], p[1], p[2]);
                    }
                    ZvmOMSubRenderNodeInfo* fallback = nullptr;
                    ZvmOMSubRenderNodeInfo* target = nullptr;
                    for (std::size_t n = 0; n < boxes.size() && !target; ++n) {
                        const int inside = boxes[n].intersectsWith(corners);
                        if (inside >= 2)
                            target = nodes[n].get();
                        else if (inside == 1)
                            fallback = nodes[n].get();
                    }
                    if (!target)
                        target = fallback ? fallback : leftover.get();
                    target->mFaces.push_back(f);
                }
            },
            tbb::auto_partitioner(), context);
        if (!leftover->mFaces.empty())
            mNodes->push_back(leftover);
        ZvmScene* scene = mScene;
        tbb::task_group_context updates;
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, mNodes->size(), 1),
            [&](const tbb::blocked_range<std::size_t>& range) {
                for (std::size_t i = range.begin(); i != range.end(); ++i)
                    (*mNodes)[i]->UpdateNode(scene, mesh);
            },
            tbb::auto_partitioner(), updates);
    }
};

} // namespace

bool ZvmOpenMeshROI::Commit()
{
    auto* scene = dynamic_cast<ZvmScene*>(mScene);
    if (!scene || !mMesh || mRefNodes.empty())
        return false;
    OpenMesh::MPropHandleT<TextureTable> table;
    const bool textureMode = mMesh->get_property_handle(table, "TextureMapping");
    std::map<unsigned, ZvmOMSubRenderNodePartitioner> groups;
    auto* first = dynamic_cast<ZvmSubRenderNode*>(mRefNodes.begin()->get());
    ZvmOMSubRenderNodePartitioner fallback(scene, first ? first->MaterialInst() : nullptr, textureMode);
    for (const NodePtr& node : mRefNodes) {
        auto* cell = dynamic_cast<ZvmSubRenderNode*>(node.get());
        if (!cell)
            continue;
        if (!textureMode) {
            fallback.push_node(cell);
            continue;
        }
        KVX::Devices::EffectInstance* material = cell->MaterialInst();
        auto index = material ? mTextureIndices.find(Objects::Util::ConvertToChar(material->MaterialName())) : mTextureIndices.end();
        if (index == mTextureIndices.end())
            return false;
        auto group = groups.find(index->second);
        if (group == groups.end())
            group = groups.emplace(index->second, ZvmOMSubRenderNodePartitioner(scene, material, true)).first;
        group->second.push_node(cell);
    }
    const bool faceTextures = mMesh->has_face_texture_index();
    const bool status = mMesh->has_face_status();
    for (auto f : mMesh->faces()) {
        if (status && (mMesh->status(f).deleted() || mMesh->status(f).hidden()))
            continue;
        bool deletedCorner = false;
        for (auto v : mMesh->fv_range(f))
            deletedCorner = deletedCorner || (mMesh->has_vertex_status() && mMesh->status(v).deleted());
        if (deletedCorner)
            continue;
        auto group = faceTextures ? groups.find(unsigned(mMesh->texture_index(f))) : groups.end();
        (group == groups.end() ? fallback : group->second).mFaces.push_back(f);
    }
    if (!fallback.mFaces.empty())
        groups[unsigned(mTextureIndices.size())] = fallback;
    std::vector<const ZvmOMSubRenderNodePartitioner*> work;
    for (const auto& group : groups)
        work.push_back(&group.second);
    const Mesh* mesh = mMesh;
    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, work.size(), 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                (*work[i])(mesh);
        },
        tbb::auto_partitioner(), context);
    return true;
}

bool ZvmOpenMeshROI::SplitAndCommit()
{
    if (mRefNodes.size() >= 2)
        return false;
    if (!mMesh)
        return false;
    const auto vertexComponents = Topology::OpenMeshUtility::GetConnectedVertexComponents(mMesh);
    if (vertexComponents.size() <= 1)
        return true;
    const auto faceComponents = Topology::OpenMeshUtility::GetConnectedFaceComponents(mMesh, &vertexComponents);
    if (faceComponents.size() < 2)
        return false;
    auto* scene = dynamic_cast<ZvmScene*>(mScene);
    auto* cell = mRefNodes.empty() ? nullptr : dynamic_cast<ZvmSubRenderNode*>(mRefNodes.begin()->get());
    if (!cell || !scene)
        return false;
    AutoPtr<ZVMRenderNode> model = scene->getMainModelInternal();
    for (const auto& component : faceComponents) {
        ZvmOMSubRenderNodeInfo info;
        info.mModel = model.get();
        info.mMaterial = cell->MaterialInst();
        info.mTextureMode = Textures() != nullptr;
        std::vector<int> faces(component.begin(), component.end());
        std::sort(faces.begin(), faces.end());
        for (int f : faces)
            info.mFaces.push_back(FaceHandle(f));
        info.UpdateNode(scene, mMesh);
    }
    if (model) {
        AutoPtr<KVX::Graphics::ZvmGroupChangePacket> packet(new KVX::Graphics::ZvmGroupChangePacket(model.get()));
        packet->ChildToRemove(cell);
        scene->changeNode(packet.get(), Models);
    }
    return true;
}

} // namespace Graphics
} // namespace Zenthor
