#include "algorithm/defects/MeshPrimitivesDetection.h"

#include <algorithm>

namespace Zenthor {
namespace Algorithm {

namespace {

double AngleBetween(const double a[3], const double b[3])
{
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    if (la == 0.0 || lb == 0.0) {
        return M_PI;
    }
    const double d = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb);
    return std::acos(std::max(-1.0, std::min(1.0, d)));
}

} // namespace

void MeshPrimitivesDetection::GetMajorPlaneNormal(ReMesh::Polyhedron& polyhedron, Objects::Vector3<double>& normal,
                                                  Objects::Vector3<double> direction)
{
    DetectPlane<ReMesh::Polyhedron> detector(polyhedron, -1, -1, false, 50, 50, 1e-6);
    std::vector<DetectPlane<ReMesh::Polyhedron>::PlaneZone> zones;
    detector.DetectMajorPlane(zones);
    const double target[3] = {-direction.x, -direction.y, -direction.z};
    const DetectPlane<ReMesh::Polyhedron>::PlaneZone* kept = nullptr;
    for (const auto& zone : zones) {
        if (AngleBetween(zone.normal, target) < 1.047 && (!kept || zone.faces.size() > kept->faces.size())) {
            kept = &zone;
        }
    }
    if (kept) {
        normal = Objects::Vector3<double>(kept->normal[0], kept->normal[1], kept->normal[2]);
    }
}

} // namespace Algorithm
} // namespace Zenthor
