// The sculpt brush on a real viewport (camera controller, picking) over the sphere of eight
// cells: stamps and their worked values, the factory's shared instances, parameter clamps,
// strokes that raise the surface, accept as one undo step and discard leaving the cells.
#include <gtest/gtest.h>

#include "EditFixtures.h"

#include "graphics/system/CameraController.h"
#include "graphics/system/RenderSettingController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmSurfaceBrushTool.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "graphics/tools/selection/ZvmSphereSelectionTool.h"
#include "graphics/objects/ZvmShapeNodes.h"
#include "platform/kvx/SharedMatrix.h"
#include "platform/torvel/MeshSO.h"
#include "platform/torvel/SurfaceCrossings.h"

#include "tests/CgalSurfaceMesh.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include <array>
#include <cmath>
#include <iterator>
#include <map>

namespace Zenthor {
namespace Graphics {
namespace EditTest {
namespace {

// The sphere in a viewport of 400 x 400 whose camera looks at its centre from +z.
struct SculptScene {
    MaterialFactoryScope materials;
    TGSController tgs;
    IViewport* view = nullptr;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model{new KVX::Graphics::ZVMRenderNode(1)};
    Sphere sphere;

    // scale: the model's world matrix scales it about the origin; the camera keeps its view.
    explicit SculptScene(float scale = 1.0f)
    {
        build(sphere.cells({}), KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), scale,
              Objects::Vector3<float>(4 * scale, 4 * scale, 16 * scale), Objects::Vector3<float>(4 * scale, 4 * scale, 4 * scale));
    }
    // One cell of the given mesh under an octree root of the given box, seen from eye.
    SculptScene(const MeshSpec& cell, const KVX::Objects::SBox3& root, const Objects::Vector3<float>& eye,
                const Objects::Vector3<float>& target)
    {
        build({{1, cell}}, root, 1.0f, eye, target);
    }
    // The cells under an octree root of the given box, seen from eye.
    SculptScene(const KVX::Objects::SBox3& root, const std::map<int, MeshSpec>& cells, const Objects::Vector3<float>& eye,
                const Objects::Vector3<float>& target)
    {
        build(cells, root, 1.0f, eye, target);
    }
    void build(const std::map<int, MeshSpec>& cells, const KVX::Objects::SBox3& root, float scale,
               const Objects::Vector3<float>& eye, const Objects::Vector3<float>& target)
    {
        RenderSettingController::Install();
        CameraController::Install();
        tgs.configController()->VirtualDevice(L"Null");
        tgs.Initialize();
        view = tgs.viewportController()->newViewport(400, 400, nullptr, false);
        model->World(new KVX::Graphics::OctreeWorld(root, model.get()));
        if (scale != 1.0f)
            model->WorldMatrix(new KVX::Objects::SharedMatrix(
                KVX::Objects::ADevMatrix::Scale(KVX::vec3<float>(scale, scale, scale))));
        for (const auto& spec : cells) {
            Objects::OctreeCellAdress address;
            address.push_back((unsigned char)spec.first);
            AutoPtr<ZvmSubRenderNode> cell(new ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), address));
            cell->AddLodMesh(makeMesh(spec.second).get(), 15);
            cell->MaterialInst(material(L"M").get());
            model->AddChild(cell.get());
        }
        scene()->addSceneItem(model.get(), Models);
        scene()->syncChanges();
        auto* camera = dynamic_cast<CameraController*>(view->cameraController());
        EXPECT_NE(camera, nullptr);
        if (camera) {
            Objects::Vector3<float> from = eye, to = target, up(0, 1, 0);
            camera->updateAspectRatio(400, 400);
            camera->changeCamera(from, to, up);
            camera->translateCameraParams(false);
        }
    }
    ~SculptScene()
    {
        model = nullptr;
        tgs.Terminate();
    }
    ZvmScene* scene() const { return view->getScene(); }
    // The pixel of a world point.
    std::pair<float, float> pixel(double x, double y, double z)
    {
        Objects::Vector3<double> p(x, y, z);
        Objects::Vector2<double> screen;
        EXPECT_TRUE(view->cameraController()->worldToScreenPoint(p, screen));
        return {float(screen.x), float(screen.y)};
    }
    double frontmost() const
    {
        double z = -1e30;
        for (const auto& t : modelTriangles(model.get()))
            for (const auto& p : t)
                z = std::max(z, double(p[2]));
        return z;
    }
    unsigned short undoSteps() const { return scene()->undoManager()->getUndoStackSize(); }
};

TEST(SculptStamps, WorkedValuesAndNames)
{
    struct Case {
        EStampUV kind;
        const char* name;
        float size, u, v, value;
    } cases[] = {
        {StampUVConstant, "Constant", 0.4f, 0.39f, 0.39f, 1.0f}, // the corner of the square is inside
        {StampUVConstant, "Constant", 0.4f, 0.41f, 0.0f, 0.0f},
        {StampUVBumpW, "BumpW", 1.0f, 0.0f, 0.0f, 1.0f},
        {StampUVBumpW, "BumpW", 1.0f, 0.5f, 0.0f, 0.421875f},   // (1 - 0.25)^3
        {StampUVBumpW, "BumpW", 1.0f, 0.8f, 0.8f, 0.0f},
        {StampUVFlatBumpW, "FlatBumpW", 2.0f, 0.79f, 0.0f, 1.0f}, // within 0.4 x size
        {StampUVFlatBumpW, "FlatBumpW", 2.0f, 0.0f, 1.4f, 0.421875f}, // t = 0.5
        {StampUVFlatBumpW, "FlatBumpW", 2.0f, 2.1f, 0.0f, 0.0f},
        {StampUVBumpC, "BumpC", 1.0f, 0.5f, 0.0f, 0.5f},
        {StampUVBumpC, "BumpC", 1.0f, 0.0f, 0.0f, 1.0f},
        {StampUVSuctionCup, "SuctionCup", 2.0f, 0.0f, 0.0f, 0.0f},
        {StampUVSuctionCup, "SuctionCup", 2.0f, 0.6f, 0.8f, 0.5f},
        {StampUVSuctionCup, "SuctionCup", 2.0f, 3.0f, 0.0f, 0.0f},
        {StampUVBubble, "Bubble", 1.0f, 0.6f, 0.0f, 0.8f},
        {StampUVBubble, "Bubble", 1.0f, 1.2f, 0.0f, 0.0f},
    };
    TvBrushOperationFactory factory;
    for (const Case& c : cases) {
        auto stamp = factory.GetStampUV(c.kind);
        ASSERT_TRUE(stamp) << c.name;
        EXPECT_STREQ(stamp->Name(), c.name);
        stamp->SetSize(c.size);
        EXPECT_NEAR(stamp->Value(c.u, c.v), c.value, 1e-5f) << c.name << " at " << c.u << "," << c.v;
    }
    EXPECT_FALSE(factory.GetStampUV(EStampUV(6)));
    EXPECT_FALSE(factory.GetStampUV(EStampUV(-1)));
    EXPECT_FALSE(factory.GetBrushUV(EBrushTypeUV(3)));
    // One instance per kind.
    EXPECT_EQ(factory.GetStampUV(StampUVBubble), factory.GetStampUV(StampUVBubble));
    EXPECT_NE(factory.GetStampUV(StampUVBubble), factory.GetStampUV(StampUVBumpC));
    EXPECT_STREQ(factory.GetBrushUV(BrushUVDraw)->Name(), "Draw2");
    EXPECT_EQ(dynamic_cast<qlx::Draw2OpUV*>(factory.GetBrushUV(BrushUVDraw).get())->Depth(), -1.0f);
}

// A flat 5 x 5 grid of unit squares in z = 0, normals +z.
qlx::VFTriangleMesh flatGrid()
{
    qlx::VFTriangleMesh m;
    const Wm4::Vector3f up(0, 0, 1);
    for (int i = 0; i <= 5; ++i)
        for (int j = 0; j <= 5; ++j)
            m.AppendVertex(Wm4::Vector3f(float(j) - 2.5f, float(i) - 2.5f, 0), &up);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const unsigned a = unsigned(i * 6 + j);
            m.AppendTriangle(a, a + 1, a + 7);
            m.AppendTriangle(a, a + 7, a + 6);
        }
    return m;
}

TEST(SculptSdk, TriangleIndexAnswersNearestPointsAndRaysAfterEdits)
{
    qlx::VFTriangleMesh m = flatGrid();
    qlx::TriangleOctree index;
    index.Initialize(&m);
    Wm4::Vector3f point;
    qlx::IMesh::TriangleID t = qlx::IMesh::InvalidID;
    ASSERT_TRUE(index.FindNearest(Wm4::Vector3f(0.2f, 0.3f, 2.0f), 1e-6f, point, t));
    EXPECT_NEAR((point - Wm4::Vector3f(0.2f, 0.3f, 0)).Length(), 0.0f, 1e-6f);
    ASSERT_TRUE(index.FindNearest(Wm4::Vector3f(9, 0.1f, 0), 1e-6f, point, t)); // off the side: the border
    EXPECT_NEAR(point.X(), 2.5f, 1e-6f);
    std::vector<qlx::TriangleOctree::RayHit> hits;
    index.FindAllRayIntersections(Wm4::Vector3f(0.2f, 0.3f, 5), Wm4::Vector3f(0, 0, -1), hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].t, 5.0f, 1e-5f);
    index.FindAllRayIntersections(Wm4::Vector3f(0.2f, 0.3f, 5), Wm4::Vector3f(0, 0, 1), hits);
    EXPECT_TRUE(hits.empty()); // behind the origin
    // Lift a vertex: the index follows once told of the triangles around it.
    const unsigned centre = 2 * 6 + 2;
    m.SetVertex(centre, Wm4::Vector3f(-0.5f, -0.5f, 3));
    std::vector<qlx::IMesh::TriangleID> around;
    qlx::BrushNormals::VertsToTriOneRings(m, {centre}, around);
    EXPECT_EQ(around.size(), 6u);
    index.UpdateTriangles(around);
    index.FindAllRayIntersections(Wm4::Vector3f(-0.5f, -0.45f, 10), Wm4::Vector3f(0, 0, -1), hits);
    ASSERT_FALSE(hits.empty());
    EXPECT_GT(hits[0].point.Z(), 2.0f);
    EXPECT_FALSE(qlx::TriangleOctree().FindNearest(Wm4::Vector3f(), 0, point, t));
}

TEST(SculptSdk, BrushOperationsMoveOnlyStampedVertices)
{
    struct Case {
        const char* what;
        std::shared_ptr<qlx::BrushOperationUV> op;
        bool invert;
        int sign; // of the centre's z after the run
    } cases[] = {
        {"draw", std::make_shared<qlx::Draw2OpUV>(-1.0f), false, 1},
        {"draw inverted", std::make_shared<qlx::Draw2OpUV>(-1.0f), true, -1},
        {"dig", std::make_shared<qlx::Draw2OpUV>(1.0f), false, -1},
        {"inflate", std::make_shared<qlx::SmoothInflateOpUV>(), false, 1},
    };
    for (const Case& c : cases) {
        qlx::VFTriangleMesh m = flatGrid();
        qlx::BrushROIBuffer buffer;
        buffer.frame = qlx::Frame3f(Wm4::Vector3f(-0.5f, -0.5f, 0), Wm4::Vector3f(0, 0, 1));
        for (unsigned v : m.Vertices()) {
            const Wm4::Vector3f p = m.GetVertex(v) - buffer.frame.Origin();
            buffer.vertices.push_back(v);
            buffer.uvs.push_back(Wm4::Vector2f(p.X(), p.Y()));
        }
        qlx::BrushSettings settings;
        settings.strength = 1.0f;
        settings.invert = c.invert;
        settings.iterations = 1;
        qlx::HemisphereStampUV stamp(1.2f);
        qlx::BrushOperationContext context;
        context.mesh = &m;
        ASSERT_TRUE(c.op->Apply(context, buffer, settings, stamp)) << c.what;
        const unsigned centre = 2 * 6 + 2;
        const float z = m.GetVertex(centre).Z();
        EXPECT_EQ(z > 0 ? 1 : (z < 0 ? -1 : 0), c.sign) << c.what << " z " << z;
        // Vertices beyond the stamp and on the mesh border stay.
        for (std::size_t i = 0; i < buffer.vertices.size(); ++i) {
            const bool still = buffer.uvs[i].Length() > 1.2f || m.IsBoundaryVertex(buffer.vertices[i]);
            EXPECT_TRUE(!still || buffer.modified.count(buffer.vertices[i]) == 0) << c.what;
        }
        EXPECT_EQ(buffer.modified.count(centre), 1u) << c.what;
        qlx::BrushOperationContext none;
        EXPECT_FALSE(c.op->Apply(none, buffer, settings, stamp));
    }
    // Draw in place: the centre rises by three quarters of strength x stamp x size.
    qlx::VFTriangleMesh m = flatGrid();
    qlx::BrushROIBuffer buffer;
    buffer.frame = qlx::Frame3f(Wm4::Vector3f(-0.5f, -0.5f, 0), Wm4::Vector3f(0, 0, 1));
    buffer.vertices = {2 * 6 + 2};
    buffer.uvs = {Wm4::Vector2f(0, 0)};
    qlx::BrushSettings settings;
    settings.strength = 0.5f;
    qlx::HemisphereStampUV stamp(0.8f);
    qlx::BrushOperationContext context;
    context.mesh = &m;
    qlx::Draw2OpUV draw(-1.0f);
    draw.Apply(context, buffer, settings, stamp);
    EXPECT_NEAR(m.GetVertex(2 * 6 + 2).Z(), 0.3f, 1e-6f);
    // Moving, it lifts by the share of the brush size travelled since the last dab.
    draw.SetSegment(Wm4::Vector3f(0, 0, 0), Wm4::Vector3f(0.2f, 0, 0));
    draw.Apply(context, buffer, settings, stamp);
    EXPECT_NEAR(m.GetVertex(2 * 6 + 2).Z(), 0.3f + 0.3f * 0.25f, 1e-6f);
    // Smoothing takes a lifted vertex down towards its neighbours, over the whole grid.
    m.SetVertex(2 * 6 + 2, Wm4::Vector3f(-0.5f, -0.5f, 1));
    buffer.vertices.clear();
    buffer.uvs.clear();
    for (unsigned v : m.Vertices()) {
        buffer.vertices.push_back(v);
        buffer.uvs.push_back(Wm4::Vector2f(m.GetVertex(v).X() + 0.5f, m.GetVertex(v).Y() + 0.5f));
    }
    qlx::ConstantStampUV flat(1.0f, 5.0f);
    settings.strength = 1.0f;
    settings.iterations = 3;
    qlx::SmoothOpUV().Apply(context, buffer, settings, flat);
    EXPECT_LT(m.GetVertex(2 * 6 + 2).Z(), 0.5f);
    EXPECT_GT(m.GetVertex(2 * 6 + 2).Z(), 0.0f);
}

// Pairs of triangles of a mesh that cross each other, as CGAL finds them.
std::size_t selfIntersections(const qlx::VFTriangleMesh& m);

// Two sheets of the flat grid, z = 0 and z = 1, and moves of one vertex: each goes the largest
// share of 1, 1/2, 1/4 ... at which no triangle crosses, touches or comes within the gap asked
// of one it kept clear of before, nor turns degenerate; crossings the mesh had before hold no
// move back.
TEST(SculptSdk, CrossingGuardStopsAMoveWhereTheSurfaceWouldMeetItself)
{
    const unsigned centre = 2 * 6 + 2, top = 36 + centre; // (-0.5, -0.5) in both sheets
    struct Case {
        const char* what;
        unsigned vertex;
        float from, to[3]; // z before the move; where the move puts it
        float share;
        float gap = 0;
    } cases[] = {
        {"away from the other sheet", top, 1, {-0.5f, -0.5f, 3}, 1},
        // Within the gap of the other sheet, not on it; half way keeps clear.
        {"near the other sheet", top, 1, {-0.5f, -0.5f, 0.05f}, 0.5f, 0.1f},
        {"near the other sheet, no gap asked", top, 1, {-0.5f, -0.5f, 0.05f}, 1},
        // Half way it would lie on the lower sheet's vertex.
        {"through the other sheet", top, 1, {-0.5f, -0.5f, -1}, 0.25f},
        // Half way onto its neighbour: degenerate triangles; a quarter stays inside its ring.
        {"along the sheet over its neighbour", centre, 0, {1.5f, -0.5f, 0}, 0.25f},
        // Already through the lower sheet, drawn back a little: no pair meets that did not.
        {"back out of a crossing", top, -1, {-0.5f, -0.5f, -0.9f}, 1},
        {"not at all", top, 1, {-0.5f, -0.5f, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qlx::VFTriangleMesh m = flatGrid();
        const qlx::VFTriangleMesh upper = flatGrid();
        for (unsigned v : upper.Vertices())
            m.AppendVertex(upper.GetVertex(v) + Wm4::Vector3f(0, 0, 1));
        for (unsigned t : upper.Triangles()) {
            qlx::IMesh::VertexID ids[3];
            upper.GetTriangle(t, ids);
            m.AppendTriangle(ids[0] + 36, ids[1] + 36, ids[2] + 36);
        }
        const Wm4::Vector3f start(-0.5f, -0.5f, c.from);
        m.SetVertex(c.vertex, start);
        const std::size_t before = selfIntersections(m);
        qlx::TriangleOctree index;
        index.Initialize(&m);
        const Wm4::Vector3f to(c.to[0], c.to[1], c.to[2]);
        m.SetVertex(c.vertex, to);
        const float share = qlx::CrossingGuard::LimitMove(m, index, {{c.vertex, start}}, c.gap);
        EXPECT_FLOAT_EQ(share, c.share);
        EXPECT_LT((m.GetVertex(c.vertex) - (start + (to - start) * c.share)).Length(), 1e-6f);
        EXPECT_LE(selfIntersections(m), before);
    }
    // Nothing to move, or a vertex the mesh lacks: the whole of nothing.
    qlx::VFTriangleMesh m = flatGrid();
    qlx::TriangleOctree index;
    index.Initialize(&m);
    EXPECT_EQ(qlx::CrossingGuard::LimitMove(m, index, {}), 1.0f);
    EXPECT_EQ(qlx::CrossingGuard::LimitMove(m, index, {{999, Wm4::Vector3f()}}), 1.0f);
}

TEST(SculptTool, ParametersClampAndStampsAndBrushesAreShared)
{
    SculptScene s;
    ZvmSurfaceBrushTool tool(s.view);
    EXPECT_FLOAT_EQ(tool.GetBrushSize(), 0.4f);
    EXPECT_EQ(tool.GetIterations(), 20);
    EXPECT_EQ(tool.GetStampUV(), StampUVBumpW);
    EXPECT_EQ(tool.GetBrushTypeUV(), BrushUVSmoothInflate);
    EXPECT_FALSE(tool.Settings().invert);
    EXPECT_TRUE(tool.Settings().useStampSize);

    tool.SetBrushStrength(1.5f);
    EXPECT_EQ(tool.GetBrushStrength(), 1.0f);
    tool.SetBrushStrength(-2.0f);
    EXPECT_EQ(tool.GetBrushStrength(), 0.0f);
    tool.SetBrushSpacing(3.0f);
    EXPECT_EQ(tool.GetBrushSpacing(), 1.0f);
    tool.SetIterations(-1);
    EXPECT_EQ(tool.GetIterations(), 0);
    tool.SetBrushSize(-3.0f);
    EXPECT_EQ(tool.GetBrushSize(), 0.0f);

    tool.SetBrushSize(0.7f);
    ASSERT_NE(tool.Stamp(), nullptr);
    EXPECT_FLOAT_EQ(tool.Stamp()->GetSize(), 0.7f);
    // The current kind again: the stamp is not touched.
    tool.Stamp()->SetSize(0.1f);
    tool.SetStampUV(StampUVBumpW);
    EXPECT_FLOAT_EQ(tool.Stamp()->GetSize(), 0.1f);
    // Another kind takes the brush size at once.
    tool.SetStampUV(StampUVBubble);
    EXPECT_STREQ(tool.Stamp()->Name(), "Bubble");
    EXPECT_FLOAT_EQ(tool.Stamp()->GetSize(), 0.7f);

    tool.SetBrushTypeUV(BrushUVDraw);
    qlx::BrushOperationUV* draw = tool.BrushOperation();
    tool.SetBrushTypeUV(BrushUVSmooth);
    qlx::BrushOperationUV* smooth = tool.BrushOperation();
    EXPECT_NE(draw, smooth);
    tool.SetBrushTypeUV(BrushUVDraw);
    EXPECT_EQ(tool.BrushOperation(), draw);
    tool.SetBrushTypeUV(BrushUVSmooth);
    EXPECT_EQ(tool.BrushOperation(), smooth);
}

TEST(SculptTool, StrokesRaiseTheSurfaceAndAcceptIsOneUndoStep)
{
    SculptScene s;
    const auto before = cellHashes(s.model.get());
    const double front = s.frontmost();
    ToolsController controller(s.scene());
    auto* tool = dynamic_cast<ZvmSurfaceBrushTool*>(controller.GetSurfaceBrush(s.view));
    ASSERT_NE(tool, nullptr);
    tool->SetBrushTypeUV(BrushUVDraw);
    tool->SetIterations(1);
    tool->SetBrushStrength(0.5f);
    tool->SetStampUV(StampUVBubble);
    tool->SetBrushSize(1.0f);

    // Off the model before any region: nothing starts.
    EXPECT_FALSE(tool->StartStroke(2, 2));
    EXPECT_EQ(tool->Region(), nullptr);

    const auto centre = s.pixel(4, 4, 7);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(tool->StartStroke(centre.first, centre.second));
    // The first sample at the start position works in place: a zero-length segment.
    ASSERT_TRUE(tool->Stroke(centre.first, centre.second));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(tool->PreviousPosition(), tool->CurrentPosition());
    ASSERT_NE(tool->Region(), nullptr);
    const std::size_t cells = tool->Region()->RefNodes().size();
    EXPECT_GE(cells, 1u);
    std::size_t hides = 0;
    for (std::size_t at = out.find("Hide one node.\n"); at != std::string::npos; at = out.find("Hide one node.\n", at + 1))
        ++hides;
    EXPECT_EQ(hides, cells);
    ASSERT_EQ(tool->Buffers().size(), 1u);
    EXPECT_FALSE(tool->Buffers().front().modified.empty());
    // The map covers the brush: every buffer vertex lies within size x sqrt(2) on the surface.
    for (const auto& uv : tool->Buffers().front().uvs)
        EXPECT_LE(uv.Length(), 1.0f * std::sqrt(2.0f) + 1e-4f);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(tool->Stroke(centre.first + i, centre.second));
    EXPECT_TRUE(tool->EndStroke(centre.first + 3, centre.second));
    s.scene()->syncChanges();
    EXPECT_GE(tool->PreviewNodeCount(), 1u);
    // A second stroke joins the same region.
    ASSERT_TRUE(tool->StartStroke(centre.first, centre.second + 4));
    EXPECT_TRUE(tool->Stroke(centre.first, centre.second + 4));
    EXPECT_TRUE(tool->EndStroke(centre.first, centre.second + 4));
    // Nothing reaches the cells before the accept.
    EXPECT_EQ(cellHashes(s.model.get()), before);
    EXPECT_EQ(s.undoSteps(), 0);

    ASSERT_TRUE(tool->AcceptChanges());
    s.scene()->syncChanges();
    EXPECT_EQ(tool->Region(), nullptr);
    EXPECT_EQ(s.undoSteps(), 1);
    EXPECT_GT(s.frontmost(), front + 0.1);
    const MeshTopology t = topologyOf(modelTriangles(s.model.get()));
    EXPECT_EQ(t.boundaryEdges, 0u);
    EXPECT_EQ(t.nonManifoldEdges, 0u);
    controller.DeleteTool(tool);

    s.scene()->undoManager()->undo();
    s.scene()->syncChanges();
    EXPECT_EQ(cellHashes(s.model.get()), before);
}

TEST(SculptTool, DiscardRestoresTheCellsAndUnknownKindsChangeNothing)
{
    SculptScene s;
    const auto before = cellHashes(s.model.get());
    ZvmSurfaceBrushTool tool(s.view);
    const auto centre = s.pixel(4, 4, 7);
    tool.SetBrushTypeUV(BrushUVDraw);
    tool.SetBrushStrength(1.0f);
    ASSERT_TRUE(tool.StartStroke(centre.first, centre.second));
    ASSERT_TRUE(tool.Stroke(centre.first, centre.second));
    EXPECT_TRUE(tool.EndStroke(centre.first, centre.second));
    ASSERT_TRUE(tool.DiscardChanges());
    s.scene()->syncChanges();
    EXPECT_EQ(tool.Region(), nullptr);
    EXPECT_EQ(tool.PreviewNodeCount(), 0u);
    EXPECT_EQ(cellHashes(s.model.get()), before);
    EXPECT_EQ(s.undoSteps(), 0);
    for (const auto& cell : s.model->GetSubRenderNodes())
        EXPECT_FALSE(cell->IsHidden());

    // A brush type the factory lacks: the sample is refused and the surface stays.
    tool.SetBrushTypeUV(EBrushTypeUV(7));
    ASSERT_TRUE(tool.StartStroke(centre.first, centre.second));
    const qlx::VFTriangleMesh* mesh = tool.RegionSceneObject()->GetMesh();
    std::vector<Wm4::Vector3f> positions;
    for (unsigned v : mesh->Vertices())
        positions.push_back(mesh->GetVertex(v));
    EXPECT_FALSE(tool.Stroke(centre.first, centre.second));
    std::size_t i = 0;
    for (unsigned v : mesh->Vertices())
        EXPECT_EQ(mesh->GetVertex(v), positions[i++]);
    EXPECT_TRUE(tool.DiscardChanges());
}

#ifdef MW_TEST_AIDS
TEST(SculptTool, ShortMemoryCommitsEarlyAndTheSearchSphereFollowsTheSize)
{
    SculptScene s;
    ZvmSurfaceBrushTool tool(s.view);
    tool.SetBrushTypeUV(BrushUVDraw);
    tool.SetBrushSize(0.5f);
    const auto centre = s.pixel(4, 4, 7);
    ASSERT_TRUE(tool.StartStroke(centre.first, centre.second));
    EXPECT_NEAR(tool.SpherePicker()->Region().Radius(), 0.5f + 0.01f, 1e-6f);
    ASSERT_TRUE(tool.Stroke(centre.first, centre.second));
    ASSERT_GE(tool.Region()->RefNodes().size(), 2u);
    // Five percent of memory left: the next sample commits what was done and starts afresh.
    ZvmSurfaceBrushTool::SetMemoryShareQuery([] { return 0.05f; });
    testing::internal::CaptureStdout();
    tool.Stroke(centre.first, centre.second);
    const std::string out = testing::internal::GetCapturedStdout();
    ZvmSurfaceBrushTool::SetMemoryShareQuery(nullptr);
    EXPECT_NE(out.find("Not enough memory\n"), std::string::npos) << out;
    EXPECT_EQ(s.undoSteps(), 1);
    // The fresh region holds cells of the model as the commit left it.
    ASSERT_NE(tool.Region(), nullptr);
    const auto cells = s.model->GetSubRenderNodes();
    for (const auto& node : tool.Region()->RefNodes())
        EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](const AutoPtr<ZvmSubRenderNode>& c) { return c.get() == node.get(); }));
    EXPECT_TRUE(tool.DiscardChanges());
}
#endif

TEST(SculptTool, HoverCircleFollowsTheBrushSize)
{
    SculptScene s;
    ZvmSurfaceBrushTool tool(s.view);
    const auto centre = s.pixel(4, 4, 7);
    EXPECT_TRUE(tool.Hover(centre.first, centre.second));
    ASSERT_NE(tool.HoverCircle(), nullptr);
    EXPECT_NEAR(tool.HoverCircle()->getRadius(), 0.4f, 1e-4f);
    const auto p = tool.HoverCircle()->getPosition();
    EXPECT_NEAR(p.z, 7.0f, 0.05f);
    tool.SetBrushSize(0.9f);
    EXPECT_NEAR(tool.HoverCircle()->getRadius(), 0.9f, 1e-4f);
    // Off the model the circle still moves (to the origin).
    EXPECT_TRUE(tool.Hover(2, 2));
}

TEST(SculptTool, BrushSizesAreModelUnitsUnderTheModelsScale)
{
    // A model shown at scale 2: size 0.4 draws a circle of radius 0.8 and searches 0.81.
    SculptScene big(2.0f);
    ZvmSurfaceBrushTool scaled(big.view);
    EXPECT_NEAR(scaled.ModelScale(), 2.0f, 1e-6f);
    const auto front = big.pixel(8, 8, 14);
    EXPECT_TRUE(scaled.Hover(front.first, front.second));
    ASSERT_NE(scaled.HoverCircle(), nullptr);
    EXPECT_NEAR(scaled.HoverCircle()->getRadius(), 0.8f, 1e-4f);
    EXPECT_NEAR(scaled.HoverCircle()->getPosition().z, 14.0f, 0.1f);
    ASSERT_TRUE(scaled.StartStroke(front.first, front.second));
    EXPECT_NEAR(scaled.SpherePicker()->Region().Radius(), 0.81f, 1e-5f);
    EXPECT_TRUE(scaled.DiscardChanges());
}

TEST(SculptTool, WithoutAViewportStrokesFailAndNothingOpens)
{
    ZvmSurfaceBrushTool tool(nullptr);
    EXPECT_TRUE(tool.Hover(10, 10));
    EXPECT_EQ(tool.HoverCircle(), nullptr);
    EXPECT_FALSE(tool.StartStroke(10, 10));
    EXPECT_FALSE(tool.Stroke(10, 10));
    EXPECT_FALSE(tool.EndStroke(10, 10));
    EXPECT_EQ(tool.Region(), nullptr);
    EXPECT_TRUE(tool.AcceptChanges());
    EXPECT_TRUE(tool.DiscardChanges());
}

// A flat 100 mm square in millimetres (2 mm grid, wound towards +z), as a converted scan.
MeshSpec millimetreSquare()
{
    const int n = 51;
    MeshSpec m;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            m.xyz.insert(m.xyz.end(), {2.0f * i, 2.0f * j, 0.0f});
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const unsigned a = unsigned(j * n + i), b = a + 1, c = a + n, d = c + 1;
            m.tris.insert(m.tris.end(), {a, b, d, a, d, c});
        }
    return m;
}

// One press and release of the sculpt command at its defaults (the Sculpt tab: the draw brush,
// one iteration, slider 5 of 10 times 0.7, the "Rounded" tip, "Pull") at the model's centre,
// with the size the brush starts with. Seen whole in the canvas the 100 mm model spans several
// hundred pixels, so 1 mm (1 % of its size) is several pixels of raised surface: the centre must
// rise by more than that, and the change must cover a patch (ten vertices and more lifted by a
// quarter millimetre), not a single spike.
TEST(SculptTool, OneStrokeAtTheDefaultsVisiblyRaisesAHundredMillimetreModel)
{
    SculptScene s(millimetreSquare(), KVX::Objects::SBox3(0, 0, -50, 100, 100, 50), Objects::Vector3<float>(50, 50, 250),
                  Objects::Vector3<float>(50, 50, 0));
    ToolsController controller(s.scene());
    auto* tool = dynamic_cast<ZvmSurfaceBrushTool*>(controller.GetSurfaceBrush(s.view));
    ASSERT_NE(tool, nullptr);
    EXPECT_NEAR(tool->GetBrushSize(), 5.0f, 1e-4f) << "a twentieth of the model's 100 mm";
    tool->SetBrushTypeUV(BrushUVDraw);
    tool->SetIterations(1);
    tool->SetBrushStrength(5.0f / 10.0f * 0.7f);
    tool->SetStampUV(StampUVBubble);
    tool->SetInvert(false);

    const auto centre = s.pixel(50, 50, 0);
    ASSERT_TRUE(tool->StartStroke(centre.first, centre.second));
    ASSERT_TRUE(tool->Stroke(centre.first, centre.second));
    EXPECT_TRUE(tool->EndStroke(centre.first, centre.second));
    ASSERT_TRUE(tool->AcceptChanges());
    s.scene()->syncChanges();
    controller.DeleteTool(tool);

    std::map<std::array<float, 2>, float> lift;
    for (const auto& t : modelTriangles(s.model.get()))
        for (const auto& p : t) {
            float& z = lift[{float(p[0]), float(p[1])}];
            z = std::max(z, float(p[2]));
        }
    float highest = 0;
    int patch = 0;
    for (const auto& v : lift) {
        highest = std::max(highest, v.second);
        patch += v.second > 0.25f;
    }
    EXPECT_GT(highest, 1.0f);
    EXPECT_GE(patch, 10);
    // Nothing beyond the brush moved.
    for (const auto& v : lift)
        if (std::hypot(v.first[0] - 50.0f, v.first[1] - 50.0f) > 5.0f * std::sqrt(2.0f) + 2.1f)
            EXPECT_EQ(v.second, 0.0f) << v.first[0] << ", " << v.first[1];
}

// A latitude-longitude sphere of radius 3 around (4, 4, 4), finer than the eight-cell one, as
// one cell: a scan's surface under a brush of a few dozen vertices across.
MeshSpec fineSphere()
{
    const int rings = 60, sectors = 120;
    const double pi = 3.14159265358979323846;
    MeshSpec m;
    auto push = [&](double theta, double phi) {
        m.xyz.insert(m.xyz.end(), {float(4 + 3 * std::sin(theta) * std::cos(phi)), float(4 + 3 * std::cos(theta)),
                                   float(4 + 3 * std::sin(theta) * std::sin(phi))});
    };
    push(0, 0);
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < sectors; ++j)
            push(pi * i / rings, 2 * pi * j / sectors);
    push(pi, 0);
    const unsigned south = unsigned(m.xyz.size() / 3 - 1);
    auto v = [&](int ring, int sector) { return unsigned(1 + (ring - 1) * sectors + (sector % sectors)); };
    for (int j = 0; j < sectors; ++j)
        m.tris.insert(m.tris.end(), {0u, v(1, j + 1), v(1, j)});
    for (int i = 1; i + 1 < rings; ++i)
        for (int j = 0; j < sectors; ++j)
            m.tris.insert(m.tris.end(), {v(i, j), v(i, j + 1), v(i + 1, j + 1), v(i, j), v(i + 1, j + 1), v(i + 1, j)});
    for (int j = 0; j < sectors; ++j)
        m.tris.insert(m.tris.end(), {south, v(rings - 1, j), v(rings - 1, j + 1)});
    return m;
}

// Pairs of the model's triangles that cross each other, as CGAL finds them on the welded mesh.
std::size_t selfIntersections(const std::vector<std::array<P3, 3>>& tris)
{
    typedef CGAL::Surface_mesh<CGAL::Exact_predicates_inexact_constructions_kernel::Point_3> Mesh;
    std::map<P3, unsigned> index;
    std::vector<P3> points;
    std::vector<std::array<unsigned, 3>> faces;
    for (const auto& t : tris) {
        std::array<unsigned, 3> f;
        for (int k = 0; k < 3; ++k) {
            const auto found = index.emplace(t[k], unsigned(points.size()));
            if (found.second)
                points.push_back(t[k]);
            f[k] = found.first->second;
        }
        faces.push_back(f);
    }
    Mesh mesh;
    CgalSurfaceMesh::AddTriangles(mesh, points, faces);
    std::vector<std::pair<Mesh::Face_index, Mesh::Face_index>> pairs;
    CGAL::Polygon_mesh_processing::self_intersections(mesh, std::back_inserter(pairs));
    return pairs.size();
}

std::size_t selfIntersections(const qlx::VFTriangleMesh& m)
{
    std::vector<std::array<P3, 3>> tris;
    for (unsigned t : m.Triangles()) {
        Wm4::Vector3f c[3];
        m.GetTriangle(t, c, nullptr);
        tris.push_back({P3{c[0].X(), c[0].Y(), c[0].Z()}, P3{c[1].X(), c[1].Y(), c[1].Z()}, P3{c[2].X(), c[2].Y(), c[2].Z()}});
    }
    return selfIntersections(tris);
}

// A stroke dragged across the sphere as the sculpt command makes it: a press (the stroke start
// and one sample in place), samples every few pixels as the mouse moves, a release, then the
// commit. Each brush the panel offers at its defaults (and the Sculpt tab's "2X") leaves the
// surface closed and free of crossing triangles, within a few brush sizes of where it was, and
// smoothing keeps the enclosed volume.
TEST(SculptTool, StrokesOfEachBrushKeepASphereFreeOfCrossingTriangles)
{
    struct Case {
        const char* what;
        EBrushTypeUV type;
        int iterations;
        float strength;
        EStampUV stamp;
        bool push;
        float size; // 0: the tool's own
        double row = 4.2;   // the stroke's height on the sphere
        float pixels = 3.0f; // between samples
    } cases[] = {
        {"pull, rounded", BrushUVDraw, 1, 0.35f, StampUVBubble, false, 0},
        {"push, flat", BrushUVDraw, 1, 0.35f, StampUVConstant, true, 0},
        {"push, flat, 2X", BrushUVDraw, 1, 1.0f, StampUVConstant, true, 0},
        // Higher up, where the view meets the surface at a slant, in fine samples.
        {"push, flat, 2X, high", BrushUVDraw, 1, 1.0f, StampUVConstant, true, 0, 5.4, 1.5f},
        {"pull, rounded, 2X", BrushUVDraw, 1, 1.0f, StampUVBubble, false, 0},
        {"smooth", BrushUVSmooth, 20, 0.5f, StampUVBubble, false, 0},
        {"smooth, 2X, wide", BrushUVSmooth, 20, 1.0f, StampUVBubble, false, 1.5f},
    };
    const MeshSpec sphere = fineSphere();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SculptScene s(sphere, KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), Objects::Vector3<float>(4, 4, 16),
                      Objects::Vector3<float>(4, 4, 4));
        const MeshTopology before = topologyOf(modelTriangles(s.model.get()));
        ToolsController controller(s.scene());
        auto* tool = dynamic_cast<ZvmSurfaceBrushTool*>(controller.GetSurfaceBrush(s.view));
        ASSERT_NE(tool, nullptr);
        tool->SetBrushTypeUV(c.type);
        tool->SetIterations(c.iterations);
        tool->SetBrushStrength(c.strength);
        tool->SetStampUV(c.stamp);
        tool->SetInvert(c.push);
        if (c.size > 0)
            tool->SetBrushSize(c.size);
        const float size = tool->GetBrushSize();
        ASSERT_GT(size, 0.0f);
        // From left of the centre to right of it.
        const auto from = s.pixel(2.5, c.row, 7), to = s.pixel(5.5, c.row, 7);
        ASSERT_TRUE(tool->StartStroke(from.first, from.second));
        ASSERT_TRUE(tool->Stroke(from.first, from.second));
        const int samples = std::max(1, int(std::ceil((to.first - from.first) / c.pixels)));
        for (int i = 1; i <= samples; ++i)
            tool->Stroke(from.first + (to.first - from.first) * i / samples, from.second);
        EXPECT_TRUE(tool->EndStroke(to.first, to.second));
        ASSERT_TRUE(tool->AcceptChanges());
        s.scene()->syncChanges();
        controller.DeleteTool(tool);

        const auto tris = modelTriangles(s.model.get());
        const MeshTopology after = topologyOf(tris);
        EXPECT_EQ(after.boundaryEdges, 0u);
        EXPECT_EQ(after.nonManifoldEdges, 0u);
        EXPECT_EQ(selfIntersections(tris), 0u);
        double farthest = 0;
        for (const auto& t : tris)
            for (const auto& p : t)
                farthest = std::max(farthest, std::abs(std::hypot(p[0] - 4.0, p[1] - 4.0, p[2] - 4.0) - 3.0));
        EXPECT_GT(farthest, 0.0) << "the stroke changed nothing";
        EXPECT_LT(farthest, 3.0 * size) << "a spike or a flap";
        if (c.type == BrushUVSmooth)
            EXPECT_NEAR(after.volume, before.volume, 0.002 * before.volume) << "smoothing shrank the sphere";
    }
}

// A fast drag: the pointer's whole move across the sphere arrives as one sample, many brush
// sizes from the press. It sculpts along the whole path, as the same drag in small samples does.
TEST(SculptTool, AFastDragSculptsAlongItsWholePath)
{
    const MeshSpec sphere = fineSphere();
    // Vertices moved off the sphere after a drag along y = 4.2 from x = 2.5 to 5.5, in fine or
    // one sample; also those near the middle of the path and the largest lift.
    struct Moved {
        int all = 0, middle = 0;
        double lift = 0;
    };
    auto drag = [&](bool oneJump) {
        Moved moved;
        SculptScene s(sphere, KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), Objects::Vector3<float>(4, 4, 16),
                      Objects::Vector3<float>(4, 4, 4));
        ToolsController controller(s.scene());
        auto* tool = dynamic_cast<ZvmSurfaceBrushTool*>(controller.GetSurfaceBrush(s.view));
        EXPECT_NE(tool, nullptr);
        if (!tool)
            return moved;
        tool->SetBrushTypeUV(BrushUVDraw);
        tool->SetIterations(1);
        tool->SetBrushStrength(0.35f);
        tool->SetStampUV(StampUVBubble);
        EXPECT_LT(tool->GetBrushSize() * 5, 3.0f) << "the path spans many brush sizes";
        const auto from = s.pixel(2.5, 4.2, 7), to = s.pixel(5.5, 4.2, 7);
        EXPECT_TRUE(tool->StartStroke(from.first, from.second));
        EXPECT_TRUE(tool->Stroke(from.first, from.second));
        const int samples = oneJump ? 1 : int(std::ceil((to.first - from.first) / 2.0f));
        for (int i = 1; i <= samples; ++i)
            EXPECT_TRUE(tool->Stroke(from.first + (to.first - from.first) * i / samples, from.second));
        EXPECT_TRUE(tool->EndStroke(to.first, to.second));
        EXPECT_TRUE(tool->AcceptChanges());
        s.scene()->syncChanges();
        controller.DeleteTool(tool);
        std::map<P3, double> off;
        for (const auto& t : modelTriangles(s.model.get()))
            for (const auto& p : t)
                off[p] = std::hypot(p[0] - 4.0, p[1] - 4.0, p[2] - 4.0) - 3.0;
        for (const auto& v : off) {
            if (std::abs(v.second) < 1e-3)
                continue;
            ++moved.all;
            moved.middle += std::abs(v.first[0] - 4.0) < 0.3 && v.first[2] > 4.0;
            moved.lift = std::max(moved.lift, std::abs(v.second));
        }
        return moved;
    };
    const Moved slow = drag(false), fast = drag(true);
    ASSERT_GT(slow.middle, 0);
    EXPECT_GT(fast.middle, slow.middle / 2) << "the middle of the path stayed";
    EXPECT_GT(fast.all, slow.all * 2 / 3);
    EXPECT_LT(fast.all, slow.all * 3 / 2);
    EXPECT_GT(fast.lift, slow.lift / 2);
    EXPECT_LT(fast.lift, slow.lift * 2) << "the whole travel deposited in one dab";
}

// A torus around (4, 4, 4) in the plane z = 4 (ring radius 2.6, tube radius 1), 120 x 60 quads
// in 14,400 triangles, split into the octants of the [0, 8] root by face centroid as a converted
// model's cells are.
std::map<int, MeshSpec> torusCells()
{
    const int around = 120, tube = 60;
    const double pi = 3.14159265358979323846, ring = 2.6, radius = 1.0;
    std::vector<float> xyz;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const double u = 2 * pi * i / around, v = 2 * pi * j / tube;
            xyz.insert(xyz.end(), {float(4 + (ring + radius * std::cos(v)) * std::cos(u)),
                                   float(4 + (ring + radius * std::cos(v)) * std::sin(u)), float(4 + radius * std::sin(v))});
        }
    const auto at = [&](int i, int j) { return unsigned((i % around) * tube + (j % tube)); };
    std::map<int, MeshSpec> cells;
    std::map<int, std::map<unsigned, unsigned>> local;
    const auto face = [&](unsigned a, unsigned b, unsigned c) {
        float centre[3];
        for (int k = 0; k < 3; ++k)
            centre[k] = (xyz[3 * a + k] + xyz[3 * b + k] + xyz[3 * c + k]) / 3;
        const int code = Sphere::octant(centre[0], centre[1], centre[2]);
        MeshSpec& spec = cells[code];
        for (unsigned g : {a, b, c}) {
            auto found = local[code].find(g);
            if (found == local[code].end()) {
                found = local[code].emplace(g, unsigned(spec.xyz.size() / 3)).first;
                spec.xyz.insert(spec.xyz.end(), {xyz[3 * g], xyz[3 * g + 1], xyz[3 * g + 2]});
            }
            spec.tris.push_back(found->second);
        }
    };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            face(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            face(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return cells;
}

// Where a stroke runs over the torus, seen from the camera of the torus scene: from one point
// to another (model coordinates, on the tube's top), moved sideways on the screen by `shift`
// pixels.
struct TorusStroke {
    const char* brush; // "flat push", "flat pull", "rounded push", "rounded pull" or "smooth"
    bool twice;        // the panel's 2X
    double from[2], to[2];
    float shift;
    float pixels; // between samples: 2 for a slow hand, 40 for a quick drag
    int rests;    // repeats in place after each sample, as the command makes them at rest
};

// The tool set as the sculpt panel sets it for a brush of its tabs (slider at 5 of 10).
void setBrush(ZvmSurfaceBrushTool& tool, const TorusStroke& k)
{
    const std::string brush = k.brush;
    const bool smooth = brush == "smooth";
    tool.SetBrushTypeUV(smooth ? BrushUVSmooth : BrushUVDraw);
    tool.SetIterations(smooth ? 20 : 1);
    tool.SetBrushStrength((smooth ? 0.5f : 0.35f) * (k.twice ? 4.0f : 1.0f));
    tool.SetStampUV(brush.find("flat") == 0 ? StampUVConstant : StampUVBubble);
    tool.SetInvert(brush.find("push") != std::string::npos);
}

// Strokes that lie side by side or cross, of every brush of the panel, in either order, at a
// slow hand's pace (samples a pixel or two apart, each followed by the command's repeats at
// rest) or as a quick drag, each committed, over a torus of 14,400 triangles in eight cells:
// the surface stays closed and free of crossing triangles (CGAL's self-intersection test of
// the welded model), and the strokes did change it.
TEST(SculptTool, OverlappingStrokesLeaveATorusFreeOfCrossingTriangles)
{
    // Along the left part of the ring (x about 1.4), and across it.
    const double along[2][2] = {{1.4, 2.4}, {1.4, 5.6}}, across[2][2] = {{1.4, 3.9}, {2.9, 3.9}};
    const auto alongAt = [&](const char* brush, bool twice, float shift, float pixels, int rests) {
        return TorusStroke{brush, twice, {along[0][0], along[0][1]}, {along[1][0], along[1][1]}, shift, pixels, rests};
    };
    const auto acrossAt = [&](const char* brush, bool twice, float shift, float pixels, int rests) {
        return TorusStroke{brush, twice, {across[0][0], across[0][1]}, {across[1][0], across[1][1]}, shift, pixels, rests};
    };
    struct Row {
        const char* what;
        std::vector<TorusStroke> strokes;
    } const rows[] = {
        {"the four brushes side by side, slow, 2X",
         {alongAt("flat push", true, 0, 2, 1), alongAt("flat pull", true, 12, 2, 1), alongAt("rounded push", true, 24, 2, 1),
          alongAt("rounded pull", true, 36, 2, 1)}},
        {"the four, then two quick 2X strokes across them",
         {alongAt("flat push", true, 0, 2, 1), alongAt("flat pull", true, 12, 2, 1), alongAt("rounded push", true, 24, 2, 1),
          alongAt("rounded pull", true, 36, 2, 1), acrossAt("flat push", true, 0, 40, 0),
          acrossAt("rounded pull", true, 10, 40, 0)}},
        {"the four in the other order, quick, at the defaults",
         {alongAt("rounded pull", false, 0, 40, 0), alongAt("rounded push", false, 12, 40, 0),
          alongAt("flat pull", false, 24, 40, 0), alongAt("flat push", false, 36, 40, 0)}},
        {"flat push three times, 6 px apart, slow, 2X",
         {alongAt("flat push", true, 0, 2, 1), alongAt("flat push", true, 6, 2, 1), alongAt("flat push", true, 12, 2, 1)}},
        {"flat pull on one line, slow and then quick, 2X",
         {alongAt("flat pull", true, 0, 1, 2), alongAt("flat pull", true, 0, 40, 0), alongAt("flat pull", true, 3, 2, 0)}},
        {"rounded push crossed by itself, 2X",
         {alongAt("rounded push", true, 0, 2, 1), acrossAt("rounded push", true, 0, 2, 1), acrossAt("rounded push", true, -12, 40, 0)}},
        {"rounded pull three times side by side, quick, 2X",
         {alongAt("rounded pull", true, 0, 40, 0), alongAt("rounded pull", true, 12, 40, 0),
          alongAt("rounded pull", true, 24, 40, 0)}},
        {"pulls smoothed along and across, 2X",
         {alongAt("flat pull", true, 0, 2, 1), alongAt("rounded pull", true, 12, 2, 1), alongAt("smooth", true, 6, 4, 0),
          acrossAt("smooth", true, 0, 40, 0)}},
    };
    const std::map<int, MeshSpec> torus = torusCells();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SculptScene s(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), torus, Objects::Vector3<float>(4, -2, 16),
                      Objects::Vector3<float>(4, 4, 4));
        ToolsController controller(s.scene());
        auto* tool = dynamic_cast<ZvmSurfaceBrushTool*>(controller.GetSurfaceBrush(s.view));
        ASSERT_NE(tool, nullptr);
        const float size = tool->GetBrushSize();
        for (const TorusStroke& k : row.strokes) {
            setBrush(*tool, k);
            // The shift runs across the stroke on the screen.
            auto a = s.pixel(k.from[0], k.from[1], 5), b = s.pixel(k.to[0], k.to[1], 5);
            const float dx = b.first - a.first, dy = b.second - a.second, length = std::hypot(dx, dy);
            ASSERT_GT(length, 40.0f);
            const float sx = -dy / length * k.shift, sy = dx / length * k.shift;
            a = {a.first + sx, a.second + sy};
            b = {b.first + sx, b.second + sy};
            ASSERT_TRUE(tool->StartStroke(a.first, a.second)) << k.brush;
            tool->Stroke(a.first, a.second);
            const int samples = std::max(1, int(std::ceil(length / k.pixels)));
            for (int i = 1; i <= samples; ++i) {
                const float x = a.first + dx * i / samples, y = a.second + dy * i / samples;
                for (int r = 0; r <= k.rests; ++r)
                    tool->Stroke(x, y);
            }
            tool->EndStroke(b.first, b.second);
            ASSERT_TRUE(tool->AcceptChanges());
            s.scene()->syncChanges();
        }
        controller.DeleteTool(tool);
        const auto tris = modelTriangles(s.model.get());
        const MeshTopology after = topologyOf(tris);
        EXPECT_EQ(after.triangles, 14400u);
        EXPECT_EQ(after.boundaryEdges, 0u);
        EXPECT_EQ(after.nonManifoldEdges, 0u);
        EXPECT_EQ(selfIntersections(tris), 0u);
        // How far the vertices lie off the torus.
        std::map<P3, double> off;
        for (const auto& t : tris)
            for (const auto& p : t)
                off[p] = std::abs(std::hypot(std::hypot(p[0] - 4.0, p[1] - 4.0) - 2.6, p[2] - 4.0) - 1.0);
        int moved = 0;
        double farthest = 0;
        for (const auto& v : off) {
            moved += v.second > 0.02;
            farthest = std::max(farthest, v.second);
        }
        EXPECT_GT(moved, 150) << "the strokes hardly changed the surface";
        EXPECT_GT(farthest, 0.5 * size) << "the strokes hardly changed the surface";
    }
}

} // namespace
} // namespace EditTest
} // namespace Graphics
} // namespace Zenthor
