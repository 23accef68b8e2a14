// Graphics node base: changes applied at once out of a scene, transforms built on the
// untransformed frame, the guards that record nothing, visibility with picking, and the
// constant-screen-size settings with their try-lock.
#include <gtest/gtest.h>

#include "graphics/objects/ZvmGraphicsNode.h"
#include "tests/graphics/objects/BoxNode.h"

#include <cmath>
#include <thread>

using namespace Zenthor::Graphics;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;
using KVX::Objects::SharedMatrix;
using vec3 = KVX::vec3<float>;

namespace {

void expectNodeVec(const vec3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5);
    EXPECT_NEAR(v.y, y, 1e-5);
    EXPECT_NEAR(v.z, z, 1e-5);
}

} // namespace

TEST(ZvmGraphicsNode, OutsideASceneChangesApplyAtOnce)
{
    AutoPtr<BoxNode> node(new BoxNode);
    node->init();
    EXPECT_EQ(ZvmGraphicsNode::getGraphicsNodeFromKVXNode(node->renderNode()), node.get());
    EXPECT_TRUE(node->renderNode()->HasFlag(ZvmGraphicsNode::NF_GraphicsNode));
    AutoPtr<KVX::Graphics::ARenderNode> plain(new KVX::Graphics::ARenderNode);
    EXPECT_EQ(ZvmGraphicsNode::getGraphicsNodeFromKVXNode(plain), nullptr);
    EXPECT_EQ(ZvmGraphicsNode::getGraphicsNodeFromKVXNode(nullptr), nullptr);

    SharedMatrix* first = node->getWorldMatrix();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->Matrix().IsIdentity());
    EXPECT_EQ(node->renderNode()->WorldMatrix(), first); // applied at once
    EXPECT_FALSE(node->getAndDiscardPendingChanges());

    node->translateBy(vec3(1, 2, 3));
    expectNodeVec(node->getPosition(), 1, 2, 3);
    expectNodeVec(node->renderNode()->LocalMatrix().TransformPoint(vec3(0, 0, 0)), 1, 2, 3);
    node->setPosition(vec3(-1, 0, 0));
    expectNodeVec(node->getPosition(), -1, 0, 0);
    node->rotateBy(float(M_PI / 2), vec3(0, 0, 1));
    expectNodeVec(node->getXDirection(), 0, 1, 0);
    expectNodeVec(node->getPosition(), -1, 0, 0); // about its own position
}

TEST(ZvmGraphicsNode, UnusableTransformsRecordNothing)
{
    AutoPtr<BoxNode> node(new BoxNode);
    node->init();
    SharedMatrix* m = node->getWorldMatrix();
    KVX::mat4<float> zeros;
    for (float& e : zeros.m)
        e = 0.0f;
    node->setWorldMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(zeros)));
    node->setWorldMatrix(nullptr);
    node->transformBy(ADevMatrix::Identity());
    node->transformBy(ADevMatrix(zeros));
    node->scaleBy(0.0f);
    node->rotateBy(0.0f, vec3(0, 0, 1));
    node->rotateBy(1.0f, vec3(0, 0, 0));
    EXPECT_EQ(node->getWorldMatrix(), m);
    EXPECT_EQ(node->renderNode()->WorldMatrix(), m);
    // 89 degrees apart: not perpendicular.
    const float a = float(89.0 * M_PI / 180.0);
    node->setXYDirections(vec3(1, 0, 0), vec3(std::cos(a), std::sin(a), 0));
    EXPECT_EQ(node->getWorldMatrix(), m);
    node->setXYDirections(vec3(0, 1, 0), vec3(-1, 0, 0));
    expectNodeVec(node->getXDirection(), 0, 1, 0);
    expectNodeVec(node->getYDirection(), -1, 0, 0);
}

TEST(ZvmGraphicsNode, ScaleUsesTheFirstNonZeroUntransformedLength)
{
    AutoPtr<BoxNode> node(new BoxNode);
    node->lengths = vec3(0, 3, 4);
    node->init();
    node->setScale(2.0f);
    EXPECT_NEAR(node->getYLength(), 6.0f, 1e-5);
    EXPECT_NEAR(node->getZLength(), 8.0f, 1e-5);
    node->setScale(2.0f); // already at 2
    EXPECT_NEAR(node->getYLength(), 6.0f, 1e-5);
    node->scaleUniformlyUsingZLength(2.0f);
    EXPECT_NEAR(node->getZLength(), 2.0f, 1e-5);
    node->scaleUniformlyUsingXLength(5.0f); // X length 0: ignored
    EXPECT_NEAR(node->getZLength(), 2.0f, 1e-5);
}

TEST(ZvmGraphicsNode, HidingTakesPickingAlongAndShowingGivesItBack)
{
    AutoPtr<BoxNode> node(new BoxNode);
    node->init();
    node->setPickable(false);
    EXPECT_TRUE(node->renderNode()->HasFlag(KVX::Graphics::NF_Locked));
    node->setVisible(true); // unchanged: picking stays off
    EXPECT_FALSE(node->isPickable());
    node->setVisible(false);
    EXPECT_TRUE(node->renderNode()->IsHidden());
    node->setVisible(true);
    EXPECT_FALSE(node->renderNode()->IsHidden());
    EXPECT_TRUE(node->isPickable());
    EXPECT_TRUE(node->renderNode()->IsPickable());

    AutoPtr<KVX::Objects::SharedMatrix> billboard(new SharedMatrix);
    node->setBillboard(billboard);
    EXPECT_TRUE(node->hasBillboard());
    EXPECT_TRUE(node->renderNode()->HasFlag(KVX::Graphics::NF_Billboard));
    node->removeBillboard();
    EXPECT_FALSE(node->renderNode()->HasFlag(KVX::Graphics::NF_Billboard));
}

TEST(ZvmGraphicsNode, ConstantScreenSizeKeepsValidSettingsAndItsPivotTravels)
{
    AutoPtr<BoxNode> node(new BoxNode);
    node->init();
    EXPECT_FALSE(node->isConstantScreenSize());
    node->setConstantScreenSize(50, 1.0f, vec3(1, 1, 1));
    node->setConstantScreenSize(0, 5.0f);
    node->setConstantScreenSize(3, 0.0f);
    int pixels = 0;
    float size = 0;
    vec3* pivot = nullptr;
    ASSERT_TRUE(node->getConstantScreenSizeProps(pixels, size, pivot));
    EXPECT_EQ(pixels, 50);
    EXPECT_FLOAT_EQ(size, 1.0f);
    ASSERT_NE(pivot, nullptr);
    node->translateBy(vec3(2, 0, -1));
    ASSERT_TRUE(node->getConstantScreenSizeProps(pixels, size, pivot));
    expectNodeVec(*pivot, 3, 1, 0);

    node->sizeLock().Lock();
    bool answered = true;
    std::thread other([&] {
        int p;
        float s;
        vec3* v;
        answered = node->getConstantScreenSizeProps(p, s, v);
    });
    other.join();
    node->sizeLock().Unlock();
    EXPECT_FALSE(answered); // a busy lock reads as not constant-size
    node->setNonConstantScreenSize();
    EXPECT_FALSE(node->isConstantScreenSize());
}
