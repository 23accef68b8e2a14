#include "platform/torvel/BrushOps.h"

#include "platform/torvel/Wm4Math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qlx {

namespace {

const float kPi = 3.14159265358979323846f;

float radius(float u, float v)
{
    return std::sqrt(u * u + v * v);
}

float clamp01(float x)
{
    return x < 0 ? 0 : (x > 1 ? 1 : x);
}

// Closest point of triangle abc to p (regions of the triangle's Voronoi diagram).
Wm4::Vector3f closestOnTriangle(const Wm4::Vector3f& p, const Wm4::Vector3f& a, const Wm4::Vector3f& b,
                                const Wm4::Vector3f& c)
{
    const Wm4::Vector3f ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const Wm4::Vector3f bp = p - b;
    const float d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const Wm4::Vector3f cp = p - c;
    const float d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

float boxDistanceSquared(const Wm4::Vector3f& p, const Wm4::Vector3f& lo, const Wm4::Vector3f& hi)
{
    float d = 0;
    for (int i = 0; i < 3; ++i) {
        const float e = p[i] < lo[i] ? lo[i] - p[i] : (p[i] > hi[i] ? p[i] - hi[i] : 0.0f);
        d += e * e;
    }
    return d;
}

bool finite(const Wm4::Vector3f& v)
{
    return std::isfinite(v.X()) && std::isfinite(v.Y()) && std::isfinite(v.Z());
}

// Stamp weight of every buffer vertex (0 for vertices the mesh lost).
std::vector<float> weights(const VFTriangleMesh& mesh, const BrushROIBuffer& buffer, const ScalarStampUV& stamp)
{
    std::vector<float> w(buffer.vertices.size(), 0.0f);
    for (std::size_t i = 0; i < buffer.vertices.size() && i < buffer.uvs.size(); ++i)
        if (mesh.IsVertex(buffer.vertices[i]))
            w[i] = stamp.Value(buffer.uvs[i].X(), buffer.uvs[i].Y());
    return w;
}

// One umbrella pass over the weighted vertices: each moves the share rate[i] of the way to its
// neighbours' centroid (away from it when negative); returns whether a vertex moved.
bool umbrellaPass(VFTriangleMesh& mesh, BrushROIBuffer& buffer, const std::vector<float>& rate,
                  const BrushSettings& settings)
{
    std::vector<Wm4::Vector3f> target(buffer.vertices.size());
    std::vector<IMesh::VertexID> ring;
    for (std::size_t i = 0; i < buffer.vertices.size(); ++i) {
        const IMesh::VertexID v = buffer.vertices[i];
        target[i] = rate[i] != 0 ? mesh.GetVertex(v) : Wm4::Vector3f();
        if (rate[i] == 0 || (settings.keepBoundary && mesh.IsBoundaryVertex(v)))
            continue;
        mesh.VertexOneRing(v, ring);
        if (ring.empty())
            continue;
        Wm4::Vector3f centroid;
        for (IMesh::VertexID n : ring)
            centroid += mesh.GetVertex(n);
        centroid *= 1.0f / float(ring.size());
        const Wm4::Vector3f p = mesh.GetVertex(v);
        target[i] = p + (centroid - p) * rate[i];
    }
    bool moved = false;
    for (std::size_t i = 0; i < buffer.vertices.size(); ++i) {
        if (rate[i] == 0 || !finite(target[i]))
            continue;
        const Wm4::Vector3f p = mesh.GetVertex(buffer.vertices[i]);
        if ((target[i] - p).SquaredLength() > 0) {
            mesh.SetVertex(buffer.vertices[i], target[i]);
            buffer.modified.insert(buffer.vertices[i]);
            moved = true;
        }
    }
    return moved;
}

// The plain umbrella rate of each vertex: strength x stamp.
std::vector<float> umbrellaRates(const std::vector<float>& w, const BrushSettings& settings)
{
    std::vector<float> rate(w.size(), 0.0f);
    for (std::size_t i = 0; i < w.size(); ++i)
        if (w[i] > 0)
            rate[i] = clamp01(settings.strength) * std::min(w[i], 1.0f);
    return rate;
}

// The mean of the buffer's vertex normals over the stamp, the centre counting most (a flat
// stamp's rim, where earlier dabs left walls, counts little); `fallback` where they cancel out.
Wm4::Vector3f meanNormal(const VFTriangleMesh& mesh, const BrushROIBuffer& buffer, const std::vector<float>& w,
                         float size, const Wm4::Vector3f& fallback)
{
    Wm4::Vector3f sum;
    for (std::size_t i = 0; i < buffer.vertices.size() && i < buffer.uvs.size(); ++i) {
        if (w[i] <= 0 || size <= 0)
            continue;
        const float r = buffer.uvs[i].SquaredLength() / (size * size);
        const float near = r < 1 ? (1 - r) * (1 - r) : 0.0f;
        if (near > 0)
            sum += BrushNormals::EstimateNormal(mesh, buffer.vertices[i], 1) * (std::min(w[i], 1.0f) * near);
    }
    if (!finite(sum) || sum.Normalize() <= Wm4::Math<float>::ZERO_TOLERANCE)
        return fallback;
    return sum;
}

} // namespace

// ---- stamps ----

float ConstantStampUV::Value(float u, float v) const
{
    return (std::fabs(u) <= m_size && std::fabs(v) <= m_size) ? m_value : 0.0f;
}

float WyvillPointStampUV::Value(float u, float v) const
{
    if (m_size <= 0)
        return 0;
    const float r = (u * u + v * v) / (m_size * m_size);
    if (r > 1)
        return 0;
    const float a = 1 - r;
    return a * a * a;
}

float WyvillDiscStampUV::Value(float u, float v) const
{
    const float d = radius(u, v);
    if (m_size <= 0 || d > m_size)
        return 0;
    const float f = m_inner * m_size;
    if (d <= f)
        return 1;
    const float t = (d - f) / (m_size - f);
    const float a = 1 - t * t;
    return a * a * a;
}

float CosineStampUV::Value(float u, float v) const
{
    const float d = radius(u, v);
    if (m_size <= 0 || d > m_size)
        return 0;
    return (std::cos(kPi * d / m_size) + 1) / 2;
}

float SuctionCupStampUV::Value(float u, float v) const
{
    const float d = radius(u, v);
    if (m_size <= 0 || d > m_size)
        return 0;
    return d / m_size;
}

float HemisphereStampUV::Value(float u, float v) const
{
    if (m_size <= 0)
        return 0;
    const float r = (u * u + v * v) / (m_size * m_size);
    return r > 1 ? 0.0f : std::sqrt(1 - r);
}

// ---- triangle index ----

void TriangleOctree::Initialize(const VFTriangleMesh* mesh)
{
    m_mesh = mesh;
    m_boxes.clear();
    if (!mesh)
        return;
    m_boxes.resize(mesh->GetMaxTriangleID());
    for (IMesh::TriangleID t : mesh->Triangles())
        refresh(t);
}

void TriangleOctree::refresh(IMesh::TriangleID t)
{
    if (!m_mesh)
        return;
    if (t >= m_boxes.size())
        m_boxes.resize(std::size_t(t) + 1);
    Box& box = m_boxes[t];
    box.valid = m_mesh->IsTriangle(t);
    if (!box.valid)
        return;
    Wm4::Vector3f p[3];
    m_mesh->GetTriangle(t, p, nullptr);
    for (int i = 0; i < 3; ++i) {
        box.lo[i] = std::min(p[0][i], std::min(p[1][i], p[2][i]));
        box.hi[i] = std::max(p[0][i], std::max(p[1][i], p[2][i]));
    }
}

void TriangleOctree::UpdateTriangles(const std::vector<IMesh::TriangleID>& triangles)
{
    for (IMesh::TriangleID t : triangles)
        refresh(t);
}

void TriangleOctree::UpdateTriangles(const std::vector<IMesh::TriangleID>& triangles, IMesh::TriangleID removed)
{
    for (IMesh::TriangleID t : triangles)
        if (t != removed)
            refresh(t);
    if (removed != IMesh::InvalidID && removed < m_boxes.size())
        m_boxes[removed].valid = false;
}

void TriangleOctree::Compact(bool shrink)
{
    if (!m_mesh)
        return;
    const std::size_t range = m_mesh->GetMaxTriangleID();
    if (m_boxes.size() < range)
        for (std::size_t t = m_boxes.size(); t < range; ++t)
            refresh(IMesh::TriangleID(t));
    if (m_boxes.size() > range)
        m_boxes.resize(range);
    for (std::size_t t = 0; t < m_boxes.size(); ++t)
        if (m_boxes[t].valid && !m_mesh->IsTriangle(IMesh::TriangleID(t)))
            m_boxes[t].valid = false;
    if (shrink)
        m_boxes.shrink_to_fit();
}

bool TriangleOctree::FindNearest(const Wm4::Vector3f& query, float tolerance, Wm4::Vector3f& point,
                                 IMesh::TriangleID& triangle) const
{
    triangle = IMesh::InvalidID;
    if (!m_mesh || !finite(query))
        return false;
    float best = std::numeric_limits<float>::max();
    for (std::size_t t = 0; t < m_boxes.size(); ++t) {
        const Box& box = m_boxes[t];
        if (!box.valid || boxDistanceSquared(query, box.lo, box.hi) >= best)
            continue;
        Wm4::Vector3f p[3];
        m_mesh->GetTriangle(IMesh::TriangleID(t), p, nullptr);
        const Wm4::Vector3f q = closestOnTriangle(query, p[0], p[1], p[2]);
        const float d = (q - query).SquaredLength();
        if (d < best) {
            best = d;
            point = q;
            triangle = IMesh::TriangleID(t);
            if (d <= tolerance * tolerance)
                break;
        }
    }
    return triangle != IMesh::InvalidID;
}

void TriangleOctree::FindTrianglesInBox(const Wm4::Vector3f& lo, const Wm4::Vector3f& hi,
                                        std::vector<IMesh::TriangleID>& out) const
{
    out.clear();
    if (!m_mesh)
        return;
    for (std::size_t t = 0; t < m_boxes.size(); ++t) {
        const Box& box = m_boxes[t];
        if (box.valid && box.lo[0] <= hi[0] && box.hi[0] >= lo[0] && box.lo[1] <= hi[1] && box.hi[1] >= lo[1] &&
            box.lo[2] <= hi[2] && box.hi[2] >= lo[2])
            out.push_back(IMesh::TriangleID(t));
    }
}

void TriangleOctree::FindAllRayIntersections(const Wm4::Vector3f& origin, const Wm4::Vector3f& direction,
                                             std::vector<RayHit>& hits) const
{
    hits.clear();
    if (!m_mesh || !finite(origin) || !finite(direction) || direction.SquaredLength() == 0)
        return;
    for (std::size_t t = 0; t < m_boxes.size(); ++t) {
        const Box& box = m_boxes[t];
        if (!box.valid)
            continue;
        // Slab test against the triangle's box.
        float t0 = 0, t1 = std::numeric_limits<float>::max();
        bool miss = false;
        for (int i = 0; i < 3 && !miss; ++i) {
            if (direction[i] == 0) {
                miss = origin[i] < box.lo[i] || origin[i] > box.hi[i];
                continue;
            }
            float a = (box.lo[i] - origin[i]) / direction[i], b = (box.hi[i] - origin[i]) / direction[i];
            if (a > b)
                std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
            miss = t0 > t1;
        }
        if (miss)
            continue;
        Wm4::Vector3f p[3];
        m_mesh->GetTriangle(IMesh::TriangleID(t), p, nullptr);
        const Wm4::Vector3f e1 = p[1] - p[0], e2 = p[2] - p[0], h = direction.Cross(e2);
        const float det = e1.Dot(h);
        if (std::fabs(det) < 1e-12f)
            continue;
        const Wm4::Vector3f s = origin - p[0];
        const float u = s.Dot(h) / det;
        const Wm4::Vector3f q = s.Cross(e1);
        const float v = direction.Dot(q) / det, tt = e2.Dot(q) / det;
        if (u < 0 || v < 0 || u + v > 1 || tt < 0)
            continue;
        hits.push_back({IMesh::TriangleID(t), tt, origin + direction * tt});
    }
    std::sort(hits.begin(), hits.end(), [](const RayHit& a, const RayHit& b) { return a.t < b.t; });
}

// ---- brush operations ----

bool SmoothOpUV::Apply(BrushOperationContext& context, BrushROIBuffer& buffer, const BrushSettings& settings,
                       const ScalarStampUV& stamp)
{
    if (!context.mesh)
        return false;
    // Each pass shrinks by the umbrella rate and then swells back by as much: a bump of the
    // mesh's own spacing goes at once, while the broad shape, whose curvature a plain umbrella
    // pass would take off at every pass (a dent, a tube drawn thin), loses only the square of
    // the rate. Rates up to kMaxRate keep the pair stable for every frequency of the mesh.
    constexpr float kMaxRate = 0.6f;
    const std::vector<float> w = weights(*context.mesh, buffer, stamp);
    std::vector<float> shrink = umbrellaRates(w, settings), swell(shrink.size(), 0.0f);
    for (std::size_t i = 0; i < shrink.size(); ++i) {
        shrink[i] *= kMaxRate;
        swell[i] = -shrink[i];
    }
    for (int pass = 0; pass < std::max(1, settings.iterations); ++pass) {
        if (!umbrellaPass(*context.mesh, buffer, shrink, settings))
            break;
        umbrellaPass(*context.mesh, buffer, swell, settings);
    }
    return true;
}

bool SmoothInflateOpUV::Apply(BrushOperationContext& context, BrushROIBuffer& buffer, const BrushSettings& settings,
                              const ScalarStampUV& stamp)
{
    if (!context.mesh)
        return false;
    VFTriangleMesh& mesh = *context.mesh;
    const std::vector<float> w = weights(mesh, buffer, stamp);
    const float scale = settings.useStampSize ? stamp.GetSize() : 1.0f;
    const float step = (settings.invert ? -1.0f : 1.0f) * clamp01(settings.strength) * settings.inflateWeight * scale;
    const std::vector<float> rate = umbrellaRates(w, settings);
    for (int pass = 0; pass < std::max(1, settings.iterations); ++pass) {
        umbrellaPass(mesh, buffer, rate, settings);
        for (std::size_t i = 0; i < buffer.vertices.size(); ++i) {
            const IMesh::VertexID v = buffer.vertices[i];
            if (w[i] <= 0 || (settings.keepBoundary && mesh.IsBoundaryVertex(v)))
                continue;
            const Wm4::Vector3f n = BrushNormals::EstimateNormal(mesh, v, 1);
            const Wm4::Vector3f p = mesh.GetVertex(v) + n * (step * w[i] / float(std::max(1, settings.iterations)));
            if (!finite(p))
                continue;
            mesh.SetVertex(v, p);
            buffer.modified.insert(v);
        }
    }
    return true;
}

bool Draw2OpUV::Apply(BrushOperationContext& context, BrushROIBuffer& buffer, const BrushSettings& settings,
                      const ScalarStampUV& stamp)
{
    if (!context.mesh)
        return false;
    VFTriangleMesh& mesh = *context.mesh;
    const std::vector<float> w = weights(mesh, buffer, stamp);
    const float scale = settings.useStampSize ? stamp.GetSize() : 1.0f;
    // Along the brushed patch's mean normal rather than one triangle's: a dab that lands on a
    // steep or noisy triangle still lifts the patch, never shears it sideways. The normal the
    // patch had when the stroke began, where the caller gives it: the walls of a deep stroke
    // would turn the patch's own and push the floor under its rim.
    const Wm4::Vector3f normal = buffer.normal.SquaredLength() > 0
                                     ? buffer.normal
                                     : meanNormal(mesh, buffer, w, stamp.GetSize(), buffer.frame.Z());
    // A dab in place (a press, or the mouse resting) lifts its centre by kDabShare of the brush
    // size at full strength; a dab of a moving stroke by that share of the distance travelled
    // along the surface since the last dab, up to the brush size: a drag deposits by its
    // length, not by how often the mouse reports, and a ridge stays within a few brush sizes of
    // the surface. The stroke's own rise or fall between dabs is no travel.
    constexpr float kDabShare = 0.75f;
    float share = 1.0f;
    const Wm4::Vector3f step = m_to - m_from;
    const float travelled = (step - normal * step.Dot(normal)).Length();
    if (stamp.GetSize() > 0 && std::isfinite(travelled) && travelled > 0)
        share = std::min(1.0f, travelled / stamp.GetSize());
    const float height =
        -m_depth * (settings.invert ? -1.0f : 1.0f) * clamp01(settings.strength) * scale * kDabShare * share;
    for (std::size_t i = 0; i < buffer.vertices.size(); ++i) {
        const IMesh::VertexID v = buffer.vertices[i];
        if (w[i] <= 0 || (settings.keepBoundary && mesh.IsBoundaryVertex(v)))
            continue;
        const float lift = height * w[i] + (w[i] > 0 ? settings.depthOffset * scale : 0.0f);
        const Wm4::Vector3f p = mesh.GetVertex(v) + normal * lift;
        if (!finite(p) || lift == 0)
            continue;
        mesh.SetVertex(v, p);
        buffer.modified.insert(v);
    }
    return true;
}

// ---- normals ----

Wm4::Vector3f BrushNormals::EstimateNormal(const VFTriangleMesh& mesh, IMesh::VertexID v, int mode)
{
    std::vector<IMesh::TriangleID> ring;
    mesh.TriangleOneRing(v, ring);
    Wm4::Vector3f sum;
    for (IMesh::TriangleID t : ring) {
        Wm4::Vector3f p[3];
        mesh.GetTriangle(t, p, nullptr);
        Wm4::Vector3f n = (p[1] - p[0]).Cross(p[2] - p[0]);
        if (mode != 1)
            n.Normalize();
        sum += n;
    }
    if (sum.Length() <= Wm4::Math<float>::ZERO_TOLERANCE)
        return Wm4::Vector3f();
    sum.Normalize();
    return sum;
}

void BrushNormals::EstimateNormals(VFTriangleMesh& mesh, const std::vector<IMesh::VertexID>& vertices, int mode)
{
    for (IMesh::VertexID v : vertices)
        if (mesh.IsVertex(v))
            mesh.SetNormal(v, EstimateNormal(mesh, v, mode));
}

void BrushNormals::SetToSmoothedNormals(VFTriangleMesh& mesh, const std::vector<IMesh::VertexID>& vertices, float weight)
{
    const float w = clamp01(weight);
    std::vector<Wm4::Vector3f> smoothed(vertices.size());
    std::vector<IMesh::VertexID> ring;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        if (!mesh.IsVertex(vertices[i]))
            continue;
        mesh.VertexOneRing(vertices[i], ring);
        Wm4::Vector3f mean;
        for (IMesh::VertexID n : ring)
            mean += mesh.GetNormal(n);
        if (!ring.empty())
            mean *= 1.0f / float(ring.size());
        smoothed[i] = mesh.GetNormal(vertices[i]) * (1 - w) + mean * w;
        smoothed[i].Normalize();
    }
    for (std::size_t i = 0; i < vertices.size(); ++i)
        if (mesh.IsVertex(vertices[i]) && smoothed[i].SquaredLength() > 0)
            mesh.SetNormal(vertices[i], smoothed[i]);
}

void BrushNormals::VertsToTriOneRings(const VFTriangleMesh& mesh, const std::vector<IMesh::VertexID>& vertices,
                                      std::vector<IMesh::TriangleID>& triangles)
{
    std::set<IMesh::TriangleID> all;
    std::vector<IMesh::TriangleID> ring;
    for (IMesh::VertexID v : vertices) {
        if (!mesh.IsVertex(v))
            continue;
        mesh.TriangleOneRing(v, ring);
        all.insert(ring.begin(), ring.end());
    }
    triangles.assign(all.begin(), all.end());
}

void BrushNormals::GenerateModifiedListV(const std::vector<BrushROIBuffer>& buffers, std::vector<IMesh::VertexID>& out)
{
    std::set<IMesh::VertexID> all;
    for (const BrushROIBuffer& b : buffers)
        all.insert(b.modified.begin(), b.modified.end());
    out.assign(all.begin(), all.end());
}

Wm4::Vector3f BrushNormals::PatchNormal(const VFTriangleMesh& mesh, const BrushROIBuffer& buffer,
                                        const ScalarStampUV& stamp)
{
    return meanNormal(mesh, buffer, weights(mesh, buffer, stamp), stamp.GetSize(), buffer.frame.Z());
}

Frame3f BrushNormals::GetTriangleFrame(const VFTriangleMesh& mesh, IMesh::TriangleID t, const Wm4::Vector3f& point)
{
    if (!mesh.IsTriangle(t))
        return Frame3f(point, Wm4::Vector3f(0, 0, 1));
    Wm4::Vector3f p[3];
    mesh.GetTriangle(t, p, nullptr);
    const Wm4::Vector3f n = (p[1] - p[0]).Cross(p[2] - p[0]);
    Frame3f frame(point, n);
    Wm4::Vector3f edge = p[1] - p[0];
    edge = edge - frame.Z() * edge.Dot(frame.Z());
    if (edge.Normalize() > 0)
        frame.RotateAboutZ(std::atan2(edge.Dot(frame.Y()), edge.Dot(frame.X())));
    return frame;
}

Wm4::Vector3f BrushNormals::FaceInterpNormal(const VFTriangleMesh& mesh, IMesh::TriangleID t, const Wm4::Vector3f& point)
{
    if (!mesh.IsTriangle(t))
        return Wm4::Vector3f();
    Wm4::Vector3f p[3], n[3];
    mesh.GetTriangle(t, p, n);
    const Wm4::Vector3f e1 = p[1] - p[0], e2 = p[2] - p[0], q = point - p[0];
    const float d00 = e1.Dot(e1), d01 = e1.Dot(e2), d11 = e2.Dot(e2), d20 = q.Dot(e1), d21 = q.Dot(e2);
    const float denom = d00 * d11 - d01 * d01;
    Wm4::Vector3f out;
    if (std::fabs(denom) > 0) {
        const float b1 = (d11 * d20 - d01 * d21) / denom, b2 = (d00 * d21 - d01 * d20) / denom;
        out = n[0] * (1 - b1 - b2) + n[1] * b1 + n[2] * b2;
    }
    if (out.Normalize() <= Wm4::Math<float>::ZERO_TOLERANCE) {
        out = e1.Cross(e2);
        out.Normalize();
    }
    return out;
}

} // namespace qlx
