// A detached list of selected faces per cell. An empty list stands for every face of the
// cell. The set watches its scene: a cell whose mesh is replaced leaves it.
#pragma once

#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ISelectionSet.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Zenthor {
namespace Graphics {

class ZvmHighlighter;

class ZvmSelectionSet : public ISelectionSet, public ZvmSceneReactor {
public:
    typedef ZvmFaceIndexList FaceList;
    typedef KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode> CellPtr;
    typedef std::vector<std::pair<CellPtr, FaceList>> ResultList;

    explicit ZvmSelectionSet(IScene* scene);
    ZvmSelectionSet(const ZvmSelectionSet& other);
    ZvmSelectionSet& operator=(const ZvmSelectionSet& other);
    ~ZvmSelectionSet() override;

    void Clear() override;
    unsigned TriangleCount() const override;
    // Draws the listed faces (a whole cell for an empty list) as overlays in the colour.
    void Highlight(const Objects::Color4& colour) override;
    void UnHighlight() override;
    const Objects::Box<double>& GetBoundingBoxd() const override;
    const KVX::Objects::SBox3& GetBoundingBox() const override;
    const Objects::Vector3<float>& GetAverageNormal() const override;
    void NodeStateTobeChanged(IChangePacket* packet, SceneItemType type) override;

    // With the caller's hold of the mutex. Null or empty source: the whole cell.
    void CopyFaceList(FaceList*& target, FaceList* source, bool adopt);
    // The set owns the list from then on when the cell is new, or when adopting.
    bool InsertNodeFaces(KVX::Graphics::ARenderNode* cell, FaceList* faces, bool adopt);
    bool AppendNodeFace(KVX::Graphics::ARenderNode* cell, int face);
    bool RemoveNode(KVX::Graphics::ARenderNode* cell);
    ResultList Result() const;
    void ParseSelection() const;
    bool Contains(KVX::Graphics::ARenderNode* cell) const;
    IScene* Scene() const { return mScene; }
    ZvmHighlighter* Highlighter() const { return mHighlighter.get(); }

private:
    struct Entry {
        CellPtr cell;
        FaceList* faces = nullptr;
    };
    void resetBox() const;
    // Puts these cells in place of the set's, then takes the old ones' overlays away, outside the lock.
    void replaceFaces(std::map<ARenderNode*, Entry> faces);
    bool boxEmpty() const;

    std::map<KVX::Graphics::ARenderNode*, Entry> mFaces;
    std::unique_ptr<ZvmHighlighter> mHighlighter;
    IScene* mScene;
    mutable KVX::Objects::SBox3 mBox;
    mutable Objects::Box<double> mBoxd;
    mutable Objects::Vector3<float> mNormal;
    mutable std::recursive_mutex mMutex;
};

} // namespace Graphics
} // namespace Zenthor
