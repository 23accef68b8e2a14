// Flat-region and plane detection on the defect-detection polyhedron: regions of zero angle
// defect are grown around flat vertices and turned into coplanar, disc-shaped plane zones.
#pragma once

#include "algorithm/defects/TopoUtil.h"
#include "objects/Vector.h"

#include <cmath>
#include <map>
#include <unordered_set>
#include <vector>

namespace Zenthor {
namespace Algorithm {

template <class P>
class DetectPrimitives {
public:
    typedef typename P::Facet_handle Facet_handle;
    typedef typename P::Halfedge_handle Halfedge_handle;
    typedef typename P::Traits::Kernel::Point_3 Point;
    typedef std::set<Facet_handle, ReMesh::Less_handle> Faces;
    typedef ReMesh::TopoUtil<P> Topo;

    explicit DetectPrimitives(P& polyhedron, int unused0 = -1, int excludedTag = -1, bool skipExcluded = false,
                              int unused1 = 50, int unused2 = 50, double tolerance = 1e-6)
        : m_polyhedron(polyhedron), m_unused0(unused0), m_excludedTag(excludedTag), m_skipExcluded(skipExcluded),
          m_unused1(unused1), m_unused2(unused2), m_tolerance(tolerance)
    {
    }

    // Grows a flat region around every vertex of zero angle defect; returns the seed count.
    int DetectRegion_Gaussian(int mark)
    {
        int count = 0;
        for (auto v = m_polyhedron.vertices_begin(); v != m_polyhedron.vertices_end(); ++v) {
            if (!ReMesh::IsInteriorVertex(v)) {
                continue;
            }
            const double curvature = ReMesh::AngleDefect(v);
            if (!(std::fabs(curvature) <= m_tolerance)) {
                continue;
            }
            Faces zone;
            Topo::GetFacesAroundVertex(v->halfedge(), zone);
            for (Facet_handle f : zone) {
                ReMesh::SetMark(f, mark);
            }
            GaussianGrow(curvature, v->halfedge(), zone, mark);
            ++count;
        }
        return count;
    }

    void GaussianGrow(double curvature, Halfedge_handle seed, Faces& zone, int mark)
    {
        for (int pass = 0; pass < 100; ++pass) {
            Faces ring;
            Topo::GetFacesAroundZone(zone, ring, false);
            if (ring.empty()) {
                return;
            }
            std::map<double, Facet_handle> table;
            for (Facet_handle f : ring) {
                const double cost = GaussianCost(seed, f, mark);
                if (cost == 0.0) {
                    zone.insert(f);
                    ReMesh::SetMark(f, mark);
                } else if (std::fabs(curvature - cost) <= m_tolerance) {
                    table[cost] = f;
                }
            }
            if (table.empty()) {
                return;
            }
            for (const auto& entry : table) {
                if (std::fabs(curvature - entry.first) <= m_tolerance) {
                    zone.insert(entry.second);
                    ReMesh::SetMark(entry.second, mark);
                    curvature -= entry.first;
                }
            }
            if (std::fabs(curvature) > m_tolerance) {
                return;
            }
        }
    }

    double GaussianCost(Halfedge_handle seed, Facet_handle face, int mark)
    {
        const Point& g = seed->vertex()->point();
        int count = 0;
        Halfedge_handle r;
        Halfedge_handle h = face->halfedge();
        for (int k = 0; k < 3; ++k, h = h->next()) {
            if (!h->opposite()->is_border() && ReMesh::HasMark(h->opposite()->facet(), mark)) {
                ++count;
                r = h;
            }
        }
        if (count > 1) {
            return 0.0;
        }
        if (count == 0) {
            return 2.0 * M_PI;
        }
        const Point& d = r->vertex()->point();
        const Point& s = r->next()->next()->vertex()->point();
        const Point& v = r->next()->vertex()->point();
        return ReMesh::CornerAngle(g, v, d) + ReMesh::CornerAngle(g, s, v) - ReMesh::CornerAngle(g, d, s);
    }

protected:
    P& m_polyhedron;
    int m_unused0;
    int m_excludedTag;
    bool m_skipExcluded;
    int m_unused1;
    int m_unused2;
    double m_tolerance;
};

template <class P>
class DetectPlane : public DetectPrimitives<P> {
public:
    typedef DetectPrimitives<P> Base;
    typedef typename Base::Facet_handle Facet_handle;
    typedef typename Base::Halfedge_handle Halfedge_handle;
    typedef typename Base::Faces Faces;
    typedef typename Base::Topo Topo;
    typedef typename P::Traits::Kernel::Vector_3 Vector;

    struct PlaneZone {
        Faces faces;
        bool flag = false;
        Halfedge_handle halfedge;
        double normal[3] = {0, 0, 0};
    };

    using Base::Base;

    // (A - W) x (B - W), normalised, for the corners A, B, W of the face from its halfedge.
    static Vector TriangleNormal(Facet_handle f)
    {
        Halfedge_handle h = f->halfedge();
        const auto& a = h->vertex()->point();
        const auto& b = h->next()->vertex()->point();
        const auto& w = h->next()->next()->vertex()->point();
        const Vector n = CGAL::cross_product(a - w, b - w);
        const double len = std::sqrt(n.squared_length());
        return len > 0.0 ? n / len : n;
    }

    bool DetectMajorPlane(std::vector<PlaneZone>& zones)
    {
        P& poly = this->m_polyhedron;
        const double tol = this->m_tolerance;
        ReMesh::ClearAllMarks(poly);
        const int seeds = this->DetectRegion_Gaussian(1);
        ReMesh::Verbose("  Artifact Zone(s) candidate: ", seeds);
        ReMesh::Verbose("  ReGrouping Zones .....................");

        std::size_t best = 0;
        // Faces of a group too small to win keep their mark and would give the same group again.
        std::unordered_set<const void*> settled;
        for (auto f = poly.facets_begin(); f != poly.facets_end(); ++f) {
            if (!ReMesh::HasMark(f, 1) || settled.count(&*f)) {
                continue;
            }
            Faces group;
            Topo::GetConnexFlagGroup(f, group, 1);
            if (group.size() <= best) {
                for (Facet_handle g : group) {
                    settled.insert(&*g);
                }
                continue;
            }
            const Vector ref = TriangleNormal(*group.begin());
            Faces planar;
            for (Facet_handle g : group) {
                if (std::fabs(1.0 - ref * TriangleNormal(g)) <= tol) {
                    planar.insert(g);
                }
            }
            const bool wins = planar.size() > best;
            for (Facet_handle g : planar) {
                ReMesh::SetMark(g, wins ? 2 : 0);
            }
            if (wins) {
                best = planar.size();
            }
        }

        std::unordered_set<const void*> kept;
        for (auto f = poly.facets_begin(); f != poly.facets_end(); ++f) {
            if (!ReMesh::HasMark(f, 2) || kept.count(&*f)) {
                continue;
            }
            Faces group;
            Topo::GetConnexFlagGroup(f, group, 2);
            const long long chi = static_cast<long long>(Topo::VertexCount(poly, group))
                - static_cast<long long>(Topo::EdgeCount(poly, group)) + static_cast<long long>(group.size());
            if (chi != 1) {
                for (Facet_handle g : group) {
                    ReMesh::SetMark(g, 0);
                }
                continue;
            }
            bool excluded = false;
            if (this->m_skipExcluded) {
                for (Facet_handle g : group) {
                    excluded = excluded || ReMesh::GetTag(g) == this->m_excludedTag;
                }
            }
            if (excluded) {
                for (Facet_handle g : group) {
                    kept.insert(&*g);
                }
                continue;
            }
            for (Facet_handle g : group) {
                ReMesh::SetMark(g, 0);
            }
            PlaneZone zone;
            Facet_handle first = *group.begin();
            zone.halfedge = first->halfedge();
            const Vector n = TriangleNormal(first);
            zone.normal[0] = n.x();
            zone.normal[1] = n.y();
            zone.normal[2] = n.z();
            zone.faces = std::move(group);
            zones.push_back(std::move(zone));
        }
        return !zones.empty();
    }
};

class MeshPrimitivesDetection {
public:
    // Normal of the largest disc-shaped plane facing -direction (within 1.047 rad); normal is
    // left unchanged when there is none.
    static void GetMajorPlaneNormal(ReMesh::Polyhedron& polyhedron, Objects::Vector3<double>& normal,
                                    Objects::Vector3<double> direction);
};

} // namespace Algorithm
} // namespace Zenthor
