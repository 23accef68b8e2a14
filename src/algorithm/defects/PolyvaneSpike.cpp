#include "algorithm/defects/Polyvane.h"
#include "algorithm/defects/TopoUtil.h"

#include <boost/thread/thread.hpp>

#include <cmath>
#include <map>
#include <unordered_set>

namespace ReMesh {

typedef TopoUtil<Polyhedron> Topo;

namespace {

double Distance(const Kernel::Point_3& a, const Kernel::Point_3& b)
{
    return std::sqrt(CGAL::squared_distance(a, b));
}

long long EulerCharacteristic(Polyhedron& p, const FaceSet& group)
{
    return static_cast<long long>(Topo::VertexCount(p, group)) + static_cast<long long>(group.size())
        - static_cast<long long>(Topo::EdgeCount(p, group));
}

} // namespace

double PolyvaneSpike::GaussianCost(Halfedge_handle apex, Facet_handle face, int mark)
{
    Halfedge_handle h = face->halfedge();
    if (h == Halfedge_handle()) {
        return 2.0 * M_PI;
    }
    int count = 0;
    Halfedge_handle shared;
    for (int k = 0; k < 3; ++k, h = h->next()) {
        if (!h->opposite()->is_border() && HasMark(h->opposite()->facet(), mark)) {
            ++count;
            shared = h;
        }
    }
    if (count >= 2) {
        return 0.0;
    }
    if (count == 0) {
        return 2.0 * M_PI;
    }
    const Kernel::Point_3& g = apex->vertex()->point();
    const Kernel::Point_3& b = shared->opposite()->vertex()->point();
    const Kernel::Point_3& c = shared->vertex()->point();
    const Kernel::Point_3& p = shared->next()->vertex()->point();
    return CornerAngle(g, b, p) + CornerAngle(g, p, c) - CornerAngle(g, b, c);
}

double PolyvaneSpike::AverageLength(Halfedge_handle apex, const FaceSet& zone)
{
    const Kernel::Point_3& g = apex->vertex()->point();
    double sum = 0.0;
    int count = 0;
    for (Facet_handle f : zone) {
        Halfedge_handle h = f->halfedge();
        for (int k = 0; k < 3; ++k, h = h->next()) {
            Halfedge_handle o = h->opposite();
            if (!o->is_border() && !zone.count(o->facet())) {
                sum += Distance(g, CGAL::midpoint(h->vertex()->point(), o->vertex()->point()));
                ++count;
            }
        }
    }
    return count ? sum / count : 0.0;
}

int PolyvaneSpike::GaussianGrow(Halfedge_handle apex, FaceSet& zone, int mark, double threshold, double defect)
{
    const double limit = 0.8 * threshold;
    const Kernel::Point_3& g = apex->vertex()->point();
    for (int pass = 1; pass <= 100; ++pass) {
        const double avg = AverageLength(apex, zone);
        FaceSet ring;
        Topo::GetFacesAroundZone(zone, ring, false);
        std::map<double, Facet_handle> candidates;
        for (Facet_handle f : ring) {
            double cost = GaussianCost(apex, f, mark);
            if (cost == 0.0) {
                zone.insert(f);
                SetMark(f, mark);
                continue;
            }
            if (!(limit < defect - cost)) {
                continue;
            }
            Halfedge_handle h = f->halfedge();
            double dmax = 0.0;
            for (int k = 0; k < 3; ++k, h = h->next()) {
                dmax = std::max(dmax, Distance(g, h->vertex()->point()));
            }
            if (avg > dmax) {
                candidates[cost] = f;
            } else {
                cost *= 1.0 + 0.15 * dmax / avg;
                Verbose("  Eliminated :: ", dmax);
                Verbose("    - average :: ", avg);
                if (limit < defect - cost) {
                    candidates[cost] = f;
                }
            }
        }
        for (const auto& entry : candidates) {
            if (limit < defect - entry.first) {
                zone.insert(entry.second);
                SetMark(entry.second, mark);
                defect -= entry.first;
            }
        }
        if (candidates.empty() || !(defect > limit)) {
            return 0;
        }
    }
    return 100;
}

void PolyvaneSpike::GetBoundaryEdgesAroundZone(const FaceSet& zone, std::set<Halfedge_handle, Less_handle>& edges)
{
    for (Facet_handle f : zone) {
        Halfedge_handle h = f->halfedge();
        for (int k = 0; k < 3; ++k, h = h->next()) {
            if (!h->opposite()->is_border() && !zone.count(h->opposite()->facet())) {
                edges.insert(h);
            }
        }
    }
}

double PolyvaneSpike::ConeDefect(Halfedge_handle apex, const FaceSet& zone)
{
    std::set<Halfedge_handle, Less_handle> edges;
    GetBoundaryEdgesAroundZone(zone, edges);
    const Kernel::Point_3& p = apex->vertex()->point();
    double sum = 0.0;
    for (Halfedge_handle e : edges) {
        sum += CornerAngle(p, e->opposite()->vertex()->point(), e->vertex()->point());
    }
    return 2.0 * M_PI - sum;
}

void PolyvaneSpike::GetDistanceToCenter(Halfedge_handle apex, const FaceSet& zone, double& mean,
                                        std::pair<Halfedge_handle, double>& nearest,
                                        std::pair<Halfedge_handle, double>& farthest)
{
    std::set<Halfedge_handle, Less_handle> edges;
    GetBoundaryEdgesAroundZone(zone, edges);
    const Kernel::Point_3& p = apex->vertex()->point();
    nearest = std::make_pair(Halfedge_handle(), 1e10);
    farthest = std::make_pair(Halfedge_handle(), 0.0);
    double sum = 0.0;
    for (Halfedge_handle e : edges) {
        const Halfedge_handle ends[2] = {e, e->opposite()};
        for (Halfedge_handle end : ends) {
            const double d = Distance(p, end->vertex()->point());
            if (d < nearest.second) {
                nearest = std::make_pair(end, d);
            }
            if (d > farthest.second) {
                farthest = std::make_pair(end, d);
            }
        }
        sum += Distance(p, CGAL::midpoint(e->vertex()->point(), e->opposite()->vertex()->point()));
    }
    mean = edges.empty() ? 0.0 : sum / static_cast<double>(edges.size());
}

void PolyvaneSpike::RefineZone(Halfedge_handle apex, FaceSet& zone, int mark)
{
    double mean = 0.0;
    std::pair<Halfedge_handle, double> nearest, farthest;
    GetDistanceToCenter(apex, zone, mean, nearest, farthest);
    const double f0 = farthest.second;
    for (int guard = 0; guard < 1000; ++guard) {
        if (nearest.first == Halfedge_handle() || farthest.second < nearest.second || f0 / nearest.second < 1.1) {
            return;
        }
        bool added = false;
        Halfedge_handle h = nearest.first;
        Halfedge_handle g = h;
        do {
            if (!g->is_border() && !g->opposite()->is_border() && !zone.count(g->facet())) {
                zone.insert(g->facet());
                SetMark(g->facet(), mark);
                added = true;
            }
            g = g->next()->opposite();
        } while (g != h);
        if (!added) {
            return;
        }
        const double previous = nearest.second;
        GetDistanceToCenter(apex, zone, mean, nearest, farthest);
        if (nearest.second < previous) {
            return;
        }
    }
}

unsigned PolyvaneSpike::DetectSharpVertex_Gaussian(double threshold, int mark, bool refine)
{
    unsigned count = 0;
    for (auto v = m_polyhedron.vertices_begin(); v != m_polyhedron.vertices_end(); ++v) {
        boost::this_thread::interruption_point();
        if (!IsInteriorVertex(v)) {
            continue;
        }
        const double defect = AngleDefect(v);
        if (!(defect > threshold)) {
            continue;
        }
        Halfedge_handle apex = v->halfedge();
        FaceSet zone;
        Topo::GetFacesAroundVertex(apex, zone);
        for (Facet_handle f : zone) {
            SetMark(f, mark);
        }
        GaussianGrow(apex, zone, mark, threshold, defect);
        if (refine && defect < 340.0 * M_PI / 180.0) {
            if (defect > 240.0 * M_PI / 180.0) {
                FaceSet copy = zone;
                double previous = 0.0;
                for (int guard = 0; guard < 100; ++guard) {
                    const double cone = ConeDefect(apex, copy);
                    if (previous - cone > 5.0 * M_PI / 180.0) {
                        break;
                    }
                    previous = cone;
                    zone = copy;
                    const std::size_t before = copy.size();
                    GaussianGrow(apex, copy, mark, threshold, cone);
                    if (copy.size() == before) {
                        break;
                    }
                }
            }
            RefineZone(apex, zone, mark);
        }
        ++count;
    }
    return count;
}

bool PolyvaneSpike::ComputeZoneInfos(const FaceSet& zone, Halfedge_handle& apex, double& angleDegrees)
{
    std::unordered_set<const void*> seenVertices;
    bool found = false;
    double best = 0.0;
    for (Facet_handle f : zone) {
        Halfedge_handle h = f->halfedge();
        for (int k = 0; k < 3; ++k, h = h->next()) {
            Vertex_handle v = h->vertex();
            if (!seenVertices.insert(&*v).second || !IsInteriorVertex(v)) {
                continue;
            }
            const double d = AngleDefect(v);
            if (d > 0.0 && d > best) {
                best = d;
                apex = h;
                found = true;
            }
        }
    }
    if (found) {
        angleDegrees = best * 180.0 / M_PI;
    }
    return found;
}

bool PolyvaneSpike::DetectSpikes(double angleDegrees, std::vector<SpikeZone>& zones, int zoneMark, bool refine)
{
    ClearAllMarks(m_polyhedron);
    const int candidateMark = zoneMark + 1;
    const int groupMark = zoneMark + 2;
    const unsigned count = DetectSharpVertex_Gaussian(angleDegrees / 180.0 * M_PI, candidateMark, refine);
    Verbose("  Artifact Zone(s) candidate: ", static_cast<int>(count));
    Verbose("  ReGrouping Zones .....................");
    for (auto f = m_polyhedron.facets_begin(); f != m_polyhedron.facets_end(); ++f) {
        if (!HasMark(f, candidateMark)) {
            continue;
        }
        FaceSet group;
        Topo::GetConnexFlagGroup(f, group, candidateMark);
        for (int pass = 1; pass <= m_regroupLimit; ++pass) {
            const std::size_t before = group.size();
            Topo::FilterFillZone(group, candidateMark);
            Topo::GroupBorderVertices(group, candidateMark);
            if (group.size() == before) {
                break;
            }
        }
        for (Facet_handle g : group) {
            SetMark(g, groupMark);
        }
    }
    // Disk groups refused for a tag keep their mark; they are judged once.
    std::unordered_set<const void*> judged;
    for (auto f = m_polyhedron.facets_begin(); f != m_polyhedron.facets_end(); ++f) {
        if (!HasMark(f, groupMark) || judged.count(&*f)) {
            continue;
        }
        FaceSet group;
        Topo::GetConnexFlagGroup(f, group, groupMark);
        if (EulerCharacteristic(m_polyhedron, group) == 1) {
            if (IsExcluded(group)) {
                for (Facet_handle g : group) {
                    judged.insert(&*g);
                }
                continue;
            }
            for (Facet_handle g : group) {
                SetMark(g, zoneMark);
            }
            SpikeZone zone;
            ComputeZoneInfos(group, zone.apex, zone.angle);
            zone.faces = std::move(group);
            zones.push_back(std::move(zone));
        } else {
            for (Facet_handle g : group) {
                SetMark(g, 0);
            }
        }
    }
    return !zones.empty();
}

} // namespace ReMesh
