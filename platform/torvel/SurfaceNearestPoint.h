#pragma once
// Nearest point on a snapshot of a triangle mesh (AABB tree over its triangles).

#include "platform/torvel/VFTriangleMesh.h"

#include <memory>

namespace qlx
{

class SurfaceNearestPoint
{
public:
    explicit SurfaceNearestPoint(const VFTriangleMesh& mesh);
    ~SurfaceNearestPoint();
    SurfaceNearestPoint(const SurfaceNearestPoint&) = delete;
    SurfaceNearestPoint& operator=(const SurfaceNearestPoint&) = delete;

    bool IsEmpty() const;
    // The point itself when the mesh has no triangle; triangle receives the nearest one's id.
    Wm4::Vector3f FindNearestPoint(const Wm4::Vector3f& query, unsigned int* triangle = nullptr) const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace qlx
