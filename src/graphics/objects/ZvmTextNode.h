// Labels: a text node is a line of text placed by its own frame; a 2-D text node keeps a
// fixed size on screen, faces the viewer from its anchor and is drawn on top.
#pragma once

#include "graphics/objects/ZvmGraphicsNode.h"
#include "platform/kvx/graphics/TextNode.h"

namespace Zenthor {
namespace Graphics {

class ZvmTextNode : public ZvmGraphicsNode, public KVX::Objects::NetObjectCountImpl<ZvmTextNode> {
    KVX_DECLARE_INTERFACE(ZvmTextNode, ZvmGraphicsNode)
public:
    // Text and font act on the render node at once, without a change packet.
    virtual void setText(const wchar_t* text);
    virtual const wchar_t* getText();
    virtual void setFont(const wchar_t* name);
    virtual const wchar_t* getFont();
    // The colour travels in the change packet; getColor reports the applied one.
    void setColor(const vec4& colour) override;
    vec4 getColor() override;
    void init() override;
    vec3 getUntransformedPosition() override { return vec3(0, 0, 0); }
    vec3 getUntransformedXDirection() override { return vec3(1, 0, 0); }
    vec3 getUntransformedYDirection() override { return vec3(0, 1, 0); }
    vec3 getUntransformedZDirection() override { return vec3(0, 0, 1); }
    float getUntransformedXLength() override;
    float getUntransformedYLength() override;
    float getUntransformedZLength() override { return 0.0f; }

protected:
    KVX::Text::SingleTextNode* textNode() const;
    void setTextFlag(std::uint32_t bit, bool on);
};

class ZvmText2dNode : public ZvmTextNode, public KVX::Objects::NetObjectCountImpl<ZvmText2dNode> {
    KVX_DECLARE_INTERFACE(ZvmText2dNode, ZvmTextNode)
public:
    virtual void setFontSize(float size);
    virtual float getFontSize();
    void init() override;
    // The world point the label is anchored at (its billboard's), not its world matrix.
    void setPosition(const vec3& p) override;
    vec3 getPosition() override;
};

} // namespace Graphics
} // namespace Zenthor
