// Faces put in at once against the library's importer putting them in one by one: the same
// connectivity to the last link, or a refusal that leaves the work to the importer.
#include "topology/HalfedgeBuild.h"

#include <OpenMesh/Core/IO/importer/ImporterT.hh>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Zenthor::Topology::FaceCorners;
using Mesh = Zenthor::Topology::OpenMeshUtility::Mesh;

std::unique_ptr<Mesh> withVertices(std::size_t count)
{
    std::unique_ptr<Mesh> mesh(new Mesh);
    for (std::size_t v = 0; v < count; ++v) mesh->add_vertex(Mesh::Point(float(v), 0.0f, 0.0f));
    return mesh;
}

// The faces through the importer, as the read gives them when faces come one by one.
std::unique_ptr<Mesh> imported(std::size_t vertices, const FaceCorners& faces)
{
    std::unique_ptr<Mesh> mesh = withVertices(vertices);
    OpenMesh::IO::ImporterT<Mesh> importer(*mesh);
    std::size_t at = 0;
    for (std::size_t f = 0; f < faces.faces(); ++f) {
        const std::size_t count = faces.sizes.empty() ? 3 : faces.sizes[f];
        OpenMesh::IO::BaseImporter::VHandles face;
        for (std::size_t k = 0; k < count; ++k) face.push_back(OpenMesh::VertexHandle(faces.corners[at + k]));
        at += count;
        importer.add_face(face);
    }
    return mesh;
}

// Every element and link of the two meshes; "" when they are the same.
std::string difference(const Mesh& a, const Mesh& b)
{
    if (a.n_vertices() != b.n_vertices() || a.n_edges() != b.n_edges() || a.n_faces() != b.n_faces())
        return "counts " + std::to_string(a.n_vertices()) + "/" + std::to_string(a.n_edges()) + "/" +
               std::to_string(a.n_faces()) + " against " + std::to_string(b.n_vertices()) + "/" +
               std::to_string(b.n_edges()) + "/" + std::to_string(b.n_faces());
    for (std::size_t i = 0; i < a.n_halfedges(); ++i) {
        const OpenMesh::HalfedgeHandle h{int(i)};
        if (a.to_vertex_handle(h) != b.to_vertex_handle(h) || a.next_halfedge_handle(h) != b.next_halfedge_handle(h) ||
            a.prev_halfedge_handle(h) != b.prev_halfedge_handle(h) || a.face_handle(h) != b.face_handle(h))
            return "half-edge " + std::to_string(i);
    }
    for (std::size_t i = 0; i < a.n_vertices(); ++i) {
        const OpenMesh::VertexHandle v{int(i)};
        if (a.halfedge_handle(v) != b.halfedge_handle(v)) return "vertex " + std::to_string(i);
    }
    for (std::size_t i = 0; i < a.n_faces(); ++i) {
        const OpenMesh::FaceHandle f{int(i)};
        if (a.halfedge_handle(f) != b.halfedge_handle(f)) return "face " + std::to_string(i);
    }
    return std::string();
}

FaceCorners triangles(std::vector<std::int32_t> corners) { return FaceCorners{std::move(corners), {}}; }

// n x n quads, two triangles each, or one quad each.
FaceCorners grid(int n, bool quads = false)
{
    FaceCorners faces;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
            if (quads) {
                faces.corners.insert(faces.corners.end(), {a, b, c, d});
                faces.sizes.push_back(4);
            } else {
                faces.corners.insert(faces.corners.end(), {a, b, c, a, c, d});
            }
        }
    return faces;
}

// The triangles in another order, each turned to start at another corner.
FaceCorners shuffled(const FaceCorners& faces, unsigned seed)
{
    std::vector<std::array<std::int32_t, 3>> list;
    for (std::size_t t = 0; t < faces.corners.size() / 3; ++t)
        list.push_back({faces.corners[3 * t], faces.corners[3 * t + 1], faces.corners[3 * t + 2]});
    std::mt19937 random(seed);
    std::shuffle(list.begin(), list.end(), random);
    FaceCorners out;
    for (auto& t : list) {
        std::rotate(t.begin(), t.begin() + random() % 3, t.end());
        out.corners.insert(out.corners.end(), t.begin(), t.end());
    }
    return out;
}

// A closed octahedron: every vertex inside the mesh.
const FaceCorners kOctahedron = triangles({0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5});

struct Case {
    const char* name;
    std::size_t vertices;
    FaceCorners faces;
    bool atOnce; // whether the faces go in at once
};

TEST(HalfedgeBuild, FacesGoInAtOnceAsTheImporterPutsThemInOneByOne)
{
    std::vector<Case> cases = {
        {"a grid in order", 49, grid(6), true},
        {"a closed octahedron", 6, kOctahedron, true},
        {"a grid of quads, fanned", 49, grid(6, true), true},
        {"a pentagon and a triangle", 6, FaceCorners{{0, 1, 2, 3, 4, 0, 4, 5}, {5, 3}}, true},
        {"a vertex no face names", 5, triangles({0, 1, 2, 0, 2, 3}), true},
        // Left out by the importer: a corner naming no vertex, one vertex twice, two corners.
        {"faces the importer leaves out", 4, FaceCorners{{0, 1, 2, 0, 1, 9, 2, 1, 1, 0, 2, -1, 0, 2, 0, 2, 3}, {3, 3, 3, 3, 2, 3}},
         true},
        // Refused: the importer copies vertices for some of them, or joins fans as it goes.
        {"two fans at one vertex", 5, triangles({0, 1, 2, 0, 3, 4}), false},
        {"a face turned against its neighbour", 4, triangles({0, 1, 2, 1, 2, 3}), false},
        {"three faces on one edge", 5, triangles({0, 1, 2, 1, 0, 3, 0, 1, 4}), false},
        {"a closed fan beside an open one", 7, triangles({0, 1, 2, 0, 2, 3, 0, 3, 1, 0, 4, 5, 0, 5, 6}), false},
    };
    // The same surfaces in other orders: the fans of a vertex meet late, and the importer moves
    // faces from one gap to another as it joins them.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        cases.push_back({"a shuffled grid", 121, shuffled(grid(10), seed), true});
        cases.push_back({"a shuffled octahedron", 6, shuffled(kOctahedron, seed), true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Mesh> mesh = withVertices(c.vertices);
        ASSERT_EQ(Zenthor::Topology::addFacesAtOnce(*mesh, c.faces), c.atOnce);
        if (!c.atOnce) {
            EXPECT_EQ(mesh->n_edges(), 0u);
            EXPECT_EQ(mesh->n_faces(), 0u);
            continue;
        }
        EXPECT_EQ(difference(*mesh, *imported(c.vertices, c.faces)), "");
    }
}

} // namespace
