// The border connectivity test tools on a sphere of eight cells with a hole across the border
// of two cells, picked through a fixed camera: highlights of the picked cell and the cells
// sharing its border, vertex rings, and the border loop selected across cells.
#include <gtest/gtest.h>

#include "SphereFixture.h"

#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmBorderInfoTool.h"
#include "graphics/tools/ZvmBorderManagerTestTools.h"
#include "graphics/tools/ZvmHighlighter.h"
#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/selection/ZvmPointSelectionTool.h"
#include "graphics/tools/selection/ZvmSelectionManager.h"
#include "graphics/tools/selection/ZvmSelector.h"
#include "platform/kvx/graphics/GeometryNode.h"

#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace Zenthor {
namespace Graphics {
namespace ConnectivityTest {
namespace {

using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;
using RegionTest::Sphere;

const int kSize = 200;
const float kFov = 0.8f;

class ManagedViewport : public ToolsTest::SceneViewport {
public:
    ManagedViewport() : ToolsTest::SceneViewport(kSize) {}
    ISelectionManager* selectionManager() const override { return manager; }
    ISelectionManager* manager = nullptr;
};

// The sphere in its eight cells with the border information built, seen from (4, 4, 16).
struct Scene {
    RegionTest::MaterialFactoryScope materials;
    ManagedViewport viewport;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model{new KVX::Graphics::ZVMRenderNode(1)};
    ZvmSelectionManager manager{viewport.getScene()};
    Sphere sphere;
    std::set<int> holes;
    std::map<int, AutoPtr<ZvmSubRenderNode>> cellOf;   // octant code -> cell
    std::vector<std::pair<int, int>> where;             // sphere face -> (code, local face)
    Objects::CameraInfo camera;

    explicit Scene(const std::set<int>& holeQuads) : holes(holeQuads)
    {
        viewport.manager = &manager;
        model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
        std::map<int, int> count;
        where.assign(sphere.faces.size(), {-1, -1});
        for (std::size_t f = 0; f < sphere.faces.size(); ++f)
            if (!holes.count(sphere.quadOfFace[f])) {
                const int code = sphere.octantOfFace(f);
                where[f] = {code, count[code]++};
            }
        std::vector<AutoPtr<ZvmSubRenderNode>> cells;
        for (const auto& spec : sphere.cells(holes)) {
            Objects::OctreeCellAdress address;
            address.push_back((unsigned char)spec.first);
            AutoPtr<ZvmSubRenderNode> cell(new ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), address));
            cell->AddLodMesh(RegionTest::makeMesh(spec.second).get(), 15);
            cell->MaterialInst(RegionTest::material(L"M").get());
            model->AddChild(cell.get());
            cellOf[spec.first] = cell;
            cells.push_back(cell);
        }
        EXPECT_TRUE(ZvmBorderInfoTool::BuildBorderInfo(cells, model.get()));
        scene()->addSceneItem(model.get(), Models);
        scene()->syncChanges();
        camera.position = Objects::Vector3<float>(4, 4, 16);
        camera.direction = Objects::Vector3<float>(0, 0, -1);
        camera.up = Objects::Vector3<float>(0, 1, 0);
        camera.fovy = kFov;
        camera.aspectRatio = 1.0f;
        camera.nearClip = 1.0f;
        camera.farClip = 100.0f;
    }
    ZvmScene* scene() const { return viewport.getScene(); }

    void aim(ZvmPointSelectionTool* tool) const
    {
        dynamic_cast<ZvmSelector*>(tool->EditSelector())->SetCamera(camera);
        tool->SetSelectionArea(float(kSize), float(kSize));
    }
    static int face(int ring, int sector, int half) { return Sphere::kSectors + 2 * ((ring - 1) * Sphere::kSectors + sector) + half; }
    std::array<double, 3> point(unsigned v) const { return {sphere.xyz[3 * v], sphere.xyz[3 * v + 1], sphere.xyz[3 * v + 2]}; }
    // Pixel (y down) of a sphere face's centroid.
    std::pair<float, float> pixelOf(int f) const
    {
        double c[3] = {0, 0, 0};
        for (unsigned k : sphere.faces[std::size_t(f)])
            for (int a = 0; a < 3; ++a)
                c[a] += point(k)[std::size_t(a)] / 3;
        const double z = 16 - c[2], t = std::tan(kFov / 2);
        // The image's x runs along up x forward, world -x here.
        return {float(((4 - c[0]) / (z * t) * 0.5 + 0.5) * kSize), float((0.5 - (c[1] - 4) / (z * t) * 0.5) * kSize)};
    }
    ZvmSubRenderNode* cellOfFace(int f) const { return cellOf.at(where[std::size_t(f)].first).get(); }
    // (cell, local face) of every sphere face that uses one of the vertices.
    std::set<std::pair<KVX::Graphics::ARenderNode*, int>> facesAround(const std::set<unsigned>& vertices) const
    {
        std::set<std::pair<KVX::Graphics::ARenderNode*, int>> out;
        for (std::size_t f = 0; f < sphere.faces.size(); ++f) {
            if (where[f].first < 0)
                continue;
            for (unsigned k : sphere.faces[f])
                if (vertices.count(k)) {
                    out.insert(std::make_pair(static_cast<KVX::Graphics::ARenderNode*>(cellOf.at(where[f].first).get()), where[f].second));
                    break;
                }
        }
        return out;
    }
    std::set<std::pair<KVX::Graphics::ARenderNode*, int>> selected()
    {
        std::set<std::pair<KVX::Graphics::ARenderNode*, int>> out;
        std::unique_ptr<ZvmSelectionSet> set(manager.GetSelectedResult());
        if (set)
            for (const auto& entry : set->Result())
                for (int f : entry.second)
                    out.insert(std::make_pair(static_cast<KVX::Graphics::ARenderNode*>(entry.first.get()), f));
        return out;
    }
};

unsigned vertexAt(int ring, int sector)
{
    return unsigned(1 + (ring - 1) * Sphere::kSectors + (sector % Sphere::kSectors));
}

// A hole of four quads in ring 6, sectors 7 to 10: its rim crosses the x = 4 border between
// two cells, the cells being told apart by face centroid.
std::set<int> wideHole()
{
    std::set<int> out;
    for (int s = 7; s <= 10; ++s)
        out.insert(6 * Sphere::kSectors + s);
    return out;
}

std::set<unsigned> wideHoleRim()
{
    std::set<unsigned> out;
    for (int s = 7; s <= 11; ++s) {
        out.insert(vertexAt(6, s));
        out.insert(vertexAt(7, s));
    }
    return out;
}

TEST(ConnectivityNodeTestTool, HoverHighlightsThePickedCellAndClearsOnlyWhenTheCellChanges)
{
    Scene s(wideHole());
    ZvmConnectivityNodeTestTool tool(&s.viewport, Models);
    s.aim(tool.PointTool());
    const int inA = Scene::face(5, 4, 0), alsoInA = Scene::face(4, 5, 1), inB = Scene::face(5, 12, 0);
    ZvmSubRenderNode* a = s.cellOfFace(inA);
    ZvmSubRenderNode* b = s.cellOfFace(inB);
    ASSERT_EQ(s.cellOfFace(alsoInA), a);
    ASSERT_NE(a, b);

    auto hover = [&](int f) { return tool.Hover(s.pixelOf(f).first, s.pixelOf(f).second); };
    ASSERT_TRUE(hover(inA));
    EXPECT_EQ(tool.PickedCell(), a);
    KVX::Graphics::GeometryNode* overlay = tool.Highlighter()->Overlay(a);
    EXPECT_NE(overlay, nullptr);
    ASSERT_TRUE(hover(alsoInA));
    EXPECT_NE(tool.Highlighter()->Overlay(a), nullptr);
    ASSERT_TRUE(hover(inB));
    EXPECT_EQ(tool.Highlighter()->Overlay(a), nullptr);
    EXPECT_NE(tool.Highlighter()->Overlay(b), nullptr);
    ASSERT_TRUE(hover(inA));
    EXPECT_EQ(tool.Highlighter()->Overlay(b), nullptr);

    // Empty space: false, the highlight stays.
    EXPECT_FALSE(tool.Hover(2, 2));
    EXPECT_NE(tool.Highlighter()->Overlay(a), nullptr);
    // Inverted, hovering does nothing at all.
    tool.SetInvert(true);
    EXPECT_TRUE(tool.Hover(s.pixelOf(inB).first, s.pixelOf(inB).second));
    EXPECT_NE(tool.Highlighter()->Overlay(a), nullptr);
    EXPECT_TRUE(tool.DiscardChanges());
    EXPECT_EQ(tool.Highlighter()->Overlay(a), nullptr);
}

TEST(ConnectivityNodeTestTool, StrokeHighlightsTheCellsSharingBorderVertices)
{
    Scene s(wideHole());
    ZvmConnectivityNodeTestTool tool(&s.viewport, Models);
    s.aim(tool.PointTool());
    const int f = Scene::face(5, 4, 0);
    ZvmSubRenderNode* picked = s.cellOfFace(f);
    // The cells sharing a vertex position with the picked one, found from the sphere itself.
    std::set<unsigned> pickedVertices;
    for (std::size_t g = 0; g < s.sphere.faces.size(); ++g)
        if (s.where[g].first >= 0 && s.cellOfFace(int(g)) == picked)
            pickedVertices.insert(s.sphere.faces[g].begin(), s.sphere.faces[g].end());
    std::set<ZvmSubRenderNode*> neighbours;
    for (const auto& entry : s.facesAround(pickedVertices))
        if (entry.first != picked)
            neighbours.insert(dynamic_cast<ZvmSubRenderNode*>(entry.first));
    ASSERT_GE(neighbours.size(), 3u); // an octant meets three others along edges, more at points

    testing::internal::CaptureStdout();
    ASSERT_TRUE(tool.Stroke(s.pixelOf(f).first, s.pixelOf(f).second));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::uint64_t expected = 16337u + 31u * std::uint64_t(static_cast<long long>(picked->CellAddress())) +
                                   std::uint64_t(std::hash<Quarvel::Dorimund::Common::ZVUUID>()(picked->Identifier()));
    EXPECT_EQ(out, std::to_string(expected) + "\n");
    for (const auto& entry : s.cellOf) {
        const bool lit = tool.Highlighter()->Overlay(entry.second.get()) != nullptr;
        EXPECT_EQ(lit, neighbours.count(entry.second.get()) > 0) << "cell " << entry.first;
    }
    EXPECT_FALSE(tool.Stroke(2, 2));
}

TEST(ConnectivityNodeTestTool, InvertedStrokePrintsTheCornersOfEveryHitFacet)
{
    Scene s(wideHole());
    ZvmConnectivityNodeTestTool tool(&s.viewport, Models);
    s.aim(tool.PointTool());
    tool.SetInvert(true);
    const int f = Scene::face(5, 4, 0);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(tool.Stroke(s.pixelOf(f).first, s.pixelOf(f).second));
    const std::string out = testing::internal::GetCapturedStdout();
    // Every front facet within the pick tolerance: three labelled lines each, the facet under
    // the cursor among them.
    std::istringstream lines(out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);)
        all.push_back(line);
    ASSERT_GE(all.size(), 3u) << out;
    ASSERT_EQ(all.size() % 3, 0u) << out;
    std::set<std::string> front;
    for (unsigned k : s.sphere.faces[std::size_t(f)]) {
        std::ostringstream p;
        p << s.sphere.xyz[3 * k] << ",  " << s.sphere.xyz[3 * k + 1] << ",  " << s.sphere.xyz[3 * k + 2];
        front.insert(p.str());
    }
    const char* labels[] = {"Vertex0: ", "Vertex1: ", "Vertex2: "};
    bool found = false;
    for (std::size_t i = 0; i < all.size(); i += 3) {
        std::set<std::string> facet;
        for (std::size_t j = 0; j < 3; ++j) {
            ASSERT_EQ(all[i + j].rfind(labels[j], 0), 0u) << all[i + j];
            facet.insert(all[i + j].substr(9));
        }
        found = found || facet == front;
    }
    EXPECT_TRUE(found) << out;
    EXPECT_FALSE(tool.Stroke(2, 2));
}

TEST(ConnectivityVertexTestTool, RingsFollowTheTruncatedBrushSize)
{
    Scene s(wideHole());
    ZvmConnectivityVertexTestTool tool(&s.viewport, Models);
    s.aim(tool.PointTool());
    EXPECT_FLOAT_EQ(tool.GetBrushSize(), 1.0f);
    const int f = Scene::face(4, 3, 1);
    const auto px = s.pixelOf(f);
    const std::set<unsigned> corners(s.sphere.faces[std::size_t(f)].begin(), s.sphere.faces[std::size_t(f)].end());
    std::set<unsigned> twoRings = corners;
    for (const auto& tri : s.sphere.faces)
        for (unsigned k : tri)
            if (corners.count(k))
                twoRings.insert(tri.begin(), tri.end());
    struct Case {
        float size;
        std::size_t faces;
    } cases[] = {{0.0f, 1},
                 {-3.0f, 1},
                 {0.9f, 1},
                 {1.0f, s.facesAround(corners).size()},
                 {1.7f, s.facesAround(corners).size()},
                 {2.0f, s.facesAround(twoRings).size()}};
    for (const Case& c : cases) {
        tool.SetBrushSize(c.size);
        EXPECT_GE(tool.GetBrushSize(), 0.0f);
        ASSERT_TRUE(tool.Hover(px.first, px.second));
        EXPECT_EQ(tool.Faces().size(), c.faces) << "size " << c.size;
        // The region faces come from the picked face's neighbourhood only.
        std::set<std::pair<KVX::Graphics::ARenderNode*, int>> cellFaces;
        for (int rf : tool.Faces()) {
            KVX::Graphics::ARenderNode* node = nullptr;
            const int cf = tool.Region()->GetNodeFaceIndex(unsigned(rf), node);
            cellFaces.insert({node, cf});
        }
        if (c.faces == 1) {
            const std::pair<KVX::Graphics::ARenderNode*, int> picked(s.cellOfFace(f), s.where[std::size_t(f)].second);
            EXPECT_EQ(cellFaces, (std::set<std::pair<KVX::Graphics::ARenderNode*, int>>{picked}));
        } else if (c.size < 2) {
            EXPECT_EQ(cellFaces, s.facesAround(corners));
        }
        s.scene()->syncChanges();
        ASSERT_NE(tool.HoverNode(), nullptr);
        auto* mesh = dynamic_cast<KVX::Devices::SimpleMesh*>(tool.HoverNode()->RenderGeometry());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->VertexBuffer()->VertexCount(), 3 * c.faces);
    }
    EXPECT_FALSE(tool.Hover(2, 2));
    EXPECT_TRUE(s.selected().empty()); // hovering selects nothing
}

TEST(ConnectivityVertexTestTool, StrokeSelectsTheWholeBorderLoopAcrossCells)
{
    Scene s(wideHole());
    ZvmConnectivityVertexTestTool tool(&s.viewport, Models);
    s.aim(tool.PointTool());
    // Next to the hole's far end, in the cell on the x < 4 side; the rings reach no vertex of
    // the cell border, so the walk pulls the other cell in.
    const int f = Scene::face(5, 10, 1);
    const auto px = s.pixelOf(f);
    EXPECT_FALSE(tool.Stroke(px.first, px.second)); // no stroke started
    EXPECT_TRUE(s.selected().empty());

    ASSERT_TRUE(tool.StartStroke(px.first, px.second));
    ASSERT_TRUE(tool.Stroke(px.first, px.second));
    EXPECT_EQ(tool.LoopEdgeCount(), 10);
    const auto expected = s.facesAround(wideHoleRim());
    EXPECT_EQ(s.selected(), expected);
    EXPECT_EQ(tool.Faces().size(), expected.size());
    std::set<KVX::Graphics::ARenderNode*> cells;
    for (const auto& entry : expected)
        cells.insert(entry.first);
    EXPECT_GE(cells.size(), 2u);
    for (KVX::Graphics::ARenderNode* cell : cells)
        EXPECT_TRUE(tool.Region()->Contains(IZvmROI::NodePtr(cell)));
    s.scene()->syncChanges();
    EXPECT_NE(tool.SelectionNode(), nullptr);
    EXPECT_TRUE(tool.EndStroke(px.first, px.second));
    EXPECT_FALSE(tool.Stroke(px.first, px.second));
}

TEST(ConnectivityVertexTestTool, StrokeAwayFromAnyBorderSelectsNothing)
{
    Scene s(wideHole());
    ZvmConnectivityVertexTestTool tool(&s.viewport, Models);
    s.aim(tool.PointTool());
    const int f = Scene::face(3, 13, 0);
    const auto px = s.pixelOf(f);
    ASSERT_TRUE(tool.StartStroke(px.first, px.second));
    ASSERT_TRUE(tool.Stroke(px.first, px.second));
    EXPECT_TRUE(tool.Faces().empty());
    EXPECT_TRUE(s.selected().empty());
    s.scene()->syncChanges();
    EXPECT_EQ(tool.SelectionNode(), nullptr);
    // Empty space: false.
    EXPECT_FALSE(tool.Stroke(2, 2));
}

TEST(ConnectivityTestTools, ControllerOffersBothWithFixedBrushParameters)
{
    Scene s(wideHole());
    ToolsController controller(s.scene());
    IBrushOperationTool* node = controller.GetBorderManagerNodeTestTool(&s.viewport);
    IBrushOperationTool* vertex = controller.GetBorderManagerVertexTestTool(&s.viewport);
    ASSERT_NE(dynamic_cast<ZvmConnectivityNodeTestTool*>(node), nullptr);
    ASSERT_NE(dynamic_cast<ZvmConnectivityVertexTestTool*>(vertex), nullptr);
    for (IBrushOperationTool* tool : {node, vertex}) {
        tool->SetBrushSpacing(0.5f);
        tool->SetIterations(7);
        tool->SetBrushStrength(0.25f);
        EXPECT_EQ(tool->GetBrushSpacing(), 0.0f);
        EXPECT_EQ(tool->GetIterations(), 0);
        EXPECT_EQ(tool->GetBrushStrength(), 0.25f);
        EXPECT_TRUE(tool->AcceptChanges());
        // A run changes nothing and succeeds.
        tool->Asyn(false);
        tool->StartOperation();
        tool->DoOperation();
        EXPECT_EQ(tool->OperationStatus(), StatusOk);
        controller.DeleteTool(tool);
    }
    EXPECT_EQ(s.scene()->undoManager()->getUndoStackSize(), 0);
}

TEST(ConnectivityTestTools, WithoutAViewportNothingIsPickedOrChanged)
{
    ZvmConnectivityNodeTestTool node(nullptr, Models);
    ZvmConnectivityVertexTestTool vertex(nullptr, Models);
    EXPECT_FALSE(node.Hover(10, 10));
    EXPECT_FALSE(node.Stroke(10, 10));
    node.SetInvert(true);
    EXPECT_FALSE(node.Stroke(10, 10));
    EXPECT_TRUE(node.DiscardChanges());
    EXPECT_FALSE(vertex.Hover(10, 10));
    EXPECT_TRUE(vertex.StartStroke(10, 10));
    EXPECT_FALSE(vertex.Stroke(10, 10));
    EXPECT_TRUE(vertex.Faces().empty());
}

} // namespace
} // namespace ConnectivityTest
} // namespace Graphics
} // namespace Zenthor
