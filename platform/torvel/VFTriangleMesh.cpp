#include "platform/torvel/VFTriangleMesh.h"

#include "platform/torvel/Assert.h"

#include <algorithm>

namespace qlx {

namespace {

void eraseValue(std::vector<unsigned int>& list, unsigned int value)
{
    auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end()) {
        list.erase(it);
    }
}

} // namespace

// ---- id ranges -------------------------------------------------------------------------------

VFTriangleMesh::IdRange::iterator::iterator(const VFTriangleMesh* mesh, int kind, unsigned int id)
    : m_mesh(mesh), m_kind(kind), m_id(id)
{
    skipInvalid();
}

VFTriangleMesh::IdRange::iterator& VFTriangleMesh::IdRange::iterator::operator++()
{
    ++m_id;
    skipInvalid();
    return *this;
}

void VFTriangleMesh::IdRange::iterator::skipInvalid()
{
    const unsigned int bound = m_kind == 0 ? m_mesh->GetMaxVertexID()
                             : m_kind == 1 ? m_mesh->GetMaxTriangleID()
                                           : m_mesh->GetMaxEdgeID();
    while (m_id < bound) {
        const bool valid = m_kind == 0 ? m_mesh->IsVertex(m_id)
                         : m_kind == 1 ? m_mesh->IsTriangle(m_id)
                                       : m_mesh->IsEdge(m_id);
        if (valid) {
            return;
        }
        ++m_id;
    }
    m_id = bound;
}

VFTriangleMesh::IdRange::iterator VFTriangleMesh::IdRange::begin() const
{
    return iterator(m_mesh, m_kind, 0);
}

VFTriangleMesh::IdRange::iterator VFTriangleMesh::IdRange::end() const
{
    const unsigned int bound = m_kind == 0 ? m_mesh->GetMaxVertexID()
                             : m_kind == 1 ? m_mesh->GetMaxTriangleID()
                                           : m_mesh->GetMaxEdgeID();
    return iterator(m_mesh, m_kind, bound);
}

// ---- queries ---------------------------------------------------------------------------------

bool VFTriangleMesh::IsVertex(VertexID v) const
{
    return v < m_vertices.size() && m_vertices[v].valid;
}

bool VFTriangleMesh::IsTriangle(TriangleID t) const
{
    return t < m_triangles.size() && m_triangles[t].v[0] != InvalidID;
}

bool VFTriangleMesh::IsEdge(EdgeID e) const
{
    return e < m_edges.size() && m_edges[e].v[0] != InvalidID;
}

void VFTriangleMesh::GetTriangle(TriangleID t, VertexID ids[3]) const
{
    for (int k = 0; k < 3; ++k) {
        ids[k] = IsTriangle(t) ? m_triangles[t].v[k] : InvalidID;
    }
}

void VFTriangleMesh::GetTriangle(TriangleID t, Wm4::Vector3f points[3], Wm4::Vector3f* normals) const
{
    if (!IsTriangle(t)) {
        for (int k = 0; k < 3; ++k) {
            points[k] = Wm4::Vector3f();
            if (normals) {
                normals[k] = Wm4::Vector3f();
            }
        }
        return;
    }
    for (int k = 0; k < 3; ++k) {
        const Vertex& vertex = m_vertices[m_triangles[t].v[k]];
        points[k] = vertex.position;
        if (normals) {
            normals[k] = vertex.normal;
        }
    }
}

void VFTriangleMesh::FindNeighbours(TriangleID t, TriangleID n[3]) const
{
    for (int k = 0; k < 3; ++k) {
        n[k] = InvalidID;
        if (!IsTriangle(t)) {
            continue;
        }
        const Edge& edge = m_edges[m_triangles[t].e[k]];
        if (edge.t[0] != t && edge.t[0] != InvalidID) {
            n[k] = edge.t[0];
        } else if (edge.t[1] != t && edge.t[1] != InvalidID) {
            n[k] = edge.t[1];
        } else {
            auto extra = m_extraEdgeTriangles.find(m_triangles[t].e[k]);
            if (extra != m_extraEdgeTriangles.end()) {
                for (TriangleID other : extra->second) {
                    if (other != t) {
                        n[k] = other;
                        break;
                    }
                }
            }
        }
    }
}

void VFTriangleMesh::BeginVtxTriangles(VtxNbrItr& itr) const
{
    itr.nIndex = 0;
}

IMesh::TriangleID VFTriangleMesh::GetNextVtxTriangle(VtxNbrItr& itr) const
{
    if (!IsVertex(itr.vID) || itr.nIndex >= m_vertices[itr.vID].triangles.size()) {
        return InvalidID;
    }
    return m_vertices[itr.vID].triangles[itr.nIndex++];
}

IMesh::VertexID VFTriangleMesh::GetTriVertex(TriangleID t, unsigned int j) const
{
    return IsTriangle(t) && j < 3 ? m_triangles[t].v[j] : InvalidID;
}

void VFTriangleMesh::GetTriVertex(TriangleID t, unsigned int j, Wm4::Vector3f& point) const
{
    const VertexID v = GetTriVertex(t, j);
    point = v == InvalidID ? Wm4::Vector3f() : m_vertices[v].position;
}

bool VFTriangleMesh::GetEdge(EdgeID e, VertexID v[2], TriangleID t[2]) const
{
    if (!IsEdge(e)) {
        v[0] = v[1] = t[0] = t[1] = InvalidID;
        return false;
    }
    const Edge& edge = m_edges[e];
    v[0] = edge.v[0];
    v[1] = edge.v[1];
    t[0] = edge.t[0];
    t[1] = edge.t[1];
    return true;
}

bool VFTriangleMesh::IsBoundaryEdge(VertexID a, VertexID b) const
{
    return IsBoundaryEdge(FindEdge(a, b));
}

bool VFTriangleMesh::IsBoundaryEdge(EdgeID e) const
{
    if (!IsEdge(e)) {
        return false;
    }
    const Edge& edge = m_edges[e];
    return (edge.t[0] == InvalidID) != (edge.t[1] == InvalidID);
}

bool VFTriangleMesh::IsBoundaryTriangle(TriangleID t) const
{
    if (!IsTriangle(t)) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        if (IsBoundaryEdge(m_triangles[t].e[k])) {
            return true;
        }
    }
    return false;
}

bool VFTriangleMesh::IsBoundaryVertex(VertexID v) const
{
    if (!IsVertex(v)) {
        return false;
    }
    for (EdgeID e : m_vertices[v].edges) {
        if (IsBoundaryEdge(e)) {
            return true;
        }
    }
    return false;
}

bool VFTriangleMesh::IsManifoldVertex(VertexID v) const
{
    if (!IsVertex(v)) {
        return false;
    }
    const Vertex& vertex = m_vertices[v];
    unsigned int boundaryEdges = 0;
    for (EdgeID e : vertex.edges) {
        if (m_nonManifoldEdges.count(e)) {
            return false;
        }
        if (IsBoundaryEdge(e)) {
            ++boundaryEdges;
        }
    }
    if (boundaryEdges != 0 && boundaryEdges != 2) {
        return false;
    }
    // The triangles must form one fan: walk across interior edges from the first triangle.
    const IdList& fan = vertex.triangles;
    if (fan.size() <= 1) {
        return true;
    }
    std::vector<TriangleID> reached{fan.front()};
    for (std::size_t i = 0; i < reached.size(); ++i) {
        const Triangle& tri = m_triangles[reached[i]];
        for (int k = 0; k < 3; ++k) {
            const Edge& edge = m_edges[tri.e[k]];
            if (edge.v[0] != v && edge.v[1] != v) {
                continue;
            }
            for (TriangleID other : {edge.t[0], edge.t[1]}) {
                if (other != InvalidID && std::find(reached.begin(), reached.end(), other) == reached.end()) {
                    reached.push_back(other);
                }
            }
        }
    }
    return reached.size() == fan.size();
}

void VFTriangleMesh::BeginVtxEdges(VtxNbrItr& itr) const
{
    itr.nIndex = 0;
}

IMesh::EdgeID VFTriangleMesh::GetNextVtxEdges(VtxNbrItr& itr) const
{
    if (!IsVertex(itr.vID) || itr.nIndex >= m_vertices[itr.vID].edges.size()) {
        return InvalidID;
    }
    return m_vertices[itr.vID].edges[itr.nIndex++];
}

IMesh::VertexID VFTriangleMesh::GetNextVtxVertex(VtxNbrItr& itr) const
{
    const EdgeID e = GetNextVtxEdges(itr);
    if (e == InvalidID) {
        return InvalidID;
    }
    const Edge& edge = m_edges[e];
    return edge.v[0] == itr.vID ? edge.v[1] : edge.v[0];
}

IMesh::EdgeID VFTriangleMesh::FindEdge(VertexID a, VertexID b) const
{
    if (!IsVertex(a) || !IsVertex(b) || a == b) {
        return InvalidID;
    }
    // Scan the shorter edge list.
    const VertexID from = m_vertices[a].edges.size() <= m_vertices[b].edges.size() ? a : b;
    const VertexID to = from == a ? b : a;
    for (EdgeID e : m_vertices[from].edges) {
        const Edge& edge = m_edges[e];
        if (edge.v[0] == to || edge.v[1] == to) {
            return e;
        }
    }
    return InvalidID;
}

std::vector<IMesh::TriangleID> VFTriangleMesh::GetEdgeTriangles(EdgeID e) const
{
    std::vector<TriangleID> result;
    if (!IsEdge(e)) {
        return result;
    }
    for (TriangleID t : m_edges[e].t) {
        if (t != InvalidID) {
            result.push_back(t);
        }
    }
    auto extra = m_extraEdgeTriangles.find(e);
    if (extra != m_extraEdgeTriangles.end()) {
        result.insert(result.end(), extra->second.begin(), extra->second.end());
    }
    return result;
}

void VFTriangleMesh::TriangleOneRing(VertexID v, std::vector<TriangleID>& out, bool bAppend,
                                     std::vector<VertexID>* ringVertices) const
{
    if (!bAppend) {
        out.clear();
    }
    if (!IsVertex(v)) {
        return;
    }
    out.insert(out.end(), m_vertices[v].triangles.begin(), m_vertices[v].triangles.end());
    if (ringVertices) {
        VertexOneRing(v, *ringVertices, true);
    }
}

void VFTriangleMesh::VertexOneRing(VertexID v, std::vector<VertexID>& out, bool bAppend) const
{
    if (!bAppend) {
        out.clear();
    }
    if (!IsVertex(v)) {
        return;
    }
    for (EdgeID e : m_vertices[v].edges) {
        out.push_back(m_edges[e].v[0] == v ? m_edges[e].v[1] : m_edges[e].v[0]);
    }
}

unsigned int VFTriangleMesh::FindSharedEdges(TriangleID a, TriangleID b, EdgeID shared[3]) const
{
    unsigned int count = 0;
    if (!IsTriangle(a) || !IsTriangle(b)) {
        return 0;
    }
    for (EdgeID ea : m_triangles[a].e) {
        for (EdgeID eb : m_triangles[b].e) {
            if (ea == eb && ea != InvalidID) {
                shared[count++] = ea;
                break;
            }
        }
    }
    return count;
}

// ---- records ---------------------------------------------------------------------------------

Wm4::Vector3f VFTriangleMesh::GetVertex(VertexID v) const
{
    return IsVertex(v) ? m_vertices[v].position : Wm4::Vector3f();
}

void VFTriangleMesh::SetVertex(VertexID v, const Wm4::Vector3f& position)
{
    if (IsVertex(v)) {
        m_vertices[v].position = position;
    }
}

Wm4::Vector3f VFTriangleMesh::GetNormal(VertexID v) const
{
    return IsVertex(v) ? m_vertices[v].normal : Wm4::Vector3f();
}

void VFTriangleMesh::SetNormal(VertexID v, const Wm4::Vector3f& normal)
{
    if (IsVertex(v)) {
        m_vertices[v].normal = normal;
    }
}

unsigned int VFTriangleMesh::GetVertexTriangleCount(VertexID v) const
{
    return IsVertex(v) ? static_cast<unsigned int>(m_vertices[v].triangles.size()) : 0u;
}

unsigned int VFTriangleMesh::GetFlagsT(TriangleID t) const
{
    return IsTriangle(t) ? m_triangles[t].flags : 0u;
}

void VFTriangleMesh::SetFlagsT(TriangleID t, unsigned int flags)
{
    if (IsTriangle(t)) {
        m_triangles[t].flags = flags;
    }
}

bool VFTriangleMesh::GetBitT(TriangleID t, unsigned int bit) const
{
    return (GetFlagsT(t) & (1u << (bit % 32u))) != 0;
}

void VFTriangleMesh::SetBitT(TriangleID t, unsigned int bit)
{
    if (IsTriangle(t)) {
        m_triangles[t].flags |= 1u << (bit % 32u);
    }
}

void VFTriangleMesh::ClearBitT(TriangleID t, unsigned int bit)
{
    if (IsTriangle(t)) {
        m_triangles[t].flags &= ~(1u << (bit % 32u));
    }
}

unsigned int VFTriangleMesh::GetFlagsV(VertexID v) const
{
    return IsVertex(v) ? m_vertices[v].flags : 0u;
}

void VFTriangleMesh::SetFlagsV(VertexID v, unsigned int flags)
{
    if (IsVertex(v)) {
        m_vertices[v].flags = flags;
    }
}

bool VFTriangleMesh::GetBitV(VertexID v, unsigned int bit) const
{
    return (GetFlagsV(v) & (1u << (bit % 32u))) != 0;
}

void VFTriangleMesh::SetBitV(VertexID v, unsigned int bit)
{
    if (IsVertex(v)) {
        m_vertices[v].flags |= 1u << (bit % 32u);
    }
}

void VFTriangleMesh::ClearBitV(VertexID v, unsigned int bit)
{
    if (IsVertex(v)) {
        m_vertices[v].flags &= ~(1u << (bit % 32u));
    }
}

namespace {
bool reserve(unsigned int& allocated, unsigned int mask)
{
    if (allocated & mask) {
        ReportAssertion("!bSet");
        return false;
    }
    allocated |= mask;
    return true;
}
} // namespace

bool VFTriangleMesh::AllocateBitT(unsigned int bit) { return reserve(m_allocatedT, 1u << (bit % 32u)); }
bool VFTriangleMesh::AllocateBitV(unsigned int bit) { return reserve(m_allocatedV, 1u << (bit % 32u)); }
bool VFTriangleMesh::AllocateBitsT(unsigned int mask) { return reserve(m_allocatedT, mask); }

unsigned int VFTriangleMesh::GetGroupT(TriangleID t) const
{
    return IsTriangle(t) ? m_triangles[t].group : 0u;
}

void VFTriangleMesh::SetGroupT(TriangleID t, unsigned int group)
{
    if (IsTriangle(t)) {
        m_triangles[t].group = group;
    }
}

// ---- building and editing --------------------------------------------------------------------

IMesh::VertexID VFTriangleMesh::AppendVertex(const Wm4::Vector3f& position, const Wm4::Vector3f* normal)
{
    m_vertices.emplace_back();
    Vertex& vertex = m_vertices.back();
    vertex.position = position;
    if (normal) {
        vertex.normal = *normal;
    }
    vertex.valid = true;
    ++m_vertexCount;
    return static_cast<VertexID>(m_vertices.size() - 1);
}

IMesh::TriangleID VFTriangleMesh::AppendTriangle(VertexID a, VertexID b, VertexID c, unsigned int group)
{
    const TriangleID t = static_cast<TriangleID>(m_triangles.size());
    if (t == InvalidID || !InsertTriangle(t, a, b, c, group)) {
        return InvalidID;
    }
    return t;
}

bool VFTriangleMesh::InsertTriangle(TriangleID t, VertexID a, VertexID b, VertexID c, unsigned int group)
{
    if (t == InvalidID || IsTriangle(t) || !IsVertex(a) || !IsVertex(b) || !IsVertex(c) || a == b || b == c
        || a == c) {
        return false;
    }
    if (t >= m_triangles.size()) {
        m_triangles.resize(static_cast<std::size_t>(t) + 1);
    }
    Triangle& tri = m_triangles[t];
    tri.v[0] = a;
    tri.v[1] = b;
    tri.v[2] = c;
    tri.flags = 0;
    tri.group = group;
    linkTriangle(t);
    ++m_triangleCount;
    return true;
}

void VFTriangleMesh::IdList::push_back(unsigned int id)
{
    if (m_size == m_capacity) {
        const unsigned int capacity = 2 * m_capacity;
        auto* grown = new unsigned int[capacity];
        const unsigned int size = m_size;
        std::copy(begin(), end(), grown);
        release();
        m_heap = grown;
        m_size = size;
        m_capacity = capacity;
    }
    data()[m_size++] = id;
}

void VFTriangleMesh::IdList::eraseValue(unsigned int id)
{
    unsigned int* first = data();
    unsigned int* last = first + m_size;
    unsigned int* at = std::find(first, last, id);
    if (at != last) {
        std::copy(at + 1, last, at);
        --m_size;
    }
}

void VFTriangleMesh::IdList::assign(const IdList& o)
{
    m_size = o.m_size;
    m_capacity = o.m_size > kInPlace ? o.m_size : kInPlace;
    if (onHeap()) {
        m_heap = new unsigned int[m_capacity];
    }
    std::copy(o.begin(), o.end(), data());
}

void VFTriangleMesh::IdList::take(IdList& o) noexcept
{
    m_size = o.m_size;
    m_capacity = o.m_capacity;
    if (o.onHeap()) {
        m_heap = o.m_heap;
    } else {
        std::copy(o.m_inPlace, o.m_inPlace + o.m_size, m_inPlace);
    }
    o.m_size = 0;
    o.m_capacity = kInPlace;
}

void VFTriangleMesh::IdList::release() noexcept
{
    if (onHeap()) {
        delete[] m_heap;
    }
    m_size = 0;
    m_capacity = kInPlace;
}

void VFTriangleMesh::linkTriangle(TriangleID t)
{
    Triangle& tri = m_triangles[t];
    for (int k = 0; k < 3; ++k) {
        m_vertices[tri.v[k]].triangles.push_back(t);
    }
    for (int k = 0; k < 3; ++k) {
        tri.e[k] = attachEdge(tri.v[k], tri.v[(k + 1) % 3], t);
    }
}

IMesh::EdgeID VFTriangleMesh::attachEdge(VertexID a, VertexID b, TriangleID t)
{
    EdgeID e = FindEdge(a, b);
    if (e == InvalidID) {
        Edge edge;
        edge.v[0] = a;
        edge.v[1] = b;
        edge.t[0] = t;
        if (!m_freeEdges.empty()) {
            e = m_freeEdges.back();
            m_freeEdges.pop_back();
            m_edges[e] = edge;
        } else {
            e = static_cast<EdgeID>(m_edges.size());
            m_edges.push_back(edge);
        }
        m_vertices[a].edges.push_back(e);
        m_vertices[b].edges.push_back(e);
        ++m_edgeCount;
        return e;
    }
    Edge& edge = m_edges[e];
    if (edge.t[0] == InvalidID) {
        edge.t[0] = t;
    } else if (edge.t[1] == InvalidID) {
        edge.t[1] = t;
    } else {
        m_extraEdgeTriangles[e].push_back(t);
        m_nonManifoldEdges.insert(e);
    }
    return e;
}

void VFTriangleMesh::detachEdge(EdgeID e, TriangleID t)
{
    Edge& edge = m_edges[e];
    auto extra = m_extraEdgeTriangles.find(e);
    for (int k = 0; k < 2; ++k) {
        if (edge.t[k] == t) {
            edge.t[k] = InvalidID;
            if (extra != m_extraEdgeTriangles.end()) {
                edge.t[k] = extra->second.back();
                extra->second.pop_back();
            }
            break;
        }
    }
    if (extra != m_extraEdgeTriangles.end()) {
        eraseValue(extra->second, t);
        if (extra->second.empty()) {
            m_extraEdgeTriangles.erase(extra);
            m_nonManifoldEdges.erase(e);
        }
    }
    if (edge.t[0] == InvalidID && edge.t[1] != InvalidID) {
        std::swap(edge.t[0], edge.t[1]);
    }
    if (edge.t[0] == InvalidID) {
        m_vertices[edge.v[0]].edges.eraseValue(e);
        m_vertices[edge.v[1]].edges.eraseValue(e);
        edge = Edge();
        m_freeEdges.push_back(e);
        --m_edgeCount;
    }
}

bool VFTriangleMesh::RemoveTriangle(TriangleID t)
{
    if (!IsTriangle(t)) {
        return false;
    }
    Triangle& tri = m_triangles[t];
    for (int k = 0; k < 3; ++k) {
        detachEdge(tri.e[k], t);
        m_vertices[tri.v[k]].triangles.eraseValue(t);
    }
    tri = Triangle();
    --m_triangleCount;
    return true;
}

unsigned int VFTriangleMesh::RemoveUnreferencedGeometry()
{
    unsigned int removed = 0;
    for (Vertex& vertex : m_vertices) {
        if (vertex.valid && vertex.triangles.empty()) {
            vertex = Vertex();
            ++removed;
        }
    }
    m_vertexCount -= removed;
    return removed;
}

bool VFTriangleMesh::CollapseEdge(EdgeID e, VertexID* removed, const Wm4::Vector3f* newPosition,
                                  bool bCheckTopology)
{
    if (!IsEdge(e) || m_nonManifoldEdges.count(e)) {
        return false;
    }
    VertexID keep = m_edges[e].v[0];
    VertexID gone = m_edges[e].v[1];
    if (IsBoundaryVertex(gone) && !IsBoundaryVertex(keep)) {
        std::swap(keep, gone);
    }
    const TriangleID edgeTris[2] = {m_edges[e].t[0], m_edges[e].t[1]};

    if (bCheckTopology) {
        // Link condition: the common neighbours of both ends are exactly the edge's opposite corners.
        std::vector<VertexID> opposite;
        for (TriangleID t : edgeTris) {
            if (t == InvalidID) {
                continue;
            }
            for (VertexID c : m_triangles[t].v) {
                if (c != keep && c != gone) {
                    opposite.push_back(c);
                }
            }
        }
        std::vector<VertexID> ringKeep, ringGone, scratch;
        TriangleOneRing(keep, scratch, false, &ringKeep);
        TriangleOneRing(gone, scratch, false, &ringGone);
        for (VertexID w : ringGone) {
            if (w != keep && std::find(ringKeep.begin(), ringKeep.end(), w) != ringKeep.end()
                && std::find(opposite.begin(), opposite.end(), w) == opposite.end()) {
                return false;
            }
        }
        // An interior edge between two border vertices would pinch the surface.
        if (!IsBoundaryEdge(e) && IsBoundaryVertex(keep) && IsBoundaryVertex(gone)) {
            return false;
        }
        // Nothing may vanish whole: a lone triangle, or a tetrahedron folding flat.
        const std::size_t edgeTriangleCount = edgeTris[1] == InvalidID ? 1 : 2;
        if (m_vertices[keep].triangles.size() + m_vertices[gone].triangles.size() - edgeTriangleCount
            <= edgeTriangleCount) {
            return false;
        }
        std::vector<VertexID> ring = ringKeep;
        ring.insert(ring.end(), ringGone.begin(), ringGone.end());
        std::sort(ring.begin(), ring.end());
        ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
        if (ring.size() - 2 <= 2 && !IsBoundaryVertex(keep) && !IsBoundaryVertex(gone)) {
            return false;
        }
    }

    for (TriangleID t : edgeTris) {
        RemoveTriangle(t);
    }
    // Re-seat the remaining triangles of the vanishing vertex on the kept one, under their own ids.
    const std::vector<TriangleID> moved(m_vertices[gone].triangles.begin(), m_vertices[gone].triangles.end());
    for (TriangleID t : moved) {
        Triangle saved = m_triangles[t];
        RemoveTriangle(t);
        for (VertexID& c : saved.v) {
            if (c == gone) {
                c = keep;
            }
        }
        if (InsertTriangle(t, saved.v[0], saved.v[1], saved.v[2], saved.group)) {
            m_triangles[t].flags = saved.flags;
        }
    }
    m_vertices[gone] = Vertex();
    --m_vertexCount;
    if (newPosition) {
        m_vertices[keep].position = *newPosition;
    }
    if (removed) {
        *removed = gone;
    }
    return true;
}

void VFTriangleMesh::Clear()
{
    *this = VFTriangleMesh();
}

void VFTriangleMesh::ReserveVertices(std::size_t n)
{
    m_vertices.reserve(n);
}

namespace {

template <class Records>
void reserveMore(Records& records, std::size_t more)
{
    const std::size_t need = records.size() + more;
    if (need > records.capacity()) {
        records.reserve(std::max(need, records.capacity() + records.capacity() / 2));
    }
}

} // namespace

void VFTriangleMesh::ReserveMore(std::size_t vertices, std::size_t triangles)
{
    reserveMore(m_vertices, vertices);
    reserveMore(m_triangles, triangles);
    // A patch's edges number about its vertices and faces together (Euler's formula).
    reserveMore(m_edges, vertices + triangles);
}

void VFTriangleMesh::ReserveTriangles(std::size_t n)
{
    m_triangles.reserve(n);
}

} // namespace qlx
