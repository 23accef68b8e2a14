#include "algorithm/repair/MeshHoleFill.h"

#include "algorithm/repair/TorVelBridge.h"
#include "platform/torvel/BoundaryDefect.h"
#include "platform/torvel/SurfaceTools.h"
#include "objects/Vector.h"
#include "topology/TorVelUtility.h"
#include "topology/ZvmTvSurface.h"

#include <tbb/parallel_for.h>

#include <cmath>
#include <random>

namespace Zenthor
{
namespace Algorithm
{

using Objects::Matrix4;
using Objects::Vector3;
using Point2 = Wm5::Vector2<float>;

namespace
{

Vector3<float> position(const qlx::VFTriangleMesh& mesh, unsigned v)
{
    const Wm4::Vector3f p = mesh.GetVertex(v);
    return Vector3<float>(p.X(), p.Y(), p.Z());
}

// Fuse and orient a copy of the loop, then project it; false when too little is left.
bool prepareLoop(Topology::ZvmTvSurface& surface, const std::vector<unsigned>& loop, std::vector<unsigned>& copy,
                 Matrix4<float>& matrix, std::vector<Point2>& hole)
{
    Topology::ZvmTvTriangleMesh& mesh = *surface.getMesh();
    for (unsigned v : loop)
        if (!mesh.IsVertex(v))
            return false;
    copy = loop;
    surface.fuseCoincidentVertices(copy, mesh.computeStandardDeviationEdgeLength(copy));
    surface.fuseCollinearVertices(copy, 1e-4f);
    if (copy.size() < 3)
        return false;
    mesh.makeLoopCounterClockwise(copy);
    matrix.SetIdentity();
    hole = MeshHoleFill::makeHole2D(mesh, copy, matrix);
    return true;
}

unsigned emptyMaterialID(qlx::GSurface& surface)
{
    unsigned id = 0;
    qlx::SurfaceTools::FindOrCreateMaterial(*surface.GetMaterials(true), "", id);
    return id;
}

// Appends the triangles (indices into the loop) to the mesh, with UV triangles when the UV
// loop runs parallel to the loop.
void appendTriangles(Topology::ZvmTvSurface& surface, const std::vector<unsigned>& loop,
                     const std::vector<unsigned>& uvLoop, const std::vector<Wm5::Triangle2Indices>& triangles)
{
    qlx::VFTriangleMesh& mesh = *surface.getMesh();
    qlx::VFTriangleMesh* uv = surface.getUVLayer();
    const unsigned group = emptyMaterialID(surface);
    const bool withUV = uv && uvLoop.size() == loop.size();
    for (const auto& t : triangles)
    {
        const unsigned id = mesh.AppendTriangle(loop[t[0]], loop[t[1]], loop[t[2]], group);
        if (id == qlx::IMesh::InvalidID || !withUV)
            continue;
        uv->InsertTriangle(id, uvLoop[t[0]], uvLoop[t[1]], uvLoop[t[2]], group);
    }
}

} // namespace

bool MeshHoleFill::FillHole(boost::shared_ptr<qlx::GSurface> surface, const std::vector<unsigned>& loop,
                            EMeshFillType fillType, boost::shared_ptr<qlx::SurfaceChange>& change, bool skipUVLayer)
{
    if (!surface || loop.size() < 3)
        return false;
    if (!change)
        change.reset(new qlx::SurfaceChange());
    boost::shared_ptr<qlx::BoundaryDefect> defect(new qlx::BoundaryDefect());
    if (!defect->Initialize(surface, loop, qlx::MeshDefectTracker::RepairFillType(int(fillType))))
        return false;
    defect->SetUVFlag(!skipUVLayer && surface->GetUVLayerCount() > 0);
    return defect->Repair(change);
}

bool MeshHoleFill::FillHolePartial(boost::shared_ptr<qlx::GSurface> surface, std::vector<unsigned>& path,
                                   EMeshFillType fillType, boost::shared_ptr<qlx::SurfaceChange>& change,
                                   boost::shared_ptr<qlx::Material> material)
{
    if (!surface || !surface->GetMesh() || path.size() < 4)
        return false;
    const qlx::VFTriangleMesh& mesh = *surface->GetMesh();
    const auto ends = Topology::TorVelUtility::GetTrianglesAtBoundaryPathEnds(mesh, path);
    if (ends.first == qlx::IMesh::InvalidID || ends.second == qlx::IMesh::InvalidID)
        return false;
    const unsigned firstNew = mesh.GetMaxTriangleID();
    if (!TorVelBridge::CreateBridge(surface, ends, fillType, material))
        return false;
    if (!change)
        change.reset(new qlx::SurfaceChange());
    TorVelBridge::RecordNewTriangles(mesh, firstNew, change.get());
    path.erase(path.begin());
    path.pop_back();
    if (path.size() >= 2 && !mesh.IsBoundaryEdge(path[0], path[1]))
        path.erase(path.begin());
    if (path.size() >= 2 && !mesh.IsBoundaryEdge(path[path.size() - 2], path.back()))
        path.pop_back();
    if (path.size() < 3)
        return true;
    Topology::TorVelUtility::ExtendBoundaryPath(mesh, path, path.front());
    return FillHole(surface, path, fillType, change, false);
}

std::vector<Point2> MeshHoleFill::makeHole2D(const qlx::VFTriangleMesh& mesh, const std::vector<unsigned>& loop,
                                             Matrix4<float>& matrix)
{
    const size_t n = loop.size();
    std::vector<Point2> hole(n);
    if (n == 0)
        return hole;
    Vector3<float> normal(0.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3<float> p = position(mesh, loop[i]);
        const Vector3<float> q = position(mesh, loop[(i + 1) % n]);
        normal.x += (p.y - q.y) * (p.z + q.z);
        normal.y += (p.z - q.z) * (p.x + q.x);
        normal.z += (p.x - q.x) * (p.y + q.y);
    }
    normal.norm();
    Vector3<float> xAxis = normal.getPerpendicularVector().normalize();
    Vector3<float> origin = position(mesh, loop.back());
    Vector3<float> targetOrigin(0.0f, 0.0f, 0.0f), targetX(1.0f, 0.0f, 0.0f), targetZ(0.0f, 0.0f, 1.0f);
    matrix.GetAlignmentMatrix(origin, xAxis, normal, targetOrigin, targetX, targetZ);
    const Matrix4<float> m = matrix;
    tbb::parallel_for(size_t(0), n, [&](size_t i) {
        const Vector3<float> p = m.TransformPoint(position(mesh, loop[i]));
        hole[i] = Point2(p.x, p.y);
    });
    return hole;
}

std::vector<Point2> MeshHoleFill::generatePointsUniformlyInsideHole2D(const std::vector<Point2>& hole, float spacing)
{
    std::vector<Point2> result(hole);
    if (hole.size() < 3 || !(spacing > 0.0f) || !std::isfinite(spacing))
        return result;
    const Wm5::Box2 box = Wm5::ContOrientedBox(hole);
    const float area = 4.0f * box.Extent[0] * box.Extent[1];
    const double wanted = double(area) / (double(spacing) * double(spacing));
    if (!(wanted >= 1.0))
        return result;
    const long long count = wanted > double(MaxInteriorCandidates) ? MaxInteriorCandidates : (long long)wanted;

    // Draws come from one minimal-standard generator per call, in candidate order.
    std::minstd_rand generator(1);
    auto draw = [&](float lo, float hi) {
        const double x = double(generator());
        return float(double(lo) + (x - 1.0) * std::ldexp(1.0, -31) * (double(hi) - double(lo)));
    };
    std::vector<Point2> candidates(static_cast<size_t>(count));
    for (auto& c : candidates)
    {
        const float u0 = draw(-box.Extent[0], box.Extent[0]);
        const float u1 = draw(-box.Extent[1], box.Extent[1]);
        c = box.Center + box.Axis[0] * u0 + box.Axis[1] * u1;
    }
    std::vector<char> accepted(candidates.size(), 0);
    const double spacingSquared = double(spacing) * double(spacing);
    tbb::parallel_for(size_t(0), candidates.size(), [&](size_t i) {
        const Point2& p = candidates[i];
        for (const Point2& h : hole)
        {
            const double dx = double(p.X()) - h.X(), dy = double(p.Y()) - h.Y();
            if (!(dx * dx + dy * dy >= spacingSquared))
                return;
        }
        accepted[i] = Wm5::PointInPolygon2(hole, p) ? 1 : 0;
    });
    for (size_t i = 0; i < candidates.size(); ++i)
        if (accepted[i])
            result.push_back(candidates[i]);
    return result;
}

bool MeshHoleFill::fillHole2DEarClip(boost::shared_ptr<Topology::ZvmTvSurface> surface,
                                     const std::vector<unsigned>& loop)
{
    if (!surface || loop.size() < 3)
        return false;
    std::vector<unsigned> copy;
    Matrix4<float> matrix;
    std::vector<Point2> hole;
    if (!prepareLoop(*surface, loop, copy, matrix, hole))
        return false;
    const auto triangles = Wm5::TriangulateEC(hole);
    if (triangles.empty())
        return false;
    appendTriangles(*surface, copy, surface->getUVBoundaryLoop(copy), triangles);
    qlx::SurfaceTools::EstimateNormals(*surface->getMesh(), copy, 1);
    return true;
}

bool MeshHoleFill::fillHole2DDelaunay(boost::shared_ptr<Topology::ZvmTvSurface> surface,
                                      const std::vector<unsigned>& loop)
{
    if (!surface || loop.size() < 3)
        return false;
    std::vector<unsigned> copy;
    Matrix4<float> matrix;
    std::vector<Point2> hole;
    if (!prepareLoop(*surface, loop, copy, matrix, hole))
        return false;
    Matrix4<float> inverse = matrix;
    inverse.Invert();
    const float spacing = 5.0f * surface->getMesh()->computeAverageEdgeLength(copy);
    const std::vector<Point2> points = generatePointsUniformlyInsideHole2D(hole, spacing);
    const auto triangles = Wm5::ConstrainedDelaunay2(points, hole.size());
    if (triangles.empty())
        return false;

    qlx::VFTriangleMesh& mesh = *surface->getMesh();
    qlx::VFTriangleMesh* uv = surface->getUVLayer();
    std::vector<unsigned> uvLoop = surface->getUVBoundaryLoop(copy);
    bool withUV = uv && uvLoop.size() == copy.size();
    for (unsigned id : uvLoop)
        if (withUV && !uv->IsVertex(id))
            withUV = false;
    // Interior UV vertices sit at the mean of the border's UVs.
    Wm4::Vector3f uvMean;
    if (withUV)
    {
        for (unsigned id : uvLoop)
            uvMean += uv->GetVertex(id);
        uvMean = uvMean * (1.0f / float(uvLoop.size()));
    }
    for (size_t i = hole.size(); i < points.size(); ++i)
    {
        const Vector3<float> p = inverse.TransformPoint(Vector3<float>(points[i].X(), points[i].Y(), 0.0f));
        copy.push_back(mesh.AppendVertex(Wm4::Vector3f(p.x, p.y, p.z)));
        if (withUV)
            uvLoop.push_back(uv->AppendVertex(uvMean));
    }
    if (!withUV)
        uvLoop.clear();

    std::vector<char> keep(triangles.size(), 0);
    tbb::parallel_for(size_t(0), triangles.size(), [&](size_t i) {
        const auto& t = triangles[i];
        const Point2 c = (points[t[0]] + points[t[1]] + points[t[2]]) * 0.33333334f;
        keep[i] = Wm5::PointInPolygon2(hole, c) ? 1 : 0;
    });
    std::vector<Wm5::Triangle2Indices> kept;
    for (size_t i = 0; i < triangles.size(); ++i)
        if (keep[i])
            kept.push_back(triangles[i]);
    appendTriangles(*surface, copy, uvLoop, kept);
    qlx::SurfaceTools::EstimateNormals(mesh, copy, 1);
    return true;
}

} // namespace Algorithm
} // namespace Zenthor
