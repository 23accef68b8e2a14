#include "platform/kvx/graphics/TextNode.h"

#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/devices/Text.h"
#include "platform/kvx/devices/VirtualDevice.h"

#include <algorithm>
#include <mutex>

namespace KVX {
namespace Text {

namespace {

std::mutex gDefaultsMutex;
TextStyle& defaults()
{
    static TextStyle s;
    return s;
}

FontDescription fontOf(const TextStyle& s)
{
    FontDescription f;
    f.family = s.fontName;
    f.pixelSize = float(s.resolution > 0 ? s.resolution : 100);
    f.bold = s.bold;
    f.italic = s.italic;
    return f;
}

} // namespace

bool TextStyle::operator==(const TextStyle& o) const
{
    return fontName == o.fontName && underline == o.underline && color.x == o.color.x && color.y == o.color.y &&
           color.z == o.color.z && color.w == o.color.w && size == o.size && resolution == o.resolution &&
           bold == o.bold && italic == o.italic;
}

TextGlobalSetting& TextGlobalSetting::Instance()
{
    static TextGlobalSetting* s = new TextGlobalSetting;
    return *s;
}

void TextGlobalSetting::AddFontFolder(const std::wstring& folder)
{
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    if (!folder.empty() && std::find(mFolders.begin(), mFolders.end(), folder) == mFolders.end())
        mFolders.push_back(folder);
}

std::vector<std::wstring> TextGlobalSetting::FontFolders() const
{
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    return mFolders;
}

TextStyle TextGlobalSetting::DefaultStyle()
{
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    return defaults();
}

void TextGlobalSetting::SetDefaultStyle(const TextStyle& style)
{
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    defaults() = style;
}

struct ATextNode::Private {
    TextString text;
    TextStyle style = TextGlobalSetting::DefaultStyle();
    mutable std::mutex cacheMutex;
    mutable bool boxValid = false;
    mutable Objects::SBox3 box = Objects::SBox3::Empty();
    mutable Objects::AutoPtr<Devices::SimpleMesh> mesh;
    mutable bool meshValid = false;
    mutable Objects::AutoPtr<Devices::EffectInstance> effect;
    mutable Devices::AVirtualDevice* effectDevice = nullptr;
};

ATextNode::ATextNode() : d(new Private) {}
ATextNode::~ATextNode() = default;

const TextString& ATextNode::TextData() const
{
    return d->text;
}

void ATextNode::TextData(const wchar_t* text)
{
    d->text = text ? text : L"";
    changed();
}

const TextStyle& ATextNode::DefaultTextStyle() const
{
    return d->style;
}

void ATextNode::DefaultTextStyle(const TextStyle& style)
{
    d->style = style;
    changed();
}

void ATextNode::SetTextFlag(std::uint32_t bit, bool on)
{
    mTextFlags = on ? (mTextFlags | bit) : (mTextFlags & ~bit);
    changed();
}

void ATextNode::Refresh()
{
    SetFlag(NF_TextHighlight, (mTextFlags & TF_Highlight) != 0);
}

void ATextNode::changed()
{
    GeometryChanged();
    std::lock_guard<std::mutex> lock(d->cacheMutex);
    d->boxValid = false;
    d->meshValid = false;
    d->mesh = nullptr;
    d->effect = nullptr;
    d->effectDevice = nullptr;
}

Objects::SBox3 ATextNode::TextBox() const
{
    std::lock_guard<std::mutex> lock(d->cacheMutex);
    if (d->boxValid)
        return d->box;
    d->box = Objects::SBox3::Empty();
    const FontDescription font = fontOf(d->style);
    const double k = double(d->style.size) / font.pixelSize;
    double lineTop = 0;
    for (const TextString& line : Lines()) {
        const KVX::Text::TextBox b = MeasureText(line, font);
        if (!b.IsEmpty()) {
            // Pixels with y down from the pen, to node units with y up.
            d->box.Rebox(b.left * k, -(b.bottom + lineTop) * k, 0.0);
            d->box.Rebox(b.right * k, -(b.top + lineTop) * k, 0.0);
        }
        const KVX::Text::TextBox em = MeasureText(L"M", font);
        lineTop += (em.ascent + em.descent) > 0 ? (em.ascent + em.descent) * 1.2 : font.pixelSize * 1.2;
    }
    d->boxValid = true;
    return d->box;
}

Devices::SimpleMesh* ATextNode::TextMesh() const
{
    std::lock_guard<std::mutex> lock(d->cacheMutex);
    if (d->meshValid)
        return d->mesh.get();
    d->meshValid = true;
    const std::vector<TextString> lines = Lines();
    const FontDescription font = fontOf(d->style);
    const KVX::Text::TextBox em = MeasureText(L"M", font);
    const float lineStep = (em.ascent + em.descent) > 0 ? (em.ascent + em.descent) * 1.2f : font.pixelSize * 1.2f;
    // One mesh of every line's quads, scaled to node units with y up.
    std::vector<float> xyz, uv;
    std::vector<std::uint32_t> indices;
    const float k = d->style.size / font.pixelSize;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        Objects::AutoPtr<Devices::SimpleMesh> m(BuildTextMesh(lines[l], font, 0.0f, float(l) * lineStep));
        if (!m || !m->VertexBuffer())
            continue;
        Devices::AVertexBuffer* vb = m->VertexBuffer();
        const int uvAt = Devices::AttributeOffset(vb->Format(), Devices::VF_TexCoord0);
        const std::uint32_t base = std::uint32_t(xyz.size() / 3);
        for (std::uint32_t i = 0; i < vb->VertexCount(); ++i) {
            const float* v = vb->Data() + std::size_t(i) * vb->Stride();
            xyz.insert(xyz.end(), {v[0] * k, -v[1] * k, 0.0f});
            uv.insert(uv.end(), {uvAt >= 0 ? v[uvAt] : 0.0f, uvAt >= 0 ? v[uvAt + 1] : 0.0f});
        }
        if (Devices::AIndexBuffer* ib = m->IndexBuffer()) {
            // Flipping y turns the quads over: swap two corners of every triangle.
            for (std::uint32_t i = 0; i + 2 < ib->IndexCount(); i += 3)
                indices.insert(indices.end(), {base + ib->Index(i), base + ib->Index(i + 2), base + ib->Index(i + 1)});
        }
    }
    if (indices.empty())
        return nullptr;
    Devices::VertexBufferBuilder vb(Devices::VF_Position | Devices::VF_TexCoord0);
    vb.SetPositions(xyz.data(), std::uint32_t(xyz.size() / 3));
    vb.SetTexCoords(uv.data(), std::uint32_t(uv.size() / 2));
    Devices::IndexBufferBuilder ib;
    ib.SetIndices(indices.data(), std::uint32_t(indices.size()));
    Objects::AutoPtr<Devices::AVertexBuffer> v(vb.Build());
    Objects::AutoPtr<Devices::AIndexBuffer> i(ib.Build());
    d->mesh = Devices::SimpleMesh::Create(v, i, Devices::PT_TriangleList);
    return d->mesh.get();
}

Devices::EffectInstance* ATextNode::TextEffect(Devices::AVirtualDevice* device) const
{
    if (!device)
        return nullptr;
    std::lock_guard<std::mutex> lock(d->cacheMutex);
    if (d->effect && d->effectDevice == device)
        return d->effect.get();
    Devices::AEffect* effect = device->Effects().Acquire("Stock_SolidT");
    if (!effect)
        return nullptr;
    Objects::AutoPtr<TextEffectInstance> inst(new TextEffectInstance(effect));
    const TextStyle& s = d->style;
    inst->Color(Devices::Vec3(s.color.x, s.color.y, s.color.z));
    inst->Opacity(s.color.w);
    inst->Texture(GlyphAtlas::ForFont(fontOf(s))->Texture());
    d->effect = inst.get();
    d->effectDevice = device;
    return d->effect.get();
}

Graphics::IChangePacket* ATextNode::NewChangePacket()
{
    return new TextChangePacket(this);
}

std::vector<TextString> GenericTextNode::Lines() const
{
    std::vector<TextString> out(1);
    for (wchar_t c : TextData()) {
        if (c == L'\n')
            out.emplace_back();
        else if (c != L'\r')
            out.back() += c;
    }
    return out;
}

void TextChangePacket::NewColor(const vec4<float>& rgba)
{
    Objects::Threads::SpinLock lock(mMutex);
    mColor = rgba;
    mFlags |= CF_NewTextColor;
}

vec4<float> TextChangePacket::NewColor() const
{
    Objects::Threads::SpinLock lock(mMutex);
    return mColor;
}

void TextChangePacket::mergeFields(Graphics::ChangePacket& newerBase)
{
    Graphics::ChangePacket::mergeFields(newerBase);
    auto& newer = static_cast<TextChangePacket&>(newerBase);
    if (newer.mFlags & CF_NewTextColor)
        mColor = newer.mColor;
}

bool TextChangePacket::applyFields()
{
    bool changed = false;
    if (auto* node = Objects::InterfaceCast<ATextNode>(mNode.get()))
        if (mFlags & CF_NewTextColor) {
            TextStyle s = node->DefaultTextStyle();
            s.color = mColor;
            node->DefaultTextStyle(s);
            changed = true;
        }
    return Graphics::ChangePacket::applyFields() || changed;
}

} // namespace Text
} // namespace KVX
