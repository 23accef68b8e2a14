// A package's reduced levels as the canvas draws them, on Mesa's software renderer: spheres of
// about two and one million faces written by the package writer in process, their cells drawn at
// the levels the renderer chooses. Framed small, its cells at their coarsest levels, the model
// draws at most about two triangles a pixel it covers, and looks as it does at full resolution.
// TBB, under the graphics headers, names a member emit: those headers come before Qt's.
#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "platform/kvx/graphics/SurfaceClosure.h"
#include "tests/graphics/system/LevelPictures.h"

#include "ConverterTestSupport.h"

#include "tools/converter/Conversion.h"
#include "tools/converter/ZVMWriter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;
using Quarvel::Dorimund::Common::ZVImageT;
using Quarvel::Dorimund::Common::ZVRGBA;
using Zenthor::Objects::Group;
using Zenthor::Objects::Model;
using Zenthor::Objects::Node;
using Zenthor::Objects::Vector3;

namespace {

const int kSize = 256;

AutoPtr<ZvmSimpleMesh> DisplayMesh(const Node& node)
{
    Zenthor::Objects::RawMesh& mesh = const_cast<Node&>(node).mesh;
    std::vector<float> positions, normals;
    for (std::size_t i = 0; i < mesh.positionsSize(); ++i) {
        const Vector3<float>& p = mesh.positionAt(i);
        positions.insert(positions.end(), {p.x, p.y, p.z});
        const Vector3<float> n = i < mesh.normalsSize() ? mesh.normalAt(i) : p;
        normals.insert(normals.end(), {n.x, n.y, n.z});
    }
    std::vector<unsigned> indices;
    for (std::size_t i = 0; i < mesh.indicesSize(); ++i)
        indices.push_back(mesh.indexAt(i));
    return ZvmSimpleMesh::fromBuffers<unsigned>(int(mesh.positionsSize()), positions.data(), normals.data(), nullptr,
                                                nullptr, int(indices.size()), indices.data());
}

struct ConverterLevelsGLTest : ::testing::TestWithParam<int> {
    TGSController tgs;
    QTemporaryDir dir;
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    std::vector<KVX::Graphics::CellSeams> seams;
    std::vector<std::map<int, AutoPtr<ZvmSimpleMesh>>> cellLevels; // each cell's meshes by level

    void SetUp() override
    {
        MW_REQUIRE_GL_CORE(tgs);
        ASSERT_TRUE(dir.isValid());
        // 12 * m^2 faces (1.9M, 1.0M), split into cells.
        std::unique_ptr<Model> model = convtest::SeamedSphereModel(GetParam());
        const std::string path = dir.path().toStdString() + "/sphere.zvm";
        ConversionContext context;
        ASSERT_TRUE(_ZVMWriter_().write(context, path, "", model.get()));
        model.reset();
        std::unique_ptr<Model> loaded = convtest::Load(path);
        ASSERT_TRUE(loaded);
        std::map<std::string, std::map<int, const Node*>> levels;
        for (Group* group : loaded->groups)
            if (const Node* node = dynamic_cast<Node*>(group))
                levels[std::string(node->address.id.getString())][node->lodLevel] = node;
        ASSERT_GE(levels.size(), 8u); // split into cells, with seams between them
        ZvmMaterial material(Zenthor::Objects::Color4(0.8f, 0.7f, 0.5f, 1.0f));
        for (const auto& cell : levels) {
            ASSERT_TRUE(cell.second.count(15));
            AutoPtr<ZvmSubRenderNode> node(new ZvmSubRenderNode);
            cellLevels.emplace_back();
            for (const auto& level : cell.second) {
                AutoPtr<ZvmSimpleMesh> mesh = DisplayMesh(*level.second);
                node->AddLodMesh(mesh.get(), level.first);
                cellLevels.back()[level.first] = mesh;
            }
            node->EffectInst(material.effectInstance());
            tgs.mainScene()->addSceneItem(node.get(), Models);
            cells.push_back(node);
        }
        for (auto& cell : cells)
            seams.push_back(KVX::Graphics::MeasureSeams(*cell->LodMesh(15)));
        SetUpClosure();
    }
    // The cells close one surface, as a load tells them: those facing away are left out.
    void SetUpClosure()
    {
        std::vector<KVX::Graphics::SurfaceClosure::Member> members;
        for (std::size_t i = 0; i < cells.size(); ++i)
            members.push_back({cells[i].get(), cells[i]->LodMesh(15), &seams[i]});
        AutoPtr<KVX::Graphics::SurfaceClosure> closure(KVX::Graphics::SurfaceClosure::Close(members));
        ASSERT_TRUE(closure);
        for (auto& cell : cells)
            cell->Closure(closure);
        tgs.mainScene()->syncChanges();
    }
    void TearDown() override
    {
        cells.clear();
        tgs.Terminate();
    }
};

} // namespace

TEST_P(ConverterLevelsGLTest, FramedSmallDrawsAtMostTwoTrianglesAPixelAndLooksLikeFullResolution)
{
    std::unique_ptr<OffscreenRenderer> renderer(
        dynamic_cast<OffscreenRenderer*>(tgs.getOffscreenRenderer(tgs.mainScene())));
    ASSERT_TRUE(renderer);
    // The sphere about a third, then a quarter of the picture across, as the canvas frames a
    // model small: its cells one or two hundred pixels each, drawn at their coarsest levels,
    // whose error is far under a pixel.
    for (double distance : {7.0, 9.0}) {
        const tgs_test::LevelPictures p = tgs_test::PictureLevels(tgs, *renderer, cells, kSize, distance);
        long holes = 0;
        for (int y = 1; y + 1 < kSize; ++y)
            for (int x = 1; x + 1 < kSize; ++x)
                // A pixel inside the full-resolution outline that shows the background is a crack.
                if (!p.CoveredAt(p.chosen, x, y) && p.CoveredAt(p.full, x, y) && p.CoveredAt(p.full, x - 1, y) &&
                    p.CoveredAt(p.full, x + 1, y) && p.CoveredAt(p.full, x, y - 1) && p.CoveredAt(p.full, x, y + 1))
                    ++holes;
        ASSERT_GT(p.covered, 1000) << distance;
        EXPECT_GT(p.fullTriangles, 20.0 * double(p.covered)) << distance;
        EXPECT_GT(p.chosenTriangles, 0.0) << distance;
        EXPECT_LE(p.chosenTriangles, 2.0 * double(p.covered))
            << distance << ": " << p.chosenTriangles << " triangles over " << p.covered << " pixels";
        EXPECT_LE(double(p.differing), 0.01 * kSize * kSize)
            << distance << ": " << p.differing << " pixels differ, " << p.covered << " covered";
        EXPECT_EQ(holes, 0) << distance;
    }
}

namespace {

// Pinholes: pixels of a picture that stand out from all four of their neighbours, each of which
// the surface covers, or show what lies behind it, where the full-resolution picture covers all
// nine round them.
long Pinholes(const tgs_test::LevelPictures& p, const tgs_test::Picture& shown)
{
    long holes = 0;
    for (int y = 1; y + 1 < kSize; ++y)
        for (int x = 1; x + 1 < kSize; ++x) {
            bool inside = true;
            for (int dy = -1; dy <= 1 && inside; ++dy)
                for (int dx = -1; dx <= 1 && inside; ++dx)
                    inside = p.CoveredAt(p.full, x + dx, y + dy);
            if (!inside)
                continue;
            const int near[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            bool alone = true;
            for (const auto& n : near)
                alone = alone && p.CoveredAt(shown, n[0], n[1]) && tgs_test::ChannelGap(shown(x, y), shown(n[0], n[1])) > 40;
            holes += (alone || !p.CoveredAt(shown, x, y)) ? 1 : 0;
        }
    return holes;
}

} // namespace

// The seams between cells stay closed at the levels chosen and with every cell at any one level,
// seen close enough that a seam's gap would span pixels.
TEST_P(ConverterLevelsGLTest, SeamsStayClosedAtEveryLevel)
{
    std::unique_ptr<OffscreenRenderer> renderer(
        dynamic_cast<OffscreenRenderer*>(tgs.getOffscreenRenderer(tgs.mainScene())));
    ASSERT_TRUE(renderer);
    std::set<int> held;
    for (const auto& cell : cellLevels)
        for (const auto& level : cell)
            held.insert(level.first);
    ASSERT_GE(held.size(), 3u);
    const double distance = 2.4;
    const tgs_test::LevelPictures p = tgs_test::PictureLevels(tgs, *renderer, cells, kSize, distance);
    EXPECT_EQ(Pinholes(p, p.chosen), 0) << "at the chosen levels";
    for (int level : held) {
        // Every cell draws the level, or its nearest finer one, as its only mesh.
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const auto& levels = cellLevels[i];
            auto it = levels.lower_bound(level);
            cells[i]->ReplaceMeshes({{15, it == levels.end() ? levels.rbegin()->second : it->second}}, nullptr);
        }
        tgs.mainScene()->syncChanges();
        std::uint64_t triangles = 0;
        const tgs_test::Picture shown = tgs_test::SlantedShot(tgs, *renderer, kSize, distance, triangles);
        EXPECT_EQ(Pinholes(p, shown), 0) << "with every cell at level " << level;
    }
}

// Neighbours drawn at different levels, every other cell held at full resolution beside
// reduced ones: their borders are stitched, with the surface closed (the cells facing away left
// out) and while it is not (the back faces drawn, as while a model streams in or after an edit).
TEST_P(ConverterLevelsGLTest, SeamsBetweenDifferentLevelsStayClosed)
{
    std::unique_ptr<OffscreenRenderer> renderer(
        dynamic_cast<OffscreenRenderer*>(tgs.getOffscreenRenderer(tgs.mainScene())));
    ASSERT_TRUE(renderer);
    for (const double distance : {2.4, 4.0}) {
        const tgs_test::LevelPictures p = tgs_test::PictureLevels(tgs, *renderer, cells, kSize, distance);
        for (const bool closed : {true, false})
            for (const std::size_t odd : {0u, 1u}) {
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    cells[i]->ForceUseBestLOD(i % 2 == odd);
                    if (!closed)
                        cells[i]->Closure(nullptr);
                }
                tgs.mainScene()->syncChanges();
                std::uint64_t triangles = 0;
                const tgs_test::Picture shown = tgs_test::SlantedShot(tgs, *renderer, kSize, distance, triangles);
                EXPECT_GT(triangles, std::uint64_t(p.chosenTriangles)) << distance; // full resolution beside reduced cells
                EXPECT_EQ(Pinholes(p, shown), 0)
                    << "at distance " << distance << (closed ? ", closed" : ", open") << ", cells " << odd << " full";
            }
        tgs_test::ForceFullResolution(cells, false);
        SetUpClosure();
    }
}

// A model of a million faces gets levels too, not only the largest.
INSTANTIATE_TEST_SUITE_P(Spheres, ConverterLevelsGLTest, ::testing::Values(400, 288),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(12 * info.param * info.param / 1000) + "kFaces";
                         });
