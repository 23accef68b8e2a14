#include "graphics/tools/ZvmOpenMeshROI.h"

// Before the Qt headers of the file service, whose emit macro breaks it.
#include <tbb/parallel_for.h>

#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/RegionCellMesh.h"
#include "graphics/tools/RegionMaterials.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "io/package/MeshIOService.h"
#include "objects/Model.h"
#include "objects/RawMaterial.h"
#include "objects/RawMesh.h"
#include "objects/Util.h"
#include "topology/OpenMeshUtility.h"

#include <cstring>
#include <optional>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;
using OpenMesh::FaceHandle;
using OpenMesh::VertexHandle;

namespace {

const char* const kTextureTable = "TextureMapping";

std::uint64_t sourceKey(const void* source) { return std::uint64_t(reinterpret_cast<std::uintptr_t>(source)); }

// Positions of a copy of the buffer moved by the row-vector matrix.
AutoPtr<KVX::Devices::AVertexBuffer> transformedCopy(KVX::Devices::AVertexBuffer* source, const KVX::Objects::ADevMatrix& m)
{
    AutoPtr<KVX::Devices::AVertexBuffer> copy(new KVX::Devices::AVertexBuffer(source->Format(), source->VertexCount()));
    const float* from = source->Map(KVX::Devices::AVertexBuffer::MapRead);
    if (!from)
        return nullptr;
    float* to = copy->Map(KVX::Devices::AVertexBuffer::MapReadWrite);
    if (!to) {
        source->Unmap();
        return nullptr;
    }
    const unsigned stride = source->Stride();
    std::memcpy(to, from, sizeof(float) * stride * source->VertexCount());
    source->Unmap();
    for (std::uint32_t i = 0; i < copy->VertexCount(); ++i) {
        float* p = to + std::size_t(i) * stride;
        const float x = p[0], y = p[1], z = p[2];
        for (int c = 0; c < 3; ++c)
            p[c] = x * m(0, c) + y * m(1, c) + z * m(2, c) + m(3, c);
    }
    copy->Unmap();
    return copy;
}

bool positionsFinite(KVX::Devices::AVertexBuffer* buffer)
{
    RegionDetail::VertexRead read(buffer);
    return read.Locked() && read.PositionsFinite();
}

} // namespace

ZvmOpenMeshROI::ZvmOpenMeshROI(IScene* scene) : AZvmROI(scene)
{
    mMesh = new Mesh;
    mMesh->request_face_status();
    mMesh->request_vertex_status();
    mMesh->request_edge_status();
    mMesh->request_halfedge_status();
    mMesh->add_property(mBorderStatusProp, "v:borderstatus");
    mMesh->add_property(mMeshPathProp, Topology::PROP_MESHPATH_NAME);
    mMesh->add_property(mHiddenStatusProp, "f:hiddenstatus");
    IO::MeshIOService* service = IO::GetMeshIOService();
    mMesh->property(mMeshPathProp) = service ? service->GetCurrentlyLoadedMeshPath() : std::wstring();
}

ZvmOpenMeshROI::~ZvmOpenMeshROI()
{
    delete mMesh;
    mMesh = nullptr;
}

void ZvmOpenMeshROI::Clear(bool deleteMesh)
{
    if (deleteMesh && mMesh) {
        delete mMesh;
        mMesh = nullptr;
    }
    mWeldMap.clear();
    mCellVertexMaps.clear();
    mTextureIndices.clear();
    // The base forgets the cells and, unlike the plain interface, this kernel's vertex map too.
    IZvmROI::Clear(true);
}

bool ZvmOpenMeshROI::AddNode(NodePtr node, bool selectAll, bool referenceOnly)
{
    return AddNode(node, nullptr, selectAll, referenceOnly);
}

void ZvmOpenMeshROI::unreference(KVX::Graphics::ARenderNode* node)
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

bool ZvmOpenMeshROI::AddNode(NodePtr node, KVX::Objects::ADevMatrix* matrix, bool selectAll, bool referenceOnly)
{
    auto* cell = dynamic_cast<ZvmSubRenderNode*>(node.get());
    if (!cell || !mMesh)
        return false;
    if (Contains(node))
        return true;
    if (referenceOnly) {
        mRefNodes.insert(node);
        return true;
    }
    return addCell(node, matrix, selectAll);
}

bool ZvmOpenMeshROI::textureIndexFor(const std::string& name, const std::string& file, int& index)
{
    auto found = mTextureIndices.find(name);
    if (found == mTextureIndices.end()) {
        // Indices are eight bits wide: a 257th name would share another's index and commit group.
        if (mTextureIndices.size() >= MaxTextures)
            return false;
        const auto next = static_cast<unsigned char>(mTextureIndices.size());
        found = mTextureIndices.emplace(name, next).first;
        OpenMesh::MPropHandleT<TextureTable> table;
        if (mMesh->get_property_handle(table, kTextureTable))
            mMesh->property(table)[int(next)] = file;
    }
    index = found->second;
    return true;
}

bool ZvmOpenMeshROI::addCell(NodePtr node, KVX::Objects::ADevMatrix* matrix, bool selectAll)
{
    auto* cell = static_cast<ZvmSubRenderNode*>(node.get());
    // Without a scene (merging cells into one mesh) there is no model node and no border.
    auto* scene = dynamic_cast<ZvmScene*>(mScene);
    if (!mModelNode && scene)
        mModelNode = scene->getMainModelInternal();
    const Objects::ZvmBorderInfo* border = mModelNode ? mModelNode->GetBorderInfo() : nullptr;
    const auto id = cell->Identifier();

    ZvmSimpleMesh* mesh = Utils::GetSimpleMesh(cell, 15);
    if (!mesh || !mesh->VertexBuffer() || !mesh->IndexBuffer() || mesh->IndexBuffer()->IndexCount() % 3 != 0)
        return false;
    AutoPtr<KVX::Devices::AVertexBuffer> vertices(mesh->VertexBuffer());
    if (matrix) {
        vertices = transformedCopy(vertices.get(), *matrix);
        if (!vertices)
            return false;
    }
    if (!positionsFinite(vertices.get()))
        return false;

    mRefNodes.insert(node);
    const unsigned format = vertices->Format();
    const bool uvInBuffer = KVX::Devices::AttributeOffset(format, KVX::Devices::VF_TexCoord0) >= 0;
    const bool normals = KVX::Devices::AttributeOffset(format, KVX::Devices::VF_Normal) >= 0;
    const bool hasUV = mMesh->has_vertex_texcoords2D() && uvInBuffer;
    if (normals && !mMesh->has_vertex_normals())
        mMesh->request_vertex_normals();

    KVX::Devices::EffectInstance* basic = cell->MaterialInst();
    if (!RegionMaterials::IsBasicMaterial(basic)) {
        unreference(cell);
        return false;
    }
    int texture = 0;
    OpenMesh::MPropHandleT<TextureTable> table;
    const bool textureMode = mMesh->get_property_handle(table, kTextureTable);
    if (textureMode &&
        !textureIndexFor(Objects::Util::ConvertToChar(basic->MaterialName()),
                         Objects::Util::ConvertToChar(RegionMaterials::BaseTextureTag(basic)), texture)) {
        unreference(cell);
        return false;
    }

    RegionDetail::VertexRead read(vertices.get());
    if (!read.Locked()) {
        unreference(cell);
        return false;
    }
    std::vector<VertexHandle>& map = mCellVertexMaps[sourceKey(cell)];
    map.assign(read.count, VertexHandle());
    for (std::uint32_t i = 0; i < read.count; ++i) {
        const float* p = read.At(i);
        ZvmWeldKey key;
        key.position = Objects::Vector3<float>(p[0], p[1], p[2]);
        if (hasUV) {
            key.uv = Objects::Vector2<float>(p[read.uvOffset], 1.0f - p[read.uvOffset + 1]);
            key.hasUV = true;
        }
        // One descent finds the key or the place a new one goes.
        const auto found = mWeldMap.lower_bound(key);
        VertexHandle v;
        if (found != mWeldMap.end() && !(key < found->first)) {
            v = found->second;
        } else {
            v = mMesh->add_vertex(Mesh::Point(p[0], p[1], p[2]));
            mMesh->status(v).set_selected(selectAll);
            if (normals && read.normalOffset >= 0)
                mMesh->set_normal(v, Mesh::Normal(p[read.normalOffset], p[read.normalOffset + 1], p[read.normalOffset + 2]));
            if (hasUV)
                mMesh->set_texcoord2D(v, Mesh::TexCoord2D(key.uv.x, key.uv.y));
            mWeldMap.emplace_hint(found, key, v);
        }
        map[i] = v;
        GetNodeVertexIndices(v.idx()).insert(Objects::ZvmNodeVertex(id, int(i)));
        mMesh->property(mBorderStatusProp, v) = border && border->HasDependency(id, int(i));
    }
    read.Unlock();

    mNodeOffsets.push_back({std::uint32_t(mMesh->n_faces()), cell});
    auto& faceMap = mNodeFaceMap[cell];
    RegionDetail::IndexRead indices(mesh->IndexBuffer());
    if (!indices.Locked()) {
        unreference(cell);
        return false;
    }
    const bool faceTextures = mMesh->has_face_texture_index();
    // The faces refused on the way are kept: OpenMesh need not say so.
    std::optional<Topology::QuietOpenMesh> quiet;
    if (mKeepEveryFace)
        quiet.emplace();
    for (std::uint32_t k = 0; 3 * k + 2 < indices.count; ++k) {
        VertexHandle c[3];
        bool usable = true;
        for (int j = 0; j < 3; ++j) {
            const std::uint32_t index = indices[3 * k + j];
            usable = usable && index < map.size();
            if (usable)
                c[j] = map[index];
        }
        if (!usable || !c[0].is_valid() || !c[1].is_valid() || !c[2].is_valid())
            continue;
        const FaceHandle f = addFace(c);
        if (!f.is_valid())
            continue;
        // The cell's faces come in ascending order: each goes in at the end of the map.
        faceMap.emplace_hint(faceMap.end(), std::int32_t(k), 0)->second = f.idx();
        mMesh->status(f).set_selected(selectAll || RegionDetail::FaceSelected(mesh, k));
        if (faceTextures)
            mMesh->set_texture_index(f, texture);
        mMesh->property(mHiddenStatusProp, f) = !RegionDetail::FaceVisible(mesh, k);
    }
    indices.Unlock();
    mDirty = true;
    return true;
}

bool ZvmOpenMeshROI::AddRawMesh(Objects::RawMesh* raw, const Objects::RawMaterial* material, const std::wstring& path)
{
    if (!raw || !raw->isValid() || !mMesh)
        return false;
    OpenMesh::MPropHandleT<TextureTable> table;
    if (material) {
        if (!mMesh->get_property_handle(table, kTextureTable))
            mMesh->add_property(table, kTextureTable);
        if (!mMesh->has_face_texture_index())
            mMesh->request_face_texture_index();
    }
    const bool useTexture = material != nullptr;
    mMesh->property(mMeshPathProp) = path;
    const std::size_t count = raw->positionsSize();
    const bool tangents = raw->tangentsSize() == count && count > 0;
    const bool bitangents = raw->bitangentsSize() == count && count > 0;
    if (tangents && !mTangentsProp.is_valid())
        mMesh->add_property(mTangentsProp, "v:tangents");
    if (bitangents && !mBitangentsProp.is_valid())
        mMesh->add_property(mBitangentsProp, "v:bitangents");
    const bool uvs = raw->textureCoordsSize() == count && count > 0;
    const bool normals = raw->normalsSize() == count && count > 0;
    if (uvs && !mMesh->has_vertex_texcoords2D())
        mMesh->request_vertex_texcoords2D();
    if (normals && !mMesh->has_vertex_normals())
        mMesh->request_vertex_normals();
    int texture = 0;
    if (useTexture && mMesh->get_property_handle(table, kTextureTable)) {
        const wchar_t* name = material->materialName();
        const wchar_t* tag = material->textureTag();
        if (!textureIndexFor(Objects::Util::ConvertToChar(name ? name : L""), Objects::Util::ConvertToChar(tag ? tag : L""), texture))
            return false;
    }
    std::vector<VertexHandle>& map = mCellVertexMaps[sourceKey(raw)];
    map.assign(count, VertexHandle());
    for (std::size_t i = 0; i < count; ++i) {
        const Objects::Vector3<float>& p = raw->positionAt(i);
        ZvmWeldKey key;
        key.position = p;
        if (uvs) {
            const Objects::Vector2<float>& t = raw->textureCoordAt(i);
            key.uv = Objects::Vector2<float>(t.x, 1.0f - t.y);
            key.hasUV = true;
        }
        const auto found = mWeldMap.lower_bound(key);
        if (found != mWeldMap.end() && !(key < found->first)) {
            map[i] = found->second;
            continue;
        }
        const VertexHandle v = mMesh->add_vertex(Mesh::Point(p.x, p.y, p.z));
        if (normals) {
            const auto& n = raw->normalAt(i);
            mMesh->set_normal(v, Mesh::Normal(n.x, n.y, n.z));
        }
        if (uvs) {
            const auto& t = raw->textureCoordAt(i);
            mMesh->set_texcoord2D(v, Mesh::TexCoord2D(t.x, t.y));
        }
        if (tangents) {
            const auto& t = raw->tangentAt(i);
            mMesh->property(mTangentsProp, v) = OpenMesh::Vec3f(t.x, t.y, t.z);
        }
        if (bitangents) {
            const auto& t = raw->bitangentAt(i);
            mMesh->property(mBitangentsProp, v) = OpenMesh::Vec3f(t.x, t.y, t.z);
        }
        mWeldMap.emplace_hint(found, key, v);
        map[i] = v;
    }
    const bool faceTextures = useTexture && mMesh->has_face_texture_index();
    const std::size_t indexCount = raw->indicesSize();
    std::optional<Topology::QuietOpenMesh> quiet;
    if (mKeepEveryFace)
        quiet.emplace();
    for (std::size_t k = 0; k + 2 < indexCount; k += 3) {
        VertexHandle c[3];
        bool usable = true;
        for (int j = 0; j < 3; ++j) {
            const std::size_t index = raw->indexAt(k + j);
            usable = usable && index < map.size();
            if (usable)
                c[j] = map[index];
        }
        if (!usable)
            continue;
        const FaceHandle f = addFace(c);
        if (f.is_valid() && faceTextures)
            mMesh->set_texture_index(f, texture);
    }
    return true;
}

FaceHandle ZvmOpenMeshROI::addFace(VertexHandle (&c)[3])
{
    const bool repeated = c[0] == c[1] || c[1] == c[2] || c[0] == c[2];
    if (!repeated) {
        const FaceHandle f = mMesh->add_face(c[0], c[1], c[2]);
        if (f.is_valid() || !mKeepEveryFace)
            return f;
    } else if (!mKeepEveryFace) {
        return FaceHandle();
    }
    // A face of its own, on copies of its corners, always joins: it touches nothing.
    for (VertexHandle& corner : c)
        corner = copyOf(corner);
    return mMesh->add_face(c[0], c[1], c[2]);
}

VertexHandle ZvmOpenMeshROI::copyOf(VertexHandle v)
{
    // A copy of the place: the new vertex may move the mesh's points.
    const Mesh::Point place = mMesh->point(v);
    const VertexHandle copy = mMesh->add_vertex(place);
    if (mMesh->has_vertex_normals())
        mMesh->set_normal(copy, mMesh->normal(v));
    if (mMesh->has_vertex_texcoords2D())
        mMesh->set_texcoord2D(copy, mMesh->texcoord2D(v));
    if (mMesh->has_vertex_colors())
        mMesh->set_color(copy, mMesh->color(v));
    if (mTangentsProp.is_valid())
        mMesh->property(mTangentsProp, copy) = mMesh->property(mTangentsProp, v);
    if (mBitangentsProp.is_valid())
        mMesh->property(mBitangentsProp, copy) = mMesh->property(mBitangentsProp, v);
    mMesh->status(copy).set_selected(mMesh->status(v).selected());
    mMesh->property(mBorderStatusProp, copy) = mMesh->property(mBorderStatusProp, v);
    const NodeVertexSet cells = GetNodeVertexIndices(v.idx());
    GetNodeVertexIndices(copy.idx()) = cells;
    return copy;
}

void ZvmOpenMeshROI::SelectFace(NodePtr node, int cellFace)
{
    const std::int32_t f = GetROIFaceIndex(node, unsigned(cellFace));
    if (!mMesh || f < 0 || f >= int(mMesh->n_faces()))
        return;
    const FaceHandle face(f);
    mMesh->status(face).set_selected(true);
    for (auto h : mMesh->fh_range(face))
        mMesh->status(mMesh->to_vertex_handle(h)).set_selected(true);
}

void ZvmOpenMeshROI::LockFace(NodePtr node, int cellFace, bool lock)
{
    const std::int32_t f = GetROIFaceIndex(node, unsigned(cellFace));
    if (!mMesh || f < 0 || f >= int(mMesh->n_faces()))
        return;
    const FaceHandle face(f);
    mMesh->status(face).set_locked(lock);
    for (auto h : mMesh->fh_range(face)) {
        mMesh->status(h).set_locked(lock);
        mMesh->status(mMesh->to_vertex_handle(h)).set_locked(lock);
    }
}

void ZvmOpenMeshROI::RequestTextureMap()
{
    if (!mMesh)
        return;
    if (!mMesh->has_face_texture_index())
        mMesh->request_face_texture_index();
    OpenMesh::MPropHandleT<TextureTable> table;
    if (!mMesh->get_property_handle(table, kTextureTable))
        mMesh->add_property(table, kTextureTable);
    if (!mMesh->has_vertex_texcoords2D())
        mMesh->request_vertex_texcoords2D();
}

const ZvmOpenMeshROI::TextureTable* ZvmOpenMeshROI::Textures() const
{
    OpenMesh::MPropHandleT<TextureTable> table;
    if (!mMesh || !mMesh->get_property_handle(table, kTextureTable))
        return nullptr;
    return &mMesh->property(table);
}

void ZvmOpenMeshROI::FlipUV()
{
    if (!mMesh || !mMesh->has_vertex_texcoords2D())
        return;
    Mesh* mesh = mMesh;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, mesh->n_vertices()), [mesh](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            const VertexHandle v{int(i)};
            Mesh::TexCoord2D t = mesh->texcoord2D(v);
            t[1] = 1.0f - t[1];
            mesh->set_texcoord2D(v, t);
        }
    });
}

bool ZvmOpenMeshROI::isNodeBoundary(int v) const
{
    if (!mMesh || v < 0 || v >= int(mMesh->n_vertices()))
        return false;
    return mMesh->property(mBorderStatusProp, VertexHandle(v));
}

void ZvmOpenMeshROI::setIsNodeBoundary(int v, bool on)
{
    if (mMesh && v >= 0 && v < int(mMesh->n_vertices()))
        mMesh->property(mBorderStatusProp, VertexHandle(v)) = on;
}

bool ZvmOpenMeshROI::isFaceHidden(int f) const
{
    if (f < 0 || !mMesh || f >= int(mMesh->n_faces()))
        return false;
    return mMesh->property(mHiddenStatusProp, FaceHandle(f));
}

void ZvmOpenMeshROI::CheckAndAddDependency(int v)
{
    addBorderDependencies(v, mModelNode.get());
}

void ZvmOpenMeshROI::GenerateFaceList()
{
    mFaceList.clear();
    if (!mMesh)
        return;
    const bool status = mMesh->has_face_status();
    for (auto f : mMesh->faces()) {
        if (status && mMesh->status(f).deleted())
            continue;
        const auto h = mMesh->halfedge_handle(f);
        const auto n = mMesh->next_halfedge_handle(h);
        const auto nn = mMesh->next_halfedge_handle(n);
        mFaceList.push_back({{mMesh->to_vertex_handle(h).idx(), mMesh->to_vertex_handle(n).idx(),
                              mMesh->to_vertex_handle(nn).idx()}});
    }
}

void ZvmOpenMeshROI::SetRenderNode(KVX::Graphics::ZVMRenderNode* model) { mModelNode = model; }

AutoPtr<KVX::Graphics::ZVMRenderNode> ZvmOpenMeshROI::GetRenderNode() const { return mModelNode; }

std::shared_ptr<ZvmOpenMeshROI::Mesh> ZVMModelToROI::OMeshFromModel(Objects::Model* model)
{
    auto out = std::make_shared<ZvmOpenMeshROI::Mesh>();
    if (!model)
        return out;
    std::map<std::wstring, const Objects::RawMaterial*> materials;
    for (const Objects::RawMaterial& m : model->materials) {
        const wchar_t* name = m.materialName();
        materials[name && *name ? std::wstring(name) : std::wstring(L"DefaultMaterialName-B10328FE-AD77-427B-A927-BE0A43D166A0")] = &m;
    }
    AutoPtr<ZvmOpenMeshROI> region(new ZvmOpenMeshROI(nullptr));
    for (Objects::Group* group : model->groups) {
        auto* node = dynamic_cast<Objects::Node*>(group);
        if (!node || node->lodLevel < Objects::kFullResolutionLod)
            continue;
        auto found = materials.find(node->name.c_str());
        region->AddRawMesh(&node->mesh, found == materials.end() ? nullptr : found->second, std::wstring());
    }
    region->FlipUV();
    *out = *region->mMesh;
    return out;
}

std::vector<int> ZvmOpenMeshROI::FaceCells() const
{
    std::vector<int> cells(mMesh ? mMesh->n_faces() : 0, -1);
    // Each cell's faces follow one another from its offset on.
    for (std::size_t k = 0; k < mNodeOffsets.size(); ++k) {
        const std::size_t begin = std::min<std::size_t>(mNodeOffsets[k].firstFace, cells.size());
        const std::size_t end =
            k + 1 < mNodeOffsets.size() ? std::min<std::size_t>(mNodeOffsets[k + 1].firstFace, cells.size()) : cells.size();
        for (std::size_t f = begin; f < end; ++f)
            cells[f] = int(k);
    }
    return cells;
}

} // namespace Graphics
} // namespace Zenthor
