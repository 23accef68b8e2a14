#include "engines/EngineLog.h"
#include "engines/InParallel.h"
#include "engines/TextureAtlas.h"
#include "engines/Vec3.h"
#include "engines/ViewDepth.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <unordered_map>

namespace LocalEngines {

namespace {
// Views that see a face at least this share as well as the best one take part, their weights
// raised to the power: below one, so that the best view counts most but the others' share
// evens out the photos' small misplacements and the light that moves with the view.
const double kPartShare = 0.1;
const double kPartPower = 0.5;
// A view's colour brighter than the views' weighted median by this factor and step is a highlight;
// a sheen less bright is as much the surface's look as the rest, and blends in.
const double kHighlightFactor = 2.0;
const double kHighlightStep = 8.0;
// Texels darker than this tell nothing of a view's exposure.
const double kExposureDarkest = 24.0;
const int kExposureRounds = 3;

// A view's colour of a texel, its lightness and its weight.
struct Sample
{
    double rgb[3];
    double light;
    double weight;
    std::size_t part; // the view's place among those taking part in the face
};

// Per face and view that takes part in it (from `first[face]` on, in the order of the views),
// the weighted sum of the logarithms of the view's lightness over the others' blend, and the sum
// of the weights.
struct ExposureSums
{
    std::vector<std::size_t> first; // per face, and one past the last
    std::vector<int> view;
    std::vector<double> logs, weights;
};

// Each view's depth buffer, the views shared among the threads.
std::vector<std::vector<float>> DepthBuffers(const std::vector<StereoView>& views, const TexturedMesh& mesh, int threads,
                                             Progress& baking)
{
    std::vector<std::vector<float>> depths(views.size());
    InParallel(views.size(), threads, [&](std::size_t v) {
        depths[v] = MeshDepthInView(views[v], mesh.positions, mesh.faces);
        baking.Advance();
    });
    return depths;
}

// How well each view sees each face: its size in pixels (face after face, a weight per view),
// the faces on the threads.
std::vector<float> FaceWeights(const std::vector<StereoView>& views, const TexturedMesh& mesh,
                               const std::vector<std::vector<float>>& depths, int threads)
{
    const int count = static_cast<int>(views.size());
    const std::size_t faces = mesh.faces.size();
    std::vector<float> faceWeight(faces * count, 0.f);
    InParallel(faces, threads, [&](std::size_t i) {
        const auto& f = mesh.faces[i];
        const auto &a = mesh.positions[f[0]], &b = mesh.positions[f[1]], &c = mesh.positions[f[2]];
        const Vec3 e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        Vec3 n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length <= 0)
            return;
        const std::array<float, 3> centre{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
        for (int v = 0; v < count; ++v) {
            const StereoView& view = views[v];
            const Vec3 eye = view.Centre();
            const Vec3 toEye{eye[0] - centre[0], eye[1] - centre[1], eye[2] - centre[2]};
            const double distance = std::sqrt(toEye[0] * toEye[0] + toEye[1] * toEye[1] + toEye[2] * toEye[2]);
            // Either side: the winding of the charts' faces is not relied on, the depth buffer
            // tells what is in front.
            const double cosine = std::abs(n[0] * toEye[0] + n[1] * toEye[1] + n[2] * toEye[2]) / (length * distance);
            const Vec3 cc = InCamera(view, centre);
            if (cosine < 0.1 || cc[2] <= 0)
                continue;
            const double x = view.fx * cc[0] / cc[2] + view.cx - 0.5, y = view.fy * cc[1] / cc[2] + view.cy - 0.5;
            const int ix = static_cast<int>(std::lround(x)), iy = static_cast<int>(std::lround(y));
            if (ix < 0 || iy < 0 || ix >= view.width || iy >= view.height)
                continue;
            if (depths[v][static_cast<std::size_t>(iy) * view.width + ix] < HiddenBelow(view, cc[2]))
                continue; // hidden behind another part
            const double pixels = 0.5 * length * view.fx * view.fy / (cc[2] * cc[2]) * cosine;
            faceWeight[i * count + v] = static_cast<float>(pixels);
        }
    });
    return faceWeight;
}

// Whether the view shows the place at depth z seen at (px, py): inside the picture, not hidden in its depth buffer, not beside the mesh's outline in it
// (every other pixel of the window: there the photo may show what lies behind), nor beside a
// nearer part's edge (any pixel of it: the photo's pixels there blend the two).
bool SeesTexel(const StereoView& view, const std::vector<float>& depth, double z, double px, double py)
{
    if (px < 0 || py < 0 || px >= view.width - 1 || py >= view.height - 1)
        return false;
    const int ix = static_cast<int>(px), iy = static_cast<int>(py);
    if (depth[static_cast<std::size_t>(std::lround(py)) * view.width + std::lround(px)] < HiddenBelow(view, z))
        return false;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int xx = std::clamp(ix + dx, 0, view.width - 1), yy = std::clamp(iy + dy, 0, view.height - 1);
            const float d = depth[static_cast<std::size_t>(yy) * view.width + xx];
            if (!(d > z * 0.95 && (dx % 2 != 0 || dy % 2 != 0 || d < z * 1.05)))
                return false;
        }
    return true;
}

// visit(x, y, b0, b1, b2) for the texels of face i in an atlas of a size, b their barycentric
// coordinates.
template <typename Visit> void ForTexels(const TexturedMesh& mesh, int size, std::size_t i, Visit&& visit)
{
    const auto& f = mesh.faces[i];
    double u[3], t[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = mesh.uvs[f[k]][0] * size - 0.5;
        t[k] = (1 - mesh.uvs[f[k]][1]) * size - 0.5;
    }
    const double area = (u[1] - u[0]) * (t[2] - t[0]) - (u[2] - u[0]) * (t[1] - t[0]);
    if (std::abs(area) < 1e-12)
        return;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({u[0], u[1], u[2]}))));
    const int x1 = std::min(size - 1, static_cast<int>(std::ceil(std::max({u[0], u[1], u[2]}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({t[0], t[1], t[2]}))));
    const int y1 = std::min(size - 1, static_cast<int>(std::ceil(std::max({t[0], t[1], t[2]}))));
    // Texels a little outside still belong to the face: no gaps along its edges.
    const double slack = -1.0 / std::max(1.0, std::sqrt(std::abs(area)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double b0 = ((u[1] - x) * (t[2] - y) - (u[2] - x) * (t[1] - y)) / area;
            const double b1 = ((u[2] - x) * (t[0] - y) - (u[0] - x) * (t[2] - y)) / area;
            const double b2 = 1 - b0 - b1;
            if (b0 >= slack && b1 >= slack && b2 >= slack)
                visit(x, y, b0, b1, b2);
        }
}

// The face each texel takes its colour from. A texel that two faces reach (along their shared
// edge) takes the colour of the lower-numbered one, whichever thread reaches it first.
std::vector<std::atomic<std::uint32_t>> TexelOwners(const TexturedMesh& mesh, const std::vector<float>& faceWeight,
                                                    int count, int threads)
{
    const int size = mesh.atlasSize;
    std::vector<std::atomic<std::uint32_t>> owner(static_cast<std::size_t>(size) * size);
    for (auto& o : owner)
        o.store(UINT32_MAX, std::memory_order_relaxed);
    InParallel(mesh.faces.size(), threads, [&](std::size_t i) {
        if (*std::max_element(&faceWeight[i * count], &faceWeight[i * count] + count) <= 0)
            return;
        ForTexels(mesh, size, i, [&](int x, int y, double, double, double) {
            std::atomic<std::uint32_t>& o = owner[static_cast<std::size_t>(y) * size + x];
            std::uint32_t seen = o.load(std::memory_order_relaxed);
            while (i < seen && !o.compare_exchange_weak(seen, static_cast<std::uint32_t>(i), std::memory_order_relaxed)) {
            }
        });
    });
    return owner;
}

// Of each face's texels in their order, the views taking part in the face that see the texel
// (a bit for each, by their place among those views); the first bake finds them, the others
// read them. Faces of more taking part than there are bits have none.
struct TexelSight
{
    static constexpr std::size_t kMostViews = 64;
    bool found = false;
    std::vector<std::vector<std::uint64_t>> ofFace;
};

// Each face's texels coloured from the views that see it well, each view's colours divided by
// its gain; `filled` marks the texels given a colour. `sums`, when given, gets how much brighter
// each view sees each face's texels than the others' blend.
void PaintFaces(const std::vector<StereoView>& views, const std::vector<std::vector<float>>& depths,
                const std::vector<float>& faceWeight, const std::vector<std::atomic<std::uint32_t>>& owner,
                const std::vector<double>& gain, int threads, TexturedMesh& mesh, std::vector<std::uint8_t>& filled,
                ExposureSums* sums, TexelSight& sight, Progress& baking)
{
    const int size = mesh.atlasSize;
    const int count = static_cast<int>(views.size());
    const auto paint = [&](std::size_t i) {
        std::vector<double> weights(count);
        std::vector<Sample> samples;
        const float* w = &faceWeight[i * count];
        const float best = *std::max_element(w, w + count);
        if (best <= 0)
            return;
        // Views near the best one take part, the best weighted most: seams between faces that
        // chose different views blend instead of jumping. A view's place among them, in their
        // order, is its bit.
        std::vector<int> takingViews;
        for (int v = 0; v < count; ++v) {
            weights[v] = w[v] >= kPartShare * best ? std::pow(w[v] / best, kPartPower) : 0.0;
            if (weights[v] > 0)
                takingViews.push_back(v);
        }
        const std::size_t taking = takingViews.size();
        const auto& f = mesh.faces[i];
        // Which views see each texel does not follow the gains: the first bake finds it.
        std::vector<std::uint64_t>* seeing = taking <= TexelSight::kMostViews ? &sight.ofFace[i] : nullptr;
        const bool known = sight.found && seeing;
        std::size_t texel = 0;
        ForTexels(mesh, size, i, [&](int x, int y, double b0, double b1, double b2) {
            if (owner[static_cast<std::size_t>(y) * size + x].load(std::memory_order_relaxed) != i)
                return;
            std::array<float, 3> p;
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<float>(b0 * mesh.positions[f[0]][k] + b1 * mesh.positions[f[1]][k]
                                          + b2 * mesh.positions[f[2]][k]);
            samples.clear();
            // Known, only the views that saw the texel are visited, by their bits in rising order.
            std::uint64_t unvisited = known ? (*seeing)[texel++] : 0;
            std::uint64_t sees = 0;
            for (std::size_t next = 0; known ? unvisited != 0 : next < taking; ++next) {
                std::size_t place = next;
                if (known) {
                    place = static_cast<std::size_t>(__builtin_ctzll(unvisited));
                    unvisited &= unvisited - 1;
                }
                const int v = takingViews[place];
                const StereoView& view = views[v];
                const Vec3 c = InCamera(view, p);
                if (!known && c[2] <= 0)
                    continue;
                const double px = view.fx * c[0] / c[2] + view.cx - 0.5, py = view.fy * c[1] / c[2] + view.cy - 0.5;
                if (!known && !SeesTexel(view, depths[v], c[2], px, py))
                    continue;
                const int ix = static_cast<int>(px), iy = static_cast<int>(py);
                sees |= std::uint64_t(1) << (place & 63);
                const double fx = px - ix, fy = py - iy;
                Sample sample;
                sample.weight = weights[v];
                sample.part = place;
                for (int k = 0; k < 3; ++k) {
                    auto at = [&](int xx, int yy) {
                        return static_cast<double>(view.rgb[(static_cast<std::size_t>(yy) * view.width + xx) * 3 + k]);
                    };
                    sample.rgb[k] = ((1 - fy) * ((1 - fx) * at(ix, iy) + fx * at(ix + 1, iy))
                                     + fy * ((1 - fx) * at(ix, iy + 1) + fx * at(ix + 1, iy + 1)))
                                    / gain[v];
                }
                sample.light = 0.299 * sample.rgb[0] + 0.587 * sample.rgb[1] + 0.114 * sample.rgb[2];
                samples.push_back(sample);
            }
            if (seeing && !sight.found)
                seeing->push_back(sees);
            // Highlights move with the view: the views that see the place much brighter than
            // the weighted median of them are left out.
            double bright = INFINITY;
            if (samples.size() >= 3) {
                // In place, in the order a stable sort gives (by insertion: a few samples).
                for (std::size_t k = 1; k < samples.size(); ++k) {
                    const Sample moved = samples[k];
                    std::size_t at = k;
                    for (; at > 0 && moved.light < samples[at - 1].light; --at)
                        samples[at] = samples[at - 1];
                    samples[at] = moved;
                }
                double all = 0, half = 0;
                for (const Sample& sample : samples)
                    all += sample.weight;
                for (const Sample& sample : samples) {
                    half += sample.weight;
                    if (half >= 0.5 * all) {
                        bright = sample.light * kHighlightFactor + kHighlightStep;
                        break;
                    }
                }
            }
            double sum[3] = {0, 0, 0}, total = 0, light = 0;
            int kept = 0;
            for (const Sample& sample : samples) {
                if (sample.light > bright)
                    continue;
                for (int k = 0; k < 3; ++k)
                    sum[k] += sample.weight * sample.rgb[k];
                light += sample.weight * sample.light;
                total += sample.weight;
                ++kept;
            }
            if (total <= 0)
                return;
            // Each view against the blend of the others; dark places tell little of exposure.
            if (sums && kept >= 2)
                for (const Sample& sample : samples) {
                    const double others = total - sample.weight, rest = light - sample.weight * sample.light;
                    if (sample.light > bright || sample.light < kExposureDarkest || others <= 0
                        || rest < kExposureDarkest * others)
                        continue;
                    const std::size_t at = sums->first[i] + sample.part;
                    sums->logs[at] += sample.weight * std::log(sample.light * others / rest);
                    sums->weights[at] += sample.weight;
                }
            const std::size_t texel = static_cast<std::size_t>(y) * size + x;
            for (int k = 0; k < 3; ++k)
                mesh.atlas[texel * 3 + k] = static_cast<std::uint8_t>(std::clamp(sum[k] / total + 0.5, 0.0, 255.0));
            filled[texel] = 1;
        });
    };
    InParallel(mesh.faces.size(), threads, [&](std::size_t i) {
        paint(i);
        baking.Advance();
    });
}

// The views' gains times how much brighter than the others each sees the places they share,
// the median view's gain 1 (a view that shares none keeps its gain).
void MoreGains(const ExposureSums& sums, std::vector<double>& gain)
{
    const std::size_t count = gain.size();
    std::vector<double> logs(count, 0), weights(count, 0);
    for (std::size_t i = 0; i < sums.logs.size(); ++i) {
        logs[sums.view[i]] += sums.logs[i];
        weights[sums.view[i]] += sums.weights[i];
    }
    std::vector<double> known;
    for (std::size_t v = 0; v < count; ++v) {
        logs[v] = std::log(gain[v]) + (weights[v] > 0 ? logs[v] / weights[v] : 0.0);
        if (weights[v] > 0)
            known.push_back(logs[v]);
    }
    if (known.empty())
        return;
    std::nth_element(known.begin(), known.begin() + known.size() / 2, known.end());
    const double median = known[known.size() / 2];
    for (std::size_t v = 0; v < count; ++v)
        gain[v] = std::clamp(std::exp(logs[v] - (weights[v] > 0 ? median : 0.0)), 0.5, 2.0);
}

// The gutter: empty texels take the mean of their filled neighbours, a few rings deep.
// Each ring reads only texels filled before it and writes only others: its rows are done on
// the threads.
void FillGutter(std::vector<std::uint8_t>& filled, TexturedMesh& mesh, int threads)
{
    const int size = mesh.atlasSize;
    for (int ring = 0; ring < 4; ++ring) {
        std::vector<std::uint8_t> next = filled;
        InParallel(static_cast<std::size_t>(size), threads, [&](std::size_t row) {
            const int y = static_cast<int>(row);
            for (int x = 0; x < size; ++x) {
                const std::size_t texel = static_cast<std::size_t>(y) * size + x;
                if (filled[texel])
                    continue;
                int sum[3] = {0, 0, 0}, n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        if (xx < 0 || yy < 0 || xx >= size || yy >= size)
                            continue;
                        const std::size_t other = static_cast<std::size_t>(yy) * size + xx;
                        if (!filled[other])
                            continue;
                        for (int k = 0; k < 3; ++k)
                            sum[k] += mesh.atlas[other * 3 + k];
                        ++n;
                    }
                if (n == 0)
                    continue;
                for (int k = 0; k < 3; ++k)
                    mesh.atlas[texel * 3 + k] = static_cast<std::uint8_t>(sum[k] / n);
                next[texel] = 1;
            }
        });
        filled.swap(next);
    }
}

} // namespace

void BakeTexture(const std::vector<StereoView>& views, TexturedMesh& mesh, int threads)
{
    const int size = mesh.atlasSize;
    if (size <= 0 || mesh.atlas.size() != static_cast<std::size_t>(size) * size * 3 || views.empty())
        return;
    // The views' depth buffers, then the faces painted at each of the exposure rounds and once more.
    Progress baking(QStringLiteral("texture"), views.size() + (kExposureRounds + 1) * mesh.faces.size());
    const std::vector<std::vector<float>> depths = DepthBuffers(views, mesh, threads, baking);
    const std::vector<float> faceWeight = FaceWeights(views, mesh, depths, threads);
    const std::vector<std::atomic<std::uint32_t>> owner =
        TexelOwners(mesh, faceWeight, static_cast<int>(views.size()), threads);
    // Photos of one place taken at other exposures: the views' gains found over a few bakes,
    // each evening out what the one before left, the texels then painted with them.
    const int count = static_cast<int>(views.size());
    std::vector<std::uint8_t> filled(static_cast<std::size_t>(size) * size, 0);
    std::vector<double> gain(count, 1.0);
    ExposureSums sums;
    TexelSight sight;
    sight.ofFace.resize(mesh.faces.size());
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        sums.first.push_back(sums.view.size());
        const float* w = &faceWeight[i * count];
        const float best = *std::max_element(w, w + count);
        for (int v = 0; v < count && best > 0; ++v)
            if (w[v] >= kPartShare * best)
                sums.view.push_back(v);
    }
    sums.first.push_back(sums.view.size());
    for (int round = 0; round < kExposureRounds; ++round) {
        sums.logs.assign(sums.view.size(), 0.0);
        sums.weights.assign(sums.view.size(), 0.0);
        PaintFaces(views, depths, faceWeight, owner, gain, threads, mesh, filled, &sums, sight, baking);
        sight.found = true;
        MoreGains(sums, gain);
    }
    PaintFaces(views, depths, faceWeight, owner, gain, threads, mesh, filled, nullptr, sight, baking);
    FillGutter(filled, mesh, threads);
}

bool WriteTexturedObj(const QString& path, const TexturedMesh& mesh)
{
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QString material = base + QStringLiteral(".mtl");
    const QString picture = base + QStringLiteral("_0.jpg");
    const QImage atlas(mesh.atlas.data(), mesh.atlasSize, mesh.atlasSize, mesh.atlasSize * 3, QImage::Format_RGB888);
    if (mesh.atlasSize <= 0 || !atlas.save(info.dir().filePath(picture), "JPG", 92))
        return false;
    QFile mtl(info.dir().filePath(material));
    if (!mtl.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    mtl.write(QStringLiteral("newmtl Material_0\nKa 1 1 1\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\nmap_Kd %1\n").arg(picture).toUtf8());
    if (!mtl.flush())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out.setRealNumberPrecision(8);
    out << "# textured mesh\nmtllib " << material << '\n';
    for (const auto& p : mesh.positions)
        out << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    for (const auto& uv : mesh.uvs)
        out << "vt " << uv[0] << ' ' << uv[1] << '\n';
    out << "usemtl Material_0\n";
    for (const auto& f : mesh.faces)
        out << "f " << f[0] + 1 << '/' << f[0] + 1 << ' ' << f[1] + 1 << '/' << f[1] + 1 << ' ' << f[2] + 1 << '/'
            << f[2] + 1 << '\n';
    out.flush();
    return out.status() == QTextStream::Ok;
}

double VisibleTexels(const std::vector<StereoView>& views, const SurfaceMesh& mesh)
{
    double texels = 0;
    for (const auto& f : mesh.faces) {
        if (f[0] >= mesh.vertices.size() || f[1] >= mesh.vertices.size() || f[2] >= mesh.vertices.size())
            continue;
        const Vec3& a = mesh.vertices[f[0]];
        const Vec3& b = mesh.vertices[f[1]];
        const Vec3& c = mesh.vertices[f[2]];
        const Vec3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const Vec3 n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const std::array<float, 3> centre{static_cast<float>((a[0] + b[0] + c[0]) / 3),
                                          static_cast<float>((a[1] + b[1] + c[1]) / 3),
                                          static_cast<float>((a[2] + b[2] + c[2]) / 3)};
        double largest = 0;
        for (const StereoView& view : views) {
            const Vec3 p = InCamera(view, centre);
            if (!(p[2] > 1e-9))
                continue;
            const double x = view.fx * p[0] / p[2] + view.cx, y = view.fy * p[1] / p[2] + view.cy;
            if (!(x >= 0 && x < view.width && y >= 0 && y < view.height))
                continue;
            // Half the cross product's length along the line of sight, over the depth squared.
            const Vec3 eye = view.Centre();
            const Vec3 sight{centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
            const double distance = std::sqrt(sight[0] * sight[0] + sight[1] * sight[1] + sight[2] * sight[2]);
            const double facing = -(n[0] * sight[0] + n[1] * sight[1] + n[2] * sight[2]) / distance;
            if (facing > 0)
                largest = std::max(largest, 0.5 * facing * view.fx * view.fy / (distance * distance));
        }
        if (std::isfinite(largest))
            texels += largest;
    }
    return texels;
}

int AtlasSizeFor(double texels, int largest)
{
    int size = 256;
    while (size < largest && static_cast<double>(size) * size < 4 * texels)
        size *= 2;
    return std::min(size, std::max(largest, 16));
}

} // namespace LocalEngines
