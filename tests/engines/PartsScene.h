#pragma once
// Scenes of objects on floors for the real-run tests, each photographed by the test's own ray
// caster in a sun that casts shadows, calibrated through the real structure-from-motion program,
// reconstructed once at Best and once at Draft for all the tests on it, and judged against its
// true surface: what a scene holds, how it is photographed and reconstructed, and the goals both
// qualities meet.

#include "tests/OutsideJudge.h"
#include "tests/engines/EngineRun.h"
#include "tests/engines/RayCaster.h"
#include "tests/engines/SceneMeasures.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace PartsScene {

using RayCaster::Camera;
using RayCaster::Hit;
using RayCaster::Noise;
using RayCaster::Take;
using SceneMeasures::HeldOut;
using V3 = Eigen::Vector3d;

const V3 kSun = V3(0.5, -0.35, 0.79).normalized();

// A scene: what a ray meets (part 0 the floor z = 0, above: the object's parts, -1 nothing), the
// colour of a place of a part, the object's true surface and its samples, spread by area over
// its parts (each sample's part beside it), and the camera path.
struct Scene
{
    const char* name;
    V3 target;
    double diagonal;
    double area; // of the object's surface the samples cover
    std::function<Hit(const V3&, const V3&)> cast;
    std::function<V3(int, const V3&)> albedo;
    std::function<double(const V3&)> distance;
    std::function<bool(const V3&)> onCurved; // on a curved or thin part, away from the others
    std::vector<V3> samples;
    std::vector<int> sampleParts;
    int thinParts = 0; // parts 2 .. thinParts + 1 are thin and judged one by one
    int genus = 0; // of the thin parts' frame
};

inline V3 Shade(const Scene& scene, const V3& eye, const V3& d, bool& seen)
{
    const Hit hit = scene.cast(eye, d);
    seen = hit.part > 0;
    if (hit.part < 0)
        return V3(0.6, 0.72, 0.9) * (0.85 + 0.15 * std::max(d.z(), 0.0));
    const V3 p = eye + hit.t * d;
    const V3 n = hit.normal.dot(d) > 0 ? V3(-hit.normal) : hit.normal;
    const double facing = n.dot(kSun);
    const bool lit = facing > 0 && scene.cast(p + 1e-6 * n, kSun).part < 0;
    // Sky light from above, sunlight where the sun reaches.
    return scene.albedo(hit.part, p) * (0.25 + 0.15 * std::max(n.z(), 0.0) + (lit ? 0.65 * facing : 0.0));
}

// A hand-held camera at about the azimuth, elevation and distance, its aim off by a little and
// rolled by up to 4 degrees.
inline Camera HandHeld(const Scene& scene, double azimuth, double elevation, double distance, std::mt19937& random)
{
    std::normal_distribution<double> jitter(0, 1);
    std::uniform_real_distribution<double> roll(-4 * M_PI / 180, 4 * M_PI / 180);
    const V3 aim = scene.target + 0.02 * V3(jitter(random), jitter(random), jitter(random));
    Camera camera = RayCaster::LookAt(aim, azimuth + 0.02 * jitter(random), elevation + 0.02 * jitter(random),
                                      distance * (1 + 0.03 * jitter(random)), 640, 480);
    camera.R = Eigen::AngleAxisd(roll(random), V3::UnitZ()).toRotationMatrix() * camera.R;
    return camera;
}

// One reconstruction of a scene: the engine's exit code and output, its time, and the mesh
// brought into the scene with its texture.
struct Made
{
    int code = -1;
    QByteArray output;
    double seconds = 0;
    EngineRun::TexturedMesh mesh;
    QImage texture;
    SceneMeasures::Judged judged;
    SceneMeasures::KeptPoints kept;
    SceneMeasures::FloorLevel floor;
};

// A scene photographed, calibrated and reconstructed at Best and Draft, once for all the tests
// on it.
struct Reconstructed
{
    Scene scene;
    std::vector<V3> seen;    // the samples three photos see
    std::vector<int> seenParts;
    std::vector<HeldOut> held;
    std::map<int, Made> made; // by quality
    double span = 0;          // two pixels' span on what the photos see
    QString failure;          // why there is nothing to judge
};

// The seed of the hand-held cameras' jitter: the one MW_SCENE_SEED names, `otherwise` unless given.
inline unsigned SceneSeed(unsigned otherwise)
{
    bool given = false;
    const int seed = qEnvironmentVariableIntValue("MW_SCENE_SEED", &given);
    const unsigned chosen = given ? static_cast<unsigned>(seed) : otherwise;
    std::cout << "[ measured ] seed " << chosen << "\n";
    return chosen;
}

inline SceneMeasures::Object ObjectOf(const Scene& scene)
{
    return {scene.distance, scene.onCurved, scene.diagonal, scene.area};
}

// Photographs the scene from the cameras, holds out the held-out ones, calibrates and
// reconstructs at both qualities in a folder of its own.
inline std::unique_ptr<Reconstructed> Reconstruct(Scene scene, const std::vector<Camera>& cameras, const std::vector<Camera>& heldOut,
                                           int leastPlaced)
{
    auto result = std::make_unique<Reconstructed>();
    result->scene = std::move(scene);
    const Scene& s = result->scene;
    auto shade = [&](const V3& eye, const V3& d, bool& seen) { return Shade(s, eye, d, seen); };
    QTemporaryDir folder;
    if (!folder.isValid()) {
        result->failure = "no temporary folder";
        return result;
    }
    const QDir run(folder.path());
    RayCaster::Walk walk(run);
    for (const Camera& camera : cameras) {
        if (!walk.Take(camera, shade)) {
            result->failure = "a photo cannot be written";
            return result;
        }
    }
    const QStringList& views = walk.views;
    const QMap<QString, V3>& truthOf = walk.truthOf;
    for (const Camera& camera : heldOut) {
        result->held.push_back({camera, QImage(), {}});
        result->held.back().photo = RayCaster::Photograph(camera, shade, &result->held.back().object);
    }
    const QString bin = QStringLiteral(MW_BINARY_DIR "/bin");
    QByteArray output;
    if (EngineRun::Calibrate(run, views, bin, &output) != 0) {
        result->failure = "the calibration failed: " + QString::fromUtf8(output);
        return result;
    }
    int placed = 0;
    const Eigen::Matrix4d align = EngineRun::AlignToTruth(run, truthOf, &placed);
    if (placed < leastPlaced) {
        result->failure = QStringLiteral("the calibration placed %1 of %2 photos").arg(placed).arg(cameras.size());
        return result;
    }
    auto reach = [&](const V3& eye, const V3& d) { return s.cast(eye, d).t; };
    const std::vector<V3> seen = SceneMeasures::SeenByThreePhotos(s.samples, cameras, reach);
    result->span = SceneMeasures::TwoPixelsSpan(cameras, reach, s.target);
    // The parts of the samples seen, found again by place.
    std::map<std::array<double, 3>, int> partOf;
    for (std::size_t i = 0; i < s.samples.size(); ++i)
        partOf[{s.samples[i].x(), s.samples[i].y(), s.samples[i].z()}] = s.sampleParts[i];
    result->seen = seen;
    for (const V3& p : seen)
        result->seenParts.push_back(partOf[{p.x(), p.y(), p.z()}]);
    for (const int quality : {8, 7}) {
        Made& made = result->made[quality];
        QElapsedTimer timer;
        timer.start();
        made.code = EngineRun::Reconstruct(run, quality, bin, &made.output);
        made.seconds = timer.elapsed() / 1000.0;
        if (qEnvironmentVariableIsSet("MW_SHOW_ENGINE"))
            std::cout << made.output.toStdString();
        std::cout << "[ measured ] " << s.name << (quality == 8 ? " Best" : " Draft") << ": exit code " << made.code << " after "
                  << made.seconds << " s\n";
        if (made.code != 0)
            continue;
        made.mesh = EngineRun::ReadTexturedMesh(run.filePath("temp/tex.obj"), align);
        made.texture = QImage(run.filePath("temp/tex_0.jpg"));
        made.judged = SceneMeasures::Judge(ObjectOf(s), made.mesh, seen);
        made.kept = SceneMeasures::KeptPointsOf(ObjectOf(s), run.filePath("temp/kept.bin"), align);
        SceneMeasures::PrintKeptPoints(s.name, quality == 8 ? " Best" : " Draft", made.kept);
        made.floor = SceneMeasures::MeasureFloor(ObjectOf(s), run, align);
        std::cout << "[ measured ] " << s.name << (quality == 8 ? " Best" : " Draft") << ": " << 100 * made.judged.within
                  << " % of the object within 1 %, " << made.judged.pieces << " piece(s), largest separate piece off the surface "
                  << 100 * made.judged.offPiece << " %, largest planar patch on a curved or thin part " << 100 * made.judged.coplanar
                  << " %, largest place off by 5 % " << 100 * made.judged.farOff << " %, the floor off its plane by 2 % "
                  << 100 * made.judged.floorOff << " % of the object's area\n";
    }
    return result;
}

inline const char* Named(int quality)
{
    return quality == 8 ? "Best" : "Draft";
}

// Both qualities made a mesh of their own photos: at Best at least 95 % of the object's area that
// three photos see lies within 1 % of its diagonal of the mesh, and Best is no worse than Draft;
// at both no separate piece of more than 0.5 % of the object's area off the true surface nor any
// place of it more than 5 % of the diagonal off, at Draft no more of the floor than that off its
// plane by 2 % of the diagonal (its border flat), no more
// than 1 % of it short of texels, no planar patch over 0.5 % of it on a curved or thin part, and
// the floor as written level with the cameras above it; where Best could not keep all its
// points, the object kept its own first.
inline void ExpectCloseAtBothQualities(const Reconstructed& r)
{
    ASSERT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
    for (const int quality : {8, 7}) {
        SCOPED_TRACE(Named(quality));
        const Made& made = r.made.at(quality);
        ASSERT_EQ(made.code, 0) << made.output.toStdString();
        ASSERT_GT(made.mesh.triangles.size(), 1000u);
        ASSERT_EQ(made.mesh.uvs.size(), made.mesh.vertices.size());
        EXPECT_LE(made.judged.offPiece, 0.005);
        EXPECT_LE(made.judged.farOff, 0.005);
        if (quality == 7) {
            EXPECT_LE(made.judged.floorOff, 0.005) << "the floor's border curled off its plane";
        }
        EXPECT_LE(made.judged.coplanar, 0.005);
        const double shortOfTexels = SceneMeasures::ObjectShareShortOfTexels(ObjectOf(r.scene), made.mesh);
        std::cout << "[ measured ] " << r.scene.name << " " << Named(quality) << ": " << 100 * shortOfTexels
                  << " % of the object's area short of texels\n";
        EXPECT_LE(shortOfTexels, 0.01);
        SceneMeasures::ExpectFloorLevel(made.floor, r.scene.name + std::string(" ") + Named(quality));
    }
    EXPECT_GE(r.made.at(8).judged.within, 0.95);
    SceneMeasures::ExpectBestNotBelowDraft(r.made.at(8).judged.within, r.made.at(7).judged.within);
    SceneMeasures::ExpectTheObjectKeptFirst(r.made.at(8).kept, r.made.at(7).kept, r.span);
}

// Seen from the held-out views, the textured surface at Best matches the photos over the
// object (24 dB), and covers it at both qualities.
inline void ExpectHeldOutViewsMatch(const Reconstructed& r)
{
    ASSERT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
    for (const int quality : {8, 7}) {
        SCOPED_TRACE(Named(quality));
        const Made& made = r.made.at(quality);
        ASSERT_EQ(made.code, 0);
        ASSERT_FALSE(made.texture.isNull());
        for (std::size_t h = 0; h < r.held.size(); ++h) {
            SCOPED_TRACE(h);
            int pixels = 0, covered = 0;
            const double psnr = SceneMeasures::HeldOutPsnr(r.held[h], made.mesh, made.texture, &pixels, &covered);
            std::cout << "[ measured ] " << r.scene.name << " " << Named(quality) << ", held-out view " << h << ": " << psnr
                      << " dB over " << pixels << " object pixels, " << covered << " covered\n";
            ASSERT_GT(pixels, 3000);
            EXPECT_GE(covered, 0.95 * pixels);
            if (quality == 8) {
                EXPECT_GE(psnr, 24.0);
            }
        }
    }
}

// A suite of tests on one scene, which `make` photographs and reconstructs once for all of them.
template <std::unique_ptr<Reconstructed> (*make)()>
class SceneSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EngineRun::PrepareRealRun("4");
        if (QFileInfo(QStringLiteral("/usr/bin/colmap")).isExecutable())
            made = make().release();
    }
    static void TearDownTestSuite()
    {
        delete made;
        made = nullptr;
    }
    void SetUp() override
    {
        if (!made)
            MW_SKIP_WITHOUT_JUDGE("/usr/bin/colmap");
    }
    static Reconstructed* made;
};
template <std::unique_ptr<Reconstructed> (*make)()>
Reconstructed* SceneSuite<make>::made = nullptr;

} // namespace PartsScene

// The goals every scene's suite is judged by: both qualities close to the true surface, Best no
// worse than Draft, and the held-out views matching their photos.
#define MW_SCENE_GOALS(Suite)                                                                      \
    TEST_F(Suite, BestIsCloseAndNoWorseThanDraft)                                                  \
    {                                                                                              \
        PartsScene::ExpectCloseAtBothQualities(*made);                                             \
    }                                                                                              \
    TEST_F(Suite, HeldOutViewsMatchThePhotos)                                                      \
    {                                                                                              \
        PartsScene::ExpectHeldOutViewsMatch(*made);                                                \
    }
