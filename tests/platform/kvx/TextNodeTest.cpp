// Text nodes: defaults, measured boxes, the colour packet, drawing at a fixed pixel size;
// the class factory.
#include "platform/kvx/ClassFactory.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/NullDevice.h"
#include "platform/kvx/graphics/GFXToolkit.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "platform/kvx/graphics/GroupNode.h"
#include "platform/kvx/graphics/ObjectManager.h"
#include "platform/kvx/graphics/SceneRenderer.h"
#include "platform/kvx/graphics/TextNode.h"

#include "tests/platform/kvx/devices/GLTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace KVX;
using namespace KVX::Text;
using Objects::ADevMatrix;
using Objects::AutoPtr;

namespace {

struct TextTest : ::testing::Test {
    static void SetUpTestSuite() { Devices::TestSupport::ensureGuiApplication(); }
};

} // namespace

TEST_F(TextTest, DefaultsAndMeasuredBoxes)
{
    AutoPtr<SingleTextNode> t(new SingleTextNode);
    const TextStyle& s = t->DefaultTextStyle();
    EXPECT_EQ(s.fontName, L"Arial");
    EXPECT_FLOAT_EQ(s.color.x, 0.25f);
    EXPECT_FLOAT_EQ(s.color.w, 1.0f);
    EXPECT_FLOAT_EQ(s.size, 1.0f);
    EXPECT_EQ(s.resolution, 100);

    EXPECT_TRUE(t->TextBox().IsEmpty()); // no text
    t->TextData(L"Grid 10 mm");
    const Objects::SBox3 one = t->TextBox();
    ASSERT_FALSE(one.IsEmpty());
    const double width = one.maxX - one.minX;
    EXPECT_GT(width, 2.0);  // about half an em a glyph
    EXPECT_LT(width, 10.0);
    EXPECT_LT(one.maxY - one.minY, 1.5);
    EXPECT_EQ(one.minZ, 0.0);

    t->TextData(L"Grid 10 mm and more");
    EXPECT_GT(t->TextBox().maxX - t->TextBox().minX, width);
    TextStyle big = t->DefaultTextStyle();
    big.size = 2.0f;
    t->TextData(L"Grid 10 mm");
    t->DefaultTextStyle(big);
    EXPECT_NEAR(t->TextBox().maxX - t->TextBox().minX, 2 * width, 0.05 * width);
    EXPECT_TRUE(t->ModelBox().Equals(t->TextBox()));
    t->TextData(nullptr);
    EXPECT_TRUE(t->TextBox().IsEmpty());
    EXPECT_EQ(t->TextMesh(), nullptr);

    AutoPtr<GenericTextNode> lines(new GenericTextNode);
    lines->TextData(L"first\nsecond");
    ASSERT_EQ(lines->Lines().size(), 2u);
    AutoPtr<SingleTextNode> single(new SingleTextNode);
    single->TextData(L"first");
    EXPECT_GT(lines->TextBox().maxY - lines->TextBox().minY, 1.8 * (single->TextBox().maxY - single->TextBox().minY));

    // The highlight text flag is mirrored into the render flags by a refresh.
    t->SetTextFlag(TF_Highlight, true);
    EXPECT_FALSE(t->HasFlag(NF_TextHighlight));
    t->Refresh();
    EXPECT_TRUE(t->HasFlag(NF_TextHighlight));
}

TEST_F(TextTest, ColourChangesWaitForTheQueue)
{
    AutoPtr<SingleTextNode> t(new SingleTextNode);
    Graphics::StandardObjectManager manager;
    AutoPtr<TextChangePacket> a(static_cast<TextChangePacket*>(t->NewChangePacket()));
    AutoPtr<TextChangePacket> b(static_cast<TextChangePacket*>(t->NewChangePacket()));
    a->NewColor(vec4<float>(1, 0, 0, 1));
    b->NewColor(vec4<float>(0, 1, 0, 0.5f));
    manager.AddChange(a);
    manager.AddChange(b);
    EXPECT_EQ(manager.PendingCount(), 1);
    EXPECT_FLOAT_EQ(t->DefaultTextStyle().color.x, 0.25f); // until the packet applies
    manager.Update();
    EXPECT_FLOAT_EQ(t->DefaultTextStyle().color.y, 1.0f);
    EXPECT_FLOAT_EQ(t->DefaultTextStyle().color.w, 0.5f);
}

TEST_F(TextTest, ScreenTextIsDrawnAtItsPixelSize)
{
    AutoPtr<Devices::AVirtualDevice> device(Devices::Sys::DefaultVirtualDevice("Null"));
    AutoPtr<Devices::ADrawContext> context(new Devices::ADrawContext(device));
    context->SetViewportSize(400, 300);
    context->SetViewMatrix(ADevMatrix::LookAtMatrix(vec3<float>(0, 0, 50), vec3<float>(0, 0, 0), vec3<float>(0, 1, 0)));
    context->SetProjectionMatrix(ADevMatrix::ComputeFOVProjection(0.8f, 4.0f / 3.0f, 0.1f, 1000.0f, true));
    AutoPtr<Graphics::ARenderList> world(new Graphics::ARenderList);
    AutoPtr<SingleTextNode> label(new SingleTextNode);
    label->TextData(L"12.5 mm");
    TextStyle s = label->DefaultTextStyle();
    s.size = 11.0f;
    label->DefaultTextStyle(s);
    label->SetTextFlag(TF_Screen, true);
    label->WorldMatrix(new Objects::SharedMatrix(ADevMatrix::Translation(vec3<float>(3, 2, 0))));
    world->Add(label);

    auto* null = static_cast<Devices::NullDevice*>(device.get());
    Graphics::SceneRenderer renderer;
    EXPECT_EQ(renderer.Draw(device, *context, world), 1);
    const auto draws = null->RecordsOf(Devices::DeviceRecord::Draw);
    ASSERT_EQ(draws.size(), 1u) << null->Dump();
    EXPECT_EQ(draws[0].name, "Stock_SolidT");
    // One node unit is one pixel on screen, anchored at the node's place.
    const ADevMatrix vp(ADevMatrix::Multiply(context->ViewMatrix(), context->ProjectionMatrix()));
    const ADevMatrix full(ADevMatrix::Multiply(draws[0].world, vp));
    vec3<float> a, b, anchor;
    ASSERT_TRUE(full.TransformPointProjective(vec3<float>(0, 0, 0), a));
    ASSERT_TRUE(full.TransformPointProjective(vec3<float>(0, 10, 0), b));
    ASSERT_TRUE(vp.TransformPointProjective(vec3<float>(3, 2, 0), anchor));
    EXPECT_NEAR((b.y - a.y) * 150.0f, 10.0f, 0.05f);
    EXPECT_NEAR(a.x, anchor.x, 1e-5);
    EXPECT_NEAR(a.y, anchor.y, 1e-5);
}

TEST(KvxClassFactory, MakesRegisteredClassesByName)
{
    Graphics::GFXToolkit::Initialize();
    Graphics::GFXToolkit::Initialize(); // again: nothing changes
    EXPECT_TRUE(Graphics::GFXToolkit::IsInitialized());
    TextGlobalSetting::Instance().AddFontFolder(L"/Library/Fonts");
    TextGlobalSetting::Instance().AddFontFolder(L"~/Library/Fonts");
    TextGlobalSetting::Instance().AddFontFolder(L"/Library/Fonts");
    EXPECT_EQ(TextGlobalSetting::Instance().FontFolders(),
              (std::vector<std::wstring>{L"/Library/Fonts", L"~/Library/Fonts"}));

    AutoPtr<Objects::ARefCounted> g(Objects::ClassFactory::Create(L"GeometryNode"));
    ASSERT_TRUE(g);
    EXPECT_STREQ(g->ClassName(), L"GeometryNode");
    EXPECT_NE(Objects::InterfaceCast<Graphics::GeometryNode>(g.get()), nullptr);
    AutoPtr<Objects::ARefCounted> cone(Objects::ClassFactory::Create(L"ConeNode<float>"));
    ASSERT_TRUE(cone);
    EXPECT_STREQ(cone->ClassName(), L"ConeNode<float>");
    EXPECT_EQ(Objects::ClassFactory::Create(L"NoSuchClass"), nullptr);

    // A name keeps its first creator.
    const Objects::UString* name = Objects::Intern(L"FactoryProbe");
    auto first = []() -> Objects::ARefCounted* { return new Graphics::GroupNode; };
    auto second = []() -> Objects::ARefCounted* { return new Graphics::ARenderList; };
    EXPECT_TRUE(Objects::ClassFactory::Register(name, first));
    EXPECT_FALSE(Objects::ClassFactory::Register(name, second));
    EXPECT_FALSE(Objects::ClassFactory::Register(nullptr, first));
    AutoPtr<Objects::ARefCounted> probe(Objects::ClassFactory::Create(name));
    EXPECT_STREQ(probe->ClassName(), L"GroupNode");
    EXPECT_TRUE(Objects::ClassFactory::Unregister(name));
    EXPECT_FALSE(Objects::ClassFactory::IsRegistered(name));
}
