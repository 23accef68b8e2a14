// The bake's choice of views where a thin wall's two sides lie close behind one another.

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

} // namespace
} // namespace LocalEngines
