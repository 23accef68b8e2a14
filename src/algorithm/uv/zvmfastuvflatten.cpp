// The only translation unit of the UV mapper that compiles CGAL.
#define CGAL_EIGEN3_ENABLED 1

#include "algorithm/uv/zvmPolyhedronROIBuilder.h"
#include "algorithm/uv/rgconfig.h"
#include "algorithm/uv/zvmfastuvunwrapper.h"

#include <CGAL/boost/graph/Seam_mesh.h>
#include <CGAL/Surface_mesh_parameterization/Error_code.h>
#include <CGAL/Surface_mesh_parameterization/LSCM_parameterizer_3.h>
#include <CGAL/Surface_mesh_parameterization/Two_vertices_parameterizer_3.h>
#include <CGAL/Surface_mesh_parameterization/parameterize.h>
#include <boost/property_map/property_map.hpp>
#include <boost/unordered_map.hpp>

#include <cmath>
#include <iostream>
#include <set>
#include <vector>
#include <string>

namespace Zenthor {
namespace Algorithm {

namespace SMP = CGAL::Surface_mesh_parameterization;
using Zenthor::Objects::RawMesh;

void PolyhedronROIBuilder::operator()(ChartHDS& hds)
{
    if (!m_mesh || m_mesh->positionsSize() == 0 || m_mesh->indicesSize() == 0 || !m_index) return;
    Builder builder(hds, false);
    const int base = static_cast<int>(hds.size_of_vertices());
    builder.begin_surface(m_mesh->positionsSize(), m_mesh->indicesSize() / 3, 0, Builder::ABSOLUTE_INDEXING);
    m_mapping = AddVertices(builder, base, m_mesh->positionsData(), m_mesh->positionsSize());
    if (m_mesh->indexType() != Zenthor::Objects::MeshIndexType16) {
        AddFaces(builder, m_mapping, static_cast<const unsigned int*>(m_mesh->indicesData()), m_mesh->indicesSize());
    } else {
        AddFaces(builder, m_mapping, static_cast<const unsigned short*>(m_mesh->indicesData()), m_mesh->indicesSize());
    }
    if (builder.error()) {
        // A facet left half-linked would corrupt every later walk of the structure.
        builder.rollback();
        m_failed = true;
        return;
    }
    builder.end_surface();
}

std::vector<int> PolyhedronROIBuilder::AddVertices(Builder& builder, int base, Zenthor::Objects::Vector3<float>* positions,
                                                   unsigned long count)
{
    std::vector<int> mapping(count, -1);
    int reusedCount = 0;
    for (unsigned long i = 0; i < count; ++i) {
        const ChartPoint p(positions[i].x, positions[i].y, positions[i].z);
        auto it = m_index->find(p);
        if (it != m_index->end()) {
            mapping[i] = it->second;
            ++reusedCount;
            if (it->second < base && m_reused) m_reused->insert(p);
            continue;
        }
        const int g = static_cast<int>(i) + base - reusedCount;
        m_index->emplace(p, g);
        ChartHDS::Vertex_handle v = builder.add_vertex(p);
        v->index = g;
        mapping[i] = g;
    }
    return mapping;
}

template <typename IndexT>
void PolyhedronROIBuilder::AddFaces(Builder& builder, const std::vector<int>& mapping, const IndexT* indices,
                                    unsigned long count)
{
    if (!indices) return;
    for (unsigned long i = 0; i + 2 < count; i += 3) {
        int corner[3];
        bool inRange = true;
        for (int k = 0; k < 3; ++k) {
            const unsigned long source = static_cast<unsigned long>(indices[i + k]);
            if (source >= mapping.size()) {
                inRange = false;
                break;
            }
            corner[k] = mapping[source];
        }
        if (!inRange) continue;
        if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2]) continue;
        std::vector<std::size_t> cycle{static_cast<std::size_t>(corner[0]), static_cast<std::size_t>(corner[1]),
                                       static_cast<std::size_t>(corner[2]), static_cast<std::size_t>(corner[0])};
        if (!builder.test_facet_indices(cycle)) continue;
        builder.add_facet(cycle.begin(), cycle.end() - 1);
        m_facetTriangles.push_back(i / 3);
        if (builder.error()) return;
    }
}

template void PolyhedronROIBuilder::AddFaces<unsigned short>(Builder&, const std::vector<int>&, const unsigned short*,
                                                             unsigned long);
template void PolyhedronROIBuilder::AddFaces<unsigned int>(Builder&, const std::vector<int>&, const unsigned int*,
                                                           unsigned long);

namespace {

typedef boost::graph_traits<ChartPolyhedron>::halfedge_descriptor PolyHalfedge;
typedef boost::graph_traits<ChartPolyhedron>::vertex_descriptor PolyVertex;
typedef boost::graph_traits<ChartPolyhedron>::edge_descriptor PolyEdge;
typedef ChartKernel::Point_2 ChartPoint2;

void report(const std::string& text)
{
    std::cout << text << std::endl;
    rgDebugPrint(text + "\n");
}

// Groups of facets joined through shared edges, counted by a walk over the facets' indices.
int countComponents(ChartPolyhedron& poly)
{
    int n = 0;
    for (auto f = poly.facets_begin(); f != poly.facets_end(); ++f) f->index = n++;
    std::vector<char> reached(static_cast<std::size_t>(n), 0);
    std::vector<ChartPolyhedron::Facet_handle> pending;
    int components = 0;
    for (auto f = poly.facets_begin(); f != poly.facets_end(); ++f) {
        if (reached[f->index]) continue;
        ++components;
        reached[f->index] = 1;
        pending.assign(1, f);
        while (!pending.empty()) {
            const ChartPolyhedron::Facet_handle g = pending.back();
            pending.pop_back();
            auto h = g->facet_begin();
            const auto end = h;
            do {
                const auto across = h->opposite();
                if (!across->is_border()) {
                    const ChartPolyhedron::Facet_handle next = across->facet();
                    if (!reached[next->index]) {
                        reached[next->index] = 1;
                        pending.push_back(next);
                    }
                }
            } while (++h != end);
        }
    }
    return components;
}

// Every vertex has a facet, and the facets round it form one fan: circulating round the
// vertex reaches every halfedge that ends there, and at most one of them is a border. Welded
// positions can break this (a vertex whose triangles were all left out, two fans pinched
// together), and the parameterisation indexes and walks vertices on that assumption.
bool ManifoldVertices(ChartPolyhedron& poly)
{
    // Vertex indices of a fresh polyhedron run from 0 in creation order.
    const std::size_t n = poly.size_of_vertices();
    std::vector<std::size_t> incoming(n, 0), borders(n, 0);
    for (auto h = poly.halfedges_begin(); h != poly.halfedges_end(); ++h) {
        const int v = h->vertex()->index;
        if (v < 0 || static_cast<std::size_t>(v) >= n) return false;
        ++incoming[static_cast<std::size_t>(v)];
        if (h->is_border() && ++borders[static_cast<std::size_t>(v)] > 1) return false;
    }
    for (auto v = poly.vertices_begin(); v != poly.vertices_end(); ++v) {
        if (v->index < 0 || static_cast<std::size_t>(v->index) >= n || v->halfedge() == PolyHalfedge()) return false;
        const std::size_t expected = incoming[static_cast<std::size_t>(v->index)];
        if (expected == 0) return false;
        std::size_t around = 0;
        auto c = v->vertex_begin();
        const auto start = c;
        do {
            if (++around > expected) return false;
        } while (++c != start);
        if (around != expected) return false;
    }
    return true;
}

struct Features {
    int components = 0;
    int borders = 0;
    int genus = 0;
    PolyHalfedge longestBorder;
};

Features extractFeatures(ChartPolyhedron& poly)
{
    Features f;
    std::set<PolyHalfedge> seen;
    double longest = -1.0;
    for (auto h = poly.halfedges_begin(); h != poly.halfedges_end(); ++h) {
        if (!h->is_border() || seen.count(h)) continue;
        ++f.borders;
        double length = 0.0;
        PolyHalfedge start = h, cur = h;
        do {
            seen.insert(cur);
            length += std::sqrt(CGAL::squared_distance(cur->vertex()->point(), cur->opposite()->vertex()->point()));
            cur = cur->next();
        } while (cur != start);
        if (length > longest) {
            longest = length;
            f.longestBorder = start;
        }
    }
    f.components = countComponents(poly);
    const long long K = f.components, E = static_cast<long long>(poly.size_of_halfedges() / 2),
                    B = f.borders, V = static_cast<long long>(poly.size_of_vertices()),
                    F = static_cast<long long>(poly.size_of_facets());
    f.genus = static_cast<int>((2 * K + E - B - V - F) / 2);
    return f;
}

// The UVs of every facet turn the same way, and none is flat: the flattening folds nothing
// over. `opened` is the facet that a closed chart's seam cuts off (it spans the others). When
// they do not, `against` (when given) gets the positions among the facets of those that turn
// against the most or are flat.
bool Unfolded(ChartPolyhedron& poly, const std::vector<Wm5::Vector2<double>>& vertexUVs,
              boost::graph_traits<ChartPolyhedron>::face_descriptor opened, std::vector<std::size_t>* against)
{
    std::vector<signed char> turn;
    turn.reserve(poly.size_of_facets());
    int positive = 0, negative = 0, flat = 0;
    for (auto f = poly.facets_begin(); f != poly.facets_end(); ++f) {
        if (f == opened) {
            turn.push_back(2);
            continue;
        }
        const PolyHalfedge h = f->halfedge();
        const Wm5::Vector2<double>& a = vertexUVs[h->vertex()->index];
        const Wm5::Vector2<double>& b = vertexUVs[h->next()->vertex()->index];
        const Wm5::Vector2<double>& c = vertexUVs[h->next()->next()->vertex()->index];
        const double area = (b.X() - a.X()) * (c.Y() - a.Y()) - (c.X() - a.X()) * (b.Y() - a.Y());
        turn.push_back(area > 0.0 ? 1 : area < 0.0 ? -1 : 0);
        positive += area > 0.0;
        negative += area < 0.0;
        flat += !(area > 0.0) && !(area < 0.0);
    }
    if (flat == 0 && (positive == 0 || negative == 0)) return true;
    if (against) {
        const signed char most = positive >= negative ? 1 : -1;
        against->clear();
        for (std::size_t k = 0; k < turn.size(); ++k)
            if (turn[k] != most && turn[k] != 2) against->push_back(k);
    }
    return false;
}

// Collects the parameterised UV of every vertex reached; returns CGAL's code.
template <class Mesh, class UVMap>
int runLSCM(Mesh& mesh, typename boost::graph_traits<Mesh>::halfedge_descriptor border, UVMap uvMap)
{
    typedef SMP::Two_vertices_parameterizer_3<Mesh> BorderParameterizer;
    typedef SMP::LSCM_parameterizer_3<Mesh, BorderParameterizer> Parameterizer;
    return SMP::parameterize(mesh, Parameterizer(), border, uvMap);
}

} // namespace

// The seam along which a chart opens: the longest border of a topological disc; otherwise
// at most six halfedges from the first facet's first one (each the next of the one before),
// then their opposites in reverse order. On a triangle mesh that goes twice round the first
// facet. Empty when the polyhedron has no facet.
std::vector<PolyHalfedge> cut_mesh(ChartPolyhedron& poly, const Features& features)
{
    std::vector<PolyHalfedge> seam;
    if (features.genus == 0 && features.borders > 0) {
        PolyHalfedge h = features.longestBorder;
        do {
            seam.push_back(h);
            h = h->next();
        } while (h != features.longestBorder);
        return seam;
    }
    if (poly.facets_begin() == poly.facets_end()) return seam;
    std::vector<PolyHalfedge> out;
    PolyHalfedge h = poly.facets_begin()->halfedge();
    for (int i = 0; i < 6 && h != PolyHalfedge(); ++i, h = h->next()) out.push_back(h);
    seam = out;
    for (auto it = out.rbegin(); it != out.rend(); ++it) seam.push_back((*it)->opposite());
    return seam;
}

bool FlattenChart(RawMesh* chart, std::vector<Wm5::Vector2<double>>& uvs, std::vector<unsigned long>* folded)
{
    if (folded) folded->clear();
    if (!chart) return false;
    try {
        ChartPolyhedron poly;
        PolyhedronROIBuilder::PositionIndex index;
        PolyhedronROIBuilder::PositionSet reused;
        PolyhedronROIBuilder builder(chart, &index, &reused);
        poly.delegate(builder);
        if (builder.failed() || poly.size_of_facets() == 0) return false;
        // Welded positions may have left the polyhedron non-manifold; the chart is then
        // refused (quietly: the caller cuts it into pieces that flatten).
        if (!ManifoldVertices(poly)) return false;

        const Features features = extractFeatures(poly);
        if (features.components != 1) return false;

        // UVs by polyhedron vertex index; NaN marks a vertex the parameterisation did not reach.
        std::vector<Wm5::Vector2<double>> vertexUVs(poly.size_of_vertices(),
                                                    Wm5::Vector2<double>(std::nan(""), std::nan("")));
        const std::vector<PolyHalfedge> seam = cut_mesh(poly, features);
        if (seam.empty()) return false;
        int code = SMP::OK;
        boost::graph_traits<ChartPolyhedron>::face_descriptor opened;
        if (features.genus == 0 && features.borders > 0) {
            boost::unordered_map<PolyVertex, ChartPoint2> uvTable;
            code = runLSCM(poly, features.longestBorder, boost::make_assoc_property_map(uvTable));
            if (code == SMP::OK) {
                for (const auto& entry : uvTable)
                    vertexUVs[entry.first->index] = Wm5::Vector2<double>(entry.second.x(), entry.second.y());
            }
        } else {
            // Opened along the seam, the chart must leave a topological disc: a closed chart of
            // genus 0 does (its first facet comes off, the rest is a disc); one with a handle
            // does not.
            const PolyHalfedge first = seam.front();
            if (features.genus != 0) return false;
            opened = first->facet();
            typedef boost::unordered_map<PolyEdge, bool> SeamEdgeTable;
            typedef boost::unordered_map<PolyVertex, bool> SeamVertexTable;
            typedef boost::associative_property_map<SeamEdgeTable> SeamEdgeMap;
            typedef boost::associative_property_map<SeamVertexTable> SeamVertexMap;
            typedef CGAL::Seam_mesh<ChartPolyhedron, SeamEdgeMap, SeamVertexMap> SeamMesh;
            SeamEdgeTable seamEdges;
            SeamVertexTable seamVertices;
            SeamMesh seamMesh(poly, SeamEdgeMap(seamEdges), SeamVertexMap(seamVertices));
            std::set<PolyHalfedge> cut;
            for (std::size_t i = 0; i < seam.size() / 2; ++i) {
                const PolyHalfedge h = seam[i];
                if (cut.insert(h).second && !cut.count(h->opposite()))
                    seamMesh.add_seam(h->opposite()->vertex(), h->vertex());
            }
            typedef boost::graph_traits<SeamMesh>::halfedge_descriptor SeamHalfedge;
            const SeamHalfedge inner(first->opposite());
            const SeamHalfedge border = opposite(inner, seamMesh);
            boost::unordered_map<PolyHalfedge, ChartPoint2> uvTable;
            code = runLSCM(seamMesh, border, boost::make_assoc_property_map(uvTable));
            if (code == SMP::OK) {
                for (const auto& entry : uvTable)
                    vertexUVs[entry.first->vertex()->index] = Wm5::Vector2<double>(entry.second.x(), entry.second.y());
            }
        }
        if (code != SMP::OK) return false;

        for (const auto& uv : vertexUVs)
            if (!std::isfinite(uv.X()) || !std::isfinite(uv.Y())) return false;
        std::vector<std::size_t> against;
        if (!Unfolded(poly, vertexUVs, opened, folded ? &against : nullptr)) {
            if (folded) {
                for (std::size_t k : against)
                    if (k < builder.facetTriangles().size()) folded->push_back(builder.facetTriangles()[k]);
            }
            return false;
        }

        // One UV per chart-mesh vertex: welded vertices share the UV of their polyhedron vertex.
        const std::vector<int>& mapping = builder.lastMapping();
        uvs.assign(mapping.size(), Wm5::Vector2<double>());
        for (std::size_t i = 0; i < mapping.size(); ++i) {
            const int v = mapping[i];
            if (v < 0 || v >= static_cast<int>(vertexUVs.size())) return false;
            const Wm5::Vector2<double>& uv = vertexUVs[v];
            if (!std::isfinite(uv.X()) || !std::isfinite(uv.Y())) return false;
            uvs[i] = uv;
        }
        return true;
    } catch (...) {
        report("Error: failed upon creating ROI for uvunwrap");
        return false;
    }
}

} // namespace Algorithm
} // namespace Zenthor
