#include "graphics/tools/ZvmBoundedSliceTool.h"

#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/system/ZvmSubRenderNode.h"

#include <tbb/parallel_for_each.h>

#include <atomic>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::AutoPtr;

ZvmBoundedSliceTool::ZvmBoundedSliceTool(IViewport* viewport, SceneItemType type)
    : ZvmTool_Imp<IMeshTool>(viewport, type, true, true)
{
    mSurface = Objects::ConvexPolygon3<float>({{0, 0.5f, 0}, {1500, 0.5f, 0}, {1500, 0.5f, 1500}, {0, 0.5f, 1500}});
}

bool ZvmBoundedSliceTool::InternalDoOperation()
{
    if (mSurface.vertices().size() < 3 || !mScene)
        return false;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene->getMainModelInternal();
    if (!model)
        return false;
    const std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> cells = model->GetSubRenderNodes();
    std::atomic<bool> changed{false};
    if (!cells.empty()) {
        tbb::parallel_for_each(cells.begin(), cells.end(), [&](const AutoPtr<KVX::Graphics::ZvmSubRenderNode>& node) {
            AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell(KVX::Objects::InterfaceCast<KVX::Graphics::ZvmSubRenderNode>(node.get()));
            if (!cell)
                return;
            const Objects::ConvexPolygon3<float> polygon(mSurface.vertices());
            AutoPtr<ZvmSimpleMesh> mesh;
            std::vector<float> vertices;
            std::vector<unsigned> indices;
            std::set<unsigned> first, second;
            int stride = 0;
            if (!Utils::CleanCutNode(cell.get(), polygon, mesh, vertices, indices, first, second, stride) || !mesh)
                return;
            AutoPtr<KVX::Graphics::ZvmSubRenderNodeChangePacket> packet(new KVX::Graphics::ZvmSubRenderNodeChangePacket(cell.get()));
            packet->NewMesh(mesh.get(), 15);
            packet->SetFlags(KVX::Graphics::CF_NewGeometry);
            mScene->changeNode(packet.get(), Models);
            changed = true;
        });
    }
    return changed;
}

} // namespace Graphics
} // namespace Zenthor
