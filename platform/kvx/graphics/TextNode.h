// Text in the scene: a node holds its text and default style; the device library's font
// system measures and draws it. Sizes are node units, or pixels for screen text.
#pragma once

#include "platform/kvx/graphics/ChangePacket.h"
#include "platform/kvx/graphics/RenderNode.h"

#include <memory>
#include <string>
#include <vector>

namespace KVX {
namespace Devices {
class SimpleMesh;
class EffectInstance;
class AVirtualDevice;
} // namespace Devices

namespace Text {

using TextString = std::wstring;

struct TextStyle {
    TextString fontName = L"Arial";
    std::uint8_t underline = 0; // drawn under the text (not drawn by the font system yet: kept)
    vec4<float> color{0.25f, 0.25f, 0.25f, 1.0f};
    float size = 1.0f;       // em size: node units, or pixels for screen text
    int resolution = 100;    // pixels per em the glyphs are measured and drawn at
    bool bold = false;
    bool italic = false;
    bool operator==(const TextStyle& o) const;
};

// Process-wide defaults of new text nodes and the font folders the host names.
class TextGlobalSetting {
public:
    static TextGlobalSetting& Instance();
    static TextStyle DefaultStyle();
    static void SetDefaultStyle(const TextStyle& style);
    // Folders are kept in the order given, each once.
    void AddFontFolder(const std::wstring& folder);
    std::vector<std::wstring> FontFolders() const;

private:
    std::vector<std::wstring> mFolders;
};

// Text flags of a node.
enum ETextFlags : std::uint32_t {
    TF_Screen = 0x1,    // size in pixels, drawn facing the viewer at a fixed size
    TF_Wrap = 0x2,
    TF_Highlight = 0x4, // mirrored into the render flag 0x1000000 by Refresh
    TF_Measured = 0x10, // the box follows the text
};
constexpr std::uint32_t NF_TextHighlight = 0x1000000;

class ATextNode : public Graphics::ARenderNode {
    KVX_DECLARE_INTERFACE(ATextNode, Graphics::ARenderNode)
public:
    ATextNode();
    ~ATextNode() override;

    const TextString& TextData() const;
    void TextData(const wchar_t* text); // null clears
    const TextStyle& DefaultTextStyle() const;
    void DefaultTextStyle(const TextStyle& style);

    std::uint32_t TextFlags() const { return mTextFlags; }
    void SetTextFlag(std::uint32_t bit, bool on);
    // Brings the render flags in line with the text flags.
    void Refresh();

    // Box of the text in node units (x right, y up, the pen's baseline at y = 0); empty for an
    // empty text or without a font system (no GUI application).
    Objects::SBox3 TextBox() const;
    // Lines of the text from the top, as drawn.
    virtual std::vector<TextString> Lines() const = 0;

    Objects::SBox3 ModelBox() const override { return TextBox(); }
    Graphics::IChangePacket* NewChangePacket() override;
    int PickKind() const override { return 4; }

    // Glyph quads in node units (null when nothing can be drawn), rebuilt when text or style change.
    Devices::SimpleMesh* TextMesh() const;
    // The effect drawing the glyphs on a device (colour of the style, the font's atlas),
    // kept by the node until text or style change.
    Devices::EffectInstance* TextEffect(Devices::AVirtualDevice* device) const;

protected:
    void changed();

private:
    struct Private;
    std::unique_ptr<Private> d;
    std::uint32_t mTextFlags = TF_Measured;
};

// One line.
class SingleTextNode : public ATextNode {
    KVX_DECLARE_INTERFACE(SingleTextNode, ATextNode)
public:
    std::vector<TextString> Lines() const override { return {TextData()}; }
};

// Lines split at line breaks.
class GenericTextNode : public ATextNode {
    KVX_DECLARE_INTERFACE(GenericTextNode, ATextNode)
public:
    std::vector<TextString> Lines() const override;
};

enum ETextChangeFlags : std::uint32_t { CF_NewTextColor = 0x10000000 };

class TextChangePacket : public Graphics::ChangePacket {
    KVX_DECLARE_INTERFACE(TextChangePacket, Graphics::ChangePacket)
public:
    explicit TextChangePacket(ATextNode* node) : ChangePacket(node) {}
    void NewColor(const vec4<float>& rgba);
    vec4<float> NewColor() const;

protected:
    void mergeFields(Graphics::ChangePacket& newer) override;
    bool applyFields() override;

private:
    vec4<float> mColor;
};

} // namespace Text
} // namespace KVX
