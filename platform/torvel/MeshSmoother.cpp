#include "platform/torvel/MeshSmoother.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace qlx {

bool MeshSelection::SelectFace(unsigned int t)
{
    if (!m_mesh || !m_mesh->IsTriangle(t))
        return false;
    m_faces.insert(t);
    return true;
}

unsigned int MeshSmoother::DoLaplacianSmooth(int iterations, float weight)
{
    if (!m_mesh || !m_mask || m_mask->GetMesh() != m_mesh || !std::isfinite(weight))
        return 0;
    const float w = std::min(1.0f, std::max(0.0f, weight));
    std::vector<unsigned int> free;
    std::set<unsigned int> seen;
    std::vector<unsigned int> ring;
    for (unsigned int t : m_mask->Faces()) {
        if (!m_mesh->IsTriangle(t))
            continue;
        IMesh::VertexID v[3];
        m_mesh->GetTriangle(t, v);
        for (unsigned int k : v) {
            if (!seen.insert(k).second || m_mesh->IsBoundaryVertex(k))
                continue;
            m_mesh->TriangleOneRing(k, ring);
            const bool inside = std::all_of(ring.begin(), ring.end(), [&](unsigned int r) { return m_mask->IsSelected(r); });
            if (inside)
                free.push_back(k);
        }
    }
    if (free.empty() || w == 0.0f)
        return 0;
    std::vector<Wm4::Vector3f> next(free.size());
    std::vector<unsigned int> neighbours;
    for (int pass = 0; pass < iterations; ++pass) {
        for (std::size_t i = 0; i < free.size(); ++i) {
            m_mesh->VertexOneRing(free[i], neighbours);
            const Wm4::Vector3f p = m_mesh->GetVertex(free[i]);
            if (neighbours.empty()) {
                next[i] = p;
                continue;
            }
            Wm4::Vector3f mean(0, 0, 0);
            for (unsigned int n : neighbours)
                mean += m_mesh->GetVertex(n);
            mean = mean / float(neighbours.size());
            next[i] = p + (mean - p) * w;
        }
        for (std::size_t i = 0; i < free.size(); ++i)
            m_mesh->SetVertex(free[i], next[i]);
    }
    // Area-weighted normals of the moved vertices and their neighbours.
    std::set<unsigned int> touched(free.begin(), free.end());
    for (unsigned int v : free) {
        m_mesh->VertexOneRing(v, neighbours);
        touched.insert(neighbours.begin(), neighbours.end());
    }
    for (unsigned int v : touched) {
        m_mesh->TriangleOneRing(v, ring);
        Wm4::Vector3f n(0, 0, 0);
        for (unsigned int t : ring) {
            Wm4::Vector3f p[3];
            m_mesh->GetTriangle(t, p, nullptr);
            n += (p[1] - p[0]).Cross(p[2] - p[0]);
        }
        if (n.Normalize() > 0.0f)
            m_mesh->SetNormal(v, n);
    }
    return static_cast<unsigned int>(free.size());
}

} // namespace qlx
