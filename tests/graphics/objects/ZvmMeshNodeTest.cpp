// Mesh nodes filled from a package: one geometry child per mesh node, effects by material
// name (textures included), the default effect for unnamed nodes, failures that keep the
// loaded children, and the threaded load whose callback has run on return.
#include "graphics/objects/ZvmEffectsUtil.h"
#include "graphics/objects/ZvmGeometryNode.h"
#include "graphics/objects/ZvmGroupNode.h"
#include "io/package/MeshIOService.h"
#include "objects/Model.h"
#include "tests/graphics/objects/NodeTestSupport.h"

#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <thread>

using namespace Zenthor::Graphics;
using namespace Zenthor::Objects;
using KVX::Objects::AutoPtr;

namespace {

Node* triangleNode(float x, const wchar_t* name)
{
    Node* node = new Node(ZVUUID(), MeshIndexType32, kFullResolutionLod);
    for (int i = 0; i < 3; ++i)
        node->mesh.pushBackPosition(Vector3<float>(x + float(i == 1), float(i == 2), 0));
    for (unsigned i : {0u, 1u, 2u})
        node->mesh.pushBackIndex(i);
    node->CalculateBoundingBox();
    if (name)
        node->name = ZvmBasicString<wchar_t>(name);
    return node;
}

struct MeshNodeFiles : OnNullDeviceNodes {
    QTemporaryDir dir;
    std::wstring package;
    void SetUp() override
    {
        OnNullDeviceNodes::SetUp();
        const QString texture = dir.filePath("wood.png");
        QImage picture(2, 2, QImage::Format_RGBA8888);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(texture));
        std::unique_ptr<Model> model(new Model);
        model->worldMatrix.M41 = 2.0f;
        RawMaterial red;
        red.materialName(L"red");
        red.diffuse = Color3(1, 0, 0);
        red.opacity = 0.5f;
        model->materials.push_back(red);
        RawMaterial wood;
        wood.materialName(L"wood");
        wood.textureTag(texture.toStdWString().c_str());
        model->materials.push_back(wood);
        model->groups.push_back(triangleNode(0, L"red"));
        model->groups.push_back(triangleNode(5, L"wood"));
        model->groups.push_back(triangleNode(9, nullptr));
        package = dir.filePath("marker.zvm").toStdWString();
        ASSERT_TRUE(Zenthor::IO::GetMeshIOService()->WriteMeshSynchronously(package, model.get()));
    }
};

} // namespace

TEST_F(MeshNodeFiles, LoadBuildsOneGeometryChildPerMeshNode)
{
    AutoPtr<ZvmMeshNode> marker(new ZvmMeshNode);
    marker->init();
    ASSERT_TRUE(marker->loadFromFileSynchronously(package));
    ASSERT_EQ(marker->numberOfChildren(), 3);
    EXPECT_NEAR(marker->getWorldMatrix()->Matrix()(3, 0), 2.0f, 1e-6);
    std::vector<ZvmGeometryNode*> children;
    marker->enumerateChildNodes([&](ZvmGraphicsNode* c, bool&) { children.push_back(KVX::Objects::InterfaceCast<ZvmGeometryNode>(c)); });
    ASSERT_TRUE(children[0] && children[1] && children[2]);
    EXPECT_TRUE(children[0]->getGeometry());
    EXPECT_NEAR(children[0]->getColor().x, 1, 1e-5);
    EXPECT_NEAR(children[0]->getColor().w, 0.5f, 1e-5);
    EXPECT_FALSE(children[0]->hasTexture());
    EXPECT_TRUE(children[1]->hasTexture());
    EXPECT_NEAR(children[2]->getColor().y, DEFAULT_BLUE_COLOR.y, 1e-5); // unnamed: the default effect
    EXPECT_NE(children[2]->getEffect(), children[0]->getEffect());

    // A failed load leaves the node as it was; a second load replaces the children.
    EXPECT_FALSE(marker->loadFromFileSynchronously(L""));
    EXPECT_FALSE(marker->loadFromFileSynchronously((dir.path() + "/missing.zvm").toStdWString()));
    EXPECT_EQ(marker->numberOfChildren(), 3);
    ASSERT_TRUE(marker->loadFromFileSynchronously(package));
    EXPECT_EQ(marker->numberOfChildren(), 3);
}

TEST_F(MeshNodeFiles, ThreadedLoadHasCalledBackOnReturn)
{
    AutoPtr<ZvmMeshNode> marker(new ZvmMeshNode);
    marker->init();
    struct Call {
        int count = 0;
        bool success = false;
        ZvmMeshNode* node = nullptr;
        std::thread::id thread;
    } call;
    auto record = [&](ZvmMeshNode* n, bool ok) {
        ++call.count;
        call.success = ok;
        call.node = n;
        call.thread = std::this_thread::get_id();
    };
    marker->loadFromFile(package, record);
    EXPECT_EQ(call.count, 1);
    EXPECT_TRUE(call.success);
    EXPECT_EQ(call.node, marker.get());
    EXPECT_NE(call.thread, std::this_thread::get_id());
    EXPECT_EQ(marker->numberOfChildren(), 3);

    marker->loadFromFile(L"", record);
    EXPECT_EQ(call.count, 2);
    EXPECT_FALSE(call.success);
    marker->loadFromFile(package, nullptr);
    EXPECT_EQ(marker->numberOfChildren(), 3);
}
