#include "objects/Metadata.h"
#include "objects/Model.h"

#include <gtest/gtest.h>

#include <string>

using namespace Zenthor::Objects;

namespace {

Node* makeNode(const ZVUUID& id, unsigned short lod, unsigned triangles, float scale)
{
    Node* node = new Node(id, MeshIndexType32, lod);
    node->mesh.pushBackPosition(Vector3f(0, 0, 0));
    node->mesh.pushBackPosition(Vector3f(scale, 0, 0));
    node->mesh.pushBackPosition(Vector3f(0, scale, 0));
    for (unsigned t = 0; t < triangles; ++t)
        for (unsigned i = 0; i < 3; ++i)
            node->mesh.pushBackIndex(i);
    return node;
}

struct CountingMetadata : Metadata {
    explicit CountingMetadata(int* counter_) : counter(counter_) {}
    ~CountingMetadata() override { ++*counter; }
    int* counter;
};

} // namespace

TEST(Model, NewModelDefaults)
{
    Model model;
    EXPECT_TRUE(model.version.IsCurrentVersion());
    EXPECT_TRUE(model.worldMatrix.IsEqual(Matrix4f(), 0.0f));
    EXPECT_TRUE(model.extents.isEmpty());
    EXPECT_EQ(model.unitId, 19);
    EXPECT_EQ(model.nodeCount, 0);
    EXPECT_TRUE(model.groups.empty());
    EXPECT_TRUE(model.materials.empty());
    EXPECT_EQ(model.metadata, nullptr);
    EXPECT_EQ(model.cameras, nullptr);
    EXPECT_STREQ(model.modelName(), L"");
    EXPECT_FALSE(model.borderInfo.IsInitialized());
    EXPECT_EQ(model.faceCount(), 0u);
    EXPECT_EQ(model.vertexCount(), 0u);
    EXPECT_EQ(model.computeApproxUnitlessArea(), 0.0f);
}

TEST(Model, CountsUseFullResolutionAndAreaUsesCoarsestLevel)
{
    Model model;
    const ZVUUID shared;
    model.groups.push_back(makeNode(shared, 15, 4, 1.0f));   // area 4 * 0.5
    model.groups.push_back(makeNode(shared, 10, 1, 2.0f));   // area 2 (coarsest)
    model.groups.push_back(makeNode(ZVUUID(), 14, 1, 1.0f)); // not full resolution, area 0.5
    const ZVUUID twin;
    model.groups.push_back(makeNode(twin, 12, 1, 4.0f)); // area 8, first of equal levels
    model.groups.push_back(makeNode(twin, 12, 1, 1.0f));
    model.groups.push_back(nullptr);
    model.groups.push_back(new Group());

    EXPECT_EQ(model.faceCount(), 4u);
    EXPECT_EQ(model.vertexCount(), 3u);
    EXPECT_FLOAT_EQ(model.computeApproxUnitlessArea(), 2.0f + 0.5f + 8.0f);

    Node* partial = makeNode(ZVUUID(), 15, 3, 1.0f);
    partial->mesh.pushBackIndex(0u); // 10 indices: 3 faces
    model.groups.push_back(partial);
    EXPECT_EQ(model.faceCount(), 7u);

    model.releaseNodes();
    EXPECT_TRUE(model.groups.empty());
}

TEST(Model, FlipUVsSkipsEmptyMeshes)
{
    Model model;
    Node* textured = makeNode(ZVUUID(), 15, 1, 1.0f);
    for (int i = 0; i < 3; ++i)
        textured->mesh.pushBackTextureCoord(Vector2f(0.0f, 0.25f));
    Node* empty = new Node(MeshIndexType16, 15);
    model.groups.push_back(textured);
    model.groups.push_back(empty);
    model.flipUVs();
    EXPECT_FLOAT_EQ(textured->mesh.textureCoordAt(1).y, 0.75f);
    EXPECT_TRUE(empty->mesh.isEmpty());
}

TEST(Model, NameIsCutToItsField)
{
    Model model;
    model.modelName(L"scan");
    EXPECT_STREQ(model.modelName(), L"scan");
    const std::wstring longName(700, L'x');
    model.modelName(longName.c_str());
    EXPECT_EQ(std::wstring(model.modelName()), std::wstring(511, L'x'));
}

TEST(Model, DestructionDeletesMetadataAndNodes)
{
    int deleted = 0;
    {
        Model model;
        model.metadata = new CountingMetadata(&deleted);
        model.groups.push_back(makeNode(ZVUUID(), 15, 1, 1.0f));
    }
    EXPECT_EQ(deleted, 1);

    Metadata fresh;
    EXPECT_EQ(fresh.issuesState, 0u);
    EXPECT_TRUE(fresh.majorPlane.isZeroLength());
    EXPECT_TRUE(fresh.mapPackerMaterialName.empty());
    EXPECT_EQ(fresh.packedBounds[3], 0);
    EXPECT_TRUE(fresh.emptyBoxes.empty());
    EXPECT_TRUE(fresh.surveyPoints.empty());
}

TEST(Node, ConstructionBoundsAndNormals)
{
    Node node(MeshIndexType32, 15);
    EXPECT_FALSE(node.address.id.isNil());
    EXPECT_EQ(node.address.cell.size(), 0u);
    EXPECT_FALSE(node.lastInStream);
    const ZVUUID id;
    Node withId(id, MeshIndexType16, 9);
    EXPECT_TRUE(withId.address.id == id);
    EXPECT_EQ(withId.lodLevel, 9);

    Node* n = makeNode(ZVUUID(), 15, 1, 3.0f);
    n->CalculateBoundingBox();
    EXPECT_EQ(n->bounds.maxY(), 3.0);
    n->CalculateVertexNormals();
    EXPECT_EQ(n->mesh.normalsSize(), 3u);
    n->mesh.normalAt(0) = Vector3f(9, 9, 9);
    n->CalculateVertexNormals(); // counts match: unchanged
    EXPECT_EQ(n->mesh.normalAt(0).x, 9.0f);
    delete n;
}

TEST(SurveyPoint, LabelEqualityAndReference)
{
    SurveyPoint a(L"P1", Vector3f(1, 2, 3));
    SurveyPoint b(L"p1", Vector3f(9, 9, 9), Vector3f(4, 5, 6));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == SurveyPoint(L"P2", Vector3f(1, 2, 3)));
    EXPECT_FALSE(a.hasReferenceCoordinate());
    EXPECT_TRUE(b.hasReferenceCoordinate());
    b.removeReferenceCoordinate();
    EXPECT_FALSE(b.hasReferenceCoordinate());
    b.hasReferenceCoordinate(true);
    EXPECT_TRUE(b.getReferenceCoordinate() == Vector3f(4, 5, 6));
    a.setReferenceCoordinate(Vector3f(7, 7, 7));
    EXPECT_TRUE(a.hasReferenceCoordinate());
}

TEST(ModelInfo, EqualityComparesEveryMember)
{
    ModelInfo a, b;
    EXPECT_TRUE(a == b);
    b.vector3.y = 1e-9;
    EXPECT_FALSE(a == b);
    b = a;
    b.value = 2;
    EXPECT_FALSE(a == b);
}
