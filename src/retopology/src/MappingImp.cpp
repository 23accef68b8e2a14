// The quad mapping: building it from the parameterization, mapping locations, its
// byte stream and its OBJ dump.
#include "retopology/include/MappingImp.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>

#include "retopology/include/Parameterization.h"
#include "retopology/include/ProcessMSC.h"
#include "retopology/include/UtilMetadata.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;

namespace Retopo {

namespace {

template <class T>
void put(Stream& s, const T& value)
{
    s.write(&value, sizeof value);
}

template <class T>
bool get(Stream& s, T& value)
{
    return s.read(&value, sizeof value) == static_cast<int>(sizeof value);
}

// One origin record: int32 face, 4 padding bytes, u, v, x, y, z as float64, the mark
// byte and 7 padding bytes, little-endian as in memory.
const int kOriginBytes = 56;

void putOrigin(Stream& s, const VertexOrigin& o)
{
    unsigned char bytes[kOriginBytes];
    std::memset(bytes, 0, sizeof bytes);
    const int32_t face = o.face;
    std::memcpy(bytes, &face, 4);
    const double values[5] = {o.u, o.v, o.x, o.y, o.z};
    std::memcpy(bytes + 8, values, sizeof values);
    bytes[48] = o.marked ? 1 : 0;
    s.write(bytes, kOriginBytes);
}

bool getOrigin(Stream& s, VertexOrigin& o)
{
    unsigned char bytes[kOriginBytes];
    if (s.read(bytes, kOriginBytes) != kOriginBytes) return false;
    int32_t face;
    std::memcpy(&face, bytes, 4);
    double values[5];
    std::memcpy(values, bytes + 8, sizeof values);
    o.face = face;
    o.u = values[0];
    o.v = values[1];
    o.x = values[2];
    o.y = values[3];
    o.z = values[4];
    o.marked = bytes[48] != 0;
    return true;
}

struct Builder {
    Parameterization* p;
    QuadMapping* quad;
    std::map<const kxGeom::FaceRec*, int>& faceIds;
    std::map<const kxGeom::VertexRec*, int>& vertexIndex;
    int offset;

    void addFace(TopoMeshFace face, kx::vector<TopoMeshFace>& queue, int order)
    {
        faceIds[face.rec()] = quad->cellIndex;
        if (face.numVertices() != 3) return;
        CellInfo& H = p->cells[quad->cellIndex];
        Triangle t;
        TopoMeshEdge e = face.edge();
        float us[3], vs[3];
        for (int k = 0; k < 3; ++k, e = e.nextInFace()) {
            const TopoMeshVertex w = e.origin();
            auto it = vertexIndex.find(w.rec());
            const int known = it == vertexIndex.end() ? -1 : it->second;
            if (known < offset) {
                CellInfo::TransformedVertex tv;
                tv.vertex = w;
                if (H.getTransition(p, tv, 0, -1) < 0) return;
                MappedVertex m;
                m.u = static_cast<float>(tv.u);
                m.v = static_cast<float>(1 - tv.v);
                if (hasVertexOrigin(w)) m.origins = *static_cast<const VertexOriginList*>(getVertexOrigin(w));
                m.position = w.point();
                m.firstFace = order;
                quad->vertices.push_back(m);
                vertexIndex[w.rec()] = offset + quad->vertices.size() - 1;
                t.index[k] = quad->vertices.size() - 1;
            } else {
                t.index[k] = known - offset;
            }
            us[k] = quad->vertices[t.index[k]].u;
            vs[k] = 1 - quad->vertices[t.index[k]].v;
        }
        quad->triangles.push_back(t);
        e = face.edge();
        for (int k = 0; k < 3; ++k, e = e.nextInFace()) {
            TopoMeshEdge tw = e.twin();
            if (tw.isNull()) continue;
            TopoMeshFace g = tw.face();
            auto fit = faceIds.find(g.rec());
            if (fit != faceIds.end() && fit->second == quad->cellIndex) continue;
            const int a = k, b = (k + 1) % 3;
            const float maxU = std::max(us[a], us[b]), minU = std::min(us[a], us[b]);
            const float maxV = std::max(vs[a], vs[b]), minV = std::min(vs[a], vs[b]);
            if (maxU > 0 && minU < 1 && maxV > 0 && minV < 1) {
                faceIds[g.rec()] = quad->cellIndex;
                queue.push_back(g);
            }
        }
    }
};

} // namespace

// ---------------------------------------------------------------------------
// building

MappingImp::MappingImp(Parameterization* p) : parameterization(p)
{
    if (!p || !p->state || !p->result) return;
    MSCResult* result = p->result;
    const int n = result->numCells();
    if (n < 1 || n > kMaxMappedQuads || p->cells.size() != n) return;
    for (int c = 0; c < n; ++c) quads.push_back(new QuadMapping(p, c));
    kxGeom::TopoMesh* mesh = p->state->m_pMesh;
    kx::vector<TopoMeshVertex> seed(n);
    kx::vector<float> best(n, FLT_MAX);
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        const int c = getVertexCellIndex(v);
        if (c < 0 || c >= n) continue;
        const float du = getVertexCellU(v) - 0.5f, dv = getVertexCellV(v) - 0.5f;
        const float d = du * du + dv * dv;
        if (d < best[c]) {
            best[c] = d;
            seed[c] = v;
        }
    }
    std::map<const kxGeom::FaceRec*, int> faceIds;
    std::map<const kxGeom::VertexRec*, int> vertexIndex;
    int offset = 0;
    for (int c = 0; c < n; ++c) {
        if (seed[c].isNull() || seed[c].edge().isNull() || seed[c].edge().face().isNull()) continue;
        Builder b{p, quads[c], faceIds, vertexIndex, offset};
        kx::vector<TopoMeshFace> queue{seed[c].edge().face()};
        for (int i = 0; i < queue.size(); ++i) b.addFace(queue[i], queue, i);
        offset += quads[c]->vertices.size();
    }
}

MappingImp::~MappingImp()
{
    for (QuadMapping* q : quads) delete q;
}

// ---------------------------------------------------------------------------
// mapping locations

float QuadMapping::distanceFrom(const MappedVertex& P, const MappedVertex& Q, float u, float v)
{
    const float du = Q.u - P.u, dv = Q.v - P.v;
    const float length = std::sqrt(du * du + dv * dv);
    return (dv * (u - P.u) + (P.u - Q.u) * (v - P.v)) / length;
}

bool QuadMapping::mapLocation(float u, float v, SurfacePoint& out) const
{
    int best = -1;
    float bestM = FLT_MAX;
    const int nv = vertices.size();
    for (int t = 0; t < triangles.size(); ++t) {
        const Triangle& tr = triangles[t];
        bool valid = true;
        for (int k = 0; k < 3; ++k) valid = valid && tr.index[k] >= 0 && tr.index[k] < nv;
        if (!valid) continue;
        float m = -FLT_MAX;
        for (int k = 0; k < 3; ++k)
            m = std::max(m, distanceFrom(vertices[tr.index[k]], vertices[tr.index[(k + 1) % 3]], u, v));
        if (m < bestM) {
            bestM = m;
            best = t;
        }
    }
    if (best < 0 || !(bestM < 0.001f)) return false;
    return mapInTriangle(u, v, out, best);
}

bool QuadMapping::searchCommonFace(const MappedVertex& a, const MappedVertex& b, const MappedVertex& c, VertexOrigin& oa,
                                   VertexOrigin& ob, VertexOrigin& oc)
{
    if (a.origins.empty() || b.origins.empty() || c.origins.empty()) return false;
    for (const VertexOrigin& o : a.origins) {
        const VertexOrigin* inB = nullptr;
        const VertexOrigin* inC = nullptr;
        for (const VertexOrigin& x : b.origins)
            if (x.face == o.face) {
                inB = &x;
                break;
            }
        for (const VertexOrigin& x : c.origins)
            if (x.face == o.face) {
                inC = &x;
                break;
            }
        if (inB && inC) {
            oa = o;
            ob = *inB;
            oc = *inC;
            return true;
        }
    }
    return false;
}

bool QuadMapping::mapInTriangle(float u, float v, SurfacePoint& out, int t) const
{
    if (t < 0 || t >= triangles.size()) return false;
    const Triangle& tr = triangles[t];
    for (int k = 0; k < 3; ++k)
        if (tr.index[k] < 0 || tr.index[k] >= vertices.size()) return false;
    const MappedVertex& va = vertices[tr.index[0]];
    const MappedVertex& vb = vertices[tr.index[1]];
    const MappedVertex& vc = vertices[tr.index[2]];
    VertexOrigin oa, ob, oc;
    if (!searchCommonFace(va, vb, vc, oa, ob, oc)) return false;
    const float e1u = vb.u - va.u, e1v = vb.v - va.v, e2u = vc.u - va.u, e2v = vc.v - va.v;
    const float pu = u - va.u, pv = v - va.v;
    const float D = e1v * e2u - e1u * e2v;
    float beta, gamma;
    if (std::fabs(e2u) <= std::fabs(e1u)) {
        gamma = (pv * e1u - e1v * pu) / -D;
        beta = (pu - e2u * gamma) / e1u;
    } else {
        beta = (pv * e2u - e2v * pu) / D;
        gamma = (pu - e1u * beta) / e2u;
    }
    if (!(gamma >= -0.01f && beta >= -0.01f && beta + gamma <= 1.01f)) return false;
    const float alpha = 1 - gamma - beta;
    out.faceIndex = oa.face;
    out.u = alpha * oa.u + beta * ob.u + gamma * oc.u;
    out.v = alpha * oa.v + beta * ob.v + gamma * oc.v;
    out.position = kxLinear::Point(alpha * oa.x + beta * ob.x + gamma * oc.x, alpha * oa.y + beta * ob.y + gamma * oc.y,
                                   alpha * oa.z + beta * ob.z + gamma * oc.z);
    return true;
}

bool MappingImp::mapLocation(const SurfacePoint& in, SurfacePoint& out)
{
    if (in.faceIndex < 0 || in.faceIndex >= quads.size()) return false;
    return quads[in.faceIndex]->mapLocation(static_cast<float>(in.u), static_cast<float>(in.v), out);
}

// ---------------------------------------------------------------------------
// stream

void MappedVertex::writeToStream(Stream& s) const
{
    put(s, u);
    put(s, v);
    put(s, position.x);
    put(s, position.y);
    put(s, position.z);
    put(s, static_cast<int32_t>(firstFace));
    put(s, static_cast<int32_t>(origins.size()));
    for (const VertexOrigin& o : origins) putOrigin(s, o);
}

bool MappedVertex::readFromStream(Stream& s)
{
    int32_t face = 0, count = 0;
    if (!get(s, u) || !get(s, v) || !get(s, position.x) || !get(s, position.y) || !get(s, position.z) || !get(s, face) ||
        !get(s, count))
        return false;
    if (count > kMaxOriginsPerVertex) return false;
    firstFace = face;
    origins.clear();
    for (int i = 0; i < count; ++i) {
        VertexOrigin o;
        if (!getOrigin(s, o)) return false;
        origins.push_back(o);
    }
    return true;
}

void QuadMapping::writeToStream(Stream& s) const
{
    put(s, static_cast<int32_t>(cellIndex));
    put(s, static_cast<int32_t>(triangles.size()));
    for (const Triangle& t : triangles) {
        const int32_t idx[3] = {t.index[0], t.index[1], t.index[2]};
        s.write(idx, sizeof idx);
    }
    put(s, static_cast<int32_t>(vertices.size()));
    for (const MappedVertex& v : vertices) v.writeToStream(s);
}

bool QuadMapping::readFromStream(Stream& s)
{
    int32_t cell = 0, count = 0;
    if (!get(s, cell) || !get(s, count) || count > kMaxMappedItemsPerQuad) return false;
    cellIndex = cell;
    triangles.clear();
    for (int i = 0; i < count; ++i) {
        int32_t idx[3];
        if (s.read(idx, sizeof idx) != static_cast<int>(sizeof idx)) return false;
        Triangle t;
        for (int k = 0; k < 3; ++k) t.index[k] = idx[k];
        triangles.push_back(t);
    }
    if (!get(s, count) || count > kMaxMappedItemsPerQuad) return false;
    vertices.clear();
    for (int i = 0; i < count; ++i) {
        MappedVertex v;
        if (!v.readFromStream(s)) return false;
        vertices.push_back(v);
    }
    for (const Triangle& t : triangles)
        for (int k = 0; k < 3; ++k)
            if (t.index[k] < 0 || t.index[k] >= vertices.size()) return false;
    return true;
}

void MappingImp::writeToStream(Stream& s)
{
    put(s, static_cast<int32_t>(quads.size()));
    for (const QuadMapping* q : quads) q->writeToStream(s);
}

bool MappingImp::readFromStream(Stream& s)
{
    for (QuadMapping* q : quads) delete q;
    quads.clear();
    int32_t count = 0;
    if (!get(s, count) || count > kMaxMappedQuads) return false;
    for (int i = 0; i < count; ++i) {
        QuadMapping* q = new QuadMapping(nullptr, 0);
        quads.push_back(q);
        if (!q->readFromStream(s)) return false;
    }
    return true;
}

Mapping* Mapping::createFromStream(Stream& s)
{
    MappingImp* m = new MappingImp();
    if (!m->readFromStream(s)) {
        delete m;
        return nullptr;
    }
    return m;
}

// ---------------------------------------------------------------------------
// OBJ dump

void QuadMapping::toObj(FILE* file, bool withSurface, int& vertexOffset) const
{
    if (vertices.empty()) return;
    kx::vector<kxLinear::Vector> normals(vertices.size(), kxLinear::Vector(0, 0, 0));
    for (const Triangle& t : triangles) {
        const kxLinear::Point& p0 = vertices[t.index[0]].position;
        const kxLinear::Point& p1 = vertices[t.index[1]].position;
        const kxLinear::Point& p2 = vertices[t.index[2]].position;
        const kxLinear::Vector n = kxLinear::cross(p0 - p1, p2 - p1).normalized();
        for (int k = 0; k < 3; ++k) normals[t.index[k]] = normals[t.index[k]] + n;
    }
    for (int i = 0; i < vertices.size(); ++i) {
        const MappedVertex& m = vertices[i];
        if (!withSurface) {
            std::fprintf(file, "v %g 0 %g\n", static_cast<double>(m.v * 100.0f), static_cast<double>(m.u * 100.0f));
            continue;
        }
        double s = 0.5 - static_cast<double>(std::max(std::fabs(m.u - 0.5f), std::fabs(m.v - 0.5f)));
        s = std::max(static_cast<double>(-0.2f), std::min(static_cast<double>(0.2f), s));
        const kxLinear::Point p = m.position + normals[i].normalized() * (0.2 * s);
        std::fprintf(file, "v %g %g %g\n", p.x, p.y, p.z);
    }
    if (withSurface)
        for (const MappedVertex& m : vertices) std::fprintf(file, "vt %g %g\n", m.v * 0.5 + 0.25, m.u * 0.5 + 0.25);
    for (const Triangle& t : triangles) {
        const int a = t.index[0] + 1 + vertexOffset, b = t.index[1] + 1 + vertexOffset, c = t.index[2] + 1 + vertexOffset;
        if (withSurface) std::fprintf(file, "f %d/%d %d/%d %d/%d\n", a, a, b, b, c, c);
        else std::fprintf(file, "f %d %d %d\n", a, b, c);
    }
    vertexOffset += vertices.size();
}

// ---------------------------------------------------------------------------

namespace {
Mapping* createMapping(State& s) { return s.m_pParameterization ? new MappingImp(s.m_pParameterization) : nullptr; }

struct Registration {
    Registration() { registerMappingStage(); }
};
const Registration s_registration;
} // namespace

void registerMappingStage() { StageHooks::instance().createMapping = createMapping; }

} // namespace Retopo
