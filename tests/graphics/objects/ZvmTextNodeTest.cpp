// Text nodes: defaults, text and font applied at once, colour at the scene's
// synchronisation, the text box as the frame, and the 2-D label's anchor.
#include "graphics/objects/ZvmTextNode.h"
#include "platform/kvx/graphics/Billboard.h"
#include "tests/graphics/objects/NodeTestSupport.h"

#include <QGuiApplication>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;
using KVX::Objects::InterfaceCast;
using vec3 = KVX::vec3<float>;
using vec4 = KVX::vec4<float>;

namespace {

// Text is measured by the font system, which needs a GUI application.
void ensureGui()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "scenenodes_test";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}


KVX::Text::SingleTextNode* outside(ZvmTextNode* node)
{
    return InterfaceCast<KVX::Text::SingleTextNode>(node->renderNode());
}

} // namespace

TEST(ZvmTextNode, DefaultsAndImmediateTextAndFont)
{
    AutoPtr<ZvmTextNode> label = made<ZvmTextNode>();
    ASSERT_TRUE(outside(label));
    EXPECT_EQ(std::wstring(label->getFont()), L"Arial");
    const KVX::Text::TextStyle& style = outside(label)->DefaultTextStyle();
    EXPECT_FLOAT_EQ(style.size, 1.0f);
    EXPECT_EQ(style.resolution, 100);
    EXPECT_EQ(style.underline, 0);
    const vec4 c = label->getColor();
    EXPECT_FLOAT_EQ(c.x, 0.25f);
    EXPECT_FLOAT_EQ(c.w, 1.0f);
    EXPECT_FALSE(outside(label)->TextFlags() & KVX::Text::TF_Wrap);
    EXPECT_TRUE(outside(label)->TextFlags() & KVX::Text::TF_Measured);
    ASSERT_TRUE(label->renderNode()->WorldMatrix());
    EXPECT_TRUE(label->renderNode()->LocalMatrix().IsIdentity());

    SyncScene scene;
    label->addToScene(&scene, Widgets);
    label->setText(L"12.5 mm");
    label->setFont(L"DejaVu Sans");
    EXPECT_EQ(outside(label)->TextData(), L"12.5 mm"); // before any synchronisation
    EXPECT_EQ(std::wstring(label->getText()), L"12.5 mm");
    EXPECT_EQ(outside(label)->DefaultTextStyle().fontName, L"DejaVu Sans");

    label->setColor(vec4(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(label->getColor().x, 0.25f); // the old colour until the scene applies it
    scene.sync();
    EXPECT_FLOAT_EQ(label->getColor().x, 1.0f);
    EXPECT_EQ(std::wstring(label->getFont()), L"DejaVu Sans");

    label->setText(nullptr);
    EXPECT_EQ(std::wstring(label->getText()), L"");
}

TEST(ZvmTextNode, FrameIsTheTextBox)
{
    ensureGui();
    AutoPtr<ZvmTextNode> label = made<ZvmTextNode>();
    EXPECT_EQ(label->getXLength(), 0.0f); // no text
    label->setText(L"Width");
    const KVX::Objects::SBox3 box = outside(label)->TextBox();
    ASSERT_FALSE(box.IsEmpty());
    EXPECT_NEAR(label->getXLength(), box.maxX - box.minX, 1e-5);
    EXPECT_NEAR(label->getYLength(), box.maxY - box.minY, 1e-5);
    EXPECT_GT(label->getXLength(), label->getYLength());
    EXPECT_EQ(label->getZLength(), 0.0f);
    label->scaleBy(2);
    EXPECT_NEAR(label->getXLength(), 2 * (box.maxX - box.minX), 1e-4);
}

TEST(ZvmText2dNode, ScreenLabelIsPlacedByItsBillboard)
{
    AutoPtr<ZvmText2dNode> label = made<ZvmText2dNode>();
    EXPECT_FLOAT_EQ(label->getFontSize(), 11.0f);
    EXPECT_EQ(label->renderNode()->Priority(), 1);
    EXPECT_TRUE(outside(label)->TextFlags() & KVX::Text::TF_Screen);
    auto* billboard = InterfaceCast<KVX::Graphics::Billboard>(label->getBillboard());
    ASSERT_TRUE(billboard);
    EXPECT_EQ(billboard->mode, 1u);
    EXPECT_FLOAT_EQ(billboard->factorX, 1.0f);
    EXPECT_EQ(billboard->screenAligned, 1);
    EXPECT_TRUE(label->renderNode()->HasFlag(KVX::Graphics::NF_Billboard));

    label->setPosition(vec3(1.5f, -2, 3));
    const vec3 p = label->getPosition();
    EXPECT_EQ(p.x, 1.5f);
    EXPECT_EQ(p.y, -2.0f);
    EXPECT_EQ(p.z, 3.0f);
    EXPECT_EQ(billboard->secondPosition.x, 1.5f);
    EXPECT_TRUE(label->getWorldMatrix()->Matrix().IsIdentity()); // untouched
    label->setFontSize(20);
    EXPECT_FLOAT_EQ(label->getFontSize(), 20.0f);
}
