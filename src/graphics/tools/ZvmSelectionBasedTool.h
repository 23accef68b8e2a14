// A tool whose region comes from the selection handed to it.
#pragma once

#include "graphics/system/OctreeWorld.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/ZvmTool_Imp.h"

#include <set>

namespace Zenthor {
namespace Graphics {

template <class I>
class ZvmSelectionBasedTool : public ZvmTool_Imp<I> {
public:
    using ZvmTool_Imp<I>::ZvmTool_Imp;

    // Keeps a copy, or takes the given set over; anything but a selection set changes nothing.
    void SetSelectionResult(const ISelectionSet* set, bool copy) override
    {
        const auto* given = dynamic_cast<const ZvmSelectionSet*>(set);
        if (!given)
            return;
        ISelectionSet* kept = copy ? new ZvmSelectionSet(*given) : const_cast<ZvmSelectionSet*>(given);
        if (this->mSelectionSet != kept)
            delete this->mSelectionSet;
        this->mSelectionSet = kept;
    }

    void BuildROI() override
    {
        if (this->mROIBuilder)
            this->mROIBuilder->Build(this->mSelectionSet, false);
    }

    // The region becomes the model cache's region for this tool's viewport.
    void GetZvmModelCache() override
    {
        auto* set = dynamic_cast<ZvmSelectionSet*>(this->mSelectionSet);
        if (!set || set->TriangleCount() == 0 || !this->mScene)
            return;
        const auto& result = set->Result();
        if (result.empty() || !dynamic_cast<KVX::Graphics::ZvmSubRenderNode*>(result.front().first.get()))
            return;
        KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> model = this->mScene->getMainModelInternal();
        mModelCache = this->mScene->GetZvmModelCache(model.get());
        if (mModelCache)
            this->mROI = dynamic_cast<IZvmROI*>(mModelCache->GetOrCreateROIPtr(this->mViewport).get());
    }

    void UpdateROI() override
    {
        if (!this->mROI)
            return;
        this->mROI->Clear(true);
        if (mModelCache)
            mModelCache->deleteROIPtr();
    }

    // The region grows to the whole octree cells around the selection.
    void BuildROIWithCells() override
    {
        auto* set = dynamic_cast<ZvmSelectionSet*>(this->mSelectionSet);
        if (!set || set->TriangleCount() == 0 || !this->mROI)
            return;
        std::set<Objects::OctreeCellAdress> seen;
        std::vector<KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode>> neighbours;
        const auto& result = set->Result();
        std::size_t added = 0;
        for (const auto& entry : result) {
            this->mROI->AddNode(entry.first, entry.second.empty(), false);
            for (int face : entry.second)
                this->mROI->SelectFace(entry.first, face);
            RegionGrown(0.5f * float(++added) / float(result.size()));
            auto* sub = dynamic_cast<KVX::Graphics::ZvmSubRenderNode*>(entry.first.get());
            if (!sub || !this->mScene || !seen.insert(sub->CellAddress()).second)
                continue;
            if (auto* cell = dynamic_cast<KVX::Graphics::OctreeCell*>(this->mScene->FindCell(sub->CellAddress())))
                cell->GetSubRenderNodes(neighbours);
        }
        added = 0;
        for (const auto& node : neighbours) {
            this->mROI->AddNode(KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode>(node.get()), false, false);
            RegionGrown(0.5f + 0.5f * float(++added) / float(neighbours.size()));
        }
        RegionGrown(1.0f);
    }

    ~ZvmSelectionBasedTool() override { mModelCache.reset(); }

protected:
    // How far BuildROIWithCells has come, in [0, 1]: the selected nodes, then the others of their cells.
    virtual void RegionGrown(float) {}

    std::shared_ptr<Objects::ZvmModelCache> mModelCache;
};

} // namespace Graphics
} // namespace Zenthor
