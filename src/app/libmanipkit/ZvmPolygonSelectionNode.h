// The lasso outline: a closed screen-space polyline, a filled polygon with the same points
// drawn behind it, and a small round marker at every corner. The three stay in step on
// every insertion and removal.
#pragma once

#include "graphics/objects/ZvmPrimitiveNode.h"
#include "graphics/objects/ZvmShapeNodes.h"
#include "platform/kvx/devices/Effects.h"

#include <vector>

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace UiWidget {

class ZvmPolygonSelectionNode : public Zenthor::Graphics::ZvmPolyline2dNode,
                                public KVX::Objects::NetObjectCountImpl<ZvmPolygonSelectionNode> {
    KVX_DECLARE_INTERFACE(ZvmPolygonSelectionNode, Zenthor::Graphics::ZvmPolyline2dNode)
public:
    using KVX::Objects::NetObjectCountImpl<ZvmPolygonSelectionNode>::mNetObjectCount;
    using KVX::Objects::NetObjectCountImpl<ZvmPolygonSelectionNode>::NetObjectCount;
    typedef Zenthor::Graphics::SceneItemType SceneItemType;

    ~ZvmPolygonSelectionNode() override;

    void init() override;
    // Also the fill polygon's point and the corner marker; a failed insertion changes nothing.
    bool insertPointAtIndex(int index, const vec3& point) override;
    bool removePointAtIndex(int index) override;

    // The outline and the markers; the fill keeps its own colour.
    void setColor(const vec4& colour) override;
    void setFillableColor(const vec4& colour);
    vec4 getFillableColor();

    void setWorldMatrix(KVX::Objects::SharedMatrix* m) override;
    void addToScene(Zenthor::Graphics::IGraphicsNodeScene* scene, SceneItemType type) override;
    void removeFromScene() override;

    void showEndPoints(bool show);
    bool areEndPointsShown() const { return mEndPointsShown; }

    Zenthor::Graphics::ZvmPolyline2dNode* fillPolygon() const { return mFill.get(); }
    int numberOfEndPointMarkers() const { return int(mMarkers.size()); }
    // Null for an index out of range.
    Zenthor::Graphics::ZvmCircleNode* endPointMarker(int index) const;

private:
    std::vector<KVX::Objects::AutoPtr<Zenthor::Graphics::ZvmCircleNode>> mMarkers;
    KVX::Objects::AutoPtr<Zenthor::Graphics::ZvmPolyline2dNode> mFill;
    bool mEndPointsShown = false;
    // The scene this node was added to (markers made later join it).
    Zenthor::Graphics::IGraphicsNodeScene* mScene = nullptr;
};

} // namespace UiWidget
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
