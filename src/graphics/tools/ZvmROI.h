// Editable regions: the interface tools see, and the bookkeeping every mesh kernel shares
// between the cells it took and the region's own faces and vertices.
#pragma once

#include "objects/ZvmBorderInfo.h"
#include "platform/kvx/RefCounted.h"
#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/devices/Effects.h"
#include "platform/kvx/graphics/RenderNode.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace KVX {
namespace Graphics {
class ZVMRenderNode;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class IScene;
class ISelectionSet;

struct ZVMTriangle {
    std::int32_t v[3];
};

// One cell's faces in a region, cell face to region face, kept in rising cell-face order. A
// cell's faces come in that order, so adding one is a push at the end, and finding a face of a
// cell that lost none is one step.
class CellFaceMap {
public:
    typedef std::pair<std::int32_t, std::int32_t> value_type;
    typedef std::vector<value_type>::iterator iterator;
    typedef std::vector<value_type>::const_iterator const_iterator;

    iterator begin() { return mPairs.begin(); }
    iterator end() { return mPairs.end(); }
    const_iterator begin() const { return mPairs.begin(); }
    const_iterator end() const { return mPairs.end(); }
    std::size_t size() const { return mPairs.size(); }
    bool empty() const { return mPairs.empty(); }
    void reserve(std::size_t n) { mPairs.reserve(n); }

    iterator find(std::int32_t cellFace)
    {
        if (cellFace >= 0 && std::size_t(cellFace) < mPairs.size() && mPairs[std::size_t(cellFace)].first == cellFace)
            return mPairs.begin() + cellFace;
        const iterator at = lowerBound(cellFace);
        return at != mPairs.end() && at->first == cellFace ? at : mPairs.end();
    }
    const_iterator find(std::int32_t cellFace) const { return const_cast<CellFaceMap*>(this)->find(cellFace); }
    // The entry of cellFace; a new one (region face 0) where there was none.
    std::int32_t& operator[](std::int32_t cellFace) { return emplace_hint(end(), cellFace, 0)->second; }
    // As a map's: an entry present is left as it is.
    iterator emplace_hint(const_iterator, std::int32_t cellFace, std::int32_t regionFace)
    {
        if (mPairs.empty() || mPairs.back().first < cellFace) {
            mPairs.emplace_back(cellFace, regionFace);
            return mPairs.end() - 1;
        }
        const iterator at = lowerBound(cellFace);
        if (at != mPairs.end() && at->first == cellFace)
            return at;
        return mPairs.insert(at, value_type(cellFace, regionFace));
    }

private:
    iterator lowerBound(std::int32_t cellFace)
    {
        return std::lower_bound(mPairs.begin(), mPairs.end(), cellFace,
                                [](const value_type& p, std::int32_t f) { return p.first < f; });
    }
    std::vector<value_type> mPairs;
};

class IROI {
public:
    virtual ~IROI() = default;
    virtual int CurObjectCount() const = 0;
    virtual bool Commit() = 0;
    virtual void Clear(bool) = 0;
    virtual void SetDirty(bool) = 0;
    virtual bool Save(const char* path) const = 0;
};

class IZvmROI : public IROI, public KVX::Objects::ARefCounted {
public:
    typedef KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode> NodePtr;
    typedef std::set<NodePtr, std::less<NodePtr>> NodeSet;
    typedef std::map<KVX::Objects::AutoPtr<KVX::Devices::EffectInstance>, KVX::Objects::AutoPtr<KVX::Devices::SimpleMesh>>
        MeshMap;
    struct NodeOffset {
        std::uint32_t firstFace;
        KVX::Graphics::ARenderNode* node;
    };
    typedef std::set<Objects::ZvmNodeVertex> NodeVertexSet;

    explicit IZvmROI(IScene* scene);
    ~IZvmROI() override;
    IZvmROI(const IZvmROI&) = delete;
    IZvmROI& operator=(const IZvmROI&) = delete;

    int CurObjectCount() const override;
    void Clear(bool) override;
    void SetDirty(bool value) override { mDirty = value; }
    bool Save(const char*) const override { return true; }

    virtual bool AddNode(NodePtr node, bool selectAll, bool referenceOnly) = 0;
    virtual std::shared_ptr<MeshMap> GetRenderableMesh() = 0;
    virtual void SelectFace(NodePtr node, int cellFace) = 0;
    virtual std::int32_t GetROIFaceIndex(NodePtr node, unsigned cellFace);
    virtual std::int32_t GetNodeFaceIndex(unsigned regionFace, KVX::Graphics::ARenderNode*& node);
    virtual KVX::Devices::EffectInstance* EffectInst() const { return mEffect.get(); }
    virtual void EffectInst(KVX::Devices::EffectInstance* instance) { mEffect = instance; }
    virtual const NodeSet& RefNodes() const { return mRefNodes; }
    virtual bool Contains(const NodePtr& node) const { return mRefNodes.count(node) > 0; }
    virtual NodeVertexSet& GetNodeVertexIndices(int regionVertex) { return mNodeVertices[regionVertex]; }
    virtual bool isNodeBoundary(int) const { return false; }
    virtual void setIsNodeBoundary(int, bool) {}
    virtual void CheckAndAddDependency(int) {}
    virtual void GenerateFaceList() = 0;

    bool Dirty() const { return mDirty; }
    IScene* Scene() const { return mScene; }
    static int NetObjectCount();

protected:
    // Adds the cells sharing the region vertex's border vertices (by the model's border
    // information) and clears its boundary mark.
    void addBorderDependencies(int regionVertex, KVX::Graphics::ZVMRenderNode* model);

    bool mDirty = false;
    ISelectionSet* mSelectionSet = nullptr;
    NodeSet mRefNodes;
    KVX::Objects::AutoPtr<KVX::Devices::EffectInstance> mEffect;
    std::vector<ZVMTriangle> mFaceList;
    std::vector<NodeOffset> mNodeOffsets;
    std::map<KVX::Graphics::ARenderNode*, CellFaceMap> mNodeFaceMap;
    IScene* mScene;
    std::unordered_map<std::int32_t, NodeVertexSet> mNodeVertices;
};

// The base of the kernel regions: a commit marks every referenced cell as modified.
class AZvmROI : public IZvmROI {
public:
    explicit AZvmROI(IScene* scene) : IZvmROI(scene) {}
    bool Commit() override;
};

} // namespace Graphics
} // namespace Zenthor
