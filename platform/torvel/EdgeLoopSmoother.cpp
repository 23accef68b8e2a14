#include "platform/torvel/EdgeLoopSmoother.h"

#include "platform/torvel/SurfaceTools.h"
#include "platform/torvel/MeshUtils.h"

#include <deque>
#include <unordered_map>

namespace qlx
{

void MultiComponentMeshEdit::SetTargetSurface(boost::shared_ptr<GSurface> surface)
{
    m_surface = surface;
    m_faces.clear();
    m_regions.clear();
}

bool MultiComponentMeshEdit::SetTargetRegion(const std::set<unsigned int>& faces)
{
    m_faces.clear();
    m_regions.clear();
    if (!m_surface || !m_surface->GetMesh())
        return false;
    const VFTriangleMesh& mesh = *m_surface->GetMesh();
    for (unsigned int t : faces)
        if (mesh.IsTriangle(t))
            m_faces.insert(t);
    if (m_faces.empty())
        return false;
    // Connected components over shared edges.
    std::set<unsigned int> left = m_faces;
    while (!left.empty())
    {
        std::vector<unsigned int> region;
        std::deque<unsigned int> queue{*left.begin()};
        left.erase(left.begin());
        while (!queue.empty())
        {
            const unsigned int t = queue.front();
            queue.pop_front();
            region.push_back(t);
            unsigned int n[3];
            mesh.FindNeighbours(t, n);
            for (unsigned int nb : n)
            {
                auto it = left.find(nb);
                if (it != left.end())
                {
                    left.erase(it);
                    queue.push_back(nb);
                }
            }
        }
        m_regions.push_back(region);
    }
    return true;
}

bool MultiComponentMeshEdit::InitializeEditROI(EditedROI& roi, int index)
{
    const VFTriangleMesh& mesh = *m_surface->GetMesh();
    const VFTriangleMesh* uv = m_surface->GetUVLayerCount() > 0 ? m_surface->UVLayer(0, false) : nullptr;
    const std::vector<unsigned int>& triangles = m_regions[size_t(index)];
    std::unordered_map<unsigned int, unsigned int> toRegion;
    auto regionVertex = [&](unsigned int v) {
        auto it = toRegion.find(v);
        if (it != toRegion.end())
            return it->second;
        const Wm4::Vector3f normal = mesh.GetNormal(v);
        const unsigned int r = roi.mesh.AppendVertex(mesh.GetVertex(v), &normal);
        toRegion.emplace(v, r);
        roi.vertexMap.Set(r, v);
        return r;
    };
    for (unsigned int t : triangles)
    {
        unsigned int c[3];
        mesh.GetTriangle(t, c);
        // The material group: the UV layer's when the surface has one.
        const unsigned int group = uv && uv->IsTriangle(t) ? uv->GetGroupT(t) : mesh.GetGroupT(t);
        roi.mesh.AppendTriangle(regionVertex(c[0]), regionVertex(c[1]), regionVertex(c[2]), group);
    }
    std::vector<BoundaryLoopExt> loops;
    MeshUtils::FindROIBoundaryLoops(mesh, std::set<unsigned int>(triangles.begin(), triangles.end()), loops);
    std::set<unsigned int> loopVertices;
    for (const BoundaryLoopExt& loop : loops)
    {
        if (loop.bOpen || loop.vVertices.size() < 3)
            continue;
        EditLoop edit;
        edit.boundary = true;
        for (size_t i = 0; i < loop.vVertices.size(); ++i)
        {
            const unsigned int v = loop.vVertices[i];
            edit.vertices.push_back(toRegion.at(v));
            loopVertices.insert(toRegion.at(v));
            if (!mesh.IsBoundaryEdge(v, loop.vVertices[(i + 1) % loop.vVertices.size()]))
                edit.boundary = false;
        }
        roi.loops.push_back(edit);
    }
    // Inner vertices: the rings next to the loops; every other non-loop vertex stays fixed.
    std::set<unsigned int> ring = loopVertices, inner;
    for (int r = 0; r < m_expandLoops; ++r)
    {
        std::set<unsigned int> next;
        for (unsigned int v : ring)
        {
            std::vector<unsigned int> tris, neighbours;
            roi.mesh.TriangleOneRing(v, tris, false, &neighbours);
            for (unsigned int nb : neighbours)
                if (!loopVertices.count(nb) && inner.insert(nb).second)
                    next.insert(nb);
        }
        ring.swap(next);
    }
    roi.innerVertices.assign(inner.begin(), inner.end());
    for (unsigned int v : roi.mesh.Vertices())
        if (!loopVertices.count(v) && !inner.count(v))
            roi.fixedVertices[v] = roi.mesh.GetVertex(v);
    return true;
}

bool MultiComponentMeshEdit::Apply(boost::shared_ptr<SurfaceChange>& change)
{
    if (!m_surface || !m_surface->GetMesh() || m_regions.empty())
        return false;
    if (!change)
        change.reset(new SurfaceChange());
    VFTriangleMesh& mesh = *m_surface->GetMesh();
    m_target.reset(new VFTriangleMesh(mesh));
    m_nearest.reset(new SurfaceNearestPoint(*m_target));
    bool ok = true;
    std::vector<std::unique_ptr<EditedROI>> edited;
    for (size_t i = 0; i < m_regions.size(); ++i)
    {
        std::unique_ptr<EditedROI> roi(new EditedROI());
        if (!InitializeEditROI(*roi, int(i)) || !ApplyEdit(*roi, int(i)))
        {
            ok = false;
            continue;
        }
        edited.push_back(std::move(roi));
    }
    // Results go back only after every region was edited against the surface as it was.
    for (const auto& roi : edited)
    {
        for (const auto& entry : roi->vertexMap.Entries())
        {
            const Wm4::Vector3f p = roi->mesh.GetVertex(entry.first);
            const Wm4::Vector3f before = mesh.GetVertex(entry.second);
            if (p == before)
                continue;
            change->MovedVertex(entry.second, before);
            mesh.SetVertex(entry.second, p);
            mesh.SetNormal(entry.second, roi->mesh.GetNormal(entry.first));
        }
    }
    m_nearest.reset();
    m_target.reset();
    return ok;
}

bool EdgeLoopSmoother::ApplyEdit(EditedROI& roi, int)
{
    for (unsigned int n = 0; n < m_iterations; ++n)
    {
        for (const EditLoop& loop : roi.loops)
        {
            if (!loop.boundary)
                continue;
            const size_t m = loop.vertices.size();
            std::vector<Wm4::Vector3f> q(m);
            for (size_t i = 0; i < m; ++i)
            {
                const Wm4::Vector3f p = roi.mesh.GetVertex(loop.vertices[i]);
                const Wm4::Vector3f mid = (roi.mesh.GetVertex(loop.vertices[(i + m - 1) % m]) +
                                           roi.mesh.GetVertex(loop.vertices[(i + 1) % m])) *
                                          0.5f;
                q[i] = mid * m_smoothing + p * (1.0f - m_smoothing);
            }
            for (size_t i = 0; i < m; ++i)
                roi.mesh.SetVertex(loop.vertices[i], NearestPoint().FindNearestPoint(q[i]));
        }
        for (const auto& fixed : roi.fixedVertices)
            roi.mesh.SetVertex(fixed.first, fixed.second);
    }
    SurfaceTools::EstimateNormals(roi.mesh, 1);
    return true;
}

} // namespace qlx
