// Support generation of the resin slicer: classification of each batch's model voxels,
// removal of unsupported specks, candidates spaced by settling, and tapered columns.
#include "graphics/tools/XCindoraPrintTool.h"

#include <tbb/blocked_range.h>
#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_for_each.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Zenthor {
namespace Graphics {

bool XCindoraPrintTool::layerHasVoxel(int d, int x0, int x1, int y0, int y1) const
{
    const ZvmVolume<bool>* m = modelVolume.get();
    if (!m || d < 0 || d >= m->dimZ)
        return false;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, m->dimX);
    y1 = std::min(y1, m->dimY);
    if (x0 >= x1 || y0 >= y1)
        return false;
    std::atomic<bool> found{false};
    tbb::parallel_for(tbb::blocked_range2d<int, int>(y0, y1, 1, x0, x1, 1), [&](const tbb::blocked_range2d<int, int>& r) {
        for (int y = r.rows().begin(); y < r.rows().end() && !found.load(std::memory_order_relaxed); ++y)
            for (int x = r.cols().begin(); x < r.cols().end(); ++x)
                if (m->test(x, y, d)) {
                    found = true;
                    return;
                }
    });
    return found.load();
}

int XCindoraPrintTool::optimizeGlobalPrint(int& emptyLayers, int layers)
{
    emptyLayers = 0;
    if (!modelVolume)
        return layers;
    for (int z = 0; z <= layers && z < modelVolume->dimZ; ++z) {
        if (layerHasVoxel(z, 0, modelVolume->dimX, 0, modelVolume->dimY))
            break;
        ++emptyLayers;
    }
    return layers;
}

Eigen::Vector3i XCindoraPrintTool::localToGlobalIndex(int x, int y, int z)
{
    // Part layer m holds job layer batchStart + m, as the classification fills it.
    return Eigen::Vector3i(x + partOriginX - partMarginX, y + partOriginY - partMarginY, z + batchStart - liftLayers);
}

int XCindoraPrintTool::findLowestVoxel(int x, int y, int z)
{
    const ZvmVolume<char>* p = mPartVolume.get();
    if (!p || x < 0 || y < 0 || x >= p->dimX || y >= p->dimY)
        return 0;
    for (int k = std::min(z - 1, p->dimZ - 1); k >= 1; --k)
        if (p->at(x, y, k) != 0)
            return k;
    return 0;
}

int XCindoraPrintTool::findLowestVoxelGlobal(int x, int y, int z)
{
    const ZvmVolume<bool>* m = modelVolume.get();
    if (!m || x < 0 || y < 0 || x >= m->dimX || y >= m->dimY)
        return 0;
    for (int k = std::min(z - 1, m->dimZ - 1); k >= 1; --k)
        if (m->test(x, y, k))
            return k;
    return 0;
}

bool XCindoraPrintTool::IsConnected(int x1, int y1, int z1, int x2, int y2, int z2, const ZvmVolume<int>& labels)
{
    const int nx = labels.dimX, ny = labels.dimY, n = labels.dimZ;
    const int layer = z1 - z2;
    if (x1 < 0 || y1 < 0 || x2 < 0 || y2 < 0 || x1 >= nx || x2 >= nx || y1 >= ny || y2 >= ny || layer < 0 ||
        layer >= n)
        return false;
    return labels.get((std::int64_t(y1) * nx + x1) * n) == labels.get((std::int64_t(y2) * nx + x2) * n + layer);
}

ZvmVolume<int>* XCindoraPrintTool::ConnectedComponentLabeling(int nx, int ny, int z)
{
    const ZvmVolume<bool>* m = modelVolume.get();
    nx = std::max(0, m ? std::min(nx, m->dimX) : 0);
    ny = std::max(0, m ? std::min(ny, m->dimY) : 0);
    auto* labels = new ZvmVolume<int>(nx, ny, 2);
    if (!m || z < 0 || z >= m->dimZ || nx == 0 || ny == 0)
        return labels;
    // The two layers as one byte per cell (bit 0: layer z, bit 1: layer z - 1), read once
    // column by column; both cells of a column mostly share a word.
    const std::size_t cells = std::size_t(nx) * std::size_t(ny);
    std::vector<unsigned char> occupied(cells);
    bool any = false;
    const bool lower = z >= 1;
    for (int y = 0; y < ny; ++y) {
        unsigned char* row = occupied.data() + std::size_t(y) * std::size_t(nx);
        for (int x = 0; x < nx; ++x) {
            const std::int64_t l = m->cellIndex(x, y, z);
            const unsigned char top = m->testIndex(l) ? 1 : 0;
            row[x] = static_cast<unsigned char>(top | (lower && m->testIndex(l - 1) ? 2 : 0));
            any |= top != 0;
        }
    }
    if (!any)
        return labels;
    // Any two cells of the two layers at most one step apart in x and y touch, so the
    // components are those of the layers' union with eight neighbours. They are found in
    // one pass with a union-find over provisional labels; a component is numbered by its
    // first cell of layer z in memory order (as a flood fill from seeds in that order
    // numbers them) and one without a cell of layer z keeps 0.
    std::vector<int> provisional(cells, 0);
    std::vector<int> parent(1, 0);
    auto find = [&parent](int a) {
        while (parent[std::size_t(a)] != a) {
            parent[std::size_t(a)] = parent[std::size_t(parent[std::size_t(a)])];
            a = parent[std::size_t(a)];
        }
        return a;
    };
    auto join = [&](int a, int b) {
        a = find(a);
        b = find(b);
        if (a != b)
            parent[std::size_t(std::max(a, b))] = std::min(a, b);
    };
    for (int y = 0; y < ny; ++y) {
        const std::size_t row = std::size_t(y) * std::size_t(nx);
        for (int x = 0; x < nx; ++x) {
            if (occupied[row + std::size_t(x)] == 0)
                continue;
            int label = 0;
            auto meet = [&](std::size_t n) {
                const int other = provisional[n];
                if (other == 0)
                    return;
                if (label == 0)
                    label = other;
                else if (other != label)
                    join(label, other);
            };
            if (x > 0)
                meet(row + std::size_t(x) - 1);
            if (y > 0) {
                const std::size_t up = row - std::size_t(nx) + std::size_t(x);
                if (x > 0)
                    meet(up - 1);
                meet(up);
                if (x + 1 < nx)
                    meet(up + 1);
            }
            if (label == 0) {
                label = int(parent.size());
                parent.push_back(label);
            }
            provisional[row + std::size_t(x)] = label;
        }
    }
    std::vector<int> number(parent.size(), 0);
    int count = 0;
    for (std::size_t c = 0; c < cells; ++c)
        if (occupied[c] & 1) {
            int& n = number[std::size_t(find(provisional[c]))];
            if (n == 0)
                n = ++count;
        }
    for (std::size_t c = 0; c < cells; ++c) {
        const unsigned char here = occupied[c];
        if (here == 0)
            continue;
        const int n = number[std::size_t(find(provisional[c]))];
        if (here & 1)
            labels->put(std::int64_t(c) * 2, n);
        if (here & 2)
            labels->put(std::int64_t(c) * 2 + 1, n);
    }
    return labels;
}

ZvmVolume<int>* XCindoraPrintTool::ConnectedComponentLabelingChar(int nx, int ny, int z)
{
    const ZvmVolume<char>* p = mPartVolume.get();
    nx = std::max(0, p ? std::min(nx, p->dimX) : 0);
    ny = std::max(0, p ? std::min(ny, p->dimY) : 0);
    auto* labels = new ZvmVolume<int>(nx, ny, 1);
    if (!p || z < 0 || z >= p->dimZ)
        return labels;
    int count = 0;
    std::deque<Address3D> queue;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            if (labels->at(x, y, 0) != 0 || p->at(x, y, z) == 0)
                continue;
            ++count;
            labels->setAt(x, y, 0, count);
            queue.push_back({x, y, z});
            while (!queue.empty()) {
                const Address3D c = queue.front();
                queue.pop_front();
                for (int j = std::max(c.y - 1, 0); j <= std::min(c.y + 1, ny - 1); ++j)
                    for (int i = std::max(c.x - 1, 0); i <= std::min(c.x + 1, nx - 1); ++i) {
                        if (labels->at(i, j, 0) != 0 || p->at(i, j, z) == 0)
                            continue;
                        labels->setAt(i, j, 0, count);
                        queue.push_back({i, j, z});
                    }
            }
        }
    return labels;
}

int XCindoraPrintTool::supportCheck(int x, int y, int z, int xEnd, int yEnd, ZvmVolume<int>& labels)
{
    if (z <= 0)
        return 2;
    // Most cells rest on the one right below, which the window always holds.
    if (modelSet(x, y, z - 1) && IsConnected(x, y, z, x, y, z - 1, labels))
        return 1;
    for (int j = std::max(y - 20, partOriginY); j < std::min(y + 21, yEnd); ++j)
        for (int i = std::max(x - 20, partOriginX); i < std::min(x + 21, xEnd); ++i)
            if (modelSet(i, j, z - 1) && IsConnected(x, y, z, i, j, z - 1, labels))
                return 1;
    if (batchSkipLayers != 0 && batchSkipLayers >= z)
        return 1;
    const std::int64_t tw = mSupport.SupportTouchSize;
    std::int64_t count = 0;
    for (std::int64_t j = std::max<std::int64_t>(y + 1 - tw, partOriginY); j < std::min<std::int64_t>(y + tw, yEnd); ++j)
        for (std::int64_t i = std::max<std::int64_t>(x + 1 - tw, partOriginX); i < std::min<std::int64_t>(x + tw, xEnd);
             ++i)
            if (modelSet(int(i), int(j), z) && IsConnected(x, y, z, int(i), int(j), z, labels))
                ++count;
    if (count >= ((tw - 1) * (tw - 1)) / 2)
        return 2;
    // An unsupported speck too small to carry a support tip.
    modelVolume->clear(x, y, z);
    modelVolume->clear(x, y, z - 1);
    if (x < labels.dimX && y < labels.dimY) {
        labels.setAt(x, y, 0, -1);
        labels.setAt(x, y, 1, -1);
    }
    return 0;
}

int XCindoraPrintTool::optimizeLocalPrint(int batchEnd, int xEnd, int yEnd, int& layerEnd)
{
    int count = 0;
    bool counting = true;
    const int depth = modelVolume ? modelVolume->dimZ : 0;
    for (int k = batchStart; k <= batchEnd; ++k) {
        const int d = k - liftLayers;
        if (d < 0 || d >= depth)
            continue;
        if (layerHasVoxel(d, partOriginX, xEnd, partOriginY, yEnd)) {
            counting = false;
            layerEnd = k;
        } else if (counting) {
            ++count;
        }
    }
    layerEnd = std::min(batchEnd, layerEnd + 1);
    return count;
}

int XCindoraPrintTool::detectUnsupported(int layerEnd, int skip)
{
    if (!modelVolume)
        return -1;
    const int xEndG = std::min(modelVolume->dimX, mWidth + partOriginX);
    const int yEndG = std::min(modelVolume->dimY, mHeight + partOriginY);
    if (batchStart >= layerEnd) {
        mPartVolume.reset();
        return 1;
    }
    const int layers = layerEnd - batchStart;
    try {
        mPartVolume.reset();
        mPartVolume = std::make_shared<ZvmVolume<char>>(mWidth, mHeight, layers);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    ZvmVolume<char>& part = *mPartVolume;
    const bool supports = mSupport.GenerateSupport;
    const int depth = modelVolume->dimZ;
    const int from = batchStart + skip, to = skip + layerEnd;
    if (from >= to)
        return 0;
    tbb::parallel_for(tbb::blocked_range<int>(from, to, 1), [&](const tbb::blocked_range<int>& range) {
        for (int k = range.begin(); k < range.end(); ++k) {
            const int m = k - batchStart, d = k - liftLayers;
            if (m < 0 || m >= layers || d < 0 || d >= depth)
                continue;
            std::unique_ptr<ZvmVolume<int>> labels;
            if (supports)
                labels.reset(ConnectedComponentLabeling(xEndG, yEndG, d));
            if (partOriginY >= yEndG || partOriginX >= xEndG)
                continue;
            tbb::parallel_for(tbb::blocked_range2d<int, int>(partOriginY, yEndG, 1, partOriginX, xEndG, 1),
                              [&](const tbb::blocked_range2d<int, int>& r) {
                                  for (int y = r.rows().begin(); y < r.rows().end(); ++y)
                                      for (int x = r.cols().begin(); x < r.cols().end(); ++x) {
                                          const int px = x + partMarginX - partOriginX;
                                          const int py = y + partMarginY - partOriginY;
                                          if (px < 0 || px >= mWidth || py < 0 || py >= mHeight)
                                              continue;
                                          // Cells empty when labelled stay empty (only specks are
                                          // cleared), and the labels lie in memory order.
                                          if (labels && x < labels->dimX && y < labels->dimY &&
                                              labels->at(x, y, 0) == 0)
                                              continue;
                                          if (!modelSet(x, y, d))
                                              continue;
                                          const int code = supports ? supportCheck(x, y, d, xEndG, yEndG, *labels) : 1;
                                          part.setAt(px, py, m, char(code));
                                      }
                              });
        }
    });
    return 0;
}

int XCindoraPrintTool::computeSupportThickness(int height)
{
    if (!mSupport.GenerateDynamicSupport)
        return mSupport.SupportMinimumSize;
    std::int64_t base = std::int64_t(float(mSupport.MinimumLengthInMicron) * mLayerThickness);
    // A base of zero would never reach the height.
    base = std::max<std::int64_t>(base, 1);
    if (base >= height)
        return mSupport.SupportMinimumSize;
    std::int64_t n = -1;
    do {
        base *= 2;
        ++n;
    } while (base < height);
    return int(mSupport.SupportMinimumSize + std::int64_t(mSupport.WidthGrowthSize) * n * (n + 1) / 2);
}

bool XCindoraPrintTool::supportAvoidanceCheck(int x, int y, int z, int& distance)
{
    const Eigen::Vector3i g = localToGlobalIndex(x, y, z);
    const int gx = g.x(), gy = g.y(), gz = g.z();
    const int below = findLowestVoxelGlobal(gx, gy, gz);
    const int R = computeSupportThickness(gz - below) + 10;
    if (gz - 1 <= below)
        return true;
    const int Xm = modelVolume ? modelVolume->dimX : 0, Ym = modelVolume ? modelVolume->dimY : 0;
    const int yFrom = std::max(gy - R, 0), yTo = gy + R < Ym - 1 ? gy + R + 1 : Ym - 1;
    const int xFrom = std::max(gx - R, 0), xTo = gx + R < Xm - 1 ? gx + R + 1 : Xm - 1;
    for (int i = gz - 1; i >= below + 1; --i)
        for (int j = yFrom; j < yTo; ++j) {
            const int d = std::abs(gy - j);
            for (int col = xFrom + d; col < xTo - d; ++col)
                if (modelSet(col, j, i)) {
                    distance = gz - i;
                    return false;
                }
        }
    return true;
}

void XCindoraPrintTool::settleNeighbours(int x, int y, int z, const ZvmVolume<int>& labels, const ZvmVolume<int>* above)
{
    ZvmVolume<char>* p = mPartVolume.get();
    if (!p)
        return;
    const int W = p->dimX, H = p->dimY;
    const int y0 = std::max(y - 30, 0), y1 = std::min(H, y + 31);
    const int x0 = std::max(x - 30, 0), x1 = std::min(W, x + 31);
    if (x0 >= x1 || y0 >= y1 || z < 0 || z >= p->dimZ)
        return;
    auto settle = [p](int col, int row, int layer) {
        const char code = p->at(col, row, layer);
        if (code != 0)
            p->setAt(col, row, layer, std::min<char>(code, 1));
    };
    const tbb::blocked_range2d<int, int> window(y0, y1, 1, x0, x1, 1);
    tbb::parallel_for(window, [&](const tbb::blocked_range2d<int, int>& r) {
        for (int row = r.rows().begin(); row < r.rows().end(); ++row)
            for (int col = r.cols().begin(); col < r.cols().end(); ++col)
                if (p->at(col, row, z) != 0 && IsConnected(x, y, z, col, row, z, labels))
                    settle(col, row, z);
    });
    if (z + 1 >= p->dimZ)
        return;
    // The layer above, labelled by itself: its components that rest on the candidate's
    // component within the window settle too.
    std::unique_ptr<ZvmVolume<int>> own;
    if (!above) {
        own.reset(ConnectedComponentLabelingChar(W, H, z + 1));
        above = own.get();
    }
    std::set<int> resting;
    for (int row = y0; row < y1; ++row)
        for (int col = x0; col < x1; ++col)
            if (p->at(col, row, z + 1) != 0 && p->at(col, row, z) != 0 && IsConnected(x, y, z, col, row, z, labels) &&
                col < above->dimX && row < above->dimY)
                resting.insert(above->at(col, row, 0));
    resting.erase(0);
    if (resting.empty())
        return;
    tbb::parallel_for(window, [&](const tbb::blocked_range2d<int, int>& r) {
        for (int row = r.rows().begin(); row < r.rows().end(); ++row)
            for (int col = r.cols().begin(); col < r.cols().end(); ++col)
                if (col < above->dimX && row < above->dimY && resting.count(above->at(col, row, 0)))
                    settle(col, row, z + 1);
    });
}

void XCindoraPrintTool::clearNeighbouringSupport(int x, int y, int z, const ZvmVolume<int>& labels)
{
    settleNeighbours(x, y, z, labels, nullptr);
}

void XCindoraPrintTool::constructSupport(int x, int y, int top, int height, int batchEnd)
{
    ZvmVolume<char>* p = mPartVolume.get();
    if (!p || p->dimZ <= 0)
        return;
    const int T = liftLayers + top, B = T - height;
    const int g = std::min(batchEnd, batchStart + batchSize);
    if (T < batchStart || B > g)
        return;
    const int r = computeSupportThickness(height);
    const int tw = mSupport.SupportTouchSize;
    const int e = r - tw;
    const bool straight = 10 * std::int64_t(e) >= height;
    const int u = T > g ? g : T - 1;
    const int W = p->dimX, H = p->dimY;
    for (int L = u; L >= std::max(batchStart, B); --L) {
        int radius = r;
        char code = 3;
        if (!straight) {
            if (L >= T - 1 - 5 * e) {
                radius = tw + (T - 1 - L) / 5;
                code = 2;
            } else if (L <= B + 5 * e) {
                radius = r - (B + 5 * e - L) / 5;
                code = 2;
            }
        }
        const int layer = std::min(L - batchStart, p->dimZ - 1);
        for (int j = std::max(y - radius, 0); j <= std::min(y + radius, H - 2); ++j) {
            const int d = std::abs(y - j);
            for (int i = std::max(x - radius, 0) + d; i <= std::min(x + radius, W - 2) - d; ++i) {
                const char old = p->at(i, j, layer);
                p->setAt(i, j, layer, old != 0 ? char(5) : code);
            }
        }
    }
}

int XCindoraPrintTool::generateSupport(int, int jobLayers)
{
    if (!modelVolume)
        return -1;
    const int batchEnd = std::min(jobLayers, batchStart + batchSize);
    const int xEnd = std::min(modelVolume->dimX, mWidth + partOriginX - partMarginX);
    const int yEnd = std::min(modelVolume->dimY, mHeight + partOriginY - partMarginY);
    int layerEnd = batchEnd;
    batchSkipLayers = optimizeLocalPrint(batchEnd, xEnd, yEnd, layerEnd);
    const int r = detectUnsupported(layerEnd, batchSkipLayers);
    if (r != 0)
        return r;
    if (!mSupport.GenerateSupport)
        return 0;

    ZvmVolume<char>& part = *mPartVolume;
    const int layers = part.dimZ;
    // The candidates of each layer by row, then column, found in one pass in memory order.
    // Settling only lowers codes to 1, so a cell is checked again when its turn comes.
    std::vector<std::vector<std::pair<int, int>>> candidates(std::size_t(std::max(layers, 0)));
    {
        const int W = std::min(mWidth, part.dimX), H = std::min(mHeight, part.dimY);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::int64_t column = part.cellIndex(x, y, 0);
                for (int z = 0; z < layers; ++z)
                    if (part.get(column + z) == 2)
                        candidates[std::size_t(z)].emplace_back(x, y);
            }
    }
    tbb::concurrent_vector<Eigen::Matrix<int, 4, 1>> deferred;
    tbb::parallel_for(tbb::blocked_range<int>(0, layers, 1), [&](const tbb::blocked_range<int>& range) {
        for (int z = range.begin(); z < range.end(); ++z) {
            // Layers without candidates need no labels.
            if (candidates[std::size_t(z)].empty())
                continue;
            std::unique_ptr<ZvmVolume<int>> labels(ConnectedComponentLabelingChar(mWidth, mHeight, z));
            std::unique_ptr<ZvmVolume<int>> above;
            if (z + 1 < layers)
                above.reset(ConnectedComponentLabelingChar(mWidth, mHeight, z + 1));
            for (const std::pair<int, int>& cell : candidates[std::size_t(z)]) {
                const int x = cell.first, y = cell.second;
                if (part.at(x, y, z) != 2)
                    continue;
                int distance = 0;
                if (supportAvoidanceCheck(x, y, z, distance)) {
                    settleNeighbours(x, y, z, *labels, above.get());
                    const Eigen::Vector3i g = localToGlobalIndex(x, y, z);
                    int foot = findLowestVoxelGlobal(g.x(), g.y(), g.z());
                    if (foot <= 0)
                        foot = -liftLayers;
                    supportColumns.push_back(Eigen::Matrix<int, 4, 1>(x, y, g.z(), g.z() - foot));
                } else {
                    part.setAt(x, y, z, 3);
                    deferred.push_back(Eigen::Matrix<int, 4, 1>(x, y, z, distance));
                }
            }
        }
    });

    int labelledLayer = -1;
    std::unique_ptr<ZvmVolume<int>> labels, above;
    for (const auto& record : deferred) {
        const int x = record[0], y = record[1], z = record[2], distance = record[3];
        if (part.at(x, y, z) != 3)
            continue;
        // Settling keeps cells non-zero, so a layer's labels stay valid through the pass.
        if (z != labelledLayer) {
            labels.reset(ConnectedComponentLabelingChar(mWidth, mHeight, z));
            above.reset(z + 1 < layers ? ConnectedComponentLabelingChar(mWidth, mHeight, z + 1) : nullptr);
            labelledLayer = z;
        }
        settleNeighbours(x, y, z, *labels, above.get());
        const Eigen::Vector3i g = localToGlobalIndex(x, y, z);
        const int below = findLowestVoxelGlobal(g.x(), g.y(), g.z());
        const int raised = int(std::trunc(500.0f * mLayerThickness)) + z - distance;
        int foot = std::max(below, raised);
        if (foot <= 0)
            foot = -liftLayers;
        supportColumns.push_back(Eigen::Matrix<int, 4, 1>(x, y, g.z(), g.z() - foot));
    }

    tbb::parallel_for_each(supportColumns.begin(), supportColumns.end(), [&](const Eigen::Matrix<int, 4, 1>& c) {
        constructSupport(c[0], c[1], c[2], c[3], batchEnd);
    });
    return 0;
}

} // namespace Graphics
} // namespace Zenthor
