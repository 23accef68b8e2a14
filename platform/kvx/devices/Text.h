// Text: glyphs drawn by the font system into an atlas picture, measured boxes, and text
// quads drawn in pixels of the target.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/kvx/devices/DrawContext.h"
#include "platform/kvx/devices/Effects.h"
#include "platform/kvx/devices/VirtualDevice.h"

namespace KVX {
namespace Text {

using Devices::AutoPtr;

struct FontDescription {
    std::wstring family = L"Arial"; // missing families fall back to the font system's choice
    float pixelSize = 14.0f;
    bool bold = false;
    bool italic = false;
    bool operator<(const FontDescription& o) const;
};

// Box of a text whose pen starts at (0, 0) on the baseline, in pixels with y downwards.
struct TextBox {
    float left = 0, top = 0, right = 0, bottom = 0;
    float ascent = 0, descent = 0, advance = 0;
    bool IsEmpty() const { return !(right > left) || !(bottom > top); }
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
};

// The ink box of the text (the union of its glyphs' boxes along the pen); empty for an
// empty text, a non-positive size or when no GUI application exists.
TextBox MeasureText(const std::wstring& text, const FontDescription& font);

struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0; // texture coordinates in the atlas
    float left = 0, top = 0;              // top-left of the glyph cell relative to the pen
    float width = 0, height = 0;          // cell size in pixels
    float advance = 0;
};

// Glyphs of one font, drawn on first use into a white picture whose alpha is the coverage.
class GlyphAtlas : public Objects::ARefCounted {
public:
    explicit GlyphAtlas(const FontDescription& font);
    ~GlyphAtlas() override;
    const FontDescription& Font() const { return mFont; }
    // False when the glyph cannot be drawn (no room, no GUI application).
    bool Find(wchar_t c, Glyph& out);
    Devices::TextureInstance* Texture();
    static const int AtlasSize = 1024;

    // The atlas of a font (one per font and process).
    static GlyphAtlas* ForFont(const FontDescription& font);
    static int AtlasCount();
    // Drops every atlas (their pictures are drawn again on next use).
    static void ReleaseAll();

private:
    struct Impl;
    FontDescription mFont;
    std::unique_ptr<Impl> d;
};

// The effect instance text is drawn with: a colour times the atlas's coverage.
class TextEffectInstance : public Devices::SolidEffectInstance {
    KVX_DECLARE_INTERFACE(TextEffectInstance, Devices::SolidEffectInstance)
public:
    explicit TextEffectInstance(Devices::AEffect* effect) : SolidEffectInstance(effect) { TextureAlphaFlag(true); }
    Objects::ARefCounted* CloneText() const { return new TextEffectInstance(*this); }
    Devices::EffectInstance* Clone() const override { return new TextEffectInstance(*this); }
    // Whether the text colour itself is see-through (the glyph edges always are).
    bool IsColorTransparent() const { return Opacity() < 1.0f; }
};

// The process-wide text system: created by the host, initialised with the device text is
// drawn on, shut down (dropping the glyph pictures made for it) before the device goes.
class TextSystem {
public:
    // Null until created.
    static TextSystem* Instance();
    // The text system, made when missing.
    static TextSystem* Create();
    // Deletes it (shutting it down first).
    static void Delete();

    // False, changing nothing, without a device.
    bool Initialize(Devices::AVirtualDevice* device);
    void ShutDown();
    bool IsInitialized() const { return mDevice.get() != nullptr; }
    Devices::AVirtualDevice* Device() const { return mDevice.get(); }

private:
    TextSystem() = default;
    ~TextSystem();
    AutoPtr<Devices::AVirtualDevice> mDevice;
};

// Quads of the glyphs of a text with its pen at (x, y) in pixels (y downwards), texture
// coordinates into the font's atlas; null for an empty text or one without drawable glyphs.
Devices::SimpleMesh* BuildTextMesh(const std::wstring& text, const FontDescription& font, float x, float y);

// Draws a label in pixels of the current target with depth off and blending; false (and
// nothing drawn) for an empty text, a non-finite position or no target.
bool DrawText2D(Devices::ADrawContext* context, const std::wstring& text, const FontDescription& font, float x,
                float y, const Devices::Vec4& color);

} // namespace Text
} // namespace KVX
