// Face-set operations on the defect-detection polyhedron: connected groups of equally marked
// faces, vertex and edge counts of a face set, faces around a vertex or a zone, and the fill
// and pinch-merge steps of zone regrouping.
#pragma once

#include "algorithm/defects/DefectPolyhedron.h"
#include "algorithm/defects/ReMeshVerbose.h"

#include <cmath>
#include <deque>
#include <unordered_set>

namespace ReMesh {

template <class P>
class TopoUtil {
public:
    typedef typename P::Facet_handle Facet_handle;
    typedef typename P::Halfedge_handle Halfedge_handle;
    typedef typename P::Vertex_handle Vertex_handle;
    typedef std::set<Facet_handle, Less_handle> Faces;

    // Adds the start face and every face reachable from it across edges through faces with the mark.
    static void GetConnexFlagGroup(Facet_handle start, Faces& group, int mark)
    {
        std::deque<Facet_handle> queue;
        std::unordered_set<const void*> visited;
        group.insert(start);
        queue.push_back(start);
        while (!queue.empty()) {
            Facet_handle f = queue.front();
            queue.pop_front();
            visited.insert(&*f);
            Halfedge_handle h = f->halfedge();
            for (int k = 0; k < 3; ++k, h = h->next()) {
                Halfedge_handle o = h->opposite();
                if (o->is_border()) {
                    continue;
                }
                Facet_handle n = o->facet();
                if (HasMark(n, mark) && group.insert(n).second && !visited.count(&*n)) {
                    queue.push_back(n);
                }
            }
        }
    }

    static unsigned VertexCount(P&, const Faces& faces)
    {
        std::unordered_set<const void*> seen;
        for (Facet_handle f : faces) {
            Halfedge_handle h = f->halfedge();
            for (int k = 0; k < 3; ++k, h = h->next()) {
                seen.insert(&*h->vertex());
            }
        }
        return static_cast<unsigned>(seen.size());
    }

    static unsigned EdgeCount(P&, const Faces& faces)
    {
        std::unordered_set<const void*> seen;
        unsigned count = 0;
        for (Facet_handle f : faces) {
            Halfedge_handle h = f->halfedge();
            for (int k = 0; k < 3; ++k, h = h->next()) {
                if (seen.insert(&*h).second) {
                    ++count;
                    if (!h->opposite()->is_border()) {
                        seen.insert(&*h->opposite());
                    }
                }
            }
        }
        return count;
    }

    // Faces of the incoming halfedges around h's target.
    static void GetFacesAroundVertex(Halfedge_handle h, Faces& faces)
    {
        Halfedge_handle g = h;
        do {
            if (!g->is_border()) {
                faces.insert(g->facet());
            }
            g = g->next()->opposite();
        } while (g != h);
    }

    // Faces outside the zone along the border the walk follows; with edgeOnly, only faces across
    // border edges, otherwise vertex neighbours as well.
    static void GetFacesAroundZone(const Faces& zone, Faces& ring, bool edgeOnly)
    {
        Halfedge_handle start;
        bool found = false;
        for (Facet_handle f : zone) {
            Halfedge_handle h = f->halfedge();
            for (int k = 0; k < 3; ++k, h = h->next()) {
                Halfedge_handle o = h->opposite();
                if (!o->is_border() && !zone.count(o->facet())) {
                    start = h;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            return;
        }
        // Bounded walk: a zone with a non-manifold rim could otherwise turn forever.
        std::size_t guard = 0;
        const std::size_t guardLimit = 64 * (zone.size() + 8);
        Halfedge_handle c = start;
        do {
            ring.insert(c->opposite()->facet());
            Halfedge_handle g = c->opposite()->prev();
            for (;;) {
                if (++guard > guardLimit) {
                    return;
                }
                if (g->is_border() || g->opposite()->is_border()) {
                    color_text("  Border zone - skipped", 4);
                    return;
                }
                Facet_handle across = g->opposite()->facet();
                if (zone.count(across)) {
                    c = g->opposite();
                    break;
                }
                if (!edgeOnly) {
                    ring.insert(across);
                }
                g = g->opposite()->prev();
            }
        } while (c != start);
    }

    // Fills faces all of whose three neighbours carry the mark.
    static void FilterFillZone(Faces& group, int mark)
    {
        Faces candidates;
        for (Facet_handle f : group) {
            Halfedge_handle h = f->halfedge();
            for (int k = 0; k < 3; ++k, h = h->next()) {
                Halfedge_handle g = h;
                do {
                    if (!g->is_border() && !HasMark(g->facet(), mark)) {
                        candidates.insert(g->facet());
                    }
                    g = g->next()->opposite();
                } while (g != h);
            }
        }
        for (Facet_handle c : candidates) {
            int count = 0;
            Halfedge_handle h = c->halfedge();
            for (int k = 0; k < 3; ++k, h = h->next()) {
                if (!h->opposite()->is_border() && HasMark(h->opposite()->facet(), mark)) {
                    ++count;
                }
            }
            if (count == 3) {
                group.insert(c);
                SetMark(c, mark);
                Verbose(" Isolated face found : inserted in the list ");
            }
        }
    }

    // Merges the faces around vertices where the group boundary passes more than once.
    static void GroupBorderVertices(Faces& group, int mark)
    {
        Faces collected;
        for (Facet_handle f : group) {
            Halfedge_handle h = f->halfedge();
            for (int k = 0; k < 3; ++k, h = h->next()) {
                int boundaryEdges = 0;
                Halfedge_handle g = h;
                do {
                    if (!g->is_border() && !g->opposite()->is_border()
                        && HasMark(g->facet(), mark) != HasMark(g->opposite()->facet(), mark)) {
                        ++boundaryEdges;
                    }
                    g = g->next()->opposite();
                } while (g != h);
                if (boundaryEdges >= 3) {
                    g = h;
                    do {
                        if (!g->is_border() && !HasMark(g->facet(), mark)) {
                            collected.insert(g->facet());
                        }
                        g = g->next()->opposite();
                    } while (g != h);
                }
            }
        }
        if (!collected.empty()) {
            Verbose("Singular vertex border found ==> merging ");
            Verbose(" surrounding face(s): ", static_cast<int>(collected.size()));
            for (Facet_handle c : collected) {
                group.insert(c);
                SetMark(c, mark);
            }
        }
    }

    // Faces around the two corners of h's face other than h's target, except h's face.
    static void GetFaceNeighbors(Halfedge_handle h, Faces& faces)
    {
        Facet_handle own = h->facet();
        const Halfedge_handle corners[2] = {h->next(), h->next()->next()};
        for (Halfedge_handle c : corners) {
            Halfedge_handle g = c;
            do {
                if (!g->is_border() && g->facet() != own) {
                    faces.insert(g->facet());
                }
                g = g->next()->opposite();
            } while (g != c);
        }
    }
};

// Angle at g of the triangle (g, a, b), law of cosines.
template <class Point>
inline double CornerAngle(const Point& g, const Point& a, const Point& b)
{
    const double ga = CGAL::to_double(CGAL::squared_distance(g, a));
    const double gb = CGAL::to_double(CGAL::squared_distance(g, b));
    const double ab = CGAL::to_double(CGAL::squared_distance(a, b));
    return std::acos((ga + gb - ab) / (2.0 * std::sqrt(ga) * std::sqrt(gb)));
}

// True when every incoming halfedge around v has a face.
template <class VertexHandle>
inline bool IsInteriorVertex(VertexHandle v)
{
    auto h = v->halfedge();
    if (h == decltype(h)()) {
        return false;
    }
    auto g = h;
    do {
        if (g->is_border()) {
            return false;
        }
        g = g->next()->opposite();
    } while (g != h);
    return true;
}

// 2*pi minus the sum of v's corner angles.
template <class VertexHandle>
inline double AngleDefect(VertexHandle v)
{
    double sum = 0.0;
    auto h = v->halfedge();
    auto g = h;
    do {
        if (!g->is_border()) {
            sum += CornerAngle(g->vertex()->point(), g->next()->vertex()->point(), g->prev()->vertex()->point());
        }
        g = g->next()->opposite();
    } while (g != h);
    return 2.0 * M_PI - sum;
}

} // namespace ReMesh
