#include "graphics/system/Utils/ModelConversion.h"

#include <tbb/blocked_range.h>
#include <tbb/concurrent_vector.h>
#include <tbb/parallel_for_each.h>
#include <tbb/parallel_reduce.h>

#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/Utils/Conversions.h"
#include "graphics/system/Utils/MaterialMerge.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "objects/Model.h"
#include "platform/kvx/SharedMatrix.h"
#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "platform/kvx/graphics/SceneRenderer.h"

#include <algorithm>
#include <map>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::ZVMRenderNode;
using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;

template <typename Range>
void ModelBoundsCalculation::operator()(const Range& range)
{
    const Objects::Matrix4<float>& m = transform;
    for (std::size_t v = range.begin(); v != range.end(); ++v) {
        const float* p = data + v * std::size_t(stride) + std::size_t(offset);
        const float x = p[0] * m.M11 + p[1] * m.M21 + p[2] * m.M31 + m.M41;
        const float y = p[0] * m.M12 + p[1] * m.M22 + p[2] * m.M32 + m.M42;
        const float z = p[0] * m.M13 + p[1] * m.M23 + p[2] * m.M33 + m.M43;
        minX = std::min(minX, double(x));
        minY = std::min(minY, double(y));
        minZ = std::min(minZ, double(z));
        maxX = std::max(maxX, double(x));
        maxY = std::max(maxY, double(y));
        maxZ = std::max(maxZ, double(z));
    }
}

void ModelBoundsCalculation::join(const ModelBoundsCalculation& other)
{
    minX = std::min(minX, other.minX);
    minY = std::min(minY, other.minY);
    minZ = std::min(minZ, other.minZ);
    maxX = std::max(maxX, other.maxX);
    maxY = std::max(maxY, other.maxY);
    maxZ = std::max(maxZ, other.maxZ);
}

namespace Utils {

const wchar_t* const kDefaultMaterialName = L"DefaultMaterialName-B10328FE-AD77-427B-A927-BE0A43D166A0";

namespace {

std::wstring text(const wchar_t* s) { return s ? std::wstring(s) : std::wstring(); }

} // namespace

AutoPtr<ZVMRenderNode> ZvmRenderNodeFromModel(Objects::Model* model, KVX::Devices::EffectInstance* effect)
{
    if (!model)
        return nullptr;
    AutoPtr<ZVMRenderNode> node(new ZVMRenderNode(BoxdToSBox3(model->extents), text(model->modelName())));
    // The node keeps the material records too: writing the model back needs them.
    node->SetHeaderMaterials(model->materials);

    // The table is complete before the parallel loop, which only reads it.
    std::map<std::wstring, std::shared_ptr<ZvmMaterial>> materials;
    for (const Objects::RawMaterial& raw : model->materials) {
        const std::wstring name = text(raw.materialName());
        materials[name.empty() ? std::wstring(kDefaultMaterialName) : name] = std::make_shared<ZvmMaterial>(raw, true);
    }
    const ZvmMaterial fallback;

    tbb::concurrent_vector<AutoPtr<ZvmSubRenderNode>> cells;
    tbb::parallel_for_each(model->groups.begin(), model->groups.end(), [&](Objects::Group* group) {
        auto* source = dynamic_cast<Objects::Node*>(group);
        if (!source || source->lodLevel < 15)
            return;
        AutoPtr<ZvmSubRenderNode> cell(new ZvmSubRenderNode(source->address.id, source->address.cell));
        if (AutoPtr<ZvmSimpleMesh> mesh = ZvmSimpleMesh::fromRawMesh(&source->mesh))
            cell->AddLodMesh(mesh.get(), 15);
        const std::wstring name = source->name.c_str() ? std::wstring(source->name.c_str()) : std::wstring();
        auto found = materials.find(name);
        const ZvmMaterial& material = found != materials.end() ? *found->second : fallback;
        KVX::Devices::EffectInstance* instance = material.effectInstance();
        if (auto* drawn = dynamic_cast<KVX::Graphics::GeometryNode*>(cell.get()))
            drawn->EffectInst(effect ? effect : instance);
        cell->MaterialInst(instance);
        cell->MaterialName(name);
        cells.push_back(cell);
    });
    for (const AutoPtr<ZvmSubRenderNode>& cell : cells)
        node->AddChild(cell.get(), false);

    node->SetCameraTkml(model->cameras);
    node->SetUnitType(model->unitId);
    node->SetWorldMatrix(AutoPtr<KVX::Objects::SharedMatrix>(
                             new KVX::Objects::SharedMatrix(static_cast<KVX::mat4<float>>(model->worldMatrix)))
                             .get());
    return node;
}

std::shared_ptr<Objects::Model> ModelFromZvmRenderNode(AutoPtr<KVX::Graphics::ARenderNode> node, bool mergeByMaterial)
{
    auto model = std::make_shared<Objects::Model>();
    auto* source = dynamic_cast<ZVMRenderNode*>(node.get());
    if (!source)
        return model;
    model->modelName(source->Path().c_str());
    Objects::Box<double> extents = source->BoundingBox();
    extents.makeCube();
    model->extents = extents;
    model->cameras = source->GetCameraTkml();
    model->unitId = source->GetUnitType();
    model->worldMatrix = source->WorldMatrix() ? Objects::Matrix4<float>(source->WorldMatrix()->Matrix())
                                               : Objects::Matrix4<float>(KVX::mat4<float>());

    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    source->GetSubRenderNodes(cells);
    std::map<std::wstring, std::vector<AutoPtr<ZvmSubRenderNode>>> buckets;
    for (const AutoPtr<ZvmSubRenderNode>& cell : cells) {
        auto* instance =
            cell ? KVX::Objects::InterfaceCast<KVX::Devices::ZvmBasicMaterialEffectInstance>(cell->MaterialInst())
                 : nullptr;
        if (!instance)
            continue;
        const std::wstring name = instance->MaterialName();
        auto bucket = buckets.find(name);
        if (bucket == buckets.end()) {
            Objects::RawMaterial raw;
            raw.materialName(name.c_str());
            raw.ambient = Float3ToColor3(instance->AmbientColor());
            raw.diffuse = Float3ToColor3(instance->DiffuseColor());
            raw.specular = Float3ToColor3(instance->SpecularColor());
            raw.glossiness = instance->Glossiness();
            raw.opacity = instance->Opacity();
            if (auto* texture = dynamic_cast<ZvmTexture*>(instance->BaseTexture()))
                raw.textureTag(texture->textureTag());
            model->materials.push_back(raw);
            bucket = buckets.emplace(name, std::vector<AutoPtr<ZvmSubRenderNode>>()).first;
        }
        bucket->second.push_back(cell);
    }

    for (const auto& bucket : buckets) {
        if (!mergeByMaterial) {
            for (const AutoPtr<ZvmSubRenderNode>& cell : bucket.second) {
                AutoPtr<ZvmSimpleMesh> mesh = GetSimpleMesh(cell.get(), 15);
                if (!mesh)
                    continue;
                std::shared_ptr<Objects::RawMesh> raw = mesh->toRawMesh();
                if (!raw)
                    continue;
                auto* group = new Objects::Node(Objects::MeshIndexType32, 15);
                group->mesh = std::move(*raw);
                group->name = Objects::ZvmBasicString<wchar_t>(bucket.first.c_str());
                model->groups.push_back(group);
            }
            continue;
        }
        std::unique_ptr<Objects::Model> merged(MergeCellsByMaterial(bucket.second));
        if (!merged || merged->groups.empty())
            continue;
        auto* first = dynamic_cast<Objects::Node*>(merged->groups[0]);
        if (!first)
            continue;
        first->mesh.flipTextureCoordV();
        // Taken out of the temporary model, which deletes the rest.
        for (std::size_t i = 1; i < merged->groups.size(); ++i)
            delete merged->groups[i];
        merged->groups.clear();
        first->name = Objects::ZvmBasicString<wchar_t>(bucket.first.c_str());
        model->groups.push_back(first);
    }
    return model;
}

Objects::Box<double> GetBoundingBox(KVX::Devices::AVertexBuffer* buffer, const Objects::Matrix4<float>& transform)
{
    Objects::Box<double> zero;
    if (!buffer)
        return zero;
    const std::size_t count = buffer->VertexCount();
    ModelBoundsCalculation body(buffer->Data(), 0, transform, int(buffer->Stride()));
    if (count > 0) {
        if (!buffer->Data())
            return zero;
        body.offset = std::max(0, KVX::Devices::AttributeOffset(buffer->Format(), KVX::Devices::VF_Position));
        tbb::parallel_reduce(tbb::blocked_range<std::size_t>(0, count, 1000), body);
    }
    return Objects::Box<double>(Objects::Vector3<double>(body.minX, body.minY, body.minZ),
                                Objects::Vector3<double>(body.maxX, body.maxY, body.maxZ));
}

Objects::Box<double> GetBoundingBox(AutoPtr<KVX::Graphics::ARenderNode> node)
{
    Objects::Box<double> box;
    auto* model = dynamic_cast<ZVMRenderNode*>(node.get());
    if (!model)
        return box;
    const Objects::Matrix4<float> world =
        model->WorldMatrix() ? Objects::Matrix4<float>(model->WorldMatrix()->Matrix())
                             : Objects::Matrix4<float>(KVX::mat4<float>());
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    model->GetSubRenderNodes(cells);
    for (const AutoPtr<ZvmSubRenderNode>& cell : cells) {
        AutoPtr<ZvmSimpleMesh> mesh = GetSimpleMesh(cell.get(), 15);
        if (mesh && mesh->VertexBuffer())
            box.includeBox(GetBoundingBox(mesh->VertexBuffer(), world));
    }
    return box;
}

bool TransformVertexBuffer(KVX::Devices::AVertexBuffer* buffer, KVX::Objects::ADevMatrix* matrix)
{
    if (!buffer || !matrix)
        return false;
    float* data = buffer->Map(KVX::Devices::AVertexBuffer::MapReadWrite);
    if (!data)
        return false;
    KVX::Utilities::TransformHelper::TransformBuffer(data, buffer->VertexCount(), buffer->Stride(), *matrix);
    buffer->Unmap();
    return true;
}

ZvmSubRenderNode* CreateNode(ZvmSimpleMesh* mesh)
{
    if (!mesh)
        return nullptr;
    auto* node = new ZvmSubRenderNode();
    node->RenderGeometry(mesh);
    node->ForceUseBestLOD(true);
    return node;
}

} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
