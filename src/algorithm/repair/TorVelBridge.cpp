#include "algorithm/repair/TorVelBridge.h"

#include "algorithm/repair/MeshHoleFill.h"
#include "platform/torvel/SurfaceTools.h"
#include "topology/TorVelUtility.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace Zenthor
{
namespace Algorithm
{

boost::shared_ptr<qlx::GSurface> TorVelBridge::mp_surface;
EMeshFillType TorVelBridge::m_fillType = eMeshFillSmooth;

namespace
{

using Vec3 = Wm4::Vector3<float>;
const float kPi = 3.14159265358979f;

Vec3 normalized(Vec3 v)
{
    Wm4::NormalizeSafe(v);
    return v;
}

float safeAcos(float c) { return std::acos(std::max(-1.0f, std::min(1.0f, c))); }

bool isStraight(EMeshFillType t) { return t == 0 || t == 1; }
bool isCurved(EMeshFillType t) { return t == 2; }

Vec3 position(unsigned v) { return TorVelBridge::mp_surface->GetMesh()->GetVertex(v); }

// R(k, theta) * v with the Rodrigues matrix built from an axis that is not normalised.
Vec3 rodrigues(const Vec3& k, float cosTheta, float sinTheta, float oneMinusCos, const Vec3& v)
{
    return v * cosTheta + k.Cross(v) * sinTheta + k * (k.Dot(v) * oneMinusCos);
}

unsigned uvVertex(const qlx::VFTriangleMesh& mesh, const qlx::VFTriangleMesh* uv, unsigned triangle, unsigned vertex)
{
    if (!uv || triangle == qlx::IMesh::InvalidID || vertex == qlx::IMesh::InvalidID || !uv->IsTriangle(triangle) ||
        !mesh.IsTriangle(triangle))
        return qlx::IMesh::InvalidID;
    for (unsigned k = 0; k < 3; ++k)
        if (mesh.GetTriVertex(triangle, k) == vertex)
            return uv->GetTriVertex(triangle, k);
    return qlx::IMesh::InvalidID;
}

bool atEnd(void* rail, float t) { return std::fabs(t - TorVelBridge::GetMaxTime(rail)) < 1e-5f; }

} // namespace

Vec3 TorVelBridge::GetPosition(void* rail, float t)
{
    if (!rail)
        return Vec3();
    if (isStraight(m_fillType))
    {
        const auto* s = static_cast<Wm4::Segment3<float>*>(rail);
        const float c = std::max(0.0f, std::min(1.0f, t));
        return s->Center + s->Direction * (2.0f * c * s->Extent - s->Extent);
    }
    if (isCurved(m_fillType))
        return static_cast<Wm4::BezierCurve3<float>*>(rail)->GetPosition(t);
    return Vec3();
}

Vec3 TorVelBridge::GetTangent(void* rail, float t)
{
    if (!rail)
        return Vec3();
    if (isStraight(m_fillType))
        return static_cast<Wm4::Segment3<float>*>(rail)->Direction;
    if (isCurved(m_fillType))
        return static_cast<Wm4::BezierCurve3<float>*>(rail)->GetTangent(t);
    return Vec3();
}

float TorVelBridge::GetTime(void* rail, float length)
{
    if (!rail)
        return 0.0f;
    if (isStraight(m_fillType))
    {
        const auto* s = static_cast<Wm4::Segment3<float>*>(rail);
        if (!(s->Extent > 0.0f))
            return 1.0f; // a rail of no length is at its end at once
        return std::max(0.0f, std::min(1.0f, length / (2.0f * s->Extent)));
    }
    if (isCurved(m_fillType))
        return static_cast<Wm4::BezierCurve3<float>*>(rail)->GetTime(length, 32, 1e-6f);
    return 0.0f;
}

float TorVelBridge::GetLength(void* rail, float t0, float t1)
{
    if (!rail)
        return 0.0f;
    if (isStraight(m_fillType))
    {
        const auto* s = static_cast<Wm4::Segment3<float>*>(rail);
        const float a = std::max(0.0f, std::min(1.0f, t0)), b = std::max(0.0f, std::min(1.0f, t1));
        return std::fabs(b - a) * 2.0f * s->Extent;
    }
    if (isCurved(m_fillType))
        return static_cast<Wm4::BezierCurve3<float>*>(rail)->GetLength(t0, t1);
    return 0.0f;
}

float TorVelBridge::GetMinTime(void* rail)
{
    if (rail && isCurved(m_fillType))
        return static_cast<Wm4::BezierCurve3<float>*>(rail)->GetMinTime();
    return 0.0f;
}

float TorVelBridge::GetMaxTime(void* rail)
{
    if (rail && isCurved(m_fillType))
        return static_cast<Wm4::BezierCurve3<float>*>(rail)->GetMaxTime();
    return 1.0f;
}

void TorVelBridge::DeletePaths(std::vector<void*>& rails)
{
    for (void* rail : rails)
    {
        if (!rail)
            continue;
        if (isCurved(m_fillType))
            delete static_cast<Wm4::BezierCurve3<float>*>(rail);
        else
            delete static_cast<Wm4::Segment3<float>*>(rail);
    }
    rails.clear();
}

void TorVelBridge::RecordNewTriangles(const qlx::VFTriangleMesh& mesh, unsigned firstID, qlx::SurfaceChange* change)
{
    if (!change)
        return;
    for (unsigned t = firstID; t < mesh.GetMaxTriangleID(); ++t)
        if (mesh.IsTriangle(t))
            change->AddedTriangle(t);
}

bool TorVelBridge::IsTrianglePairValid(const TrianglePair& triangles)
{
    if (triangles.first == qlx::IMesh::InvalidID || triangles.second == qlx::IMesh::InvalidID || !mp_surface)
        return false;
    const qlx::VFTriangleMesh& mesh = *mp_surface->GetMesh();
    if (!mesh.IsTriangle(triangles.first) || !mesh.IsTriangle(triangles.second))
        return false;
    unsigned a[3], b[3];
    mesh.GetTriangle(triangles.first, a);
    mesh.GetTriangle(triangles.second, b);
    std::set<unsigned> ids(a, a + 3);
    ids.insert(b, b + 3);
    return ids.size() > 4;
}

bool TorVelBridge::ChooseBestBorderEdges(const TrianglePair& triangles, Wm4::Segment3<float>& edge1,
                                         Wm4::Segment3<float>& edge2, Vec3& apex1, Vec3& apex2)
{
    if (!mp_surface)
        return false;
    const qlx::VFTriangleMesh& mesh = *mp_surface->GetMesh();
    if (!mesh.IsTriangle(triangles.first) || !mesh.IsTriangle(triangles.second))
        return false;
    unsigned a[3], b[3];
    mesh.GetTriangle(triangles.first, a);
    mesh.GetTriangle(triangles.second, b);
    float best = 0.0f;
    int ia = -1, ib = -1;
    for (int i = 0; i < 3; ++i)
    {
        if (!mesh.IsBoundaryEdge(a[i], a[(i + 1) % 3]))
            continue;
        const Vec3 dA = normalized(position(a[(i + 1) % 3]) - position(a[i]));
        for (int j = 0; j < 3; ++j)
        {
            if (!mesh.IsBoundaryEdge(b[j], b[(j + 1) % 3]))
                continue;
            const Vec3 dB = normalized(position(b[(j + 1) % 3]) - position(b[j]));
            const float d = std::fabs(dA.Dot(dB));
            if (d >= best)
            {
                best = d;
                ia = (i + 2) % 3;
                ib = (j + 2) % 3;
            }
        }
    }
    if (ia < 0 || ib < 0)
        return false;
    apex1 = position(a[ia]);
    apex2 = position(b[ib]);
    std::vector<unsigned> ea, eb;
    for (int k = 0; k < 3; ++k)
    {
        if (k != ia)
            ea.push_back(a[k]);
        if (k != ib)
            eb.push_back(b[k]);
    }
    edge1 = Wm4::Segment3<float>::FromEnds(position(ea[0]), position(ea[1]));
    edge2 = Wm4::Segment3<float>::FromEnds(position(eb[0]), position(eb[1]));
    const Vec3 nA = qlx::SurfaceTools::GetTriangleNormal(mesh, triangles.first);
    const Vec3 nB = qlx::SurfaceTools::GetTriangleNormal(mesh, triangles.second);
    const float sA = nA.Dot(edge1.Direction.Cross(apex1 - edge1.GetPosEnd()));
    const float sB = nB.Dot(edge2.Direction.Cross(apex2 - edge2.GetPosEnd()));
    if (sA * sB > 0.0f)
        edge2.Direction = -edge2.Direction;
    return true;
}

TorVelBridge::TrianglePair TorVelBridge::GetFirstTrianglePairToBridge(Paths& paths)
{
    const qlx::VFTriangleMesh& mesh = *mp_surface->GetMesh();
    const auto a = Topology::TorVelUtility::GetTrianglesAtBoundaryPathEnds(mesh, paths.first);
    const auto b = Topology::TorVelUtility::GetTrianglesAtBoundaryPathEnds(mesh, paths.second);
    const TrianglePair candidate(a.first, b.first);
    Wm4::Segment3<float> edge1, edge2;
    Vec3 apex1, apex2;
    if ((a.first == a.second && b.first == b.second) || !ChooseBestBorderEdges(candidate, edge1, edge2, apex1, apex2))
        return candidate;
    using Topology::TorVelUtility;
    const unsigned q1 = TorVelUtility::GetVertexOfTriangle(mesh, a.first, edge1.GetPosBegin());
    const unsigned q2 = TorVelUtility::GetVertexOfTriangle(mesh, a.first, edge1.GetPosEnd());
    const unsigned r1 = TorVelUtility::GetVertexOfTriangle(mesh, b.first, edge2.GetPosBegin());
    const unsigned r2 = TorVelUtility::GetVertexOfTriangle(mesh, b.first, edge2.GetPosEnd());
    auto where = [](const std::vector<unsigned>& path, unsigned v) {
        return size_t(std::find(path.begin(), path.end(), v) - path.begin());
    };
    const bool firstAscending = where(paths.first, q1) < where(paths.first, q2);
    const bool secondAscending = where(paths.second, r1) < where(paths.second, r2);
    if (firstAscending == secondAscending)
        return candidate;
    std::reverse(paths.second.begin(), paths.second.end());
    return TrianglePair(a.first, b.second);
}

Wm4::BezierCurve3<float>* TorVelBridge::GenerateBezierCurve(const TrianglePair& triangles,
                                                            const Wm4::Segment3<float>& edge1, const Vec3& apex1,
                                                            const Wm4::Segment3<float>& edge2, const Vec3& apex2,
                                                            bool fromStart)
{
    const qlx::VFTriangleMesh& mesh = *mp_surface->GetMesh();
    const float sigma = fromStart ? -1.0f : 1.0f;
    const Vec3 p0 = edge1.Center + edge1.Direction * (sigma * edge1.Extent);
    const Vec3 p3 = edge2.Center + edge2.Direction * (sigma * edge2.Extent);
    Vec3 tangentA, tangentB, n1, n2;
    qlx::SurfaceTools::GetTriangleFrame(mesh, triangles.first, tangentA, tangentB, n1);
    qlx::SurfaceTools::GetTriangleFrame(mesh, triangles.second, tangentA, tangentB, n2);
    Vec3 side1 = normalized(edge1.Direction.Cross(n1));
    Vec3 side2 = normalized(edge2.Direction.Cross(n2));
    if ((apex1 - p0).Dot(side1) > 0.0f)
        side1 = -side1;
    if ((apex2 - p3).Dot(side2) > 0.0f)
        side2 = -side2;
    const float length = (p3 - p0).Length();
    const Vec3 u = normalized(p3 - p0);
    const float cosHalfPi = -4.371139e-08f;
    Vec3 t1 = normalized(rodrigues(n1.Cross(u), cosHalfPi, 1.0f, 1.0f, n1));
    if (t1.Dot(u) < 0.0f)
        t1 = -t1;
    Vec3 t2 = normalized(rodrigues(n2.Cross(u), cosHalfPi, 1.0f, 1.0f, n2));
    if (t2.Dot(u) > 0.0f)
        t2 = -t2;
    auto turn = [](Vec3 t, const Vec3& side, const Vec3& n) {
        const float angle = safeAcos(side.Dot(t));
        if (std::fabs(angle) <= 1.0f)
            return t;
        float sign = side.Cross(t).Dot(n) > 0.0f ? -1.0f : 1.0f;
        if (std::fabs(angle) > 2.0f)
            sign = -sign;
        const float half = sign * angle / 2.0f;
        const float c = std::cos(half), s = std::sin(half);
        return normalized(rodrigues(n, c, s, 1.0f - c, t));
    };
    t1 = turn(t1, side1, n1);
    t2 = turn(t2, side2, n2);
    const float third = 0.333333f * length;
    const Vec3 controls[4] = {p0, p0 + t1 * third, p3 + t2 * third, p3};
    return new Wm4::BezierCurve3<float>(3, controls);
}

bool TorVelBridge::GeneratePathsForBridge(const TrianglePair& triangles, std::vector<void*>& rails)
{
    Wm4::Segment3<float> edge1, edge2;
    Vec3 apex1, apex2;
    if (!ChooseBestBorderEdges(triangles, edge1, edge2, apex1, apex2))
        return false;
    if (isCurved(m_fillType))
    {
        rails.push_back(GenerateBezierCurve(triangles, edge1, apex1, edge2, apex2, true));
        rails.push_back(GenerateBezierCurve(triangles, edge1, apex1, edge2, apex2, false));
    }
    else if (isStraight(m_fillType))
    {
        rails.push_back(new Wm4::Segment3<float>(Wm4::Segment3<float>::FromEnds(edge1.GetPosBegin(), edge2.GetPosBegin())));
        rails.push_back(new Wm4::Segment3<float>(Wm4::Segment3<float>::FromEnds(edge1.GetPosEnd(), edge2.GetPosEnd())));
    }
    return true;
}

bool TorVelBridge::TriangulateAndDeletePaths(std::vector<void*>& rails, const TrianglePair& triangles, unsigned group)
{
    if (rails.size() != 2 || !mp_surface)
    {
        DeletePaths(rails);
        return false;
    }
    qlx::VFTriangleMesh& mesh = *mp_surface->GetMesh();
    qlx::VFTriangleMesh* uv = mp_surface->GetUVLayerCount() > 0 ? mp_surface->UVLayer(0, false) : nullptr;
    void* railX = rails[0];
    void* railY = rails[1];
    float tX = GetMinTime(railX), tY = GetMinTime(railY);
    unsigned tri = triangles.first;
    std::set<unsigned> touched;
    bool ok = true;
    for (int step = 0; !(atEnd(railX, tX) && atEnd(railY, tY)); ++step)
    {
        if (step >= MaxFrontSteps)
        {
            ok = false;
            break;
        }
        const Vec3 pX = GetPosition(railX, tX), pY = GetPosition(railY, tY);
        Vec3 u = normalized(pY - pX);
        const float len = (pY - pX).Length();
        const float angX = safeAcos(u.Dot(GetTangent(railX, tX)));
        const float angY = safeAcos((-u).Dot(GetTangent(railY, tY)));
        const bool advanceX = atEnd(railY, tY) || (angX < angY && !atEnd(railX, tX));
        void* advancing = advanceX ? railX : railY;
        float& tP = advanceX ? tX : tY;
        const Vec3 p = advanceX ? pX : pY;
        const Vec3 o = advanceX ? pY : pX;
        const float angP = advanceX ? angX : angY;
        const float angO = advanceX ? angY : angX;
        const float a = std::max(kPi / 6.0f, std::min(kPi / 3.0f, angO / 2.0f));
        float newT = GetMaxTime(advancing);
        if (angP + a < kPi)
        {
            const float stepLength = len * std::sin(a) / std::sin(kPi - a - angP);
            const float s = GetLength(advancing, GetMinTime(advancing), tP);
            newT = GetTime(advancing, s + stepLength);
            // A front that makes no progress jumps to the rail's end, so the strip always ends.
            if (!(newT > tP) || GetLength(advancing, newT, GetMaxTime(advancing)) < 0.25f * stepLength)
                newT = GetMaxTime(advancing);
        }
        const bool reachesEnd = atEnd(advancing, newT);
        if (reachesEnd)
            newT = GetMaxTime(advancing);
        const Vec3 q = GetPosition(advancing, newT);

        using Topology::TorVelUtility;
        const unsigned vO = TorVelUtility::GetVertexOfTriangle(mesh, tri, o);
        const unsigned vP = TorVelUtility::GetVertexOfTriangle(mesh, tri, p);
        const unsigned uvO = uvVertex(mesh, uv, tri, vO), uvP = uvVertex(mesh, uv, tri, vP);
        unsigned vQ, uvQ = qlx::IMesh::InvalidID;
        if (reachesEnd)
        {
            vQ = TorVelUtility::GetVertexOfTriangle(mesh, triangles.second, q);
            uvQ = uvVertex(mesh, uv, triangles.second, vQ);
        }
        else
        {
            vQ = mesh.AppendVertex(q);
            if (uv && uvO != qlx::IMesh::InvalidID && uvP != qlx::IMesh::InvalidID)
                uvQ = uv->AppendVertex((uv->GetVertex(uvO) + uv->GetVertex(uvP)) * 0.5f);
        }
        bool directed = false;
        unsigned c[3];
        mesh.GetTriangle(tri, c);
        for (int k = 0; k < 3; ++k)
            if (c[k] == vO && c[(k + 1) % 3] == vP)
                directed = true;
        const unsigned corners[3] = {directed ? vQ : vO, vP, directed ? vO : vQ};
        const unsigned uvCorners[3] = {directed ? uvQ : uvO, uvP, directed ? uvO : uvQ};
        const unsigned t = mesh.AppendTriangle(corners[0], corners[1], corners[2], group);
        if (t == qlx::IMesh::InvalidID)
        {
            ok = false;
            break;
        }
        if (uv && uvCorners[0] != qlx::IMesh::InvalidID && uvCorners[1] != qlx::IMesh::InvalidID &&
            uvCorners[2] != qlx::IMesh::InvalidID)
            uv->InsertTriangle(t, uvCorners[0], uvCorners[1], uvCorners[2], group);
        touched.insert(corners, corners + 3);
        tri = t;
        tP = newT;
        if (!advanceX)
        {
            std::swap(railX, railY);
            std::swap(tX, tY);
        }
    }
    qlx::SurfaceTools::EstimateNormals(mesh, touched, 1);
    DeletePaths(rails);
    return ok;
}

bool TorVelBridge::CreateBridge(boost::shared_ptr<qlx::GSurface> surface, const TrianglePair& triangles,
                                EMeshFillType fillType, boost::shared_ptr<qlx::Material> material)
{
    if (!surface || !surface->GetMesh())
        return false;
    mp_surface = surface;
    m_fillType = fillType;
    if (!IsTrianglePairValid(triangles))
        return false;
    std::vector<void*> rails;
    if (!GeneratePathsForBridge(triangles, rails) || rails.size() != 2)
    {
        DeletePaths(rails);
        return false;
    }
    qlx::MaterialSet& materials = *surface->GetMaterials(true);
    unsigned group = 0;
    if (!material)
        qlx::SurfaceTools::FindOrCreateMaterial(materials, "", group);
    else
    {
        group = qlx::SurfaceTools::MaterialID(materials, material);
        if (group == qlx::IMesh::InvalidID)
        {
            group = materials.GetAll().empty() ? 0u : materials.GetAll().rbegin()->first + 1;
            materials.SetMaterial(group, material);
        }
    }
    return TriangulateAndDeletePaths(rails, triangles, group);
}

bool TorVelBridge::CreateBridge(boost::shared_ptr<qlx::GSurface> surface, Paths& paths, EMeshFillType fillType,
                                boost::shared_ptr<qlx::SurfaceChange>& change)
{
    if (!surface || !surface->GetMesh() || paths.first.size() < 2 || paths.second.size() < 2)
        return false;
    mp_surface = surface;
    m_fillType = fillType;
    const size_t size1 = paths.first.size(), size2 = paths.second.size();
    if (size1 + size2 == 5 || (size1 == 3 && size2 == 3))
        return false;
    const TrianglePair triangles = GetFirstTrianglePairToBridge(paths);
    unsigned group = 0;
    boost::shared_ptr<qlx::Material> material =
        qlx::SurfaceTools::FindOrCreateMaterial(*surface->GetMaterials(true), "", group);
    qlx::VFTriangleMesh& mesh = *surface->GetMesh();
    const unsigned firstNew = mesh.GetMaxTriangleID();
    if (!CreateBridge(surface, triangles, fillType, material))
        return false;
    // Recorded when the caller gave a change; the tools rebuild their display in full anyway.
    RecordNewTriangles(mesh, firstNew, change.get());
    if (paths.first.size() == 2 && paths.second.size() == 2)
        return true;
    if (!change)
    {
        change.reset(new qlx::SurfaceChange());
        RecordNewTriangles(mesh, firstNew, change.get());
    }
    auto& first = paths.first;
    auto& second = paths.second;
    first.erase(first.begin());
    second.erase(second.begin());
    if (first.size() >= 2 && !mesh.IsBoundaryEdge(first[0], first[1]))
        first.erase(first.begin());
    if (second.size() >= 2 && !mesh.IsBoundaryEdge(second[0], second[1]))
        second.erase(second.begin());
    if (first.size() == 1)
        std::swap(first, second);
    if (first.empty() || second.empty())
        return false;
    std::reverse(first.begin(), first.end());
    Topology::TorVelUtility::ExtendBoundaryPath(mesh, first, second.front());
    first.insert(first.end(), second.begin(), second.end());
    return MeshHoleFill::FillHolePartial(surface, first, fillType, change, material);
}

} // namespace Algorithm
} // namespace Zenthor
