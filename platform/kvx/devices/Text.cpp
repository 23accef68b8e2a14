#include "platform/kvx/devices/Text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <mutex>

#include "platform/kvx/devices/VirtualDevice.h"

namespace KVX {
namespace Text {

using namespace Devices;

bool FontDescription::operator<(const FontDescription& o) const
{
    if (family != o.family) return family < o.family;
    if (pixelSize != o.pixelSize) return pixelSize < o.pixelSize;
    if (bold != o.bold) return bold < o.bold;
    return italic < o.italic;
}

namespace {

bool haveGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

QFont qfont(const FontDescription& f)
{
    QFont font(QString::fromStdWString(f.family));
    font.setPixelSize(std::max(1, int(std::lround(f.pixelSize))));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

bool usable(const std::wstring& text, const FontDescription& font)
{
    return !text.empty() && std::isfinite(font.pixelSize) && font.pixelSize > 0.0f && font.pixelSize <= 1000.0f &&
           haveGui();
}

const int kPad = 1;

} // namespace

TextBox MeasureText(const std::wstring& text, const FontDescription& font)
{
    TextBox box;
    if (!usable(text, font))
        return box;
    const QFontMetricsF fm(qfont(font));
    box.ascent = float(fm.ascent());
    box.descent = float(fm.descent());
    bool any = false;
    float pen = 0;
    for (wchar_t c : text) {
        if (uint32_t(c) > 0xFFFFu)
            continue; // outside the basic plane: not drawn
        const QChar qc = QChar(ushort(c));
        const QRectF r = fm.boundingRect(qc);
        if (r.width() > 0 && r.height() > 0) {
            const float l = pen + float(r.left()), t = float(r.top()), rr = pen + float(r.right()), b = float(r.bottom());
            if (!any) {
                box.left = l; box.top = t; box.right = rr; box.bottom = b;
                any = true;
            } else {
                box.left = std::min(box.left, l);
                box.top = std::min(box.top, t);
                box.right = std::max(box.right, rr);
                box.bottom = std::max(box.bottom, b);
            }
        }
        pen += float(fm.horizontalAdvance(qc));
    }
    box.advance = pen;
    if (!any)
        box.left = box.top = box.right = box.bottom = 0;
    return box;
}

struct GlyphAtlas::Impl {
    QImage image;
    QFont font;
    std::map<wchar_t, Glyph> glyphs;
    int x = 0, y = 0, rowHeight = 0;
    AutoPtr<TextureInstance> texture;
    bool dirty = true;
};

GlyphAtlas::GlyphAtlas(const FontDescription& font) : mFont(font), d(new Impl)
{
    d->image = QImage(AtlasSize, AtlasSize, QImage::Format_RGBA8888);
    d->image.fill(QColor(255, 255, 255, 0));
    d->font = qfont(font);
}

GlyphAtlas::~GlyphAtlas() = default;

bool GlyphAtlas::Find(wchar_t c, Glyph& out)
{
    auto it = d->glyphs.find(c);
    if (it != d->glyphs.end()) {
        out = it->second;
        return true;
    }
    if (!haveGui() || uint32_t(c) > 0xFFFFu)
        return false;
    const QFontMetricsF fm(d->font);
    const QChar qc = QChar(ushort(c));
    const QRectF r = fm.boundingRect(qc);
    Glyph g;
    g.advance = float(fm.horizontalAdvance(qc));
    if (r.width() <= 0 || r.height() <= 0) {
        d->glyphs[c] = g; // a blank: advance only
        out = g;
        return true;
    }
    const int w = int(std::ceil(r.width())) + 2 * kPad + 1, h = int(std::ceil(r.height())) + 2 * kPad + 1;
    if (w > AtlasSize || h > AtlasSize)
        return false;
    if (d->x + w > AtlasSize) {
        d->x = 0;
        d->y += d->rowHeight;
        d->rowHeight = 0;
    }
    if (d->y + h > AtlasSize)
        return false;
    // The cell's top-left sits on a whole pixel left of and above the ink box.
    const float originX = std::floor(float(r.left())) - kPad, originY = std::floor(float(r.top())) - kPad;
    {
        QPainter p(&d->image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(d->x, d->y, w, h, QColor(255, 255, 255, 0));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setFont(d->font);
        p.setPen(QColor(255, 255, 255, 255));
        p.setClipRect(d->x, d->y, w, h);
        p.drawText(QPointF(d->x - originX, d->y - originY), QString(qc));
    }
    g.left = originX;
    g.top = originY;
    g.width = float(w);
    g.height = float(h);
    g.u0 = float(d->x) / AtlasSize;
    g.v0 = float(d->y) / AtlasSize;
    g.u1 = float(d->x + w) / AtlasSize;
    g.v1 = float(d->y + h) / AtlasSize;
    d->x += w;
    d->rowHeight = std::max(d->rowHeight, h);
    d->glyphs[c] = g;
    d->dirty = true;
    out = g;
    return true;
}

TextureInstance* GlyphAtlas::Texture()
{
    if (d->dirty) {
        // Coverage is in alpha; the colour channels stay white.
        QImage img = d->image.convertToFormat(QImage::Format_RGBA8888);
        for (int y = 0; y < img.height(); ++y) {
            uchar* row = img.scanLine(y);
            for (int x = 0; x < img.width(); ++x)
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 255;
        }
        if (!d->texture)
            d->texture = new TextureInstance(img.width(), img.height(), img.constBits());
        else
            d->texture->SetPixels(img.width(), img.height(), img.constBits());
        d->texture->Sampler().filter = SF_Point;
        d->dirty = false;
    }
    return d->texture.get();
}

namespace {
std::mutex& atlasMutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}
std::map<FontDescription, AutoPtr<GlyphAtlas>>& atlases()
{
    static auto* a = new std::map<FontDescription, AutoPtr<GlyphAtlas>>;
    return *a;
}
} // namespace

GlyphAtlas* GlyphAtlas::ForFont(const FontDescription& font)
{
    std::lock_guard<std::mutex> lock(atlasMutex());
    auto& slot = atlases()[font];
    if (!slot)
        slot = new GlyphAtlas(font);
    return slot.get();
}

int GlyphAtlas::AtlasCount()
{
    std::lock_guard<std::mutex> lock(atlasMutex());
    return int(atlases().size());
}

void GlyphAtlas::ReleaseAll()
{
    std::map<FontDescription, AutoPtr<GlyphAtlas>> gone;
    std::lock_guard<std::mutex> lock(atlasMutex());
    gone.swap(atlases());
}

// ---- TextSystem ---------------------------------------------------------------------

namespace {
TextSystem*& textSystem()
{
    static TextSystem* t = nullptr;
    return t;
}
} // namespace

TextSystem* TextSystem::Instance() { return textSystem(); }

TextSystem* TextSystem::Create()
{
    if (!textSystem())
        textSystem() = new TextSystem;
    return textSystem();
}

void TextSystem::Delete()
{
    delete textSystem();
    textSystem() = nullptr;
}

TextSystem::~TextSystem() { ShutDown(); }

bool TextSystem::Initialize(Devices::AVirtualDevice* device)
{
    if (!device)
        return false;
    mDevice = device;
    return true;
}

void TextSystem::ShutDown()
{
    // Glyph pictures were made for the device that goes away with the text system.
    if (mDevice)
        GlyphAtlas::ReleaseAll();
    mDevice.reset();
}

SimpleMesh* BuildTextMesh(const std::wstring& text, const FontDescription& font, float x, float y)
{
    if (!usable(text, font) || !std::isfinite(x) || !std::isfinite(y))
        return nullptr;
    GlyphAtlas* atlas = GlyphAtlas::ForFont(font);
    std::vector<float> pos, uv;
    // Pens land on whole pixels so that glyph cells map texel to pixel.
    float pen = std::round(x);
    const float baseline = std::round(y);
    for (wchar_t c : text) {
        Glyph g;
        if (!atlas->Find(c, g))
            continue;
        if (g.width > 0) {
            const float l = std::round(pen + g.left), t = baseline + g.top;
            pos.insert(pos.end(), {l, t, 0, l + g.width, t, 0, l + g.width, t + g.height, 0, l, t + g.height, 0});
            uv.insert(uv.end(), {g.u0, g.v0, g.u1, g.v0, g.u1, g.v1, g.u0, g.v1});
        }
        pen += g.advance;
    }
    return BuildQuads(pos.data(), uint32_t(pos.size() / 12), uv.data());
}

bool DrawText2D(ADrawContext* context, const std::wstring& text, const FontDescription& font, float x, float y,
                const Vec4& color)
{
    if (!context || !context->Device())
        return false;
    AVirtualDevice* device = context->Device();
    ARenderTarget* target = device->RenderTarget(0);
    if (!target)
        return false;
    AutoPtr<SimpleMesh> mesh(BuildTextMesh(text, font, x, y));
    if (!mesh)
        return false;
    AEffect* effect = device->Effects().Acquire("Stock_SolidT");
    if (!effect)
        return false;
    AutoPtr<TextEffectInstance> inst(new TextEffectInstance(effect));
    inst->Color(Vec3(color.x, color.y, color.z));
    inst->Opacity(color.w);
    inst->Texture(GlyphAtlas::ForFont(font)->Texture());
    // Pixels of the target, y downwards, onto clip space.
    const float w = float(target->Width()), h = float(target->Height());
    Mat4 pixels;
    pixels.m[0] = 2.0f / w;
    pixels.m[5] = -2.0f / h;
    pixels.m[12] = -1.0f;
    pixels.m[13] = 1.0f;
    const Mat4 view = context->ViewMatrix(), proj = context->ProjectionMatrix();
    context->SetViewMatrix(Mat4());
    context->SetProjectionMatrix(pixels);
    device->SaveStates();
    device->ApplyState("FillNoCull");
    device->ApplyState("ZOff");
    device->ApplyState("BlendMultOver");
    const bool ok = device->Draw(context, mesh, inst, Mat4());
    device->RestoreStates();
    context->SetViewMatrix(view);
    context->SetProjectionMatrix(proj);
    return ok;
}

} // namespace Text
} // namespace KVX
