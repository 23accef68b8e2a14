// The SDK's masked smoother and one-step refinement on small hand-made meshes.
#include "platform/torvel/MeshRefinement.h"
#include "platform/torvel/MeshSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

using qlx::IMesh;
using qlx::VFTriangleMesh;

namespace {

unsigned boundaryEdges(const VFTriangleMesh& mesh)
{
    unsigned n = 0;
    for (unsigned e : mesh.Edges())
        n += mesh.IsBoundaryEdge(e);
    return n;
}

// The unit square as two triangles over the diagonal (0, 2).
void square(VFTriangleMesh& mesh)
{
    for (const auto& p : {Wm4::Vector3f(0, 0, 0), Wm4::Vector3f(1, 0, 0), Wm4::Vector3f(1, 1, 0), Wm4::Vector3f(0, 1, 0)}) {
        const Wm4::Vector3f n(0, 0, 1);
        mesh.AppendVertex(p, &n);
    }
    mesh.AppendTriangle(0, 1, 2, 7);
    mesh.AppendTriangle(0, 2, 3, 7);
}

} // namespace

TEST(MeshRefinement, SplitsListedTrianglesAndTheirNeighboursWithoutCracks)
{
    struct Case {
        const char* what;
        std::vector<unsigned> list;
        unsigned split, triangles, vertices, uvVertices, borderEdges;
    };
    // One triangle: four pieces, the neighbour in two; both: eight pieces over five new vertices.
    // The layer keeps its seam along the diagonal, so the diagonal's mid-point is doubled there.
    const Case cases[] = {{"one", {0}, 1, 6, 7, 10, 6},
                          {"both", {0, 1}, 2, 8, 9, 12, 8},
                          {"none listed", {}, 0, 2, 4, 6, 4},
                          {"ids that are no triangles", {5, 99}, 0, 2, 4, 6, 4}};
    for (const Case& c : cases) {
        VFTriangleMesh mesh, layer;
        square(mesh);
        // UV layer: one corner triple per triangle (a seam on the diagonal), u = x, v = y.
        for (unsigned t : mesh.Triangles()) {
            IMesh::VertexID v[3], l[3];
            mesh.GetTriangle(t, v);
            for (int k = 0; k < 3; ++k)
                l[k] = layer.AppendVertex(mesh.GetVertex(v[k]));
            ASSERT_TRUE(layer.InsertTriangle(t, l[0], l[1], l[2]));
        }
        qlx::MeshRefinement refinement;
        refinement.SetMesh(&mesh, nullptr);
        refinement.AppendUVLayer(&layer);
        refinement.SetCurrentROI(c.list, false);
        refinement.SetEnableChangeSignals(true);
        refinement.SetRefineParameters(1e-5f, 0.0025f);
        EXPECT_EQ(refinement.ApplyRefinementStep(), c.split) << c.what;
        EXPECT_EQ(mesh.GetTriangleCount(), c.triangles) << c.what;
        EXPECT_EQ(mesh.GetVertexCount(), c.vertices) << c.what;
        EXPECT_EQ(layer.GetVertexCount(), c.uvVertices) << c.what;
        EXPECT_EQ(boundaryEdges(mesh), c.borderEdges) << c.what;
        float area = 0;
        for (unsigned t : mesh.Triangles()) {
            // Every piece has its layer triangle, with the corners' own coordinates, the parent's
            // group and flags.
            ASSERT_TRUE(layer.IsTriangle(t)) << c.what;
            IMesh::VertexID v[3], l[3];
            mesh.GetTriangle(t, v);
            layer.GetTriangle(t, l);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(layer.GetVertex(l[k]), mesh.GetVertex(v[k])) << c.what;
            EXPECT_EQ(mesh.GetGroupT(t), 7u) << c.what;
            Wm4::Vector3f p[3];
            mesh.GetTriangle(t, p, nullptr);
            const Wm4::Vector3f n = (p[1] - p[0]).Cross(p[2] - p[0]);
            EXPECT_GT(n.Z(), 0.0f) << c.what; // winding kept
            area += 0.5f * n.Length();
        }
        EXPECT_FLOAT_EQ(area, 1.0f) << c.what;
        if (c.split) {
            ASSERT_TRUE(refinement.GetChange()) << c.what;
            EXPECT_EQ(refinement.GetChange()->GetAddedTriangles().size(), c.triangles) << c.what;
            EXPECT_EQ(refinement.GetCurrentROI().size(), 4 * c.split) << c.what;
        }
    }
}

TEST(MeshRefinement, EdgesBelowTheMinimumAreNotSplit)
{
    VFTriangleMesh mesh;
    square(mesh);
    qlx::MeshRefinement refinement;
    refinement.SetMesh(&mesh, nullptr);
    refinement.SetCurrentROI({0, 1}, false);
    refinement.SetRefineParameters(2.0f, 0.0f);
    EXPECT_EQ(refinement.ApplyRefinementStep(), 0u);
    EXPECT_EQ(mesh.GetTriangleCount(), 2u);
    // Without a mesh nothing happens.
    qlx::MeshRefinement empty;
    empty.SetCurrentROI({0}, false);
    EXPECT_EQ(empty.ApplyRefinementStep(), 0u);
}

TEST(MeshSmoother, MovesOnlyInnerMaskedVertices)
{
    // A 3 x 3 grid of unit squares; the four inner vertices raised.
    auto grid = [](VFTriangleMesh& mesh) {
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                const bool inner = i > 0 && i < 3 && j > 0 && j < 3;
                mesh.AppendVertex(Wm4::Vector3f(float(i), float(j), inner ? 1.0f : 0.0f));
            }
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const unsigned a = unsigned(4 * j + i);
                mesh.AppendTriangle(a, a + 1, a + 5);
                mesh.AppendTriangle(a, a + 5, a + 4);
            }
    };
    struct Case {
        const char* what;
        bool maskAll;
        float weight;
        unsigned moved;
    };
    const Case cases[] = {{"whole mask", true, 1.0f, 4}, {"one corner square", false, 1.0f, 0},
                          {"weight not a number", true, std::nanf(""), 0}, {"weight zero", true, 0.0f, 0},
                          {"weight clamped", true, 5.0f, 4}};
    for (const Case& c : cases) {
        VFTriangleMesh mesh;
        grid(mesh);
        qlx::MeshSelection mask(mesh);
        EXPECT_FALSE(mask.SelectFace(1000));
        if (c.maskAll) {
            for (unsigned t : mesh.Triangles())
                mask.SelectFace(t);
        } else {
            mask.SelectFace(0);
            mask.SelectFace(1);
        }
        qlx::MeshSmoother smoother;
        smoother.SetSurface(&mesh);
        smoother.SetMask(&mask);
        EXPECT_EQ(smoother.DoLaplacianSmooth(1, c.weight), c.moved) << c.what;
        for (unsigned v : mesh.Vertices()) {
            const bool inner = (v % 4 == 1 || v % 4 == 2) && (v / 4 == 1 || v / 4 == 2);
            const float z = mesh.GetVertex(v).Z();
            if (!inner || c.moved == 0)
                EXPECT_EQ(z, inner ? 1.0f : 0.0f) << c.what << " vertex " << v;
            else
                EXPECT_LT(z, 1.0f) << c.what << " vertex " << v;
        }
    }
    // Without a mask nothing moves.
    VFTriangleMesh mesh;
    grid(mesh);
    qlx::MeshSmoother smoother;
    smoother.SetSurface(&mesh);
    EXPECT_EQ(smoother.DoLaplacianSmooth(3, 1.0f), 0u);
}
