#include "graphics/tools/ZvmROI.h"

#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ISelectionSet.h"
#include "graphics/tools/RegionMaterials.h"

#include <algorithm>
#include <atomic>

namespace Zenthor {
namespace Graphics {

namespace {
std::atomic<int> gRegions{0};
}

IZvmROI::IZvmROI(IScene* scene) : mScene(scene)
{
    ++gRegions;
    mNodeVertices.max_load_factor(1.0f);
    if (mScene)
        mScene->AddRef();
    mEffect = RegionMaterials::ColourMaterial(Objects::Color4(0.7f, 0.1f, 0.1f, 1.0f));
}

IZvmROI::~IZvmROI()
{
    IZvmROI::Clear(true);
    mNodeVertices.clear();
    mEffect = nullptr;
    if (mScene)
        mScene->ReleaseRef();
    --gRegions;
}

int IZvmROI::NetObjectCount() { return gRegions.load(); }
int IZvmROI::CurObjectCount() const { return gRegions.load(); }

void IZvmROI::Clear(bool)
{
    mRefNodes.clear();
    delete mSelectionSet;
    mSelectionSet = nullptr;
    mDirty = true;
    mFaceList.clear();
    mNodeFaceMap.clear();
    mNodeOffsets.clear();
    // The vertex map goes too: a region refilled later must not mix in old cell vertices.
    // Its table is given back here, on the tool's thread, not later by the destructor on
    // the GUI thread.
    std::unordered_map<std::int32_t, NodeVertexSet>().swap(mNodeVertices);
}

std::int32_t IZvmROI::GetROIFaceIndex(NodePtr node, unsigned cellFace)
{
    if (!node)
        return -1;
    auto entry = mNodeFaceMap.find(node.get());
    if (entry == mNodeFaceMap.end())
        return -1;
    auto face = entry->second.find(static_cast<std::int32_t>(cellFace));
    return face == entry->second.end() ? -1 : face->second;
}

std::int32_t IZvmROI::GetNodeFaceIndex(unsigned regionFace, KVX::Graphics::ARenderNode*& node)
{
    node = nullptr;
    auto after = std::upper_bound(mNodeOffsets.begin(), mNodeOffsets.end(), regionFace,
                                  [](unsigned f, const NodeOffset& o) { return f < o.firstFace; });
    if (after == mNodeOffsets.begin())
        return -1;
    node = std::prev(after)->node;
    const auto& faces = mNodeFaceMap[node];
    for (const auto& pair : faces)
        if (pair.second == static_cast<std::int32_t>(regionFace))
            return pair.first;
    return -1;
}

bool AZvmROI::Commit()
{
    for (const NodePtr& node : mRefNodes)
        if (auto* cell = dynamic_cast<KVX::Graphics::ZvmSubRenderNode*>(node.get()))
            cell->SetStateFlag(KVX::Graphics::SRN_MeshModified, true);
    return true;
}

void IZvmROI::addBorderDependencies(int regionVertex, KVX::Graphics::ZVMRenderNode* model)
{
    auto* scene = dynamic_cast<ZvmScene*>(mScene);
    if (!scene || !model || !isNodeBoundary(regionVertex))
        return;
    const NodeVertexSet cellVertices = GetNodeVertexIndices(regionVertex);
    const Objects::ZvmBorderInfo* border = model->GetBorderInfo();
    if (!border)
        return;
    for (const Objects::ZvmNodeVertex& nv : cellVertices) {
        const std::set<Objects::ZvmNodeVertex>* others = border->FindVertexDependencies(nv);
        if (!others)
            continue;
        for (const Objects::ZvmNodeVertex& other : *others) {
            KVX::Objects::AutoPtr<ZvmSubRenderNode> found = scene->findNode(other.node);
            if (found)
                AddNode(NodePtr(found.get()), false, false);
        }
    }
    setIsNodeBoundary(regionVertex, false);
}

} // namespace Graphics
} // namespace Zenthor
