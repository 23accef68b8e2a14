#include "algorithm/repair/ZvmBVHRawMesh.h"

#include "objects/Model.h"
#include "objects/RawMesh.h"

#include <gtest/gtest.h>

#include <cfloat>

using Zenthor::Algorithm::ZvmBVHRawMesh;
using namespace Zenthor::Objects;

namespace
{

// One triangle per (z) in the plane z, normal +z, covering [0,1]^2's lower-left half.
void addTriangle(RawMesh& mesh, float z, float x0 = 0.0f)
{
    const unsigned base = unsigned(mesh.positionsSize());
    mesh.pushBackPosition(Vector3<float>(x0, 0, z));
    mesh.pushBackPosition(Vector3<float>(x0 + 1, 0, z));
    mesh.pushBackPosition(Vector3<float>(x0, 1, z));
    mesh.pushBackIndex(base);
    mesh.pushBackIndex(base + 1);
    mesh.pushBackIndex(base + 2);
}

Node* node(unsigned short lod, float z)
{
    Node* n = new Node(MeshIndexType32, lod);
    addTriangle(n->mesh, z);
    return n;
}

} // namespace

TEST(ZvmBVHRawMesh, SoupGathersFullResolutionNodesInWorldCoordinates)
{
    RawMesh a(MeshIndexType32), b(MeshIndexType32);
    addTriangle(a, 0);
    addTriangle(b, 1);
    ZvmBVHRawMesh::Mesh soup;
    Zenthor::Algorithm::AppendMesh(a, soup);
    Zenthor::Algorithm::AppendMesh(b, soup);
    ASSERT_EQ(soup.triangles.size(), 2u);
    EXPECT_EQ(soup.triangles[1].v[0], 3);
    EXPECT_EQ(soup.triangles[1].v[2], 5);

    RawMesh broken(MeshIndexType32);
    addTriangle(broken, 0);
    broken.pushBackIndex(0u);
    Zenthor::Algorithm::AppendMesh(broken, soup); // index count not a multiple of 3
    EXPECT_EQ(soup.triangles.size(), 2u);
    RawMesh outOfRange(MeshIndexType32);
    addTriangle(outOfRange, 0);
    outOfRange.pushBackIndex(0u);
    outOfRange.pushBackIndex(1u);
    outOfRange.pushBackIndex(7u);
    Zenthor::Algorithm::AppendMesh(outOfRange, soup);
    EXPECT_EQ(soup.triangles.size(), 3u) << "the triangle naming a missing position is left out";

    Model model;
    model.groups.push_back(node(14, 5));
    model.groups.push_back(node(15, 0));
    model.groups.push_back(new Group());
    model.worldMatrix.Translation(Vector3<float>(0, 0, 10));
    ZvmBVHRawMesh bvh;
    bvh.BuildBVH(&model);
    ASSERT_EQ(bvh.soup().triangles.size(), 1u);
    EXPECT_FLOAT_EQ(bvh.soup().positions[0].z(), 10.0f);
    EXPECT_FLOAT_EQ(static_cast<Node*>(model.groups.at(1))->mesh.positionAt(0).z, 0.0f)
        << "the caller's model is not changed";
}

TEST(ZvmBVHRawMesh, SignedNearestHitAlongLine)
{
    RawMesh mesh(MeshIndexType32);
    addTriangle(mesh, 2.0f);
    addTriangle(mesh, -1.0f);
    for (int i = 0; i < 40; ++i)
        addTriangle(mesh, 0.5f, 3.0f + i); // elsewhere
    ZvmBVHRawMesh bvh;
    bvh.mLeafSize = 24;
    bvh.BuildBVH(&mesh);
    const Eigen::Vector3f origin(0.25f, 0.25f, 0.0f), up(0, 0, 1);
    bvh.mbNearestHit = true;
    auto hit = bvh.RaycastCheck(origin, up, 5.0f);
    EXPECT_EQ(hit.first, 1);
    EXPECT_FLOAT_EQ(hit.second, -1.0f);
    bvh.mbOneSided = true; // only triangles whose normal the direction runs along
    hit = bvh.RaycastCheck(origin, -up, 5.0f);
    EXPECT_EQ(hit.first, -1);
    EXPECT_EQ(hit.second, FLT_MAX);
    // The line meets the far triangle although the short segment ends before it: candidates
    // come from the boxes the segment overlaps, and each is met by the whole line.
    bvh.mbOneSided = false;
    hit = bvh.RaycastCheck(origin, up, 0.5f);
    EXPECT_EQ(hit.first, 1);
    EXPECT_EQ(bvh.RaycastCheck(Eigen::Vector3f(0.25f, 5.0f, 0.0f), up, 0.5f).first, -1);

    ZvmBVHRawMesh first;
    first.mLeafSize = 24;
    RawMesh two(MeshIndexType32);
    addTriangle(two, 2.0f);
    addTriangle(two, -1.0f);
    first.BuildBVH(&two);
    hit = first.RaycastCheck(origin, up, 5.0f);
    EXPECT_EQ(hit.first, 0) << "without nearest-hit the first tested triangle of the leaf wins";
    EXPECT_FLOAT_EQ(hit.second, 2.0f);

    ZvmBVHRawMesh empty;
    EXPECT_EQ(empty.RaycastCheck(origin, up, 5.0f), std::make_pair(-1, FLT_MAX));
    empty.BuildBVH(static_cast<RawMesh*>(nullptr));
    empty.BuildBVH(static_cast<Model*>(nullptr));
    EXPECT_EQ(empty.RaycastCheck(origin, up, 5.0f).first, -1);
}

TEST(ZvmBVHRawMesh, SegmentBesideBoxFaceAndBuildEnds)
{
    RawMesh mesh(MeshIndexType32);
    addTriangle(mesh, 0.0f); // box [0,1] x [0,1] x [0,0]
    ZvmBVHRawMesh bvh;
    bvh.BuildBVH(&mesh);
    // A segment parallel to the box's x faces: in the plane x = 1 it meets the box, just
    // beyond it does not.
    const Eigen::Vector3f dir(0, 0, 1);
    EXPECT_EQ(bvh.RaycastCheck(Eigen::Vector3f(1.0f, 0.0f, 0.5f), dir, 1.0f).first, 0);
    EXPECT_EQ(bvh.RaycastCheck(Eigen::Vector3f(1.001f, 0.0f, 0.5f), dir, 1.0f).first, -1);

    // Many identical triangles with leaf size 1 still build (median splits always separate).
    RawMesh same(MeshIndexType32);
    for (int i = 0; i < 300; ++i)
        addTriangle(same, 0.0f);
    ZvmBVHRawMesh deep;
    deep.mLeafSize = 0;
    deep.BuildBVH(&same);
    deep.mbNearestHit = true;
    EXPECT_GE(deep.RaycastCheck(Eigen::Vector3f(0.2f, 0.2f, 1.0f), -dir, 2.0f).first, 0);
}
