// Levels of detail on Mesa's software renderer: a sphere of six cells, each with coarser levels
// beside its full resolution, drawn at the levels the renderer chooses looks as it does at full
// resolution, with no more than about two triangles a pixel it covers.
#include <gtest/gtest.h>

#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "platform/kvx/graphics/SurfaceClosure.h"
#include "tests/graphics/system/LevelPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;
using Quarvel::Dorimund::Common::ZVImageT;
using Quarvel::Dorimund::Common::ZVRGBA;
using Zenthor::Objects::Vector3;

namespace {

const int kSize = 256;

// One face of a cube blown up onto the unit sphere as an n x n grid, normals outward.
AutoPtr<ZvmSimpleMesh> spherePatch(int face, int n)
{
    std::vector<float> p, normals;
    std::vector<unsigned> idx;
    const int axis = face % 3;
    const float sign = face < 3 ? 1.0f : -1.0f;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // Exact on the edges and summed in one order, so neighbouring faces share their edges.
            const double u = double(2 * i - n) / n, v = double(2 * j - n) / n;
            double q[3];
            q[axis] = sign;
            q[(axis + 1) % 3] = sign * u;
            q[(axis + 2) % 3] = v;
            double squares[3] = {q[0] * q[0], q[1] * q[1], q[2] * q[2]};
            std::sort(squares, squares + 3);
            const double l = std::sqrt(squares[0] + squares[1] + squares[2]);
            for (int k = 0; k < 3; ++k) {
                p.push_back(float(q[k] / l));
                normals.push_back(float(q[k] / l));
            }
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const unsigned a = unsigned(j * (n + 1) + i), b = a + 1, c = a + unsigned(n) + 2, d = a + unsigned(n) + 1;
            idx.insert(idx.end(), {a, b, c, a, c, d});
        }
    return ZvmSimpleMesh::fromBuffers<unsigned>(int(p.size() / 3), p.data(), normals.data(), nullptr, nullptr,
                                                int(idx.size()), idx.data());
}

struct LevelOfDetailGLTest : ::testing::Test {
    TGSController tgs;
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;

    void SetUp() override
    {
        MW_REQUIRE_GL_CORE(tgs);
        // Grids of 2, 5, 10 and 20 squares a side, a blocky sphere up to a smooth one, then level 6
        // with the 12 * 4^6 triangles a package's level 6 holds, and the finest with more.
        ZvmMaterial material(Zenthor::Objects::Color4(0.8f, 0.7f, 0.5f, 1.0f));
        const int squares[][2] = {{2, 2}, {3, 5}, {4, 10}, {5, 20}, {6, 157}, {15, 200}};
        for (int face = 0; face < 6; ++face) {
            AutoPtr<ZvmSubRenderNode> cell(new ZvmSubRenderNode);
            for (const auto& level : squares)
                cell->AddLodMesh(spherePatch(face, level[1]), level[0]);
            cell->EffectInst(material.effectInstance());
            tgs.mainScene()->addSceneItem(cell.get(), Models);
            cells.push_back(cell);
        }
        tgs.mainScene()->syncChanges();
    }
    void TearDown() override
    {
        cells.clear();
        tgs.Terminate();
    }

    ZVImageT<ZVRGBA> shot(OffscreenRenderer& renderer, double distance, std::uint64_t& triangles)
    {
        return tgs_test::SlantedShot(tgs, renderer, kSize, distance, triangles);
    }
    void forceFullResolution(bool on) { tgs_test::ForceFullResolution(cells, on); }
    // Tells the cells that their finest meshes close one surface (as a load does), or nothing.
    void closeSurface(bool on)
    {
        std::vector<KVX::Graphics::CellSeams> seams;
        std::vector<KVX::Graphics::SurfaceClosure::Member> members;
        for (auto& cell : cells)
            seams.push_back(KVX::Graphics::MeasureSeams(*cell->LodMesh(15)));
        for (std::size_t i = 0; i < cells.size(); ++i)
            members.push_back({cells[i].get(), cells[i]->LodMesh(15), &seams[i]});
        AutoPtr<KVX::Graphics::SurfaceClosure> closure(on ? KVX::Graphics::SurfaceClosure::Close(members) : nullptr);
        ASSERT_TRUE(closure || !on);
        for (auto& cell : cells)
            cell->Closure(closure);
    }
};

} // namespace

TEST_F(LevelOfDetailGLTest, ChosenLevelsLookLikeFullResolutionWithAtMostTwoTrianglesAPixel)
{
    std::unique_ptr<OffscreenRenderer> renderer(
        dynamic_cast<OffscreenRenderer*>(tgs.getOffscreenRenderer(tgs.mainScene())));
    ASSERT_TRUE(renderer);
    // Framed: the sphere fills about two thirds of the picture's height; then farther off.
    for (double distance : {3.5, 8.0}) {
        const tgs_test::LevelPictures p = tgs_test::PictureLevels(tgs, *renderer, cells, kSize, distance);
        ASSERT_GT(p.covered, kSize * kSize / 40) << distance;
        EXPECT_GT(p.fullTriangles, 4.0 * double(p.covered)) << distance;
        EXPECT_LE(p.chosenTriangles, 2.0 * double(p.covered))
            << distance << ": " << p.chosenTriangles << " triangles over " << p.covered << " pixels";
        EXPECT_GT(p.chosenTriangles, 0.0) << distance;
        // Within a pixel's error: what differs lies along the outline, at most 1 % of the picture.
        EXPECT_LE(double(p.differing), 0.01 * kSize * kSize)
            << distance << ": " << p.differing << " pixels differ, " << p.covered << " covered";
    }
}

TEST_F(LevelOfDetailGLTest, ClosedSphereLeavesOutCellsFacingAwayAndLooksTheSame)
{
    std::unique_ptr<OffscreenRenderer> renderer(
        dynamic_cast<OffscreenRenderer*>(tgs.getOffscreenRenderer(tgs.mainScene())));
    ASSERT_TRUE(renderer);
    for (double distance : {3.5, 8.0})
        for (bool full : {false, true}) {
            forceFullResolution(full);
            std::uint64_t openTriangles = 0, closedTriangles = 0;
            closeSurface(false);
            const ZVImageT<ZVRGBA> open = shot(*renderer, distance, openTriangles);
            closeSurface(true);
            const ZVImageT<ZVRGBA> closed = shot(*renderer, distance, closedTriangles);
            // Farther off, the face opposite the eye (a sixth of the sphere) faces wholly away
            // and is left out; near, the sphere about it reaches round to the eye's side.
            if (distance > 5.0)
                EXPECT_LT(double(closedTriangles), double(openTriangles) * 0.9) << distance << (full ? " full" : "");
            else
                EXPECT_LE(closedTriangles, openTriangles) << distance << (full ? " full" : "");
            long differing = 0;
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                    differing += tgs_test::ChannelGap(open(x, y), closed(x, y)) > 0;
            EXPECT_EQ(differing, 0) << distance << (full ? " full" : "");
        }
    forceFullResolution(false);
    closeSurface(false);
}
