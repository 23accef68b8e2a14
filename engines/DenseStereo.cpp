#include "engines/DenseStereo.h"
#include "engines/Vec3.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace LocalEngines {

namespace {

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

// f(v) for each view v < count, the views taken in turn by up to `threads` threads (this one
// among them).
template <class F>
void ForEachView(int count, int threads, F&& f)
{
    std::atomic<int> next{0};
    auto work = [&] {
        for (int v = next++; v < count; v = next++)
            f(v);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < std::min(std::max(1, threads), count); ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers)
        t.join();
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

// Row y of the picture seen through the homography H from reference pixels: its values, their
// squares, their products with the reference row and 1 where the picture was seen. Four pixels
// at a time with the same operations, in the same order, as one at a time.
void WarpRow(const double (&H)[9], int y, int w, const float* picture, int stride, double uEnd, double vEnd,
             const float* seen, float* warped, float* squared, float* product, float* valid)
{
    // Pixel centres lie at half-integer coordinates.
    const double py = y + 0.5;
    const double zy = H[7] * py, uy = H[1] * py, vy = H[4] * py;
    int x = 0;
#if defined(__SSE2__)
    // Pictures of a single row or column have no pixel inside.
    const int vectorEnd = stride >= 2 && vEnd >= 1 ? w : 0;
    const __m128d half = _mm_set1_pd(0.5), zero = _mm_setzero_pd(), near = _mm_set1_pd(1e-9);
    const __m128d uLast = _mm_set1_pd(uEnd), vLast = _mm_set1_pd(vEnd);
    const __m128 one = _mm_set1_ps(1.f);
    for (; x + 4 <= vectorEnd; x += 4) {
        __m128d u[2], v[2], inside[2];
        for (int k = 0; k < 2; ++k) {
            const __m128d px = _mm_add_pd(_mm_set_pd(x + 2 * k + 1, x + 2 * k), half);
            const __m128d zw = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(H[6]), px), _mm_set1_pd(zy)), _mm_set1_pd(H[8]));
            u[k] = _mm_sub_pd(
                _mm_div_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(H[0]), px), _mm_set1_pd(uy)), _mm_set1_pd(H[2])), zw),
                half);
            v[k] = _mm_sub_pd(
                _mm_div_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(H[3]), px), _mm_set1_pd(vy)), _mm_set1_pd(H[5])), zw),
                half);
            inside[k] = _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(zw, near), _mm_and_pd(_mm_cmpge_pd(u[k], zero), _mm_cmpge_pd(v[k], zero))),
                                   _mm_and_pd(_mm_cmplt_pd(u[k], uLast), _mm_cmplt_pd(v[k], vLast)));
        }
        // The masks of doubles to masks of floats.
        const __m128 mask = _mm_castsi128_ps(
            _mm_unpacklo_epi64(_mm_shuffle_epi32(_mm_castpd_si128(inside[0]), _MM_SHUFFLE(3, 3, 2, 0)),
                               _mm_shuffle_epi32(_mm_castpd_si128(inside[1]), _MM_SHUFFLE(3, 3, 2, 0))));
        const int seenAt = _mm_movemask_ps(mask);
        // Truncation is the floor of coordinates that are not negative.
        const __m128i x0 = _mm_unpacklo_epi64(_mm_cvttpd_epi32(u[0]), _mm_cvttpd_epi32(u[1]));
        const __m128i y0 = _mm_unpacklo_epi64(_mm_cvttpd_epi32(v[0]), _mm_cvttpd_epi32(v[1]));
        const __m128 fx = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(u[0], _mm_cvtepi32_pd(x0))),
                                        _mm_cvtpd_ps(_mm_sub_pd(u[1], _mm_cvtepi32_pd(_mm_srli_si128(x0, 8)))));
        const __m128 fy = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(v[0], _mm_cvtepi32_pd(y0))),
                                        _mm_cvtpd_ps(_mm_sub_pd(v[1], _mm_cvtepi32_pd(_mm_srli_si128(y0, 8)))));
        alignas(16) int xs[4], ys[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(xs), x0);
        _mm_store_si128(reinterpret_cast<__m128i*>(ys), y0);
        // Each pixel's two neighbours in a row read together; pixels not seen read the first
        // ones, their values dropped below.
        const float* p[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            p[k] = seenAt & (1 << k) ? picture + static_cast<std::size_t>(ys[k]) * stride + xs[k] : picture;
        auto pairs = [&](std::size_t below, __m128& left, __m128& right) {
            const __m128 first = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p[0] + below)),
                                              reinterpret_cast<const __m64*>(p[1] + below));
            const __m128 second = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p[2] + below)),
                                               reinterpret_cast<const __m64*>(p[3] + below));
            left = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
            right = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
        };
        __m128 a, b, c, d;
        pairs(0, a, b);
        pairs(static_cast<std::size_t>(stride), c, d);
        const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
        const __m128 top = _mm_add_ps(_mm_mul_ps(gx, a), _mm_mul_ps(fx, b));
        const __m128 bottom = _mm_add_ps(_mm_mul_ps(gx, c), _mm_mul_ps(fx, d));
        const __m128 value = _mm_and_ps(_mm_add_ps(_mm_mul_ps(gy, top), _mm_mul_ps(fy, bottom)), mask);
        _mm_storeu_ps(warped + x, value);
        _mm_storeu_ps(valid + x, _mm_and_ps(one, mask));
        _mm_storeu_ps(product + x, _mm_mul_ps(value, _mm_loadu_ps(seen + x)));
        _mm_storeu_ps(squared + x, _mm_mul_ps(value, value));
    }
#endif
    for (; x < w; ++x) {
        const double px = x + 0.5;
        const double zw = H[6] * px + zy + H[8];
        float value = 0, inside = 0;
        if (zw > 1e-9) {
            const double u = (H[0] * px + uy + H[2]) / zw - 0.5;
            const double v = (H[3] * px + vy + H[5]) / zw - 0.5;
            if (u >= 0 && v >= 0 && u < uEnd && v < vEnd) {
                value = Bilinear(picture, stride, u, v);
                inside = 1;
            }
        }
        warped[x] = value;
        valid[x] = inside;
        product[x] = value * seen[x];
        squared[x] = value * value;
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
    std::vector<double> sizes;
    for (const StereoView& v : views) {
        const double depth = ToCamera(v, x)[2];
        if (depth <= 0 || v.fx <= 0 || v.fy <= 0)
            continue;
        sizes.push_back(depth * std::hypot(0.5 * v.width / v.fx, 0.5 * v.height / v.fy));
    }
    if (2 * sizes.size() <= views.size() || !std::isfinite(x[0] + x[1] + x[2]))
        return volume;
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    volume.centre = x;
    volume.radius = sizes[sizes.size() / 2];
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

// Each reference pixel's cost of matching the other view through the homography: one less the
// correlation of their windows, 2 where the other view does not see the whole window or either
// window is plain.
void MatchCost(const StereoView& ref, const StereoView& other, const double (&H)[9], const std::vector<float>& meanR,
               const std::vector<float>& sigmaR, float count, BoxSums<4>& windows, std::vector<float>& cost)
{
    const int w = ref.width;
    const float* const picture = other.gray.data();
    const int stride = other.width;
    const double uEnd = other.width - 1, vEnd = other.height - 1;
    // The other view's picture warped onto the reference pixels: its values, their
    // squares, their products with the reference picture and where it was seen.
    auto warp = [&](int y, float* const (&rows)[4]) {
        WarpRow(H, y, w, picture, stride, uEnd, vEnd, ref.gray.data() + static_cast<std::size_t>(y) * w, rows[0],
                rows[1], rows[2], rows[3]);
    };
    auto match = [&](int y, const float* const (&sums)[4]) {
        const float* const sW = sums[0];
        const float* const sW2 = sums[1];
        const float* const sIW = sums[2];
        const float* const sM = sums[3];
        const std::size_t row = static_cast<std::size_t>(y) * w;
        // Worked out at every pixel and chosen after, four at a time with the same operations,
        // in the same order, as one at a time.
        int x = 0;
#if defined(__SSE2__)
        const __m128 n = _mm_set1_ps(count), full = _mm_set1_ps(count - 0.5f), plain = _mm_set1_ps(1e-6f);
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f), two = _mm_set1_ps(2.f);
        for (; x + 4 <= w; x += 4) {
            const std::size_t i = row + x;
            const __m128 meanW = _mm_div_ps(_mm_loadu_ps(sW + x), n);
            const __m128 sigmaW = _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(_mm_div_ps(_mm_loadu_ps(sW2 + x), n), _mm_mul_ps(meanW, meanW)), zero));
            const __m128 denominator = _mm_mul_ps(_mm_loadu_ps(&sigmaR[i]), sigmaW);
            const __m128 correlation = _mm_div_ps(
                _mm_sub_ps(_mm_div_ps(_mm_loadu_ps(sIW + x), n), _mm_mul_ps(_mm_loadu_ps(&meanR[i]), meanW)), denominator);
            const __m128 unmatched = _mm_or_ps(_mm_cmplt_ps(_mm_loadu_ps(sM + x), full), _mm_cmplt_ps(denominator, plain));
            _mm_storeu_ps(&cost[i], _mm_or_ps(_mm_and_ps(unmatched, two), _mm_andnot_ps(unmatched, _mm_sub_ps(one, correlation))));
        }
#endif
        for (; x < w; ++x) {
            const std::size_t i = row + x;
            const float meanW = sW[x] / count;
            const float sigmaW = std::sqrt(std::max(0.f, sW2[x] / count - meanW * meanW));
            const float denominator = sigmaR[i] * sigmaW;
            const float correlation = (sIW[x] / count - meanR[i] * meanW) / denominator;
            cost[i] = (sM[x] < count - 0.5f) | (denominator < 1e-6f) ? 2.f : 1.f - correlation;
        }
    };
    windows(warp, match);
}

// The best neighbours' costs averaged: a part hidden from some views still matches.
void CombineCosts(const std::vector<std::vector<float>>& costs, int best, std::vector<float>& combined)
{
    const int used = static_cast<int>(costs.size());
    const std::size_t n = combined.size();
    const int seen = std::min(used, 8);
    if (best == used) {
        for (std::size_t i = 0; i < n; ++i) {
            float c = 0;
            for (int j = 0; j < used; ++j)
                c += costs[j][i];
            combined[i] = c / used;
        }
    } else if (best == 2) {
        // The two smallest, kept in rising order without branches.
        for (std::size_t i = 0; i < n; ++i) {
            float low = std::min(costs[0][i], costs[1][i]), high = std::max(costs[0][i], costs[1][i]);
            for (int j = 2; j < seen; ++j) {
                const float value = costs[j][i];
                high = std::min(high, std::max(low, value));
                low = std::min(low, value);
            }
            float c = 0;
            c += low;
            c += high;
            combined[i] = c / best;
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            // The few costs in rising order, by insertion.
            float smallest[8];
            int m = 0;
            for (int j = 0; j < seen; ++j) {
                const float value = costs[j][i];
                int at = m++;
                for (; at > 0 && value < smallest[at - 1]; --at)
                    smallest[at] = smallest[at - 1];
                smallest[at] = value;
            }
            float c = 0;
            for (int j = 0; j < std::min(best, m); ++j)
                c += smallest[j];
            combined[i] = c / best;
        }
    }
}

// Each pixel's lowest cost over the planes swept so far, with the costs of the planes before and
// after it.
struct LowestCost
{
    explicit LowestCost(std::size_t n) : cost(n, 3.f), left(n, NAN), right(n, NAN), previous(n, NAN), plane(n, -1) {}

    // Takes the costs of plane k, the planes coming in rising order.
    void Take(int k, const std::vector<float>& combined)
    {
        for (std::size_t i = 0; i < combined.size(); ++i) {
            const float c = combined[i];
            const bool lower = c < cost[i];
            const bool next = !lower && plane[i] == k - 1;
            cost[i] = lower ? c : cost[i];
            plane[i] = lower ? k : plane[i];
            left[i] = lower ? previous[i] : left[i];
            right[i] = lower ? NAN : next ? c : right[i];
            previous[i] = c;
        }
    }

    std::vector<float> cost, left, right, previous;
    std::vector<int> plane;
};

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

    const int used = static_cast<int>(others.size());
    const int best = std::clamp(options.best, 1, used);
    std::vector<std::vector<float>> costs(used, std::vector<float>(n));
    BoxSums<4> windows(w, h, r);
    LowestCost lowest(n);
    std::vector<float> combined(n);
    const double inverseNear = 1.0 / ref.nearDepth, inverseFar = 1.0 / ref.farDepth;
    auto inverseDepth = [&](double plane) { return inverseNear + (inverseFar - inverseNear) * plane / (planes - 1); };

    for (int k = 0; k < planes; ++k) {
        const double depth = 1.0 / inverseDepth(k);
        for (int j = 0; j < used; ++j) {
            const StereoView& other = views[others[j]];
            double H[9];
            PlaneHomography(ref, other, depth, H);
            MatchCost(ref, other, H, meanR, sigmaR, count, windows, costs[j]);
        }
        CombineCosts(costs, best, combined);
        lowest.Take(k, combined);
    }

    // Each pixel's depth between the planes, where the parabola through its lowest cost and
    // its neighbours' has its least.
    for (int y = r; y < h - r; ++y) {
        for (int x = r; x < w - r; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const int k = lowest.plane[i];
            if (k <= 0 || k >= planes - 1 || sigmaR[i] < 0.01f || std::isnan(lowest.left[i]) || std::isnan(lowest.right[i]))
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
    ForEachView(count, options.threads, [&](int v) { maps[v] = SweepDepth(views, v, neighbours[v], options); });
    return maps;
}

std::vector<OrientedPoint> FuseDepthMaps(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps,
                                         const StereoOptions& options, int stride)
{
    stride = std::max(1, stride);
    const int count = static_cast<int>(std::min(views.size(), maps.size()));
    // Each view's points on its own, joined in the order of the views.
    std::vector<std::vector<OrientedPoint>> found(count);
    auto fuse = [&](int v) {
        std::vector<OrientedPoint>& points = found[v];
        const StereoView& view = views[v];
        const DepthMap& map = maps[v];
        if (map.width != view.width || map.height != view.height)
            return;
        const Vec3 centre = view.Centre();
        auto at = [&](int x, int y) { return map.depth[static_cast<std::size_t>(y) * map.width + x]; };
        // Only views looking within 60 degrees of this one can see its points from the front.
        std::vector<int> others;
        for (int j = 0; j < count; ++j)
            if (j != v && Dot(view.Axis(), views[j].Axis()) > 0.5)
                others.push_back(j);
        for (int y = 1; y + 1 < map.height; y += stride) {
            for (int x = 1; x + 1 < map.width; x += stride) {
                const float d = at(x, y);
                if (d <= 0)
                    continue;
                const Vec3 seen = PixelPoint(view, x + 0.5, y + 0.5, d);
                Vec3 sum = seen;
                int agreeing = 0;
                for (int j : others) {
                    const StereoView& other = views[j];
                    const Vec3 c = ToCamera(other, seen);
                    if (c[2] <= 0)
                        continue;
                    const int u = static_cast<int>(std::floor(other.fx * c[0] / c[2] + other.cx));
                    const int w = static_cast<int>(std::floor(other.fy * c[1] / c[2] + other.cy));
                    if (u < 0 || w < 0 || u >= maps[j].width || w >= maps[j].height)
                        continue;
                    const float dj = maps[j].depth[static_cast<std::size_t>(w) * maps[j].width + u];
                    if (dj > 0 && std::abs(dj - c[2]) <= options.consistency * c[2]) {
                        ++agreeing;
                        // The other view's point along the same line of sight.
                        const double scale = dj / c[2];
                        const Vec3 q = ToWorld(other, {c[0] * scale, c[1] * scale, dj});
                        for (int k = 0; k < 3; ++k)
                            sum[k] += q[k];
                    }
                }
                if (agreeing < options.minAgreeing)
                    continue;
                const Vec3 p{sum[0] / (agreeing + 1), sum[1] / (agreeing + 1), sum[2] / (agreeing + 1)};
                // The normal from the depths around the pixel.
                if (x < 2 || y < 2 || x + 2 >= map.width || y + 2 >= map.height)
                    continue;
                const float dl = at(x - 2, y), dr = at(x + 2, y), du = at(x, y - 2), dd = at(x, y + 2);
                if (dl <= 0 || dr <= 0 || du <= 0 || dd <= 0)
                    continue;
                // Depths that jump beside the pixel: an outline, where windows mix two surfaces.
                if (std::abs(dl - dr) > 0.02f * d || std::abs(du - dd) > 0.02f * d)
                    continue;
                const Vec3 a = Sub(PixelPoint(view, x + 2.5, y + 0.5, dr), PixelPoint(view, x - 1.5, y + 0.5, dl));
                const Vec3 b = Sub(PixelPoint(view, x + 0.5, y + 2.5, dd), PixelPoint(view, x + 0.5, y - 1.5, du));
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
            }
        }
    };
    ForEachView(count, options.threads, fuse);
    std::size_t total = 0;
    for (const auto& points : found)
        total += points.size();
    std::vector<OrientedPoint> points;
    points.reserve(total);
    for (const auto& some : found)
        points.insert(points.end(), some.begin(), some.end());
    return points;
}

std::vector<OrientedPoint> ThinToBudget(const std::vector<OrientedPoint>& points, double& cell, std::size_t budget)
{
    if (!(cell > 0) || !std::isfinite(cell))
        return {};
    std::vector<OrientedPoint> thinned = ThinPoints(points, cell);
    while (thinned.size() > budget && std::isfinite(cell * 1.25)) {
        cell *= 1.25;
        thinned = ThinPoints(points, cell);
    }
    if (thinned.size() > budget)
        return {};
    return thinned;
}

std::vector<OrientedPoint> ThinPoints(const std::vector<OrientedPoint>& points, double cell)
{
    if (cell <= 0)
        return points;
    struct Sum
    {
        double p[3] = {0, 0, 0}, n[3] = {0, 0, 0}, c[3] = {0, 0, 0};
        int count = 0;
    };
    std::unordered_map<std::uint64_t, Sum> cells;
    auto key = [&](const OrientedPoint& q) {
        std::uint64_t k = 0;
        for (int a = 0; a < 3; ++a) {
            const auto i = static_cast<std::int64_t>(std::floor(q.position[a] / cell));
            k = (k << 21) | static_cast<std::uint64_t>(i & 0x1fffff);
        }
        return k;
    };
    for (const OrientedPoint& q : points) {
        if (!std::isfinite(q.position[0]) || !std::isfinite(q.position[1]) || !std::isfinite(q.position[2]))
            continue;
        Sum& s = cells[key(q)];
        for (int a = 0; a < 3; ++a) {
            s.p[a] += q.position[a];
            s.n[a] += q.normal[a];
            s.c[a] += q.rgb[a];
        }
        ++s.count;
    }
    std::vector<OrientedPoint> thinned;
    thinned.reserve(cells.size());
    for (const auto& entry : cells) {
        const Sum& s = entry.second;
        const double length = std::sqrt(s.n[0] * s.n[0] + s.n[1] * s.n[1] + s.n[2] * s.n[2]);
        if (length <= 1e-9)
            continue;
        OrientedPoint q;
        for (int a = 0; a < 3; ++a) {
            q.position[a] = static_cast<float>(s.p[a] / s.count);
            q.normal[a] = static_cast<float>(s.n[a] / length);
            q.rgb[a] = static_cast<std::uint8_t>(std::lround(s.c[a] / s.count));
        }
        thinned.push_back(q);
    }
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
