// The bake's choice of views where a thin wall's two sides lie close behind one another, beside
// a nearer part's edge, and where a view sees a highlight; the same atlas on any number of threads.

#include "engines/DenseStereo.h"
#include "engines/SurfaceFromPoints.h"
#include "engines/TextureAtlas.h"
#include "engines/Vec3.h"
#include "tests/engines/StereoCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace LocalEngines {
namespace {

StereoView Camera(const Vec3& eye, const Vec3& target, int size, double focal, std::uint8_t red, std::uint8_t blue)
{
    StereoView view = StereoCamera::Towards(eye, target, size, size, focal, {0, 1, 0});
    view.rgb.assign(static_cast<std::size_t>(size) * size * 3, 0);
    for (std::size_t i = 0; i < view.rgb.size(); i += 3) {
        view.rgb[i] = red;
        view.rgb[i + 2] = blue;
    }
    return view;
}

// The floor from -1 to 1 in x and y (z = 0) and a card over it, from (x0, y0) to (x1, y1) at height z.
SurfaceMesh FloorWithCard(double x0, double y0, double x1, double y1, double z)
{
    SurfaceMesh scene;
    for (const auto& corner : {std::array<double, 3>{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0},
                               {x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}})
        scene.vertices.push_back({corner[0], corner[1], corner[2]});
    scene.faces = {{0, 1, 3}, {1, 2, 3}, {4, 5, 6}, {4, 6, 7}};
    return scene;
}

// The texel of a place on the floor (z = 0), or null where no face of the floor holds it.
const std::uint8_t* FloorTexel(const TexturedMesh& textured, double x, double y)
{
    const int size = textured.atlasSize;
    for (const auto& f : textured.faces) {
        const auto &a = textured.positions[f[0]], &b = textured.positions[f[1]], &c = textured.positions[f[2]];
        if (a[2] != 0 || b[2] != 0 || c[2] != 0)
            continue;
        const double area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
        const double w1 = ((x - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (y - a[1])) / area;
        const double w2 = ((b[0] - a[0]) * (y - a[1]) - (x - a[0]) * (b[1] - a[1])) / area;
        if (w1 < 0 || w2 < 0 || w1 + w2 > 1)
            continue;
        double uv[2];
        for (int k = 0; k < 2; ++k)
            uv[k] = (1 - w1 - w2) * textured.uvs[f[0]][k] + w1 * textured.uvs[f[1]][k] + w2 * textured.uvs[f[2]][k];
        const int u = std::clamp(int(uv[0] * size), 0, size - 1), v = std::clamp(int((1 - uv[1]) * size), 0, size - 1);
        return &textured.atlas[(static_cast<std::size_t>(v) * size + u) * 3];
    }
    return nullptr;
}

// A wall 0.03 thick (two squares, one above the other) photographed straight from above
// (all red) and from below (all blue), 5 away with sharp photos: a pixel there spans 0.006,
// so each side lies five pixels' span behind the other. Each side takes only the colour of
// the photo that sees it.
TEST(TextureBake, EachSideOfAThinWallTakesOnlyTheViewsThatSeeIt)
{
    SurfaceMesh wall;
    const double gap = 0.03;
    for (double z : {0.0, gap})
        for (const auto& corner : {std::array<double, 2>{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}})
            wall.vertices.push_back({corner[0], corner[1], z});
    wall.faces = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}};
    TexturedMesh textured;
    ASSERT_TRUE(UnwrapMesh(wall, 128, textured));
    const std::vector<StereoView> views = {Camera({0, 0, 5 + gap}, {0, 0, 0}, 240, 800, 250, 0),
                                           Camera({0, 0, -5}, {0, 0, gap}, 240, 800, 0, 250)};
    BakeTexture(views, textured, 2);
    // The texels at the faces' centres.
    for (const auto& f : textured.faces) {
        const bool top = textured.positions[f[0]][2] > gap / 2;
        const double u = (textured.uvs[f[0]][0] + textured.uvs[f[1]][0] + textured.uvs[f[2]][0]) / 3;
        const double v = (textured.uvs[f[0]][1] + textured.uvs[f[1]][1] + textured.uvs[f[2]][1]) / 3;
        const int x = std::clamp(int(u * 128), 0, 127), y = std::clamp(int((1 - v) * 128), 0, 127);
        const std::uint8_t* texel = &textured.atlas[(static_cast<std::size_t>(y) * 128 + x) * 3];
        SCOPED_TRACE(top ? "top" : "bottom");
        EXPECT_NEAR(texel[0], top ? 250 : 0, 3);
        EXPECT_NEAR(texel[2], top ? 0 : 250, 3);
    }
}

// A floor with a card 0.5 above its left half, photographed from straight above (all red) and
// from aside (all green, as light as the red): beside the card's edge in the photo from above
// the floor takes only the other photo's colour; farther from the edge both blend.
TEST(TextureBake, BesideANearerPartsEdgeTheFloorTakesOnlyTheViewsClearOfIt)
{
    const SurfaceMesh scene = FloorWithCard(-1, -1, 0, 1, 0.5);
    const int size = 1024;
    TexturedMesh textured;
    ASSERT_TRUE(UnwrapMesh(scene, size, textured));
    std::vector<StereoView> views = {Camera({0, 0, 5}, {0, 0, 0}, 240, 800, 250, 0),
                                     Camera({1.5, 0, 5}, {0.3, 0, 0}, 240, 800, 0, 0)};
    for (std::size_t i = 1; i < views[1].rgb.size(); i += 3)
        views[1].rgb[i] = 127;
    BakeTexture(views, textured, 2);
    // A pixel from above spans 0.00625 of the floor: the first place a pixel beside the card's
    // edge, the second forty.
    const std::uint8_t* beside = FloorTexel(textured, 0.006, 0.3);
    const std::uint8_t* clear = FloorTexel(textured, 0.25, 0.3);
    ASSERT_TRUE(beside && clear);
    EXPECT_LE(beside[0], 3);
    EXPECT_NEAR(beside[1], 127, 4);
    EXPECT_GT(clear[0], 60);
    EXPECT_GT(clear[1], 30);
}

// A grey floor (100) photographed from above by five views around the vertical. One view sees
// a highlight (250) over the floor's left side, another a sheen half again as bright (150) over
// its right side: the highlight is left out, the sheen blends in with the others.
TEST(TextureBake, AHighlightIsLeftOutAndASheenBlendsIn)
{
    SurfaceMesh floor;
    for (const auto& corner : {std::array<double, 2>{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
        floor.vertices.push_back({corner[0], corner[1], 0});
    floor.faces = {{0, 1, 3}, {1, 2, 3}};
    TexturedMesh textured;
    ASSERT_TRUE(UnwrapMesh(floor, 256, textured));
    std::vector<StereoView> views;
    for (const auto& eye : {std::array<double, 2>{0, 0}, {0.3, 0.3}, {-0.3, 0.3}, {0.3, -0.3}, {-0.3, -0.3}})
        views.push_back(Camera({eye[0], eye[1], 5}, {0, 0, 0}, 240, 400, 100, 100));
    // Each pixel of the two views by the place of the floor it shows.
    const auto paint = [](StereoView& view, bool left, std::uint8_t value) {
        const Vec3 eye = view.Centre();
        for (int py = 0; py < view.height; ++py)
            for (int px = 0; px < view.width; ++px) {
                const double c[3] = {(px + 0.5 - view.cx) / view.fx, (py + 0.5 - view.cy) / view.fy, 1};
                double d[3];
                for (int k = 0; k < 3; ++k)
                    d[k] = view.R[k] * c[0] + view.R[3 + k] * c[1] + view.R[6 + k] * c[2];
                const double x = eye[0] - eye[2] / d[2] * d[0];
                if (left ? x < -0.4 : x > 0.4)
                    std::fill_n(&view.rgb[(static_cast<std::size_t>(py) * view.width + px) * 3], 3, value);
            }
    };
    for (StereoView& view : views)
        for (std::size_t i = 1; i < view.rgb.size(); i += 3)
            view.rgb[i] = 100;
    paint(views[1], true, 250);
    paint(views[2], false, 150);
    BakeTexture(views, textured, 2);
    const std::uint8_t* highlight = FloorTexel(textured, -0.7, 0.1);
    const std::uint8_t* middle = FloorTexel(textured, 0, 0.1);
    const std::uint8_t* sheen = FloorTexel(textured, 0.7, 0.1);
    ASSERT_TRUE(highlight && middle && sheen);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(highlight[k], 100, 3) << "channel " << k;
        EXPECT_NEAR(middle[k], 100, 3) << "channel " << k;
        EXPECT_GE(sheen[k], 104) << "channel " << k;
        EXPECT_LE(sheen[k], 125) << "channel " << k;
    }
}

// A floor with a card above it, photographed by a ring of views each at its own exposure, some
// not seeing the card at all, and by more views than a face's seen views are kept for: the
// atlas, its gutters included, comes out the same on one thread as on several.
TEST(TextureBake, TheAtlasIsTheSameOnAnyNumberOfThreads)
{
    const SurfaceMesh scene = FloorWithCard(-0.6, -0.4, 0.2, 0.5, 0.4);
    for (const int count : {7, 70}) {
        SCOPED_TRACE(count);
        std::vector<StereoView> views;
        for (int v = 0; v < count; ++v) {
            const double turn = 2 * M_PI * v / count, away = v % 3 == 0 ? 2.5 : 1.0;
            // Every third view looks past the card's side of the floor.
            const Vec3 target{v % 3 == 0 ? 0.9 : 0.0, 0, 0};
            StereoView view = Camera({away * std::cos(turn), away * std::sin(turn), 4}, target, 120, 300, 0, 0);
            for (int py = 0; py < view.height; ++py)
                for (int px = 0; px < view.width; ++px) {
                    std::uint8_t* rgb = &view.rgb[(static_cast<std::size_t>(py) * view.width + px) * 3];
                    const double exposure = 0.7 + 0.05 * (v % 7);
                    rgb[0] = static_cast<std::uint8_t>(exposure * (60 + (px * 7 + py * 3) % 150));
                    rgb[1] = static_cast<std::uint8_t>(exposure * (40 + (px * py) % 170));
                    rgb[2] = static_cast<std::uint8_t>(exposure * (90 + v * 11 % 100));
                }
            views.push_back(view);
        }
        std::vector<std::vector<std::uint8_t>> atlases;
        for (const int threads : {1, 2, 4}) {
            TexturedMesh textured;
            ASSERT_TRUE(UnwrapMesh(scene, 256, textured));
            BakeTexture(views, textured, threads);
            atlases.push_back(textured.atlas);
        }
        ASSERT_GT(std::count_if(atlases[0].begin(), atlases[0].end(), [](std::uint8_t c) { return c != 0; }), 10000);
        EXPECT_TRUE(atlases[1] == atlases[0]);
        EXPECT_TRUE(atlases[2] == atlases[0]);
    }
}

} // namespace
} // namespace LocalEngines
