// Picks the faces under one screen point, and answers hit queries for the canvas and other
// tools: hit point and normal, cell and face, triangle, render node or scene item.
#pragma once

#include "graphics/tools/selection/ZvmSelectionToolImp.h"

namespace Zenthor {
namespace Graphics {

// The mesh whose faces' visibility judges a hit on a node, as found at a scene revision:
// while the revision stays, the node shows that mesh (every change of a node's meshes raises
// it), so the look-up under the meshes' locks is made once. The mesh is held, so that a change
// made meanwhile on another thread cannot free it under a pick.
struct HitMeshMemo {
    const KVX::Graphics::ARenderNode* node = nullptr;
    std::uint64_t revision = 0;
    KVX::Objects::AutoPtr<ZvmSimpleMesh> mesh;
};

class ZvmPointSelectionTool : public ZvmSelectionToolImp<IPointSelectionTool> {
public:
    ZvmPointSelectionTool(IViewport* viewport, SceneItemType type);
    ~ZvmPointSelectionTool() override;

    void SetSelectionArea(float width, float height) override;
    void SetTolerance(int pixels) override;
    bool GetHitPoint(const Objects::Vector3<float>& world, Objects::Vector3<float>& point,
                     Objects::Vector3<float>& normal, bool inWorld, HitFilter filter) override;
    bool GetHitPoint(const Objects::Vector2<float>& screen, Objects::Vector3<float>& point, bool inWorld,
                     HitFilter filter) override;
    bool GetHitPoint(const Objects::Vector2<float>& screen, Objects::Vector3<float>& point,
                     Objects::Vector3<float>& normal, bool inWorld, HitFilter filter) override;
    bool GetHitPoint(const Objects::Vector2<float>& screen, Objects::OctreeNodeAddress& cell, int& face,
                     HitFilter filter) override;
    ISceneItem* GetHitWidget(const Objects::Vector2<float>& screen, HitFilter filter) override;
    ISceneItem* GetHitWidget(const Objects::Vector2<float>& screen, Objects::Vector3<float>& point, float& distance,
                             HitFilter filter) override;
    KVX::Graphics::ARenderNode* GetHitRenderNode(const Objects::Vector2<float>& screen, HitFilter filter) override;
    KVX::Graphics::ARenderNode* GetHitRenderNode(const Objects::Vector2<float>& screen, Objects::Vector3<float>& point,
                                                 float& distance, HitFilter filter) override;
    ISceneItem* GetHitWidget(const Objects::Vector3<float>& world, HitFilter filter) override;

    KVX::Devices::ISelectionRegion* CreateSelectRegion(float x, float y) override;
    // The hit point and the three corners of the hit face, all in the frame the world flag
    // chooses.
    virtual bool GetHitTriangle(const Objects::Vector2<float>& screen, Objects::Vector3<float>& point,
                                Objects::Vector3<float>& a, Objects::Vector3<float>& b, Objects::Vector3<float>& c,
                                bool inWorld, HitFilter filter);

    const KVX::Devices::PointRegion& Region() const { return *mRegion; }
    // With true, the hit queries above also leave every hit of their pick in the selector's
    // list, for a caller that reads it after; otherwise a query without a filter empties the
    // list and takes its hit alone.
    void SetListsHits(bool on) { mListsHits = on; }

    // A hit as a query takes it; the scene holds its node.
    struct Hit {
        KVX::Graphics::ARenderNode* node = nullptr;
        int face = -1;
        KVX::vec3<double> point, normal;
        double depth = 0;
    };

private:
    // Picks at the point and takes the closest acceptable hit; false when none.
    bool pick(const Objects::Vector2<float>& screen, const HitFilter& filter, Hit& hit);
    // The hit position, in model coordinates unless inWorld.
    Objects::Vector3<float> hitPoint(const Hit& hit, bool inWorld) const;

    KVX::Objects::AutoPtr<KVX::Devices::PointRegion> mRegion;
    HitMeshMemo mHitMesh;
    bool mListsHits = false;
    // The node a query last answered, held until the next pick.
    KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode> mAnswered;
};

// The closest acceptable hit of a list: the filter's, on a visible face, least depth first
// (the first in list order among equals). memo (when given) keeps the last node's mesh.
KVX::Objects::AutoPtr<KVX::Devices::IIntersection> ClosestHit(const KVX::Devices::IIntersectionList& list,
                                                               const HitFilter& filter, HitMeshMemo* memo = nullptr);

} // namespace Graphics
} // namespace Zenthor
