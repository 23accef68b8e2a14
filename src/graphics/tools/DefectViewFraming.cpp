#include "graphics/tools/DefectViewFraming.h"

#include "platform/kvx/Types.h"

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Graphics {
namespace DefectViewFraming {

namespace {
bool finite(const Objects::Vector3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

bool Compute(const Objects::Box<double>& box, const Objects::Vector3<float>& averageNormal,
             const Objects::Matrix4<float>& world, double fovBottom, double fovTop, float factor, Framing& out)
{
    if (box.minX() == KVX::Objects::SBox3::mInfinity && box.maxX() == -KVX::Objects::SBox3::mInfinity) {
        return false;
    }
    if (!(box.minX() <= box.maxX()) || !(box.minY() <= box.maxY()) || !(box.minZ() <= box.maxZ())) {
        return false;
    }
    const Objects::Vector3<float> lo =
        world.TransformPoint(Objects::Vector3<float>(float(box.minX()), float(box.minY()), float(box.minZ())));
    const Objects::Vector3<float> hi =
        world.TransformPoint(Objects::Vector3<float>(float(box.maxX()), float(box.maxY()), float(box.maxZ())));
    Objects::Vector3<float> n = world.TransformVector(averageNormal);
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const double half = std::max(fovBottom, fovTop);
    const double tangent = std::tan(half * M_PI / 180.0);
    if (!(length > 0) || !std::isfinite(length) || !(tangent > 0) || !std::isfinite(tangent)) {
        return false;
    }
    n = Objects::Vector3<float>(n.x / length, n.y / length, n.z / length);
    Framing f;
    f.centre = Objects::Vector3<float>((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
    // Half the diagonal of the box spanned by the transformed corners.
    const double dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    f.radius = float(std::sqrt(dx * dx + dy * dy + dz * dz) / 2);
    f.normal = n;
    f.target = Objects::Vector3<float>(f.centre.x + f.radius * n.x, f.centre.y + f.radius * n.y,
                                       f.centre.z + f.radius * n.z);
    f.distance = float(double(factor) * f.radius / tangent);
    f.eye = Objects::Vector3<float>(f.target.x + f.distance * n.x, f.target.y + f.distance * n.y,
                                    f.target.z + f.distance * n.z);
    if (!finite(f.eye) || !finite(f.target)) {
        return false;
    }
    out = f;
    return true;
}

bool PullInFrontOf(const Objects::Vector3<float>& hit, Framing& f)
{
    const float dx = f.target.x - hit.x, dy = f.target.y - hit.y, dz = f.target.z - hit.z;
    const float gap = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(gap < f.distance)) {
        return false;
    }
    f.distance = 0.9f * gap;
    f.eye = Objects::Vector3<float>(f.target.x + f.distance * f.normal.x, f.target.y + f.distance * f.normal.y,
                                    f.target.z + f.distance * f.normal.z);
    return true;
}

Objects::Matrix4<float> ViewMatrix(const Framing& f, const Objects::Vector3<double>& sceneUp)
{
    // An up along the line of sight leaves no view: take the world axis least along it instead.
    const double dx = f.target.x - f.eye.x, dy = f.target.y - f.eye.y, dz = f.target.z - f.eye.z;
    double ux = sceneUp.x, uy = sceneUp.y, uz = sceneUp.z;
    const double cx = dy * uz - dz * uy, cy = dz * ux - dx * uz, cz = dx * uy - dy * ux;
    const double dl = std::sqrt(dx * dx + dy * dy + dz * dz), ul = std::sqrt(ux * ux + uy * uy + uz * uz);
    if (!(std::sqrt(cx * cx + cy * cy + cz * cz) > 1e-6 * dl * ul)) {
        const double ax = std::fabs(dx), ay = std::fabs(dy), az = std::fabs(dz);
        ux = ax <= ay && ax <= az ? 1 : 0;
        uy = !ux && ay <= az ? 1 : 0;
        uz = !ux && !uy ? 1 : 0;
    }
    const KVX::Objects::ADevMatrix view = KVX::Objects::ADevMatrix::LookAtMatrix(
        KVX::vec3<float>(f.eye.x, f.eye.y, f.eye.z), KVX::vec3<float>(f.target.x, f.target.y, f.target.z),
        KVX::vec3<float>(float(ux), float(uy), float(uz)));
    return Objects::Matrix4<float>(view);
}

} // namespace DefectViewFraming
} // namespace Graphics
} // namespace Zenthor
