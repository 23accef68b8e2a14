#include "algorithm/repair/zvmEdgeLoopSmoother.h"

#include "platform/torvel/SurfaceTools.h"
#include "platform/torvel/Wm4Geometry.h"

#include <map>
#include <set>
#include <utility>

namespace qlx
{

namespace
{

Wm4::Vector3d toDouble(const Wm4::Vector3f& v) { return Wm4::Vector3d(v.X(), v.Y(), v.Z()); }
Wm4::Vector3f toFloat(const Wm4::Vector3d& v) { return Wm4::Vector3f(float(v.X()), float(v.Y()), float(v.Z())); }

} // namespace

bool zvmEdgeLoopSmoother::ApplyEdit(EditedROI& roi, int)
{
    VFTriangleMesh& mesh = roi.mesh;
    for (const auto& fixed : roi.fixedVertices)
        mesh.SetVertex(fixed.first, fixed.second);
    const float s = m_smoothing;
    const float w = 0.6f * s;
    const float k = 0.5f * m_preserveShape;

    // Seams: edges between triangles of different material groups.
    std::set<std::pair<unsigned int, unsigned int>> groupPairs;
    std::set<unsigned int> seamVertices;
    for (unsigned int t : mesh.Triangles())
    {
        unsigned int n[3], c[3];
        mesh.FindNeighbours(t, n);
        mesh.GetTriangle(t, c);
        for (int e = 0; e < 3; ++e)
        {
            if (n[e] == IMesh::InvalidID || !mesh.IsTriangle(n[e]))
                continue;
            const unsigned int g0 = mesh.GetGroupT(t), g1 = mesh.GetGroupT(n[e]);
            if (g0 == g1)
                continue;
            groupPairs.insert(std::minmax(g0, g1));
            seamVertices.insert(c[e]);
            seamVertices.insert(c[(e + 1) % 3]);
        }
    }
    // One pair of adjoining groups is no seam worth keeping.
    const bool seamsOn = groupPairs.size() != 1;
    std::map<unsigned int, std::vector<unsigned int>> seamNeighbours;
    if (seamsOn)
    {
        std::set<unsigned int> loopVertices;
        for (const EditLoop& loop : roi.loops)
            loopVertices.insert(loop.vertices.begin(), loop.vertices.end());
        for (unsigned int v : seamVertices)
        {
            if (!loopVertices.count(v))
                continue;
            std::vector<unsigned int> tris, ring;
            mesh.TriangleOneRing(v, tris, false, &ring);
            std::set<unsigned int> unique(ring.begin(), ring.end());
            for (unsigned int nb : unique)
                if (nb != v && seamVertices.count(nb))
                    seamNeighbours[v].push_back(nb);
        }
    }
    const VFTriangleMesh& target = TargetMesh();

    for (unsigned int iteration = 0; iteration < m_iterations; ++iteration)
    {
        for (const EditLoop& loop : roi.loops)
        {
            if (!loop.boundary && !m_useInteriorLoop)
                continue;
            const size_t m = loop.vertices.size();
            if (m < 3)
                continue;
            std::vector<Wm4::Vector3f> p(m), q(m);
            std::vector<float> moved(m);
            for (size_t i = 0; i < m; ++i)
                p[i] = mesh.GetVertex(loop.vertices[i]);
            for (size_t i = 0; i < m; ++i)
            {
                q[i] = (p[(i + m - 1) % m] + p[(i + 1) % m]) * 0.5f * w + p[i] * (1.0f - w);
                moved[i] = (q[i] - p[i]).Length();
            }
            if (m_preserveShape > 0.0f)
            {
                std::vector<Wm4::Vector3f> d(m);
                for (size_t i = 0; i < m; ++i)
                {
                    d[i] = q[i] - (q[(i + m - 1) % m] + q[(i + 1) % m]) * 0.5f;
                    Wm4::NormalizeSafe(d[i]);
                }
                for (size_t i = 0; i < m; ++i)
                    q[i] += d[i] * (moved[i] * k);
            }
            for (size_t i = 0; i < m; ++i)
            {
                const unsigned int v = loop.vertices[i];
                const auto seam = seamsOn ? seamNeighbours.find(v) : seamNeighbours.end();
                const unsigned int targetV = roi.vertexMap.Get(v);
                bool placed = false;
                if (seam != seamNeighbours.end() && targetV != IMesh::InvalidID && target.IsVertex(targetV))
                {
                    // Onto the nearest piece of the seam polyline of the target surface.
                    const Wm4::Vector3d own = toDouble(target.GetVertex(targetV));
                    double best = -1.0;
                    Wm4::Vector3d bestPoint;
                    Wm4::Segment3<double> bestSegment;
                    unsigned int bestNeighbour = IMesh::InvalidID;
                    for (unsigned int nb : seam->second)
                    {
                        const unsigned int targetNb = roi.vertexMap.Get(nb);
                        if (targetNb == IMesh::InvalidID || !target.IsVertex(targetNb))
                            continue;
                        const auto segment =
                            Wm4::Segment3<double>::FromEnds(own, toDouble(target.GetVertex(targetNb)));
                        Wm4::DistVector3Segment3<double> query(toDouble(q[i]), segment);
                        const double d2 = query.GetSquared();
                        if (best < 0.0 || d2 < best)
                        {
                            best = d2;
                            bestPoint = query.GetClosestPoint1();
                            bestSegment = segment;
                            bestNeighbour = targetNb;
                        }
                    }
                    if (bestNeighbour != IMesh::InvalidID)
                    {
                        const double length = 2.0 * bestSegment.Extent;
                        const double h = length > 0.0 ? (bestPoint - bestSegment.Center).Length() / length : 0.0;
                        Wm4::Vector3f normal = target.GetNormal(bestNeighbour) * float(h) +
                                               target.GetNormal(targetV) * float(1.0 - h);
                        Wm4::NormalizeSafe(normal);
                        mesh.SetVertex(v, toFloat(bestPoint));
                        mesh.SetNormal(v, normal);
                        placed = true;
                    }
                }
                // A seam vertex without counterparts is kept on the surface like the others.
                if (!placed)
                    mesh.SetVertex(v, NearestPoint().FindNearestPoint(q[i]));
            }
            for (const auto& fixed : roi.fixedVertices)
                mesh.SetVertex(fixed.first, fixed.second);
        }

        std::vector<std::pair<unsigned int, Wm4::Vector3f>> relaxed;
        relaxed.reserve(roi.innerVertices.size());
        for (unsigned int v : roi.innerVertices)
        {
            if (seamsOn && seamVertices.count(v))
                continue;
            const Wm4::Vector3f centroid = SurfaceTools::OneRingCentroid(mesh, v);
            relaxed.emplace_back(v, centroid * s + mesh.GetVertex(v) * (1.0f - s));
        }
        for (const auto& r : relaxed)
            mesh.SetVertex(r.first, NearestPoint().FindNearestPoint(r.second));
    }
    SurfaceTools::EstimateNormals(mesh, 1);
    return true;
}

} // namespace qlx
