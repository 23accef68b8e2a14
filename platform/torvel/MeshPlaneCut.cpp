#include "platform/torvel/MeshPlaneCut.h"

#include "platform/torvel/BoundaryDefect.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace qlx
{

namespace
{

struct Corner
{
    unsigned int vertex;
    unsigned int uv; // IMesh::InvalidID without UV
};

} // namespace

bool MeshPlaneCut::ForceValidate()
{
    m_change.reset();
    m_removed = 0;
    m_capLoops = 0;
    if (!m_surface || !m_surface->GetMesh())
        return false;
    const Wm4::Vector3f n = m_plane.Z();
    const Wm4::Vector3f o = m_plane.Origin();
    const float length = n.Length();
    if (!std::isfinite(length) || std::fabs(length - 1.0f) > 1e-3f || !std::isfinite(o.Dot(o)))
        return false;

    VFTriangleMesh& mesh = *m_surface->GetMesh();
    VFTriangleMesh* uv = m_surface->GetUVLayerCount() ? m_surface->UVLayer(0, false) : nullptr;
    m_change.reset(new SurfaceChange);
    const float offset = n.Dot(o);
    const float eps = 1e-6f * (1.0f + std::fabs(offset));

    std::vector<float> distance(mesh.GetMaxVertexID(), 0.0f);
    std::vector<signed char> side(mesh.GetMaxVertexID(), 0);
    std::vector<unsigned int> onPlane;
    for (unsigned int v : mesh.Vertices()) {
        const float d = n.Dot(mesh.GetVertex(v)) - offset;
        distance[v] = d;
        side[v] = d > eps ? 1 : (d < -eps ? -1 : 0);
        if (side[v] == 0)
            onPlane.push_back(v);
    }

    std::map<std::pair<unsigned int, unsigned int>, unsigned int> cutVertex, cutUV;
    auto split = [&](unsigned int a, unsigned int b) {
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        auto found = cutVertex.find(key);
        if (found != cutVertex.end())
            return found->second;
        const float t = distance[a] / (distance[a] - distance[b]);
        const Wm4::Vector3f p = mesh.GetVertex(a) + (mesh.GetVertex(b) - mesh.GetVertex(a)) * t;
        Wm4::Vector3f normal = mesh.GetNormal(a) * (1 - t) + mesh.GetNormal(b) * t;
        normal.Normalize();
        const unsigned int v = mesh.AppendVertex(p, &normal);
        m_change->AddedVertex(v);
        onPlane.push_back(v);
        cutVertex.emplace(key, v);
        return v;
    };
    auto splitUV = [&](unsigned int a, unsigned int b, unsigned int ua, unsigned int ub) {
        const auto key = std::make_pair(std::min(ua, ub), std::max(ua, ub));
        auto found = cutUV.find(key);
        if (found != cutUV.end())
            return found->second;
        const float t = distance[a] / (distance[a] - distance[b]);
        const unsigned int v = uv->AppendVertex(uv->GetVertex(ua) + (uv->GetVertex(ub) - uv->GetVertex(ua)) * t);
        cutUV.emplace(key, v);
        return v;
    };

    std::vector<unsigned int> triangles;
    for (unsigned int t : mesh.Triangles())
        triangles.push_back(t);
    for (unsigned int t : triangles) {
        unsigned int ids[3];
        mesh.GetTriangle(t, ids);
        bool positive = false, negative = false;
        for (unsigned int v : ids) {
            positive = positive || side[v] > 0;
            negative = negative || side[v] < 0;
        }
        if (!negative)
            continue;
        const bool hasUV = uv && uv->IsTriangle(t);
        unsigned int uvIds[3] = {IMesh::InvalidID, IMesh::InvalidID, IMesh::InvalidID};
        if (hasUV)
            uv->GetTriangle(t, uvIds);
        const unsigned int group = mesh.GetGroupT(t);
        const unsigned int flags = mesh.GetFlagsT(t);
        const unsigned int uvGroup = hasUV ? uv->GetGroupT(t) : 0;
        std::vector<Corner> polygon;
        if (positive) {
            for (int i = 0; i < 3; ++i) {
                const int j = (i + 1) % 3;
                const unsigned int a = ids[i], b = ids[j];
                if (side[a] >= 0)
                    polygon.push_back({a, uvIds[i]});
                if (side[a] * side[b] < 0)
                    polygon.push_back(
                        {split(a, b), hasUV ? splitUV(a, b, uvIds[i], uvIds[j]) : unsigned(IMesh::InvalidID)});
            }
        }
        mesh.RemoveTriangle(t);
        if (hasUV)
            uv->RemoveTriangle(t);
        m_change->RemovedTriangle(t);
        ++m_removed;
        for (std::size_t k = 1; k + 1 < polygon.size(); ++k) {
            const Corner& a = polygon[0];
            const Corner& b = polygon[k];
            const Corner& c = polygon[k + 1];
            const unsigned int added = mesh.AppendTriangle(a.vertex, b.vertex, c.vertex, group);
            if (added == IMesh::InvalidID)
                continue;
            mesh.SetFlagsT(added, flags);
            if (hasUV)
                uv->InsertTriangle(added, a.uv, b.uv, c.uv, uvGroup);
            m_change->AddedTriangle(added);
        }
    }
    mesh.RemoveUnreferencedGeometry();
    if (m_fillType == FillCap)
        cap(onPlane);
    return true;
}

void MeshPlaneCut::cap(const std::vector<unsigned int>& onPlane)
{
    VFTriangleMesh& mesh = *m_surface->GetMesh();
    std::set<unsigned int> plane(onPlane.begin(), onPlane.end());
    // Boundary edges on the plane, oriented as their triangle runs them.
    std::map<unsigned int, unsigned int> next;
    std::set<unsigned int> forked;
    for (unsigned int t : mesh.Triangles()) {
        unsigned int ids[3];
        mesh.GetTriangle(t, ids);
        for (int i = 0; i < 3; ++i) {
            const unsigned int a = ids[i], b = ids[(i + 1) % 3];
            if (!plane.count(a) || !plane.count(b) || !mesh.IsBoundaryEdge(a, b))
                continue;
            if (!next.emplace(a, b).second)
                forked.insert(a);
        }
    }
    std::set<unsigned int> visited;
    for (const auto& start : next) {
        if (visited.count(start.first))
            continue;
        std::vector<unsigned int> loop;
        unsigned int v = start.first;
        bool closed = false;
        for (std::size_t steps = 0; steps <= next.size(); ++steps) {
            if (visited.count(v) || forked.count(v))
                break;
            visited.insert(v);
            loop.push_back(v);
            auto found = next.find(v);
            if (found == next.end())
                break;
            v = found->second;
            if (v == start.first) {
                closed = true;
                break;
            }
        }
        if (!closed || loop.size() < 3)
            continue;
        BoundaryDefect defect;
        if (!defect.Initialize(m_surface, loop, MeshDefectTracker::FillFlat))
            continue;
        defect.SetUVFlag(m_surface->GetUVLayerCount() > 0 && m_surface->UVLayer(0, false));
        boost::shared_ptr<SurfaceChange> capChange(new SurfaceChange);
        if (defect.Repair(capChange)) {
            m_change->AppendChange(capChange);
            ++m_capLoops;
        }
    }
}

void MeshPlaneCut::GetChange(const boost::shared_ptr<SurfaceChange>& change, bool& changed) const
{
    changed = m_change && !m_change->IsEmpty();
    if (change && m_change)
        change->AppendChange(m_change);
}

} // namespace qlx
