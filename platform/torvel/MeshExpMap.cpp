#include "platform/torvel/MeshExpMap.h"

#include <cmath>
#include <functional>
#include <queue>
#include <utility>

namespace qlx {

namespace {
typedef std::pair<float, IMesh::VertexID> QueueEntry;

bool finite(const Wm4::Vector3f& v) { return std::isfinite(v.X()) && std::isfinite(v.Y()) && std::isfinite(v.Z()); }
typedef std::priority_queue<QueueEntry, std::vector<QueueEntry>, std::greater<QueueEntry>> Queue;
} // namespace

void MeshExpMap::SetMesh(const VFTriangleMesh* mesh)
{
    m_mesh = mesh;
    Clear();
}

void MeshExpMap::Clear()
{
    m_nodes.clear();
    m_order.clear();
}

Wm4::Vector3f MeshExpMap::vertexNormal(IMesh::VertexID v) const
{
    // Area-weighted normals of the triangles around the vertex: stored normals may not follow
    // the surface (display meshes carry whatever their source had).
    std::vector<IMesh::TriangleID> ring;
    m_mesh->TriangleOneRing(v, ring);
    Wm4::Vector3f sum;
    for (IMesh::TriangleID t : ring) {
        Wm4::Vector3f p[3];
        m_mesh->GetTriangle(t, p, nullptr);
        sum += (p[1] - p[0]).Cross(p[2] - p[0]);
    }
    if (sum.Normalize() > 0) {
        return sum;
    }
    Wm4::Vector3f n = m_mesh->GetNormal(v);
    n.Normalize();
    return n;
}

Wm4::Vector2f MeshExpMap::carry(const Node& p, const Wm4::Vector3f& pPos, const Wm4::Vector3f& qPos) const
{
    const Wm4::Vector3f d = qPos - pPos;
    Wm4::Vector3f t = d - p.frame.Z() * d.Dot(p.frame.Z());
    const float tl = t.Length();
    if (tl <= 1e-12f) {
        return p.uv;
    }
    t *= d.Length() / tl;
    return p.uv + Wm4::Vector2f(t.Dot(p.frame.X()), t.Dot(p.frame.Y()));
}

void MeshExpMap::finalize(IMesh::VertexID q, Node& node)
{
    const Wm4::Vector3f qPos = m_mesh->GetVertex(q);
    if (node.parent != IMesh::InvalidID) {
        // Upwind average over the processed neighbours, nearer ones weighing more.
        std::vector<IMesh::VertexID> ring;
        m_mesh->VertexOneRing(q, ring);
        Wm4::Vector2f sum;
        float weights = 0;
        for (IMesh::VertexID r : ring) {
            auto it = m_nodes.find(r);
            if (it == m_nodes.end() || !it->second.done) {
                continue;
            }
            const Wm4::Vector3f rPos = m_mesh->GetVertex(r);
            const float w = 1.0f / std::max((qPos - rPos).Length(), 1e-12f);
            sum += carry(it->second, rPos, qPos) * w;
            weights += w;
        }
        if (weights > 0) {
            node.uv = sum * (1.0f / weights);
        }
        node.frame = m_nodes[node.parent].frame;
    }
    node.frame.SetOrigin(qPos);
    node.frame.AlignZAxis(vertexNormal(q));
    node.done = true;
    m_order.push_back(q);
}

bool MeshExpMap::ComputeExpMap(const Frame3f& frame, IMesh::TriangleID seed, float maxDistance, int stopType)
{
    Clear();
    if (!m_mesh || !m_mesh->IsTriangle(seed) || !(maxDistance >= 0) || !std::isfinite(maxDistance) ||
        (stopType != StopAtMapDistance && stopType != StopAtPathDistance) || !finite(frame.Origin()) ||
        !finite(frame.Z())) {
        return false;
    }
    Queue queue;
    Node seedNode;
    seedNode.frame = frame;
    seedNode.uv = Wm4::Vector2f(0, 0);
    IMesh::VertexID corners[3];
    m_mesh->GetTriangle(seed, corners);
    for (IMesh::VertexID c : corners) {
        Node& node = m_nodes[c];
        const Wm4::Vector3f pos = m_mesh->GetVertex(c);
        node.uv = carry(seedNode, frame.Origin(), pos);
        node.frame = frame;
        node.path = (pos - frame.Origin()).Length();
        node.key = stopType == StopAtMapDistance ? node.uv.Length() : node.path;
        queue.push({node.key, c});
    }
    std::vector<IMesh::VertexID> ring;
    while (!queue.empty()) {
        const QueueEntry top = queue.top();
        queue.pop();
        Node& node = m_nodes[top.second];
        if (node.done || top.first != node.key) {
            continue;
        }
        if (top.first > maxDistance) {
            break;
        }
        const bool seedCorner = node.parent == IMesh::InvalidID;
        if (seedCorner) {
            // The frame carries the seed corners; turn it onto the corner's normal.
            node.frame.SetOrigin(m_mesh->GetVertex(top.second));
            node.frame.AlignZAxis(vertexNormal(top.second));
            node.done = true;
            m_order.push_back(top.second);
        } else {
            finalize(top.second, node);
        }
        const Node& p = m_nodes[top.second];
        const Wm4::Vector3f pPos = m_mesh->GetVertex(top.second);
        m_mesh->VertexOneRing(top.second, ring);
        for (IMesh::VertexID r : ring) {
            auto found = m_nodes.find(r);
            if (found != m_nodes.end() && found->second.done) {
                continue;
            }
            const Wm4::Vector3f rPos = m_mesh->GetVertex(r);
            const Wm4::Vector2f uv = carry(p, pPos, rPos);
            const float path = p.path + (rPos - pPos).Length();
            const float key = stopType == StopAtMapDistance ? uv.Length() : path;
            if (found == m_nodes.end() || key < found->second.key) {
                Node& n = m_nodes[r];
                n.uv = uv;
                n.path = path;
                n.key = key;
                n.parent = top.second;
                queue.push({key, r});
            }
        }
    }
    // Front vertices stay out of the map until ExpandToOneRings.
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        it = it->second.done ? std::next(it) : m_nodes.erase(it);
    }
    return true;
}

void MeshExpMap::GetVertexUVs(std::vector<IMesh::VertexID>& vertices, std::vector<Wm4::Vector2f>& uvs) const
{
    vertices = m_order;
    uvs.clear();
    uvs.reserve(m_order.size());
    for (IMesh::VertexID v : m_order) {
        uvs.push_back(m_nodes.at(v).uv);
    }
}

void MeshExpMap::ExpandToOneRings()
{
    if (!m_mesh) {
        return;
    }
    // Every new vertex is placed from the vertices that were in the map before.
    std::vector<IMesh::VertexID> added;
    std::vector<IMesh::VertexID> ring;
    for (IMesh::VertexID v : m_order) {
        m_mesh->VertexOneRing(v, ring);
        for (IMesh::VertexID r : ring) {
            if (!m_nodes.count(r)) {
                m_nodes[r].parent = v;
                added.push_back(r);
            }
        }
    }
    std::vector<std::pair<IMesh::VertexID, Node>> placed;
    for (IMesh::VertexID r : added) {
        Node node = m_nodes[r];
        node.done = false;
        // finalize reads only processed neighbours: those of the earlier map.
        const Wm4::Vector3f rPos = m_mesh->GetVertex(r);
        node.uv = carry(m_nodes[node.parent], m_mesh->GetVertex(node.parent), rPos);
        placed.emplace_back(r, node);
    }
    for (auto& entry : placed) {
        finalize(entry.first, entry.second);
    }
    for (auto& entry : placed) {
        m_nodes[entry.first] = entry.second;
    }
}

void MeshExpMap::CopyVertexUVs(VertexUVMap& target) const
{
    target.clear();
    for (IMesh::VertexID v : m_order) {
        target[v] = m_nodes.at(v).uv;
    }
}

bool MeshExpMap::GetUV(IMesh::VertexID v, Wm4::Vector2f& uv) const
{
    auto it = m_nodes.find(v);
    if (it == m_nodes.end() || !it->second.done) {
        return false;
    }
    uv = it->second.uv;
    return true;
}

} // namespace qlx
