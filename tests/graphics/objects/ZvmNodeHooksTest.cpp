// The realize hook: a constant-screen-size node keeps its pixel size (scale by camera
// distance), the state's matrix object is kept when nothing changed, other nodes get the
// layer's default, and unloading restores the default hook.
#include <gtest/gtest.h>

#include "graphics/objects/ZvmNodeHooks.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/NullDevice.h"
#include "tests/graphics/objects/BoxNode.h"

#include <cmath>
#include <string>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;
using vec3 = KVX::vec3<float>;

namespace {

// Eye on -z looking at the origin; 90 degrees over 500 pixels: 100 pixels span 0.4 d at
// distance d.
AutoPtr<KVX::Devices::ADrawContext> camera(KVX::Devices::AVirtualDevice* device, float distance, bool ortho = false)
{
    AutoPtr<KVX::Devices::ADrawContext> c(new KVX::Devices::ADrawContext(device));
    c->SetViewportSize(500, 500);
    c->SetViewMatrix(ADevMatrix::LookAtMatrix(vec3(0, 0, -distance), vec3(0, 0, 0), vec3(0, 1, 0)));
    c->SetProjectionMatrix(ortho ? ADevMatrix::ComputeOrthoProjection(20, 20, 0.1f, 100, true)
                                 : ADevMatrix::ComputeFOVProjection(float(M_PI / 2), 1.0f, 0.1f, 100, true));
    return c;
}

} // namespace

TEST(ZvmNodeHooks, ConstantSizeNodeScalesWithItsDistance)
{
    EXPECT_EQ(KVX::Graphics::ARenderNode::mRealizeBoxCB.load(), &ZvmGraphicsNodeRealizeWorldBox); // installed at load
    AutoPtr<KVX::Devices::AVirtualDevice> device(KVX::Devices::Sys::DefaultVirtualDevice("Null"));
    AutoPtr<BoxNode> node(new BoxNode);
    node->init();
    node->setConstantScreenSize(50, 1.0f);
    struct Case {
        float distance;
        float scale;
    };
    for (const Case& c : {Case{5, 1}, Case{10, 2}}) {
        auto context = camera(device, c.distance);
        KVX::Graphics::TraversalState state;
        node->renderNode()->RealizeWorldBox(*context, state);
        ASSERT_NE(state.WorldMatrix(), nullptr);
        EXPECT_NEAR(state.Matrix()(0, 0), c.scale, 1e-3) << c.distance;
        EXPECT_NEAR(state.Matrix()(2, 2), c.scale, 1e-3) << c.distance;
        // Realized again under the same camera: the same matrix object.
        KVX::Objects::SharedMatrix* first = state.WorldMatrix();
        node->renderNode()->RealizeWorldBox(*context, state);
        EXPECT_EQ(state.WorldMatrix(), first);
    }
    // About the pivot: the pivot stays in place.
    node->setConstantScreenSize(50, 1.0f, vec3(1, 0, 0));
    auto context = camera(device, 10);
    KVX::Graphics::TraversalState state;
    node->renderNode()->RealizeWorldBox(*context, state);
    const vec3 pivot = state.Matrix().TransformPoint(vec3(1, 0, 0));
    EXPECT_NEAR(pivot.x, 1.0f, 1e-4);
    const vec3 origin = state.Matrix().TransformPoint(vec3(0, 0, 0));
    EXPECT_NEAR(origin.x, -1.0f, 1e-3); // twice as far from the pivot
}

TEST(ZvmNodeHooks, AContextWithoutProjectionIsToldOnceAndUsesTheIdentity)
{
    AutoPtr<KVX::Devices::AVirtualDevice> device(KVX::Devices::Sys::DefaultVirtualDevice("Null"));
    AutoPtr<BoxNode> node(new BoxNode);
    node->init();
    node->setConstantScreenSize(50, 1.0f);
    AutoPtr<KVX::Devices::ADrawContext> context(new KVX::Devices::ADrawContext(device));
    context->SetViewportSize(500, 500);
    context->SetProjectionMatrix(ADevMatrix::ComputeFOVProjection(float(M_PI / 2), 1.0f, 0.1f, 100, true));
    AutoPtr<KVX::Devices::ADrawContext> bare(new KVX::Devices::ADrawContext(device));
    bare->SetViewportSize(500, 500);
    std::vector<std::string> errors;
    KVX::Devices::Sys::SetErrorFunction([&](int, const std::string& m) { errors.push_back(m); });
    for (int i = 0; i < 2; ++i) {
        KVX::Graphics::TraversalState state;
        node->renderNode()->RealizeWorldBox(*context, state);
        KVX::Graphics::TraversalState other;
        node->renderNode()->RealizeWorldBox(*bare, other);
    }
    KVX::Devices::Sys::SetErrorFunction(nullptr);
    EXPECT_EQ(errors, std::vector<std::string>{"get projection matrix without set"});
    EXPECT_TRUE(bare->ProjectionSet());
    EXPECT_TRUE(ADevMatrix(bare->ProjectionMatrix()).IsIdentity());
}

TEST(ZvmNodeHooks, OtherNodesKeepTheDefaultAndUnloadRestoresIt)
{
    AutoPtr<KVX::Devices::AVirtualDevice> device(KVX::Devices::Sys::DefaultVirtualDevice("Null"));
    auto context = camera(device, 10, true);
    AutoPtr<BoxNode> plain(new BoxNode); // not constant-size
    plain->init();
    AutoPtr<KVX::Objects::SharedMatrix> parent(new KVX::Objects::SharedMatrix(ADevMatrix::Scale(vec3(3, 3, 3))));
    KVX::Graphics::TraversalState state;
    state.SetWorldMatrix(parent);
    plain->renderNode()->RealizeWorldBox(*context, state);
    EXPECT_EQ(state.WorldMatrix(), parent.get());

    // Orthographic: the scale no longer depends on the distance (20 units over 500 px).
    AutoPtr<BoxNode> sized(new BoxNode);
    sized->init();
    sized->setConstantScreenSize(100, 8.0f); // 100 px show 8 units; 100 px span 4 units
    KVX::Graphics::TraversalState ortho;
    sized->renderNode()->RealizeWorldBox(*context, ortho);
    EXPECT_NEAR(ortho.Matrix()(1, 1), 0.5f, 1e-3);

    finalizer();
    EXPECT_EQ(KVX::Graphics::ARenderNode::mRealizeBoxCB.load(), &KVX::Graphics::ARenderNode::RealizeWorldBoxImp);
    EXPECT_EQ(KVX::Graphics::APrimitiveNode::mPreRealizationCB.load(), nullptr);
    initializer();
    EXPECT_EQ(KVX::Graphics::ARenderNode::mRealizeBoxCB.load(), &ZvmGraphicsNodeRealizeWorldBox);
    EXPECT_EQ(KVX::Graphics::APrimitiveNode::mPreRealizationCB.load(), &ZvmPrimitiveNodePreRealization);
}

namespace {
// A graphics node drawn by a line segment of the layer.
struct SegmentNode : BoxNode {
    AutoPtr<KVX::Graphics::ACurveNode> curve{new KVX::Graphics::ACurveNode};
    void init() override
    {
        ZvmGraphicsNode::init();
        curve->Primitive(AutoPtr<KVX::Objects::LineSegment<float>>(
            new KVX::Objects::LineSegment<float>(vec3(0, 0, 0), vec3(1, 0, 0))));
        setRenderNode(curve);
    }
};
} // namespace

TEST(ZvmNodeHooks, ScreenDependentPrimitivesRebuildTheirStyledGeometry)
{
    AutoPtr<KVX::Devices::AVirtualDevice> device(KVX::Devices::Sys::DefaultVirtualDevice("Null"));
    auto context = camera(device, 10);
    KVX::Graphics::TraversalState state;
    AutoPtr<SegmentNode> node(new SegmentNode);
    node->init();
    KVX::Graphics::StyleGraph* graph = node->curve->Graph();
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(node->curve->StylizedGeometry(), nullptr);
    ASSERT_TRUE(node->curve->AttributeLODs().HasStylizedData(graph));
    node->curve->PreRealize(*context, state, nullptr);
    EXPECT_TRUE(node->curve->AttributeLODs().HasStylizedData(graph)); // nothing screen-dependent
    node->setConstantScreenSize(10, 1.0f);
    EXPECT_EQ(node->curve->PreRealize(*context, state, nullptr), 0);
    EXPECT_FALSE(node->curve->AttributeLODs().HasStylizedData(graph));
}
