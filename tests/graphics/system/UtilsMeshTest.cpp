// Display-mesh utilities and value conversions of the graphics system.
#include "graphics/system/Utils/Conversions.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/graphics/ChangePacket.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "platform/kvx/graphics/GroupNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>

using namespace Zenthor::Graphics;
using KVX::Devices::AIndexBuffer;
using KVX::Devices::AVertexBuffer;
using KVX::Objects::AutoPtr;
using Zenthor::Objects::Vector3;

namespace {

AutoPtr<AVertexBuffer> positions(const std::vector<float>& xyz, unsigned format = KVX::Devices::VF_Position)
{
    const unsigned stride = KVX::Devices::VertexStride(format);
    const std::uint32_t count = std::uint32_t(xyz.size() / 3);
    AutoPtr<AVertexBuffer> vb(new AVertexBuffer(format, count));
    float* out = vb->Map(AVertexBuffer::MapReadWrite);
    for (std::uint32_t v = 0; v < count; ++v)
        std::copy(xyz.begin() + 3 * v, xyz.begin() + 3 * v + 3, out + std::size_t(v) * stride);
    vb->Unmap();
    return vb;
}

AutoPtr<AIndexBuffer> indices(const std::vector<std::uint32_t>& list, bool sixteen)
{
    AutoPtr<AIndexBuffer> ib(new AIndexBuffer(sixteen ? KVX::Devices::IT_16 : KVX::Devices::IT_32,
                                              std::uint32_t(list.size())));
    void* out = ib->Map(true);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (sixteen)
            static_cast<std::uint16_t*>(out)[i] = std::uint16_t(list[i]);
        else
            static_cast<std::uint32_t*>(out)[i] = list[i];
    }
    ib->Unmap();
    return ib;
}

AutoPtr<ZvmSimpleMesh> mesh(const std::vector<float>& xyz, const std::vector<std::uint32_t>* list,
                            int primitive = KVX::Devices::PT_TriangleList, bool sixteen = false)
{
    AutoPtr<AVertexBuffer> vb = positions(xyz);
    AutoPtr<AIndexBuffer> ib = list ? indices(*list, sixteen) : AutoPtr<AIndexBuffer>();
    return AutoPtr<ZvmSimpleMesh>(new ZvmSimpleMesh(primitive, vb.get(), ib.get(), nullptr));
}

// n separate unit right triangles along x, listed in order.
void triangles(int n, std::vector<float>& xyz, std::vector<std::uint32_t>& list)
{
    for (int f = 0; f < n; ++f) {
        const float x = float(2 * f);
        const float corners[9] = {x, 0, 0, x + 1, 0, 0, x, 1, 0};
        xyz.insert(xyz.end(), corners, corners + 9);
        for (int k = 0; k < 3; ++k)
            list.push_back(std::uint32_t(3 * f + k));
    }
}

AutoPtr<KVX::Graphics::ZvmSubRenderNode> cellWith(ZvmSimpleMesh* m, int level = 15)
{
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> node(new KVX::Graphics::ZvmSubRenderNode());
    node->AddLodMesh(m, level);
    return node;
}

} // namespace

TEST(UtilsGetSimpleMesh, FindsTheMeshOfEachNodeKind)
{
    std::vector<float> xyz;
    std::vector<std::uint32_t> list;
    triangles(2, xyz, list);
    AutoPtr<ZvmSimpleMesh> m = mesh(xyz, &list);

    // A cell answers the level it holds.
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell = cellWith(m.get(), 15);
    EXPECT_EQ(Utils::GetSimpleMesh(cell.get(), 15).get(), m.get());
    EXPECT_FALSE(Utils::GetSimpleMesh(cell.get(), 3));

    // A geometry node with a plain display mesh answers it whatever the level.
    AutoPtr<KVX::Graphics::GeometryNode> plain(new KVX::Graphics::GeometryNode);
    plain->RenderGeometry(m.get());
    EXPECT_EQ(Utils::GetSimpleMesh(plain.get(), 3).get(), m.get());

    // A level-of-detail mesh answers the level when it is a display mesh.
    AutoPtr<KVX::Devices::LODMesh> lod(new KVX::Devices::LODMesh);
    lod->AddLevel(m.get(), 3);
    AutoPtr<KVX::Devices::SimpleMesh> foreign(KVX::Devices::SimpleMesh::Create(positions(xyz).get(), nullptr,
                                                                              KVX::Devices::PT_TriangleList));
    lod->AddLevel(foreign.get(), 5);
    AutoPtr<KVX::Graphics::GeometryNode> levels(new KVX::Graphics::GeometryNode);
    levels->LODGeometry(lod.get());
    EXPECT_EQ(Utils::GetSimpleMesh(levels.get(), 3).get(), m.get());
    EXPECT_FALSE(Utils::GetSimpleMesh(levels.get(), 5));
    EXPECT_FALSE(Utils::GetSimpleMesh(levels.get(), 9));

    AutoPtr<KVX::Graphics::BaseGroupNode> group(new KVX::Graphics::BaseGroupNode);
    EXPECT_FALSE(Utils::GetSimpleMesh(group.get(), 15));
    EXPECT_FALSE(Utils::GetSimpleMesh(static_cast<KVX::Graphics::ARenderNode*>(nullptr), 15));
}

TEST(UtilsGetSimpleMesh, SupportedTypesAreTriangleListsAndStrips)
{
    const std::vector<float> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const std::vector<std::uint32_t> list = {0, 1, 2, 3};
    for (auto kind : {std::make_tuple(int(KVX::Devices::PT_TriangleStrip), true),
                      std::make_tuple(int(KVX::Devices::PT_LineList), false),
                      std::make_tuple(int(KVX::Devices::PT_PointList), false)}) {
        AutoPtr<ZvmSimpleMesh> m = mesh(xyz, &list, std::get<0>(kind));
        AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell = cellWith(m.get());
        EXPECT_EQ(bool(Utils::GetSimpleMeshOfSupportedTypes(cell.get())), std::get<1>(kind)) << std::get<0>(kind);
    }
}

TEST(UtilsGetSimpleMesh, ListedFacesShareTheVertexBuffer)
{
    std::vector<float> xyz;
    std::vector<std::uint32_t> list;
    triangles(10, xyz, list);
    for (bool sixteen : {false, true}) {
        AutoPtr<ZvmSimpleMesh> m = mesh(xyz, &list, KVX::Devices::PT_TriangleList, sixteen);
        AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell = cellWith(m.get());

        ZvmFaceIndexList faces;
        for (int f : {7, -1, 1000000})
            faces.push_back(f);
        AutoPtr<ZvmSimpleMesh> part = Utils::GetSimpleMesh(cell.get(), &faces);
        ASSERT_TRUE(part);
        EXPECT_NE(part.get(), m.get());
        EXPECT_EQ(part->VertexBuffer(), m->VertexBuffer());
        EXPECT_EQ(part->PrimitiveType(), int(KVX::Devices::PT_TriangleList));
        ASSERT_EQ(part->IndexBuffer()->IndexCount(), 3u);
        EXPECT_EQ(part->IndexBuffer()->Index(0), 21u);
        EXPECT_EQ(part->IndexBuffer()->Index(2), 23u);

        ZvmFaceIndexList none;
        EXPECT_EQ(Utils::GetSimpleMesh(cell.get(), &none).get(), m.get());
        EXPECT_EQ(Utils::GetSimpleMesh(cell.get(), static_cast<const ZvmFaceIndexList*>(nullptr)).get(), m.get());
        ZvmFaceIndexList outside;
        outside.push_back(10);
        EXPECT_FALSE(Utils::GetSimpleMesh(cell.get(), &outside));
    }
}

TEST(UtilsCollectSelectedTriangles, ListsAndStripsKeepTheirWinding)
{
    // Strip a b c d e f g = 0..6.
    const std::vector<std::uint32_t> strip = {0, 1, 2, 3, 4, 5, 6};
    struct Case {
        bool strip;
        int face;
        int faceCount;
        std::vector<std::uint32_t> expected; // empty: skipped
    };
    const Case cases[] = {
        {true, 3, 5, {3, 5, 4}},  // odd strip face: (d, f, e)
        {true, 2, 5, {2, 3, 4}},
        {true, 4, 5, {4, 5, 6}},
        {true, 5, 5, {}},         // past the face count
        {true, 5, 9, {}},         // a face count larger than the buffer holds
        {false, 1, 2, {3, 4, 5}},
        {false, 2, 3, {}},        // 3 * 2 + 2 lies past the seven indices
        {false, -1, 2, {}},
    };
    for (bool sixteen : {false, true}) {
        AutoPtr<AIndexBuffer> ib = indices(strip, sixteen);
        for (const Case& c : cases) {
            ZvmFaceIndexList faces;
            faces.push_back(c.face);
            Utils::TriangleList<std::uint32_t> out;
            Utils::CollectSelectedTriangles(&faces, *ib, c.faceCount, c.strip, out);
            if (c.expected.empty()) {
                EXPECT_TRUE(out.empty()) << c.face;
                continue;
            }
            ASSERT_EQ(out.size(), 1u) << c.face;
            EXPECT_EQ((std::vector<std::uint32_t>{out[0].first, out[0].second, out[0].third}), c.expected) << c.face;
        }
    }
}

TEST(UtilsGetIndexBuffer, WidthFollowsTheFlag)
{
    Utils::TriangleList<std::uint32_t> triangles;
    EXPECT_EQ(Utils::GetIndexBuffer(triangles, true), nullptr);
    triangles.push_back({1, 2, 3});
    triangles.push_back({4, 5, 6});
    AutoPtr<AIndexBuffer> narrow(Utils::GetIndexBuffer(triangles, true));
    AutoPtr<AIndexBuffer> wide(Utils::GetIndexBuffer(triangles, false));
    ASSERT_TRUE(narrow && wide);
    EXPECT_EQ(narrow->ElementType(), int(KVX::Devices::IT_16));
    EXPECT_EQ(wide->ElementType(), int(KVX::Devices::IT_32));
    EXPECT_EQ(wide->IndexCount(), 6u);
    EXPECT_EQ(wide->Index(5), 6u);
}

TEST(UtilsGetFacetVertices, ReadsOneFacetWithinTheCounts)
{
    std::vector<float> xyz;
    std::vector<std::uint32_t> list;
    triangles(4, xyz, list);
    Vector3<float> p0, p1, p2;

    // Without index buffer facet 2 is vertices 6, 7, 8.
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> soup = cellWith(mesh(xyz, nullptr).get());
    ASSERT_TRUE(Utils::GetFacetVertices(soup.get(), 2, p0, p1, p2));
    EXPECT_FLOAT_EQ(p0.x, 4.0f);
    EXPECT_FLOAT_EQ(p1.x, 5.0f);
    EXPECT_FLOAT_EQ(p2.y, 1.0f);
    EXPECT_FALSE(Utils::GetFacetVertices(soup.get(), -1, p0, p1, p2));
    EXPECT_FALSE(Utils::GetFacetVertices(soup.get(), 4, p0, p1, p2));

    std::reverse(list.begin(), list.end());
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> indexed = cellWith(mesh(xyz, &list, KVX::Devices::PT_TriangleList, true).get());
    ASSERT_TRUE(Utils::GetFacetVertices(indexed.get(), 0, p0, p1, p2));
    EXPECT_FLOAT_EQ(p0.x, 6.0f);
    EXPECT_FLOAT_EQ(p0.y, 1.0f);
    EXPECT_FALSE(Utils::GetFacetVertices(static_cast<KVX::Graphics::ARenderNode*>(nullptr), 0, p0, p1, p2));

    // The reading template checks facets and vertex indices against the counts.
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::uint16_t bad[3] = {0, 1, 7};
    EXPECT_FALSE(Utils::GetFacetVertices(3, corners, 3, bad, 3, 0, p0, p1, p2));
    EXPECT_FALSE(Utils::GetFacetVertices(3, corners, 3, bad, 2, 0, p0, p1, p2));
    const std::uint32_t good[3] = {2, 1, 0};
    ASSERT_TRUE(Utils::GetFacetVertices(3, corners, 3, good, 3, 0, p0, p1, p2));
    EXPECT_FLOAT_EQ(p0.y, 1.0f);
}

TEST(UtilsCalcSurfaceArea, SumsListedTrianglesOnly)
{
    std::vector<float> xyz;
    std::vector<std::uint32_t> list;
    triangles(3, xyz, list);
    for (bool sixteen : {false, true}) {
        AutoPtr<ZvmSimpleMesh> m = mesh(xyz, &list, KVX::Devices::PT_TriangleList, sixteen);
        EXPECT_DOUBLE_EQ(Utils::CalcSurfaceArea(m.get()), 1.5);
        ZvmFaceIndexList faces;
        EXPECT_DOUBLE_EQ(Utils::CalcSurfaceArea(m.get(), faces), 0.0);
        for (int f : {1, 3, -2, 1})
            faces.push_back(f);
        EXPECT_DOUBLE_EQ(Utils::CalcSurfaceArea(m.get(), faces), 1.0);
    }
    EXPECT_DOUBLE_EQ(Utils::CalcSurfaceArea(mesh(xyz, nullptr).get()), 0.0);
    EXPECT_DOUBLE_EQ(Utils::CalcSurfaceArea(static_cast<ZvmSimpleMesh*>(nullptr)), 0.0);

    // A strip's index buffer read as a list: the trailing indices and indices past the
    // vertices add nothing and are not read past the end.
    const std::vector<std::uint32_t> strip = {0, 1, 2, 3, 4, 99, 5};
    AutoPtr<ZvmSimpleMesh> s = mesh(xyz, &strip, KVX::Devices::PT_TriangleStrip);
    ZvmFaceIndexList all;
    for (int f = 0; f < 5; ++f)
        all.push_back(f);
    EXPECT_DOUBLE_EQ(Utils::CalcSurfaceArea(s.get(), all), 0.5);
    EXPECT_DOUBLE_EQ(Utils::CalcSurfaceArea(s.get()), 0.5);
}

TEST(UtilsIsMeshChangePacket, NewGeometryAndRemovalsCount)
{
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell(new KVX::Graphics::ZvmSubRenderNode());
    const std::pair<std::uint32_t, bool> cases[] = {
        {0x8000, true}, {0x2, false}, {0x1, true}, {0x20000000, true}, {0x10000000, false}, {0x10 | 0x20, false},
    };
    for (const auto& c : cases) {
        AutoPtr<KVX::Graphics::ChangePacket> packet(new KVX::Graphics::ChangePacket(cell.get()));
        packet->SetFlags(c.first);
        EXPECT_EQ(Utils::IsMeshChangePacket(packet.get()), c.second) << std::hex << c.first;
    }
    EXPECT_FALSE(Utils::IsMeshChangePacket(nullptr));
}

TEST(UtilsIntersect, ClassifiesBoxesAgainstPlanes)
{
    const KVX::Objects::SBox3 box(0, 0, 0, 1, 1, 1);
    struct Case {
        Vector3<float> point, normal;
        int expected;
    };
    const Case cases[] = {
        {{0, 0, 2}, {0, 0, 1}, -1},
        {{0, 0, 2}, {0, 0, -1}, 1},
        {{0.5f, 0.5f, 0.5f}, {0, 0, 1}, 0},
        {{0, 0, 0}, {0, 0, 1}, 1}, // touching the face counts as the positive side
        {{0.5f, 0.5f, 0.5f}, {1, 1, 1}, 0},
        {{3, 3, 3}, {1, 1, 1}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::Intersect(box, Zenthor::Objects::Plane3<float>(c.point, c.normal)), c.expected)
            << c.point.x << " " << c.normal.z;
}

namespace {

// Triangles crossing the plane x = 0.5 of the square polygon in that plane, plus filler
// vertices far away that no triangle uses.
AutoPtr<KVX::Graphics::ZvmSubRenderNode> cutCell(std::uint32_t fillers, std::uint32_t& vertexCount)
{
    std::vector<float> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 1, 0, 0.5f, 0, 1, 0.5f};
    for (std::uint32_t i = 0; i < fillers; ++i)
        xyz.insert(xyz.end(), {-5.0f, -5.0f, float(i) * 1e-3f});
    vertexCount = std::uint32_t(xyz.size() / 3);
    const std::vector<std::uint32_t> list = {0, 1, 2, 3, 4, 5};
    const bool sixteen = vertexCount <= 0xFFFF;
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell = cellWith(mesh(xyz, &list, KVX::Devices::PT_TriangleList, sixteen).get());
    return cell;
}

Zenthor::Objects::ConvexPolygon3<float> square()
{
    return Zenthor::Objects::ConvexPolygon3<float>(
        {{0.5f, -2, -2}, {0.5f, 2, -2}, {0.5f, 2, 2}, {0.5f, -2, 2}});
}

} // namespace

TEST(UtilsCleanCutNode, MissesLeaveTheOutputsAlone)
{
    std::uint32_t n = 0;
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell = cutCell(0, n);
    const Zenthor::Objects::ConvexPolygon3<float> far(
        std::vector<Vector3<float>>{{50, -2, -2}, {50, 2, -2}, {50, 2, 2}, {50, -2, 2}});
    AutoPtr<ZvmSimpleMesh> out;
    std::vector<float> vertices;
    std::vector<unsigned int> list;
    std::set<unsigned int> first, second;
    int stride = -7;
    EXPECT_FALSE(Utils::CleanCutNode(cell.get(), far, out, vertices, list, first, second, stride));
    EXPECT_EQ(stride, -7);
    EXPECT_TRUE(vertices.empty() && list.empty() && first.empty() && !out);
    EXPECT_FALSE(Utils::CleanCutNode(nullptr, square(), out, vertices, list, first, second, stride));
}

TEST(UtilsCleanCutNode, IndexWidthFollowsTheCutVertexCount)
{
    // Measure what the cut adds, then place the result at 65534 and 65535 vertices.
    std::uint32_t n = 0;
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> small = cutCell(0, n);
    AutoPtr<ZvmSimpleMesh> out;
    std::vector<float> vertices;
    std::vector<unsigned int> list;
    std::set<unsigned int> first, second;
    int stride = 0;
    ASSERT_TRUE(Utils::CleanCutNode(small.get(), square(), out, vertices, list, first, second, stride));
    ASSERT_TRUE(out);
    EXPECT_EQ(stride, 3);
    EXPECT_EQ(out->VertexBuffer()->VertexCount(), vertices.size() / 3);
    EXPECT_EQ(out->IndexBuffer()->IndexCount(), list.size());
    EXPECT_FALSE(first.empty() && second.empty());
    const std::uint32_t added = std::uint32_t(vertices.size() / 3) - n;
    ASSERT_GT(added, 0u);

    for (const auto& target : {std::make_pair(0xFFFEu, int(KVX::Devices::IT_16)), std::make_pair(0xFFFFu, int(KVX::Devices::IT_32))}) {
        std::uint32_t count = 0;
        AutoPtr<KVX::Graphics::ZvmSubRenderNode> big = cutCell(target.first - added - 6, count);
        AutoPtr<ZvmSimpleMesh> cutMesh;
        vertices.clear();
        list.clear();
        first.clear();
        second.clear();
        ASSERT_TRUE(Utils::CleanCutNode(big.get(), square(), cutMesh, vertices, list, first, second, stride));
        ASSERT_EQ(vertices.size() / 3, target.first);
        ASSERT_TRUE(cutMesh);
        EXPECT_EQ(cutMesh->IndexBuffer()->ElementType(), target.second);
        for (std::uint32_t i = 0; i < cutMesh->IndexBuffer()->IndexCount(); ++i)
            ASSERT_EQ(cutMesh->IndexBuffer()->Index(i), list[i]);
    }

    // A mesh the caller already holds is kept.
    AutoPtr<ZvmSimpleMesh> held = out;
    vertices.clear();
    list.clear();
    ASSERT_TRUE(Utils::CleanCutNode(small.get(), square(), held, vertices, list, first, second, stride));
    EXPECT_EQ(held.get(), out.get());
}

TEST(UtilsConversions, BoxesVectorsAndMatricesTravelUnchanged)
{
    const Zenthor::Objects::Box<double> box(Vector3<double>(-1, 2, -3), Vector3<double>(4, 5.5, 6));
    KVX::Objects::SBox3 s(9, 9, 9, 9, 9, 9);
    s.radius = 3.0;
    s.tag = 77;
    s = Utils::BoxdToSBox3(box);
    EXPECT_EQ(s.radius, -1.0);
    EXPECT_EQ(s.tag, 0u);
    EXPECT_EQ(Utils::SBox3ToBoxd(s), box);
    EXPECT_EQ(s.maxY, 5.5);

    Zenthor::Objects::Matrix4<float> m;
    float* values = &m.M11;
    for (int i = 0; i < 16; ++i)
        values[i] = float(i + 1);
    const KVX::Objects::ADevMatrix d = Utils::Matrix4fToADevMatrix(m);
    EXPECT_EQ(d(3, 0), 13.0f);
    EXPECT_EQ(d(0, 3), 4.0f);
    const Zenthor::Objects::Matrix4<float> back = Utils::ADevMatrixToMatrix4f(d);
    EXPECT_EQ(std::memcmp(&back.M11, &m.M11, sizeof(float) * 16), 0);

    const Dravik::Vector3 wide = Utils::Vector3fToVector3(Vector3<float>(0.1f, 2, 3));
    EXPECT_EQ(wide.x, double(0.1f));
    const KVX::vec3<float> narrow = Utils::Vector3ToFloat3(Dravik::Vector3(0.1, 1e300, -2));
    EXPECT_EQ(narrow.x, 0.1f);
    EXPECT_EQ(Utils::Vector3ToVector3d(Dravik::Vector3(0.1, 1, 2)).x, 0.1);
    const KVX::vec3<float> colour = Utils::Color3ToFloat3(Zenthor::Objects::Color3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(Utils::Float3ToColor3(colour).b, 0.75f);
    EXPECT_EQ(Utils::TvVectorToFloat3(Utils::Float3ToTvVector(Vector3<float>(1, 2, 3))).z, 3.0f);
    const KVX::vec2<float> uv = Utils::Vector2fToFloat2(Zenthor::Objects::Vector2<float>(0.25f, -7.5f));
    EXPECT_EQ(uv.y, -7.5f);
    EXPECT_EQ(Utils::Float2ToVector2f(uv).x, 0.25f);
}

TEST(UtilsConversions, BoxesBecomeAxisAlignedOrientedBoxes)
{
    struct Case { Vector3<double> lo, hi, centre, extent; };
    const Case cases[] = {
        {{-1, 2, 0}, {3, 4, 10}, {1, 3, 5}, {2, 1, 5}},
        {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}},     // a point
        {{2, 0, 0}, {-2, 1, 1}, {0, 0.5, 0.5}, {0, 0.5, 0.5}}, // inverted along x
    };
    for (const Case& c : cases) {
        const Wm5::Box3<double> box = Utils::BoxdToWm5Boxd(Zenthor::Objects::Box<double>(c.lo, c.hi));
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(box.Center[i], c.centre[i]) << i;
            EXPECT_DOUBLE_EQ(box.Extent[i], c.extent[i]) << i;
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(box.Axis[i][j], i == j ? 1.0 : 0.0) << i << j;
        }
    }
}

TEST(UtilsConversions, PlanesAndSdkFramesConvertBothWays)
{
    // A plane becomes the frame at its point with Z along its normal, the axes orthonormal.
    const Zenthor::Objects::Plane3<float> plane(Vector3<float>(1, 2, 3), Vector3<float>(0, 3, 4));
    const qlx::Frame3<float> frame = Utils::Plane3fToFramef(plane);
    EXPECT_FLOAT_EQ(frame.Origin().Y(), 2.0f);
    EXPECT_NEAR(frame.Z().Y(), 0.6f, 1e-6f);
    EXPECT_NEAR(frame.Z().Z(), 0.8f, 1e-6f);
    EXPECT_NEAR(frame.X().Dot(frame.Z()), 0.0f, 1e-6f);
    EXPECT_NEAR(frame.Y().Dot(frame.Z()), 0.0f, 1e-6f);
    EXPECT_NEAR(frame.X().Length(), 1.0f, 1e-6f);

    // And back: the origin, the normalised third axis and the constant normal · origin.
    qlx::Frame3<float> turned(Wm4::Vector3<float>(2, 0, 0), Wm4::Vector3<float>(0, 0, 5));
    turned.AlignZAxis(Wm4::Vector3<float>(1, 0, 0));
    const Zenthor::Objects::Plane3<float> back = Utils::Frame3fToFramef(turned);
    EXPECT_NEAR(back.normal().x, 1.0f, 1e-6f);
    EXPECT_NEAR(back.normal().length(), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(back.point().x, 2.0f);
    EXPECT_NEAR(back.offset(), 2.0f, 1e-6f);
    EXPECT_EQ(back.whichSide(Vector3<float>(3, 0, 0)), 1);

    const Zenthor::Objects::Plane3<float> again = Utils::Frame3fToFramef(frame);
    EXPECT_NEAR(again.offset(), plane.offset(), 1e-5f);
    EXPECT_NEAR(again.distanceTo(Vector3<float>(1, 5, 7)), plane.distanceTo(Vector3<float>(1, 5, 7)), 1e-5f);
}
