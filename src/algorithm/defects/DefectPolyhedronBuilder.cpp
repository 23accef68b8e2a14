#include "algorithm/defects/DefectPolyhedronBuilder.h"

#include <CGAL/Polyhedron_incremental_builder_3.h>

namespace ReMesh {

namespace {

class CellBuilder : public CGAL::Modifier_base<Polyhedron::HalfedgeDS> {
public:
    CellBuilder(const std::vector<double>& xyz, const std::vector<int>& triangles,
                const Zenthor::Objects::OctreeNodeAddress* address)
        : m_xyz(xyz), m_triangles(triangles), m_address(address)
    {
    }

    void operator()(Polyhedron::HalfedgeDS& hds) override
    {
        CGAL::Polyhedron_incremental_builder_3<Polyhedron::HalfedgeDS> builder(hds, false);
        const std::size_t vertexCount = m_xyz.size() / 3;
        builder.begin_surface(vertexCount, m_triangles.size() / 3, 0, decltype(builder)::ABSOLUTE_INDEXING);
        const std::size_t first = hds.size_of_vertices();
        for (std::size_t i = 0; i < vertexCount; ++i) {
            auto v = builder.add_vertex(Kernel::Point_3(m_xyz[3 * i], m_xyz[3 * i + 1], m_xyz[3 * i + 2]));
            v->address = m_address;
            v->index = static_cast<std::int32_t>(i);
        }
        for (std::size_t t = 0; t + 2 < m_triangles.size(); t += 3) {
            std::size_t corners[3];
            for (int k = 0; k < 3; ++k) {
                corners[k] = first + static_cast<std::size_t>(m_triangles[t + k]);
            }
            if (!builder.test_facet(corners, corners + 3)) {
                continue;
            }
            auto h = builder.add_facet(corners, corners + 3);
            if (builder.error()) {
                break;
            }
            h->facet()->address = m_address;
            h->facet()->index = static_cast<std::int32_t>(t / 3);
        }
        builder.end_surface();
        m_ok = !builder.error();
    }

    bool m_ok = false;

private:
    const std::vector<double>& m_xyz;
    const std::vector<int>& m_triangles;
    const Zenthor::Objects::OctreeNodeAddress* m_address;
};

} // namespace

bool BuildDefectPolyhedron(Polyhedron& polyhedron, const std::vector<double>& xyz, const std::vector<int>& triangles,
                           const Zenthor::Objects::OctreeNodeAddress* address)
{
    const long long vertexCount = static_cast<long long>(xyz.size() / 3);
    if (xyz.size() % 3 != 0 || triangles.size() % 3 != 0) {
        return false;
    }
    for (int index : triangles) {
        if (index < 0 || index >= vertexCount) {
            return false;
        }
    }
    CellBuilder builder(xyz, triangles, address);
    polyhedron.delegate(builder);
    return builder.m_ok;
}

} // namespace ReMesh
