#include "app/libmanipkit/ZvmHollowPlaneNode.h"

#include "app/libmanipkit/ShapeColour.h"

#include <cmath>

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace UiWidget {

namespace {

using vec3 = KVX::vec3<float>;

float length(const vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

vec3 normalised(const vec3& v)
{
    const float l = length(v);
    return l > 0.0f ? vec3(v.x / l, v.y / l, v.z / l) : vec3(0, 0, 0);
}

vec3 minus(const vec3& a, const vec3& b) { return vec3(a.x - b.x, a.y - b.y, a.z - b.z); }

} // namespace

void ZvmHollowPlaneNode::init()
{
    ZvmPolylineNode::init();
    const vec3 stepX(1, 0, 0), stepY(0, 1, 0);
    vec3 corner(-0.5f, -0.5f, 0.0f);
    addPoint(corner);
    corner = vec3(corner.x + stepX.x, corner.y + stepX.y, corner.z + stepX.z);
    addPoint(corner);
    corner = vec3(corner.x + stepY.x, corner.y + stepY.y, corner.z + stepY.z);
    addPoint(corner);
    corner = vec3(corner.x - stepX.x, corner.y - stepX.y, corner.z - stepX.z);
    addPoint(corner);
    setClosed(true);
    setColor(StyleColour(Application::Resource::COL_3DWIDGET_BLUE));
}

bool ZvmHollowPlaneNode::corners(vec3& p0, vec3& p1, vec3& p2) const
{
    auto* line = polyline();
    if (!line || line->PointCount() < 3)
        return false;
    const auto& points = line->Points();
    p0 = points[0];
    p1 = points[1];
    p2 = points[2];
    return true;
}

ZvmHollowPlaneNode::vec3 ZvmHollowPlaneNode::getUntransformedPosition()
{
    vec3 p0, p1, p2;
    if (!corners(p0, p1, p2))
        return vec3(0, 0, 0);
    return vec3((p0.x + p2.x) / 2, (p0.y + p2.y) / 2, (p0.z + p2.z) / 2);
}

ZvmHollowPlaneNode::vec3 ZvmHollowPlaneNode::getUntransformedXDirection()
{
    vec3 p0, p1, p2;
    return corners(p0, p1, p2) ? normalised(minus(p1, p0)) : vec3(0, 0, 0);
}

ZvmHollowPlaneNode::vec3 ZvmHollowPlaneNode::getUntransformedYDirection()
{
    vec3 p0, p1, p2;
    return corners(p0, p1, p2) ? normalised(minus(p2, p1)) : vec3(0, 0, 0);
}

ZvmHollowPlaneNode::vec3 ZvmHollowPlaneNode::getUntransformedZDirection()
{
    const vec3 x = getUntransformedXDirection();
    const vec3 y = getUntransformedYDirection();
    return normalised(vec3(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x));
}

float ZvmHollowPlaneNode::getUntransformedXLength()
{
    vec3 p0, p1, p2;
    return corners(p0, p1, p2) ? length(minus(p1, p0)) : 0.0f;
}

float ZvmHollowPlaneNode::getUntransformedYLength()
{
    vec3 p0, p1, p2;
    return corners(p0, p1, p2) ? length(minus(p2, p1)) : 0.0f;
}

} // namespace UiWidget
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
