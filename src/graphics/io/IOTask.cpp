#include "graphics/io/IOTask.h"

#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmScene.h"
#include "objects/Util.h"
#include "platform/kvx/graphics/SurfaceClosure.h"
#include "platform/torvel/Material.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::AutoPtr;
using KVX::Objects::SBox3;
using KVX::Objects::SharedMatrix;
using KVX::Graphics::ZvmGroupChangePacket;
using KVX::Graphics::ZvmSubRenderNodeChangePacket;

const wchar_t* const kDefaultMaterialName = L"DefaultMaterialName-B10328FE-AD77-427B-A927-BE0A43D166A0";

namespace {

LoadedMaterialFactory& materialFactory()
{
    static LoadedMaterialFactory* f = new LoadedMaterialFactory;
    return *f;
}

std::string format(const char* fmt, long long a, long long b = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

} // namespace

// ---- IOTask -------------------------------------------------------------------------

IOTask::IOTask(const std::wstring& path, ZvmScene* scene, ModelProgressCallback callback)
    : mScene(scene), mPath(path), mCallback(callback)
{
}

IOTask::IOTask(ZvmScene* scene, ModelProgressCallback callback) : mScene(scene), mCallback(callback) {}

IOTask::~IOTask() = default;

void IOTask::report(IO::MeshStatus status, float progress) const
{
    if (mCallback)
        mCallback(modelId(), int(status), progress);
}

void IOTask::waitForScene()
{
    const bool ownThread = std::this_thread::get_id() == mRunThread;
    while (mScene->hasPendingUpdates(Models)) {
        if (ownThread)
            mScene->syncChanges();
        else
            std::this_thread::yield();
    }
}

void IOTask::finish(IO::MeshStatus status)
{
    if (mNode)
        mNode->SetStatus(0);
    waitForScene();
    if (mNode)
        mNode->SetStatus(0);
    report(status, 1.0f);
    mScene->removeTask(this); // deletes this task
}

void IOTask::Finished(IO::MeshStatus status)
{
    finish(status);
}

// ---- texture fitting ----------------------------------------------------------------

void FitTexturesIntoBudget(TextureFit& fit, uint64_t budget, uint64_t vertexBytes)
{
    const uint64_t vertex = vertexBytes <= budget ? vertexBytes : 0;
    for (;;) {
        uint64_t texture = 0;
        for (const auto& s : fit.sizes) // 64-bit: 2^29 pixels would overflow 32 bits
            texture += uint64_t(uint32_t(std::max(0, s.first))) * uint64_t(uint32_t(std::max(0, s.second))) * 4u;
        fit.log.push_back(format("ESTIMATED GPU MEMORY (texture + vertex): %lld MB + %lld MB",
                                 (long long)(texture >> 20), (long long)(vertex >> 20)));
        if (texture + vertex < budget)
            return;
        bool final = false;
        for (auto& s : fit.sizes) {
            if (s.first == 0 || s.second == 0)
                continue;
            fit.log.push_back(format("RESIZED: %lld x %lld", s.first / 2, s.second / 2));
            if (s.first >= 512 && s.second >= 512) {
                s.first /= 2;
                s.second /= 2;
            } else {
                final = true;
            }
        }
        if (final || texture + vertex == budget)
            return;
    }
}

// ---- LoadingModelTask ---------------------------------------------------------------

void LoadingModelTask::SetMaterialFactory(LoadedMaterialFactory factory) { materialFactory() = std::move(factory); }

LoadingModelTask::LoadingModelTask(const std::wstring& path, ZvmScene* scene, ModelProgressCallback callback)
    : IOTask(path, scene, callback)
{
}

LoadingModelTask::~LoadingModelTask() = default;

void LoadingModelTask::run()
{
    mRunThread = std::this_thread::get_id();
    IO::GetMeshIOService()->LoadMeshWithStreamingHandler(mPath, this);
}

LoadingModelTask::Material* LoadingModelTask::getMaterial(std::wstring name)
{
    if (name.empty())
        name = kDefaultMaterialName;
    auto it = mMaterials.find(name);
    return it == mMaterials.end() ? nullptr : it->second.get();
}

LoadingModelTask::Material* LoadingModelTask::createMaterial(const Objects::RawMaterial& raw)
{
    std::wstring name = raw.materialName() ? raw.materialName() : L"";
    if (name.empty())
        name = kDefaultMaterialName;
    if (Material* present = getMaterial(name))
        return present;
    std::unique_ptr<Material> m(new Material{raw, nullptr});
    m->raw.materialName(name.c_str());
    if (materialFactory())
        m->loaded.reset(materialFactory()(m->raw, mNode.get()));
    Material* result = m.get();
    mMaterials.emplace(name, std::move(m));
    return result;
}

void LoadingModelTask::ModelLoaded(Objects::Model* model)
{
    std::unique_ptr<Objects::Model> owned(model);
    if (!model)
        return;
    Objects::Box<double> extents = model->extents;
    const SBox3 box = extents;
    mNode = new ZVMRenderNode(box, mPath);
    mNode->SetStatus(1);
    mNode->SetUnitType(model->unitId);
    mNode->SetWorldMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(KVX::mat4<float>(model->worldMatrix))));
    mNode->SetCameraTkml(model->cameras);
    *mNode->GetBorderInfo() = model->borderInfo;
    mNode->SetHeaderMaterials(model->materials);
    if (mScene->getMainModelInternal()) {
        mNode->SetFlag(0x2, true);
        extents.includeBox(mScene->boundingBoxOfEverythingInView());
    }
    mScene->addSceneItem(mNode.get(), Models);
    mScene->boundingBoxOfEverythingInView(extents);
    mScene->DisableBoundsUpdate(true);
    mTotal = model->nodeCount;
    std::wcout << L"Loading model: " << model->modelName() << L"\n";
    createMaterial(Objects::RawMaterial());
    if (GetTGSCtrl(nullptr)->configController()->ShouldLoadTexture())
        for (const auto& m : model->materials)
            createMaterial(m);
    if (Objects::Metadata* meta = model->metadata) {
        for (const auto& p : meta->surveyPoints)
            mNode->AddSurveyPoint(p);
        if (!meta->majorPlane.isZeroLength())
            mNode->MajorPlaneNormal(meta->majorPlane);
        if (IDefectManager* defects = mScene->defectManager()) {
            defects->state(int(meta->issuesState));
            defects->defects(meta->defects);
        }
        if (!meta->mapPackerMaterialName.empty())
            restorePaintingState(*meta);
    }
    owned.reset();
    report(IO::HeaderLoaded, 0.0f);
}

void LoadingModelTask::restorePaintingState(const Objects::Metadata& meta)
{
    std::shared_ptr<Objects::ZvmModelCache> cache = mScene->GetZvmModelCache(mNode.get());
    Material* display = getMaterial(meta.mapPackerMaterialName.c_str());
    const wchar_t* tag = display ? display->raw.textureTag() : nullptr;
    if (!cache || !display || !tag || !*tag)
        return;
    boost::shared_ptr<qlx::Material> material(
        new qlx::Material(Objects::Util::ConvertToChar(meta.mapPackerMaterialName.c_str())));
    material->SetTextureName(Objects::Util::ConvertToChar(tag));
    material->SetTextureMode(1);
    boost::shared_ptr<qlx::Image> image = cache->AcquireTexture(tag, true);
    if (!image) {
        // A tag that names a picture inside the package: read it through a temporary copy.
        std::shared_ptr<std::wstring> copy = IO::GetMeshIOService()->GetTextureFileTemporary(tag, mPath);
        if (copy && !copy->empty())
            image = cache->AcquireTexture(*copy, true);
    }
    if (image)
        material->SetTexture(image);
    boost::shared_ptr<qlx::ImagePacker> packer(new qlx::ImagePacker);
    packer->SetImage(image);
    packer->SetPackedBounds(meta.packedBounds);
    std::set<qlx::ImagePacker::Block> blocks;
    for (const auto& box : meta.emptyBoxes)
        blocks.insert(qlx::ImagePacker::Block{box.x, box.y, box.width, box.height});
    packer->SetEmptyBlocks(blocks);
    material->SetImagePacker(packer);
    cache->CurrentMaterial(material);
}

// The display mesh of a cell needs nothing of the scene: it is made on the reader's threads.
// So are the seams of a full-resolution one.
void LoadingModelTask::PrepareNode(Objects::Group* group)
{
    if (Objects::Node* node = dynamic_cast<Objects::Node*>(group)) {
        auto prepared = std::make_shared<PreparedCell>();
        prepared->mesh = ZvmSimpleMesh::fromRawMesh(&node->mesh);
        if (prepared->mesh && node->lodLevel >= KVX::Graphics::mMaxLOD)
            prepared->seams = std::make_shared<KVX::Graphics::CellSeams>(KVX::Graphics::MeasureSeams(*prepared->mesh));
        group->prepared = prepared;
    }
}

void LoadingModelTask::NodeLoaded(Objects::Group* group)
{
    std::unique_ptr<Objects::Group> owned(group);
    if (!group || !mNode)
        return;
    if (Objects::Node* node = dynamic_cast<Objects::Node*>(group)) {
        const auto prepared = std::static_pointer_cast<PreparedCell>(group->prepared);
        AutoPtr<ZvmSimpleMesh> mesh = prepared ? prepared->mesh : ZvmSimpleMesh::fromRawMesh(&node->mesh);
        if (mesh && node->lodLevel >= KVX::Graphics::mMaxLOD)
            mFinest[node->address.id] = PreparedCell{mesh, prepared ? prepared->seams : nullptr};
        auto known = mCells.find(node->address.id);
        if (known != mCells.end()) {
            if (mesh) {
                AutoPtr<ZvmSubRenderNodeChangePacket> packet(
                    static_cast<ZvmSubRenderNodeChangePacket*>(known->second->NewChangePacket()));
                packet->SetFlags(KVX::Graphics::CF_NewGeometry);
                packet->NewMesh(mesh, node->lodLevel);
                mScene->changeNode(packet, Models);
            }
        } else {
            AutoPtr<ZvmSubRenderNode> cell(new ZvmSubRenderNode(node->address.id, node->address.cell));
            cell->AddLodMesh(mesh, node->lodLevel);
            Material* material = getMaterial(node->name.c_str());
            if (!material)
                material = getMaterial(L"");
            cell->MaterialName(material && material->raw.materialName() ? material->raw.materialName() : L"");
            if (material && material->loaded) {
                cell->EffectInst(material->loaded->EffectInst());
                cell->MaterialInst(material->loaded->EffectInst());
            }
            AutoPtr<ZvmGroupChangePacket> packet(new ZvmGroupChangePacket(mNode.get()));
            packet->ChildToAdd(cell);
            mScene->changeNode(packet, Models);
            mCells.emplace(node->address.id, cell.get());
        }
    }
    const bool last = group->lastInStream;
    if (last) {
        mScene->syncChanges();
        mScene->DisableBoundsUpdate(false);
    }
    if (Objects::Node* node = dynamic_cast<Objects::Node*>(group)) {
        mFullSeen += node->lodLevel >= KVX::Graphics::mMaxLOD ? 1 : 0;
        mLevelsSeen = mLevelsSeen || node->lodLevel < KVX::Graphics::mMaxLOD;
    }
    owned.reset();
    ++mProcessed;
    report(IO::InProgress, streamedShare());
}

float LoadingModelTask::streamedShare() const
{
    if (mTotal <= 0)
        return 0.0f;
    // A model with reduced levels streams each cell's coarsest level first and its full
    // resolution, one record of each node, among the finer levels after: the first third of
    // the load are the nodes' first records, the rest their full-resolution ones. The finishing
    // steps after the last record (textures, the surface's closure) keep the last hundredth.
    const float total = float(mTotal);
    const float share = mLevelsSeen ? (2.0f * std::min(float(mFullSeen), total) + std::min(float(mProcessed), total)) /
                                          (3.0f * total)
                                    : float(mProcessed) / total;
    return std::min(share, 0.99f);
}

void LoadingModelTask::resizeTextures()
{
    const uint64_t budget = KVX::Objects::ObjModel::GPUMemoryLimit();
    uint64_t vertexBytes = 0;
    for (const auto& c : mCells) {
        ZvmSubRenderNode* cell = KVX::Objects::InterfaceCast<ZvmSubRenderNode>(c.second);
        if (!cell)
            return;
        for (const auto& level : cell->LodMeshes()) {
            const ZvmSimpleMesh* m = level.second.get();
            if (m->VertexBuffer())
                vertexBytes += uint64_t(m->VertexBuffer()->VertexCount()) * m->VertexBuffer()->Stride() * 4u;
            if (m->IndexBuffer())
                vertexBytes += uint64_t(m->IndexBuffer()->IndexCount()) * uint64_t(m->IndexBuffer()->ElementType());
        }
    }
    TextureFit fit;
    std::vector<ILoadedMaterial*> textured;
    for (const auto& m : mMaterials)
        if (m.second->loaded) {
            textured.push_back(m.second->loaded.get());
            fit.sizes.emplace_back(m.second->loaded->TextureWidth(), m.second->loaded->TextureHeight());
        }
    if (textured.empty())
        return;
    FitTexturesIntoBudget(fit, budget, vertexBytes);
    for (size_t i = 0; i < textured.size(); ++i)
        if (fit.sizes[i].first != textured[i]->TextureWidth() || fit.sizes[i].second != textured[i]->TextureHeight())
            textured[i]->textureSize(fit.sizes[i].first, fit.sizes[i].second);
}

void LoadingModelTask::loadTextures()
{
    resizeTextures();
    for (auto& m : mMaterials)
        if (m.second->loaded)
            m.second->loaded->loadTexture(false);
}

void LoadingModelTask::Finished(IO::MeshStatus status)
{
    // A model without nodes has no last group to end its load: the scene is brought up to date here.
    if (status == IO::Loaded && mProcessed == 0 && mNode) {
        mScene->syncChanges();
        mScene->DisableBoundsUpdate(false);
    }
    if (status == IO::Loaded) {
        loadTextures();
        closeSurface();
    }
    mFinest.clear();
    finish(status);
}

// Cells whose full-resolution meshes close one surface are told so: the renderer may leave out
// those facing away from the eye.
void LoadingModelTask::closeSurface()
{
    std::vector<KVX::Graphics::SurfaceClosure::Member> members;
    for (const auto& c : mCells) {
        auto* cell = KVX::Objects::InterfaceCast<KVX::Graphics::GeometryNode>(c.second);
        const auto finest = mFinest.find(c.first);
        if (!cell || finest == mFinest.end() || !finest->second.seams)
            return;
        members.push_back({cell, finest->second.mesh.get(), finest->second.seams.get()});
    }
    AutoPtr<KVX::Graphics::SurfaceClosure> closure(KVX::Graphics::SurfaceClosure::Close(members));
    if (!closure)
        return;
    for (const auto& m : members)
        m.node->Closure(closure);
}

// ---- WriteModelTask -----------------------------------------------------------------

WriteModelTask::WriteModelTask(const std::wstring& path, ZvmScene* scene, ModelProgressCallback callback,
                               std::shared_ptr<std::wstring> thumbnailPath)
    : IOTask(path, scene, callback), mThumbnail(std::move(thumbnailPath))
{
    init();
}

WriteModelTask::~WriteModelTask() = default;

void WriteModelTask::init()
{
    mCursor = 0;
    mCells.clear();
    mLevels.clear();
    mNode = mScene->getMainModelInternal();
    if (!mNode)
        return;
    std::vector<AutoPtr<ZvmSubRenderNode>> all;
    mNode->GetSubRenderNodes(all);
    // A cell without any display mesh gives no node; leaving it out keeps the last flag on
    // the node that really ends the stream.
    for (auto& c : all)
        if (c->RenderGeometry() || !c->LodMeshes().empty())
            mCells.push_back(c);
    mLevels.assign(mCells.size(), 0);
    mTotal = int(mCells.size());
}

void WriteModelTask::run()
{
    mRunThread = std::this_thread::get_id();
    if (mNode)
        mNode->SetStatus(2);
    IO::GetMeshIOService()->WriteMeshWithStreamingHandler(mPath, this, thumbnail());
}

Objects::Model* WriteModelTask::GetModel()
{
    if (!mNode)
        return nullptr;
    auto* model = new Objects::Model;
    model->modelName(mPath.c_str());
    model->nodeCount = mTotal;
    model->worldMatrix = Objects::Matrix4<float>(mNode->LocalMatrix());
    model->unitId = mNode->GetUnitType();
    model->cameras = mNode->GetCameraTkml();
    if (KVX::Graphics::OctreeWorld* world = mNode->GetOctreeWorld())
        model->extents = world->SpatialTreeBounds();
    else
        model->extents = mNode->BoundingBox();
    model->materials = mNode->GetMaterials();
    model->borderInfo = *mNode->GetBorderInfo();
    auto* meta = new Objects::Metadata;
    meta->surveyPoints = mNode->GetSurveyPoints();
    meta->majorPlane = mNode->MajorPlaneNormal();
    if (IDefectManager* defects = mScene->defectManager()) {
        meta->issuesState = unsigned(defects->state());
        meta->defects = defects->defects();
    }
    std::shared_ptr<Objects::ZvmModelCache> cache = mScene->GetZvmModelCache(mNode.get());
    boost::shared_ptr<qlx::Material> painted = cache ? cache->CurrentMaterial() : nullptr;
    if (painted && painted->GetImagePacker()) {
        const qlx::ImagePacker& packer = *painted->GetImagePacker();
        meta->mapPackerMaterialName = Objects::Util::ConvertToWchar(painted->GetName()).c_str();
        meta->packedBounds = packer.GetPackedBounds();
        meta->dirtyPackedBounds = packer.GetDirtyPackedBounds();
        for (const auto& block : packer.GetEmptyBlocks()) {
            Objects::Box2<int> box;
            box.x = block.x;
            box.y = block.y;
            box.width = block.width;
            box.height = block.height;
            meta->emptyBoxes.push_back(box);
        }
    }
    model->metadata = meta;
    report(IO::WriteStarted, 0.0f);
    return model;
}

Objects::Group* WriteModelTask::GetNextNode()
{
    while (!mCells.empty()) {
        const size_t i = size_t(mCursor % mCells.size());
        AutoPtr<ZvmSubRenderNode> cell = mCells[i];
        AutoPtr<ZvmSimpleMesh> mesh;
        int level = 0;
        bool cellDone = false;
        if (ZvmSimpleMesh* single = cell->RenderGeometry()) {
            mesh = single;
            level = 15;
            cellDone = true;
        } else {
            const auto levels = cell->LodMeshes();
            auto next = levels.lower_bound(std::max<int>(mLevels[i] + 1, 2));
            while (next != levels.end() && (!next->second || next->first > 15))
                ++next;
            if (next == levels.end()) {
                // Nothing above what was written: the cell ended with its highest level.
                mCells.erase(mCells.begin() + long(i));
                mLevels.erase(mLevels.begin() + long(i));
                continue;
            }
            mesh = next->second;
            level = next->first;
            auto after = std::next(next);
            while (after != levels.end() && (!after->second || after->first > 15))
                ++after;
            cellDone = after == levels.end();
        }
        if (cellDone) {
            mCells.erase(mCells.begin() + long(i));
            mLevels.erase(mLevels.begin() + long(i));
        } else {
            mLevels[i] = (unsigned short)level;
            ++mCursor;
        }
        if (!mCells.empty())
            mCursor %= mCells.size();
        const bool wide = !mesh->IndexBuffer() || mesh->IndexBuffer()->ElementType() != KVX::Devices::IT_16;
        auto* node = new Objects::Node(cell->Identifier(), wide ? Objects::MeshIndexType32 : Objects::MeshIndexType16,
                                       (unsigned short)level);
        node->mesh = std::move(*mesh->toRawMesh());
        node->address = Objects::OctreeNodeAddress(cell->CellAddress(), cell->Identifier());
        node->bounds = Objects::Box<double>(cell->WorldBox());
        node->lastInStream = mCells.empty();
        node->name = cell->MaterialName().c_str();
        ++mProcessed;
        report(IO::InProgress, mTotal > 0 ? float(mProcessed) / float(mTotal) : 0.0f);
        return node;
    }
    return nullptr;
}

void WriteModelTask::Finished(IO::MeshStatus status)
{
    finish(status);
}

SynchronousWriteModelTask::SynchronousWriteModelTask(const std::wstring& path, ZvmScene* scene,
                                                     std::shared_ptr<std::wstring> thumbnailPath)
    : WriteModelTask(path, scene, nullptr, std::move(thumbnailPath))
{
}

void SynchronousWriteModelTask::run()
{
    mRunThread = std::this_thread::get_id();
    AutoPtr<ZVMRenderNode> node = mNode;
    if (node)
        node->SetStatus(2);
    IO::GetMeshIOService()->WriteMeshSynchronously(mPath, this, thumbnail());
    // The task may be gone now: only the local reference is used.
    if (node && node->GetStatus() == 2)
        node->SetStatus(0); // the service declined without finishing
}

} // namespace Graphics
} // namespace Zenthor
