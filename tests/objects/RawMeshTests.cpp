#include "objects/RawMesh.h"

#include <gtest/gtest.h>

#include <utility>

using namespace Zenthor::Objects;

namespace {

RawMesh triangleMesh(MeshIndexType type)
{
    RawMesh mesh(type);
    mesh.pushBackPosition(Vector3f(0, 0, 0));
    mesh.pushBackPosition(Vector3f(1, 0, 0));
    mesh.pushBackPosition(Vector3f(0, 1, 0));
    for (unsigned i = 0; i < 3; ++i) {
        if (type == MeshIndexType32)
            mesh.pushBackIndex(i);
        else
            mesh.pushBackIndex(static_cast<unsigned short>(i));
    }
    return mesh;
}

} // namespace

TEST(RawMesh, NewMeshIsEmptyAndHasInvertedBounds)
{
    RawMesh mesh(MeshIndexType32);
    EXPECT_TRUE(mesh.isEmpty());
    EXPECT_FALSE(mesh.isValid());
    EXPECT_EQ(mesh.indicesData(), nullptr);
    const Boxd b = mesh.getBoundindBox(false);
    EXPECT_GT(b.minX(), 3.0e38);
    EXPECT_LT(b.maxX(), -3.0e38);
}

TEST(RawMesh, IndexWidthIsEnforced)
{
    RawMesh small(MeshIndexType16);
    EXPECT_FALSE(small.pushBackIndex(7u));
    EXPECT_EQ(small.indicesSize(), 0u);
    EXPECT_TRUE(small.pushBackIndex(static_cast<unsigned short>(7)));
    EXPECT_EQ(small.indexAt(0), 7u);
    RawMesh large(MeshIndexType32);
    EXPECT_FALSE(large.pushBackIndex(static_cast<unsigned short>(7)));
    EXPECT_TRUE(large.pushBackIndex(70000u));
    EXPECT_EQ(large.indexAt(0), 70000u);
}

TEST(RawMesh, ConversionToShortIndices)
{
    for (size_t vertices : {size_t(65534), size_t(65535)}) {
        RawMesh mesh(MeshIndexType32);
        mesh.resizePositions(vertices);
        for (unsigned i = 0; i < 300; ++i)
            mesh.pushBackIndex(unsigned(vertices - 1 - i));
        const bool fits = vertices == 65534;
        EXPECT_EQ(mesh.convertToUShortIndexType(), fits);
        EXPECT_EQ(mesh.indexType(), fits ? MeshIndexType16 : MeshIndexType32);
        EXPECT_EQ(mesh.indicesSize(), 300u);
        EXPECT_EQ(mesh.indexAt(5), unsigned(vertices - 6));
    }
    RawMesh already(MeshIndexType16);
    EXPECT_TRUE(already.convertToUShortIndexType());
}

TEST(RawMesh, IndicesResizedToZeroKeepTheirWidth)
{
    for (MeshIndexType type : {MeshIndexType16, MeshIndexType32}) {
        RawMesh mesh(type);
        mesh.resizeIndices(1000);
        mesh.resizeIndices(0);
        EXPECT_EQ(mesh.indicesSize(), 0u);
        EXPECT_EQ(mesh.indicesData(), nullptr);
        EXPECT_EQ(mesh.indexType(), type);
        const bool wide = type == MeshIndexType32;
        EXPECT_EQ(mesh.pushBackIndex(9u), wide);
        EXPECT_EQ(mesh.pushBackIndex(static_cast<unsigned short>(9)), !wide);
        ASSERT_EQ(mesh.indicesSize(), 1u);
        EXPECT_EQ(mesh.indexAt(0), 9u);
    }
}

TEST(RawMesh, ResizeAndClearKeepCapacity)
{
    RawMesh mesh(MeshIndexType32);
    for (int i = 0; i < 3; ++i)
        mesh.pushBackNormal(Vector3f(1, 1, 1));
    mesh.resizeNormals(5);
    EXPECT_EQ(mesh.normalsSize(), 5u);
    EXPECT_TRUE(mesh.normalAt(4).isEqualTo(Vector3f(0, 0, 0), 0.0f));
    const Vector3f* storage = mesh.normalsData();
    mesh.clearNormals();
    mesh.resizeNormals(5);
    EXPECT_EQ(mesh.normalsData(), storage);
}

TEST(RawMesh, BoundsAreCachedUntilRecomputed)
{
    RawMesh mesh = triangleMesh(MeshIndexType32);
    EXPECT_TRUE(mesh.getBoundindBox(false) == Boxd(Vector3d(0, 0, 0), Vector3d(1, 1, 0)));
    mesh.positionAt(1) = Vector3f(5, 0, 0);
    EXPECT_EQ(mesh.getBoundindBox(false).maxX(), 1.0);
    EXPECT_EQ(mesh.getBoundindBox(true).maxX(), 5.0);
}

TEST(RawMesh, TransformMovesPointsAndTurnsVectors)
{
    RawMesh mesh = triangleMesh(MeshIndexType32);
    for (int i = 0; i < 3; ++i) {
        mesh.pushBackNormal(Vector3f(0, 0, 1));
        mesh.pushBackTextureCoord(Vector2f(0.25f, 0.75f));
    }
    Matrix4f move;
    move.Translation(Vector3f(1, 2, 3));
    mesh.transform(move);
    EXPECT_TRUE(mesh.positionAt(1) == Vector3f(2, 2, 3));
    EXPECT_TRUE(mesh.normalAt(0) == Vector3f(0, 0, 1));
    EXPECT_EQ(mesh.textureCoordAt(2).y, 0.75f);
    EXPECT_EQ(mesh.getBoundindBox(false).minZ(), 3.0);

    Matrix4f scale;
    scale.Scale(Vector3f(2, 2, 2), Vector3f(0, 0, 0));
    mesh.transform(scale);
    EXPECT_TRUE(mesh.normalAt(0) == Vector3f(0, 0, 2));
}

TEST(RawMesh, FlipAreaAndValidity)
{
    RawMesh mesh = triangleMesh(MeshIndexType16);
    EXPECT_FLOAT_EQ(mesh.computeSurfaceArea(), 0.5f);
    mesh.pushBackIndex(static_cast<unsigned short>(0));
    EXPECT_FLOAT_EQ(mesh.computeSurfaceArea(), 0.5f);

    EXPECT_TRUE(mesh.isValid());
    mesh.pushBackNormal(Vector3f(0, 0, 1));
    mesh.pushBackNormal(Vector3f(0, 0, 1));
    EXPECT_FALSE(mesh.isValid());
    mesh.pushBackNormal(Vector3f(0, 0, 1));
    EXPECT_TRUE(mesh.isValid());

    mesh.pushBackTextureCoord(Vector2f(0.0f, 0.1f));
    mesh.flipTextureCoordV();
    EXPECT_FLOAT_EQ(mesh.textureCoordAt(0).y, 0.9f);
    mesh.flipTextureCoordV();
    EXPECT_NEAR(mesh.textureCoordAt(0).y, 0.1f, 1e-6f);

    mesh.clear();
    EXPECT_TRUE(mesh.isEmpty());
    EXPECT_EQ(mesh.indexType(), MeshIndexType16);
}

TEST(RawMesh, MoveTransfersArraysAndCustomAttribute)
{
    RawMesh source = triangleMesh(MeshIndexType32);
    source.SetCustomAttribute(new RawMeshCustomAttribute(3, 1.5f));
    RawMesh target(MeshIndexType16);
    target.SetCustomAttribute(new RawMeshCustomAttribute(1, 0.0f));
    target = std::move(source);
    EXPECT_EQ(target.positionsSize(), 3u);
    ASSERT_NE(target.GetCustomAttribute(), nullptr);
    EXPECT_EQ((*target.GetCustomAttribute())[2], 1.5f);
    RawMesh third(std::move(target));
    EXPECT_EQ(third.indexType(), MeshIndexType32);
}
