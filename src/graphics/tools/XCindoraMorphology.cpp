// Voxel morphology of the resin slicer: thin features, hollowing and the infill pattern.
#include "graphics/tools/XCindoraPrintTool.h"


#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Zenthor {
namespace Graphics {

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
        QImage image;
        if (!image.load(file) || image.width() <= 0 || image.height() <= 0) {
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
