// Developer tools that exercise the border information between cells: the node test tool
// highlights a picked cell and the cells sharing border vertices with it; the vertex test
// tool grows rings of faces over a region that pulls in neighbouring cells, and on a stroke
// selects the faces along the mesh border loop next to the rings.
#pragma once

#include "graphics/tools/IBrushOperationTool.h"
#include "graphics/tools/ZvmTool_Imp.h"

#include <tbb/concurrent_unordered_set.h>

#include <memory>

namespace KVX {
namespace Graphics {
class GeometryNode;
class ZvmSubRenderNode;
} // namespace Graphics
namespace Devices {
class EffectInstance;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class ZvmHighlighter;
class ZvmOpenMeshROI;
class ZvmPointSelectionTool;

class ZvmConnectivityNodeTestTool : public ZvmTool_Imp<IBrushOperationTool> {
public:
    ZvmConnectivityNodeTestTool(IViewport* viewport, SceneItemType type);
    ~ZvmConnectivityNodeTestTool() override;

    bool Hover(float x, float y) override;
    bool StartStroke(float, float) override
    {
        mInStroke = true;
        return true;
    }
    bool Stroke(float x, float y) override;
    bool EndStroke(float, float) override
    {
        mInStroke = false;
        return true;
    }
    bool AcceptChanges() override { return true; }
    bool DiscardChanges() override;
    void SetBrushSize(float size) override { mBrushSize = size; }
    float GetBrushSize() const override { return mBrushSize; }
    void SetBrushStrength(float strength) override { mBrushStrength = strength; }
    float GetBrushStrength() const override { return mBrushStrength; }
    void SetBrushSpacing(float) override {}
    float GetBrushSpacing() const override { return 0; }
    void SetIterations(int) override {}
    int GetIterations() const override { return 0; }
    void SetInvert(bool invert) override { mInvert = invert; }

    void SetSelectionResult(const ISelectionSet*, bool) override {}
    void BuildROI() override {}
    bool InternalDoOperation() override { return true; }

    ZvmPointSelectionTool* PointTool() const { return mPointTool.get(); }
    ZvmHighlighter* Highlighter() const { return mHighlighter.get(); }
    KVX::Graphics::ZvmSubRenderNode* PickedCell() const;

private:
    bool pick(float x, float y);

    float mBrushSize = 0;
    float mBrushStrength = 0;
    std::unique_ptr<ZvmPointSelectionTool> mPointTool;
    std::unique_ptr<ZvmHighlighter> mHighlighter;
    std::unique_ptr<ZvmHighlighter> mSecondHighlighter;
    KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode> mPicked;
    bool mInStroke = false;
    bool mInvert = false;
};

class ZvmConnectivityVertexTestTool : public ZvmTool_Imp<IBrushOperationTool> {
public:
    typedef tbb::concurrent_unordered_set<int> FaceSet;

    ZvmConnectivityVertexTestTool(IViewport* viewport, SceneItemType type);
    ~ZvmConnectivityVertexTestTool() override;

    bool Hover(float x, float y) override;
    bool StartStroke(float, float) override
    {
        mInStroke = true;
        return true;
    }
    bool Stroke(float x, float y) override;
    bool EndStroke(float, float) override
    {
        mInStroke = false;
        return true;
    }
    bool AcceptChanges() override { return true; }
    bool DiscardChanges() override { return true; }
    // Negative sizes are kept as 0; the size is the number of vertex rings (truncated).
    void SetBrushSize(float size) override { mBrushSize = size < 0 ? 0 : size; }
    float GetBrushSize() const override { return mBrushSize; }
    void SetBrushStrength(float strength) override { mBrushStrength = strength; }
    float GetBrushStrength() const override { return mBrushStrength; }
    void SetBrushSpacing(float) override {}
    float GetBrushSpacing() const override { return 0; }
    void SetIterations(int) override {}
    int GetIterations() const override { return 0; }
    void SetInvert(bool) override {}

    void SetSelectionResult(const ISelectionSet*, bool) override {}
    void BuildROI() override {}
    bool InternalDoOperation() override { return true; }

    ZvmPointSelectionTool* PointTool() const { return mPointTool.get(); }
    ZvmOpenMeshROI* Region() const { return mRegion.get(); }
    const FaceSet& Faces() const { return mFaces; }
    KVX::Graphics::GeometryNode* HoverNode() const { return mHoverNode.get(); }
    KVX::Graphics::GeometryNode* SelectionNode() const { return mSelectionNode.get(); }
    // Edges counted by the last border walk.
    int LoopEdgeCount() const { return mLoopEdges; }

private:
    bool pick(float x, float y);
    void prepareRegion();
    void growRings();
    void selectEdgeLoop();
    // One walk along the border from the start halfedge; false when it met an inner edge.
    bool walkLoop(int start);
    void updatePreview(KVX::Objects::AutoPtr<KVX::Graphics::GeometryNode>& node,
                       KVX::Devices::EffectInstance* effect);

    float mBrushSize = 1.0f;
    float mBrushStrength = 0;
    std::unique_ptr<ZvmPointSelectionTool> mPointTool;
    KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode> mPicked;
    int mPickedFacet = -1;
    KVX::Objects::AutoPtr<ZvmOpenMeshROI> mRegion;
    bool mInStroke = false;
    KVX::Objects::AutoPtr<KVX::Graphics::GeometryNode> mHoverNode;
    KVX::Objects::AutoPtr<KVX::Devices::EffectInstance> mHoverEffect;
    KVX::Objects::AutoPtr<KVX::Graphics::GeometryNode> mSelectionNode;
    KVX::Objects::AutoPtr<KVX::Devices::EffectInstance> mSelectionEffect;
    FaceSet mFaces;
    bool mEdgeLoopMode = false;
    std::unique_ptr<ZvmHighlighter> mHighlighter;
    int mLoopEdges = 0;
};

} // namespace Graphics
} // namespace Zenthor
