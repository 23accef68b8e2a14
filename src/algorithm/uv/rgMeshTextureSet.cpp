#include "algorithm/uv/rgMeshTextureSet.h"

#include "algorithm/repair/SymmetricEigen2.h"
#include "algorithm/uv/rgMathUtil.h"
#include "algorithm/uv/rgSurfaceSampler.h"

#include <Eigen/Core>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>

namespace rg {

bool EmptyBlock::operator<(const EmptyBlock& o) const
{
    if (area() != o.area()) return area() < o.area();
    if (y != o.y) return y < o.y;
    return x < o.x;
}

long long EmptyBlock::getExtraArea(int w, int h) const
{
    return static_cast<long long>(width) * std::llabs(static_cast<long long>(height) - h) +
           std::llabs(static_cast<long long>(width) - w) * static_cast<long long>(h);
}

void EmptyBlock::getSubBlocks(int w, int h, EmptyBlock& placed, EmptyBlock pieces[2], int& count) const
{
    const int dw = width - w, dh = height - h;
    count = 0;
    if (w == width) {
        placed = EmptyBlock(x, y, w, h);
        pieces[count++] = EmptyBlock(x, y + h, width, dh);
    } else if (h == height) {
        placed = EmptyBlock(x, y, w, h);
        pieces[count++] = EmptyBlock(x + w, y, dw, height);
    } else if (dw > 0 && dh > 0) {
        placed = EmptyBlock(x, y, w, h);
        if (std::abs(dh - width) + std::abs(dw - h) < std::abs(dh - w) + std::abs(dw - height)) {
            pieces[count++] = EmptyBlock(x, y + h, width, dh);
            pieces[count++] = EmptyBlock(x + w, y, dw, h);
        } else {
            pieces[count++] = EmptyBlock(x, y + h, w, dh);
            pieces[count++] = EmptyBlock(x + w, y, dw, height);
        }
    }
}

void MeshTextureSet::setSurface(const boost::shared_ptr<MeshSurface>& surface)
{
    currentGroups = FaceGroupAttachment::get(surface);
}

void MeshTextureSet::addSurface(const boost::shared_ptr<MeshSurface>& surface)
{
    ++currentSurface;
    surfaceGroups.push_back(FaceGroupAttachment::get(surface));
}

void MeshTextureSet::computeTextureSet(const boost::shared_ptr<MeshSurface>& surface)
{
    if (surfaceGroups.empty() || !surfaceGroups.back() || !surface) return;
    const boost::shared_ptr<FaceGroupAttachment> groups = surfaceGroups.back();
    const boost::shared_ptr<IMeshBuilder> builder = surface->getBuilder();
    if (!builder) return;
    const size_t n = groups->getNumGroups();
    const size_t base = charts.size();
    charts.resize(base + n);
    chartSurface.resize(base + n);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 1), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t c = range.begin(); c != range.end(); ++c) {
            boost::shared_ptr<IUVSet> uvSet = builder->buildUVSet();
            chartSurface[base + c] = currentSurface;
            Texture& chart = charts[base + c];
            chart.mesh = groups->getGroupMesh(static_cast<unsigned int>(c), uvSet);
            SurfaceSampler sampler;
            sampler.setMesh(chart.mesh, uvSet);
            sampler.setModelArea(modelArea);
            sampler.setModelTriangles(modelTriangles);
            sampler.setTextureArea(static_cast<double>(atlasWidth));
            sampler.maxDimension = maxDimension;
            sampler.samplerFlag = samplerFlag;
            sampler.calculateScale();
            sampler.getTextureDetails(chart);
            chart.format = textureFormat;
        }
    });
}

void MeshTextureSet::RotateGrid(Texture& chart)
{
    std::vector<Wm5::Vector2<double>>& uvs = chart.uvs;
    const size_t m = uvs.size();
    if (m == 0) return;
    double mx = 0.0, my = 0.0;
    for (const auto& uv : uvs) {
        mx += uv.X();
        my += uv.Y();
    }
    mx /= static_cast<double>(m);
    my /= static_cast<double>(m);
    Eigen::Matrix2d cov = Eigen::Matrix2d::Zero();
    for (const auto& uv : uvs) {
        const Eigen::Vector2d d(uv.X() - mx, uv.Y() - my);
        cov += d * d.transpose();
    }
    cov /= (m < 2) ? 1.0 : static_cast<double>(m - 1);
    const Zenthor::Algorithm::SymmetricEigen2 eigen = Zenthor::Algorithm::SolveSymmetricEigen2(cov);
    const Eigen::Matrix2d e = eigen.vectors;
    const double lambda0 = eigen.values(0);
    Wm5::Vector2<double> dir(lambda0 * e(0, 0), lambda0 * e(0, 1));
    dir = Normalize(dir);
    const double theta = std::atan2(dir.Y(), dir.X());
    const double c = std::cos(theta), s = std::sin(theta);

    double minU = 1.0, minV = 1.0, maxU = 0.0, maxV = 0.0;
    for (auto& uv : uvs) {
        const double u = uv.X() - 0.5, v = uv.Y() - 0.5;
        uv = Wm5::Vector2<double>(u * c + v * s + 0.5, v * c - u * s + 0.5);
        minU = std::min(minU, uv.X());
        minV = std::min(minV, uv.Y());
        maxU = std::max(maxU, uv.X());
        maxV = std::max(maxV, uv.Y());
    }
    // An axis without extent maps to 0 instead of dividing by zero.
    const double du = maxU - minU, dv = maxV - minV;
    const bool scaleU = du > 0.0 && std::isfinite(du), scaleV = dv > 0.0 && std::isfinite(dv);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, m, 1), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t i = range.begin(); i != range.end(); ++i) {
            uvs[i] = Wm5::Vector2<double>(scaleU ? (uvs[i].X() - minU) / du : 0.0,
                                          scaleV ? (uvs[i].Y() - minV) / dv : 0.0);
        }
    });
}

int MeshTextureSet::DiscretizeChart(Texture& chart, double s)
{
    if (!(chart.scale > 0.0) || !std::isfinite(chart.scale * s)) {
        chart.width = chart.height = 0;
        return 0;
    }
    const double w = std::ceil(atlasWidth * chart.scale * s);
    const double h = std::ceil(atlasHeight * chart.scale * s);
    chart.width = static_cast<int>(std::min(w, static_cast<double>(INT_MAX / 4)));
    chart.height = static_cast<int>(std::min(h, static_cast<double>(INT_MAX / 4)));
    return chart.height;
}

bool MeshTextureSet::DiscretizeCharts(double s)
{
    for (auto& chart : charts) DiscretizeChart(chart, s);
    return true;
}

MeshTextureSet::Page& MeshTextureSet::newPage()
{
    pages.emplace_back();
    pages.back().insert(EmptyBlock(gutter, gutter, atlasWidth - gutter, atlasHeight - gutter));
    return pages.back();
}

MeshTextureSet::Page::iterator MeshTextureSet::FindBestBlock(Page& page, int width, int height)
{
    // Blocks are ordered by area first: those smaller than the request cannot hold it.
    const long long need = static_cast<long long>(width) * height;
    Page::iterator it = need <= INT_MAX ? page.lower_bound(EmptyBlock(INT_MIN, INT_MIN, static_cast<int>(need), 1))
                                        : page.begin();
    for (; it != page.end() && it->area() < need; ++it) {
    }
    Page::iterator best = page.end();
    long long bestValue = 2147483647LL;
    for (; it != page.end(); ++it) {
        if (!it->canContain(width, height)) continue;
        const long long reach = std::max(static_cast<long long>(it->x) + width, static_cast<long long>(it->y) + height);
        const long long value = reach * reach;
        if (value < bestValue) {
            bestValue = value;
            best = it;
        }
    }
    return best;
}

bool MeshTextureSet::AllocateBlock(Page& page, int width, int height, EmptyBlock& out)
{
    Page::iterator best = FindBestBlock(page, width, height);
    if (best == page.end()) return false;
    const EmptyBlock block = *best;
    EmptyBlock pieces[2];
    int count = 0;
    EmptyBlock placed;
    block.getSubBlocks(width, height, placed, pieces, count);
    page.erase(best);
    for (int i = 0; i < count; ++i) page.insert(pieces[i]);
    out = EmptyBlock(block.x, block.y, width, height);
    return true;
}

bool MeshTextureSet::BoxPackChart(double& globalScale, int p)
{
    double g = globalScale;
    if (!(g > 0.0)) return false;
    const double minScaleOnePage = static_cast<double>(0.001f);
    const double minScale = static_cast<double>(std::numeric_limits<float>::epsilon());
    while (g > 0.0) {
        pagesUsed = 0;
        pages.clear();
        chartPage.clear();
        DiscretizeCharts(g);
        newPage();
        std::sort(charts.begin(), charts.end(), [](const Texture& a, const Texture& b) {
            return static_cast<long long>(a.width) * a.height > static_cast<long long>(b.width) * b.height;
        });
        chartPage.assign(static_cast<size_t>(numCharts), 0);

        bool failed = false;
        for (Texture& chart : charts) {
            const int w = std::min(chart.width + 2 * p, atlasWidth - 1);
            const int h = std::min(chart.height + 2 * p, atlasHeight - 1);
            bool placed = false;
            while (!placed && !failed) {
                int k = 0;
                bool pastEnd = true;
                for (auto pageIt = pages.begin(); pageIt != pages.end(); ++pageIt, ++k) {
                    EmptyBlock block;
                    if (AllocateBlock(*pageIt, w, h, block)) {
                        chart.x = block.x;
                        chart.y = block.y;
                        if (chart.index >= 0 && chart.index < static_cast<int>(chartPage.size())) chartPage[chart.index] = k;
                        pagesUsed = std::max(pagesUsed, k + 1);
                        placed = true;
                        pastEnd = false;
                        break;
                    }
                    if (pageIt->size() < 10 || k >= std::max(maxPages - 1, 0)) {
                        failed = true;
                        pastEnd = false;
                        break;
                    }
                }
                if (pastEnd && !placed) {
                    if (allowExtraPages) {
                        newPage();
                    } else {
                        std::cout << "Packing failed in scale : " << g << ", trying a lower global scale... " << std::endl;
                        failed = true;
                    }
                }
            }
            if (failed) break;
        }
        if (!failed) {
            globalScale = g;
            return true;
        }
        if (g <= (maxPages == 1 ? minScaleOnePage : minScale)) return false;
        if (g > static_cast<double>(0.1f)) {
            g -= static_cast<double>(0.01f);
        } else {
            g *= 0.5;
        }
    }
    return false;
}

// The share of its unit square that the chart's UVs cover.
static double UvFill(const Texture& chart)
{
    double sum = 0.0;
    const std::uint64_t n = chart.mesh ? chart.mesh->getNumTriangles() : 0;
    for (std::uint64_t t = 0; t < n; ++t) {
        const Triangle tri = chart.mesh->getTriangle(static_cast<unsigned int>(t));
        if (tri.v[0] >= chart.uvs.size() || tri.v[1] >= chart.uvs.size() || tri.v[2] >= chart.uvs.size()) continue;
        const Wm5::Vector2<double> e = chart.uvs[tri.v[1]] - chart.uvs[tri.v[0]], f = chart.uvs[tri.v[2]] - chart.uvs[tri.v[0]];
        sum += 0.5 * std::fabs(e.X() * f.Y() - e.Y() * f.X());
    }
    return sum;
}

bool MeshTextureSet::prepUniversalTextureSet(MeshPackage& package, const std::vector<boost::any>& meshKeys)
{
    numCharts = static_cast<int>(charts.size());
    double largest = 0.0;
    for (int i = 0; i < numCharts; ++i) {
        charts[i].index = i;
        RotateGrid(charts[i]);
        // The chart's box is square and its UVs cover only part of it: the box's side goes as the
        // root of the chart's area over that part, so that every chart gets the same texels for
        // its area however little of its box it fills.
        const double fill = UvFill(charts[i]);
        const double s = std::sqrt(charts[i].totalArea / fill);
        charts[i].scale = charts[i].scale > 0.0 && fill > 0.0 && std::isfinite(s) ? s : 0.0;
        largest = std::max(largest, charts[i].scale);
    }
    if (numCharts > 0 && !(largest > 0.0)) return false;
    for (auto& chart : charts) chart.scale = std::isfinite(chart.scale) ? chart.scale / largest : 0.0;

    double g = 1.0;
    if (!BoxPackChart(g, gutter)) return false;

    std::vector<std::pair<int, int>> extents(static_cast<size_t>(pagesUsed), std::make_pair(0, 0));
    for (const Texture& chart : charts) {
        const int page = chartPage[chart.index];
        if (page < 0 || page >= pagesUsed) continue;
        extents[page].first = std::max(extents[page].first, chart.x + chart.width + 2 * gutter);
        extents[page].second = std::max(extents[page].second, chart.y + chart.height + 2 * gutter);
    }
    // Every record key must exist before anything is written.
    for (const Texture& chart : charts) {
        const int s = chartSurface[chart.index];
        if (s < 0 || s >= static_cast<int>(meshKeys.size())) return false;
    }

    pageTextures.assign(static_cast<size_t>(pagesUsed), 0u);
    for (int j = 0; j < pagesUsed; ++j) {
        const int w = pagesUsed == 1 ? extents[j].first : atlasWidth;
        const int h = pagesUsed == 1 ? extents[j].second : atlasHeight;
        pageTextures[j] = package.appendTexture(textureFormat, w, h);
    }
    std::sort(charts.begin(), charts.end(), [](const Texture& a, const Texture& b) { return a.index < b.index; });

    int group = 0;
    int previousSurface = -1;
    for (size_t i = 0; i < charts.size(); ++i) {
        Texture& chart = charts[i];
        const int s = chartSurface[i];
        if (i > 0 && s > 0 && s != previousSurface) group = 0;
        previousSurface = s;
        const int page = chartPage[i];
        const double tw = pagesUsed == 1 ? extents[page].first : atlasWidth;
        const double th = pagesUsed == 1 ? extents[page].second : atlasHeight;
        std::vector<Wm5::Vector2<double>> uvs(chart.uvs.size());
        for (size_t k = 0; k < chart.uvs.size(); ++k) {
            uvs[k] = Wm5::Vector2<double>((chart.x + gutter + chart.width * chart.uvs[k].X()) / tw,
                                          (chart.y + gutter + chart.height * chart.uvs[k].Y()) / th);
        }
        const boost::any record = package.appendRecord(meshKeys[s], group, uvs);
        package.assignTextureToRecord(record, pageTextures[page]);
        ++group;
    }
    return true;
}

void MeshTextureSet::RepackToScale(std::vector<std::pair<int, int>>& pageExtents, double /*s*/, int p)
{
    int k = 0;
    for (auto pageIt = pages.begin(); pageIt != pages.end() && k < pagesUsed; ++pageIt, ++k) {
        if (k >= static_cast<int>(pageExtents.size())) break;
        const int w = pageExtents[k].first, h = pageExtents[k].second;
        if (!(w < atlasWidth - p || h < atlasHeight - p)) continue;
        if (w <= 0 || h <= 0) continue;
        std::vector<Texture*> onPage;
        for (Texture& chart : charts) {
            if (chart.index >= 0 && chart.index < static_cast<int>(chartPage.size()) && chartPage[chart.index] == k)
                onPage.push_back(&chart);
        }
        std::sort(onPage.begin(), onPage.end(), [](const Texture* a, const Texture* b) {
            return static_cast<long long>(a->width) * a->height > static_cast<long long>(b->width) * b->height;
        });
        pageIt->clear();
        pageIt->insert(EmptyBlock(p, p, atlasWidth - p, atlasHeight - p));
        pageExtents[k] = std::make_pair(0, 0);
        const double f = std::max(static_cast<double>(atlasWidth - p) / w, static_cast<double>(atlasHeight - p) / h);
        for (Texture* chart : onPage) {
            chart->width = static_cast<int>(std::floor(chart->width * f));
            chart->height = static_cast<int>(std::floor(chart->height * f));
            EmptyBlock block;
            if (!AllocateBlock(*pageIt, chart->width + 2 * p, chart->height + 2 * p, block)) {
                std::cout << "Something went wrong with pack. " << std::endl;
                block = EmptyBlock(0, 0, 0, 0);
            }
            chart->x = block.x;
            chart->y = block.y;
            chartPage[chart->index] = k;
            pageExtents[k].first = std::max(pageExtents[k].first, chart->x + 2 * p + chart->width);
            pageExtents[k].second = std::max(pageExtents[k].second, chart->y + 2 * p + chart->height);
        }
    }
}

static int roundUpPowerOfTwo(int v)
{
    int r = 1;
    while (r < v && r < (1 << 30)) r <<= 1;
    return r;
}

void MeshTextureSet::CropBuffer(const std::vector<unsigned char>& source, std::vector<unsigned char>& target, int& width,
                                int& height, int bytesPerPixel, int newWidth, int newHeight, bool powerOfTwo)
{
    if (powerOfTwo) {
        newWidth = roundUpPowerOfTwo(newWidth);
        newHeight = roundUpPowerOfTwo(newHeight);
        newWidth = newHeight = std::max(newWidth, newHeight);
    }
    if (newWidth < width || newHeight < height || bytesPerPixel <= 0) return;
    target.resize(static_cast<size_t>(bytesPerPixel) * newWidth * newHeight, 0);
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
    const size_t targetStride = static_cast<size_t>(newWidth) * bytesPerPixel;
    for (int r = 0; r < height; ++r) {
        const size_t from = rowBytes * r;
        if (from + rowBytes > source.size()) break;
        std::copy(source.begin() + from, source.begin() + from + rowBytes, target.begin() + targetStride * r);
    }
    width = newWidth;
    height = newHeight;
}

} // namespace rg
