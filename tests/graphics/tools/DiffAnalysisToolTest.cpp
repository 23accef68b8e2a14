// Difference analysis against reference mesh files: signed distances along the vertex
// normals on boxes whose faces sit at known offsets, the colour scale, the coloured copy
// shown in place of the model, bad input, and distances judged by Open3D's ray casting.
#include "SceneViewport.h"

#include "graphics/system/Utils/ModelConversion.h"
#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "platform/kvx/devices/Buffers.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmDiffAnalysisTool.h"
#include "objects/Model.h"
#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"
#include "tests/graphics/system/RenderFixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Zenthor::Graphics;
using Zenthor::Objects::Color3;
using Zenthor::Objects::Matrix4;
using Zenthor::Objects::Vector3;
using KVX::Objects::AutoPtr;

namespace {

struct Mesh {
    std::vector<Vector3<float>> p, n;
    std::vector<unsigned> tri;

    // Appends a triangle wound so that its normal (b - a) x (c - a) points along out.
    void face(unsigned a, unsigned b, unsigned c, const Vector3<float>& out)
    {
        const Vector3<float> e1 = p[b] - p[a], e2 = p[c] - p[a];
        const Vector3<float> cross(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        if (cross.x * out.x + cross.y * out.y + cross.z * out.z < 0)
            std::swap(b, c);
        tri.insert(tri.end(), {a, b, c});
    }
};

// The six faces of the box [lo, hi], each its own (k + 1)^2 grid of vertices with the face's
// outward normal, inset by `inset` from the face's edges.
Mesh boxFaces(const Vector3<float>& lo, const Vector3<float>& hi, int k, float inset = 0.0f)
{
    Mesh m;
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            float normal[3] = {0, 0, 0};
            normal[axis] = side ? 1.0f : -1.0f;
            const Vector3<float> out(normal[0], normal[1], normal[2]);
            const unsigned base = unsigned(m.p.size());
            for (int i = 0; i <= k; ++i)
                for (int j = 0; j <= k; ++j) {
                    float c[3];
                    c[axis] = side ? h[axis] : l[axis];
                    c[u] = l[u] + inset + (h[u] - l[u] - 2 * inset) * float(i) / float(k);
                    c[v] = l[v] + inset + (h[v] - l[v] - 2 * inset) * float(j) / float(k);
                    m.p.emplace_back(c[0], c[1], c[2]);
                    m.n.push_back(out);
                }
            for (int i = 0; i < k; ++i)
                for (int j = 0; j < k; ++j) {
                    const unsigned a = base + unsigned(i * (k + 1) + j), b = a + 1, c = a + unsigned(k + 1), d = c + 1;
                    m.face(a, c, d, out);
                    m.face(a, d, b, out);
                }
        }
    return m;
}

// An ellipsoid about centre with the given radii, its normals those of the sphere it is
// stretched from (exact for radii all equal).
Mesh ellipsoid(const Vector3<float>& centre, const Vector3<float>& radii, int stacks, int slices)
{
    Mesh m;
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const double theta = M_PI * i / stacks, phi = 2 * M_PI * j / slices;
            const Vector3<float> dir(float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                                     float(std::cos(theta)));
            m.p.emplace_back(centre.x + radii.x * dir.x, centre.y + radii.y * dir.y, centre.z + radii.z * dir.z);
            m.n.push_back(dir);
        }
    auto at = [&](int i, int j) { return unsigned(i * slices + (j % slices)); };
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const unsigned a = at(i, j), b = at(i, j + 1), c = at(i + 1, j), d = at(i + 1, j + 1);
            const Vector3<float> mid = (m.p[a] + m.p[d]) * 0.5f - centre;
            if (i > 0)
                m.face(a, c, b, mid);
            if (i + 1 < stacks)
                m.face(b, c, d, mid);
        }
    return m;
}

bool writeObj(const std::string& path, const Mesh& m)
{
    std::ofstream out(path);
    out.precision(9);
    for (const auto& v : m.p)
        out << "v " << v.x << ' ' << v.y << ' ' << v.z << '\n';
    for (std::size_t t = 0; t + 2 < m.tri.size(); t += 3)
        out << "f " << m.tri[t] + 1 << ' ' << m.tri[t + 1] + 1 << ' ' << m.tri[t + 2] + 1 << '\n';
    return bool(out);
}

Matrix4<float> translation(float x, float y, float z)
{
    Matrix4<float> m;
    m.SetIdentity();
    m.M41 = x;
    m.M42 = y;
    m.M43 = z;
    return m;
}

struct DiffAnalysisTest : tgs_test::NullDeviceFixture {
    ToolsTest::SceneViewport viewport;
    ToolsController controller{viewport.getScene()};
    AutoPtr<KVX::Graphics::ZVMRenderNode> model;
    ZvmDiffAnalysisTool* tool = nullptr;

    void TearDown() override
    {
        if (tool)
            controller.DeleteTool(tool);
        tool = nullptr;
        if (model)
            viewport.scene->removeSceneItem(model.get(), Models);
        model.reset();
        tgs_test::NullDeviceFixture::TearDown();
    }

    // The mesh becomes the scene's main model, placed by world.
    void show(const Mesh& m, const Matrix4<float>& world)
    {
        Zenthor::Objects::Model source;
        source.worldMatrix = world;
        auto* node = new Zenthor::Objects::Node(Zenthor::Objects::MeshIndexType32, 15);
        node->name = Zenthor::Objects::ZvmBasicString<wchar_t>(L"grey");
        for (std::size_t i = 0; i < m.p.size(); ++i) {
            node->mesh.pushBackPosition(m.p[i]);
            node->mesh.pushBackNormal(m.n[i]);
        }
        for (unsigned i : m.tri)
            node->mesh.pushBackIndex(i);
        source.groups.push_back(node);
        Zenthor::Objects::RawMaterial grey;
        grey.materialName(L"grey");
        source.materials.push_back(grey);
        source.extents = node->mesh.getBoundindBox(true);
        model = Utils::ZvmRenderNodeFromModel(&source, nullptr);
        ASSERT_TRUE(model);
        ASSERT_TRUE(viewport.scene->addSceneItem(model.get(), Models));
        viewport.scene->syncChanges();
    }
    // The same as one cell whose display mesh carries positions only.
    void showWithoutNormals(const Mesh& m)
    {
        using namespace KVX::Devices;
        AutoPtr<AVertexBuffer> vertices(new AVertexBuffer(VF_Position, std::uint32_t(m.p.size())));
        float* w = vertices->Map(AVertexBuffer::MapReadWrite);
        for (std::size_t i = 0; i < m.p.size(); ++i) {
            float* v = w + i * vertices->Stride();
            v[0] = m.p[i].x, v[1] = m.p[i].y, v[2] = m.p[i].z;
        }
        vertices->Unmap();
        AutoPtr<AIndexBuffer> indices(new AIndexBuffer(IT_32, std::uint32_t(m.tri.size())));
        std::copy(m.tri.begin(), m.tri.end(), static_cast<std::uint32_t*>(indices->Map(true)));
        indices->Unmap();
        AutoPtr<ZvmSimpleMesh> mesh(new ZvmSimpleMesh(PT_TriangleList, vertices.get(), indices.get()));
        AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell(new KVX::Graphics::ZvmSubRenderNode);
        cell->AddLodMesh(mesh.get(), 15);
        Zenthor::Objects::RawMaterial grey;
        grey.materialName(L"grey");
        ZvmMaterial material(grey, false);
        cell->MaterialInst(material.effectInstance());
        model = new KVX::Graphics::ZVMRenderNode(KVX::Objects::SBox3(-1, -1, -1, 11, 11, 11), L"");
        model->AddChild(cell.get());
        ASSERT_TRUE(viewport.scene->addSceneItem(model.get(), Models));
        viewport.scene->syncChanges();
    }
    std::string file(const char* name) const { return dir.filePath(name).toStdString(); }
    std::wstring wide(const char* name) const { return dir.filePath(name).toStdWString(); }

    ZvmDiffAnalysisTool* start()
    {
        tool = dynamic_cast<ZvmDiffAnalysisTool*>(controller.GetDiffAnalysisTool(&viewport));
        EXPECT_NE(tool, nullptr);
        tool->Asyn(false);
        tool->StartOperation();
        return tool;
    }
    EOperationStatus run()
    {
        tool->DoOperation();
        viewport.scene->syncChanges();
        return tool->OperationStatus();
    }
    const std::vector<float>& distances() const
    {
        static const std::vector<float> none;
        auto* node = tool->WorkingModel() ? dynamic_cast<Zenthor::Objects::Node*>(tool->WorkingModel()->groups[0]) : nullptr;
        return node && node->mesh.GetCustomAttribute() ? *node->mesh.GetCustomAttribute() : none;
    }
    unsigned colourAt(std::size_t i) const
    {
        auto* node = dynamic_cast<Zenthor::Objects::Node*>(tool->WorkingModel()->groups[0]);
        return node->mesh.vertexColorAt(i);
    }
};

// The model box [0, 10]^3; each reference face sits at its own offset along the face's normal.
const Vector3<float> kLo(0, 0, 0), kHi(10, 10, 10);
const Vector3<float> kRefLo(-0.1f, 0.15f, -0.05f), kRefHi(10.2f, 10.25f, 9.5f);
// Expected distance per face in the order boxFaces makes them (-x, +x, -y, +y, -z, +z).
const float kFaceDistance[6] = {0.1f, 0.2f, -0.15f, 0.25f, 0.05f, -0.5f};

unsigned band(int i) { return ZvmDiffAnalysisTool::ColorBands()[std::size_t(i)].colour; }

} // namespace

TEST_F(DiffAnalysisTest, BoxFacesAtKnownOffsetsWithAndWithoutAWorldMatrix)
{
    const Mesh ref = boxFaces(kRefLo, kRefHi, 1);
    const Mesh box = boxFaces(kLo, kHi, 2, 1.0f);
    struct Case {
        const char* name;
        Vector3<float> move;
    };
    for (const Case& c : {Case{"in place", {0, 0, 0}}, Case{"moved", {3, -2, 40}}}) {
        SCOPED_TRACE(c.name);
        Mesh placed = ref;
        for (auto& v : placed.p)
            v = v + c.move;
        ASSERT_TRUE(writeObj(file("ref.obj"), placed));
        show(box, translation(c.move.x, c.move.y, c.move.z));
        start();
        EXPECT_NEAR(tool->Range(), 0.6, 1e-6);
        EXPECT_NEAR(tool->LeftLowerBound(), -0.06, 1e-6);
        EXPECT_NEAR(tool->RightLowerBound(), 0.06, 1e-6);
        tool->ReferenceModel(wide("ref.obj").c_str());
        ASSERT_EQ(run(), StatusOk);
        ASSERT_EQ(distances().size(), box.p.size());
        const std::size_t perFace = box.p.size() / 6;
        for (std::size_t i = 0; i < box.p.size(); ++i)
            ASSERT_NEAR(distances()[i], kFaceDistance[i / perFace], 1e-5) << "vertex " << i;
        EXPECT_EQ(tool->MissingRays(), 0);
        EXPECT_NEAR(tool->MinDiffVaule(), 0.05, 1e-5);
        EXPECT_NEAR(tool->MaxDiffVaule(), 0.5, 1e-5);
        // Colours follow the scale: 0.1 is t = 1/3 (band 11), -0.5 below t = -1 (band 0).
        EXPECT_EQ(colourAt(0), band(11));
        EXPECT_EQ(colourAt(5 * perFace), band(0));
        EXPECT_EQ(colourAt(3 * perFace), band(16)) << "0.25 is t = 5/6";

        // The copy stays in model space (drawn under the model's matrix) and a wider search
        // measures the same distances again rather than moving the copy once more.
        auto* working = dynamic_cast<Zenthor::Objects::Node*>(tool->WorkingModel()->groups[0]);
        EXPECT_FLOAT_EQ(working->mesh.positionAt(0).x, box.p[0].x);
        EXPECT_FLOAT_EQ(working->mesh.positionAt(0).z, box.p[0].z);
        EXPECT_FLOAT_EQ(tool->DisplayNode()->WorldMatrix()->Matrix()(3, 2), c.move.z);
        tool->Range(0.7);
        EXPECT_FALSE(tool->DistancesComputed());
        EXPECT_NEAR(tool->SearchDistance(), 0.70001, 1e-7);
        ASSERT_EQ(run(), StatusOk);
        for (std::size_t i = 0; i < box.p.size(); ++i)
            ASSERT_NEAR(distances()[i], kFaceDistance[i / perFace], 1e-5) << "vertex " << i;
        EXPECT_FLOAT_EQ(working->mesh.positionAt(0).z, box.p[0].z);

        tool->EndOperation();
        controller.DeleteTool(tool);
        tool = nullptr;
        viewport.scene->removeSceneItem(model.get(), Models);
        model.reset();
    }
}

TEST_F(DiffAnalysisTest, ComputedNormalsAndANarrowerRangeWithinTheSearch)
{
    // The reference's +z face lies 0.5 below the model's, the others just outside it.
    ASSERT_TRUE(writeObj(file("ref.obj"), boxFaces(kRefLo, kRefHi, 1)));
    Mesh box = boxFaces(kLo, kHi, 2, 1.0f);
    // A vertex that no face uses: its computed normal is zero, so it is never measured.
    box.p.emplace_back(5, 5, 5);
    box.n.emplace_back(0, 0, 0);
    showWithoutNormals(box);
    start();
    tool->Range(0.4); // within the search distance of 0.6
    EXPECT_NEAR(tool->SearchDistance(), 0.6, 1e-6);
    tool->ReferenceModel(wide("ref.obj").c_str());
    ASSERT_EQ(run(), StatusOk);
    const std::size_t perFace = (box.p.size() - 1) / 6;
    ASSERT_EQ(distances().size(), box.p.size());
    // Without normals the mesh got its own (face-averaged), which are the faces' normals here.
    EXPECT_NEAR(distances()[0], 0.1f, 1e-5);
    EXPECT_NEAR(distances()[5 * perFace], -0.5f, 1e-5) << "0.5 is within the search distance of 0.6";
    EXPECT_EQ(distances().back(), 0.0f);
    EXPECT_EQ(colourAt(box.p.size() - 1), tool->InToleranceColor());
    EXPECT_EQ(colourAt(5 * perFace), 0xFF7F007Fu) << "beyond the range of 0.4: out of range";
}

TEST_F(DiffAnalysisTest, MissesBeyondTheSearchDistanceKeepTheLowestFloat)
{
    // The reference's +z face 0.9 below the model: beyond the search distance of 0.6.
    ASSERT_TRUE(writeObj(file("ref.obj"), boxFaces(kRefLo, Vector3<float>(10.2f, 10.25f, 9.1f), 1)));
    const Mesh box = boxFaces(kLo, kHi, 2, 1.0f);
    show(box, translation(0, 0, 0));
    start();
    tool->ReferenceModel(wide("ref.obj").c_str());
    ASSERT_EQ(run(), StatusOk);
    const std::size_t perFace = box.p.size() / 6;
    EXPECT_EQ(tool->MissingRays(), long(perFace));
    EXPECT_EQ(distances()[5 * perFace], ZvmDiffAnalysisTool::kMissing);
    EXPECT_EQ(colourAt(5 * perFace), 0xFF7F007Fu);
    EXPECT_NEAR(tool->MaxDiffVaule(), 0.25, 1e-5) << "misses do not count as distances";
}

TEST_F(DiffAnalysisTest, ColourScaleBandsAndTolerance)
{
    show(boxFaces(kLo, kHi, 1), translation(0, 0, 0));
    start();
    const double r = tool->Range();
    ASSERT_NEAR(r, 0.6, 1e-6);
    tool->LeftLowerBound(-0.05);
    tool->RightLowerBound(0.05);
    const unsigned inside = tool->InToleranceColor(), beyond = 0xFF7F007F;
    struct Case {
        const char* name;
        double x;
        unsigned colour;
    };
    const Case cases[] = {
        {"zero", 0.0, inside},
        {"just inside the band", 0.0499, inside},
        {"just inside the lower end", -0.0499, inside},
        {"upper band end", tool->RightLowerBound(), band(9)},
        {"lower band end", tool->LeftLowerBound(), band(8)},
        {"three quarters of the range", 0.75 * r, band(17)},
        {"minus three quarters", -0.75 * r, band(0)},
        {"the range itself", r, band(17)},
        {"one and a half ranges", 1.5 * r, beyond},
        {"minus one and a half ranges", -1.5 * r, beyond},
        {"a missed ray", double(ZvmDiffAnalysisTool::kMissing), beyond},
        {"t = 0.35", 0.35 * r / 2, band(11)},
        {"t = -0.85", -0.85 * r / 2, band(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tool->QuerryColorTable(c.x), c.colour);
    }
    // The scale's packed colours (single-precision channels packed with truncation).
    const unsigned packed[18] = {0xFFB24F4A, 0xFFB45746, 0xFFB76046, 0xFFBC7147, 0xFFBC7943, 0xFFBB8441,
                                 0xFFBB9242, 0xFFBC9C3B, 0xFFC2AF42, 0xFF53899D, 0xFF4B82A0, 0xFF3F769E,
                                 0xFF386493, 0xFF275384, 0xFF204377, 0xFF1D3C70, 0xFF1C3161, 0xFF1A2148};
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(band(i), packed[i]) << "band " << i;
    EXPECT_EQ(tool->InToleranceColor(), 0xFF4D763Au);
    EXPECT_EQ(ZvmDiffAnalysisTool::PackColor(Color3(0.3019608f, 0.46274513f, 0.227451f)), 0xFF4D763Au);

    tool->OutRangeColor(Color3(1, 0.5f, 0));
    const Color3 back = tool->OutRangeColor();
    EXPECT_FLOAT_EQ(back.r, 1.0f);
    EXPECT_FLOAT_EQ(back.g, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(back.b, 0.0f);
    EXPECT_EQ(tool->QuerryColorTable(2 * r), 0xFFFF7F00u);
}

TEST_F(DiffAnalysisTest, ParameterChangesRecolourOrRecompute)
{
    ASSERT_TRUE(writeObj(file("ref.obj"), boxFaces(kRefLo, kRefHi, 1)));
    const Mesh box = boxFaces(kLo, kHi, 2, 1.0f);
    show(box, translation(0, 0, 0));
    start();
    tool->ReferenceModel(wide("ref.obj").c_str());
    ASSERT_EQ(run(), StatusOk);
    ASSERT_TRUE(model->IsHidden()) << "the coloured copy stands in for the model";
    KVX::Graphics::ZVMRenderNode* first = tool->DisplayNode();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, model.get());
    EXPECT_EQ(viewport.scene->getMainModelInternal().get(), model.get()) << "the copy never becomes the main model";

    // Nothing changed: success, and the same copy stays.
    ASSERT_EQ(run(), StatusOk);
    EXPECT_EQ(tool->DisplayNode(), first);

    // The same values again change nothing.
    tool->LeftLowerBound(tool->LeftLowerBound());
    tool->RightLowerBound(tool->RightLowerBound());
    tool->Range(tool->Range());
    tool->OutRangeColor(tool->OutRangeColor());
    EXPECT_FALSE(tool->ColorsDirty());

    // A wider band only re-colours: a new copy, the distances kept.
    const std::size_t perFace = box.p.size() / 6;
    EXPECT_EQ(colourAt(4 * perFace), tool->InToleranceColor()) << "0.05 is within the default band of 0.06";
    EXPECT_EQ(colourAt(0), band(11)) << "0.1 is t = 1/3";
    tool->RightLowerBound(0.11);
    tool->LeftLowerBound(-0.11);
    EXPECT_TRUE(tool->ColorsDirty());
    ASSERT_EQ(run(), StatusOk);
    EXPECT_TRUE(tool->DistancesComputed());
    EXPECT_NE(tool->DisplayNode(), first);
    EXPECT_EQ(colourAt(4 * perFace), tool->InToleranceColor());
    EXPECT_EQ(colourAt(0), tool->InToleranceColor());
    EXPECT_EQ(colourAt(perFace), band(14)) << "0.2 is t = 2/3";

    // A smaller range stays within the search distance: re-colour only.
    tool->Range(0.5);
    EXPECT_TRUE(tool->DistancesComputed());
    EXPECT_NEAR(tool->SearchDistance(), 0.6, 1e-6);

    // Ending shows the model again and takes the copy away.
    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> copy(tool->DisplayNode());
    tool->EndOperation();
    viewport.scene->syncChanges();
    EXPECT_FALSE(model->IsHidden());
    EXPECT_EQ(tool->DisplayNode(), nullptr);
    EXPECT_EQ(copy->Scene(), nullptr);
    EXPECT_EQ(tool->WorkingModel(), nullptr);
    EXPECT_STREQ(tool->ReferenceModel(), L"");
    EXPECT_TRUE(tool->ColorsDirty());
}

TEST_F(DiffAnalysisTest, BadReferencesAndMissingModelFailWithoutShowingAnything)
{
    {
        std::ofstream(file("garbage.obj")) << "this is not a mesh\n\x01\x02\x03";
        std::ofstream(file("empty.obj")) << "v 0 0 0\nv 1 0 0\n";
        std::ofstream(file("shape.xyz")) << "0 0 0\n";
    }
    show(boxFaces(kLo, kHi, 1), translation(0, 0, 0));
    start();
    struct Case {
        const char* name;
        std::wstring path;
    };
    const Case cases[] = {
        {"no path", L""},
        {"missing file", wide("missing.obj")},
        {"no triangles", wide("garbage.obj")},
        {"vertices only", wide("empty.obj")},
        {"unknown kind", wide("shape.xyz")},
        {"a folder", dir.path().toStdWString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool->ReferenceModel(c.path.c_str());
        EXPECT_EQ(run(), StatusFailed);
        EXPECT_EQ(tool->DisplayNode(), nullptr);
        EXPECT_FALSE(model->IsHidden());
        EXPECT_FALSE(tool->DistancesComputed());
    }
    // The next run reads the file again.
    ASSERT_TRUE(writeObj(file("missing.obj"), boxFaces(kRefLo, kRefHi, 1)));
    tool->ReferenceModel(wide("missing.obj").c_str());
    EXPECT_EQ(run(), StatusOk);
    EXPECT_NE(tool->DisplayNode(), nullptr);
    tool->EndOperation();
    viewport.scene->syncChanges();

    // Without a main model nothing can be measured.
    viewport.scene->removeSceneItem(model.get(), Models);
    model.reset();
    tool->StartOperation();
    tool->ReferenceModel(wide("missing.obj").c_str());
    EXPECT_EQ(run(), StatusFailed);
    EXPECT_EQ(tool->WorkingModel(), nullptr);
}

TEST_F(DiffAnalysisTest, HitPointsLieOnTheReferenceAsOpen3dMeasuresIt)
{
    if (TestTools::run({"/usr/bin/python3", "-c", "import open3d"}) != 0)
        MW_SKIP_WITHOUT_JUDGE("python3-open3d");
    const Vector3<float> move(1, 2, 3), radii(5.3f, 5.15f, 4.8f);
    // A sphere of radius 5 against an ellipsoid about it, differently tessellated.
    const Mesh sphere = ellipsoid(Vector3<float>(0, 0, 0), Vector3<float>(5, 5, 5), 12, 24);
    ASSERT_TRUE(writeObj(file("ellipsoid.obj"), ellipsoid(move, radii, 20, 40)));
    show(sphere, translation(move.x, move.y, move.z));
    start();
    tool->ReferenceModel(wide("ellipsoid.obj").c_str());
    ASSERT_EQ(run(), StatusOk);
    ASSERT_EQ(distances().size(), sphere.p.size());
    EXPECT_EQ(tool->MissingRays(), 0);

    // Per vertex, in world space: the point the distance names along the normal, and the
    // vertex itself. Open3D's distance query (its ray casting finds nothing on some
    // processors) must put the first on the reference and the second no farther from it
    // than the distance found.
    {
        std::ofstream points(file("points.txt"));
        points.precision(9);
        for (std::size_t i = 0; i < sphere.p.size(); ++i) {
            const Vector3<float> p = sphere.p[i] + move, hit = p + sphere.n[i] * distances()[i];
            points << hit.x << ' ' << hit.y << ' ' << hit.z << ' ' << p.x << ' ' << p.y << ' ' << p.z << '\n';
        }
    }
    std::string out;
    ASSERT_TRUE(TestTools::capture(
        {"/usr/bin/python3", "-c",
         "import sys, numpy as np, open3d as o3d\n"
         "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
         "scene = o3d.t.geometry.RaycastingScene()\n"
         "scene.add_triangles(o3d.core.Tensor(np.asarray(m.vertices), dtype=o3d.core.float32),\n"
         "                    o3d.core.Tensor(np.asarray(m.triangles), dtype=o3d.core.uint32))\n"
         "q = np.loadtxt(sys.argv[2], dtype=np.float32).reshape(-1, 6)\n"
         "on = scene.compute_distance(o3d.core.Tensor(q[:, :3].copy())).numpy()\n"
         "near = scene.compute_distance(o3d.core.Tensor(q[:, 3:].copy())).numpy()\n"
         "for a, b in zip(on, near):\n"
         "    print('%.6f %.6f' % (a, b))\n",
         file("ellipsoid.obj"), file("points.txt")},
        out));
    std::istringstream judged(out);
    int compared = 0, outside = 0, inside = 0;
    for (std::size_t i = 0; i < sphere.p.size(); ++i) {
        double onSurface = -1, nearest = -1;
        if (!(judged >> onSurface >> nearest))
            break;
        const float d = distances()[i];
        EXPECT_LT(onSurface, 1e-4) << "vertex " << i;
        EXPECT_GE(std::fabs(d) + 1e-5, nearest) << "vertex " << i;
        // The sign: positive where the vertex lies inside the ellipsoid (the reference is
        // farther out along the normal).
        const Vector3<float>& p = sphere.p[i];
        const double e = std::pow(p.x / radii.x, 2) + std::pow(p.y / radii.y, 2) + std::pow(p.z / radii.z, 2);
        // Vertices within the tessellation's sag of the surface are left out.
        if (std::fabs(e - 1.0) > 0.02) {
            EXPECT_EQ(d > 0, e < 1.0) << "vertex " << i;
            (e < 1.0 ? inside : outside)++;
        }
        ++compared;
    }
    EXPECT_EQ(compared, int(sphere.p.size()));
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
}
