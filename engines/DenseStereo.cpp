#include "engines/DenseStereo.h"
#include "engines/EngineLog.h"
#include "engines/InParallel.h"
#include "engines/Vec3.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The sweep's inner loops are built a second time for processors with AVX2.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SWEEP_WIDE_BUILT 1
#include <immintrin.h>
#else
#define SWEEP_WIDE_BUILT 0
#endif

namespace LocalEngines {

namespace {

// std::floor without a call where the baseline instructions have no rounding.
inline double Floor(double d)
{
    if (!(std::abs(d) < 4503599627370496.0)) // 2^52: already whole, or not finite
        return std::floor(d);
    const double t = static_cast<double>(static_cast<std::int64_t>(d));
    return t > d ? t - 1 : t;
}

// World point to the view's camera frame.
Vec3 ToCamera(const StereoView& v, const Vec3& x)
{
    const auto& R = v.R;
    return {R[0] * x[0] + R[1] * x[1] + R[2] * x[2] + v.t[0], R[3] * x[0] + R[4] * x[1] + R[5] * x[2] + v.t[1],
            R[6] * x[0] + R[7] * x[1] + R[8] * x[2] + v.t[2]};
}

// Camera frame point of the view to the world.
Vec3 ToWorld(const StereoView& v, const Vec3& c)
{
    const auto& R = v.R;
    const Vec3 d = Sub(c, v.t);
    return {R[0] * d[0] + R[3] * d[1] + R[6] * d[2], R[1] * d[0] + R[4] * d[1] + R[7] * d[2],
            R[2] * d[0] + R[5] * d[1] + R[8] * d[2]};
}

Vec3 PixelPoint(const StereoView& v, double x, double y, double depth)
{
    return ToWorld(v, {(x - v.cx) / v.fx * depth, (y - v.cy) / v.fy * depth, depth});
}

// Window sums of N images (values outside count as 0), by running sums along rows, then down
// the columns, row by row: `fill(y, rows)` writes row y of each image, `take(y, sums)` is handed
// row y of each window sum as soon as its window is complete. A ring of the column sums' last
// rows keeps the work within a few rows.
template <int N>
class BoxSums
{
public:
    BoxSums(int w, int h, int r)
        : mW(w), mH(h), mR(r), mRows(2 * r + 2), mIn(static_cast<std::size_t>(w) * N),
          mOut(static_cast<std::size_t>(w) * N), mRow(static_cast<std::size_t>(w + 1) * N),
          mRing(static_cast<std::size_t>(mRows) * w * N)
    {
    }

    template <class Fill, class Take>
    void operator()(Fill&& fill, Take&& take)
    {
        const int w = mW, h = mH, r = mR;
        for (int k = 0; k < N; ++k)
            std::fill(Ring(0, k), Ring(0, k) + w, 0.0);
        float* in[N];
        double* row[N];
        for (int k = 0; k < N; ++k) {
            in[k] = &mIn[static_cast<std::size_t>(k) * w];
            row[k] = &mRow[static_cast<std::size_t>(k) * (w + 1)];
        }
        for (int y = 0; y < h; ++y) {
            fill(y, in);
            // Running sums along the row, the images side by side.
            double running[N] = {};
            for (int k = 0; k < N; ++k)
                row[k][0] = 0;
            for (int x = 0; x < w; ++x) {
#pragma GCC unroll 4
                for (int k = 0; k < N; ++k) {
                    running[k] += in[k][x];
                    row[k][x + 1] = running[k];
                }
            }
            // Down the columns: the running sums to the end of row y.
            for (int k = 0; k < N; ++k) {
                const double* above = Ring(y, k);
                double* below = Ring(y + 1, k);
                const double* sums = row[k];
                const int inner = std::max(0, std::min(w, w - r - 1)), start = std::min(r, inner);
                for (int x = 0; x < start; ++x)
                    below[x] = above[x] + static_cast<float>(sums[std::min(w, x + r + 1)] - sums[0]);
                for (int x = start; x < inner; ++x)
                    below[x] = above[x] + static_cast<float>(sums[x + r + 1] - sums[x - r]);
                for (int x = std::max(start, inner); x < w; ++x)
                    below[x] = above[x] + static_cast<float>(sums[w] - sums[std::max(0, x - r)]);
            }
            // The rows whose window ends here.
            if (y + 1 < h) {
                if (y - r >= 0)
                    Emit(y - r, take);
            } else {
                for (int last = std::max(0, h - r - 1); last < h; ++last)
                    Emit(last, take);
            }
        }
    }

private:
    double* Ring(int prefix, int k)
    {
        return &mRing[(static_cast<std::size_t>(prefix % mRows) * N + k) * mW];
    }

    template <class Take>
    void Emit(int y, Take& take)
    {
        const float* out[N];
        for (int k = 0; k < N; ++k) {
            const double* hi = Ring(std::min(mH, y + mR + 1), k);
            const double* lo = Ring(std::max(0, y - mR), k);
            float* dst = &mOut[static_cast<std::size_t>(k) * mW];
            for (int x = 0; x < mW; ++x)
                dst[x] = static_cast<float>(hi[x] - lo[x]);
            out[k] = dst;
        }
        take(y, out);
    }

    int mW, mH, mR, mRows;
    std::vector<float> mIn, mOut;
    std::vector<double> mRow, mRing;
};

// f(v) for each view v < count, the views taken in turn by up to `threads` threads.
template <class F> void ForEachView(int count, int threads, F&& f)
{
    InParallel(static_cast<std::size_t>(std::max(count, 0)), threads, [&](std::size_t v) { f(static_cast<int>(v)); });
}

// The picture at (u, v), both at least 0 and inside the last row and column.
inline float Bilinear(const float* picture, int stride, double u, double w)
{
    // Truncation is the floor of coordinates that are not negative.
    const int x0 = static_cast<int>(u);
    const int y0 = static_cast<int>(w);
    const float fx = static_cast<float>(u - x0);
    const float fy = static_cast<float>(w - y0);
    const float* p = picture + static_cast<std::size_t>(y0) * stride + x0;
    return (1 - fy) * ((1 - fx) * p[0] + fx * p[1]) + fy * ((1 - fx) * p[stride] + fx * p[stride + 1]);
}

// Whether the map holds a depth for each of its pixels.
bool Whole(const DepthMap& map)
{
    return map.width >= 0 && map.height >= 0
           && map.depth.size() == static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height);
}

// Whether the map shows a backdrop at the pixel, inside it.
bool Backdrop(const DepthMap& map, int x, int y)
{
    return x >= 0 && y >= 0 && x < map.width && y < map.height && map.backdrop.size() == map.depth.size()
           && map.backdrop[static_cast<std::size_t>(y) * map.width + x];
}

// How far the map's depth at pixel (u, w) may lie from a point's depth in its view for the two to
// agree: `base`, and where the map sees the surface aslant, its depth changes from pixel to pixel
// by tan(angle) of the pixel's footprint; a point it sees up to a pixel away along the surface may
// differ by that change and still lie on it. The change is taken across two pixels on each side,
// and the tolerance grows to at most four times `base`, so that depths that jump at an outline
// still disagree.
double AgreementTolerance(const DepthMap& map, int u, int w, double base)
{
    constexpr int reach = 2;
    double change = 0;
    if (u >= reach && w >= reach && u + reach < map.width && w + reach < map.height) {
        auto at = [&](int x, int y) { return static_cast<double>(map.depth[static_cast<std::size_t>(y) * map.width + x]); };
        const double left = at(u - reach, w), right = at(u + reach, w), up = at(u, w - reach), down = at(u, w + reach);
        if (left > 0 && right > 0)
            change = std::max(change, std::abs(right - left) / (2 * reach));
        if (up > 0 && down > 0)
            change = std::max(change, std::abs(down - up) / (2 * reach));
    }
    return std::min(base + change, 4 * base);
}

// Where the view sees the world point: its pixel and depth; false when the point lies behind the
// view or outside its picture.
bool Project(const StereoView& view, const Vec3& p, int& u, int& w, double& depth)
{
    const Vec3 c = ToCamera(view, p);
    if (!(c[2] > 0))
        return false;
    const double x = view.fx * c[0] / c[2] + view.cx, y = view.fy * c[1] / c[2] + view.cy;
    if (!(x >= 0 && y >= 0 && x < view.width && y < view.height))
        return false;
    u = static_cast<int>(x);
    w = static_cast<int>(y);
    depth = c[2];
    return true;
}

Vec3 PositionOf(const OrientedPoint& q)
{
    return {q.position[0], q.position[1], q.position[2]};
}

// The fused points of each view, with the pixels they were found at and the number of other
// views that agreed with each.
struct FoundPoints
{
    std::vector<std::vector<OrientedPoint>> points;
    std::vector<std::vector<std::uint32_t>> pixels;
    std::vector<std::vector<int>> agreeing;
};

// How fast the depths change from pixel to pixel about (u, w), across two pixels on each side;
// depths that are not above 0 and finite tell nothing.
double DepthChange(const std::vector<float>& depth, int width, int height, int u, int w)
{
    constexpr int reach = 2;
    double change = 0;
    if (u >= reach && w >= reach && u + reach < width && w + reach < height) {
        auto at = [&](int x, int y) { return depth[static_cast<std::size_t>(y) * width + x]; };
        auto known = [](float d) { return d > 0 && std::isfinite(d); };
        const float left = at(u - reach, w), right = at(u + reach, w), up = at(u, w - reach), down = at(u, w + reach);
        if (known(left) && known(right))
            change = std::max(change, std::abs(right - left) / (2.0 * reach));
        if (known(up) && known(down))
            change = std::max(change, std::abs(down - up) / (2.0 * reach));
    }
    return change;
}

// Whether a point at depth `at` lies before a surface at depth `beyond` by more than the margin (a
// share of the depth) along the surface's normal: the depths of a surface seen aslant change fast
// from pixel to pixel (`change`), and a point on it a few pixels off lies far before or behind it
// along the line of sight. A pixel spans at / focal on a surface square to the line of sight, so
// the surface's slope against it is change * focal / at.
bool Before(double at, double beyond, double change, double focal, double margin)
{
    return beyond - at > margin * std::hypot(at, change * focal);
}

// Depths beside one another that part by more than this share lie across an outline.
constexpr float kOutlineJump = 0.02f;

// How unsure a depth z the view found is, as a share of it, over z: a shift of half a pixel
// against the neighbours it was matched with moves it by z / (2 focal baseline) of it, the
// baseline across the view's line of sight to the `best`-th nearest of them (the depths average
// the `best` best matching ones); and a quarter of the step between the planes it was swept at
// (refined between them), z (1 / near - 1 / far) / (depths - 1) of it. Infinite where the view
// has no neighbour to match with.
double ParallaxSpread(const std::vector<StereoView>& views, int v, const StereoOptions& options)
{
    const StereoView& view = views[v];
    const Vec3 centre = view.Centre(), axis = view.Axis();
    std::vector<double> baselines;
    for (int n : NeighbourViews(views, v, options.neighbours)) {
        const Vec3 d = Sub(views[n].Centre(), centre);
        const double along = Dot(d, axis);
        baselines.push_back(Norm({d[0] - along * axis[0], d[1] - along * axis[1], d[2] - along * axis[2]}));
    }
    std::sort(baselines.begin(), baselines.end());
    const std::size_t at = std::min(baselines.size(), static_cast<std::size_t>(std::max(1, options.best))) - 1;
    const double focal = 0.5 * (view.fx + view.fy);
    if (baselines.empty() || !(baselines[at] > 0) || !(focal > 0))
        return std::numeric_limits<double>::infinity();
    const double step = view.nearDepth > 0 && view.farDepth > view.nearDepth
                            ? (1 / view.nearDepth - 1 / view.farDepth) / std::max(1, options.depths - 1)
                            : 0.0;
    return std::hypot(0.5 / (focal * baselines[at]), 0.25 * step);
}

// How far the map's depth at (u, w) stands off the line through its neighbours on either side,
// along the row or the column, as a share of it: the noise of depths matched on little texture
// (a cast shadow, a highlight). Neighbours whose depths part by more than an outline's jump (as
// fusion takes it) lie on two surfaces and tell nothing of the noise, nor do ones without a depth.
double Roughness(const DepthMap& map, int u, int w)
{
    if (u < 1 || w < 1 || u + 1 >= map.width || w + 1 >= map.height)
        return 0;
    auto at = [&](int x, int y) { return map.depth[static_cast<std::size_t>(y) * map.width + x]; };
    const float d = at(u, w);
    if (!(d > 0))
        return 0;
    double off = 0;
    auto along = [&](float before, float after) {
        if (before > 0 && after > 0 && std::abs(after - before) <= kOutlineJump * d)
            off = std::max(off, std::abs(0.5 * (before + after) - d));
    };
    along(at(u - 1, w), at(u + 1, w));
    along(at(u, w - 1), at(u, w + 1));
    return off / d;
}

// How far before a surface a point must lie to contradict it, as a share of its depth: the
// options' number of spreads of the two depths together, and never less than the consistency
// (within which the two would agree); without spreads, the options' share of the consistency.
double Margin(double surfaceSpread, double pointSpread, const StereoOptions& options)
{
    if (!(options.contradictionSpreads > 0))
        return options.contradictionMargin * options.consistency;
    return std::max(options.consistency, options.contradictionSpreads * std::hypot(surfaceSpread, pointSpread));
}

// What a view's fused points show it: at each pixel the depth in the view of the point found
// there and how many views agreed with that point, over the pixels of its stride (0 where none
// was found), and its map's backdrop.
struct Sight
{
    int width = 0, height = 0;
    double focal = 0;
    std::vector<float> depth;
    std::vector<int> agreeing;
    // How unsure each depth is, as a share of it, where it stands against a point before it: the
    // view's parallax spread and its map's roughness about the pixel (the most over it and its
    // eight neighbours).
    std::vector<float> spread;
    const std::vector<std::uint8_t>* backdrop = nullptr;
    double parallax = 0; // ParallaxSpread

    Sight() = default;
    Sight(const std::vector<StereoView>& views, const DepthMap& map, const FoundPoints& found, int v, int stride,
          const StereoOptions& options)
        : width(views[v].width), height(views[v].height), focal(0.5 * (views[v].fx + views[v].fy)),
          parallax(ParallaxSpread(views, v, options))
    {
        const StereoView& view = views[v];
        if (found.points[v].empty())
            return;
        depth.assign(static_cast<std::size_t>(width) * height, 0.f);
        agreeing.assign(depth.size(), 0);
        if (map.backdrop.size() == depth.size())
            backdrop = &map.backdrop;
        for (std::size_t k = 0; k < found.points[v].size(); ++k) {
            const float z = static_cast<float>(ToCamera(view, PositionOf(found.points[v][k]))[2]);
            const int u = static_cast<int>(found.pixels[v][k] % width), w = static_cast<int>(found.pixels[v][k] / width);
            for (int y = w; y < std::min(height, w + stride); ++y)
                for (int x = u; x < std::min(width, u + stride); ++x) {
                    depth[static_cast<std::size_t>(y) * width + x] = z;
                    agreeing[static_cast<std::size_t>(y) * width + x] = found.agreeing[v][k];
                }
        }
        if (!(options.contradictionSpreads > 0))
            return;
        std::vector<float> rough(depth.size(), 0.f);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rough[static_cast<std::size_t>(y) * width + x] = static_cast<float>(Roughness(map, x, y));
        spread.assign(depth.size(), 0.f);
        for (int w = 0; w < height; ++w)
            for (int u = 0; u < width; ++u) {
                const std::size_t i = static_cast<std::size_t>(w) * width + u;
                if (!(depth[i] > 0))
                    continue;
                float most = 0;
                for (int y = std::max(0, w - 1); y <= std::min(height - 1, w + 1); ++y)
                    for (int x = std::max(0, u - 1); x <= std::min(width - 1, u + 1); ++x)
                        most = std::max(most, rough[static_cast<std::size_t>(y) * width + x]);
                spread[i] = static_cast<float>(std::hypot(parallax * depth[i], static_cast<double>(most)));
            }
    }

    bool Sees() const { return !depth.empty(); }

    // Whether it sees past a point at depth `at` in pixel (u, w), itself as unsure as `pointSpread`, by
    // what at least `least` views agree with: all it sees about the pixel, within the options'
    // reach of it, lies farther (Before, by the Margin of the nearest's spread and the point's), or
    // is backdrop.
    bool SeesPast(int u, int w, double at, double pointSpread, const StereoOptions& options, int least) const
    {
        // Where the pixel itself shows the point's surface, or nothing, not even Margin's least
        // is passed.
        const double leastMargin = Margin(0, 0, options);
        const std::size_t centre = static_cast<std::size_t>(w) * width + u;
        if (!(backdrop && (*backdrop)[centre])
            && (!(depth[centre] > 0) || agreeing[centre] < least || depth[centre] - at <= leastMargin * at))
            return false;
        float nearest = std::numeric_limits<float>::infinity();
        std::size_t standing = 0;
        const int r = std::max(1, options.seenPastReach);
        for (int y = std::max(0, w - r); y <= std::min(height - 1, w + r); ++y)
            for (int x = std::max(0, u - r); x <= std::min(width - 1, u + r); ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width + x;
                if (backdrop && (*backdrop)[i])
                    continue;
                if (!(depth[i] > 0) || agreeing[i] < least)
                    return false;
                if (depth[i] < nearest) {
                    nearest = depth[i];
                    standing = i;
                }
            }
        if (std::isinf(nearest))
            return true;
        return Before(at, nearest, DepthChange(depth, width, height, u, w), focal,
                      Margin(spread.empty() ? 0.0 : spread[standing], pointSpread, options));
    }
};

// For each point, the other views that contradict it by what at least as many views agree with
// as with the point: that see past it, or whose points lie before it along the line of sight of
// the view that found it.
std::vector<std::vector<int>> CountContradictions(const std::vector<StereoView>& views, const std::vector<Sight>& sights,
                                                  const FoundPoints& found, const StereoOptions& options)
{
    const int count = static_cast<int>(found.points.size());
    // How unsure the k-th point of view j is: as a surface that stands before a point, by its
    // parallax and its map's roughness (spreadOf); as the point judged, by its parallax alone
    // (pointSpreadOf): the views that agreed with it put it within the consistency, and a surface
    // of rough depths (a sheet in the air matched on the sky) is not made the surer by them.
    const bool spreads = options.contradictionSpreads > 0;
    auto spreadOf = [&](int j, std::size_t k) { return spreads ? sights[j].spread[found.pixels[j][k]] : 0.f; };
    auto pointSpreadOf = [&](int j, std::size_t k) {
        return spreads ? sights[j].parallax * sights[j].depth[found.pixels[j][k]] : 0.0;
    };
    const double leastMargin = Margin(0, 0, options);
    std::vector<std::vector<int>> against(count);
    // View by view, all of the view's points against each other view in turn: the points lie in
    // the order of their pixels, and what the other view sees of them is read from one place.
    ForEachView(count, options.threads, [&](int j) {
        const std::size_t n = found.points[j].size();
        against[j].assign(n, 0);
        std::vector<double> spread(n);
        for (std::size_t i = 0; i < n; ++i)
            spread[i] = pointSpreadOf(j, i);
        for (int v = 0; v < count; ++v) {
            if (v == j || !sights[v].Sees())
                continue;
            for (std::size_t i = 0; i < n; ++i) {
                int u = 0, w = 0;
                double depth = 0;
                if (Project(views[v], PositionOf(found.points[j][i]), u, w, depth)
                    && sights[v].SeesPast(u, w, depth, spread[i], options, found.agreeing[j][i]))
                    ++against[j][i];
            }
        }
    });
    // The points of each other view in turn drawn into the view's picture, the nearest kept, and
    // each of the view's own points against what lies before it there. A surface before a
    // point is seen from the point's side: by views looking within 90 degrees of its own.
    ForEachView(count, options.threads, [&](int v) {
        const StereoView& view = views[v];
        const Sight& sight = sights[v];
        if (found.points[v].empty() || !sight.Sees())
            return;
        std::vector<float> nearest(sight.depth.size(), std::numeric_limits<float>::infinity());
        std::vector<int> nearestAgreeing(sight.depth.size(), 0);
        std::vector<float> nearestSpread(sight.depth.size(), 0.f);
        std::vector<std::uint32_t> drawn;
        for (int j = 0; j < count; ++j) {
            if (j == v || !(Dot(view.Axis(), views[j].Axis()) > 0))
                continue;
            drawn.clear();
            for (std::size_t k = 0; k < found.points[j].size(); ++k) {
                int u = 0, w = 0;
                double depth = 0;
                if (!Project(view, PositionOf(found.points[j][k]), u, w, depth))
                    continue;
                const std::uint32_t i = static_cast<std::uint32_t>(static_cast<std::size_t>(w) * view.width + u);
                if (std::isinf(nearest[i]))
                    drawn.push_back(i);
                if (depth < nearest[i]) {
                    nearest[i] = static_cast<float>(depth);
                    nearestAgreeing[i] = found.agreeing[j][k];
                    nearestSpread[i] = static_cast<float>(spreadOf(j, k));
                }
            }
            // Where no point fell on the pixel itself (points sampled about a pixel apart leave
            // gaps), the farthest of those about it stands for the other view's surface, so that
            // one beside an outline does not.
            for (std::size_t k = 0; k < found.points[v].size(); ++k) {
                const std::uint32_t i = found.pixels[v][k];
                const int u = static_cast<int>(i % view.width), w = static_cast<int>(i / view.width);
                std::size_t standing = i;
                if (std::isinf(nearest[i])) {
                    float farthest = -1;
                    for (int y = std::max(0, w - 1); y <= std::min(view.height - 1, w + 1); ++y)
                        for (int x = std::max(0, u - 1); x <= std::min(view.width - 1, u + 1); ++x) {
                            const std::size_t n = static_cast<std::size_t>(y) * view.width + x;
                            if (std::isfinite(nearest[n]) && nearest[n] > farthest) {
                                farthest = nearest[n];
                                standing = n;
                            }
                        }
                    if (farthest < 0)
                        continue;
                }
                if (nearestAgreeing[standing] >= found.agreeing[v][k]
                    && static_cast<double>(sight.depth[i]) - nearest[standing] > leastMargin * nearest[standing]
                    && Before(nearest[standing], sight.depth[i], DepthChange(nearest, view.width, view.height, u, w), sight.focal,
                              Margin(pointSpreadOf(v, k), nearestSpread[standing], options)))
                    ++against[v][k];
            }
            for (std::uint32_t i : drawn)
                nearest[i] = std::numeric_limits<float>::infinity();
        }
    });
    return against;
}

// Leaves out the fused points that at least `options.contradicting` other views contradict by
// what at least as many views agree with (CountContradictions): first by all the views' points,
// then once more by the points left, so that a point that went no longer stands against others.
void DropContradictedPoints(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps,
                            const StereoOptions& options, int stride, FoundPoints& found)
{
    const int count = static_cast<int>(found.points.size());
    for (int round = 0; round < 2; ++round) {
        std::vector<Sight> sights(count);
        ForEachView(count, options.threads, [&](int v) { sights[v] = Sight(views, maps[v], found, v, stride, options); });
        if (round == 0 && options.contradictionSpreads > 0) {
            std::vector<double> spreads;
            for (const Sight& sight : sights)
                if (sight.Sees() && std::isfinite(sight.parallax)) {
                    std::vector<float> seen;
                    for (float z : sight.depth)
                        if (z > 0)
                            seen.push_back(z);
                    std::nth_element(seen.begin(), seen.begin() + seen.size() / 2, seen.end());
                    spreads.push_back(sight.parallax * seen[seen.size() / 2]);
                }
            if (!spreads.empty()) {
                std::nth_element(spreads.begin(), spreads.begin() + spreads.size() / 2, spreads.end());
                Log::Info(QStringLiteral("depths unsure by %1 % of the depth by their parallax and planes (the views' median)")
                              .arg(100 * spreads[spreads.size() / 2], 0, 'g', 3));
            }
        }
        const std::vector<std::vector<int>> against = CountContradictions(views, sights, found, options);
        for (int v = 0; v < count; ++v) {
            std::size_t kept = 0;
            for (std::size_t k = 0; k < found.points[v].size(); ++k)
                if (against[v][k] < options.contradicting) {
                    found.points[v][kept] = found.points[v][k];
                    found.pixels[v][kept] = found.pixels[v][k];
                    found.agreeing[v][kept] = found.agreeing[v][k];
                    ++kept;
                }
            found.points[v].resize(kept);
            found.pixels[v].resize(kept);
            found.agreeing[v].resize(kept);
        }
    }
}

} // namespace

std::array<double, 3> StereoView::Centre() const
{
    return ToWorld(*this, {0, 0, 0});
}

std::array<double, 3> StereoView::Axis() const
{
    return {R[6], R[7], R[8]};
}

bool WorkingVolume::Contains(const std::array<double, 3>& p) const
{
    const double dx = p[0] - centre[0], dy = p[1] - centre[1], dz = p[2] - centre[2];
    return radius > 0 && dx * dx + dy * dy + dz * dz <= radius * radius;
}

WorkingVolume VolumeOfViews(const std::vector<StereoView>& views)
{
    WorkingVolume volume;
    if (views.size() < 2)
        return volume;
    // Least squares: the sum over the axes of (I - d d^T) (x - c) = 0.
    double A[9] = {}, b[3] = {};
    for (const StereoView& v : views) {
        const Vec3 d = v.Axis(), c = v.Centre();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const double m = (i == j ? 1.0 : 0.0) - d[i] * d[j];
                A[i * 3 + j] += m;
                b[i] += m * c[j];
            }
    }
    const double det = A[0] * (A[4] * A[8] - A[5] * A[7]) - A[1] * (A[3] * A[8] - A[5] * A[6]) + A[2] * (A[3] * A[7] - A[4] * A[6]);
    // Parallel axes leave the system (nearly) singular: its least eigenvalue is then about 0.
    const double trace = A[0] + A[4] + A[8];
    if (!(std::abs(det) > 1e-6 * trace * trace * trace))
        return volume;
    Vec3 x;
    for (int k = 0; k < 3; ++k) {
        double M[9];
        std::copy(A, A + 9, M);
        for (int r = 0; r < 3; ++r)
            M[r * 3 + k] = b[r];
        x[k] = (M[0] * (M[4] * M[8] - M[5] * M[7]) - M[1] * (M[3] * M[8] - M[5] * M[6]) + M[2] * (M[3] * M[7] - M[4] * M[6])) / det;
    }
    std::vector<double> sizes, clear;
    for (const StereoView& v : views) {
        const Vec3 c = ToCamera(v, x);
        const double depth = c[2];
        if (depth <= 0 || v.fx <= 0 || v.fy <= 0)
            continue;
        sizes.push_back(depth * std::hypot(0.5 * v.width / v.fx, 0.5 * v.height / v.fy));
        // Distance of the centre to each plane through the eye and an edge of the picture.
        const double left = v.cx / v.fx, right = (v.width - v.cx) / v.fx, top = v.cy / v.fy, bottom = (v.height - v.cy) / v.fy;
        const double sides[4] = {(c[0] + left * depth) / std::hypot(1.0, left), (right * depth - c[0]) / std::hypot(1.0, right),
                                 (c[1] + top * depth) / std::hypot(1.0, top), (bottom * depth - c[1]) / std::hypot(1.0, bottom)};
        clear.push_back(std::max(0.0, *std::min_element(sides, sides + 4)));
    }
    if (2 * sizes.size() <= views.size() || !std::isfinite(x[0] + x[1] + x[2]))
        return volume;
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    std::nth_element(clear.begin(), clear.begin() + clear.size() / 2, clear.end());
    volume.centre = x;
    volume.radius = sizes[sizes.size() / 2];
    volume.core = std::min(clear[clear.size() / 2], volume.radius);
    return volume;
}

std::vector<int> NeighbourViews(const std::vector<StereoView>& views, int view, int count)
{
    std::vector<std::pair<double, int>> candidates;
    const Vec3 axis = views[view].Axis();
    for (int j = 0; j < static_cast<int>(views.size()); ++j) {
        if (j == view)
            continue;
        const double angle = std::acos(std::clamp(Dot(axis, views[j].Axis()), -1.0, 1.0)) * 180 / M_PI;
        if (angle < 3 || angle > 50)
            continue;
        candidates.emplace_back(std::abs(angle - 15), j);
    }
    std::sort(candidates.begin(), candidates.end());
    std::vector<int> chosen;
    for (const auto& c : candidates)
        if (static_cast<int>(chosen.size()) < count)
            chosen.push_back(c.second);
    return chosen;
}

void SetDepthRanges(std::vector<StereoView>& views, const std::vector<std::array<double, 3>>& points)
{
    for (StereoView& v : views) {
        std::vector<double> depths;
        for (const auto& p : points) {
            const Vec3 c = ToCamera(v, p);
            if (c[2] <= 0)
                continue;
            const double x = v.fx * c[0] / c[2] + v.cx, y = v.fy * c[1] / c[2] + v.cy;
            if (x >= 0 && y >= 0 && x < v.width && y < v.height)
                depths.push_back(c[2]);
        }
        v.nearDepth = v.farDepth = 0;
        if (depths.size() < 8)
            continue;
        std::sort(depths.begin(), depths.end());
        const double low = depths[depths.size() * 2 / 100], high = depths[depths.size() * 98 / 100];
        const double margin = (high - low) * 0.2 + 0.02 * high;
        v.nearDepth = std::max(low - margin, low * 0.5);
        v.farDepth = high + margin;
    }
}

namespace {

// The mean and deviation of the reference picture over each pixel's window.
void WindowStatistics(const StereoView& ref, int r, std::vector<float>& meanR, std::vector<float>& sigmaR)
{
    const int w = ref.width, h = ref.height;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    const float count = static_cast<float>((2 * r + 1) * (2 * r + 1));
    meanR.assign(n, 0.f);
    sigmaR.assign(n, 0.f);
    BoxSums<2>(w, h, r)(
        [&](int y, float* const (&rows)[2]) {
            const float* gray = ref.gray.data() + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                rows[0][x] = gray[x];
                rows[1][x] = gray[x] * gray[x];
            }
        },
        [&](int y, const float* const (&sums)[2]) {
            const std::size_t row = static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                meanR[row + x] = sums[0][x] / count;
                sigmaR[row + x] = std::sqrt(std::max(0.f, sums[1][x] / count - meanR[row + x] * meanR[row + x]));
            }
        });
}

// The homography of the plane at a depth before the reference view from its pixels to the
// other view's.
void PlaneHomography(const StereoView& ref, const StereoView& other, double depth, double (&H)[9])
{
    // Relative pose and the plane's homography from reference pixels to the other view's.
    double Rrel[9], trel[3];
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            double s = 0;
            for (int c = 0; c < 3; ++c)
                s += other.R[a * 3 + c] * ref.R[b * 3 + c];
            Rrel[a * 3 + b] = s;
        }
    }
    for (int a = 0; a < 3; ++a)
        trel[a] = other.t[a] - (Rrel[a * 3] * ref.t[0] + Rrel[a * 3 + 1] * ref.t[1] + Rrel[a * 3 + 2] * ref.t[2]);
    double M[9];
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            M[a * 3 + b] = Rrel[a * 3 + b] + (b == 2 ? trel[a] / depth : 0.0);
    const double K[9] = {other.fx, 0, other.cx, 0, other.fy, other.cy, 0, 0, 1};
    const double Kinv[9] = {1 / ref.fx, 0, -ref.cx / ref.fx, 0, 1 / ref.fy, -ref.cy / ref.fy, 0, 0, 1};
    double KM[9];
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            KM[a * 3 + b] = K[a * 3] * M[b] + K[a * 3 + 1] * M[3 + b] + K[a * 3 + 2] * M[6 + b];
        }
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            H[a * 3 + b] = KM[a * 3] * Kinv[b] + KM[a * 3 + 1] * Kinv[3 + b] + KM[a * 3 + 2] * Kinv[6 + b];
}

// Each pixel's lowest cost over the planes swept so far, with the costs of the planes before and
// after it.
struct LowestCost
{
    explicit LowestCost(std::size_t n) : cost(n, 3.f), left(n, NAN), right(n, NAN), previous(n, NAN), plane(n, -1) {}

    std::vector<float> cost, left, right, previous;
    std::vector<int> plane;
};

struct Homography
{
    double h[9];
};

// Pixels [from, to) of a row.
struct Span
{
    int from = 0, to = 0;
};

// Pixels [left, right) of rows [top, bottom).
struct Box
{
    int left = 0, top = 0, right = 0, bottom = 0;
};

// What the sweep of a view works with: the neighbours it is matched against, the homographies
// of each plane to each of them (plane after plane), the reference picture's window statistics.
struct SweepTask
{
    const StereoView* ref = nullptr;
    std::vector<const StereoView*> others;
    std::vector<Homography> homographies;
    const float* meanR = nullptr;
    const float* sigmaR = nullptr;
    float count = 0; // pixels of a window
    int radius = 0;
    int planes = 0;
    int best = 1;
    // The pixels matched, a span of each row of the picture; the box of the pixels their windows
    // hold, and the span of each of its rows that they hold.
    const Span* matched = nullptr;
    Box box;
    const Span* warped = nullptr;
};

#define SWEEP_NAMESPACE plain
#define SWEEP_WIDE 0
#include "engines/DepthSweepKernel.inc"
#undef SWEEP_WIDE
#undef SWEEP_NAMESPACE

// Windows whose grey values spread less than this are too plain to match.
constexpr float kPlainWindow = 0.01f;
// Largest difference of a colour channel (0 to 1) of a pixel from the backdrop beside it that
// still shows it.
constexpr float kBackdropColour = 0.04f;

// The map's backdrop: the pixels too plain to match that are joined to the picture's frame,
// and the pixels within the window's radius of them that show their colour, which lose their
// depth (see SweepDepth).
void MarkBackdrop(const StereoView& ref, int r, const std::vector<float>& sigmaR, DepthMap& map)
{
    const int w = map.width, h = map.height;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    map.backdrop.assign(n, 0);
    if (w <= 2 * r || h <= 2 * r)
        return;
    // Only where the window lies inside the picture is its spread known.
    auto plain = [&](int x, int y) {
        return x >= r && y >= r && x < w - r && y < h - r && sigmaR[static_cast<std::size_t>(y) * w + x] < kPlainWindow;
    };
    std::vector<std::size_t> todo;
    for (int y = r; y < h - r; ++y)
        for (int x = r; x < w - r; ++x)
            if ((y == r || y == h - r - 1 || x == r || x == w - r - 1) && plain(x, y)) {
                map.backdrop[static_cast<std::size_t>(y) * w + x] = 1;
                todo.push_back(static_cast<std::size_t>(y) * w + x);
            }
    while (!todo.empty()) {
        const std::size_t i = todo.back();
        todo.pop_back();
        const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
        const int step[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& s : step) {
            const int u = x + s[0], v = y + s[1];
            if (!plain(u, v))
                continue;
            const std::size_t j = static_cast<std::size_t>(v) * w + u;
            if (!map.backdrop[j]) {
                map.backdrop[j] = 1;
                todo.push_back(j);
            }
        }
    }
    if (std::find(map.backdrop.begin(), map.backdrop.end(), 1) == map.backdrop.end())
        return;
    // The backdrop's pixels and their colour, summed over the window around each pixel: a pixel
    // with a depth whose colour is the mean backdrop's around it shows the backdrop.
    const bool coloured = ref.rgb.size() == 3 * n;
    auto colour = [&](std::size_t i, int c) { return coloured ? ref.rgb[3 * i + c] / 255.f : ref.gray[i]; };
    BoxSums<4>(w, h, r)(
        [&](int y, float* const (&rows)[4]) {
            const std::size_t row = static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                const bool backdrop = map.backdrop[row + x];
                rows[0][x] = backdrop;
                for (int c = 0; c < 3; ++c)
                    rows[1 + c][x] = backdrop ? colour(row + x, c) : 0.f;
            }
        },
        [&](int y, const float* const (&sums)[4]) {
            const std::size_t row = static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                const std::size_t i = row + x;
                const float count = sums[0][x];
                if (!(map.depth[i] > 0) || !(count > 0))
                    continue;
                bool alike = true;
                for (int c = 0; c < 3 && alike; ++c)
                    alike = std::abs(colour(i, c) - sums[1 + c][x] / count) < kBackdropColour;
                if (alike) {
                    map.depth[i] = 0;
                    map.score[i] = -1;
                    map.backdrop[i] = 1;
                }
            }
        });
}

#if SWEEP_WIDE_BUILT
#pragma GCC push_options
#pragma GCC target("avx2")
#define SWEEP_NAMESPACE wide
#define SWEEP_WIDE 1
#include "engines/DepthSweepKernel.inc"
#undef SWEEP_WIDE
#undef SWEEP_NAMESPACE
#pragma GCC pop_options
#endif

} // namespace

DepthMap SweepDepth(const std::vector<StereoView>& views, int view, const std::vector<int>& neighbours,
                    const StereoOptions& options)
{
    const StereoView& ref = views[view];
    const int w = ref.width, h = ref.height, r = options.radius;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    DepthMap map;
    map.width = w;
    map.height = h;
    map.depth.assign(n, 0.f);
    map.score.assign(n, -1.f);
    const int planes = std::max(3, options.depths);
    // Neighbours that are not views, or whose pictures do not fill them, are not matched.
    std::vector<int> others;
    for (int j : neighbours) {
        if (j < 0 || j >= static_cast<int>(views.size()) || j == view)
            continue;
        const StereoView& other = views[j];
        if (other.width > 0 && other.height > 0 && other.gray.size() == static_cast<std::size_t>(other.width) * other.height)
            others.push_back(j);
    }
    if (others.empty() || ref.nearDepth <= 0 || ref.farDepth <= ref.nearDepth || ref.gray.size() != n)
        return map;

    const float count = static_cast<float>((2 * r + 1) * (2 * r + 1));
    std::vector<float> meanR, sigmaR;
    WindowStatistics(ref, r, meanR, sigmaR);

    // Only pixels whose window lies inside the picture and is not too plain are given a depth
    // (see below): of each row the pixels from the first to the last of them are matched, and only
    // the pixels their windows hold are warped. A window's sums are differences of running sums in
    // doubles, which stay exact unless a picture holds values many orders of magnitude below its
    // brightest: they do not change with the pixels outside the window, and the depths are those
    // of the whole picture swept.
    // The spans of pictures of up to kStackRows rows lie on the stack, and the windows' buffers
    // are as wide as the picture (see SweepPlanes): the sweep uses the heap as when it swept whole
    // pictures, and a mesher after it in the process, whose order follows the heap's addresses,
    // meets the heap as it did.
    constexpr int kStackRows = 1024;
    Span onStack[2 * kStackRows];
    std::vector<Span> onHeap(h > kStackRows ? 2 * static_cast<std::size_t>(h) : 0);
    Span* const matched = h > kStackRows ? onHeap.data() : onStack;
    Span* const warped = matched + h;
    std::fill(matched, matched + h, Span{});
    int first = h, last = -1;
    Box box{w, 0, 0, 0};
    for (int y = r; y < h - r; ++y) {
        const float* sigma = sigmaR.data() + static_cast<std::size_t>(y) * w;
        int from = r, to = w - r;
        while (from < to && sigma[from] < kPlainWindow)
            ++from;
        while (to > from && sigma[to - 1] < kPlainWindow)
            --to;
        if (from >= to)
            continue;
        matched[static_cast<std::size_t>(y)] = {from, to};
        first = std::min(first, y);
        last = y;
        box.left = std::min(box.left, from - r);
        box.right = std::max(box.right, to + r);
    }
    if (last < 0) {
        MarkBackdrop(ref, r, sigmaR, map);
        return map;
    }
    box.top = first - r;
    box.bottom = last + r + 1;
    std::fill(warped, warped + (box.bottom - box.top), Span{box.left, box.left});
    for (int y = box.top; y < box.bottom; ++y) {
        int from = w, to = 0;
        for (int m = std::max(first, y - r); m <= std::min(last, y + r); ++m) {
            const Span& span = matched[static_cast<std::size_t>(m)];
            if (span.from < span.to) {
                from = std::min(from, span.from - r);
                to = std::max(to, span.to + r);
            }
        }
        if (from < to)
            warped[static_cast<std::size_t>(y - box.top)] = {from, to};
    }

    const int used = static_cast<int>(others.size());
    const double inverseNear = 1.0 / ref.nearDepth, inverseFar = 1.0 / ref.farDepth;
    auto inverseDepth = [&](double plane) { return inverseNear + (inverseFar - inverseNear) * plane / (planes - 1); };
    SweepTask task;
    task.ref = &ref;
    for (int j : others)
        task.others.push_back(&views[j]);
    task.homographies.resize(static_cast<std::size_t>(planes) * used);
    for (int k = 0; k < planes; ++k) {
        const double depth = 1.0 / inverseDepth(k);
        for (int j = 0; j < used; ++j)
            PlaneHomography(ref, views[others[j]], depth, task.homographies[static_cast<std::size_t>(k) * used + j].h);
    }
    task.meanR = meanR.data();
    task.sigmaR = sigmaR.data();
    task.count = count;
    task.radius = r;
    task.planes = planes;
    task.best = std::clamp(options.best, 1, used);
    task.matched = matched;
    task.box = box;
    task.warped = warped;
    LowestCost lowest(n);
#if SWEEP_WIDE_BUILT
    // The wide warp finds pixels by 32-bit offsets.
    bool small = true;
    for (const StereoView* other : task.others)
        small = small && static_cast<std::size_t>(other->width) * other->height < (std::size_t(1) << 31);
    if (options.wideVectors && small && __builtin_cpu_supports("avx2"))
        wide::SweepPlanes(task, lowest);
    else
#endif
        plain::SweepPlanes(task, lowest);

    // Each pixel's depth between the planes, where the parabola through its lowest cost and
    // its neighbours' has its least.
    for (int y = r; y < h - r; ++y) {
        for (int x = r; x < w - r; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const int k = lowest.plane[i];
            if (k <= 0 || k >= planes - 1 || sigmaR[i] < kPlainWindow || std::isnan(lowest.left[i]) || std::isnan(lowest.right[i]))
                continue;
            const float score = 1.f - lowest.cost[i];
            if (score < options.minScore)
                continue;
            const float curvature = lowest.left[i] - 2 * lowest.cost[i] + lowest.right[i];
            const double offset =
                curvature > 1e-9f ? std::clamp(0.5 * (lowest.left[i] - lowest.right[i]) / curvature, -0.5, 0.5) : 0.0;
            map.depth[i] = static_cast<float>(1.0 / inverseDepth(k + offset));
            map.score[i] = score;
        }
    }
    MarkBackdrop(ref, r, sigmaR, map);
    return map;
}

std::vector<DepthMap> SweepAll(const std::vector<StereoView>& views, const StereoOptions& options,
                               std::vector<std::vector<int>>& neighbours)
{
    const int count = static_cast<int>(views.size());
    neighbours.assign(count, {});
    for (int v = 0; v < count; ++v)
        neighbours[v] = NeighbourViews(views, v, options.neighbours);
    std::vector<DepthMap> maps(count);
    Progress progress(QStringLiteral("depth maps"), static_cast<std::size_t>(count));
    ForEachView(count, options.threads, [&](int v) {
        maps[v] = SweepDepth(views, v, neighbours[v], options);
        progress.Advance();
    });
    return maps;
}

namespace {

// FuseDepthMaps; with `beside`, the pixels off the stride instead whose own depth places them
// where `beside` takes, none of them checked for contradictions.
std::vector<OrientedPoint> FuseViews(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps,
                                     const StereoOptions& options, int stride, std::size_t* contradicted,
                                     const std::function<bool(const Vec3&)>& beside)
{
    stride = std::max(1, stride);
    const int step = beside ? 1 : stride;
    const int count = static_cast<int>(std::min(views.size(), maps.size()));
    // Each view's points on its own, joined in the order of the views, with the pixels they
    // were seen at.
    FoundPoints found;
    found.points.resize(count);
    found.pixels.resize(count);
    found.agreeing.resize(count);
    auto fuse = [&](int v) {
        std::vector<OrientedPoint>& points = found.points[v];
        const StereoView& view = views[v];
        const DepthMap& map = maps[v];
        if (map.width != view.width || map.height != view.height || !Whole(map))
            return;
        const Vec3 centre = view.Centre();
        auto at = [&](int x, int y) { return map.depth[static_cast<std::size_t>(y) * map.width + x]; };
        // Only views looking within 60 degrees of this one can see its points from the front.
        std::vector<int> others;
        for (int j = 0; j < count; ++j)
            if (j != v && Dot(view.Axis(), views[j].Axis()) > 0.5 && Whole(maps[j]))
                others.push_back(j);
        for (int y = 1; y + 1 < map.height; y += step) {
            for (int x = 1; x + 1 < map.width; x += step) {
                if (beside && (x - 1) % stride == 0 && (y - 1) % stride == 0)
                    continue;
                const float d = at(x, y);
                if (d <= 0)
                    continue;
                const Vec3 seen = PixelPoint(view, x + 0.5, y + 0.5, d);
                if (beside && !beside(seen))
                    continue;
                Vec3 sum = seen;
                int agreeing = 0, averaged = 0;
                for (int j : others) {
                    const StereoView& other = views[j];
                    const Vec3 c = ToCamera(other, seen);
                    if (c[2] <= 0)
                        continue;
                    const int u = static_cast<int>(Floor(other.fx * c[0] / c[2] + other.cx));
                    const int w = static_cast<int>(Floor(other.fy * c[1] / c[2] + other.cy));
                    if (u < 0 || w < 0 || u >= maps[j].width || w >= maps[j].height)
                        continue;
                    const DepthMap& mj = maps[j];
                    const float dj = mj.depth[static_cast<std::size_t>(w) * mj.width + u];
                    const double base = options.consistency * c[2];
                    if (!(dj > 0) || !(std::abs(dj - c[2]) <= AgreementTolerance(mj, u, w, base)))
                        continue;
                    ++agreeing;
                    // The point is the mean of the views that see it at its depth: one that agrees
                    // only within a pixel's change sees it a pixel away along the surface, and aslant,
                    // where its depths are the least sure.
                    if (std::abs(dj - c[2]) > base)
                        continue;
                    ++averaged;
                    // The other view's point along the same line of sight.
                    const double scale = dj / c[2];
                    const Vec3 q = ToWorld(other, {c[0] * scale, c[1] * scale, dj});
                    for (int k = 0; k < 3; ++k)
                        sum[k] += q[k];
                }
                if (agreeing < options.minAgreeing)
                    continue;
                const Vec3 p{sum[0] / (averaged + 1), sum[1] / (averaged + 1), sum[2] / (averaged + 1)};
                // The normal from the depths around the pixel.
                if (x < 2 || y < 2 || x + 2 >= map.width || y + 2 >= map.height)
                    continue;
                // The depths across the pixel along (dx, dy), and where they lie along it: two pixels
                // to each side; beside a backdrop, where the surface ends at its outline, the pixel's
                // own and the one four pixels in on its side.
                struct Across
                {
                    float minus, plus;
                    double from, to;
                };
                auto across = [&](int dx, int dy) {
                    const int along = dx ? x : y, size = dx ? map.width : map.height;
                    auto depthAt = [&](int k) { return at(x + k * dx, y + k * dy); };
                    Across span{depthAt(-2), depthAt(2), along - 1.5, along + 2.5};
                    if (span.plus <= 0 && span.minus > 0 && Backdrop(map, x + 2 * dx, y + 2 * dy) && along >= 4)
                        span = {depthAt(-4), d, along - 3.5, along + 0.5};
                    else if (span.minus <= 0 && span.plus > 0 && Backdrop(map, x - 2 * dx, y - 2 * dy) && along + 4 < size)
                        span = {d, depthAt(4), along + 0.5, along + 4.5};
                    return span;
                };
                const Across row = across(1, 0), column = across(0, 1);
                if (row.minus <= 0 || row.plus <= 0 || column.minus <= 0 || column.plus <= 0)
                    continue;
                // Depths that jump beside the pixel: an outline, where windows mix two surfaces.
                if (std::abs(row.minus - row.plus) > kOutlineJump * d || std::abs(column.minus - column.plus) > kOutlineJump * d)
                    continue;
                const Vec3 a = Sub(PixelPoint(view, row.to, y + 0.5, row.plus), PixelPoint(view, row.from, y + 0.5, row.minus));
                const Vec3 b = Sub(PixelPoint(view, x + 0.5, column.to, column.plus), PixelPoint(view, x + 0.5, column.from, column.minus));
                Vec3 normal = Cross(a, b);
                const double length = Norm(normal);
                if (length <= 0)
                    continue;
                if (Dot(normal, Sub(centre, p)) < 0)
                    normal = {-normal[0], -normal[1], -normal[2]};
                OrientedPoint point;
                for (int k = 0; k < 3; ++k) {
                    point.position[k] = static_cast<float>(p[k]);
                    point.normal[k] = static_cast<float>(normal[k] / length);
                }
                const std::size_t i = (static_cast<std::size_t>(y) * view.width + x) * 3;
                if (view.rgb.size() >= i + 3)
                    point.rgb = {view.rgb[i], view.rgb[i + 1], view.rgb[i + 2]};
                else
                    point.rgb = {128, 128, 128};
                points.push_back(point);
                found.pixels[v].push_back(static_cast<std::uint32_t>(static_cast<std::size_t>(y) * view.width + x));
                found.agreeing[v].push_back(agreeing);
            }
        }
    };
    Progress progress(QStringLiteral("fusion"), static_cast<std::size_t>(count));
    ForEachView(count, options.threads, [&](int v) {
        fuse(v);
        progress.Advance();
    });
    auto total = [&found] {
        std::size_t all = 0;
        for (const auto& points : found.points)
            all += points.size();
        return all;
    };
    const std::size_t agreed = total();
    if (options.contradicting > 0 && !beside)
        DropContradictedPoints(views, maps, options, stride, found);
    if (contradicted)
        *contradicted = agreed - total();
    std::vector<OrientedPoint> points;
    points.reserve(total());
    for (const auto& some : found.points)
        points.insert(points.end(), some.begin(), some.end());
    return points;
}

} // namespace

std::vector<OrientedPoint> FuseDepthMaps(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps,
                                         const StereoOptions& options, int stride, std::size_t* contradicted)
{
    return FuseViews(views, maps, options, stride, contradicted, {});
}

namespace {

// The key of a grid's cell from its indices along the axes.
std::uint64_t CubeKey(const std::int64_t c[3])
{
    std::uint64_t k = 0;
    for (int a = 0; a < 3; ++a)
        k = (k << 21) | static_cast<std::uint64_t>(c[a] & 0x1fffff);
    return k;
}

// The cell of a grid of the given size that a point falls into.
std::uint64_t CellKey(const OrientedPoint& q, double cell)
{
    std::int64_t c[3];
    for (int a = 0; a < 3; ++a)
        c[a] = static_cast<std::int64_t>(Floor(q.position[a] / cell));
    return CubeKey(c);
}

// Points by the cubes of a grid they fall into (CubeKey).
using Cubes = std::unordered_map<std::uint64_t, std::vector<std::uint32_t>>;

// Gives `visit` the points of the 27 cubes about the cube `at`, cube by cube, until it returns
// true; whether it did.
template <typename Visit>
bool AnyInCubesAbout(const Cubes& cubes, const std::int64_t at[3], const Visit& visit)
{
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz) {
                const std::int64_t c[3] = {at[0] + dx, at[1] + dy, at[2] + dz};
                const auto cube = cubes.find(CubeKey(c));
                if (cube == cubes.end())
                    continue;
                for (const std::uint32_t j : cube->second)
                    if (visit(j))
                        return true;
            }
    return false;
}

// The normals of a cell's points: their sum and the sum of their outer products (xx, yy, zz,
// xy, xz, yz), which tells whether they point two opposite ways.
struct NormalSums
{
    double n[3] = {0, 0, 0};
    double nn[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;

    void Add(const OrientedPoint& q)
    {
        const double x = q.normal[0], y = q.normal[1], z = q.normal[2];
        n[0] += x;
        n[1] += y;
        n[2] += z;
        nn[0] += x * x;
        nn[1] += y * y;
        nn[2] += z * z;
        nn[3] += x * y;
        nn[4] += x * z;
        nn[5] += y * z;
        ++count;
    }

    bool Cancels() const { return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) <= 1e-9; }

    // The line most of the normals lie along, when they point both ways along it: the cell may
    // cross a wall thinner than itself. Its points are then taken apart by the side of `axis`
    // they face.
    bool TwoWays(double axis[3]) const
    {
        constexpr int kLeastSide = 4;
        if (count < 2 * kLeastSide || std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) > 0.7 * count)
            return false;
        const double m[3][3] = {{nn[0], nn[3], nn[4]}, {nn[3], nn[1], nn[5]}, {nn[4], nn[5], nn[2]}};
        // Power iteration from the matrix's longest column: the largest eigenvalue's vector.
        int longest = 0;
        double best = -1;
        for (int c = 0; c < 3; ++c) {
            const double l = m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c];
            if (l > best) {
                best = l;
                longest = c;
            }
        }
        double v[3] = {m[0][longest], m[1][longest], m[2][longest]};
        double value = 0;
        for (int iteration = 0; iteration < 24; ++iteration) {
            const double w[3] = {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
                                 m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
            const double length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
            if (!(length > 0))
                return false;
            for (int a = 0; a < 3; ++a)
                v[a] = w[a] / length;
            value = length;
        }
        // Normals within about 20 degrees of the line, on the whole: no corner of two faces.
        if (value < 0.85 * count)
            return false;
        for (int a = 0; a < 3; ++a)
            axis[a] = v[a];
        return true;
    }
};

// The points of a cell whose normals point two ways, apart by the side they face.
struct Sides
{
    double axis[3] = {0, 0, 0};
    double p[2][3] = {{0, 0, 0}, {0, 0, 0}};
    double pp[2][6] = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}; // xx, yy, zz, xy, xz, yz
    double n[2][3] = {{0, 0, 0}, {0, 0, 0}};
    double c[2][3] = {{0, 0, 0}, {0, 0, 0}};
    int count[2] = {0, 0};

    void Add(const OrientedPoint& q)
    {
        const int s = axis[0] * q.normal[0] + axis[1] * q.normal[1] + axis[2] * q.normal[2] >= 0 ? 0 : 1;
        const double x = q.position[0], y = q.position[1], z = q.position[2];
        const double products[6] = {x * x, y * y, z * z, x * y, x * z, y * z};
        for (int a = 0; a < 3; ++a) {
            p[s][a] += q.position[a];
            n[s][a] += q.normal[a];
            c[s][a] += q.rgb[a];
        }
        for (int k = 0; k < 6; ++k)
            pp[s][k] += products[k];
        ++count[s];
    }

    // Whether the cell crosses a wall thinner than itself, to keep a point for each side: each
    // side has points enough (a quarter of the other's at least) whose normals agree, the two
    // face apart (by more than 145 degrees: two faces of a solid meeting at an edge do not), and
    // each side lies beyond the other along the way it faces, by more than both sides' spread
    // across the wall (their noise) and by a tenth of the cell. A wall as thin as its noise
    // whose sides' normals cancel out keeps both too, rather than nothing.
    bool Both(double cell, bool cancels) const
    {
        const int fewer = std::min(count[0], count[1]), more = std::max(count[0], count[1]);
        if (fewer < 4 || 4 * fewer < more)
            return false;
        double u[2][3];
        for (int s = 0; s < 2; ++s) {
            const double length = std::sqrt(n[s][0] * n[s][0] + n[s][1] * n[s][1] + n[s][2] * n[s][2]);
            if (!(length >= 0.8 * count[s]))
                return false;
            for (int a = 0; a < 3; ++a)
                u[s][a] = n[s][a] / length;
        }
        if (u[0][0] * u[1][0] + u[0][1] * u[1][1] + u[0][2] * u[1][2] > -0.82)
            return false;
        double across[3] = {u[0][0] - u[1][0], u[0][1] - u[1][1], u[0][2] - u[1][2]};
        const double length = std::sqrt(across[0] * across[0] + across[1] * across[1] + across[2] * across[2]);
        for (double& a : across)
            a /= length;
        double at[2], spread[2];
        for (int s = 0; s < 2; ++s) {
            const double k = count[s];
            const double m[3] = {p[s][0] / k, p[s][1] / k, p[s][2] / k};
            const double xx = pp[s][0] / k - m[0] * m[0], yy = pp[s][1] / k - m[1] * m[1], zz = pp[s][2] / k - m[2] * m[2];
            const double xy = pp[s][3] / k - m[0] * m[1], xz = pp[s][4] / k - m[0] * m[2], yz = pp[s][5] / k - m[1] * m[2];
            const double variance = across[0] * across[0] * xx + across[1] * across[1] * yy + across[2] * across[2] * zz
                                    + 2 * (across[0] * across[1] * xy + across[0] * across[2] * xz + across[1] * across[2] * yz);
            at[s] = m[0] * across[0] + m[1] * across[1] + m[2] * across[2];
            spread[s] = std::sqrt(std::max(0.0, variance));
        }
        const double apart = at[0] - at[1];
        return cancels || (apart > 0.1 * cell && apart > 2 * (spread[0] + spread[1]));
    }

    OrientedPoint Point(int s) const
    {
        const double length = std::sqrt(n[s][0] * n[s][0] + n[s][1] * n[s][1] + n[s][2] * n[s][2]);
        OrientedPoint q;
        for (int a = 0; a < 3; ++a) {
            q.position[a] = static_cast<float>(p[s][a] / count[s]);
            q.normal[a] = static_cast<float>(n[s][a] / length);
            q.rgb[a] = static_cast<std::uint8_t>(std::lround(c[s][a] / count[s]));
        }
        return q;
    }
};

// The key of a point's cell, or kNoCell for a point that is not finite.
constexpr std::uint64_t kNoCell = ~std::uint64_t(0); // keys have 63 bits

std::uint64_t CellKeyOrNone(const OrientedPoint& q, double cell)
{
    if (!std::isfinite(q.position[0]) || !std::isfinite(q.position[1]) || !std::isfinite(q.position[2]))
        return kNoCell;
    return CellKey(q, cell);
}

// The two sides of the cells whose normals point two ways (`twoWays`, cell to its axis): a
// second pass over the points, in their order; `keyOf(i)` is the key of point i's cell.
template <class KeyOf>
std::unordered_map<std::uint64_t, Sides> SidesOf(const std::vector<OrientedPoint>& points, const KeyOf& keyOf,
                                                 std::unordered_map<std::uint64_t, Sides> twoWays)
{
    if (twoWays.empty())
        return twoWays;
    // A bit for each of the cells' keys, by a hash: most points' cells have none and are not
    // looked for.
    constexpr int kBits = 20;
    auto bitOf = [](std::uint64_t key) { return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> (64 - kBits)); };
    std::vector<bool> marked(std::size_t(1) << kBits, false);
    for (const auto& entry : twoWays)
        marked[bitOf(entry.first)] = true;
    Sides* last = nullptr;
    std::uint64_t lastKey = kNoCell;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::uint64_t key = keyOf(i);
        if (key == kNoCell)
            continue;
        if (key != lastKey) {
            last = nullptr;
            if (marked[bitOf(key)]) {
                const auto found = twoWays.find(key);
                if (found != twoWays.end())
                    last = &found->second;
            }
            lastKey = key;
        }
        if (last)
            last->Add(points[i]);
    }
    return twoWays;
}

// How many points ThinPoints leaves on a grid of the given size (above 0): its cells whose
// points' normals do not cancel out, and two for a cell across a thin wall, their sums taken in
// the same order. The cells' keys are found first, on the threads; the cells are then counted in
// a fixed number of shards of them, on the threads, each shard's cells summed over the points in
// their order in a table of its own, which only counts them.
std::size_t ThinnedCount(const std::vector<OrientedPoint>& points, double cell, int threads)
{
    std::vector<std::uint64_t> keys(points.size());
    constexpr std::size_t kChunk = std::size_t(1) << 16;
    InParallel((points.size() + kChunk - 1) / kChunk, threads, [&](std::size_t chunk) {
        for (std::size_t i = chunk * kChunk; i < std::min(points.size(), (chunk + 1) * kChunk); ++i)
            keys[i] = CellKeyOrNone(points[i], cell);
    });
    constexpr int kShards = 8;
    auto shardOf = [](std::uint64_t key) { return static_cast<int>((key * 0xc2b2ae3d27d4eb4full) >> 61); };
    std::array<std::size_t, kShards> counts{};
    InParallel(kShards, threads, [&](std::size_t shard) {
        struct Slot
        {
            std::uint64_t key;
            NormalSums sums;
            bool used;
        };
        std::vector<Slot> slots(std::size_t(1) << 10, Slot{0, NormalSums(), false});
        std::size_t filled = 0;
        // 2^bits slots, found by the product's top bits, which all of the key's bits reach.
        int bits = 10;
        auto find = [&bits](std::vector<Slot>& table, std::uint64_t key) -> Slot& {
            const std::size_t mask = table.size() - 1;
            std::size_t at = static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> (64 - bits));
            while (table[at].used && table[at].key != key)
                at = (at + 1) & mask;
            return table[at];
        };
        // Points come along the pictures' rows: mostly in the cell of the one before.
        Slot* last = nullptr; // the cell of the point before, when it is this shard's
        std::uint64_t lastKey = kNoCell;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const std::uint64_t key = keys[i];
            if (key == kNoCell)
                continue;
            if (key != lastKey) {
                lastKey = key;
                last = nullptr;
                if (shardOf(key) != static_cast<int>(shard))
                    continue;
                Slot* slot = &find(slots, key);
                if (!slot->used) {
                    // At most half full.
                    if (2 * (filled + 1) > slots.size()) {
                        std::vector<Slot> larger(2 * slots.size(), Slot{0, NormalSums(), false});
                        ++bits;
                        for (const Slot& old : slots)
                            if (old.used)
                                find(larger, old.key) = old;
                        slots.swap(larger);
                        slot = &find(slots, key);
                    }
                    *slot = Slot{key, NormalSums(), true};
                    ++filled;
                }
                last = slot;
            }
            if (last)
                last->sums.Add(points[i]);
        }
        std::size_t count = 0;
        std::unordered_map<std::uint64_t, Sides> twoWays;
        for (const Slot& s : slots) {
            if (!s.used)
                continue;
            Sides sides;
            if (s.sums.TwoWays(sides.axis))
                twoWays.emplace(s.key, sides);
            else if (!s.sums.Cancels())
                ++count;
        }
        for (const auto& entry : SidesOf(points, [&keys](std::size_t i) { return keys[i]; }, std::move(twoWays))) {
            const Slot& s = find(slots, entry.first);
            if (entry.second.Both(cell, s.sums.Cancels()))
                count += 2;
            else if (!s.sums.Cancels())
                ++count;
        }
        counts[shard] = count;
    });
    return std::accumulate(counts.begin(), counts.end(), std::size_t(0));
}

} // namespace

std::vector<OrientedPoint> ThinToBudget(const std::vector<OrientedPoint>& points, double& cell, std::size_t budget,
                                       int threads)
{
    if (!(cell > 0) || !std::isfinite(cell))
        return {};
    // The grids tried are only counted; the one that fits is made.
    std::size_t count = ThinnedCount(points, cell, threads);
    while (count > budget && std::isfinite(cell * 1.25)) {
        cell *= 1.25;
        count = ThinnedCount(points, cell, threads);
    }
    if (count > budget)
        return {};
    return ThinPoints(points, cell);
}

std::vector<OrientedPoint> ThinNearFirst(const std::vector<OrientedPoint>& points, const std::array<double, 3>& centre,
                                         double near, double& cell, std::size_t budget, int threads, double& nearCell,
                                         std::size_t& nearKept)
{
    const double finest = cell;
    nearCell = cell;
    nearKept = 0;
    auto isNear = [&centre, near](const OrientedPoint& q) {
        const double dx = q.position[0] - centre[0], dy = q.position[1] - centre[1], dz = q.position[2] - centre[2];
        return dx * dx + dy * dy + dz * dz <= near * near;
    };
    std::vector<OrientedPoint> thinned = ThinToBudget(points, cell, budget, threads);
    nearCell = cell;
    if (!thinned.empty() && cell > finest && near > 0) {
        // The grid grew to fit the budget: the far points pay for the near ones' finer grid.
        std::vector<OrientedPoint> inner, outer;
        for (const OrientedPoint& q : points)
            (isNear(q) ? inner : outer).push_back(q);
        std::vector<double> fartherCells{cell};
        while (fartherCells.back() * 1.25 <= kFartherCell * cell * (1 + 1e-9))
            fartherCells.push_back(fartherCells.back() * 1.25);
        std::vector<std::size_t> fartherCounts;
        for (const double c : fartherCells)
            fartherCounts.push_back(ThinnedCount(outer, c, threads));
        // The finest near grid first, with the far points' finest grid that fits beside it.
        for (double c = finest; c < cell * (1 - 1e-9); c *= 1.25) {
            const std::size_t inside = ThinnedCount(inner, c, threads);
            std::size_t k = 0;
            while (k < fartherCounts.size() && inside + fartherCounts[k] > budget)
                ++k;
            if (k == fartherCounts.size())
                continue;
            thinned = ThinPoints(inner, c);
            const std::vector<OrientedPoint> far = ThinPoints(outer, fartherCells[k]);
            thinned.insert(thinned.end(), far.begin(), far.end());
            nearCell = c;
            break;
        }
    }
    for (const OrientedPoint& q : thinned)
        nearKept += isNear(q);
    return thinned;
}

std::vector<OrientedPoint> ThinPoints(const std::vector<OrientedPoint>& points, double cell)
{
    if (cell <= 0)
        return points;
    struct Sum
    {
        double p[3] = {0, 0, 0}, c[3] = {0, 0, 0};
        NormalSums sums;
    };
    std::unordered_map<std::uint64_t, Sum> cells;
    // Points come along the pictures' rows: mostly in the cell of the one before.
    Sum* last = nullptr;
    std::uint64_t lastKey = 0;
    for (const OrientedPoint& q : points) {
        const std::uint64_t key = CellKeyOrNone(q, cell);
        if (key == kNoCell)
            continue;
        if (!last || key != lastKey) {
            last = &cells[key];
            lastKey = key;
        }
        Sum& s = *last;
        for (int a = 0; a < 3; ++a) {
            s.p[a] += q.position[a];
            s.c[a] += q.rgb[a];
        }
        s.sums.Add(q);
    }
    std::unordered_map<std::uint64_t, Sides> twoWays;
    for (const auto& entry : cells) {
        Sides sides;
        if (entry.second.sums.TwoWays(sides.axis))
            twoWays.emplace(entry.first, sides);
    }
    twoWays = SidesOf(points, [&points, cell](std::size_t i) { return CellKeyOrNone(points[i], cell); }, std::move(twoWays));
    std::vector<OrientedPoint> thinned;
    thinned.reserve(cells.size());
    for (const auto& entry : cells) {
        const Sum& s = entry.second;
        const auto split = twoWays.find(entry.first);
        if (split != twoWays.end() && split->second.Both(cell, s.sums.Cancels())) {
            thinned.push_back(split->second.Point(0));
            thinned.push_back(split->second.Point(1));
            continue;
        }
        if (s.sums.Cancels())
            continue;
        const double length = std::sqrt(s.sums.n[0] * s.sums.n[0] + s.sums.n[1] * s.sums.n[1] + s.sums.n[2] * s.sums.n[2]);
        const int count = s.sums.count;
        OrientedPoint q;
        for (int a = 0; a < 3; ++a) {
            q.position[a] = static_cast<float>(s.p[a] / count);
            q.normal[a] = static_cast<float>(s.sums.n[a] / length);
            q.rgb[a] = static_cast<std::uint8_t>(std::lround(s.c[a] / count));
        }
        thinned.push_back(q);
    }
    return thinned;
}

std::vector<OrientedPoint> FuseBesideStride(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps,
                                            const StereoOptions& options, int stride, const std::vector<OrientedPoint>& about,
                                            double reach)
{
    if (stride <= 1 || about.empty() || !(reach > 0) || !std::isfinite(reach))
        return {};
    // The points by cubes of the reach's size, and the cubes within one of a cube holding one:
    // most pixels lie in none of those, and are passed over on one look.
    Cubes cubes;
    std::unordered_set<std::uint64_t> nearby;
    for (std::size_t i = 0; i < about.size(); ++i) {
        const std::uint64_t key = CellKeyOrNone(about[i], reach);
        if (key == kNoCell)
            continue;
        auto& cube = cubes[key];
        if (cube.empty()) {
            std::int64_t at[3];
            for (int a = 0; a < 3; ++a)
                at[a] = static_cast<std::int64_t>(Floor(about[i].position[a] / reach));
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz) {
                        const std::int64_t c[3] = {at[0] + dx, at[1] + dy, at[2] + dz};
                        nearby.insert(CubeKey(c));
                    }
        }
        cube.push_back(static_cast<std::uint32_t>(i));
    }
    const double squaredReach = reach * reach;
    const auto beside = [&](const Vec3& p) {
        std::int64_t at[3];
        for (int a = 0; a < 3; ++a) {
            if (!std::isfinite(p[a]))
                return false;
            at[a] = static_cast<std::int64_t>(Floor(p[a] / reach));
        }
        if (!nearby.count(CubeKey(at)))
            return false;
        return AnyInCubesAbout(cubes, at, [&](std::uint32_t j) {
            double squared = 0;
            for (int a = 0; a < 3; ++a)
                squared += (p[a] - about[j].position[a]) * (p[a] - about[j].position[a]);
            return squared <= squaredReach;
        });
    };
    return FuseViews(views, maps, options, stride, nullptr, beside);
}

// The cosine past which two points' normals face apart. Normals taken across a few pixels of a
// part a few pixels wide turn less than its surface: a rail seen from above has the points of its
// two rims facing apart by little more than a right angle. The faces of a box's edge meet at one.
constexpr double kFacingApart = -0.25;

std::vector<bool> OnThinParts(const std::vector<OrientedPoint>& points, double thickness, int threads, double agreeing)
{
    std::vector<bool> thin(points.size(), false);
    if (!(thickness > 0) || !std::isfinite(thickness))
        return thin;
    // The points by cubes of the thickness's size: those within it lie in the 27 about a point.
    Cubes cubes;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::uint64_t key = CellKeyOrNone(points[i], thickness);
        if (key != kNoCell)
            cubes[key].push_back(static_cast<std::uint32_t>(i));
    }
    const double reach = thickness * thickness;
    constexpr std::size_t kChunk = 4096;
    // With `agreeing`, each side's normal must lie near the summed normals of the points about it
    // (within a third of the thickness) that face its way: a noisy floor's normals lean far from
    // their neighbours', so that two of its points can face apart with one behind the other.
    const bool gated = agreeing > -1;
    std::vector<char> agrees(points.size(), 1);
    if (gated) {
        const double near = thickness / 3, nearSquared = near * near;
        InParallel((points.size() + kChunk - 1) / kChunk, threads, [&](std::size_t chunk) {
            for (std::size_t i = chunk * kChunk; i < std::min(points.size(), (chunk + 1) * kChunk); ++i) {
                const OrientedPoint& p = points[i];
                if (CellKeyOrNone(p, thickness) == kNoCell)
                    continue;
                std::int64_t at[3];
                for (int a = 0; a < 3; ++a)
                    at[a] = static_cast<std::int64_t>(Floor(p.position[a] / thickness));
                double sum[3] = {0, 0, 0};
                AnyInCubesAbout(cubes, at, [&](std::uint32_t j) {
                    const OrientedPoint& q = points[j];
                    double squared = 0, facing = 0;
                    for (int a = 0; a < 3; ++a) {
                        squared += (p.position[a] - q.position[a]) * (p.position[a] - q.position[a]);
                        facing += p.normal[a] * q.normal[a];
                    }
                    if (squared <= nearSquared && facing > 0)
                        for (int a = 0; a < 3; ++a)
                            sum[a] += q.normal[a];
                    return false;
                });
                const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
                const double along = p.normal[0] * sum[0] + p.normal[1] * sum[1] + p.normal[2] * sum[2];
                agrees[i] = length > 0 && std::isfinite(length) && along >= agreeing * length;
            }
        });
    }
    std::vector<char> found(points.size(), 0);
    InParallel((points.size() + kChunk - 1) / kChunk, threads, [&](std::size_t chunk) {
        for (std::size_t i = chunk * kChunk; i < std::min(points.size(), (chunk + 1) * kChunk); ++i) {
            const OrientedPoint& p = points[i];
            if (CellKeyOrNone(p, thickness) == kNoCell || !agrees[i])
                continue;
            std::int64_t at[3];
            for (int a = 0; a < 3; ++a)
                at[a] = static_cast<std::int64_t>(Floor(p.position[a] / thickness));
            found[i] = AnyInCubesAbout(cubes, at, [&](std::uint32_t j) {
                const OrientedPoint& q = points[j];
                const double facing = p.normal[0] * q.normal[0] + p.normal[1] * q.normal[1] + p.normal[2] * q.normal[2];
                if (facing > kFacingApart || !agrees[j])
                    return false;
                const double d[3] = {p.position[0] - q.position[0], p.position[1] - q.position[1], p.position[2] - q.position[2]};
                const double squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                // Behind the point along its normal, and more behind than beside it.
                const double depth = d[0] * p.normal[0] + d[1] * p.normal[1] + d[2] * p.normal[2];
                return squared <= reach && depth > 0 && 2 * depth * depth >= squared;
            });
        }
    });
    for (std::size_t i = 0; i < points.size(); ++i)
        thin[i] = found[i] != 0;
    return thin;
}

std::vector<OrientedPoint> ThinKeepingThinParts(const std::vector<OrientedPoint>& points, double& cell, double thinCell,
                                                std::size_t budget, int threads, std::size_t* onThin,
                                                const std::array<double, 3>& centre, double near)
{
    if (onThin)
        *onThin = 0;
    const auto thinRest = [&](const std::vector<OrientedPoint>& some, std::size_t left) {
        double nearCell = cell;
        std::size_t nearKept = 0;
        return ThinNearFirst(some, centre, near, cell, left, threads, nearCell, nearKept);
    };
    if (!(thinCell > 0) || !(thinCell < cell) || !std::isfinite(cell))
        return thinRest(points, budget);
    // The points on the finer grid, and of those the ones on parts thinner than a few cells of
    // the coarser grid: the surface made at its size would swell them and join them up.
    const std::vector<OrientedPoint> fine = ThinPoints(points, thinCell);
    const std::vector<bool> thin = OnThinParts(fine, kThinPartCells * cell, threads);
    std::unordered_map<std::uint64_t, bool> cells; // fine cells on thin parts
    std::vector<OrientedPoint> kept;
    for (std::size_t i = 0; i < fine.size(); ++i)
        if (thin[i]) {
            kept.push_back(fine[i]);
            cells.emplace(CellKey(fine[i], thinCell), true);
        }
    if (kept.empty() || kept.size() >= budget)
        return thinRest(points, budget);
    std::vector<OrientedPoint> rest;
    rest.reserve(points.size());
    for (const OrientedPoint& q : points) {
        const std::uint64_t key = CellKeyOrNone(q, thinCell);
        if (key != kNoCell && !cells.count(key))
            rest.push_back(q);
    }
    std::vector<OrientedPoint> thinned = thinRest(rest, budget - kept.size());
    if (thinned.empty() && !rest.empty())
        return {};
    if (onThin)
        *onThin = kept.size();
    thinned.insert(thinned.end(), kept.begin(), kept.end());
    return thinned;
}

double PixelFootprint(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps, int stride)
{
    std::vector<double> lengths;
    for (std::size_t v = 0; v < views.size() && v < maps.size(); ++v) {
        std::vector<float> depths;
        for (float d : maps[v].depth)
            if (d > 0 && std::isfinite(d))
                depths.push_back(d);
        const double focal = 0.5 * (views[v].fx + views[v].fy);
        if (depths.empty() || !(focal > 0))
            continue;
        std::nth_element(depths.begin(), depths.begin() + depths.size() / 2, depths.end());
        lengths.push_back(depths[depths.size() / 2] / focal);
    }
    if (lengths.empty())
        return 0;
    std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
    return lengths[lengths.size() / 2] * std::max(1, stride);
}

} // namespace LocalEngines
