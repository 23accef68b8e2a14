#pragma once
// One refinement step over listed triangles: each is split into four at its edge mid-points;
// neighbours that share a split edge are split into two or three so that no crack opens.
// UV layers handed in are split along under the same triangle ids.

#include "platform/torvel/SurfaceChange.h"
#include "platform/torvel/VFTriangleMesh.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace qlx {

// Moves a new mid-point vertex (position and interpolated normal) off the straight edge.
class MeshDisplacement {
public:
    virtual ~MeshDisplacement() = default;
    virtual Wm4::Vector3f Displace(const Wm4::Vector3f& position, const Wm4::Vector3f& normal) const = 0;
};

class MeshRefinement {
public:
    // Displacement may be null (mid-points stay on the edges); the caller keeps both alive.
    void SetMesh(VFTriangleMesh* mesh, const MeshDisplacement* displacement);
    void AppendUVLayer(VFTriangleMesh* layer);
    // With bExpand the triangles sharing an edge with the list are refined as well.
    void SetCurrentROI(const std::vector<unsigned int>& triangles, bool bExpand);
    // Record what each step adds and removes (GetChange).
    void SetEnableChangeSignals(bool on) { m_signals = on; }
    // A listed triangle is refined only when its shortest edge reaches minEdgeLength and its area
    // reaches minRelativeArea times the mean area of the listed triangles.
    void SetRefineParameters(float minEdgeLength, float minRelativeArea);
    // Returns how many listed triangles were split into four; the list then holds their pieces.
    unsigned int ApplyRefinementStep();

    const boost::shared_ptr<SurfaceChange>& GetChange() const { return m_change; }
    const std::vector<unsigned int>& GetCurrentROI() const { return m_roi; }

private:
    VFTriangleMesh* m_mesh = nullptr;
    const MeshDisplacement* m_displacement = nullptr;
    std::vector<VFTriangleMesh*> m_layers;
    std::vector<unsigned int> m_roi;
    bool m_signals = false;
    float m_minEdge = 0.0f;
    float m_minRelativeArea = 0.0f;
    boost::shared_ptr<SurfaceChange> m_change;
};

} // namespace qlx
