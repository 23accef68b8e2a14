#include "app/libmanipkit/ZvmBoxNode.h"

#include "app/libmanipkit/ShapeColour.h"
#include "platform/kvx/devices/Effects.h"
#include "app/libmanipkit/ZvmHollowPlaneNode.h"

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace UiWidget {

using KVX::Objects::AutoPtr;

namespace {

struct Face {
    KVX::vec3<float> xDirection, yDirection, centre;
};

// In the order of ZvmBoxNode::Plane.
const Face kFaces[6] = {
    {{0, 1, 0}, {0, 0, 1}, {0.5f, 0, 0}},  {{0, -1, 0}, {0, 0, 1}, {-0.5f, 0, 0}},
    {{-1, 0, 0}, {0, 0, 1}, {0, 0.5f, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, -0.5f, 0}},
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 0.5f}},  {{-1, 0, 0}, {0, 1, 0}, {0, 0, -0.5f}},
};

} // namespace

void ZvmBoxNode::init()
{
    ZvmGroupNode::init();
    for (const Face& f : kFaces) {
        AutoPtr<ZvmHollowPlaneNode> face(new ZvmHollowPlaneNode);
        face->init();
        face->setXYDirections(f.xDirection, f.yDirection);
        face->setFillable(false);
        face->participateInLighting(false);
        addChildNode(face.get(), f.centre);
    }
    setColor(StyleColour(Application::Resource::COL_3DWIDGET_BLUE));
}

void ZvmBoxNode::setFillWithColor(Plane plane, bool fill, const vec4& colour)
{
    const int index = int(plane);
    if (index < 0 || index >= numberOfChildren())
        return;
    ZvmGraphicsNode* child = childAt(index);
    auto* face = child ? static_cast<ZvmHollowPlaneNode*>(child->GetInterface(ZvmHollowPlaneNode::StaticInterfaceID())) : nullptr;
    if (!face)
        return;
    face->setFillable(fill);
    face->setColor(colour);
}

} // namespace UiWidget
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
