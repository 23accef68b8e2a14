#include "algorithm/defects/ColorUtility.h"
#include "algorithm/defects/PatchSelector.h"
#include "algorithm/defects/SelectionSdk.h"
#include "algorithm/defects/TorVelSmartSelect.h"

#include "platform/torvel/GSurface.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

using namespace Zenthor::Algorithm;
using Zenthor::Topology::ClrRGB;

namespace {

ClrRGB Direct(int r, int g, int b)
{
    return ColorUtility::Make(r, g, b);
}

void ExpectColour(const ClrRGB& c, int r, int g, int b, const char* what)
{
    EXPECT_EQ(r, c.r) << what;
    EXPECT_EQ(g, c.g) << what;
    EXPECT_EQ(b, c.b) << what;
}

// n x n quads; quads with i >= fold stand up vertically (a 90-degree crease). Triangle ids:
// 2 * (j * n + i) and 2 * (j * n + i) + 1. With a texture, quads i < n/2 are pure red and the
// others pure green.
boost::shared_ptr<qlx::GSurface> MakeSurface(int n, int fold, bool textured)
{
    auto* mesh = new qlx::VFTriangleMesh();
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const float x = i < fold ? float(i) : float(fold);
            const float z = i < fold ? 0.0f : float(i - fold);
            mesh->AppendVertex(Wm4::Vector3f(x, float(j), z));
        }
    }
    auto id = [n](int i, int j) { return unsigned(j * (n + 1) + i); };
    // Corner order rotates from triangle to triangle, so the first corners (from which growth
    // fans out) point every way.
    auto append = [](qlx::VFTriangleMesh* m, unsigned a, unsigned b, unsigned c) {
        const unsigned corners[3] = {a, b, c};
        const unsigned k = m->GetMaxTriangleID() % 3;
        m->AppendTriangle(corners[k], corners[(k + 1) % 3], corners[(k + 2) % 3]);
    };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            append(mesh, id(i, j), id(i + 1, j), id(i + 1, j + 1));
            append(mesh, id(i, j), id(i + 1, j + 1), id(i, j + 1));
        }
    }
    boost::shared_ptr<qlx::GSurface> surface(new qlx::GSurface(mesh, nullptr, true));
    if (textured) {
        qlx::VFTriangleMesh* uv = surface->UVLayer(0, true);
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i <= n; ++i) {
                uv->AppendVertex(Wm4::Vector3f(float(i) / 10.0f, float(j) / 10.0f, 0.0f));
            }
        }
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                append(uv, id(i, j), id(i + 1, j), id(i + 1, j + 1));
                append(uv, id(i, j), id(i + 1, j + 1), id(i, j + 1));
            }
        }
        boost::shared_ptr<qlx::Image> image(new qlx::Image(80, 80, 3));
        const int border = n / 2 * 8;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 80; ++x) {
                const unsigned char red[3] = {255, 0, 0}, green[3] = {0, 255, 0};
                image->SetPixel(x, y, x < border ? red : green);
            }
        }
        boost::shared_ptr<qlx::Material> material(new qlx::Material("paint"));
        material->SetTextureName("paint.png");
        material->SetTexture(image);
        surface->GetMaterials(true)->SetMaterial(0, material);
    }
    return surface;
}

// Faces of `got` inside and outside a face set.
std::pair<int, int> Split(const std::vector<unsigned int>& got, const std::set<unsigned>& inside)
{
    int in = 0, out = 0;
    for (unsigned f : got) {
        (inside.count(f) ? in : out) += 1;
    }
    return {in, out};
}

std::set<unsigned> QuadFaces(int n, int iFrom, int iTo, int jFrom, int jTo)
{
    std::set<unsigned> out;
    for (int j = jFrom; j < jTo; ++j) {
        for (int i = iFrom; i < iTo; ++i) {
            out.insert(unsigned(2 * (j * n + i)));
            out.insert(unsigned(2 * (j * n + i) + 1));
        }
    }
    return out;
}

} // namespace

TEST(ColorUtility, ConversionsKeepPrimaryColoursAndFollowTheFormulas)
{
    ExpectColour(ColorUtility::getClrFromKey(0x00FF00), 0, 255, 0, "key");
    qlx::Image image(3, 1, 3);
    const unsigned char red[3] = {255, 0, 0}, mixed[3] = {200, 0, 50}, grey[3] = {100, 100, 100};
    image.SetPixel(0, 0, red);
    image.SetPixel(1, 0, mixed);
    image.SetPixel(2, 0, grey);
    ExpectColour(ColorUtility::getPixel(&image, 0, 0), 255, 0, 0, "pure red pixel");
    ExpectColour(ColorUtility::getPixel(&image, 1, 0), 200, 0, 50, "pixel with a zero channel");

    ClrRGB c = Direct(255, 100, 15);
    ExpectColour(ColorUtility::performColorReduction(c, 16), 255, 95, 0, "reduction 16");
    ExpectColour(ColorUtility::performColorReduction(c, 255), 255, 100, 15, "reduction 255");

    const struct {
        ClrRGB colour;
        int hue, saturation, value;
    } hsv[] = {{Direct(255, 0, 0), 0, 100, 100}, {Direct(0, 0, 0), INT_MIN, 0, 0}, {Direct(0, 255, 0), 120, 100, 100}};
    for (const auto& h : hsv) {
        const HSV out = ColorUtility::RGB2HSV(h.colour);
        EXPECT_EQ(h.hue, out.hue);
        EXPECT_EQ(h.saturation, out.saturation);
        EXPECT_EQ(h.value, out.value);
    }
    EXPECT_LT(ColorUtility::RGB2HSV(Direct(255, 0, 128)).hue, 0);

    const struct {
        ClrRGB colour;
        double amount;
        int r, g, b;
    } saturation[] = {{Direct(255, 0, 0), 0.0, 139, 139, 139},
                      {Direct(255, 0, 0), 1.0, 255, 0, 0},
                      {Direct(255, 0, 0), 2.0, 370, -139, -139},
                      {Direct(100, 100, 100), 2.0, 99, 99, 99}};
    for (const auto& s : saturation) {
        ClrRGB colour = s.colour;
        ExpectColour(ColorUtility::performColorSaturation(colour, s.amount), s.r, s.g, s.b, "saturation");
    }

    qlx::Image uniform(9, 9, 3);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            uniform.SetPixel(x, y, grey);
        }
    }
    ExpectColour(ColorUtility::getAvgBlurPixel(&uniform, 4, 4), 306, 306, 306, "blur inside");
    ExpectColour(ColorUtility::getAvgBlurPixel(&uniform, 0, 0), 151, 151, 151, "blur at the corner");
}

TEST(PatchSelector, GeometryGrowthStopsAtACrease)
{
    const int n = 8;
    auto surface = MakeSurface(n, 4, false);
    std::vector<unsigned int> selection{unsigned(2 * (3 * n + 1))};
    std::unique_ptr<Zenthor::Topology::MeshRegion> region(
        TorVelSmartSelect::findPatch(surface, selection, 4, 360, 1));
    const auto split = Split(selection, QuadFaces(n, 0, 4, 0, n));
    // Growth fans out from first corners only, so the flat half is covered in part; nothing
    // beyond the crease joins.
    EXPECT_GE(split.first, 20);
    EXPECT_EQ(0, split.second);
    EXPECT_TRUE(std::is_sorted(selection.begin(), selection.end()));
    // The surface itself carries no run flags afterwards.
    for (unsigned t : surface->GetMesh()->Triangles()) {
        EXPECT_EQ(0u, surface->GetMesh()->GetFlagsT(t));
    }
}

TEST(PatchSelector, SingleSeedWithoutGrowthKeepsTheSeed)
{
    auto surface = MakeSurface(6, 6, false);
    const unsigned seed = 2 * (2 * 6 + 2);
    std::vector<unsigned int> selection{seed};
    std::unique_ptr<Zenthor::Topology::MeshRegion> region(TorVelSmartSelect::findPatch(surface, selection, 0, 360, 5));
    EXPECT_EQ(std::vector<unsigned int>{seed}, selection);

    // A face id the mesh does not hold is reported and selects nothing.
    std::vector<unsigned int> invalid{123456u};
    testing::internal::CaptureStderr();
    std::unique_ptr<Zenthor::Topology::MeshRegion> none(TorVelSmartSelect::findPatch(surface, invalid, 4, 360, 5));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("m_vTriangles.isValid(tID)"));
    EXPECT_TRUE(invalid.empty());
    EXPECT_TRUE(none->empty());
}

TEST(PatchSelector, HolePatchingFillsAFaceEnclosedByTheSelection)
{
    const int n = 6;
    for (int passes : {0, 1}) {
        auto surface = MakeSurface(n, n, false);
        std::set<unsigned> block = QuadFaces(n, 1, 4, 1, 4);
        const unsigned missing = 2 * (2 * n + 2);
        block.erase(missing);
        std::vector<unsigned int> selection(block.begin(), block.end());
        PatchSelector selector;
        selector.setGeomNormalThreshold(0);
        selector.setHolePatchIteration(passes);
        std::unique_ptr<Zenthor::Topology::MeshRegion> region(selector.refineSelection(surface, selection));
        const std::set<unsigned> got(selection.begin(), selection.end());
        EXPECT_EQ(passes == 1, got.count(missing) == 1) << passes;
        EXPECT_EQ(block.size() + (passes == 1 ? 1 : 0), got.size()) << passes;
    }
}

TEST(PatchSelector, HolePatchingFillsTheFanAcrossFromTheSelection)
{
    // The selection rings the six faces around one vertex; each of those faces touches the
    // selection only along the edge across from that vertex, so only the fan rule fills them
    // (from the second pass on).
    const int n = 8;
    for (int passes : {1, 2}) {
        auto surface = MakeSurface(n, n, false);
        const qlx::VFTriangleMesh& mesh = *surface->GetMesh();
        std::vector<unsigned int> fan;
        mesh.TriangleOneRing(unsigned(4 * (n + 1) + 4), fan);
        ASSERT_EQ(fan.size(), 6u);
        const std::set<unsigned> fanSet(fan.begin(), fan.end());
        std::set<unsigned> ring;
        for (unsigned f : fan) {
            unsigned neighbours[3];
            mesh.FindNeighbours(f, neighbours);
            for (unsigned m : neighbours)
                if (m != qlx::IMesh::InvalidID && !fanSet.count(m))
                    ring.insert(m);
        }
        ASSERT_EQ(ring.size(), 6u);
        std::vector<unsigned int> selection(ring.begin(), ring.end());
        PatchSelector selector;
        selector.setGeomNormalThreshold(0);
        selector.setHolePatchIteration(passes);
        std::unique_ptr<Zenthor::Topology::MeshRegion> region(selector.refineSelection(surface, selection));
        const std::set<unsigned> got(selection.begin(), selection.end());
        // Filled, ring and fan are one piece; otherwise only the first face's part is kept.
        for (unsigned f : ring)
            EXPECT_EQ(got.count(f), passes == 2 ? 1u : unsigned(f == *ring.begin())) << passes;
        for (unsigned f : fan)
            EXPECT_EQ(got.count(f), passes == 2 ? 1u : 0u) << "face " << f << " passes " << passes;
    }
}

TEST(PatchSelector, PureRedIsSelectedByHueAndGreenIsNot)
{
    const int n = 8;
    auto surface = MakeSurface(n, n, true);
    const unsigned seed = 2 * (3 * n + 1);
    std::vector<unsigned int> selection{seed};
    std::unique_ptr<Zenthor::Topology::MeshRegion> region(
        TorVelSmartSelect::findPatch(surface, selection, {seed}, {}, 10, 4, 360, 1, 0.5f, 2.0f));
    const auto red = Split(selection, QuadFaces(n, 0, n / 2, 0, n));
    EXPECT_GE(red.first, 20);
    EXPECT_EQ(0, red.second);

    PatchSelector selector;
    std::unique_ptr<Zenthor::Topology::MeshRegion> r2(selector.patchSelect(surface, seed));
    ExpectColour(selector.getSeedColor(), 255, 0, 0, "seed colour");
    // A green include face gives the other half; an empty include list adds only the seeds.
    std::vector<unsigned int> greenSelection{unsigned(2 * (3 * n + 6))};
    std::unique_ptr<Zenthor::Topology::MeshRegion> r3(
        TorVelSmartSelect::findPatch(surface, greenSelection, greenSelection, {}, 10, 4, 360, 1, 0.5f, 2.0f));
    const auto green = Split(greenSelection, QuadFaces(n, n / 2, n, 0, n));
    EXPECT_GE(green.first, 20);
    EXPECT_EQ(0, green.second);
}

TEST(PatchSelector, ColourRunWithoutUVLayerAddsOnlySeeds)
{
    auto surface = MakeSurface(6, 6, false);
    const unsigned seed = 2 * (2 * 6 + 2);
    std::vector<unsigned int> selection{seed};
    testing::internal::CaptureStdout();
    std::unique_ptr<Zenthor::Topology::MeshRegion> region(
        TorVelSmartSelect::findPatch(surface, selection, {seed}, {}, 10, 4, 360, 5, 0.5f, 2.0f));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("UVLayer null"));
    EXPECT_EQ(std::vector<unsigned int>{seed}, selection);
}

TEST(PatchSelector, RgbMeasuresAndThresholds)
{
    PatchSelector selector;
    EXPECT_TRUE(selector.DoColorCompare(Direct(90, 120, 30), Direct(90, 120, 30), 1));
    EXPECT_FALSE(selector.DoColorCompare(Direct(0, 0, 0), Direct(10, 10, 10), 5));
    EXPECT_FALSE(selector.DoColorCompare(Direct(100, 100, 100), Direct(200, 200, 200), 1000));
    EXPECT_FALSE(PatchSelector::IsWithinThreshold(static_cast<unsigned char>(3), static_cast<unsigned char>(3)));
    EXPECT_FALSE(PatchSelector::IsWithinThreshold(-2.0f, 2.0f));
    EXPECT_FALSE(PatchSelector::DoHueCompare(350, 10, 20));
    EXPECT_TRUE(PatchSelector::DoHueCompare(10, 20, 11));
    EXPECT_EQ(85, PatchSelector::GetIntensity(Direct(255, 0, 0)));
    EXPECT_NEAR(M_PI, PatchSelector::GetColorHill(Direct(7, 7, 7)), 1e-6);
    selector.setGeomNormalThreshold(10);
    EXPECT_DOUBLE_EQ(0.17453292519943295, selector.getGeomNormalThreshold());
    selector.setGeomEdgeThreshold(360);
    EXPECT_DOUBLE_EQ(2.0 * M_PI, selector.getGeomEdgeThreshold());
}

TEST(SmartSelector, OpenBoundariesAndSharpEdges)
{
    // Closed tetrahedron: no open boundary, every edge sharp.
    qlx::VFTriangleMesh tetra;
    tetra.AppendVertex(Wm4::Vector3f(0, 0, 0));
    tetra.AppendVertex(Wm4::Vector3f(1, 0, 0));
    tetra.AppendVertex(Wm4::Vector3f(0, 1, 0));
    tetra.AppendVertex(Wm4::Vector3f(0, 0, 1));
    tetra.AppendTriangle(0, 2, 1);
    tetra.AppendTriangle(0, 1, 3);
    tetra.AppendTriangle(1, 2, 3);
    tetra.AppendTriangle(0, 3, 2);
    SmartSelector selector;
    std::unique_ptr<Zenthor::Topology::MeshRegion> none(selector.extractOpenBoundaries(tetra));
    EXPECT_TRUE(none->empty());

    qlx::VFTriangleMesh single;
    single.AppendVertex(Wm4::Vector3f(0, 0, 0));
    single.AppendVertex(Wm4::Vector3f(1, 0, 0));
    single.AppendVertex(Wm4::Vector3f(0, 1, 0));
    const unsigned t = single.AppendTriangle(0, 1, 2);
    std::unique_ptr<Zenthor::Topology::MeshRegion> one(selector.extractOpenBoundaries(single));
    EXPECT_EQ(1u, one->Size());
    EXPECT_TRUE(single.GetBitT(t, SelectionSdk::GEOMETRIC_EDGE_BIT));

    // Two faces at 90 degrees, each with the shared edge as its first edge: one of them is flagged.
    qlx::VFTriangleMesh hinge;
    hinge.AppendVertex(Wm4::Vector3f(0, 0, 0));
    hinge.AppendVertex(Wm4::Vector3f(1, 0, 0));
    hinge.AppendVertex(Wm4::Vector3f(0.5f, 1, 0));
    hinge.AppendVertex(Wm4::Vector3f(0.5f, 0, 1));
    const unsigned a = hinge.AppendTriangle(0, 1, 2);
    const unsigned b = hinge.AppendTriangle(1, 0, 3);
    selector.GetGeometricEdges(hinge, SelectionSdk::LOCAL_BIT_1);
    // The shared edge is interior but the hinge's other edges lie on the border: whichever face
    // is processed first compares itself and flags the other.
    const int flagged = int(hinge.GetBitT(a, SelectionSdk::GEOMETRIC_EDGE_BIT))
        + int(hinge.GetBitT(b, SelectionSdk::GEOMETRIC_EDGE_BIT));
    EXPECT_EQ(1, flagged);
}

TEST(TorVelSmartSelect, FrontEndsWithoutWork)
{
    auto surface = MakeSurface(4, 4, false);
    EXPECT_TRUE(TorVel_EdgeLoopSmoother::SmoothBoundary(surface.get(), std::vector<std::vector<unsigned int>>(), 0.5f,
                                                        0.0f, 3, 1, true));
    EXPECT_EQ(32u, surface->GetMesh()->GetTriangleCount());
    ZVM_SelfIntersectionChecker::SelfIntersectionCheck(nullptr);
    EXPECT_EQ(nullptr, TorVelSmartSelect::getGeoEdges(surface));
}

TEST(TorVelSmartSelect, SmoothingLoopBandsKeepsOrRemovesTheBand)
{
    for (bool interior : {false, true}) {
        auto* mesh = new qlx::VFTriangleMesh();
        const int n = 8;
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i <= n; ++i) {
                mesh->AppendVertex(Wm4::Vector3f(float(i), float(j), 0.0f));
            }
        }
        auto id = [n](int i, int j) { return unsigned(j * (n + 1) + i); };
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                if (i >= 3 && i < 5 && j >= 3 && j < 5) {
                    continue;
                }
                mesh->AppendTriangle(id(i, j), id(i + 1, j), id(i + 1, j + 1));
                mesh->AppendTriangle(id(i, j), id(i + 1, j + 1), id(i, j + 1));
            }
        }
        qlx::GSurface surface(mesh, nullptr, true);
        const unsigned before = mesh->GetTriangleCount();
        std::vector<unsigned int> loop{id(3, 3), id(4, 3), id(5, 3), id(5, 4), id(5, 5), id(4, 5), id(3, 5), id(3, 4)};
        EXPECT_TRUE(TorVel_EdgeLoopSmoother::SmoothBoundary(&surface, {loop}, 0.5f, 0.0f, 3, 1, interior)) << interior;
        if (interior) {
            // The faces around the loop's vertices are gone: the hole widens by one ring.
            EXPECT_LT(mesh->GetTriangleCount(), before);
            for (unsigned v : loop) {
                EXPECT_FALSE(mesh->IsVertex(v) && mesh->GetVertexTriangleCount(v) > 0);
            }
        } else {
            EXPECT_EQ(before, mesh->GetTriangleCount());
        }
    }
}
