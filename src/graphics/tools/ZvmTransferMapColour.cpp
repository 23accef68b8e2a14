// Luminance normalisation of a baked diffuse map: levels masks on CIELAB lightness and the
// brightening of occluded texels.
#include "graphics/tools/ZvmTransferMapTool.h"

#include <tbb/blocked_range.h>
#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Zenthor {
namespace Graphics {

typedef std::vector<Objects::Vector3<float>> LabPicture;

namespace {

template <class F>
void forEachPixel(int width, int height, F f)
{
    if (width < 1 || height < 1)
        return;
    tbb::parallel_for(tbb::blocked_range2d<int>(0, width, 1, 0, height, 1), [&](const tbb::blocked_range2d<int>& r) {
        for (int x = r.rows().begin(); x != r.rows().end(); ++x)
            for (int y = r.cols().begin(); y != r.cols().end(); ++y)
                f(x, y);
    });
}

float clamp100(float v) { return v < 0.0f ? 0.0f : (v > 100.0f ? 100.0f : v); }

float linear(int byte)
{
    const float c = float(byte) / 255.0f;
    return c > 0.04045f ? std::pow((c + 0.055f) / 1.055f, 2.4f) : c / 12.92f;
}

float labF(float t) { return t > 0.008856f ? std::pow(t, 0.33333334f) : 7.787f * t + 0.13793103f; }

float labInverse(float t)
{
    const float cube = t * t * t;
    return cube > 0.008856f ? cube : (t - 0.13793103f) / 7.787f;
}

int gammaByte(float v)
{
    v = v > 0.0031308f ? 1.055f * std::pow(v, 0.41666666f) - 0.055f : 12.92f * v;
    const int i = int(v * 255.0f);
    return i < 0 ? 0 : (i > 255 ? 255 : i);
}

QImage argb(const QImage& picture)
{
    return picture.format() == QImage::Format_ARGB32 ? picture : picture.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

LabPicture ZvmTransferMapTool::ConvertRGBToLABSpace(const QImage& picture)
{
    const int width = picture.width(), height = picture.height();
    LabPicture lab(std::size_t(std::max(0, width)) * std::size_t(std::max(0, height)));
    const QImage source = argb(picture);
    forEachPixel(width, height, [&](int x, int y) {
        const QRgb c = reinterpret_cast<const QRgb*>(source.constScanLine(y))[x];
        const float R = linear(qRed(c)), G = linear(qGreen(c)), B = linear(qBlue(c));
        const float X = (0.4124f * R + 0.3576f * G + 0.1805f * B) * 100.0f / 95.047f;
        const float Y = (0.2126f * R + 0.7152f * G + 0.0722f * B) * 100.0f / 100.0f;
        const float Z = (0.0193f * R + 0.1192f * G + 0.9505f * B) * 100.0f / 108.883f;
        const float fx = labF(X), fy = labF(Y), fz = labF(Z);
        lab[std::size_t(x) + std::size_t(y) * std::size_t(width)] =
            Objects::Vector3<float>(116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz));
    });
    return lab;
}

QImage ZvmTransferMapTool::ConvertLABToRGBSpace(const LabPicture& lab, const QImage& like)
{
    QImage out = argb(like).copy();
    const int width = out.width(), height = out.height();
    if (lab.size() < std::size_t(std::max(0, width)) * std::size_t(std::max(0, height)))
        return out;
    uchar* const bits = out.bits();
    const qsizetype pitch = out.bytesPerLine();
    forEachPixel(width, height, [&](int x, int y) {
        const Objects::Vector3<float>& e = lab[std::size_t(x) + std::size_t(y) * std::size_t(width)];
        const float fy = (e.x + 16.0f) / 116.0f;
        const float fx = e.y / 500.0f + fy;
        const float fz = fy - e.z / 200.0f;
        const float X = labInverse(fx) * 95.047f / 100.0f;
        const float Y = labInverse(fy) * 100.0f / 100.0f;
        const float Z = labInverse(fz) * 108.883f / 100.0f;
        const float R = 3.2406f * X - 1.5372f * Y - 0.4986f * Z;
        const float G = -0.9689f * X + 1.8758f * Y + 0.0415f * Z;
        const float B = 0.0557f * X - 0.2040f * Y + 1.0570f * Z;
        reinterpret_cast<QRgb*>(bits + pitch * y)[x] = qRgba(gammaByte(R), gammaByte(G), gammaByte(B), 255);
    });
    return out;
}

LabPicture ZvmTransferMapTool::Level(const LabPicture& lab, float black, float white, float gamma)
{
    LabPicture out(lab);
    const float lo = black / 255.0f * 100.0f, hi = white / 255.0f * 100.0f;
    const float e = 1.0f / gamma;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, out.size(), 1), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            float t = out[i].x - lo;
            if (lo != hi)
                t = t / (hi - lo);
            out[i].x = clamp100(100.0f * std::pow(std::max(t, 0.0f), e));
        }
    });
    return out;
}

void ZvmTransferMapTool::BlendMaskLayer(LabPicture& lab, LabPicture& mask, int width, int height)
{
    if (width < 1 || height < 1)
        return;
    const std::size_t n = std::size_t(width) * std::size_t(height);
    if (lab.size() < n || mask.size() < n)
        return;
    forEachPixel(width, height, [&](int x, int y) {
        const std::size_t i = std::size_t(x) + std::size_t(y) * std::size_t(width);
        const float L = lab[i].x, m = mask[i].x;
        if (L != 0.0f && m != 100.0f)
            lab[i].x = clamp100(m / 100.0f * m + L * (1.0f - m / 100.0f));
    });
}

void ZvmTransferMapTool::BlendAOMap(LabPicture& lab, QImage& grey)
{
    const int width = grey.width(), height = grey.height();
    if (width < 1 || height < 1)
        return;
    const QImage source = argb(grey);
    forEachPixel(width, height, [&](int x, int y) {
        const std::size_t i = std::size_t(x) + std::size_t(y) * std::size_t(width);
        if (i >= lab.size())
            return;
        const int R = qRed(reinterpret_cast<const QRgb*>(source.constScanLine(y))[x]);
        if (R == 0)
            return;
        const float v = float(255 - R) / 255.0f;
        lab[i].x = v * 100.0f * v + lab[i].x * (1.0f - v);
    });
}

void ZvmTransferMapTool::ConvertToGrayScale(QImage& picture)
{
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1)
        return;
    if (picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    // The rows are found once: scanLine() from every worker would detach the picture each time.
    uchar* const bits = picture.bits();
    const qsizetype pitch = picture.bytesPerLine();
    forEachPixel(picture.width(), picture.height(), [&](int x, int y) {
        QRgb& c = reinterpret_cast<QRgb*>(bits + pitch * y)[x];
        const int g = int(float(qBlue(c) + qGreen(c) + qRed(c)) / 3.0f);
        c = qRgba(g, g, g, 255);
    });
}

QImage ZvmTransferMapTool::ConvertToGrayScale(LabPicture& lab, QImage& like)
{
    QImage out = argb(like).copy();
    const int width = out.width(), height = out.height();
    uchar* const bits = out.bits();
    const qsizetype pitch = out.bytesPerLine();
    forEachPixel(width, height, [&](int x, int y) {
        const std::size_t i = std::size_t(x) + std::size_t(y) * std::size_t(width);
        if (i >= lab.size())
            return;
        const int g = std::min(255, std::max(0, int(lab[i].x / 100.0f * 255.0f)));
        reinterpret_cast<QRgb*>(bits + pitch * y)[x] = qRgba(g, g, g, 255);
    });
    return out;
}

bool ZvmTransferMapTool::GenerateLuminanceNormalizeMaps(const QImage& diffuse, const QImage& occlusion,
                                                        const boost::filesystem::path& file)
{
    QImage I = argb(diffuse).copy();
    const int W = I.width(), H = I.height();
    LabPicture lab = ConvertRGBToLABSpace(I);
    LabPicture mask = Level(lab, 175.0f, 255.0f, 0.5f);
    BlendMaskLayer(lab, mask, W, H);
    mask = Level(lab, 175.0f, 255.0f, 0.5f);
    BlendMaskLayer(lab, mask, W, H);
    // The occlusion picture is read in the diffuse picture's layout: bring it to that size.
    QImage G = occlusion.size() == I.size() || occlusion.isNull()
                   ? argb(occlusion).copy()
                   : occlusion.scaled(I.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    ConvertToGrayScale(G);
    BlendAOMap(lab, G);
    const QImage out = ConvertLABToRGBSpace(lab, I);
    if (!out.save(QString::fromStdString(file.string()), nullptr, 100)) {
        std::cerr << "Failed to write out Luminance Normalized Map" << std::endl;
        return false;
    }
    return true;
}

} // namespace Graphics
} // namespace Zenthor
