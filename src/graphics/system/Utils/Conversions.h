// Value conversions between the data model, the graphics layer, the navigation library and
// the mesh SDK. Components are copied unchanged unless a comment says otherwise.
#pragma once

#include "algorithm/uv/rgWm5.h"
#include "objects/Box.h"
#include "objects/Color.h"
#include "objects/Matrix.h"
#include "objects/Plane3.h"
#include "objects/Vector.h"
#include "platform/dravik/DravikMath.h"
#include "platform/kvx/Types.h"
#include "platform/kvx/Vec2.h"
#include "platform/torvel/Frame3.h"
#include "platform/torvel/Wm4Vector3.h"

#include <algorithm>

namespace Zenthor {
namespace Graphics {
namespace Utils {

inline KVX::vec3<float> Color3ToFloat3(const Objects::Color3& c) { return KVX::vec3<float>(c.r, c.g, c.b); }
inline Objects::Color3 Float3ToColor3(const KVX::vec3<float>& v) { return Objects::Color3(v.x, v.y, v.z); }
inline KVX::vec4<float> Color4ToFloat4(const Objects::Color4& c) { return KVX::vec4<float>(c.r, c.g, c.b, c.a); }

inline Objects::Vector3<float> Float3ToVector3f(const KVX::vec3<float>& v) { return Objects::Vector3<float>(v.x, v.y, v.z); }
inline KVX::vec3<float> Vector3fToFloat3(const Objects::Vector3<float>& v) { return KVX::vec3<float>(v.x, v.y, v.z); }
inline Objects::Vector2<float> Float2ToVector2f(const KVX::vec2<float>& v) { return Objects::Vector2<float>(v.x, v.y); }
inline KVX::vec2<float> Vector2fToFloat2(const Objects::Vector2<float>& v) { return KVX::vec2<float>(v.x, v.y); }
inline Objects::Vector3<double> Double3ToVector3d(const KVX::vec3<double>& v) { return Objects::Vector3<double>(v.x, v.y, v.z); }
inline KVX::vec3<double> Vector3dToDouble3(const Objects::Vector3<double>& v) { return KVX::vec3<double>(v.x, v.y, v.z); }

inline Objects::Box<double> SBox3ToBoxd(const KVX::Objects::SBox3& b)
{
    return Objects::Box<double>(Objects::Vector3<double>(b.minX, b.minY, b.minZ),
                                Objects::Vector3<double>(b.maxX, b.maxY, b.maxZ));
}
// The radius slot becomes -1 (unknown) and the tag 0.
inline KVX::Objects::SBox3 BoxdToSBox3(const Objects::Box<double>& b)
{
    KVX::Objects::SBox3 out(b.minX(), b.minY(), b.minZ(), b.maxX(), b.maxY(), b.maxZ());
    out.radius = -1.0;
    out.tag = 0;
    return out;
}

inline Objects::Matrix4<float> ADevMatrixToMatrix4f(const KVX::Objects::ADevMatrix& m)
{
    return Objects::Matrix4<float>(static_cast<const KVX::mat4<float>&>(m));
}
inline KVX::Objects::ADevMatrix Matrix4fToADevMatrix(const Objects::Matrix4<float>& m)
{
    return KVX::Objects::ADevMatrix(static_cast<KVX::mat4<float>>(m));
}

// Navigation vectors hold doubles: floats widen, and narrow on the way back.
inline Dravik::Vector3 Vector3fToVector3(const Objects::Vector3<float>& v) { return Dravik::Vector3(v.x, v.y, v.z); }
inline Dravik::Vector3 Vector3dToVector3(const Objects::Vector3<double>& v) { return Dravik::Vector3(v.x, v.y, v.z); }
inline Dravik::Vector3 Float3ToVector3(const KVX::vec3<float>& v) { return Dravik::Vector3(v.x, v.y, v.z); }
inline Dravik::Vector3 Double3ToVector3(const KVX::vec3<double>& v) { return Dravik::Vector3(v.x, v.y, v.z); }
inline KVX::vec3<float> Vector3ToFloat3(const Dravik::Vector3& v)
{
    return KVX::vec3<float>(float(v.x), float(v.y), float(v.z));
}
inline Objects::Vector3<float> Vector3ToVector3f(const Dravik::Vector3& v)
{
    return Objects::Vector3<float>(float(v.x), float(v.y), float(v.z));
}
inline Objects::Vector3<double> Vector3ToVector3d(const Dravik::Vector3& v) { return Objects::Vector3<double>(v.x, v.y, v.z); }

inline Wm4::Vector3<float> Float3ToTvVector(const Objects::Vector3<float>& v) { return Wm4::Vector3<float>(v.x, v.y, v.z); }
inline KVX::vec3<float> TvVectorToFloat3(const Wm4::Vector3<float>& v) { return KVX::vec3<float>(v.X(), v.Y(), v.Z()); }

// The SDK frame at the plane's point with its third axis along the plane's normal.
inline qlx::Frame3<float> Plane3fToFramef(const Objects::Plane3<float>& plane)
{
    return qlx::Frame3<float>(Float3ToTvVector(plane.point()), Float3ToTvVector(plane.normal()));
}
// The plane through the frame's origin across its third axis (normalised; constant = normal · origin).
inline Objects::Plane3<float> Frame3fToFramef(const qlx::Frame3<float>& frame)
{
    const Wm4::Vector3<float>& o = frame.Origin();
    const Wm4::Vector3<float>& z = frame.Z();
    return Objects::Plane3<float>(Objects::Vector3<float>(o.X(), o.Y(), o.Z()), Objects::Vector3<float>(z.X(), z.Y(), z.Z()));
}

// The axis-aligned box as an oriented one: unit axes, half side lengths as extents.
// An inverted box gives zero extents at its centre.
inline Wm5::Box3<double> BoxdToWm5Boxd(const Objects::Box<double>& b)
{
    Wm5::Box3<double> out;
    out.Center = Wm5::Vector3<double>((b.minX() + b.maxX()) * 0.5, (b.minY() + b.maxY()) * 0.5, (b.minZ() + b.maxZ()) * 0.5);
    out.Axis[0] = Wm5::Vector3<double>(1, 0, 0);
    out.Axis[1] = Wm5::Vector3<double>(0, 1, 0);
    out.Axis[2] = Wm5::Vector3<double>(0, 0, 1);
    out.Extent[0] = std::max(0.0, (b.maxX() - b.minX()) * 0.5);
    out.Extent[1] = std::max(0.0, (b.maxY() - b.minY()) * 0.5);
    out.Extent[2] = std::max(0.0, (b.maxZ() - b.minZ()) * 0.5);
    return out;
}

} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
