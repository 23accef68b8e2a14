#include "algorithm/defects/Polyvane.h"
#include "algorithm/defects/TopoUtil.h"

#include <boost/thread/thread.hpp>

#include <cmath>
#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace ReMesh {

typedef TopoUtil<Polyhedron> Topo;

// ---- connected components ----

void GetConnexComponents::operator()(HalfedgeDS& hds)
{
    std::unordered_set<const void*> visited;
    for (auto v = hds.vertices_begin(); v != hds.vertices_end(); ++v) {
        if (visited.count(&*v)) {
            continue;
        }
        visited.insert(&*v);
        int count = 1;
        std::deque<Vertex_handle> queue{v};
        while (!queue.empty()) {
            Vertex_handle cur = queue.front();
            queue.pop_front();
            Halfedge_handle h = cur->halfedge();
            if (h == Halfedge_handle()) {
                continue;
            }
            Halfedge_handle g = h;
            do {
                Vertex_handle n = g->opposite()->vertex();
                if (visited.insert(&*n).second) {
                    ++count;
                    queue.push_back(n);
                }
                g = g->next()->opposite();
            } while (g != h);
        }
        if (count >= m_threshold) {
            continue;
        }
        std::vector<Facet_handle> faces;
        queue.assign(1, v);
        while (!queue.empty()) {
            Vertex_handle cur = queue.front();
            queue.pop_front();
            Halfedge_handle h = cur->halfedge();
            if (h == Halfedge_handle()) {
                continue;
            }
            Halfedge_handle g = h;
            do {
                if (!g->is_border() && !HasMark(g->facet(), m_mark)) {
                    SetMark(g->facet(), m_mark);
                    faces.push_back(g->facet());
                    queue.push_back(g->next()->vertex());
                }
                g = g->next()->opposite();
            } while (g != h);
        }
        m_components.push_back(std::move(faces));
    }
}

// ---- shared detector state ----

bool PolyvaneBase::IsExcluded(const FaceSet& faces) const
{
    if (!m_skipExcluded) {
        return false;
    }
    for (Facet_handle f : faces) {
        if (GetTag(f) == m_excludedTag) {
            return true;
        }
    }
    return false;
}

bool PolyvaneBase::DetectSmallComponents(double ratio, std::vector<DefectZone>& zones)
{
    if (!(ratio >= 0.0) || ratio >= 0.5) {
        return false;
    }
    const int threshold = static_cast<int>(static_cast<double>(m_polyhedron.size_of_vertices()) * ratio);
    Verbose("Detecting small connex components, less than ", ratio);
    Verbose(" * mesh vertices = ", threshold);
    GetConnexComponents components(3, threshold);
    m_polyhedron.delegate(components);
    for (auto& component : components.m_components) {
        if (static_cast<long long>(component.size()) >= threshold) {
            continue;
        }
        DefectZone zone;
        zone.faces.insert(component.begin(), component.end());
        if (IsExcluded(zone.faces)) {
            continue;
        }
        zones.push_back(std::move(zone));
    }
    return true;
}

// ---- hole loops ----

bool PolyvaneHole::DetectHoles(int tag, std::vector<std::vector<Halfedge_handle>>& holes,
                               std::vector<std::vector<Halfedge_handle>>& excludedHoles)
{
    m_excludedTag = tag;
    m_polyhedron.normalize_border();
    std::unordered_set<const void*> visited;
    for (auto h = m_polyhedron.border_halfedges_begin(); h != m_polyhedron.halfedges_end(); ++h) {
        if (visited.count(&*h)) {
            continue;
        }
        Halfedge_handle start;
        if (h->is_border()) {
            start = h;
        } else if (h->opposite()->is_border()) {
            start = h->opposite();
        } else {
            continue;
        }
        std::vector<Halfedge_handle> loop;
        bool excluded = false;
        Halfedge_handle c = start;
        do {
            if (c->is_border()) {
                loop.push_back(c);
            } else {
                color_text("DetectHoles::Border error !!!! ", 4);
            }
            if (!c->opposite()->is_border() && GetTag(c->opposite()->facet()) == m_excludedTag) {
                excluded = true;
            }
            visited.insert(&*c);
            visited.insert(&*c->opposite());
            c = c->next();
        } while (c != Halfedge_handle() && c != start);
        Verbose("Hole (nb edges) :  ", static_cast<int>(loop.size()));
        (excluded ? excludedHoles : holes).push_back(std::move(loop));
    }
    Verbose("Hole(s) detected :  ", static_cast<int>(holes.size()));
    return true;
}

// ---- zone regrouping ----

namespace {

// Fill and pinch-merge passes until the group stops growing; returns the last pass number.
int RegroupPasses(FaceSet& group, int mark, int limit)
{
    int pass = 1;
    for (;; ++pass) {
        const std::size_t before = group.size();
        Topo::FilterFillZone(group, mark);
        Topo::GroupBorderVertices(group, mark);
        if (group.size() == before || pass >= limit) {
            break;
        }
    }
    return pass;
}

} // namespace

void PolyvaneBase::RegroupFlaggedZone(int mark, FaceSet& regrouped)
{
    // A face already gathered into a finished group does not start another one: the group it
    // would give is the one already collected, and re-walking it for every face is quadratic.
    for (auto f = m_polyhedron.facets_begin(); f != m_polyhedron.facets_end(); ++f) {
        if (!HasMark(f, mark) || regrouped.count(f)) {
            continue;
        }
        FaceSet group;
        Topo::GetConnexFlagGroup(f, group, mark);
        const int pass = RegroupPasses(group, mark, m_regroupLimit);
        if (pass == m_regroupLimit) {
            color_text("WARNING : MAX LOOP has been reached !!!", 4);
        }
        regrouped.insert(group.begin(), group.end());
    }
}

bool PolyvaneBase::GetConnexZones(int mark, std::vector<DefectZone>& zones, int newMark)
{
    FaceSet regrouped;
    RegroupFlaggedZone(mark, regrouped);
    for (Facet_handle f : regrouped) {
        if (!HasMark(f, mark)) {
            continue;
        }
        DefectZone zone;
        Topo::GetConnexFlagGroup(f, zone.faces, mark);
        for (Facet_handle g : zone.faces) {
            SetMark(g, newMark);
        }
        zones.push_back(std::move(zone));
    }
    return true;
}

// ---- tunnels ----

namespace {

Kernel::Vector_3 HalfedgeNormal(Halfedge_handle h)
{
    const Kernel::Point_3& s = h->opposite()->vertex()->point();
    const Kernel::Vector_3 n = CGAL::cross_product(h->vertex()->point() - s, h->next()->vertex()->point() - s);
    const double len = std::sqrt(n.squared_length());
    return len > 0.0 ? n / len : n;
}

double DihedralMeasure(Halfedge_handle h)
{
    return HalfedgeNormal(h) * HalfedgeNormal(h->opposite());
}

bool TouchesBorder(Facet_handle f)
{
    Halfedge_handle h = f->halfedge();
    for (int k = 0; k < 3; ++k, h = h->next()) {
        if (h->opposite()->is_border()) {
            return true;
        }
    }
    return false;
}

} // namespace

bool PolyvaneBridge::FlagSharpZone(double angleDegrees, int mark)
{
    const double c = std::cos(angleDegrees / 180.0 * M_PI);
    int count = 0;
    for (auto q = m_polyhedron.halfedges_begin(); q != m_polyhedron.halfedges_end(); ++q) {
        boost::this_thread::interruption_point();
        Halfedge_handle o = q->opposite();
        if (q->is_border() || o->is_border() || q->next()->opposite()->is_border()
            || q->prev()->opposite()->is_border()) {
            continue;
        }
        if (!(c > DihedralMeasure(q))) {
            continue;
        }
        FaceSet neighbours;
        Topo::GetFaceNeighbors(q, neighbours);
        Topo::GetFaceNeighbors(o, neighbours);
        bool border = false;
        for (Facet_handle f : neighbours) {
            if (TouchesBorder(f)) {
                border = true;
                break;
            }
        }
        if (border) {
            continue;
        }
        SetMark(q->facet(), mark);
        SetMark(o->facet(), mark);
        const Kernel::Point_3& a = q->vertex()->point();
        const Kernel::Point_3& b = o->vertex()->point();
        const Kernel::Point_3 mid = CGAL::midpoint(a, b);
        const double r2 = 1.02 * CGAL::squared_distance(a, b) / 4.0;
        for (Facet_handle f : neighbours) {
            if (HasMark(f, mark)) {
                continue;
            }
            Halfedge_handle h = f->halfedge();
            const Kernel::Point_3& p0 = h->vertex()->point();
            const Kernel::Point_3& p1 = h->next()->vertex()->point();
            const Kernel::Point_3& p2 = h->next()->next()->vertex()->point();
            bool inside = CGAL::squared_distance(CGAL::centroid(p0, p1, p2), mid) < r2
                || CGAL::squared_distance(p0, mid) < r2 || CGAL::squared_distance(p1, mid) < r2
                || CGAL::squared_distance(p2, mid) < r2;
            if (inside) {
                SetMark(f, mark);
            }
        }
        ++count;
    }
    Verbose("  Artifact sharp Zone(s) candidate: ", count);
    return true;
}

void PolyvaneBridge::RegroupFlaggedZone(int mark)
{
    const int working = mark + 1;
    for (auto f = m_polyhedron.facets_begin(); f != m_polyhedron.facets_end(); ++f) {
        if (HasMark(f, mark)) {
            SetMark(f, working);
        }
    }
    for (auto f = m_polyhedron.facets_begin(); f != m_polyhedron.facets_end(); ++f) {
        if (!HasMark(f, working)) {
            continue;
        }
        FaceSet group;
        int pass = 1;
        for (;; ++pass) {
            boost::this_thread::interruption_point();
            const std::size_t before = group.size();
            Topo::GetConnexFlagGroup(f, group, working);
            Topo::FilterFillZone(group, working);
            Topo::GroupBorderVertices(group, working);
            if (group.size() == before || pass >= m_regroupLimit) {
                break;
            }
        }
        for (Facet_handle g : group) {
            SetMark(g, mark);
        }
        if (pass == m_regroupLimit) {
            color_text("WARNING : MAX LOOP has been reached !!!", 4);
        }
    }
}

void PolyvaneBridge::ComputeZoneInfos(const FaceSet& zone, double& angleDegrees)
{
    double smallest = 1.0;
    for (Facet_handle f : zone) {
        Halfedge_handle h = f->halfedge();
        for (int k = 0; k < 3; ++k, h = h->next()) {
            const double d = DihedralMeasure(h);
            if (d < smallest) {
                smallest = d;
            }
        }
    }
    angleDegrees = std::acos(std::max(-1.0, std::min(1.0, smallest))) * 180.0 / M_PI;
}

int PolyvaneBridge::DetectSharpBridges(double angleDegrees, std::vector<BridgeZone>& zones)
{
    ClearAllMarks(m_polyhedron);
    FlagSharpZone(angleDegrees, 55);
    Verbose("  Filtering & ReGrouping Zones .....................");
    RegroupFlaggedZone(55);
    Verbose("  Filtering Zones .....................");
    for (auto f = m_polyhedron.facets_begin(); f != m_polyhedron.facets_end(); ++f) {
        if (!HasMark(f, 55)) {
            continue;
        }
        FaceSet group;
        Topo::GetConnexFlagGroup(f, group, 55);
        const long long chi = static_cast<long long>(Topo::VertexCount(m_polyhedron, group))
            + static_cast<long long>(group.size()) - static_cast<long long>(Topo::EdgeCount(m_polyhedron, group));
        int newMark = 1;
        bool zone = false;
        if (chi == 0) {
            newMark = 2;
            zone = true;
        } else if (chi == 1) {
            newMark = 0;
        } else {
            zone = chi < 0;
        }
        for (Facet_handle g : group) {
            SetMark(g, newMark);
        }
        if (!zone || IsExcluded(group)) {
            continue;
        }
        BridgeZone bridge;
        ComputeZoneInfos(group, bridge.angle);
        bridge.faces = std::move(group);
        zones.push_back(std::move(bridge));
    }
    return static_cast<int>(zones.size());
}

} // namespace ReMesh
