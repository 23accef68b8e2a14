#include "app/libmanipkit/ZvmPolygonSelectionNode.h"

#include "graphics/objects/ZvmShapeNodes.h"
#include "platform/kvx/graphics/Billboard.h"

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace UiWidget {

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;

ZvmPolygonSelectionNode::~ZvmPolygonSelectionNode()
{
    mFill.reset();
    while (!mMarkers.empty()) {
        AutoPtr<ZvmCircleNode> last = std::move(mMarkers.back());
        mMarkers.pop_back();
    }
}

void ZvmPolygonSelectionNode::init()
{
    ZvmPolyline2dNode::init();
    setWeight(20.0f);
    setClosed(true);
    AutoPtr<ZvmPolyline2dNode> fill(new ZvmPolyline2dNode);
    fill->init();
    mFill = fill;
    mFill->setWeight(0.01f);
    mFill->setClosed(true);
    mFill->setFillable(true);
    mEndPointsShown = true;
}

ZvmCircleNode* ZvmPolygonSelectionNode::endPointMarker(int index) const
{
    return index >= 0 && index < int(mMarkers.size()) ? mMarkers[size_t(index)].get() : nullptr;
}

bool ZvmPolygonSelectionNode::insertPointAtIndex(int index, const vec3& point)
{
    if (!ZvmPolyline2dNode::insertPointAtIndex(index, point))
        return false;

    AutoPtr<ZvmCircleNode> marker(new ZvmCircleNode);
    marker->init();
    marker->setFillable(true);
    marker->setColor(getColor());
    marker->setVisible(mEndPointsShown);

    // A corner dot of fixed pixel size facing the viewer at the point: in this graphics layer
    // negative factors are pixels per node unit.
    AutoPtr<KVX::Graphics::Billboard> billboard(new KVX::Graphics::Billboard);
    billboard->mode = 1;
    billboard->factorX = -3.0f;
    billboard->factorY = -3.0f;
    billboard->screenAligned = 1;
    billboard->secondPosition = point;
    billboard->keepNodeMatrix = 0;
    marker->setBillboard(billboard.get());

    if (isAddedToScene() && mScene)
        marker->addToScene(mScene, SceneItemType(1));
    mMarkers.insert(mMarkers.begin() + index, marker);
    if (mFill)
        mFill->insertPointAtIndex(index, point);
    return true;
}

bool ZvmPolygonSelectionNode::removePointAtIndex(int index)
{
    if (!ZvmPolyline2dNode::removePointAtIndex(index))
        return false;
    if (mFill)
        mFill->removePointAtIndex(index);
    if (index < int(mMarkers.size())) {
        AutoPtr<ZvmCircleNode> marker = mMarkers[size_t(index)];
        mMarkers.erase(mMarkers.begin() + index);
        marker->removeFromScene();
    }
    return true;
}

void ZvmPolygonSelectionNode::setColor(const vec4& colour)
{
    ZvmCurveNode::setColor(colour);
    for (auto& marker : mMarkers)
        marker->setColor(colour);
}

void ZvmPolygonSelectionNode::setFillableColor(const vec4& colour)
{
    if (mFill)
        mFill->setColor(colour);
}

ZvmPolygonSelectionNode::vec4 ZvmPolygonSelectionNode::getFillableColor()
{
    return mFill ? mFill->getColor() : vec4(0, 0, 0, 0);
}

void ZvmPolygonSelectionNode::setWorldMatrix(KVX::Objects::SharedMatrix* m)
{
    ZvmGraphicsNode::setWorldMatrix(m);
    if (mFill)
        mFill->setWorldMatrix(m);
    for (auto& marker : mMarkers)
        marker->setWorldMatrix(m);
}

void ZvmPolygonSelectionNode::addToScene(IGraphicsNodeScene* scene, SceneItemType type)
{
    const bool wasAdded = isAddedToScene();
    ZvmGraphicsNode::addToScene(scene, type);
    if (!wasAdded && isAddedToScene())
        mScene = scene;
    if (mFill)
        mFill->addToScene(scene, type);
    for (auto& marker : mMarkers)
        marker->addToScene(scene, type);
}

void ZvmPolygonSelectionNode::removeFromScene()
{
    ZvmGraphicsNode::removeFromScene();
    mScene = nullptr;
    if (mFill)
        mFill->removeFromScene();
    for (auto& marker : mMarkers)
        marker->removeFromScene();
}

void ZvmPolygonSelectionNode::showEndPoints(bool show)
{
    mEndPointsShown = show;
    for (auto& marker : mMarkers)
        marker->setVisible(show);
}

} // namespace UiWidget
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
