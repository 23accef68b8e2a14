// A package's reduced levels as the canvas draws them, on Mesa's software renderer: a sphere
// of about two million faces written by the package writer in process, its cells drawn at the
// levels the renderer chooses. Framed small, its cells at their coarsest levels, the model draws
// at most about two triangles a pixel it covers, and looks as it does at full resolution.
// TBB, under the graphics headers, names a member emit: those headers come before Qt's.
#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "platform/kvx/graphics/SurfaceClosure.h"
#include "tests/graphics/system/GLFixtures.h"

#include "ConverterTestSupport.h"

#include "tools/converter/Conversion.h"
#include "tools/converter/ZVMWriter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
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

int channelGap(const ZVRGBA& a, const ZVRGBA& b)
{
    return std::max({std::abs(int(a.r) - int(b.r)), std::abs(int(a.g) - int(b.g)), std::abs(int(a.b) - int(b.b))});
}

struct ConverterLevelsGLTest : ::testing::Test {
    TGSController tgs;
    QTemporaryDir dir;
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    std::vector<KVX::Graphics::CellSeams> seams;

    void SetUp() override
    {
        MW_REQUIRE_GL_CORE(tgs);
        ASSERT_TRUE(dir.isValid());
        // 1.9M faces: above the size that gets reduced levels, in cells of some 30k faces.
        std::unique_ptr<Model> model = convtest::SeamedSphereModel(400);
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
        ASSERT_GE(levels.size(), 20u);
        ZvmMaterial material(Zenthor::Objects::Color4(0.8f, 0.7f, 0.5f, 1.0f));
        for (const auto& cell : levels) {
            ASSERT_TRUE(cell.second.count(15));
            AutoPtr<ZvmSubRenderNode> node(new ZvmSubRenderNode);
            for (const auto& level : cell.second)
                node->AddLodMesh(DisplayMesh(*level.second), level.first);
            node->EffectInst(material.effectInstance());
            tgs.mainScene()->addSceneItem(node.get(), Models);
            cells.push_back(node);
        }
        // The cells close one surface, as a load tells them: those facing away are left out.
        for (auto& cell : cells)
            seams.push_back(KVX::Graphics::MeasureSeams(*cell->LodMesh(15)));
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

    ZVImageT<ZVRGBA> shot(OffscreenRenderer& renderer, double distance, std::uint64_t& triangles)
    {
        const Vector3<float> axis = Vector3<float>(0.3f, 0.4f, 1.0f).normalize();
        tgs_test::AimSquareShot(renderer, kSize, axis * float(distance), axis * -1.0f, Vector3<float>(0, 1, 0));
        ZVImageT<ZVRGBA> image(kSize, kSize, true);
        const std::uint64_t before = tgs.virtualDevice()->TrianglesDrawn();
        EXPECT_TRUE(renderer.SaveScreen(image));
        triangles = tgs.virtualDevice()->TrianglesDrawn() - before;
        return image;
    }
    void forceFullResolution(bool on)
    {
        for (auto& cell : cells)
            cell->ForceUseBestLOD(on);
    }
};

} // namespace

TEST_F(ConverterLevelsGLTest, FramedSmallDrawsAtMostTwoTrianglesAPixelAndLooksLikeFullResolution)
{
    std::unique_ptr<OffscreenRenderer> renderer(
        dynamic_cast<OffscreenRenderer*>(tgs.getOffscreenRenderer(tgs.mainScene())));
    ASSERT_TRUE(renderer);
    // The sphere about a third, then a quarter of the picture across, as the canvas frames a
    // model small: its cells one or two hundred pixels each, drawn at their coarsest levels,
    // whose error is far under a pixel.
    for (double distance : {7.0, 9.0}) {
        std::uint64_t chosenTriangles = 0, fullTriangles = 0, emptyTriangles = 0;
        const ZVImageT<ZVRGBA> chosen = shot(*renderer, distance, chosenTriangles);
        forceFullResolution(true);
        const ZVImageT<ZVRGBA> full = shot(*renderer, distance, fullTriangles);
        forceFullResolution(false);
        for (auto& cell : cells)
            tgs.mainScene()->hideNode(cell.get(), Models);
        tgs.mainScene()->syncChanges();
        const ZVImageT<ZVRGBA> empty = shot(*renderer, distance, emptyTriangles);
        for (auto& cell : cells)
            tgs.mainScene()->showNode(cell.get(), Models);
        tgs.mainScene()->syncChanges();

        long covered = 0, differing = 0, holes = 0;
        auto coveredAt = [&](const ZVImageT<ZVRGBA>& picture, int x, int y) {
            return channelGap(picture(x, y), empty(x, y)) > 0;
        };
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                if (coveredAt(full, x, y) || coveredAt(chosen, x, y))
                    ++covered;
                differing += channelGap(chosen(x, y), full(x, y)) > 8;
                // A pixel inside the full-resolution outline that shows the background is a crack.
                if (x > 0 && y > 0 && x + 1 < kSize && y + 1 < kSize && !coveredAt(chosen, x, y) &&
                    coveredAt(full, x, y) && coveredAt(full, x - 1, y) && coveredAt(full, x + 1, y) &&
                    coveredAt(full, x, y - 1) && coveredAt(full, x, y + 1))
                    ++holes;
            }
        ASSERT_GT(covered, 1000) << distance;
        const double sphere = double(chosenTriangles - emptyTriangles);
        EXPECT_GT(double(fullTriangles - emptyTriangles), 20.0 * double(covered)) << distance;
        EXPECT_GT(sphere, 0.0) << distance;
        EXPECT_LE(sphere, 2.0 * double(covered))
            << distance << ": " << sphere << " triangles over " << covered << " pixels";
        EXPECT_LE(double(differing), 0.01 * kSize * kSize)
            << distance << ": " << differing << " pixels differ, " << covered << " covered";
        EXPECT_EQ(holes, 0) << distance;
    }
}
