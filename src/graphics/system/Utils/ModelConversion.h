// Conversions between data-model models and model render nodes, boxes of vertex buffers
// and of render nodes, in-place vertex transforms and cells of one display mesh.
#pragma once

#include "objects/Box.h"
#include "objects/Matrix.h"
#include "platform/kvx/RefCounted.h"

#include <memory>

namespace KVX {
namespace Devices {
class AVertexBuffer;
class EffectInstance;
} // namespace Devices
namespace Graphics {
class ARenderNode;
class ZVMRenderNode;
class ZvmSubRenderNode;
} // namespace Graphics
namespace Objects {
class ADevMatrix;
}
} // namespace KVX

namespace Zenthor {
namespace Objects {
class Model;
}

namespace Graphics {

class ZvmSimpleMesh;

// Body of the parallel box reduction over a vertex range: positions carried by the
// transform (row vectors, no division) in single precision, bounds held in double.
struct ModelBoundsCalculation {
    double minX = 1.7976931348623157e308, minY = 1.7976931348623157e308, minZ = 1.7976931348623157e308;
    double maxX = -1.7976931348623157e308, maxY = -1.7976931348623157e308, maxZ = -1.7976931348623157e308;
    const float* data;
    int offset;
    const Objects::Matrix4<float>& transform;
    int stride;

    ModelBoundsCalculation(const float* vertices, int positionOffset, const Objects::Matrix4<float>& matrix,
                           int strideFloats)
        : data(vertices), offset(positionOffset), transform(matrix), stride(strideFloats) {}
    template <typename Split>
    ModelBoundsCalculation(ModelBoundsCalculation& other, Split)
        : data(other.data), offset(other.offset), transform(other.transform), stride(other.stride) {}

    template <typename Range>
    void operator()(const Range& range);
    void join(const ModelBoundsCalculation& other);
};

namespace Utils {

// Name under which materials without a name are filed.
extern const wchar_t* const kDefaultMaterialName;

// A model render node with one cell per full-resolution node of the model (nodes below
// level 15 are skipped), drawn with the override effect when one is given. Null for null.
KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> ZvmRenderNodeFromModel(Objects::Model* model,
                                                                           KVX::Devices::EffectInstance* effect);
// A model of the node's level-15 cells: one material per basic material of the cells (in
// the order met) and one group per cell, or per material when merged. Empty for null.
std::shared_ptr<Objects::Model> ModelFromZvmRenderNode(KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode> node,
                                                       bool mergeByMaterial);

// World box of the buffer's positions under the transform; the zero box for a null or
// empty-data buffer, the start values for a buffer without vertices.
Objects::Box<double> GetBoundingBox(KVX::Devices::AVertexBuffer* buffer, const Objects::Matrix4<float>& transform);
// World box of the level-15 meshes of a model render node's cells (zero without any).
Objects::Box<double> GetBoundingBox(KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode> node);
// Transforms every position in place; false for null arguments or a buffer without data.
bool TransformVertexBuffer(KVX::Devices::AVertexBuffer* buffer, KVX::Objects::ADevMatrix* matrix);
// A new cell (owned by the caller) drawing the mesh at its best level; null for null.
KVX::Graphics::ZvmSubRenderNode* CreateNode(ZvmSimpleMesh* mesh);

} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
