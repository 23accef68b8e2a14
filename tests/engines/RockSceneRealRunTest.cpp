// A textured rock small on a checker floor ten metres wide, photographed from all around by 18
// hand-held views: Best makes a model where Draft does, close to the true surface.

#include "tests/engines/PartsScene.h"

using namespace PartsScene;

namespace {

// An ellipsoid: centre, its axes' directions (columns) and half-lengths.
struct Ellipsoid
{
    V3 centre;
    Eigen::Matrix3d axes;
    V3 half;

    V3 Local(const V3& p) const { return (axes.transpose() * (p - centre)).cwiseQuotient(half); }
    void Cast(const V3& o, const V3& d, int part, Hit& hit) const
    {
        const V3 lo = Local(o), ld = (axes.transpose() * d).cwiseQuotient(half);
        const double a = ld.squaredNorm(), b = lo.dot(ld), c = lo.squaredNorm() - 1, disc = b * b - a * c;
        if (disc <= 0)
            return;
        const double t = (-b - std::sqrt(disc)) / a;
        const V3 at = lo + t * ld;
        Take(hit, t, part, (axes * at.cwiseQuotient(half)).normalized());
    }
    // Distance to its surface, to first order: the level over its gradient.
    double Signed(const V3& p) const
    {
        const V3 l = Local(p);
        const double level = l.norm();
        if (level < 1e-12)
            return -half.minCoeff();
        const V3 gradient = axes * (l / level).cwiseQuotient(half);
        return (level - 1) / gradient.norm();
    }
    bool Inside(const V3& p) const { return Local(p).squaredNorm() < 1 - 1e-9; }
    // A place on it spread evenly over its area, by rejection from the unit sphere.
    V3 OnSurface(std::mt19937& random) const
    {
        std::uniform_real_distribution<double> unit(0, 1);
        for (;;) {
            const double z = 2 * unit(random) - 1, a = 2 * M_PI * unit(random), r = std::sqrt(1 - z * z);
            const V3 s(r * std::cos(a), r * std::sin(a), z);
            // The map from the sphere stretches its area by |s / half| times the axes' product:
            // taken with that against its most.
            if (unit(random) <= s.cwiseQuotient(half).norm() * half.minCoeff())
                return centre + axes * s.cwiseProduct(half);
        }
    }
    double Area() const
    {
        const double p = 1.6075, a = half.x(), b = half.y(), c = half.z();
        return 4 * M_PI * std::pow((std::pow(a * b, p) + std::pow(a * c, p) + std::pow(b * c, p)) / 3, 1 / p);
    }
};

// The rock: three ellipsoids grown into one another, mottled stone; the floor a checker of
// half-metre squares ten metres wide.
namespace Rock {
const std::vector<Ellipsoid>& Shape()
{
    static const std::vector<Ellipsoid> lumps = [] {
        auto turned = [](double about, double tilt) {
            return Eigen::Matrix3d(Eigen::AngleAxisd(about, V3::UnitZ()) * Eigen::AngleAxisd(tilt, V3::UnitX()));
        };
        return std::vector<Ellipsoid>{{V3(0, 0, 0.16), turned(0.3, 0.1), V3(0.36, 0.26, 0.24)},
                                      {V3(0.17, 0.1, 0.24), turned(1.1, -0.35), V3(0.2, 0.15, 0.17)},
                                      {V3(-0.2, -0.06, 0.13), turned(-0.7, 0.25), V3(0.19, 0.17, 0.13)}};
    }();
    return lumps;
}

Hit Cast(const V3& o, const V3& d)
{
    Hit hit;
    if (d.z() < 0 && o.z() > 0) {
        const double t = -o.z() / d.z();
        if (std::abs(o.x() + t * d.x()) <= 5 && std::abs(o.y() + t * d.y()) <= 5)
            Take(hit, t, 0, V3::UnitZ());
    }
    const auto& lumps = Shape();
    for (std::size_t k = 0; k < lumps.size(); ++k)
        lumps[k].Cast(o, d, 1 + static_cast<int>(k), hit);
    return hit;
}

V3 Albedo(int part, const V3& p)
{
    if (part == 0) {
        const bool dark = (static_cast<long long>(std::floor(p.x() / 0.5)) + static_cast<long long>(std::floor(p.y() / 0.5))) % 2 != 0;
        const double grain = 0.6 + 0.4 * Noise(V3(p.x(), p.y(), 0.5) * 25);
        return (dark ? 0.18 : 0.8) * grain * V3(0.9, 0.9, 0.88);
    }
    const double v = 0.4 * Noise(p * 11 + V3(3, 1, 4)) + 0.35 * Noise(p * 31 + V3(1, 5, 9)) + 0.25 * Noise(p * 83);
    return (0.15 + 0.8 * std::clamp(0.5 + 2.0 * (v - 0.5), 0.0, 1.0)) * V3(0.62, 0.58, 0.52);
}

double Signed(const V3& p)
{
    double d = INFINITY;
    for (const Ellipsoid& lump : Shape())
        d = std::min(d, lump.Signed(p));
    return d;
}

void Sample(Scene& scene)
{
    const auto& lumps = Shape();
    std::mt19937 random(6);
    const double perArea = 60000;
    double total = 0;
    for (std::size_t k = 0; k < lumps.size(); ++k) {
        const int count = static_cast<int>(lumps[k].Area() * perArea);
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            const V3 p = lumps[k].OnSurface(random);
            bool inside = p.z() <= 0;
            for (std::size_t other = 0; other < lumps.size() && !inside; ++other)
                inside = other != k && lumps[other].Inside(p);
            if (inside)
                continue;
            scene.samples.push_back(p);
            scene.sampleParts.push_back(1 + static_cast<int>(k));
            ++kept;
        }
        total += lumps[k].Area() * kept / std::max(count, 1);
    }
    scene.area = total;
}
} // namespace Rock

Scene RockScene()
{
    Scene scene{"rock", V3(0, 0, 0.15), std::sqrt(0.8 * 0.8 + 0.6 * 0.6 + 0.4 * 0.4), 0, Rock::Cast, Rock::Albedo,
                [](const V3& p) { return std::abs(Rock::Signed(p)); },
                [](const V3& p) { return std::abs(Rock::Signed(p)) < 0.01 && p.z() > 0.03; }, {}, {}, 0, 0};
    Rock::Sample(scene);
    return scene;
}

// 18 views by hand once round the rock, up and down between two heights, and two held out.
std::unique_ptr<Reconstructed> ReconstructRock()
{
    const Scene scene = RockScene();
    std::mt19937 random(SceneSeed(43));
    std::vector<Camera> cameras, held;
    for (int k = 0; k < 18; ++k)
        cameras.push_back(HandHeld(scene, 2 * M_PI * k / 18, k % 2 ? 0.62 : 0.38, 2.0, random));
    for (int h = 0; h < 2; ++h)
        held.push_back(RayCaster::LookAt(scene.target, 2 * M_PI * (9 * h + 4.5) / 18, 0.5, 2.0, 640, 480));
    return Reconstruct(scene, cameras, held, 16);
}

class LocalEnginesRockScene : public SceneSuite<ReconstructRock>
{
};

} // namespace

MW_SCENE_GOALS(LocalEnginesRockScene)
