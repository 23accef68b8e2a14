#include "app/libmanipkit/ZvmArrowNode.h"

#include "app/libmanipkit/ShapeColour.h"
#include "platform/kvx/devices/Effects.h"
#include "graphics/objects/ZvmShapeNodes.h"

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace UiWidget {

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;

void ZvmArrowNode::init()
{
    ZvmGroupNode::init();
    const vec3 headBase(0.0f, 0.0f, 0.85f);

    AutoPtr<ZvmLineSegmentNode> shaft(new ZvmLineSegmentNode);
    shaft->init();
    shaft->setStartPoint(vec3(0, 0, 0));
    shaft->setEndPoint(headBase);
    addChildNode(shaft.get(), false);

    AutoPtr<ZvmCircleNode> disc(new ZvmCircleNode);
    disc->init();
    disc->setRadius(0.1f);
    disc->setFillable(true);
    addChildNode(disc.get(), headBase);

    AutoPtr<ZvmConeNode> head(new ZvmConeNode);
    head->init();
    head->setRadius(0.1f);
    head->setHeight(0.15f);
    addChildNode(head.get(), headBase);

    setColor(StyleColour(Application::Resource::COL_3DWIDGET_BLUE));
}

} // namespace UiWidget
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
