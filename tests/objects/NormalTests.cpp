#include "objects/RawMesh.h"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using namespace Zenthor::Objects;

namespace {

void addTriangle(RawMesh& mesh, unsigned a, unsigned b, unsigned c)
{
    mesh.pushBackIndex(a);
    mesh.pushBackIndex(b);
    mesh.pushBackIndex(c);
}

bool finite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

const unsigned kGridWidth = 300;

// A height-field grid with exactly `triangles` triangles (the last row may be partial), its
// vertices numbered along its faces.
RawMesh grid(size_t triangles)
{
    const unsigned width = kGridWidth;
    const unsigned rows = unsigned((triangles + 2 * (width - 1) - 1) / (2 * (width - 1))) + 1;
    RawMesh mesh(MeshIndexType32);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> height(-0.3f, 0.3f);
    for (unsigned y = 0; y < rows; ++y)
        for (unsigned x = 0; x < width; ++x)
            mesh.pushBackPosition(Vector3f(float(x), float(y), height(random)));
    size_t added = 0;
    for (unsigned y = 0; y + 1 < rows && added < triangles; ++y)
        for (unsigned x = 0; x + 1 < width && added < triangles; ++x) {
            const unsigned i = y * width + x;
            addTriangle(mesh, i, i + 1, i + width);
            if (++added < triangles) {
                addTriangle(mesh, i + 1, i + width + 1, i + width);
                ++added;
            }
        }
    return mesh;
}

// Serial definition of the vertex normals, in double.
std::vector<Vector3d> referenceNormals(RawMesh& mesh)
{
    std::vector<Vector3d> sums(mesh.positionsSize());
    for (size_t k = 0; k + 2 < mesh.indicesSize(); k += 3) {
        const Vector3d p0 = mesh.positionAtPolygonIndex(k).toDouble();
        const Vector3d p1 = mesh.positionAtPolygonIndex(k + 1).toDouble();
        const Vector3d p2 = mesh.positionAtPolygonIndex(k + 2).toDouble();
        const Vector3d n = Vector3d::cross(p1 - p0, p2 - p0);
        const double len = n.length();
        if (len == 0.0)
            continue;
        for (size_t c = 0; c < 3; ++c)
            sums[mesh.indexAt(k + c)] += n / len;
    }
    for (Vector3d& s : sums)
        if (s.length() > 0)
            s = s / s.length();
    return sums;
}

} // namespace

TEST(Normals, FaceOrientationGivesTheNormal)
{
    RawMesh mesh(MeshIndexType32);
    mesh.pushBackPosition(Vector3f(0, 0, 0));
    mesh.pushBackPosition(Vector3f(1, 0, 0));
    mesh.pushBackPosition(Vector3f(0, 1, 0));
    mesh.pushBackPosition(Vector3f(5, 5, 5)); // used by no triangle
    addTriangle(mesh, 0, 1, 2);
    mesh.calculate_normals();
    ASSERT_EQ(mesh.normalsSize(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(mesh.normalAt(i).isEqualTo(Vector3f(0, 0, 1), 0.0f));
    EXPECT_TRUE(mesh.normalAt(3).isEqualTo(Vector3f(0, 0, 0), 0.0f));

    mesh.resizeIndices(0);
    addTriangle(mesh, 0, 2, 1);
    mesh.calculate_normals();
    EXPECT_TRUE(mesh.normalAt(0).isEqualTo(Vector3f(0, 0, -1), 0.0f));

    RawMesh noIndices(MeshIndexType16);
    noIndices.pushBackPosition(Vector3f(1, 2, 3));
    noIndices.calculate_normals();
    EXPECT_TRUE(noIndices.normalAt(0).isEqualTo(Vector3f(0, 0, 0), 0.0f));
}

TEST(Normals, FacesCountEquallyAndDegenerateFacesNotAtAll)
{
    RawMesh mesh(MeshIndexType32);
    // Two triangles of a bent pair, one ten times larger, plus a degenerate one.
    mesh.pushBackPosition(Vector3f(0, 0, 0));
    mesh.pushBackPosition(Vector3f(0, 1, 0));
    mesh.pushBackPosition(Vector3f(1, 0, 0));
    mesh.pushBackPosition(Vector3f(0, 0, 10));
    addTriangle(mesh, 0, 2, 1); // normal (0, 0, 1)
    addTriangle(mesh, 0, 1, 3); // normal (1, 0, 0), larger
    addTriangle(mesh, 0, 0, 1); // degenerate
    mesh.calculate_normals();
    const float h = std::sqrt(0.5f);
    EXPECT_TRUE(mesh.normalAt(0) == Vector3f(h, 0, h));
    EXPECT_TRUE(mesh.normalAt(1) == Vector3f(h, 0, h));
    EXPECT_TRUE(mesh.normalAt(2) == Vector3f(0, 0, 1));
    EXPECT_TRUE(mesh.normalAt(3) == Vector3f(1, 0, 0));
}

TEST(Normals, ParallelAndSerialPassesAgree)
{
    for (size_t triangles : {size_t(89999), size_t(90000)}) {
        RawMesh mesh = grid(triangles);
        ASSERT_EQ(mesh.indicesSize() / 3, triangles);
        mesh.calculate_normals();
        const std::vector<Vector3d> expected = referenceNormals(mesh);
        for (size_t v = 0; v < mesh.positionsSize(); ++v)
            ASSERT_TRUE(mesh.normalAt(v).toDouble().isEqualTo(expected[v], 1e-5)) << "vertex " << v << " of " << triangles;
    }
}

// The sums of a vertex's face normals are rounded the same whatever the number of threads:
// vertices numbered at random so that each takes faces from all over the index array.
TEST(Normals, SameBitsOnOneThreadAndOnMany)
{
    RawMesh mesh = grid(400000);
    std::vector<unsigned> renumber(mesh.positionsSize());
    for (unsigned v = 0; v < renumber.size(); ++v)
        renumber[v] = v;
    std::shuffle(renumber.begin(), renumber.end(), std::mt19937(11));
    RawMesh shuffled(MeshIndexType32);
    std::vector<Vector3f> positions(mesh.positionsSize());
    for (size_t v = 0; v < positions.size(); ++v)
        positions[renumber[v]] = mesh.positionAt(v);
    for (const Vector3f& p : positions)
        shuffled.pushBackPosition(p);
    for (size_t k = 0; k < mesh.indicesSize(); ++k)
        shuffled.pushBackIndex(renumber[mesh.indexAt(k)]);
    addTriangle(shuffled, 5, 5, 9); // a repeated corner and a degenerate face
    auto normalsWith = [&](int threads) {
        std::vector<Vector3f> out;
        tbb::task_arena(threads).execute([&] {
            shuffled.calculate_normals();
            for (size_t v = 0; v < shuffled.normalsSize(); ++v)
                out.push_back(shuffled.normalAt(v));
        });
        return out;
    };
    const std::vector<Vector3f> one = normalsWith(1);
    for (int threads : {3, 8, 16}) {
        const std::vector<Vector3f> many = normalsWith(threads);
        ASSERT_EQ(many.size(), one.size());
        EXPECT_EQ(0, std::memcmp(many.data(), one.data(), one.size() * sizeof(Vector3f))) << threads << " threads";
    }
}

// Vertices numbered along the faces, but the first face names the last vertices and the
// last faces name the first ones, and one in the middle names both ends: each range of
// vertices still takes every face that names one of them, however far from the others.
TEST(Normals, FacesFarFromTheRestOfTheirVerticesStillCount)
{
    RawMesh rows = grid(400000);
    const unsigned last = unsigned(rows.positionsSize() - 1);
    RawMesh mesh(MeshIndexType32);
    for (size_t v = 0; v < rows.positionsSize(); ++v)
        mesh.pushBackPosition(rows.positionAt(v));
    addTriangle(mesh, last, last - kGridWidth, last - 1);
    for (size_t k = 0; k < rows.indicesSize(); ++k) {
        if (k == rows.indicesSize() / 2)
            addTriangle(mesh, 0, last / 2 + 7, last);
        mesh.pushBackIndex(rows.indexAt(k));
    }
    addTriangle(mesh, 1, kGridWidth + 1, kGridWidth);
    addTriangle(mesh, last / 3, last / 3 + kGridWidth, last / 3 + 1);
    const std::vector<Vector3d> expected = referenceNormals(mesh);
    std::vector<Vector3f> one;
    for (int threads : {1, 4, 8}) {
        tbb::task_arena(threads).execute([&] { mesh.calculate_normals(); });
        ASSERT_EQ(mesh.normalsSize(), mesh.positionsSize());
        for (size_t v = 0; v < mesh.positionsSize(); ++v)
            ASSERT_TRUE(mesh.normalAt(v).toDouble().isEqualTo(expected[v], 1e-5)) << "vertex " << v << ", " << threads
                                                                                  << " threads";
        std::vector<Vector3f> normals(mesh.normalsData(), mesh.normalsData() + mesh.normalsSize());
        if (one.empty())
            one = normals;
        EXPECT_EQ(0, std::memcmp(normals.data(), one.data(), one.size() * sizeof(Vector3f))) << threads << " threads";
    }
}

TEST(Tangents, SquareMappedAlongTheAxes)
{
    RawMesh mesh(MeshIndexType32);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        mesh.pushBackPosition(Vector3f(c[0], c[1], 0));
        mesh.pushBackTextureCoord(Vector2f(c[0], c[1]));
    }
    addTriangle(mesh, 0, 1, 2);
    addTriangle(mesh, 0, 2, 3);
    EXPECT_TRUE(mesh.calculate_tangent_normals());
    ASSERT_EQ(mesh.normalsSize(), 4u); // computed first
    for (int v = 0; v < 4; ++v) {
        EXPECT_TRUE(mesh.tangentAt(v) == Vector3f(1, 0, 0));
        EXPECT_TRUE(mesh.bitangentAt(v) == Vector3f(0, -1, 0));
    }
}

TEST(Tangents, MissingOrDegenerateMappings)
{
    RawMesh partial(MeshIndexType32);
    for (int i = 0; i < 3; ++i)
        partial.pushBackPosition(Vector3f(float(i), float(i * i), 0));
    partial.pushBackTextureCoord(Vector2f(0, 0));
    addTriangle(partial, 0, 1, 2);
    EXPECT_FALSE(partial.calculate_tangent_normals());
    EXPECT_EQ(partial.tangentsSize(), 0u);
    EXPECT_EQ(partial.normalsSize(), 0u);

    // Zero texture area: the frame stays finite (zero) instead of NaN.
    RawMesh flat(MeshIndexType16);
    flat.pushBackPosition(Vector3f(0, 0, 0));
    flat.pushBackPosition(Vector3f(1, 0, 0));
    flat.pushBackPosition(Vector3f(0, 1, 0));
    for (int i = 0; i < 3; ++i)
        flat.pushBackTextureCoord(Vector2f(0.5f, 0.5f));
    for (unsigned short i = 0; i < 3; ++i)
        flat.pushBackIndex(i);
    EXPECT_TRUE(flat.calculate_tangent_normals());
    for (int v = 0; v < 3; ++v) {
        EXPECT_TRUE(finite(flat.tangentAt(v)));
        EXPECT_TRUE(finite(flat.bitangentAt(v)));
        EXPECT_TRUE(flat.tangentAt(v).isEqualTo(Vector3f(0, 0, 0), 0.0f));
    }

    // Collinear texture coordinates next to a good triangle: the good one decides.
    RawMesh mixed(MeshIndexType32);
    const float p[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}};
    for (int i = 0; i < 4; ++i) {
        mixed.pushBackPosition(Vector3f(p[i][0], p[i][1], 0));
        mixed.pushBackTextureCoord(Vector2f(uv[i][0], uv[i][1]));
    }
    addTriangle(mixed, 0, 1, 2);
    addTriangle(mixed, 1, 3, 0); // uv (1,0), (2,0), (0,0): no area
    EXPECT_TRUE(mixed.calculate_tangent_normals());
    EXPECT_TRUE(mixed.tangentAt(0) == Vector3f(1, 0, 0));
    EXPECT_TRUE(finite(mixed.tangentAt(3)));
}
