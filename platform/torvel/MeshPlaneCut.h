#pragma once
// Plane cut of a surface: the part on the negative side of the plane (opposite its axis) is
// removed, triangles crossing the plane are split along it, and with the fill type 2 every
// closed loop the cut opens is capped flat. The edit is kept as a change record.

#include "platform/torvel/Frame3.h"
#include "platform/torvel/GSurface.h"
#include "platform/torvel/SurfaceChange.h"
#include "platform/torvel/Wm4Vector3.h"

#include <boost/shared_ptr.hpp>

namespace qlx
{


class MeshPlaneCut
{
public:
    enum CutType
    {
        CutPlane = 0
    };
    enum FillType
    {
        FillNone = 0,
        FillCap = 2
    };

    void SetSurface(boost::shared_ptr<GSurface> surface) { m_surface = surface; }
    boost::shared_ptr<GSurface> GetSurface() const { return m_surface; }
    void SetPlane(const Frame3f& plane) { m_plane = plane; }
    const Frame3f& GetPlane() const { return m_plane; }
    void SetCutType(int type) { m_cutType = type; }
    int GetCutType() const { return m_cutType; }
    void SetCutSurfaceFillType(int type) { m_fillType = type; }
    int GetCutSurfaceFillType() const { return m_fillType; }
    void SetEnableFastPreview(bool enable) { m_fastPreview = enable; }
    bool GetEnableFastPreview() const { return m_fastPreview; }

    // Cuts the surface. False without a surface or mesh, or with a zero or non-finite plane.
    bool ForceValidate();
    // Appends the last cut's record to the change; changed tells whether the cut edited anything.
    void GetChange(const boost::shared_ptr<SurfaceChange>& change, bool& changed) const;

    // Counts of the last cut.
    unsigned int RemovedTriangles() const { return m_removed; }
    unsigned int CapLoops() const { return m_capLoops; }

private:
    void cap(const std::vector<unsigned int>& onPlane);

    boost::shared_ptr<GSurface> m_surface;
    Frame3f m_plane;
    int m_cutType = CutPlane;
    int m_fillType = FillCap;
    bool m_fastPreview = true;
    boost::shared_ptr<SurfaceChange> m_change;
    unsigned int m_removed = 0;
    unsigned int m_capLoops = 0;
};

} // namespace qlx
