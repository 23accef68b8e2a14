#pragma once
// Pictures of cells at the levels the renderer chooses against full resolution, on the GL test
// fixtures: shared by the level-of-detail tests.
#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "tests/graphics/system/GLFixtures.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tgs_test {

using Cells = std::vector<KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode>>;
using Picture = Quarvel::Dorimund::Common::ZVImageT<Quarvel::Dorimund::Common::ZVRGBA>;

inline int ChannelGap(const Quarvel::Dorimund::Common::ZVRGBA& a, const Quarvel::Dorimund::Common::ZVRGBA& b)
{
    return std::max({std::abs(int(a.r) - int(b.r)), std::abs(int(a.g) - int(b.g)), std::abs(int(a.b) - int(b.b))});
}

// A square picture from `distance` along a slanted axis towards the origin, and the triangles
// drawn for it.
inline Picture SlantedShot(Zenthor::Graphics::TGSController& tgs, Zenthor::Graphics::OffscreenRenderer& renderer,
                           int size, double distance, std::uint64_t& triangles)
{
    const Zenthor::Objects::Vector3<float> axis = Zenthor::Objects::Vector3<float>(0.3f, 0.4f, 1.0f).normalize();
    AimSquareShot(renderer, size, axis * float(distance), axis * -1.0f, Zenthor::Objects::Vector3<float>(0, 1, 0));
    Picture image(size, size, true);
    const std::uint64_t before = tgs.virtualDevice()->TrianglesDrawn();
    EXPECT_TRUE(renderer.SaveScreen(image));
    triangles = tgs.virtualDevice()->TrianglesDrawn() - before;
    return image;
}

inline void ForceFullResolution(const Cells& cells, bool on)
{
    for (auto& cell : cells)
        cell->ForceUseBestLOD(on);
}

// The cells at the chosen levels, at full resolution and hidden, from one place; the triangles
// of the cells in the first two, the pixels either covers, and those where the two differ by
// more than a small tolerance.
struct LevelPictures {
    Picture chosen, full, empty;
    double chosenTriangles = 0, fullTriangles = 0;
    long covered = 0, differing = 0;

    bool CoveredAt(const Picture& picture, int x, int y) const { return ChannelGap(picture(x, y), empty(x, y)) > 0; }
};

inline LevelPictures PictureLevels(Zenthor::Graphics::TGSController& tgs, Zenthor::Graphics::OffscreenRenderer& renderer,
                                   const Cells& cells, int size, double distance)
{
    LevelPictures p;
    std::uint64_t chosen = 0, full = 0, empty = 0;
    p.chosen = SlantedShot(tgs, renderer, size, distance, chosen);
    ForceFullResolution(cells, true);
    p.full = SlantedShot(tgs, renderer, size, distance, full);
    ForceFullResolution(cells, false);
    for (auto& cell : cells)
        tgs.mainScene()->hideNode(cell.get(), Zenthor::Graphics::Models);
    tgs.mainScene()->syncChanges();
    p.empty = SlantedShot(tgs, renderer, size, distance, empty);
    for (auto& cell : cells)
        tgs.mainScene()->showNode(cell.get(), Zenthor::Graphics::Models);
    tgs.mainScene()->syncChanges();
    p.chosenTriangles = double(chosen - empty);
    p.fullTriangles = double(full - empty);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            if (p.CoveredAt(p.full, x, y) || p.CoveredAt(p.chosen, x, y))
                ++p.covered;
            p.differing += ChannelGap(p.chosen(x, y), p.full(x, y)) > 8;
        }
    return p;
}

} // namespace tgs_test
