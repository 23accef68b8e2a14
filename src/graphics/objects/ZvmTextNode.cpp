#include "graphics/objects/ZvmTextNode.h"

#include "platform/kvx/graphics/Billboard.h"

namespace Zenthor {
namespace Graphics {

using KVX::Objects::AutoPtr;
using KVX::Objects::InterfaceCast;
using KVX::Text::TextStyle;

KVX::Text::SingleTextNode* ZvmTextNode::textNode() const
{
    return InterfaceCast<KVX::Text::SingleTextNode>(renderNode());
}

void ZvmTextNode::setTextFlag(std::uint32_t bit, bool on)
{
    KVX::Text::SingleTextNode* text = textNode();
    text->SetTextFlag(bit, on);
    text->Refresh();
}

void ZvmTextNode::init()
{
    ZvmGraphicsNode::init();
    setRenderNode(AutoPtr<KVX::Graphics::ARenderNode>(new KVX::Text::SingleTextNode));
    setTextFlag(KVX::Text::TF_Wrap, false);
    setTextFlag(KVX::Text::TF_Measured, true);
    setWorldMatrix(AutoPtr<KVX::Objects::SharedMatrix>(new KVX::Objects::SharedMatrix));
    TextStyle style = textNode()->DefaultTextStyle();
    style.fontName = L"Arial";
    style.underline = 0;
    style.color = vec4(0.25f, 0.25f, 0.25f, 1.0f);
    style.size = 1.0f;
    style.resolution = 100;
    textNode()->DefaultTextStyle(style);
}

void ZvmTextNode::setText(const wchar_t* text)
{
    if (KVX::Text::SingleTextNode* node = textNode())
        node->TextData(text);
}

const wchar_t* ZvmTextNode::getText()
{
    KVX::Text::SingleTextNode* node = textNode();
    return node ? node->TextData().c_str() : L"";
}

void ZvmTextNode::setFont(const wchar_t* name)
{
    KVX::Text::SingleTextNode* node = textNode();
    if (!node)
        return;
    TextStyle style = node->DefaultTextStyle();
    style.fontName = name ? name : L"";
    node->DefaultTextStyle(style);
}

const wchar_t* ZvmTextNode::getFont()
{
    KVX::Text::SingleTextNode* node = textNode();
    return node ? node->DefaultTextStyle().fontName.c_str() : L"";
}

void ZvmTextNode::setColor(const vec4& colour)
{
    if (auto* p = InterfaceCast<KVX::Text::TextChangePacket>(pendingPacket()))
        p->NewColor(colour);
    update();
}

ZvmGraphicsNode::vec4 ZvmTextNode::getColor()
{
    KVX::Text::SingleTextNode* node = textNode();
    return node ? node->DefaultTextStyle().color : vec4(0, 0, 0, 0);
}

float ZvmTextNode::getUntransformedXLength()
{
    KVX::Text::SingleTextNode* node = textNode();
    const KVX::Objects::SBox3 box = node ? node->TextBox() : KVX::Objects::SBox3::Empty();
    return box.IsEmpty() ? 0.0f : float(box.maxX - box.minX);
}

float ZvmTextNode::getUntransformedYLength()
{
    KVX::Text::SingleTextNode* node = textNode();
    const KVX::Objects::SBox3 box = node ? node->TextBox() : KVX::Objects::SBox3::Empty();
    return box.IsEmpty() ? 0.0f : float(box.maxY - box.minY);
}

// ---- 2-D text -----------------------------------------------------------------------

void ZvmText2dNode::init()
{
    ZvmTextNode::init();
    textNode()->SetPriority(1);
    setTextFlag(KVX::Text::TF_Screen, true);
    setFontSize(11.0f);
    AutoPtr<KVX::Graphics::Billboard> billboard(new KVX::Graphics::Billboard);
    billboard->mode = 1;
    billboard->factorX = 1.0f;
    billboard->factorY = 1.0f;
    billboard->screenAligned = 1;
    setBillboard(billboard);
}

void ZvmText2dNode::setFontSize(float size)
{
    KVX::Text::SingleTextNode* node = textNode();
    if (!node)
        return;
    TextStyle style = node->DefaultTextStyle();
    style.size = size;
    node->DefaultTextStyle(style);
}

float ZvmText2dNode::getFontSize()
{
    KVX::Text::SingleTextNode* node = textNode();
    return node ? node->DefaultTextStyle().size : 0.0f;
}

void ZvmText2dNode::setPosition(const vec3& p)
{
    auto* billboard = InterfaceCast<KVX::Graphics::Billboard>(getBillboard());
    if (!billboard)
        return;
    billboard->secondPosition = p;
    setBillboard(getBillboard());
}

ZvmGraphicsNode::vec3 ZvmText2dNode::getPosition()
{
    auto* billboard = InterfaceCast<KVX::Graphics::Billboard>(getBillboard());
    return billboard ? billboard->secondPosition : vec3(0, 0, 0);
}

} // namespace Graphics
} // namespace Zenthor
