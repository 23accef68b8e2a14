// Decimation of a holed sphere of eight cells through the tools controller, the scheduler and
// the scene's sync: whole model, partial selections, the fraction's clamp and texture
// coordinates (kept by decimation, refined along by subdivision).
#include "EditFixtures.h"

#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/tools/IToolProgress.h"
#include "graphics/tools/ZvmDecimationTool.h"
#include "platform/kvx/devices/Buffers.h"
#include "topology/OpenMeshUtility.h"

#include <algorithm>

#include <cmath>

using namespace Zenthor;
using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::EditTest;

namespace {

const int kHole = SphereScene::quad(4, 20);

std::set<P3> cornerSet(const std::vector<std::array<P3, 3>>& tris)
{
    std::set<P3> out;
    for (const auto& t : tris)
        out.insert(t.begin(), t.end());
    return out;
}

} // namespace

TEST(DecimationTool, HalvesTheWholeModelWithoutASelectionInOneUndoStep)
{
    SphereScene w({kHole});
    const auto original = cellHashes(w.model());
    const MeshTopology before = w.topology();
    const auto steps = w.undoSteps();
    IDecimationTool* tool = w.controller.GetDecimationTool(w.viewport());
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->PreserveTexture());
    EXPECT_EQ(w.run(tool, nullptr), StatusOk);
    const MeshTopology after = w.topology();
    EXPECT_LE(after.triangles, before.triangles / 2 + 8);
    EXPECT_GT(after.triangles, before.triangles / 4);
    // The hole's rim is locked: same loop, same points.
    EXPECT_EQ(after.loops, 1u);
    EXPECT_EQ(after.boundaryPoints, before.boundaryPoints);
    EXPECT_EQ(after.nonManifoldEdges, 0u);
    EXPECT_EQ(w.undoSteps(), steps + 1);
    w.undo();
    EXPECT_EQ(cellHashes(w.model()), original);
}

// The canvas reads how far a decimation has come: nothing known before the run, the whole at
// its end; a decimation offers no cancel.
TEST(DecimationTool, TellsHowFarItHasCome)
{
    SphereScene w({kHole});
    IDecimationTool* tool = w.controller.GetDecimationTool(w.viewport());
    auto* told = dynamic_cast<IToolProgress*>(tool);
    ASSERT_NE(told, nullptr);
    EXPECT_LT(told->ProgressFraction(), 0.0f);
    EXPECT_FALSE(told->Cancellable());
    tool->StartOperation();
    const std::size_t heard = w.reactor.heard.size();
    w.awaitEnd(tool);
    ASSERT_EQ(w.reactor.heard.size(), heard + 1);
    EXPECT_EQ(tool->OperationStatus(), StatusOk);
    EXPECT_FLOAT_EQ(told->ProgressFraction(), 1.0f);
    tool->EndOperation();
    w.controller.DeleteTool(tool);
}

TEST(DecimationTool, APartialSelectionKeepsEveryVertexOfUnselectedFaces)
{
    SphereScene w({kHole});
    std::set<int> quads;
    for (int r = 2; r <= 12; ++r)
        for (int s = 2; s <= 12; ++s)
            quads.insert(SphereScene::quad(r, s));
    // Vertices used by no selected face.
    std::vector<std::array<P3, 3>> selected, others;
    for (std::size_t f = 0; f < w.sphere.faces.size(); ++f) {
        if (w.where[f].first < 0)
            continue;
        std::array<P3, 3> t;
        for (int k = 0; k < 3; ++k) {
            const unsigned v = w.sphere.faces[f][k];
            t[k] = P3{w.sphere.xyz[3 * v], w.sphere.xyz[3 * v + 1], w.sphere.xyz[3 * v + 2]};
        }
        (quads.count(w.sphere.quadOfFace[f]) ? selected : others).push_back(t);
    }
    std::set<P3> fixed = cornerSet(others);
    for (const P3& p : cornerSet(selected))
        fixed.erase(p);
    const MeshTopology before = w.topology();
    IDecimationTool* tool = w.controller.GetDecimationTool(w.viewport());
    tool->SetDecimationPercentage(0.8f);
    EXPECT_EQ(w.run(tool, w.select(quads)), StatusOk);
    const MeshTopology after = w.topology();
    EXPECT_LT(after.triangles, before.triangles);
    const std::set<P3> now = cornerSet(modelTriangles(w.model()));
    for (const P3& p : fixed)
        EXPECT_TRUE(now.count(p)) << p[0] << " " << p[1] << " " << p[2];
    EXPECT_EQ(after.loops, 1u);
    EXPECT_EQ(after.nonManifoldEdges, 0u);
}

TEST(DecimationTool, TheFractionIsClampedToItsRange)
{
    struct Case {
        float fraction;
        EOperationStatus status;
    };
    // 1 and above aim at no face at all; 0, below and NaN remove the smallest share: one collapse.
    const Case cases[] = {{1.0f, StatusDiscarded}, {7.0f, StatusDiscarded}, {0.0f, StatusOk}, {-3.0f, StatusOk},
                          {std::nanf(""), StatusOk}};
    for (const Case& c : cases) {
        SphereScene w({kHole});
        const auto original = cellHashes(w.model());
        const auto steps = w.undoSteps();
        const MeshTopology before = w.topology();
        IDecimationTool* tool = w.controller.GetDecimationTool(w.viewport());
        tool->SetDecimationPercentage(c.fraction);
        EXPECT_EQ(w.run(tool, nullptr), c.status) << c.fraction;
        const MeshTopology after = w.topology();
        if (c.status == StatusOk) {
            EXPECT_LT(after.triangles, before.triangles) << c.fraction;
            EXPECT_GE(after.triangles + 2, before.triangles) << c.fraction;
            EXPECT_EQ(w.undoSteps(), steps + 1) << c.fraction;
        } else {
            EXPECT_EQ(cellHashes(w.model()), original) << c.fraction;
            EXPECT_EQ(w.undoSteps(), steps) << c.fraction;
        }
    }
}

namespace {

// The holed sphere with texture coordinates (x / 8, z / 8) and a textured material in every cell.
struct TexturedSphere : EditScene {
    explicit TexturedSphere(int hole)
    {
        AutoPtr<KVX::Devices::ZvmBasicMaterialEffect> effect(new KVX::Devices::ZvmBasicMaterialEffect(nullptr, false));
        for (auto cell : Sphere().cells({hole})) {
            MeshSpec& spec = cell.second;
            for (std::size_t v = 0; 3 * v < spec.xyz.size(); ++v)
                spec.uv.insert(spec.uv.end(), {spec.xyz[3 * v] / 8, spec.xyz[3 * v + 2] / 8});
            AutoPtr<ZvmSubRenderNode> node = s.addCell(spec, cell.first);
            cellOf[cell.first] = node;
            AutoPtr<KVX::Devices::EffectInstance> instance(effect->NewInstance());
            auto* basic = dynamic_cast<KVX::Devices::ZvmBasicMaterialEffectInstance*>(instance.get());
            if (basic)
                basic->BaseTexture(AutoPtr<ZvmTexture>(new ZvmTexture(L"Skin", 1, 1)).get());
            node->MaterialInst(instance.get());
        }
        s.publish();
    }
    std::map<int, AutoPtr<ZvmSubRenderNode>> cellOf; // octant code -> cell
};

// Per cell vertex: whether its buffer has texture coordinates and how far they are from (x / 8, z / 8).
float worstTexCoordError(KVX::Graphics::ZVMRenderNode* model, std::size_t& cellsWithout)
{
    float worst = 0;
    cellsWithout = 0;
    for (const auto& cell : model->GetSubRenderNodes()) {
        ZvmSimpleMesh* mesh = cell->LodMesh(15);
        if (!mesh || !mesh->VertexBuffer())
            continue;
        const unsigned format = mesh->VertexBuffer()->Format();
        const int uv = KVX::Devices::AttributeOffset(format, KVX::Devices::VF_TexCoord0);
        if (uv < 0) {
            ++cellsWithout;
            continue;
        }
        const float* words = mesh->VertexBuffer()->Data();
        for (std::uint32_t v = 0; v < mesh->VertexBuffer()->VertexCount(); ++v) {
            const float* p = words + std::size_t(v) * mesh->VertexBuffer()->Stride();
            worst = std::max({worst, std::abs(p[uv] - p[0] / 8), std::abs(p[uv + 1] - p[2] / 8)});
        }
    }
    return worst;
}

} // namespace

TEST(DecimationTool, ATexturedModelKeepsItsTextureCoordinatesOnlyWhenAsked)
{
    for (bool keep : {true, false}) {
        TexturedSphere w(kHole);
        std::size_t without = 0;
        ASSERT_LT(worstTexCoordError(w.model(), without), 1e-6f);
        ASSERT_EQ(without, 0u);
        const MeshTopology before = w.topology();
        IDecimationTool* tool = w.controller.GetDecimationTool(w.viewport());
        tool->PreserveTexture(keep);
        EXPECT_EQ(w.run(tool, nullptr), StatusOk) << keep;
        EXPECT_LT(w.topology().triangles, before.triangles) << keep;
        const float error = worstTexCoordError(w.model(), without);
        if (keep) {
            // Collapses keep surviving vertices, so every vertex keeps its own coordinates.
            EXPECT_EQ(without, 0u);
            EXPECT_LT(error, 1e-5f);
        } else {
            EXPECT_EQ(without, w.model()->GetSubRenderNodes().size());
        }
    }
}

TEST(SubdividerTool, ATexturedSelectionGetsTextureCoordinatesForTheNewVertices)
{
    TexturedSphere w(kHole);
    const MeshTopology before = w.topology();
    std::set<int> quads;
    for (int r = 2; r <= 5; ++r)
        for (int s = 2; s <= 5; ++s)
            quads.insert(SphereScene::quad(r, s));
    auto* set = new ZvmSelectionSet(w.scene());
    Sphere sphere;
    std::map<int, int> count;
    for (std::size_t f = 0; f < sphere.faces.size(); ++f) {
        if (sphere.quadOfFace[f] == kHole)
            continue;
        const int code = sphere.octantOfFace(f);
        const int local = count[code]++;
        if (quads.count(sphere.quadOfFace[f]))
            set->AppendNodeFace(w.cellOf.at(code).get(), local);
    }
    EXPECT_EQ(w.run(w.controller.GetSubdividerTool(w.viewport()), set), StatusOk);
    EXPECT_EQ(w.topology().triangles, before.triangles + 3 * 32 + 16);
    std::size_t without = 0;
    // Mid-points of a linear mapping: the new vertices carry (x / 8, z / 8) as well.
    EXPECT_LT(worstTexCoordError(w.model(), without), 1e-5f);
    EXPECT_EQ(without, 0u);
}

// The eight cells of the sphere are decimated each on its own, and the rim still holds.
TEST(DecimationTool, DecimatesTheModelsCellsEachOnItsOwn)
{
    SphereScene w({kHole});
    const MeshTopology before = w.topology();
    auto* tool = dynamic_cast<ZvmDecimationTool*>(w.controller.GetDecimationTool(w.viewport()));
    ASSERT_NE(tool, nullptr);
    tool->SetDecimationPercentage(0.9f);
    tool->Asyn(false);
    tool->StartOperation();
    tool->DoOperation();
    w.scene()->syncChanges();
#ifdef MW_TEST_AIDS
    EXPECT_EQ(Zenthor::Topology::OpenMeshUtility::LastPartRun().parts, 8u);
    EXPECT_GE(Zenthor::Topology::OpenMeshUtility::LastPartRun().threads, 1u);
#endif
    tool->EndOperation();
    EXPECT_EQ(tool->OperationStatus(), StatusOk);
    w.controller.DeleteTool(tool);
    w.scene()->syncChanges();
    const MeshTopology after = w.topology();
    EXPECT_LE(after.triangles, before.triangles / 10 + 8);
    EXPECT_EQ(after.loops, 1u);
    EXPECT_EQ(after.boundaryPoints, before.boundaryPoints);
    EXPECT_EQ(after.nonManifoldEdges, 0u);
}
