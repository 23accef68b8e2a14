// The SDK's masked smoother and one-step refinement on small hand-made meshes.
#include "platform/torvel/MeshRefinement.h"
#include "platform/torvel/MeshSmoother.h"
#include "platform/torvel/SurfaceNearestPoint.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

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
    // A flat 3 x 3 grid of unit squares; the four inner vertices pushed aside in the plane.
    auto grid = [](VFTriangleMesh& mesh) {
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                const bool inner = i > 0 && i < 3 && j > 0 && j < 3;
                mesh.AppendVertex(Wm4::Vector3f(float(i) + (inner ? 0.3f : 0.0f), float(j) + (inner ? 0.2f : 0.0f), 0.0f));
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
        VFTriangleMesh original = mesh;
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
            // The grid stays flat; only inner vertices of the mask move, towards their ring.
            EXPECT_EQ(mesh.GetVertex(v).Z(), 0.0f) << c.what << " vertex " << v;
            if (!inner || c.moved == 0)
                EXPECT_EQ(mesh.GetVertex(v), original.GetVertex(v)) << c.what << " vertex " << v;
            else
                EXPECT_NE(mesh.GetVertex(v), original.GetVertex(v)) << c.what << " vertex " << v;
        }
    }
    // Without a mask nothing moves.
    VFTriangleMesh mesh;
    grid(mesh);
    qlx::MeshSmoother smoother;
    smoother.SetSurface(&mesh);
    EXPECT_EQ(smoother.DoLaplacianSmooth(3, 1.0f), 0u);
}

namespace {

double area(const VFTriangleMesh& mesh)
{
    double sum = 0;
    for (unsigned t : mesh.Triangles()) {
        Wm4::Vector3f p[3];
        mesh.GetTriangle(t, p, nullptr);
        sum += 0.5 * double((p[1] - p[0]).Cross(p[2] - p[0]).Length());
    }
    return sum;
}

// The largest distance from a vertex of `result` to the surface of `input`.
double surfaceDistance(const VFTriangleMesh& result, const VFTriangleMesh& input)
{
    const qlx::SurfaceNearestPoint surface(input);
    double worst = 0;
    for (unsigned v : result.Vertices())
        worst = std::max(worst, double((surface.FindNearestPoint(result.GetVertex(v)) - result.GetVertex(v)).Length()));
    return worst;
}

// A closed 30 x 20 x 15 box, each side an n x n grid; with `jitter` the inner vertices of a
// side are pushed aside within the side and the vertices of an edge along the edge.
VFTriangleMesh box(int n, bool jitter)
{
    const float size[3] = {30, 20, 15};
    VFTriangleMesh mesh;
    std::map<std::array<int, 3>, unsigned> index; // grid coordinates 0..n on each axis
    auto vertex = [&](std::array<int, 3> g) {
        auto it = index.find(g);
        if (it != index.end())
            return it->second;
        float p[3];
        for (int a = 0; a < 3; ++a) {
            float t = float(g[a]) / float(n);
            if (jitter && g[a] > 0 && g[a] < n)
                t += 0.3f / float(n) * std::sin(float(7 * g[0] + 13 * g[1] + 29 * g[2] + a));
            p[a] = t * size[a];
        }
        return index[g] = mesh.AppendVertex(Wm4::Vector3f(p[0], p[1], p[2]));
    };
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    auto at = [&](int di, int dj) {
                        std::array<int, 3> g{};
                        g[axis] = side * n;
                        g[u] = i + di;
                        g[w] = j + dj;
                        return vertex(g);
                    };
                    const unsigned a = at(0, 0), b = at(1, 0), c = at(1, 1), d = at(0, 1);
                    if (side) { // outward normals
                        mesh.AppendTriangle(a, b, c);
                        mesh.AppendTriangle(a, c, d);
                    } else {
                        mesh.AppendTriangle(a, c, b);
                        mesh.AppendTriangle(a, d, c);
                    }
                }
        }
    return mesh;
}

VFTriangleMesh sphere(float radius, int rings, int sectors)
{
    const double pi = 3.14159265358979323846;
    VFTriangleMesh mesh;
    mesh.AppendVertex(Wm4::Vector3f(0, radius, 0));
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < sectors; ++j) {
            const double theta = pi * i / rings, phi = 2 * pi * j / sectors;
            mesh.AppendVertex(Wm4::Vector3f(float(radius * std::sin(theta) * std::cos(phi)), float(radius * std::cos(theta)),
                                            float(radius * std::sin(theta) * std::sin(phi))));
        }
    const unsigned south = mesh.AppendVertex(Wm4::Vector3f(0, -radius, 0));
    auto v = [&](int ring, int sector) { return unsigned(1 + (ring - 1) * sectors + sector % sectors); };
    for (int j = 0; j < sectors; ++j) {
        mesh.AppendTriangle(0, v(1, j + 1), v(1, j));
        mesh.AppendTriangle(south, v(rings - 1, j), v(rings - 1, j + 1));
    }
    for (int i = 1; i + 1 < rings; ++i)
        for (int j = 0; j < sectors; ++j) {
            mesh.AppendTriangle(v(i, j), v(i, j + 1), v(i + 1, j + 1));
            mesh.AppendTriangle(v(i, j), v(i + 1, j + 1), v(i + 1, j));
        }
    return mesh;
}

} // namespace

// As the re-triangulation runs it (two passes, weight 1, everything selected): the result stays
// on the input surface, keeps its area and folds no face.
TEST(MeshSmoother, KeepsTheSurfaceOfBoxesAndSpheres)
{
    struct Case {
        const char* what;
        VFTriangleMesh mesh;
        bool moves;
        double distance; // largest vertex distance to the input surface, mm
        double areaTolerance; // relative
    };
    Case cases[] = {{"12-triangle box", box(1, false), false, 0.0, 1e-9},
                    {"uneven 6 x 6 box", box(6, true), true, 1e-3, 1e-5},
                    {"sphere of radius 20", sphere(20, 16, 32), true, 1e-3, 1e-2}};
    for (Case& c : cases) {
        const VFTriangleMesh input = c.mesh;
        qlx::MeshSelection mask(c.mesh);
        for (unsigned t : c.mesh.Triangles())
            mask.SelectFace(t);
        qlx::MeshSmoother smoother;
        smoother.SetSurface(&c.mesh);
        smoother.SetMask(&mask);
        const unsigned moved = smoother.DoLaplacianSmooth(2, 1.0f);
        EXPECT_EQ(moved > 0, c.moves) << c.what;
        EXPECT_LE(surfaceDistance(c.mesh, input), c.distance) << c.what;
        EXPECT_NEAR(area(c.mesh) / area(input), 1.0, c.areaTolerance) << c.what << ": " << area(c.mesh);
        for (unsigned t : c.mesh.Triangles()) {
            Wm4::Vector3f a[3], b[3];
            input.GetTriangle(t, a, nullptr);
            c.mesh.GetTriangle(t, b, nullptr);
            EXPECT_GT((a[1] - a[0]).Cross(a[2] - a[0]).Dot((b[1] - b[0]).Cross(b[2] - b[0])), 0.0f) << c.what << " face " << t;
        }
    }
    // The box's corners hold.
    VFTriangleMesh uneven = box(6, true);
    const VFTriangleMesh input = uneven;
    qlx::MeshSelection mask(uneven);
    for (unsigned t : uneven.Triangles())
        mask.SelectFace(t);
    qlx::MeshSmoother smoother;
    smoother.SetSurface(&uneven);
    smoother.SetMask(&mask);
    smoother.DoLaplacianSmooth(2, 1.0f);
    unsigned corners = 0;
    for (unsigned v : input.Vertices()) {
        const Wm4::Vector3f p = input.GetVertex(v);
        const bool corner = (p.X() == 0 || p.X() == 30) && (p.Y() == 0 || p.Y() == 20) && (p.Z() == 0 || p.Z() == 15);
        if (corner) {
            ++corners;
            EXPECT_EQ(uneven.GetVertex(v), p);
        }
    }
    EXPECT_EQ(corners, 8u);
}

TEST(MeshSmoother, TheSameOnOneThreadAsOnMany)
{
    // The vertices are stepped in parallel from the positions of the pass before: the result
    // must not depend on how many threads took them.
    for (VFTriangleMesh input : {box(6, true), sphere(20, 16, 32)}) {
        std::vector<VFTriangleMesh> results(2, input);
        for (int k = 0; k < 2; ++k) {
            tbb::task_arena arena(k == 0 ? 1 : 8);
            arena.execute([&] {
                qlx::MeshSelection mask(results[k]);
                for (unsigned t : results[k].Triangles())
                    mask.SelectFace(t);
                qlx::MeshSmoother smoother;
                smoother.SetSurface(&results[k]);
                smoother.SetMask(&mask);
                EXPECT_GT(smoother.DoLaplacianSmooth(3, 1.0f), 0u);
            });
        }
        for (unsigned v : input.Vertices()) {
            EXPECT_EQ(results[0].GetVertex(v), results[1].GetVertex(v)) << v;
            EXPECT_EQ(results[0].GetNormal(v), results[1].GetNormal(v)) << v;
        }
    }
}
