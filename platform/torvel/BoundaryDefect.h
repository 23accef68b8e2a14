#pragma once
// Hole repair of the mesh-editing SDK: a boundary loop of a surface is closed by a
// triangulated, refined and (for the smooth fill) faired patch.

#include "platform/torvel/SurfaceChange.h"
#include "platform/torvel/GSurface.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace qlx
{

class MeshDefectTracker
{
public:
    enum RepairFillType
    {
        FillFlat = 1,
        FillSmooth = 2
    };
};

class BoundaryDefect
{
public:
    // False when the surface is empty, the loop is shorter than 3 or a loop edge is not a
    // boundary edge of the surface's mesh.
    bool Initialize(boost::shared_ptr<GSurface> surface, const std::vector<unsigned int>& loop,
                    MeshDefectTracker::RepairFillType fillType);

    // When set, the new triangles also get UV triangles in UV layer 0.
    void SetUVFlag(bool enable) { m_uv = enable; }
    bool GetUVFlag() const { return m_uv; }

    // Fills the hole and records the new vertices and triangles in the change (when given).
    bool Repair(const boost::shared_ptr<SurfaceChange>& change);

    const std::vector<unsigned int>& GetAddedTriangles() const { return m_addedTriangles; }
    const std::vector<unsigned int>& GetAddedVertices() const { return m_addedVertices; }

private:
    boost::shared_ptr<GSurface> m_surface;
    std::vector<unsigned int> m_loop;
    MeshDefectTracker::RepairFillType m_fillType = MeshDefectTracker::FillSmooth;
    bool m_uv = false;
    std::vector<unsigned int> m_addedTriangles;
    std::vector<unsigned int> m_addedVertices;
};

} // namespace qlx
