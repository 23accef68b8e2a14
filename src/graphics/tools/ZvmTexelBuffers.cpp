#include "graphics/tools/ZvmTexelBuffers.h"

#include "objects/Vector.h"

#include <tbb/blocked_range.h>
#include <tbb/blocked_range2d.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace Zenthor {
namespace Graphics {

namespace {

struct PlainTexel {
    float first, second, third;
    int count;
};

template <class F>
void forEachTexel(int width, int height, F f)
{
    if (width < 1 || height < 1)
        return;
    tbb::parallel_for(tbb::blocked_range2d<int>(0, height, 1, 0, width, 1), [&](const tbb::blocked_range2d<int>& r) {
        for (int row = r.rows().begin(); row != r.rows().end(); ++row)
            for (int column = r.cols().begin(); column != r.cols().end(); ++column)
                f(column, row, std::size_t(row) * std::size_t(width) + std::size_t(column));
    });
}

bool fits(const TexelBuffer& buffer, int width, int height)
{
    return width > 0 && height > 0 && buffer.size() >= std::size_t(width) * std::size_t(height);
}

int byteOf(double v)
{
    const int i = int(v);
    return i < 0 ? 0 : (i > 255 ? 255 : i);
}

} // namespace

void SizeBuffer(TexelBuffer& buffer, int width, int height)
{
    TexelBuffer().swap(buffer);
    if (width < 1 || height < 1)
        return;
    TexelBuffer(std::size_t(width) * std::size_t(height)).swap(buffer);
}

void FreeBuffer(TexelBuffer& buffer) { TexelBuffer().swap(buffer); }

void AverageBuffer(TexelBuffer& buffer, int width, int height, bool normal)
{
    if (!fits(buffer, width, height))
        return;
    forEachTexel(width, height, [&](int, int, std::size_t i) {
        TexelData& t = buffer[i];
        const int n = t.count.load(std::memory_order_relaxed);
        if (normal && n == 0)
            t.third.store(1.0f, std::memory_order_relaxed);
        if (n > 1) {
            const float k = 1.0f / float(n);
            t.first.store(t.first.load(std::memory_order_relaxed) * k, std::memory_order_relaxed);
            t.second.store(t.second.load(std::memory_order_relaxed) * k, std::memory_order_relaxed);
            t.third.store(t.third.load(std::memory_order_relaxed) * k, std::memory_order_relaxed);
            t.count.store(1, std::memory_order_relaxed);
        }
    });
}

void PadImage(TexelBuffer& buffer, int width, int height, int passes)
{
    if (passes < 1 || !fits(buffer, width, height))
        return;
    const std::size_t n = std::size_t(width) * std::size_t(height);
    auto plain = [&](std::size_t i) {
        const TexelData& t = buffer[i];
        return PlainTexel{t.first.load(std::memory_order_relaxed), t.second.load(std::memory_order_relaxed),
                          t.third.load(std::memory_order_relaxed), t.count.load(std::memory_order_relaxed)};
    };
    // The texels as they were before the pass; a pass changes only the texels it fills, so
    // after it the snapshot takes those alone.
    std::vector<PlainTexel> snapshot(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            snapshot[i] = plain(i);
    });
    // Fills texel i from the snapshot's filled neighbours; false when it has none.
    auto fill = [&](std::size_t i) {
        const int row = int(i / std::size_t(width)), column = int(i % std::size_t(width));
        const PlainTexel* around[4];
        int e = 0;
        if (row > 0 && snapshot[i - width].count != 0)
            around[e++] = &snapshot[i - width];
        if (row + 1 < height && snapshot[i + width].count != 0)
            around[e++] = &snapshot[i + width];
        if (column > 0 && snapshot[i - 1].count != 0)
            around[e++] = &snapshot[i - 1];
        if (column + 1 < width && snapshot[i + 1].count != 0)
            around[e++] = &snapshot[i + 1];
        if (e == 0)
            return false;
        const float k = 1.0f / float(e);
        float a = 0.0f, b = 0.0f, c = 0.0f;
        for (int j = 0; j < e; ++j) {
            a += around[j]->first * k;
            b += around[j]->second * k;
            c += around[j]->third * k;
        }
        TexelData& t = buffer[i];
        t.first.store(a, std::memory_order_relaxed);
        t.second.store(b, std::memory_order_relaxed);
        t.third.store(c, std::memory_order_relaxed);
        t.count.store(1, std::memory_order_relaxed);
        return true;
    };
    // The first pass looks at every texel; a later one only at the empty neighbours of the
    // texels the pass before filled, since no other empty texel has a filled neighbour.
    tbb::enumerable_thread_specific<std::vector<std::size_t>> filled;
    forEachTexel(width, height, [&](int, int, std::size_t i) {
        if (snapshot[i].count == 0 && fill(i))
            filled.local().push_back(i);
    });
    // Each empty texel is taken by the first worker that reaches it, and once filled it is
    // never looked at again.
    std::vector<std::atomic<unsigned char>> taken(n);
    std::vector<std::size_t> last;
    for (int pass = 1;; ++pass) {
        last.clear();
        for (std::vector<std::size_t>& list : filled) {
            last.insert(last.end(), list.begin(), list.end());
            list.clear();
        }
        const tbb::blocked_range<std::size_t> range(0, last.size());
        tbb::parallel_for(range, [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t k = r.begin(); k != r.end(); ++k)
                snapshot[last[k]] = plain(last[k]);
        });
        // A pass that filled nothing leaves the next one nothing to fill either.
        if (last.empty() || pass >= passes)
            break;
        tbb::parallel_for(range, [&](const tbb::blocked_range<std::size_t>& r) {
            std::vector<std::size_t>& mine = filled.local();
            auto consider = [&](std::size_t j) {
                if (snapshot[j].count == 0 && !taken[j].exchange(1, std::memory_order_relaxed) && fill(j))
                    mine.push_back(j);
            };
            for (std::size_t k = r.begin(); k != r.end(); ++k) {
                const std::size_t i = last[k];
                const std::size_t column = i % std::size_t(width);
                if (i >= std::size_t(width))
                    consider(i - width);
                if (i + width < n)
                    consider(i + width);
                if (column > 0)
                    consider(i - 1);
                if (column + 1 < std::size_t(width))
                    consider(i + 1);
            }
        });
    }
}

std::vector<unsigned char> FastScaleSources(int width, int height, const QSize& size)
{
    // Pictures of their own column and row numbers, scaled as the maps are, name the texels
    // each scaled pixel comes from.
    const int limit = 1 << 24;
    if (width < 1 || height < 1 || width >= limit || height >= limit || size.isEmpty())
        return std::vector<unsigned char>();
    QImage columns(width, height, QImage::Format_ARGB32), rows(width, height, QImage::Format_ARGB32);
    if (columns.isNull() || rows.isNull())
        return std::vector<unsigned char>();
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& r) {
        for (int y = r.begin(); y != r.end(); ++y) {
            QRgb* c = reinterpret_cast<QRgb*>(columns.scanLine(y));
            QRgb* w = reinterpret_cast<QRgb*>(rows.scanLine(y));
            for (int x = 0; x < width; ++x) {
                c[x] = 0xff000000u | QRgb(x);
                w[x] = 0xff000000u | QRgb(y);
            }
        }
    });
    const QImage column = columns.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage row = rows.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (column.size() != size || row.size() != size || column.format() != QImage::Format_ARGB32 ||
        row.format() != QImage::Format_ARGB32)
        return std::vector<unsigned char>();
    std::vector<unsigned char> marks(std::size_t(width) * std::size_t(height), 0);
    for (int j = 0; j < size.height(); ++j) {
        const QRgb* c = reinterpret_cast<const QRgb*>(column.constScanLine(j));
        const QRgb* w = reinterpret_cast<const QRgb*>(row.constScanLine(j));
        for (int i = 0; i < size.width(); ++i) {
            const unsigned x = c[i] & 0xffffffu, y = w[i] & 0xffffffu;
            if (x >= unsigned(width) || y >= unsigned(height))
                return std::vector<unsigned char>();
            marks[std::size_t(y) * std::size_t(width) + x] = 1;
        }
    }
    return marks;
}

bool MarkPaddingSources(std::vector<unsigned char>& marks, int width, int height, int passes,
                        const std::vector<const TexelBuffer*>& buffers)
{
    const std::size_t n = std::size_t(std::max(0, width)) * std::size_t(std::max(0, height));
    if (n == 0 || marks.size() != n || passes < 1)
        return false;
    for (const TexelBuffer* b : buffers)
        if (b && !fits(*b, width, height))
            return false;
    // Steps to the nearest marked texel that is empty in a buffer, capped past passes; the two
    // sweeps give the exact city-block distance.
    const int far = std::min(passes, 254) + 1;
    std::vector<unsigned char> steps(n, (unsigned char)far);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            if (marks[i] != 1)
                continue;
            for (const TexelBuffer* b : buffers)
                if (b && (*b)[i].count.load(std::memory_order_relaxed) == 0) {
                    steps[i] = 0;
                    break;
                }
        }
    });
    auto closer = [&](std::size_t i, std::size_t j) {
        if (steps[j] + 1 < steps[i])
            steps[i] = (unsigned char)(steps[j] + 1);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            if (x > 0)
                closer(i, i - 1);
            if (y > 0)
                closer(i, i - std::size_t(width));
        }
    for (int y = height - 1; y >= 0; --y)
        for (int x = width - 1; x >= 0; --x) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            if (x + 1 < width)
                closer(i, i + 1);
            if (y + 1 < height)
                closer(i, i + std::size_t(width));
        }
    bool any = false;
    const bool everyTexel = passes > 254;
    for (std::size_t i = 0; i < n; ++i)
        if (marks[i] == 0 && (everyTexel || steps[i] <= passes)) {
            marks[i] = 2;
            any = true;
        }
    return any;
}

float DisplacementRange(const TexelBuffer& buffer)
{
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, buffer.size()), 0.0f,
        [&](const tbb::blocked_range<std::size_t>& r, float best) {
            for (std::size_t i = r.begin(); i != r.end(); ++i) {
                const float v = std::fabs(buffer[i].first.load(std::memory_order_relaxed));
                if (v > best)
                    best = v;
            }
            return best;
        },
        [](float a, float b) { return std::max(a, b); });
}

QImage EncodeMap(const TexelBuffer& buffer, int width, int height, EMapEncoding encoding, float range)
{
    if (width < 1 || height < 1)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 0, 255));
    if (!fits(buffer, width, height))
        return image;
    // The rows are found once: scanLine() from every worker would detach the picture each time.
    uchar* const bits = image.bits();
    const qsizetype pitch = image.bytesPerLine();
    forEachTexel(width, height, [&](int column, int row, std::size_t i) {
        const TexelData& t = buffer[i];
        const float a = t.first.load(std::memory_order_relaxed);
        const float b = t.second.load(std::memory_order_relaxed);
        const float c = t.third.load(std::memory_order_relaxed);
        int red = 0, green = 0, blue = 0;
        switch (encoding) {
        case EMapEncoding::Colour:
            red = byteOf(a * 255.0f);
            green = byteOf(b * 255.0f);
            blue = byteOf(c * 255.0f);
            break;
        case EMapEncoding::Normal:
            red = byteOf((double(a) + 1.0) * 127.5);
            green = byteOf((double(b) + 1.0) * 127.5);
            blue = byteOf(std::fabs(c) * 255.0f);
            break;
        case EMapEncoding::Displacement:
            if (range > 0.0f)
                red = green = blue = byteOf(255.0f / (2.0f * range) * (a + range));
            break;
        }
        // Rows of one picture are written by distinct workers; each texel owns its pixel.
        reinterpret_cast<QRgb*>(bits + pitch * row)[column] = qRgba(red, green, blue, 255);
    });
    return image;
}

QImage PlaceholderCheckerboard(int width, int height)
{
    if (width < 1 || height < 1)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32);
    // Pictures narrower than 170 texels get cells of one texel rather than a division by zero.
    const int cell = std::max(1, width / 170);
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const bool white = ((x / cell) % 2 == 1) != ((y / cell) % 2 == 1);
            line[x] = white ? qRgba(255, 255, 255, 255) : qRgba(0, 0, 0, 255);
        }
    }
    return image;
}

void SeamVertexDisplacementMerge(Topology::ZvmOMTopology* mesh, TexelBuffer& buffer, int width, int height)
{
    if (!mesh || !mesh->has_vertex_texcoords2D() || !fits(buffer, width, height))
        return;
    std::map<Objects::Vector3<float>, int> first;
    std::map<Objects::Vector3<float>, std::set<int>> shared;
    for (auto v : mesh->vertices()) {
        const auto& p = mesh->point(v);
        const Objects::Vector3<float> key(p[0], p[1], p[2]);
        auto seen = first.find(key);
        if (seen == first.end()) {
            first.emplace(key, v.idx());
            continue;
        }
        std::set<int>& set = shared[key];
        set.insert(seen->second);
        set.insert(v.idx());
    }
    std::vector<const std::set<int>*> sets;
    for (const auto& entry : shared)
        sets.push_back(&entry.second);
    const std::size_t size = buffer.size();
    auto texelOf = [&](int vertex) -> long long {
        const auto t = mesh->texcoord2D(OpenMesh::VertexHandle(vertex));
        const float f = float(width) * (float(height - 1) * t[1]) + float(width - 1) * t[0];
        if (!(f >= 0.0f) || f >= float(size))
            return -1;
        return (long long)f;
    };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, sets.size()), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t s = r.begin(); s != r.end(); ++s) {
            std::vector<long long> texels;
            for (int vertex : *sets[s]) {
                const long long t = texelOf(vertex);
                if (t >= 0)
                    texels.push_back(t);
            }
            if (texels.empty())
                continue;
            float sum = 0.0f;
            for (long long t : texels)
                sum += buffer[std::size_t(t)].first.load(std::memory_order_relaxed);
            const float mean = sum / float(texels.size());
            for (long long t : texels) {
                TexelData& d = buffer[std::size_t(t)];
                d.first.store(mean, std::memory_order_relaxed);
                d.second.store(mean, std::memory_order_relaxed);
                d.third.store(mean, std::memory_order_relaxed);
            }
        }
    });
}

} // namespace Graphics
} // namespace Zenthor
