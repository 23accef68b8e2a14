#include "algorithm/repair/MeshExtrude.h"

#include "algorithm/repair/MeshHoleFill.h"
#include "platform/torvel/SurfaceTools.h"
#include "topology/ZvmTvSurface.h"

#include <tbb/parallel_for.h>

#include <cmath>
#include <set>

namespace Zenthor
{
namespace Algorithm
{

using Objects::Vector3;

boost::shared_ptr<Topology::ZvmTvSurface> MeshExtrude::mpSurface;
std::vector<unsigned> MeshExtrude::mBoundaryLoop;
Objects::Plane3<float> MeshExtrude::mExtrusionPlane;
bool MeshExtrude::mbFillExtrusion = false;
EMeshExtrudeEndType MeshExtrude::mEndType = eExtrudeEndFlat;

bool MeshExtrude::extrudeBoundaryLoop(boost::shared_ptr<Topology::ZvmTvSurface> surface,
                                      const std::vector<unsigned>& loop, const Objects::Plane3<float>& plane,
                                      EMeshExtrudeEndType endType, bool fillExtrusion)
{
    if (!surface || loop.size() < 3)
        return false;
    for (unsigned v : loop)
        if (!surface->getMesh()->IsVertex(v))
            return false;
    mpSurface = surface;
    mEndType = endType;
    mbFillExtrusion = fillExtrusion;
    mExtrusionPlane = plane;
    mBoundaryLoop = loop;
    surface->getMesh()->makeLoopClockwise(mBoundaryLoop);
    const std::vector<Ring> rings = generateExtrusionPoints();
    triangulateExtrusionPoints(rings);
    mpSurface.reset();
    return !rings.empty();
}

std::vector<MeshExtrude::Ring> MeshExtrude::generateExtrusionPoints()
{
    std::vector<Ring> rings;
    if (!mpSurface || mBoundaryLoop.empty())
        return rings;
    const Ring points = mpSurface->getMesh()->getCoordinates(mBoundaryLoop);
    const size_t n = points.size();
    float e = mExtrusionPlane.distanceTo(points[0]);
    for (size_t i = 1; i < n; ++i)
    {
        const float d = mExtrusionPlane.distanceTo(points[i]);
        if (std::fabs(d) < std::fabs(e))
            e = d;
    }
    const Vector3<float> direction = e > 0.0f ? mExtrusionPlane.normal() * -1.0f : mExtrusionPlane.normal();
    const float g = std::fabs(e);
    if (!std::isfinite(g) || int(g) == 0)
        return rings;
    const float averageEdge = mpSurface->getMesh()->computeAverageEdgeLength(mBoundaryLoop);
    int steps = 1;
    if (averageEdge > 0.0f)
    {
        const double ratio = double(g) / (5.0 * double(averageEdge));
        steps = ratio >= double(MaxRings) ? MaxRings : std::max(1, int(ratio));
    }

    Ring end(n);
    std::vector<float> step(n);
    const bool flat = mEndType == eExtrudeEndFlat;
    tbb::parallel_for(size_t(0), n, [&](size_t i) {
        if (flat)
        {
            end[i] = points[i].projectToPlane(mExtrusionPlane);
            step[i] = (end[i] - points[i]).length() / float(steps);
        }
        else
        {
            end[i] = points[i] + direction * g;
            step[i] = g / float(steps);
        }
    });
    for (int k = 1; k < steps; ++k)
    {
        Ring ring(n);
        tbb::parallel_for(size_t(0), n, [&](size_t i) { ring[i] = points[i] + direction * (float(k) * step[i]); });
        rings.push_back(std::move(ring));
    }
    rings.push_back(std::move(end));
    return rings;
}

void MeshExtrude::triangulateExtrusionPoints(const std::vector<Ring>& rings)
{
    if (rings.empty() || !mpSurface)
        return;
    Topology::ZvmTvSurface& surface = *mpSurface;
    qlx::VFTriangleMesh& mesh = *surface.getMesh();
    qlx::VFTriangleMesh* uv = surface.getUVLayer();
    unsigned group = 0;
    qlx::SurfaceTools::FindOrCreateMaterial(*surface.GetMaterials(true), "", group);

    const size_t n = mBoundaryLoop.size();
    std::vector<unsigned> previous = mBoundaryLoop;
    std::vector<unsigned> previousUV = surface.getUVBoundaryLoop(previous);
    bool withUV = uv && previousUV.size() == n;
    for (unsigned id : previousUV)
        if (withUV && !uv->IsVertex(id))
            withUV = false;
    std::set<unsigned> touched(previous.begin(), previous.end());
    for (const Ring& ring : rings)
    {
        std::vector<unsigned> current(n), currentUV(withUV ? n : 0);
        for (size_t i = 0; i < n; ++i)
        {
            current[i] = mesh.AppendVertex(Wm4::Vector3f(ring[i].x, ring[i].y, ring[i].z));
            touched.insert(current[i]);
            if (withUV)
                currentUV[i] = uv->AppendVertex(uv->GetVertex(previousUV[i]));
        }
        for (size_t p = 0; p < n; ++p)
        {
            const size_t q = (p + 1) % n;
            const unsigned a = mesh.AppendTriangle(previous[p], current[p], current[q], withUV ? group : 0);
            const unsigned b = mesh.AppendTriangle(previous[p], current[q], previous[q], withUV ? group : 0);
            if (!withUV)
                continue;
            if (a != qlx::IMesh::InvalidID)
                uv->InsertTriangle(a, previousUV[p], currentUV[p], currentUV[q], group);
            if (b != qlx::IMesh::InvalidID)
                uv->InsertTriangle(b, previousUV[p], currentUV[q], previousUV[q], group);
        }
        previous.swap(current);
        previousUV.swap(currentUV);
    }
    if (mbFillExtrusion)
    {
        if (mEndType != eExtrudeEndFlat)
        {
            boost::shared_ptr<qlx::SurfaceChange> change(new qlx::SurfaceChange());
            MeshHoleFill::FillHole(mpSurface, previous, eMeshFillFlat, change, true);
        }
        else
        {
            MeshHoleFill::fillHole2DDelaunay(mpSurface, previous);
        }
    }
    qlx::SurfaceTools::EstimateNormals(mesh, touched, 1);
}

} // namespace Algorithm
} // namespace Zenthor
