#include "platform/torvel/BoundaryDefect.h"

// Fairing solves a sparse system with Eigen.
#ifndef CGAL_EIGEN3_ENABLED
#define CGAL_EIGEN3_ENABLED
#endif
// The fills never ask for the planar hole's 2D constrained triangulation (it is off unless
// requested), so its templates are left out of the unit.
#define CGAL_HOLE_FILLING_DO_NOT_USE_CDT2
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>

namespace qlx
{

namespace
{

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using Patch = CGAL::Surface_mesh<Point>;
namespace PMP = CGAL::Polygon_mesh_processing;

} // namespace

} // namespace qlx

// The smooth fill, compiled here once: the hole-filling benchmark calls the same instance as
// its baseline instead of compiling the fairing solver again.
template std::tuple<bool, std::back_insert_iterator<std::vector<qlx::Patch::Face_index>>,
                    std::back_insert_iterator<std::vector<qlx::Patch::Vertex_index>>>
CGAL::Polygon_mesh_processing::triangulate_refine_and_fair_hole(
    qlx::Patch&, boost::graph_traits<qlx::Patch>::halfedge_descriptor,
    std::back_insert_iterator<std::vector<qlx::Patch::Face_index>>,
    std::back_insert_iterator<std::vector<qlx::Patch::Vertex_index>>,
    const decltype(CGAL::parameters::use_delaunay_triangulation(true))&);

namespace qlx
{

bool BoundaryDefect::Initialize(boost::shared_ptr<GSurface> surface, const std::vector<unsigned int>& loop,
                                MeshDefectTracker::RepairFillType fillType)
{
    m_surface.reset();
    m_loop.clear();
    if (!surface || !surface->GetMesh() || loop.size() < 3)
        return false;
    const VFTriangleMesh& mesh = *surface->GetMesh();
    const std::set<unsigned int> unique(loop.begin(), loop.end());
    if (unique.size() != loop.size())
        return false;
    for (size_t i = 0; i < loop.size(); ++i)
    {
        const unsigned int a = loop[i], b = loop[(i + 1) % loop.size()];
        if (!mesh.IsVertex(a) || !mesh.IsBoundaryEdge(a, b))
            return false;
    }
    m_surface = surface;
    m_loop = loop;
    m_fillType = fillType;
    return true;
}

bool BoundaryDefect::Repair(const boost::shared_ptr<SurfaceChange>& change)
{
    m_addedTriangles.clear();
    m_addedVertices.clear();
    if (!m_surface || m_loop.size() < 3)
        return false;
    if (m_fillType != MeshDefectTracker::FillFlat && m_fillType != MeshDefectTracker::FillSmooth)
        return false;
    VFTriangleMesh& mesh = *m_surface->GetMesh();
    const size_t n = m_loop.size();

    // Two rings of triangles around the loop: enough context for the refinement and fairing.
    std::set<unsigned int> patchTriangles;
    std::set<unsigned int> ringVertices(m_loop.begin(), m_loop.end());
    for (int ring = 0; ring < 2; ++ring)
    {
        std::set<unsigned int> nextVertices;
        for (unsigned int v : ringVertices)
        {
            std::vector<unsigned int> tris;
            mesh.TriangleOneRing(v, tris);
            for (unsigned int t : tris)
            {
                if (!patchTriangles.insert(t).second)
                    continue;
                unsigned int corner[3];
                mesh.GetTriangle(t, corner);
                nextVertices.insert(corner, corner + 3);
            }
        }
        ringVertices.swap(nextVertices);
    }

    Patch patch;
    std::unordered_map<unsigned int, Patch::Vertex_index> toPatch;
    std::vector<unsigned int> toMesh;
    auto patchVertex = [&](unsigned int v) {
        auto it = toPatch.find(v);
        if (it != toPatch.end())
            return it->second;
        const Wm4::Vector3f p = mesh.GetVertex(v);
        const auto pv = patch.add_vertex(Point(p.X(), p.Y(), p.Z()));
        toPatch.emplace(v, pv);
        toMesh.push_back(v);
        return pv;
    };
    for (unsigned int v : m_loop)
        patchVertex(v);
    for (unsigned int t : patchTriangles)
    {
        unsigned int c[3];
        mesh.GetTriangle(t, c);
        // Faces that would make the patch non-manifold are left out of it.
        patch.add_face(patchVertex(c[0]), patchVertex(c[1]), patchVertex(c[2]));
    }

    // The border halfedge of the hole along the loop's first edge.
    auto h = patch.halfedge(toPatch[m_loop[0]], toPatch[m_loop[1]]);
    if (h == Patch::null_halfedge())
        return false;
    if (!patch.is_border(h))
        h = patch.opposite(h);
    if (!patch.is_border(h))
        return false;
    size_t borderLength = 0;
    std::set<unsigned int> loopSet(m_loop.begin(), m_loop.end());
    for (auto b : CGAL::halfedges_around_face(h, patch))
    {
        const auto v = patch.target(b);
        if (size_t(v.idx()) >= toMesh.size() || !loopSet.count(toMesh[v.idx()]))
            return false; // the border in the patch is not the loop
        ++borderLength;
    }
    if (borderLength != n)
        return false;

    std::vector<Patch::Face_index> newFaces;
    std::vector<Patch::Vertex_index> newVertices;
    bool ok = true;
    if (m_fillType == MeshDefectTracker::FillSmooth)
    {
        ok = std::get<0>(PMP::triangulate_refine_and_fair_hole(patch, h, std::back_inserter(newFaces),
                                                               std::back_inserter(newVertices),
                                                               CGAL::parameters::use_delaunay_triangulation(true)));
    }
    else
    {
        PMP::triangulate_and_refine_hole(patch, h, std::back_inserter(newFaces), std::back_inserter(newVertices),
                                         CGAL::parameters::use_delaunay_triangulation(true));
    }
    if (!ok || newFaces.empty())
        return false;

    // New vertices and triangles go into the surface; loop vertices keep their ids.
    std::map<size_t, unsigned int> patchToMesh;
    for (size_t i = 0; i < toMesh.size(); ++i)
        patchToMesh[i] = toMesh[i];
    for (auto pv : newVertices)
    {
        const Point& p = patch.point(pv);
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))
            return false;
    }
    for (auto pv : newVertices)
    {
        const Point& p = patch.point(pv);
        const unsigned int v = mesh.AppendVertex(Wm4::Vector3f(float(p.x()), float(p.y()), float(p.z())));
        patchToMesh[size_t(pv.idx())] = v;
        m_addedVertices.push_back(v);
    }

    // The fill takes the group of the triangle next to the loop's first edge.
    unsigned int group = 0;
    const auto edge = mesh.FindEdge(m_loop[0], m_loop[1]);
    unsigned int edgeVertices[2], edgeTriangles[2];
    if (mesh.GetEdge(edge, edgeVertices, edgeTriangles))
    {
        const unsigned int t = edgeTriangles[0] != IMesh::InvalidID ? edgeTriangles[0] : edgeTriangles[1];
        if (t != IMesh::InvalidID)
            group = mesh.GetGroupT(t);
    }

    VFTriangleMesh* uvLayer = m_uv && m_surface->GetUVLayerCount() > 0 ? m_surface->UVLayer(0, false) : nullptr;
    std::unordered_map<unsigned int, unsigned int> uvOf;
    if (uvLayer)
    {
        // The UV vertex of each loop vertex in a neighbouring triangle; new vertices get the mean.
        Wm4::Vector3f mean;
        int count = 0;
        for (unsigned int v : m_loop)
        {
            std::vector<unsigned int> tris;
            mesh.TriangleOneRing(v, tris);
            for (unsigned int t : tris)
            {
                if (!uvLayer->IsTriangle(t))
                    continue;
                for (unsigned int k = 0; k < 3; ++k)
                    if (mesh.GetTriVertex(t, k) == v)
                    {
                        const unsigned int uv = uvLayer->GetTriVertex(t, k);
                        uvOf[v] = uv;
                        mean += uvLayer->GetVertex(uv);
                        ++count;
                    }
                if (uvOf.count(v))
                    break;
            }
            if (!uvOf.count(v))
            {
                uvLayer = nullptr; // a loop vertex without UVs: leave the layer alone
                break;
            }
        }
        if (uvLayer)
        {
            if (count > 0)
                mean = mean * (1.0f / float(count));
            for (unsigned int v : m_addedVertices)
                uvOf[v] = uvLayer->AppendVertex(mean);
        }
    }

    for (auto f : newFaces)
    {
        unsigned int c[3];
        int k = 0;
        for (auto pv : CGAL::vertices_around_face(patch.halfedge(f), patch))
        {
            if (k < 3)
                c[k] = patchToMesh[size_t(pv.idx())];
            ++k;
        }
        if (k != 3)
            continue;
        const unsigned int t = mesh.AppendTriangle(c[0], c[1], c[2], group);
        if (t == IMesh::InvalidID)
            continue;
        m_addedTriangles.push_back(t);
        if (uvLayer)
            uvLayer->InsertTriangle(t, uvOf[c[0]], uvOf[c[1]], uvOf[c[2]], group);
    }
    std::set<unsigned int> touched(m_loop.begin(), m_loop.end());
    touched.insert(m_addedVertices.begin(), m_addedVertices.end());
    for (unsigned int v : touched)
    {
        std::vector<unsigned int> ring;
        mesh.TriangleOneRing(v, ring);
        Wm4::Vector3f sum;
        for (unsigned int t : ring)
        {
            Wm4::Vector3f p[3];
            mesh.GetTriangle(t, p, nullptr);
            sum += (p[1] - p[0]).Cross(p[2] - p[0]);
        }
        if (sum.Normalize() > 0.0f)
            mesh.SetNormal(v, sum);
    }
    if (change)
    {
        for (unsigned int v : m_addedVertices)
            change->AddedVertex(v);
        for (unsigned int t : m_addedTriangles)
            change->AddedTriangle(t);
    }
    return !m_addedTriangles.empty();
}

} // namespace qlx
