// Geometry nodes (effects, colour, lighting, textures, applied geometry), groups (children,
// colour exemption, enumeration, parent links, box), proxy pairs and mesh-node children.
#include "graphics/objects/ZvmGeometryNode.h"
#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/objects/ZvmPrimitiveNode.h"
#include "graphics/objects/ZvmSimpleMesh.h"
#include "common/ZVImage.h"
#include "platform/kvx/graphics/GroupNode.h"
#include "tests/graphics/objects/BoxNode.h"
#include "tests/graphics/objects/NodeTestSupport.h"

#include <cmath>

using namespace Zenthor::Graphics;
using namespace KVX::Devices;
using KVX::Objects::AutoPtr;
using KVX::Objects::InterfaceCast;
using KVX::Objects::SharedMatrix;
using vec3 = KVX::vec3<float>;
using vec4 = KVX::vec4<float>;

namespace {

void expectColour(const vec4& c, float r, float g, float b, float a)
{
    EXPECT_NEAR(c.x, r, 1e-5);
    EXPECT_NEAR(c.y, g, 1e-5);
    EXPECT_NEAR(c.z, b, 1e-5);
    EXPECT_NEAR(c.w, a, 1e-5);
}

// A box from (0, 0, 0) to (sx, sy, sz) as two triangles' worth of corner vertices.
AutoPtr<SimpleMesh> boxMesh(float sx, float sy, float sz)
{
    const float pos[] = {0, 0, 0, sx, 0, 0, sx, sy, 0, 0, sy, sz};
    const float nrm[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const unsigned int idx[] = {0, 1, 2, 0, 2, 3};
    return ZvmGeometryUtil::createSimpleMesh<SimpleMesh>(4, pos, nrm, nullptr, nullptr, 6, idx);
}


} // namespace

TEST_F(OnNullDeviceNodes, GeometryNodeEffectsAndColour)
{
    AutoPtr<ZvmGeometryNode> node = made<ZvmGeometryNode>();
    EXPECT_FALSE(node->hasTexture());
    node->setColor(vec4(1, 0, 0, 0.5f)); // creates the default material and colours it
    ASSERT_TRUE(InterfaceCast<BasicMaterialEffectInstance>(node->getEffect()));
    expectColour(node->getColor(), 1, 0, 0, 0.5f);
    auto* geometry = InterfaceCast<KVX::Graphics::GeometryNode>(node->renderNode());
    EXPECT_EQ(geometry->EffectInst(), node->getEffect()); // applied at once outside a scene

    EffectInstance* lit = node->getEffect();
    node->participateInLighting(true); // already lit: unchanged
    EXPECT_EQ(node->getEffect(), lit);
    node->participateInLighting(false);
    ASSERT_TRUE(InterfaceCast<SolidEffectInstance>(node->getEffect()));
    expectColour(node->getColor(), 1, 0, 0, 0.5f);
    node->setColor(vec4(0, 1, 0, 1));
    expectColour(node->getColor(), 0, 1, 0, 1);
    node->participateInLighting(true);
    ASSERT_TRUE(InterfaceCast<BasicMaterialEffectInstance>(node->getEffect()));
    expectColour(node->getColor(), 0, 1, 0, 1);

    AutoPtr<EffectInstance> line(device->Effects().Acquire("Stock_Line")->NewInstance());
    node->setEffect(line);
    expectColour(node->getColor(), 0, 0, 0, 0);
    node->setEffect(nullptr);
    EXPECT_EQ(node->getEffect(), line.get());

    // Textures from pictures in memory: attached to a basic material, then removed.
    Quarvel::Dorimund::Common::ZVImageRGBA picture(2, 2, true);
    picture.Fill({10, 20, 30, 255});
    node->setTexture(&picture);
    EXPECT_TRUE(node->hasTexture());
    EXPECT_TRUE(InterfaceCast<BasicMaterialEffectInstance>(node->getEffect()));
    node->removeTexture();
    EXPECT_FALSE(node->hasTexture());
    node->setTexture(std::wstring(L"/nonexistent/picture.png"));
    EXPECT_FALSE(node->hasTexture());
}

TEST_F(OnNullDeviceNodes, GeometryAppliesAtTheScenesSynchronisation)
{
    AutoPtr<ZvmGeometryNode> node = made<ZvmGeometryNode>();
    EXPECT_EQ(node->getXLength(), 0.0f);
    AutoPtr<SimpleMesh> first = boxMesh(2, 3, 4);
    node->setGeometry(first);
    EXPECT_EQ(node->getGeometry(), first.get());
    EXPECT_TRUE(node->getEffect()); // the default material came with the geometry
    EXPECT_NEAR(node->getXLength(), 2, 1e-5);
    EXPECT_NEAR(node->getYLength(), 3, 1e-5);
    EXPECT_NEAR(node->getZLength(), 4, 1e-5);

    SyncScene scene;
    node->addToScene(&scene, Widgets);
    AutoPtr<SimpleMesh> second = boxMesh(1, 1, 1);
    node->setGeometry(second);
    EXPECT_EQ(node->getGeometry(), first.get());
    node->scaleBy(2);
    EXPECT_NEAR(node->getXLength(), 4, 1e-5); // the applied geometry under the new scale
    scene.sync();
    EXPECT_EQ(node->getGeometry(), second.get());
    EXPECT_NEAR(node->getXLength(), 2, 1e-5);
}

TEST_F(OnNullDeviceNodes, GroupChildrenAndColourExemption)
{
    AutoPtr<ZvmGroupNode> group = made<ZvmGroupNode>();
    AutoPtr<ZvmGeometryNode> a = made<ZvmGeometryNode>(), b = made<ZvmGeometryNode>();
    expectColour(group->getColor(), 0, 0, 0, 0); // empty
    EXPECT_FALSE(group->addChildNode(nullptr, false));
    EXPECT_TRUE(group->addChildNode(a, true));
    expectColour(group->getColor(), 0, 0, 0, 0); // all exempt
    EXPECT_FALSE(group->addChildNode(a, false));
    EXPECT_EQ(group->numberOfChildren(), 1);
    EXPECT_TRUE(group->addChildNode(b, vec3(1, 2, 3)));
    EXPECT_NEAR(b->getPosition().y, 2, 1e-5);

    auto* outside = InterfaceCast<KVX::Graphics::BaseGroupNode>(group->renderNode());
    EXPECT_TRUE(outside->HasChild(a->renderNode()));
    EXPECT_TRUE(outside->HasChild(b->renderNode()));
    EXPECT_EQ(ZvmGroupNode::getParentNode(a), group.get());

    group->setColor(vec4(1, 0, 0, 1));
    expectColour(b->getColor(), 1, 0, 0, 1);
    EXPECT_GT(a->getColor().y, 0.5f); // exempt: still the default blue
    expectColour(group->getColor(), 1, 0, 0, 1);

    // Taken out and added again without exemption: it follows the group's colour.
    EXPECT_TRUE(group->removeChildNode(a));
    EXPECT_FALSE(group->removeChildNode(a));
    EXPECT_FALSE(outside->HasChild(a->renderNode()));
    EXPECT_EQ(ZvmGroupNode::getParentNode(a), nullptr);
    EXPECT_TRUE(group->addChildNode(a, false));
    group->setColor(vec4(0, 0, 1, 1));
    expectColour(a->getColor(), 0, 0, 1, 1);

    // Setters on a non-child do nothing.
    AutoPtr<ZvmGeometryNode> stranger = made<ZvmGeometryNode>();
    group->setChildNodePosition(stranger, vec3(9, 9, 9));
    EXPECT_NEAR(stranger->getPosition().x, 0, 1e-5);
    EXPECT_FALSE(group->containsChildNode(stranger));
    EXPECT_FALSE(group->containsChildNode(nullptr));

    int calls = 0;
    group->enumerateChildNodes([&](ZvmGraphicsNode*, bool& stop) { stop = ++calls == 1; });
    EXPECT_EQ(calls, 1);
    group->enumerateChildNodes(nullptr);

    group->removeAllChildNodes();
    EXPECT_EQ(group->numberOfChildren(), 0);
    EXPECT_EQ(outside->ChildCount(), 0);
    EXPECT_FALSE(ZvmGroupNode::isPartofGroupNode(b));
}

TEST_F(OnNullDeviceNodes, GroupLinksBoxAndLifetime)
{
    AutoPtr<ZvmGroupNode> root = made<ZvmGroupNode>();
    AutoPtr<ZvmGeometryNode> leaf = made<ZvmGeometryNode>();
    {
        AutoPtr<ZvmGroupNode> middle = made<ZvmGroupNode>();
        root->addChildNode(middle, false);
        middle->addChildNode(leaf, false);
        EXPECT_EQ(ZvmGroupNode::getRootParentNode(leaf), root.get());
        EXPECT_EQ(ZvmGroupNode::getRootParentNode(root), nullptr);
        leaf->setGeometry(boxMesh(2, 1, 1));
        leaf->translateBy(vec3(5, 0, 0));
        root->scaleBy(3);
        // The group's own frame: the child's box, not the group's scale.
        EXPECT_NEAR(root->getUntransformedXLength(), 2, 1e-5);
        EXPECT_NEAR(root->getXLength(), 6, 1e-5);
        EXPECT_TRUE(root->getWorldMatrix()->Matrix() == KVX::Objects::ADevMatrix(root->renderNode()->LocalMatrix()));
        root->removeAllChildNodes();
    }
    EXPECT_FALSE(ZvmGroupNode::isPartofGroupNode(leaf)); // its group is gone
    EXPECT_EQ(ZvmGroupNode::getParentNode(nullptr), nullptr);
}

TEST_F(OnNullDeviceNodes, ProxyPairMovesTogetherAndLeadsBack)
{
    EXPECT_EQ(ZvmGraphicsNodeWithProxy::createGraphicsNodeWithProxy(nullptr, nullptr), nullptr);
    AutoPtr<BoxNode> visible(new BoxNode), proxy(new BoxNode);
    visible->init();
    proxy->init();
    SyncScene scene;
    EXPECT_EQ(ZvmGraphicsNodeWithProxy::createAndAddGraphicsNodeWithProxy(visible, proxy, nullptr, Widgets), nullptr);
    AutoPtr<ZvmGraphicsNodeWithProxy> pair(
        ZvmGraphicsNodeWithProxy::createAndAddGraphicsNodeWithProxy(visible, proxy, &scene, Widgets));
    ASSERT_TRUE(pair);
    EXPECT_TRUE(pair->isAddedToScene());
    EXPECT_FALSE(proxy->isVisible());
    EXPECT_TRUE(proxy->isPickable());
    EXPECT_EQ(ZvmGraphicsNodeWithProxy::getGraphicsNodeWithProxy(visible), pair.get());
    EXPECT_EQ(ZvmGraphicsNodeWithProxy::getGraphicsNodeWithProxy(proxy), pair.get());

    proxy->translateBy(vec3(0, 1, 0)); // the proxy's offset from the visible node
    pair->setWorldMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(KVX::Objects::ADevMatrix::Translation(vec3(10, 0, 0)))));
    scene.sync();
    EXPECT_NEAR(visible->getPosition().x, 10, 1e-5);
    EXPECT_NEAR(proxy->getPosition().x, 10, 1e-5);
    EXPECT_NEAR(proxy->getPosition().y, 1, 1e-5);
    EXPECT_TRUE(pair->renderNode()->LocalMatrix().IsIdentity()); // the group stays
    EXPECT_EQ(pair->getWorldMatrix(), visible->getWorldMatrix());
    EXPECT_NEAR(pair->getPosition().x, 10, 1e-5);
    EXPECT_NEAR(pair->getXLength(), 2, 1e-5);
    pair->setWorldMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(KVX::mat4<float>())));
    KVX::mat4<float> zeros;
    for (float& v : zeros.m)
        v = 0;
    pair->setWorldMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(zeros)));
    EXPECT_NEAR(visible->getPosition().x, 0, 1e-5); // identity taken, zeros refused

    // A node inside a group that is the visible node of a pair leads to the pair.
    AutoPtr<ZvmGroupNode> handle = made<ZvmGroupNode>();
    AutoPtr<BoxNode> part(new BoxNode), hit(new BoxNode);
    part->init();
    hit->init();
    handle->addChildNode(part, false);
    AutoPtr<ZvmGraphicsNodeWithProxy> outer(ZvmGraphicsNodeWithProxy::createGraphicsNodeWithProxy(handle, hit));
    EXPECT_EQ(ZvmGraphicsNodeWithProxy::getGraphicsNodeWithProxy(part), outer.get());
    EXPECT_FALSE(ZvmGraphicsNodeWithProxy::isProxyNode(pair));
    handle->removeAllChildNodes();

    // Nodes that outlive their pair no longer lead to it.
    AutoPtr<BoxNode> survivor(new BoxNode), companion(new BoxNode);
    survivor->init();
    companion->init();
    ZvmGraphicsNodeWithProxy::createGraphicsNodeWithProxy(survivor, companion)->AddRef();
    ZvmGraphicsNodeWithProxy* gone = ZvmGraphicsNodeWithProxy::getGraphicsNodeWithProxy(survivor);
    ASSERT_TRUE(gone);
    gone->ReleaseRef();
    EXPECT_EQ(ZvmGraphicsNodeWithProxy::getGraphicsNodeWithProxy(survivor), nullptr);
    EXPECT_EQ(ZvmGraphicsNodeWithProxy::getGraphicsNodeWithProxy(companion), nullptr);
    EXPECT_FALSE(ZvmGroupNode::isPartofGroupNode(survivor));
}

TEST_F(OnNullDeviceNodes, MeshNodeHoldsOnlyGeometryNodes)
{
    AutoPtr<ZvmMeshNode> mesh = made<ZvmMeshNode>();
    AutoPtr<ZvmLineSegmentNode> line = made<ZvmLineSegmentNode>();
    AutoPtr<ZvmGeometryNode> geometry = made<ZvmGeometryNode>();
    EXPECT_FALSE(mesh->addChildNode(line));
    EXPECT_FALSE(mesh->addChildNode(line, vec3(1, 0, 0)));
    EXPECT_TRUE(mesh->addChildNode(geometry));
    EXPECT_FALSE(mesh->removeChildNode(line));
    EXPECT_EQ(mesh->numberOfChildren(), 1);
    EXPECT_TRUE(mesh->removeChildNode(geometry));
    EXPECT_EQ(mesh->numberOfChildren(), 0);
}
