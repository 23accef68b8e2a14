#include "graphics/system/Utils/ImageUtils.h"

#include "platform/torvel/Image.h"

#include <tbb/parallel_for.h>

#include <QImage>
#include <QString>

#include <algorithm>

namespace Zenthor {
namespace Graphics {

using Quarvel::Dorimund::Common::ZVImageT;
using Quarvel::Dorimund::Common::ZVRGBA;

namespace {

// Stored line r (line 0 is the picture's bottom row).
inline ZVRGBA* storedLine(ZVImageT<ZVRGBA>& image, long r)
{
    return image.GetData() + std::size_t(r) * std::size_t(image.GetLineLength() / 4);
}

inline unsigned char mix(unsigned char over, unsigned char under, float a)
{
    return static_cast<unsigned char>(float(over) * a + float(under) * (1.0f - a) + 0.5f);
}

} // namespace

bool ZVImageUtils::OverlayImage(ZVImageT<ZVRGBA>* target, ZVImageT<ZVRGBA>* overlay, int x, int y)
{
    if (!target || !overlay || !target->GetData() || !overlay->GetData())
        return false;
    const long W = long(target->GetWidth()), H = long(target->GetHeight());
    const long w = long(overlay->GetWidth()), h = long(overlay->GetHeight());
    long left = x, bottom = y;
    if (x < 0) {
        left = W - w - h / 4;
        bottom = H - h - h / 2;
        if (left < 0)
            left = 0;
    }
    if (bottom < 0)
        bottom = 0;
    const long width = std::min(W - left, w);
    const long height = std::min(H - bottom, h);
    if (height <= 0 || width <= 0)
        return true;
    tbb::parallel_for(tbb::blocked_range<long>(0, height, 1), [&](const tbb::blocked_range<long>& rows) {
        for (long r = rows.begin(); r != rows.end(); ++r) {
            const ZVRGBA* over = storedLine(*overlay, r);
            ZVRGBA* under = storedLine(*target, bottom + r) + left;
            for (long i = 0; i < width; ++i) {
                const float a = float(over[i].a) / 255.0f;
                under[i].r = mix(over[i].r, under[i].r, a);
                under[i].g = mix(over[i].g, under[i].g, a);
                under[i].b = mix(over[i].b, under[i].b, a);
            }
        }
    });
    return true;
}

bool ZVImageUtils::BlendImage(ZVImageT<ZVRGBA>* target, ZVImageT<ZVRGBA>* source, float factor)
{
    if (!target || !source || target->GetWidth() != source->GetWidth() || target->GetHeight() != source->GetHeight())
        return false;
    if (!target->GetData() || !source->GetData())
        return target->GetWidth() == 0 || target->GetHeight() == 0;
    if (factor > 1.0f)
        factor = 1.0f;
    const bool perPixel = factor < 0.0f;
    const long width = long(target->GetWidth());
    tbb::parallel_for(tbb::blocked_range<long>(0, long(target->GetHeight()), 1), [&](const tbb::blocked_range<long>& rows) {
        for (long r = rows.begin(); r != rows.end(); ++r) {
            const ZVRGBA* from = storedLine(*source, r);
            ZVRGBA* to = storedLine(*target, r);
            for (long i = 0; i < width; ++i) {
                const float a = perPixel ? float(from[i].a) / 255.0f : factor;
                to[i].r = mix(from[i].r, to[i].r, a);
                to[i].g = mix(from[i].g, to[i].g, a);
                to[i].b = mix(from[i].b, to[i].b, a);
            }
        }
    });
    return true;
}

bool Utils::WriteImg(const std::wstring& path, const qlx::Image* image)
{
    if (!image || path.empty() || image->IsEmpty())
        return false;
    const int width = image->GetWidth(), height = image->GetHeight(), channels = image->GetChannels();
    QImage picture(width, height, QImage::Format_ARGB32);
    if (picture.isNull())
        return false;
    const unsigned char* bytes = image->GetData();
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = bytes + (std::size_t(y) * width + x) * channels;
            const int r = p[0];
            const int g = channels >= 3 ? p[1] : r;
            const int b = channels >= 3 ? p[2] : r;
            const int a = channels == 4 ? p[3] : (channels == 2 ? p[1] : 255);
            line[x] = qRgba(r, g, b, a);
        }
    }
    return picture.save(QString::fromStdWString(path), nullptr, -1);
}

} // namespace Graphics
} // namespace Zenthor
