// Picture compositing and writing, text nodes, and the bridges from the editing kernels.
#include <tbb/concurrent_unordered_set.h>
#include <tbb/concurrent_vector.h>

#include "graphics/system/Utils/ImageUtils.h"
#include "graphics/system/Utils/KernelBridges.h"
#include "graphics/system/Utils/TextNodes.h"
#include "platform/kvx/SharedMatrix.h"
#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/graphics/TextNode.h"
#include "platform/torvel/Image.h"
#include "platform/torvel/VFTriangleMesh.h"
#include "topology/OpenMeshUtility.h"
#include "topology/ZvmOMTopology.h"
#include "topology/ZvmTvSurface.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <map>

using namespace Zenthor::Graphics;
using Quarvel::Dorimund::Common::ZVImageT;
using Quarvel::Dorimund::Common::ZVRGBA;

namespace {

typedef ZVImageT<ZVRGBA> Picture;

void fill(Picture& p, ZVRGBA colour)
{
    for (unsigned long i = 0; i < p.GetWidth() * p.GetHeight(); ++i)
        p.GetData()[i] = colour;
}

// Pixel at column x of stored line r (line 0 at the bottom).
ZVRGBA stored(Picture& p, long x, long r) { return p.GetData()[r * long(p.GetWidth()) + x]; }

bool same(ZVRGBA a, ZVRGBA b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

} // namespace

TEST(ZVImageUtilsOverlay, PlacesAndMixesByTheOverlayAlpha)
{
    Picture target(1000, 500, true);
    fill(target, {10, 20, 30, 40});
    Picture overlay(100, 40, true);
    fill(overlay, {200, 100, 0, 255});

    // Derived position: x = 1000 - 100 - 10, y = 500 - 40 - 20 (from the bottom).
    ASSERT_TRUE(ZVImageUtils::OverlayImage(&target, &overlay, -1, 123));
    EXPECT_TRUE(same(stored(target, 890, 440), {200, 100, 0, 40}));
    EXPECT_TRUE(same(stored(target, 989, 479), {200, 100, 0, 40}));
    EXPECT_TRUE(same(stored(target, 889, 440), {10, 20, 30, 40}));
    EXPECT_TRUE(same(stored(target, 890, 439), {10, 20, 30, 40}));
    EXPECT_TRUE(same(stored(target, 890, 480), {10, 20, 30, 40}));
    EXPECT_TRUE(same(stored(target, 990, 460), {10, 20, 30, 40}));
    // The overlay's top row lands 20 rows below the target's top row.
    EXPECT_TRUE(same(target[20][900], {200, 100, 0, 40}));
    EXPECT_TRUE(same(target[19][900], {10, 20, 30, 40}));

    // At x = 950 only 50 columns are covered; transparent and half-transparent pixels.
    Picture clipped(1000, 500, true);
    fill(clipped, {0, 0, 0, 255});
    fill(overlay, {200, 100, 0, 128});
    overlay.GetData()[0] = {255, 255, 255, 0};
    ASSERT_TRUE(ZVImageUtils::OverlayImage(&clipped, &overlay, 950, -5));
    EXPECT_TRUE(same(stored(clipped, 950, 0), {0, 0, 0, 255}));
    EXPECT_TRUE(same(stored(clipped, 951, 0), {100, 50, 0, 255}));
    EXPECT_TRUE(same(stored(clipped, 999, 39), {100, 50, 0, 255}));
    EXPECT_TRUE(same(stored(clipped, 951, 40), {0, 0, 0, 255}));

    // Nothing to cover is no failure; null pictures are.
    EXPECT_TRUE(ZVImageUtils::OverlayImage(&clipped, &overlay, 10, 600));
    EXPECT_FALSE(ZVImageUtils::OverlayImage(nullptr, &overlay, 0, 0));
    EXPECT_FALSE(ZVImageUtils::OverlayImage(&clipped, nullptr, 0, 0));
}

TEST(ZVImageUtilsBlend, FactorOrSourceAlphaMixesTheColours)
{
    struct Case {
        float factor;
        ZVRGBA source;
        ZVRGBA expected;
    };
    const Case cases[] = {
        {0.25f, {200, 0, 0, 255}, {50, 0, 0, 9}},
        {3.0f, {200, 10, 20, 0}, {200, 10, 20, 9}},
        {-1.0f, {200, 100, 0, 51}, {40, 20, 0, 9}},
        {0.0f, {200, 100, 0, 255}, {0, 0, 0, 9}},
    };
    for (const Case& c : cases) {
        Picture target(3, 2, true);
        fill(target, {0, 0, 0, 9});
        Picture source(3, 2, true);
        fill(source, c.source);
        ASSERT_TRUE(ZVImageUtils::BlendImage(&target, &source, c.factor));
        EXPECT_TRUE(same(stored(target, 2, 1), c.expected)) << c.factor;
    }
    Picture a(3, 2, true), b(2, 3, true);
    EXPECT_FALSE(ZVImageUtils::BlendImage(&a, &b, 0.5f));
    EXPECT_FALSE(ZVImageUtils::BlendImage(&a, nullptr, 0.5f));
}

TEST(UtilsWriteImg, WritesAPictureOthersRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qlx::Image rgba(2, 1, 4);
    const unsigned char left[4] = {255, 0, 0, 255}, right[4] = {0, 0, 255, 128};
    rgba.SetPixel(0, 0, left);
    rgba.SetPixel(1, 0, right);
    const QString path = dir.filePath("out.png");
    ASSERT_TRUE(Utils::WriteImg(path.toStdWString(), &rgba));
    QImage back(path);
    ASSERT_EQ(back.size(), QSize(2, 1));
    EXPECT_EQ(back.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qBlue(back.pixel(1, 0)), 255);
    EXPECT_EQ(qAlpha(back.pixel(1, 0)), 128);

    qlx::Image rgb(1, 1, 3);
    const unsigned char green[3] = {0, 200, 0};
    rgb.SetPixel(0, 0, green);
    ASSERT_TRUE(Utils::WriteImg(dir.filePath("rgb.png").toStdWString(), &rgb));
    EXPECT_EQ(QImage(dir.filePath("rgb.png")).pixel(0, 0), qRgba(0, 200, 0, 255));

    EXPECT_FALSE(Utils::WriteImg(L"", &rgb));
    EXPECT_FALSE(Utils::WriteImg(dir.filePath("none.png").toStdWString(), nullptr));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.png")));
    EXPECT_FALSE(Utils::WriteImg(dir.filePath("missing/x.png").toStdWString(), &rgb));
}

TEST(UtilsCreateTextNode, CarriesTextStyleAndPlacement)
{
    KVX::Objects::AutoPtr<KVX::Text::GenericTextNode> node(Utils::createTextNode(
        L"12 fps\nline", L"Lato", 14.0f, KVX::vec3<float>(1, 2, 3), KVX::vec4<float>(1, 0.5f, 0, 1)));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->TextData(), L"12 fps\nline");
    EXPECT_EQ(node->Lines().size(), 2u);
    const KVX::Text::TextStyle& style = node->DefaultTextStyle();
    EXPECT_EQ(style.fontName, L"Lato");
    EXPECT_EQ(style.size, 14.0f);
    EXPECT_EQ(style.resolution, 100);
    EXPECT_EQ(style.underline, 0);
    EXPECT_EQ(style.color.y, 0.5f);
    ASSERT_TRUE(node->WorldMatrix());
    const KVX::Objects::ADevMatrix m = node->WorldMatrix()->Matrix();
    EXPECT_EQ(m(3, 0), 1.0f);
    EXPECT_EQ(m(3, 2), 3.0f);
    EXPECT_EQ(m(0, 0), 1.0f);
    EXPECT_TRUE(node->HasFlag(KVX::Graphics::NF_Locked));
    EXPECT_FALSE(node->HasFlag(KVX::Graphics::NF_Modified));
}

namespace {

std::vector<float> soupPositions(KVX::Devices::SimpleMesh* mesh)
{
    const KVX::Devices::AVertexBuffer* vb = mesh->VertexBuffer();
    return std::vector<float>(vb->Data(), vb->Data() + 3 * vb->VertexCount());
}

// Two triangles (0, 1, 2) and (0, 2, 3) of a unit square at height z.
void square(Zenthor::Topology::ZvmOMTopology& mesh, float z)
{
    mesh.request_vertex_normals();
    std::vector<OpenMesh::VertexHandle> v;
    for (auto p : {OpenMesh::Vec3f(0, 0, z), OpenMesh::Vec3f(1, 0, z), OpenMesh::Vec3f(1, 1, z), OpenMesh::Vec3f(0, 1, z)}) {
        v.push_back(mesh.add_vertex(p));
        mesh.set_normal(v.back(), OpenMesh::Vec3f(0, 0, 1));
    }
    mesh.add_face(v[0], v[1], v[2]);
    mesh.add_face(v[0], v[2], v[3]);
}

} // namespace

TEST(KernelBridges, TrianglesBecomeTriangleSoups)
{
    qlx::VFTriangleMesh tv;
    const auto a = tv.AppendVertex(Wm4::Vector3f(0, 0, 0));
    const auto b = tv.AppendVertex(Wm4::Vector3f(1, 0, 0));
    const auto c = tv.AppendVertex(Wm4::Vector3f(0, 1, 0));
    const auto d = tv.AppendVertex(Wm4::Vector3f(5, 5, 5));
    tv.AppendTriangle(a, b, c);
    const auto second = tv.AppendTriangle(b, d, c);
    auto soup = TvUtils::GenerateSimpleMeshForTvTris(tv, {second, 999});
    ASSERT_TRUE(soup);
    EXPECT_EQ(soup->PrimitiveType(), int(KVX::Devices::PT_TriangleList));
    EXPECT_EQ(soup->IndexBuffer(), nullptr);
    EXPECT_EQ(soup->VertexBuffer()->Format(), unsigned(KVX::Devices::VF_Position));
    EXPECT_EQ(soupPositions(soup.get()), (std::vector<float>{1, 0, 0, 5, 5, 5, 0, 1, 0}));
    EXPECT_FALSE(TvUtils::GenerateSimpleMeshForTvTris(tv, {}));

    Zenthor::Topology::ZvmOMTopology om;
    square(om, 2.0f);
    tbb::concurrent_unordered_set<int> faces;
    faces.insert(1);
    faces.insert(42);
    auto omSoup = OpenMeshUtils::GenerateSimpleMeshForOMTris(om, faces);
    ASSERT_TRUE(omSoup);
    const std::vector<float> p = soupPositions(omSoup.get());
    ASSERT_EQ(p.size(), 9u);
    // Face 1 is (0, 2, 3) in its halfedge order, whichever corner the walk starts at.
    float sumX = 0, sumY = 0;
    for (int k = 0; k < 3; ++k) {
        sumX += p[3 * k];
        sumY += p[3 * k + 1];
        EXPECT_EQ(p[3 * k + 2], 2.0f);
    }
    EXPECT_EQ(sumX, 1.0f);
    EXPECT_EQ(sumY, 2.0f);
}

TEST(KernelBridges, FaceListsBecomeSurfacesWithTheirOwnVertices)
{
    Zenthor::Topology::ZvmOMTopology om;
    square(om, 0.0f);
    tbb::concurrent_vector<std::vector<OpenMesh::FaceHandle>> lists;
    lists.push_back({OpenMesh::FaceHandle(0)});
    lists.push_back({OpenMesh::FaceHandle(1)});
    lists.push_back({OpenMesh::FaceHandle(0), OpenMesh::FaceHandle(1)});
    auto surfaces = OpenMeshUtils::GenerateSegmentsFromBVH(&om, lists);
    ASSERT_EQ(surfaces.size(), 3u);
    std::multiset<std::pair<unsigned, unsigned>> counts;
    for (const auto& s : surfaces) {
        const qlx::VFTriangleMesh* m = s->GetMesh();
        counts.insert({m->GetVertexCount(), m->GetTriangleCount()});
        for (unsigned v = 0; v < m->GetMaxVertexID(); ++v) {
            if (m->IsVertex(v)) {
                EXPECT_EQ(m->GetNormal(v).Z(), 1.0f);
            }
        }
    }
    // The shared edge's vertices are copied into each single-face surface.
    EXPECT_EQ(counts, (std::multiset<std::pair<unsigned, unsigned>>{{3, 1}, {3, 1}, {4, 2}}));
    EXPECT_TRUE(OpenMeshUtils::GenerateSegmentsFromBVH(nullptr, lists).empty());
}

TEST(KernelBridges, TextureTablesPointAtReadablePictures)
{
    Zenthor::Topology::ZvmOMTopology bare;
    square(bare, 0.0f);
    EXPECT_TRUE(OpenMeshUtils::CreateTemporaryTextureFiles(bare).empty());
    OpenMesh::MPropHandleT<std::map<int, std::string>> handle;
    EXPECT_FALSE(bare.get_property_handle(handle, "TextureMapping"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QString first = dir.filePath("first.png"), second = dir.filePath("second.png");
    ASSERT_TRUE(picture.save(first) && picture.save(second));

    Zenthor::Topology::ZvmOMTopology mesh;
    square(mesh, 0.0f);
    mesh.add_property(handle, "TextureMapping");
    mesh.property(handle) = {{0, first.toStdString()}, {256, second.toStdString()}, {3, "/etc/passwd"}};
    auto files = OpenMeshUtils::CreateTemporaryTextureFiles(mesh);
    ASSERT_EQ(files.size(), 3u);
    ASSERT_TRUE(mesh.get_property_handle(handle, "TextureMapping"));
    const std::map<int, std::string> table = mesh.property(handle);
    // Index 256 keeps its own entry instead of landing on 0; a file that is no picture is
    // never handed out.
    EXPECT_EQ(table, (std::map<int, std::string>{{0, first.toStdString()}, {3, ""}, {256, second.toStdString()}}));
    ASSERT_TRUE(files[0] && files[2]);
    EXPECT_FALSE(files[1]);
    EXPECT_EQ(*files[2], second.toStdWString());
}
