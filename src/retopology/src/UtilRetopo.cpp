#include "retopology/include/UtilRetopo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "retopology/include/RegionInfo.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"

using kxGeom::BlindData;
using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;
using kxLinear::Point;
using kxLinear::Vector;
using Retopo::VertexOrigin;
using Retopo::VertexOriginList;

RegionInfo* RegionInfo::getRegionInfo()
{
    static RegionInfo* s_regionInfo = new RegionInfo(); // lives until the process ends
    return s_regionInfo;
}

void RegionInfo::reset()
{
    const double big = 3.4028234663852886e38;
    m_problematicPoint = Point(big, big, big);
    m_endPoint = Point(big, big, big);
    m_points.clear();
}

void setVertexOrigin(TopoMeshVertex v, void* list) { v.data(10) = BlindData(list); }
void* getVertexOrigin(TopoMeshVertex v) { return v.data(10).as<void*>(); }

bool hasVertexOrigin(TopoMeshVertex v)
{
    if (v.data(10).kind() != BlindData::Pointer) return false;
    auto* list = static_cast<VertexOriginList*>(v.data(10).as<void*>());
    return list && list->size() > 0;
}

namespace {
VertexOriginList* originsOf(TopoMeshVertex v)
{
    if (v.data(10).kind() != BlindData::Pointer) return nullptr;
    return static_cast<VertexOriginList*>(v.data(10).as<void*>());
}

Vector unit(const Vector& v) { return kxLinear::Normal(v); }
} // namespace

void setVertexOrigin(TopoMeshVertex v, TopoMeshVertex a, TopoMeshVertex b)
{
    VertexOriginList* la = originsOf(a);
    VertexOriginList* lb = originsOf(b);
    if (!la || !lb) return;
    const Point pv = v.point(), pa = a.point(), pb = b.point();
    const Vector u = pv - pa, w = pb - pa;
    bool collinear = true;
    if (u.length() >= 1e-6) {
        if (w.length() < 1e-6) {
            RetopoLog::logInfo("vb.length() = %lf\n", w.length());
            collinear = false;
        } else {
            const double k = unit(u) * unit(w);
            if (!(std::fabs(k - 1) < 1.523e-4 && w.length() + 1e-6 >= u.length())) {
                RetopoLog::logInfo("angle = %lf\n", std::acos(kxLinear::clamp(k, -1.0, 1.0)));
                collinear = false;
            }
        }
    }
    if (!collinear) {
        RegionInfo* info = RegionInfo::getRegionInfo();
        info->m_problematicPoint = pv;
        info->m_endPoint = pa;
        info->m_points.push_back(pb);
        RetopoLog::logInfo("setVertexOrigin should input colinear vertices!\n");
    }
    const double ab = (pa - pb).length();
    const double s = static_cast<float>(ab > 0 ? (pa - pv).length() / ab : 0.0);
    auto* list = new VertexOriginList();
    for (const VertexOrigin& ra : *la)
        for (const VertexOrigin& rb : *lb) {
            if (ra.face != rb.face) continue;
            VertexOrigin r;
            r.face = ra.face;
            r.u = (1 - s) * ra.u + s * rb.u;
            r.v = (1 - s) * ra.v + s * rb.v;
            r.x = (1 - s) * ra.x + s * rb.x;
            r.y = (1 - s) * ra.y + s * rb.y;
            r.z = (1 - s) * ra.z + s * rb.z;
            r.marked = ra.marked && rb.marked;
            list->push_back(r);
        }
    setVertexOrigin(v, list);
}

void setVertexOrigin(TopoMeshVertex v, TopoMeshVertex a, TopoMeshVertex b, TopoMeshVertex c)
{
    VertexOriginList* la = originsOf(a);
    VertexOriginList* lb = originsOf(b);
    VertexOriginList* lc = originsOf(c);
    if (!la || !lb || !lc || la->empty() || lb->empty() || lc->empty()) return;
    for (const VertexOrigin& ra : *la) {
        auto rb = std::find_if(lb->begin(), lb->end(), [&](const VertexOrigin& r) { return r.face == ra.face; });
        auto rc = std::find_if(lc->begin(), lc->end(), [&](const VertexOrigin& r) { return r.face == ra.face; });
        if (rb == lb->end() || rc == lc->end()) continue;
        auto* list = new VertexOriginList();
        VertexOrigin r;
        r.face = ra.face;
        r.u = (ra.u + rb->u + rc->u) / 3;
        r.v = (ra.v + rb->v + rc->v) / 3;
        r.x = (ra.x + rb->x + rc->x) / 3;
        r.y = (ra.y + rb->y + rc->y) / 3;
        r.z = (ra.z + rb->z + rc->z) / 3;
        r.marked = false;
        list->push_back(r);
        setVertexOrigin(v, list);
        return;
    }
}

int directionSoS(TopoMeshVertex& a, TopoMeshVertex& b)
{
    if (a == b) return 0;
    const float sa = getVertexScalar(a), sb = getVertexScalar(b);
    if (static_cast<double>(sa) > static_cast<double>(sb) + 1e-6) return 1;
    if (sb - 1e-6f > sa) return -1;
    return a < b ? -1 : 1;
}

bool integralLineInFace(TopoMeshFace, TopoMeshEdge e, Vector d, Point& x)
{
    if (d.lengthSquared() < 1e-12) return false;
    const Point R = e.prevInFace().origin().point();
    const Point P0 = e.origin().point(), P1 = e.dest().point();
    const Vector w = kxLinear::cross(P1 - P0, d);
    if (w.lengthSquared() < 1e-12) return false;
    const double t = -(kxLinear::cross(P0 - R, d) * w) / w.lengthSquared();
    if (!(t >= 0 && t <= 1)) return false;
    x = P0 + (P1 - P0) * t;
    return (x - R) * d > 1e-6;
}

bool integralLineInFace(TopoMeshFace, TopoMeshEdge e, kxGeom::TopoMeshCoord start, Vector d, Point& x, TopoMeshEdge& exit)
{
    exit = TopoMeshEdge();
    if (d.lengthSquared() < 1e-12) return false;
    const Point S = start.evaluate();
    const TopoMeshEdge sides[2] = {e.prevInFace(), e.nextInFace()};
    for (const TopoMeshEdge& side : sides) {
        const Point Q0 = side.origin().point(), Q1 = side.dest().point();
        const Vector w = kxLinear::cross(Q1 - Q0, d);
        if (!(w.lengthSquared() > 1e-12)) continue;
        const double t = -(kxLinear::cross(Q0 - S, d) * w) / w.lengthSquared();
        if (!(t >= 0 && t <= 1)) continue;
        x = Q0 + (Q1 - Q0) * t;
        if ((x - S) * d > 1e-6) {
            exit = side;
            return true;
        }
    }
    return false;
}

bool EstimateQuantiles(int n, float* data, int m, float* quantiles)
{
    if (!data || !quantiles || n <= 0 || m <= 0) return false;
    std::vector<float> values(data, data + n);
    std::sort(values.begin(), values.end());
    for (int i = 0; i < m; ++i) {
        const float order = static_cast<float>(i + 1) / static_cast<float>(m + 1);
        // Linear interpolation between order statistics (position order * (n - 1)).
        const double position = static_cast<double>(order) * (n - 1);
        const int lo = static_cast<int>(std::floor(position));
        const int hi = std::min(lo + 1, n - 1);
        const double frac = position - lo;
        quantiles[i] = static_cast<float>(values[lo] + frac * (values[hi] - values[lo]));
    }
    RetopoLog::logInfo("Number of values : %d\n\n", n);
    RetopoLog::logInfo("Quantiles of the observations for data:\n   ");
    for (int i = 1; i <= m; ++i) RetopoLog::logInfo("Q%i     ", i);
    RetopoLog::logInfo("\n");
    for (int i = 0; i < m; ++i) RetopoLog::logInfo("%.3f ", quantiles[i]);
    RetopoLog::logInfo("\n");
    return true;
}
