// Smart selection: the faces of the model grouped once into a hierarchy of nearly planar
// clusters; clicks grow a set of clusters from positive patches across neighbours whose shape
// and hue fit, and a patch run refines the selection over the region's triangle mesh.
#pragma once

#include "graphics/tools/ZvmTool_Imp.h"
#include "graphics/tools/selection/FacePicker.h"
#include "graphics/tools/selection/HierarchicalCluster.h"
#include "objects/Color.h"
#include "platform/torvel/VFTriangleMesh.h"

#include <tbb/concurrent_unordered_map.h>
#include <tbb/concurrent_unordered_set.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qlx {
class Image;
}

namespace KVX {
namespace Graphics {
class GeometryNode;
class ZVMRenderNode;
class ZvmSubRenderNode;
} // namespace Graphics
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class ZvmSelectionSet;
class ZvmTorvelROI;
class ZvmTask;

enum ESmartSelectMode : std::int32_t { SmartSelectShape = 0, SmartSelectShapeAndColour = 3 };

class ISmartSelectionTool : public ISelectionTool {
public:
    virtual bool SetInitFace(float x, float y) = 0;
    virtual void SetMode(ESmartSelectMode mode) = 0;
    virtual ESmartSelectMode GetMode() = 0;
    virtual void SetGeomThreshold(int degrees) = 0;
    virtual void SetColorThreshold(int threshold) = 0;
    virtual void SetBoundaryNThreshold(int threshold) = 0;
    virtual void AddPositivePatch(float x, float y) = 0;
    virtual void AddNegativePatch(float x, float y) = 0;
    virtual void SetSelectionRadius(float radius) = 0;
    virtual void SelectHighlightedFaces(bool preview) = 0;
    virtual bool IsPatchSelectionPossible() = 0;
    virtual bool HoverCluster(float x, float y) = 0;
    virtual void Click() = 0;
    virtual void useColor(bool on) = 0;
    virtual void useGeom(bool on) = 0;
    virtual void GrowSelection(bool grow) = 0;
    virtual void RefineSelection() = 0;
    virtual void DetectPlane(bool on) = 0;
    virtual void Cancel() = 0;
    virtual bool SelectionInProgress() = 0;
    virtual bool HitPoint(float x, float y) = 0;
    ~ISmartSelectionTool() override {}
};

class ZvmSmartSelectionTool : public ZvmTool_Imp<ISmartSelectionTool> {
public:
    typedef std::array<double, 3> Vec3d;
    typedef tbb::concurrent_unordered_set<int> ClusterSet;
    typedef KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode> CellPtr;

    ZvmSmartSelectionTool(IViewport* viewport, SceneItemType type);
    ~ZvmSmartSelectionTool() override;

    void StartOperation() override;
    void EndOperation() override;
    void DoOperation() override;
    void SuspendOperation() override;
    void ResumeOperation() override { mSuspended = false; }
    bool IsSuspended() const override { return mSuspended; }

    void SetSelectionArea(float, float) override {}
    void SetSelectionMode(ESelectionMode) override {}
    void SetSelectionType(ESelectionType) override {}
    bool Select(float, float) override { return false; }
    bool Hover(float x, float y) override;
    bool HasIntersection() override { return false; }
    const ISelector* GetSelector() const override { return nullptr; }
    ISelector* EditSelector() override;
    const ISelectionSet* GetSelectionSet() const override { return mSelectionSet; }
    ISelectionSet* GetSelectionSet() override { return mSelectionSet; }
    void SetSelectionResult(const ISelectionSet*, bool) override {}

    bool SetInitFace(float x, float y) override;
    void SetMode(ESmartSelectMode mode) override { mMode = mode; }
    ESmartSelectMode GetMode() override { return mMode; }
    void SetGeomThreshold(int degrees) override;
    void SetColorThreshold(int threshold) override { mColorThreshold = threshold; }
    void SetBoundaryNThreshold(int threshold) override { mBoundaryNThreshold = threshold; }
    void AddPositivePatch(float x, float y) override { addPatch(x, y, true); }
    void AddNegativePatch(float x, float y) override { addPatch(x, y, false); }
    void SetSelectionRadius(float radius) override;
    void SelectHighlightedFaces(bool preview) override;
    bool IsPatchSelectionPossible() override { return !mSeedFaces.empty(); }
    bool HoverCluster(float x, float y) override;
    void Click() override;
    void useColor(bool on) override { mUseColor = on; }
    void useGeom(bool on) override { mUseGeom = on; }
    void GrowSelection(bool grow) override;
    void RefineSelection() override;
    void DetectPlane(bool on) override { mDetectPlane = on; }
    void Cancel() override;
    bool SelectionInProgress() override;
    bool HitPoint(float x, float y) override;

    void BuildROI() override;
    bool InternalDoOperation() override;

    virtual int GetClusterId(int position);
    virtual bool GetVertexBuffer();
    virtual void GenerateClusters();
    virtual bool HitPoint(float x, float y, Objects::OctreeNodeAddress& address, int& face);
    virtual bool InternalClick();
    virtual void AddROINode();
    virtual void UpdateInitPatches();
    virtual void GetNeighbouringClusters(int cluster, std::vector<int>& out);
    virtual void SetNeighbours(int cluster);
    virtual void SetColor(int cluster);
    virtual void RegionGrow(ClusterSet front, ClusterSet& out);
    virtual void SelectClusters();

    qlx::Image* GetTexImg(KVX::Devices::EffectInstance* effect);
    void GetBoundaryClusters(ClusterSet& out);
    bool includeInSelection(int cluster, int candidate, bool isCluster);
    bool includeInSelection(int cluster, int candidate, bool isCluster, double angleTolerance, double hueTolerance);
    void PartialSelection(int cluster, int candidate);
    // The first position holding the global face, or the face itself when none does.
    int ClusterPosition(int globalFace) const;
    // Global face of a cell face: its entry in the cell's map, 0 without one.
    static int GlobalFace(KVX::Graphics::ZvmSubRenderNode* cell, int face);
    // A click run on the calling thread (what Click's task runs); false when refused.
    bool ClickAndCommit();
    bool DoOperationAndCommit();
    // Schedules a run unless one is in progress.
    void StartRun(bool (ZvmSmartSelectionTool::*run)(), KVX::Objects::AutoPtr<ZvmTask>& task);

    ZvmSelectionSet* SelectionSet() const;
    ZvmSelectionSet* HoverSelectionSet() const { return mHoverSelectionSet.get(); }
    KVX::Objects::AutoPtr<ZvmTorvelROI> TorvelROI() const;
    const std::vector<Algorithm::Cluster>& Clusters() const { return mClusters; }
    const std::vector<std::int32_t>& ClusterOrder() const { return mClusterOrder; }
    const std::vector<Vec3d>& Centroids() const { return mCentroids; }
    const std::vector<Vec3d>& Normals() const { return mNormals; }
    std::int16_t FaceHue(int globalFace);
    std::pair<CellPtr, int> FaceNode(int globalFace) const;
    const ClusterSet& SelectedClusters() const { return mSelectedClusters; }
    ClusterSet& PositiveClusters() { return mPositiveClusters; }
    ClusterSet& NegativeClusters() { return mNegativeClusters; }
    std::set<int>& PositiveHues() { return mPositiveHues; }
    std::set<int>& NegativeHues() { return mNegativeHues; }
    const std::vector<std::uint32_t>& SeedFaces() const { return mSeedFaces; }
    const std::vector<std::int32_t>& PositiveFaces() const { return mPositiveFaces; }
    const std::vector<std::uint32_t>& NegativeFaces() const { return mNegativeFaces; }
    const std::vector<std::uint32_t>& HoverTriangles() const { return mHoverTriangles; }
    KVX::Graphics::GeometryNode* PreviewNode() const { return mPreviewNode.get(); }
    // The surface brush of mode 3 (null while no brush factory is set).
    IRegionBrush* RegionBrush() const { return mWrapAroundTool.get(); }
    double GeomAngle() const { return mGeomAngle; }
    bool Textured() const { return mTextured; }
    const Vec3d& ReferenceNormal() const { return mReferenceNormal; }
    int ReferenceCount() const { return mReferenceCount; }
    void SetReference(const Vec3d& normal, int count);

protected:
    void addPatch(float x, float y, bool positive);
    std::uint32_t GetInitFace(float x, float y);
    void UpdateHoveringNode();
    void CancellationCheck();
    ZvmSelectionSet* clearedSelectionSet();
    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> modelNode();
    std::vector<int> neighboursOf(int cluster);
    bool isLeafId(int cluster) const;
    void releaseClusters();

    std::int32_t mInitFace = -1;
    KVX::Objects::AutoPtr<ZvmTorvelROI> mTorvelROI;
    ESmartSelectMode mMode = SmartSelectShape;
    float mLastHoverX = -1e30f, mLastHoverY = -1e30f;
    std::vector<std::uint32_t> mHoverTriangles;
    bool mHoverFromRegion = false;
    std::vector<std::int32_t> mPositiveFaces;
    std::vector<std::uint32_t> mNegativeFaces;
    KVX::Objects::AutoPtr<KVX::Graphics::GeometryNode> mPreviewNode;
    KVX::Objects::AutoPtr<KVX::Devices::EffectInstance> mPreviewEffect;
    std::unique_ptr<ZvmSelectionSet> mHoverSelectionSet;
    Objects::Color4 mHoverColour{0.2f, 0.88f, 0.76f, 0.7f};
    qlx::VFTriangleMesh mRegionMesh;
    std::unique_ptr<IRegionBrush> mWrapAroundTool;
    std::unique_ptr<IFacePicker> mPointTool;
    std::int32_t mColorThreshold = 10;
    std::int32_t mGeomThreshold = 4;
    std::int32_t mBoundaryNThreshold = 360;
    double mGeomAngle = 0.0;
    bool mSuspended = false;
    bool mUseGeom = true;
    bool mUseColor = false;
    bool mDetectPlane = true;
    std::vector<std::uint32_t> mSeedFaces;
    tbb::concurrent_unordered_map<int, std::pair<CellPtr, int>> mFaceNodes;
    std::vector<Algorithm::Cluster> mClusters;
    tbb::concurrent_unordered_map<int, std::pair<Vec3d, Vec3d>> mFaceGeometry;
    std::vector<Vec3d> mCentroids, mNormals;
    tbb::concurrent_unordered_map<int, std::int16_t> mFaceHues;
    std::vector<std::int32_t> mClusterOrder;
    tbb::concurrent_unordered_map<int, std::set<int>> mNeighbours;
    std::mutex mLock;
    std::set<int> mPositiveHues, mNegativeHues;
    ClusterSet mPositiveClusters, mNegativeClusters;
    ClusterSet mSelectedClusters;
    tbb::concurrent_unordered_map<std::string, std::shared_ptr<qlx::Image>> mTextureImages;
    Vec3d mReferenceNormal{{0.0, 0.0, 0.0}};
    KVX::Objects::AutoPtr<ZvmTask> mClickTask, mOperationTask;
    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> mModelNode;
    bool mTextured = false;
    std::int32_t mReferenceCount = 0;

private:
    // Visited set of the growth under way.
    ClusterSet mVisited;
};

} // namespace Graphics
} // namespace Zenthor
