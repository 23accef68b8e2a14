// Builds a CGAL polyhedron from a region mesh: coincident positions are welded, degenerate
// triangles and triangles the half-edge structure cannot take are left out, and every
// polyhedron vertex carries its absolute index. Welding distinct vertices can leave a vertex
// without a facet (all of its triangles left out) or pinch two fans into one vertex: the
// result may be a non-manifold polyhedron, which the caller has to check before using it.
// Include only where CGAL is compiled.
#pragma once

#include "objects/RawMesh.h"

#include <CGAL/Polyhedron_3.h>
#include <CGAL/Polyhedron_incremental_builder_3.h>
#include <CGAL/Simple_cartesian.h>

#include <map>
#include <set>
#include <vector>

namespace Zenthor {
namespace Algorithm {

template <class Refs, class Point>
class IndexedVertex : public CGAL::HalfedgeDS_vertex_base<Refs, CGAL::Tag_true, Point> {
    typedef CGAL::HalfedgeDS_vertex_base<Refs, CGAL::Tag_true, Point> Base;

public:
    IndexedVertex() = default;
    explicit IndexedVertex(const Point& p) : Base(p) {}
    int index = 0;
};

// A facet with a slot for its position among the facets (set by whoever walks them).
template <class Refs, class Plane>
class IndexedFacet : public CGAL::HalfedgeDS_face_base<Refs, CGAL::Tag_true, Plane> {
public:
    int index = 0;
};

struct IndexedItem : public CGAL::Polyhedron_items_3 {
    template <class Refs, class Traits>
    struct Vertex_wrapper {
        typedef IndexedVertex<Refs, typename Traits::Point_3> Vertex;
    };
    template <class Refs, class Traits>
    struct Face_wrapper {
        typedef IndexedFacet<Refs, typename Traits::Plane_3> Face;
    };
};

typedef CGAL::Simple_cartesian<double> ChartKernel;
typedef CGAL::Polyhedron_3<ChartKernel, IndexedItem> ChartPolyhedron;
typedef ChartPolyhedron::HalfedgeDS ChartHDS;
typedef ChartKernel::Point_3 ChartPoint;

struct PointLess {
    bool operator()(const ChartPoint& a, const ChartPoint& b) const
    {
        if (a.x() != b.x()) return a.x() < b.x();
        if (a.y() != b.y()) return a.y() < b.y();
        return a.z() < b.z();
    }
};

class PolyhedronROIBuilder : public CGAL::Modifier_base<ChartHDS> {
public:
    typedef CGAL::Polyhedron_incremental_builder_3<ChartHDS> Builder;
    typedef std::map<ChartPoint, int, PointLess> PositionIndex;
    typedef std::set<ChartPoint, PointLess> PositionSet;

    PolyhedronROIBuilder(Zenthor::Objects::RawMesh* mesh, PositionIndex* index, PositionSet* reused)
        : m_mesh(mesh), m_index(index), m_reused(reused)
    {
    }
    void operator()(ChartHDS& hds) override;
    ~PolyhedronROIBuilder() override = default;

    std::vector<int> AddVertices(Builder& builder, int base, Zenthor::Objects::Vector3<float>* positions,
                                 unsigned long count);
    template <typename IndexT>
    void AddFaces(Builder& builder, const std::vector<int>& mapping, const IndexT* indices, unsigned long count);

    // Polyhedron index of every source vertex of the last build.
    const std::vector<int>& lastMapping() const { return m_mapping; }
    // Source triangle of every facet of the last build, in the order the facets were made.
    const std::vector<unsigned long>& facetTriangles() const { return m_facetTriangles; }
    // The incremental builder failed in the middle of a facet: the half-linked structure was
    // rolled back, which empties the polyhedron.
    bool failed() const { return m_failed; }

private:
    Zenthor::Objects::RawMesh* m_mesh;
    PositionIndex* m_index;
    PositionSet* m_reused;
    std::vector<int> m_mapping;
    std::vector<unsigned long> m_facetTriangles;
    bool m_failed = false;
};

} // namespace Algorithm
} // namespace Zenthor
