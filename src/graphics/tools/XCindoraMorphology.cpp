// Voxel morphology of the resin slicer: thin features, hollowing and the infill pattern.
#include "graphics/tools/XCindoraPrintTool.h"

#include "io/exchange/PictureStructure.h"

#include <tbb/blocked_range.h>
#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>

namespace Zenthor {
namespace Graphics {

namespace {

// 32 cells of a packed grid from cell l on (bit k: cell l + k); cells past the grid read as clear.
inline std::uint32_t cellsFrom(const ZvmVolume<bool>& v, std::uint64_t words, std::int64_t l)
{
    const std::uint64_t w = std::uint64_t(l) >> 5;
    const unsigned shift = unsigned(l & 31);
    std::uint32_t bits = v.data[w] >> shift;
    if (shift != 0 && w + 1 < words)
        bits |= v.data[w + 1] << (32 - shift);
    return bits;
}

// Sets (or clears) the cells l + k for the bits k of `bits`, which stay inside the grid.
inline void changeCells(ZvmVolume<bool>& v, std::int64_t l, std::uint32_t bits, bool set)
{
    const std::uint64_t w = std::uint64_t(l) >> 5;
    const unsigned shift = unsigned(l & 31);
    const std::uint32_t low = bits << shift;
    const std::uint32_t high = shift != 0 ? bits >> (32 - shift) : 0u;
    if (set) {
        if (low)
            __atomic_fetch_or(&v.data[w], low, __ATOMIC_RELAXED);
        if (high)
            __atomic_fetch_or(&v.data[w + 1], high, __ATOMIC_RELAXED);
    } else {
        if (low)
            __atomic_fetch_and(&v.data[w], ~low, __ATOMIC_RELAXED);
        if (high)
            __atomic_fetch_and(&v.data[w + 1], ~high, __ATOMIC_RELAXED);
    }
}

} // namespace

std::shared_ptr<ZvmVolume<bool>> XCindoraPrintTool::MorphologyOperation(int iterations, bool erode, bool planar,
                                                                        int zFrom, int zTo)
{
    if (!modelVolume)
        return nullptr;
    const int X = modelVolume->dimX, Y = modelVolume->dimY, Z = modelVolume->dimZ;
    const int r = planar ? 0 : int(0.05f / mLayerThickness);
    const int zEnd = std::min(Z, zTo != 0 ? zTo + r : Z);
    const int zBegin = std::max(0, zFrom);
    std::shared_ptr<ZvmVolume<bool>> result = clone(modelVolume);
    if (X <= 0 || Y <= 0)
        return result;
    if (r == 0) {
        // Only the four neighbours in the layer: a column's cells are consecutive bits and
        // its neighbours' columns lie dimZ and dimZ * dimX cells away, so 32 cells are
        // handled at once.
        const std::int64_t stepX = Z, stepY = std::int64_t(Z) * X;
        for (int it = 0; it < iterations && zBegin < zEnd; ++it) {
            const std::shared_ptr<ZvmVolume<bool>> source = clone(result);
            const ZvmVolume<bool>& src = *source;
            ZvmVolume<bool>& out = *result;
            const std::uint64_t words = src.words();
            tbb::parallel_for(tbb::blocked_range<int>(0, Y), [&](const tbb::blocked_range<int>& rows) {
                for (int y = rows.begin(); y < rows.end(); ++y)
                    for (int x = 0; x < X; ++x)
                        for (int z = zBegin; z < zEnd; z += 32) {
                            const int n = std::min(32, zEnd - z);
                            const std::uint32_t mask = n == 32 ? ~0u : (1u << n) - 1u;
                            const std::int64_t l = src.cellIndex(x, y, z);
                            const std::uint32_t here = cellsFrom(src, words, l) & mask;
                            if (erode && here == 0)
                                continue;
                            const std::uint32_t left = x > 0 ? cellsFrom(src, words, l - stepX) : 0u;
                            const std::uint32_t right = x + 1 < X ? cellsFrom(src, words, l + stepX) : 0u;
                            const std::uint32_t front = y > 0 ? cellsFrom(src, words, l - stepY) : 0u;
                            const std::uint32_t back = y + 1 < Y ? cellsFrom(src, words, l + stepY) : 0u;
                            if (erode)
                                changeCells(out, l, here & ~(left & right & front & back), false);
                            else
                                changeCells(out, l, (left | right | front | back) & mask & ~here, true);
                        }
            });
        }
        return result;
    }
    for (int it = 0; it < iterations; ++it) {
        const std::shared_ptr<ZvmVolume<bool>> source = clone(result);
        const ZvmVolume<bool>& src = *source;
        ZvmVolume<bool>& out = *result;
        auto inside = [&](int x, int y, int z) { return x >= 0 && y >= 0 && z >= 0 && x < X && y < Y && z < zEnd; };
        tbb::parallel_for(tbb::blocked_range2d<int, int>(0, Y, 1, 0, X, 1), [&](const tbb::blocked_range2d<int, int>& b) {
            // Cells in memory order (z fastest): reads come from the copy and writes only
            // clear or set bits, so the order of the visits changes nothing.
            for (int y = b.rows().begin(); y < b.rows().end(); ++y)
                for (int x = b.cols().begin(); x < b.cols().end(); ++x)
                    for (int z = zBegin; z < zEnd; ++z) {
                        if (!src.test(x, y, z))
                            continue;
                        int neighbours[4 + 64][3];
                        int count = 0;
                        for (int dz = -r; dz <= r && count < 64; ++dz)
                            if (dz != 0) {
                                neighbours[count][0] = x;
                                neighbours[count][1] = y;
                                neighbours[count][2] = z + dz;
                                ++count;
                            }
                        const int planarSteps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
                        for (const auto& s : planarSteps) {
                            neighbours[count][0] = x + s[0];
                            neighbours[count][1] = y + s[1];
                            neighbours[count][2] = z;
                            ++count;
                        }
                        for (int n = 0; n < count; ++n) {
                            const int nx = neighbours[n][0], ny = neighbours[n][1], nz = neighbours[n][2];
                            const bool in = inside(nx, ny, nz);
                            if (erode) {
                                if (!in || !src.test(nx, ny, nz)) {
                                    out.clear(x, y, z);
                                    break;
                                }
                            } else if (in && !src.test(nx, ny, nz)) {
                                out.set(nx, ny, nz);
                            }
                        }
                    }
        });
    }
    return result;
}

void XCindoraPrintTool::FilterUnprintable(int iterations)
{
    if (!modelVolume)
        return;
    modelVolume = MorphologyOperation(iterations, true, true, 0, 0);
    modelVolume = MorphologyOperation(iterations + 1, false, true, 0, 0);
}

void XCindoraPrintTool::makeHollow(float wallThickness)
{
    if (!modelVolume || !(wallThickness > 0.0f))
        return;
    const ZvmVolume<char>* pattern = mInfill ? infillPattern.get() : nullptr;
    if (mInfill && (!pattern || pattern->dimZ <= 0 || pattern->dimX <= 0 || pattern->dimY <= 0))
        return;
    const float steps = std::trunc(wallThickness / 0.05f);
    const int k = std::max(1, steps > 1e6f ? 1000000 : int(steps));
    const std::shared_ptr<ZvmVolume<bool>> core = MorphologyOperation(k, true, true, 0, 0);
    ZvmVolume<bool>& model = *modelVolume;
    const int X = model.dimX, Y = model.dimY, Z = model.dimZ;
    const int p = pattern ? pattern->dimZ : 0;
    if (X <= 0 || Y <= 0)
        return;
    tbb::parallel_for(tbb::blocked_range2d<int, int>(0, Y, 1, 0, X, 1), [&](const tbb::blocked_range2d<int, int>& b) {
        int q = 0;
        for (int z = 0; z < Z; ++z) {
            for (int y = b.rows().begin(); y < b.rows().end(); ++y)
                for (int x = b.cols().begin(); x < b.cols().end(); ++x) {
                    if (!core->test(x, y, z))
                        continue;
                    // The pattern is tiled over columns beyond one printer image.
                    const bool keep = pattern && pattern->at(x % pattern->dimX, y % pattern->dimY, q) == 1;
                    if (!keep)
                        model.clear(x, y, z);
                }
            if (p > 0 && ++q == p)
                q = 0;
        }
    });
}

bool XCindoraPrintTool::GenerateInfillPattern(const std::string& path)
{
    infillPattern.reset();
    const QString where = QString::fromUtf8(path.c_str());
    const QFileInfo info(where);
    int depth = 1;
    if (info.isDir()) {
        depth = 0;
        for (const QFileInfo& entry : QDir(where).entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
            if (entry.isFile() && entry.fileName().endsWith(QLatin1String(".png"), Qt::CaseSensitive))
                ++depth;
        if (depth == 0) {
            std::cerr << "Infill pattern folder holds no PNG image: " << path << std::endl;
            return false;
        }
    }
    if (mWidth <= 0 || mHeight <= 0)
        return false;
    std::shared_ptr<ZvmVolume<char>> pattern;
    try {
        pattern = std::make_shared<ZvmVolume<char>>(mWidth, mHeight, depth);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < depth; ++i) {
        const QString file = info.isDir() ? where + "/" + QString::number(i + 1) + ".png" : where;
        // A damaged PNG could make the reader reserve what a chunk claims.
        QImage image;
        if (!IO::PictureStructureIsSound(file) || !image.load(file) || image.width() <= 0 || image.height() <= 0) {
            std::cerr << "Infill pattern image not readable: " << file.toUtf8().constData() << std::endl;
            return false;
        }
        const int w = image.width(), h = image.height();
        for (int y = 0; y < mHeight; ++y) {
            const int row = h - 1 - (y % h);
            for (int x = 0; x < mWidth; ++x)
                pattern->setAt(x, y, i, qRed(image.pixel(x % w, row)) > 128 ? 1 : 0);
        }
    }
    infillPattern = pattern;
    return true;
}

} // namespace Graphics
} // namespace Zenthor
