#include "algorithm/uv/rgDataCache.h"
#include "algorithm/uv/rgMathUtil.h"
#include "algorithm/uv/rgMeshPackage.h"
#include "algorithm/uv/rgMeshSurface.h"
#include "algorithm/uv/rgMeshTextureSet.h"
#include "algorithm/uv/rgSimpleMeshDB.h"
#include "algorithm/uv/rgSurfaceSampler.h"

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <algorithm>
#include <map>
#include <random>
#include <string>

using namespace rg;

namespace {

// The surface of those vertices and triangles, with its face groups and vertex UVs.
boost::shared_ptr<MeshSurface> surfaceOf(const boost::shared_ptr<SimpleVTMeshBuilder>& builder,
                                         const std::vector<Vertex3>& vertices, const std::vector<Triangle>& triangles,
                                         const std::vector<FaceGroup>& groups,
                                         const std::vector<Wm5::Vector2<double>>& uvs)
{
    auto surface = boost::make_shared<MeshSurface>();
    surface->setMesh(builder->buildMesh3(vertices, triangles), builder);
    auto faces = boost::make_shared<FaceGroupAttachment>();
    FaceGroupAttachment::set(surface, faces);
    faces->setGroups(groups);
    auto uvAttachment = boost::make_shared<VertexUVAttachment>(builder->buildUVSet());
    VertexUVAttachment::set(surface, uvAttachment);
    uvAttachment->setUVs(uvs);
    return surface;
}

// Surface of `count` unit squares side by side, one face group each, with the given UVs.
boost::shared_ptr<MeshSurface> squaresSurface(int count, double size = 1.0)
{
    auto builder = boost::make_shared<SimpleVTMeshBuilder>();
    std::vector<Vertex3> vertices;
    std::vector<Triangle> triangles;
    std::vector<FaceGroup> groups;
    std::vector<Wm5::Vector2<double>> uvs;
    for (int i = 0; i < count; ++i) {
        FaceGroup g;
        g.nVertexStart = static_cast<int>(vertices.size());
        g.nTriangleStart = static_cast<int>(triangles.size());
        const double x0 = 3.0 * i;
        const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (auto& c : corners) {
            Vertex3 v;
            v.position = Wm5::Vector3<double>(x0 + c[0] * size * (i + 1), c[1] * size, 0.0);
            vertices.push_back(v);
            uvs.push_back(Wm5::Vector2<double>(c[0], c[1]));
        }
        const unsigned int b = static_cast<unsigned int>(g.nVertexStart);
        triangles.push_back(Triangle(b, b + 1, b + 2));
        triangles.push_back(Triangle(b, b + 2, b + 3));
        g.nVertsCount = 4;
        g.nTriangleCount = 2;
        groups.push_back(g);
    }
    return surfaceOf(builder, vertices, triangles, groups, uvs);
}

struct Collect : MeshPackage::ITraversal {
    void beginSurface(boost::shared_ptr<MeshSurface>, bool has) override { events.push_back(has ? "S+" : "S-"); }
    void nextGroup(int group, const std::vector<Wm5::Vector2<double>>& uvs, const unsigned int& tex) override
    {
        events.push_back("G" + std::to_string(group));
        records.push_back(uvs);
        textures.push_back(tex);
    }
    void endSurface() override { events.push_back("E"); }
    std::vector<std::string> events;
    std::vector<std::vector<Wm5::Vector2<double>>> records;
    std::vector<unsigned int> textures;
};

} // namespace

TEST(AtlasMath, DegenerateInputsGiveDefinedValues)
{
    EXPECT_EQ(MaxDimension(emptyBox3<double>()), 0.0);
    const Wm5::Vector3<double> a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(2, 0, 0);
    double area = 0;
    const Wm5::Vector3<double> n = Normal(a, b, c, &area);
    EXPECT_DOUBLE_EQ(n.Z(), 1.0);
    EXPECT_DOUBLE_EQ(area, 0.5);
    EXPECT_EQ(Normal(a, b, d), Wm5::Vector3<double>());
    double sMax, sMin, l2, lInf;
    StretchMetric3(a, b, c, a, b, c, sMax, sMin, l2, lInf);
    EXPECT_NEAR(l2, 1.0, 1e-12);
    StretchMetric2(a, b, c, Wm5::Vector2<double>(0, 0), Wm5::Vector2<double>(0, 1), Wm5::Vector2<double>(1, 0), sMax, sMin,
                   l2, lInf);
    EXPECT_EQ(l2, Wm5::Math<double>::MAX_REAL); // clockwise texture triangle
    EXPECT_EQ(Clamp(5, 3, 1), 1);
    EXPECT_EQ(Clamp(2, 3, 1), 3);
}

TEST(AtlasMeshSurface, AttachmentsGroupMeshesAndRawGroups)
{
    auto surface = squaresSurface(2);
    auto faces = FaceGroupAttachment::get(surface);
    ASSERT_TRUE(faces);
    EXPECT_FALSE(surface->find(FaceGroupAttachment::AttachmentKey, IMeshAttachment::PerVertex));
    auto uvSet = boost::make_shared<SimpleUVSet>();
    auto mesh = faces->getGroupMesh(1, uvSet);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getNumVertices(), 4u);
    EXPECT_EQ(mesh->getTriangle(1).v[2], 3u);
    ASSERT_EQ(uvSet->uvs.size(), 4u);
    EXPECT_EQ(uvSet->uvs[2], Wm5::Vector2<double>(1, 1));

    unsigned int bytes = 0;
    const void* raw = faces->getFaceGroupsRaw(bytes);
    EXPECT_EQ(bytes, 32u);
    std::vector<unsigned char> copy(static_cast<const unsigned char*>(raw), static_cast<const unsigned char*>(raw) + bytes);
    EXPECT_FALSE(faces->setFaceGroupsRaw(copy.data(), 17));
    EXPECT_EQ(faces->getNumGroups(), 2u);
    EXPECT_TRUE(faces->setFaceGroupsRaw(copy.data(), 16));
    EXPECT_EQ(faces->getNumGroups(), 1u);

    MeshSurface empty;
    const auto box = empty.getMeshBoundingBox();
    EXPECT_GT(box.Min[0], box.Max[0]);
}

TEST(AtlasSimpleMeshDB, ElementsTexturesAndIds)
{
    SimpleMeshDB db(boost::make_shared<SimpleVTMeshBuilder>());
    std::vector<unsigned int> ids{9};
    db.getAllIDs(ids);
    EXPECT_TRUE(ids.empty());
    auto first = boost::make_shared<SimpleMeshElement>();
    auto second = boost::make_shared<SimpleMeshElement>();
    EXPECT_EQ(second->getID(), first->getID() + 1);
    db.addElement(second);
    db.addElement(first);
    db.getAllIDs(ids);
    EXPECT_EQ(ids, (std::vector<unsigned int>{first->getID(), second->getID()}));
    EXPECT_EQ(db.findByID(first->getID()), first);

    SimpleOpenGLTexture texture;
    const std::vector<unsigned char> pixels(2 * 2 * 4, 5);
    EXPECT_TRUE(texture.setData(pixels.data(), 2, 2, 1));
    EXPECT_EQ(texture.getBytes().size(), 16u);
    EXPECT_TRUE(texture.setData(pixels.data(), 2, 2, 0));
    EXPECT_EQ(texture.getBytes().size(), 12u);
}

TEST(AtlasPackage, KeysRecordsAndTraversal)
{
    MeshPackage package(boost::make_shared<SimpleOpenGLTextureBuilder>());
    auto element = boost::make_shared<SimpleMeshElement>();
    element->setSurface(squaresSurface(1));
    const boost::any k1 = package.appendMesh(element);
    const boost::any k2 = package.appendMesh(element);
    EXPECT_EQ(package.getMeshes().size(), 2u);
    EXPECT_TRUE(package.hasObject(element));
    EXPECT_EQ(package.appendTexture(3, 4, 4), 0u);
    EXPECT_EQ(package.appendTexture(3, 4, 4), 1u);
    const boost::any r = package.appendRecord(k1, 5, {Wm5::Vector2<double>(0.5, 0.5)});
    package.assignTextureToRecord(r, 1);
    EXPECT_THROW(package.appendRecord(r, 0, {}), boost::bad_any_cast);
    EXPECT_THROW(package.assignTextureToRecord(k1, 0), boost::bad_any_cast);
    Collect collect;
    package.runTraversal(collect, false, true);
    EXPECT_EQ(collect.events, (std::vector<std::string>{"S+", "G5", "E", "S-", "E"}));
    EXPECT_EQ(collect.textures, (std::vector<unsigned int>{1}));
    (void)k2;
}

TEST(AtlasPacker, BlocksSplitAndOrder)
{
    EmptyBlock placed, pieces[2];
    int count = 0;
    EmptyBlock(0, 0, 10, 5).getSubBlocks(10, 5, placed, pieces, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(pieces[0].height, 0); // exact fit leaves an empty piece
    EmptyBlock(0, 0, 10, 10).getSubBlocks(4, 3, placed, pieces, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(pieces[0].area() + pieces[1].area() + 12, 100);
    EXPECT_TRUE(EmptyBlock(5, 0, 2, 2) < EmptyBlock(0, 0, 3, 3));
    EXPECT_TRUE(EmptyBlock(5, 0, 2, 2) < EmptyBlock(0, 1, 2, 2));
}

TEST(AtlasPacker, ChartsLandInDisjointRectanglesInsideThePage)
{
    auto surface = squaresSurface(6);
    MeshTextureSet set;
    set.addSurface(surface);
    set.modelArea = 1 + 4 + 9 + 16 + 25 + 36;
    set.atlasWidth = set.atlasHeight = 256;
    set.gutter = 2;
    set.computeTextureSet(surface);
    ASSERT_EQ(set.charts.size(), 6u);
    MeshPackage package(boost::make_shared<SimpleOpenGLTextureBuilder>());
    auto element = boost::make_shared<SimpleMeshElement>();
    element->setSurface(surface);
    std::vector<boost::any> keys{package.appendMesh(element)};
    ASSERT_TRUE(set.prepUniversalTextureSet(package, keys));
    EXPECT_EQ(set.pagesUsed, 1);
    ASSERT_EQ(package.getTextures().size(), 1u);
    const auto& tex = package.getTextures()[0];
    EXPECT_LE(tex.width, 256);

    Collect collect;
    package.runTraversal(collect, false, true);
    ASSERT_EQ(collect.records.size(), 6u);
    std::vector<Wm5::AxisAlignedBox2<double>> boxes;
    for (size_t i = 0; i < collect.records.size(); ++i) {
        EXPECT_EQ(collect.events[1 + i], "G" + std::to_string(i)); // group numbers in face-group order
        Wm5::AxisAlignedBox2<double> box(1e9, -1e9, 1e9, -1e9);
        for (const auto& uv : collect.records[i]) {
            EXPECT_GE(uv.X(), 0.0);
            EXPECT_LE(uv.X(), 1.0);
            EXPECT_GE(uv.Y(), 0.0);
            EXPECT_LE(uv.Y(), 1.0);
            Union(box, uv);
        }
        boxes.push_back(box);
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const bool apart = boxes[i].Max[0] <= boxes[j].Min[0] || boxes[j].Max[0] <= boxes[i].Min[0] ||
                               boxes[i].Max[1] <= boxes[j].Min[1] || boxes[j].Max[1] <= boxes[i].Min[1];
            EXPECT_TRUE(apart) << i << " overlaps " << j;
        }
    // The largest chart (group 5) gets the largest rectangle.
    const double w5 = boxes[5].Max[0] - boxes[5].Min[0], w0 = boxes[0].Max[0] - boxes[0].Min[0];
    EXPECT_GT(w5, w0);
}

namespace {

// A 2 x 1 sheet of `strips` strips of growing width, two faces each, in the face order given by
// `order` (a permutation of its faces), then `lone` charts of one 0.5 x 0.25 rectangle each; every
// chart's UVs fill its own unit square.
boost::shared_ptr<MeshSurface> sheetBesideLoneCharts(int strips, const std::vector<int>& order, int lone)
{
    auto builder = boost::make_shared<SimpleVTMeshBuilder>();
    std::vector<Vertex3> vertices;
    std::vector<Triangle> triangles;
    std::vector<FaceGroup> groups;
    std::vector<Wm5::Vector2<double>> uvs;
    auto corner = [&](double x, double y, double w, double h, double x0) {
        Vertex3 v;
        v.position = Wm5::Vector3<double>(x0 + x, y, 0.0);
        vertices.push_back(v);
        uvs.push_back(Wm5::Vector2<double>(x / w, y / h));
    };
    FaceGroup sheet;
    std::vector<double> edges{0.0};
    for (int i = 0; i < strips; ++i) edges.push_back(edges.back() + (i + 1.0) * (i + 1.0));
    for (double e : edges) {
        corner(2.0 * e / edges.back(), 0.0, 2.0, 1.0, 0.0);
        corner(2.0 * e / edges.back(), 1.0, 2.0, 1.0, 0.0);
    }
    std::vector<Triangle> made;
    for (unsigned int i = 0; i < static_cast<unsigned int>(strips); ++i) {
        made.push_back(Triangle(2 * i, 2 * i + 2, 2 * i + 3));
        made.push_back(Triangle(2 * i, 2 * i + 3, 2 * i + 1));
    }
    for (int f : order) triangles.push_back(made[static_cast<size_t>(f)]);
    sheet.nVertsCount = static_cast<unsigned int>(vertices.size());
    sheet.nTriangleCount = static_cast<unsigned int>(triangles.size());
    groups.push_back(sheet);
    for (int c = 0; c < lone; ++c) {
        FaceGroup g;
        g.nVertexStart = static_cast<int>(vertices.size());
        g.nTriangleStart = static_cast<int>(triangles.size());
        const double corners[4][2] = {{0, 0}, {0.5, 0}, {0.5, 0.25}, {0, 0.25}};
        for (auto& k : corners) corner(k[0], k[1], 0.5, 0.25, 3.0 + c);
        const unsigned int b = static_cast<unsigned int>(g.nVertexStart);
        triangles.push_back(Triangle(b, b + 1, b + 2));
        triangles.push_back(Triangle(b, b + 2, b + 3));
        g.nVertsCount = 4;
        g.nTriangleCount = 2;
        groups.push_back(g);
    }
    return surfaceOf(builder, vertices, triangles, groups, uvs);
}

} // namespace

// Every chart gets the same texels for its area whatever the number and the order of its faces:
// a sheet of many faces of unequal sizes is packed at the density of charts of two faces.
TEST(AtlasPacker, AChartOfManyFacesGetsTheTexelsOfItsAreaInAnyFaceOrder)
{
    const int lone = 6;
    for (int strips : {4, 32, 256}) {
        const int n = 2 * strips;
        std::vector<int> asMade(static_cast<size_t>(n)), reversed, shuffled;
        for (int f = 0; f < n; ++f) asMade[static_cast<size_t>(f)] = f;
        reversed.assign(asMade.rbegin(), asMade.rend());
        shuffled = asMade;
        std::minstd_rand random(7u + static_cast<unsigned>(strips));
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        const std::pair<const char*, const std::vector<int>*> orders[] = {
            {"as made", &asMade}, {"reversed", &reversed}, {"shuffled", &shuffled}};
        for (const auto& order : orders) {
            SCOPED_TRACE(std::to_string(n) + " faces " + order.first);
            auto surface = sheetBesideLoneCharts(strips, *order.second, lone);
            MeshTextureSet set;
            set.addSurface(surface);
            set.modelArea = 2.0 + lone * 0.125;
            set.atlasWidth = set.atlasHeight = 1024;
            set.gutter = 2;
            set.computeTextureSet(surface);
            ASSERT_EQ(set.charts.size(), static_cast<size_t>(lone + 1));
            MeshPackage package(boost::make_shared<SimpleOpenGLTextureBuilder>());
            auto element = boost::make_shared<SimpleMeshElement>();
            element->setSurface(surface);
            std::vector<boost::any> keys{package.appendMesh(element)};
            ASSERT_TRUE(set.prepUniversalTextureSet(package, keys));
            Collect collect;
            package.runTraversal(collect, false, true);
            ASSERT_EQ(collect.records.size(), static_cast<size_t>(lone + 1));

            // Atlas area over 3D area, chart by chart.
            const auto mesh = surface->getMesh();
            const auto groups = FaceGroupAttachment::get(surface)->GetFaceGroups();
            std::vector<double> density;
            for (size_t c = 0; c < groups.size(); ++c) {
                const FaceGroup& g = groups[c];
                const auto& uv = collect.records[c];
                double a3 = 0, auv = 0;
                for (int t = g.nTriangleStart; t < g.nTriangleStart + static_cast<int>(g.nTriangleCount); ++t) {
                    const Triangle tri = mesh->getTriangle(static_cast<unsigned int>(t));
                    const Wm5::Vector3<double> p0 = mesh->getPosition(tri.v[0]), p1 = mesh->getPosition(tri.v[1]),
                                               p2 = mesh->getPosition(tri.v[2]);
                    a3 += 0.5 * Length((p1 - p0).Cross(p2 - p0));
                    const Wm5::Vector2<double>&q0 = uv.at(tri.v[0] - g.nVertexStart), &q1 = uv.at(tri.v[1] - g.nVertexStart),
                                                 &q2 = uv.at(tri.v[2] - g.nVertexStart);
                    auv += 0.5 * std::fabs((q1 - q0).X() * (q2 - q0).Y() - (q1 - q0).Y() * (q2 - q0).X());
                }
                ASSERT_GT(a3, 0.0);
                density.push_back(auv / a3);
            }
            const auto least = std::min_element(density.begin() + 1, density.end());
            const auto most = std::max_element(density.begin() + 1, density.end());
            EXPECT_NEAR(density[0] / *least, 1.0, 0.1);
            EXPECT_NEAR(density[0] / *most, 1.0, 0.1);
        }
    }
}

TEST(AtlasPacker, EmptySetPacksWithoutPagesAndZeroAreaSetIsRejected)
{
    MeshTextureSet empty;
    empty.atlasWidth = empty.atlasHeight = 64;
    MeshPackage package(boost::make_shared<SimpleOpenGLTextureBuilder>());
    EXPECT_TRUE(empty.prepUniversalTextureSet(package, {}));
    EXPECT_EQ(empty.pagesUsed, 0);
    EXPECT_TRUE(package.getTextures().empty());

    auto surface = squaresSurface(2, 0.0); // charts without 3D area
    MeshTextureSet set;
    set.addSurface(surface);
    set.atlasWidth = set.atlasHeight = 64;
    set.computeTextureSet(surface);
    for (const auto& chart : set.charts) EXPECT_EQ(chart.scale, 0.0);
    auto element = boost::make_shared<SimpleMeshElement>();
    element->setSurface(surface);
    std::vector<boost::any> keys{package.appendMesh(element)};
    EXPECT_FALSE(set.prepUniversalTextureSet(package, keys));
    EXPECT_TRUE(package.getTextures().empty());
}

TEST(AtlasSampler, GreyHueAndNormals)
{
    EXPECT_EQ(SurfaceSampler::GetHue(Wm5::Vector3<double>(90, 90, 90)), 0);
    EXPECT_EQ(SurfaceSampler::getGridPos(Vector2i()), Wm5::Vector2<double>(0.5, 0.5));
    auto builder = boost::make_shared<SimpleVTMeshBuilder>();
    std::vector<Vertex3> vertices(4);
    vertices[1].position = Wm5::Vector3<double>(1, 0, 0);
    vertices[2].position = Wm5::Vector3<double>(0, 1, 0);
    auto surface = boost::make_shared<MeshSurface>();
    surface->setMesh(builder->buildMesh3(vertices, {Triangle(0, 1, 2)}), builder);
    SurfaceCompiler().updateFaceNormals(surface);
    EXPECT_EQ(surface->getMesh()->getNormal(0), Wm5::Vector3<double>(0, 0, 1));
    EXPECT_EQ(surface->getMesh()->getNormal(3), Wm5::Vector3<double>(1, 0, 0)); // unused vertex
}

namespace {

struct MemoryStore : IKeyValueDB {
    explicit MemoryStore(std::map<std::string, std::string>* data) : data(data) {}
    bool open(bool reset) override
    {
        if (reset) data->clear();
        return true;
    }
    void close() override {}
    bool remove(const void* k, unsigned int n) override { return data->erase(std::string((const char*)k, n)) != 0; }
    void flush() override {}
    bool contains(const void* k, unsigned int n) override { return data->count(std::string((const char*)k, n)) != 0; }
    bool put(const void* k, unsigned int n, const void* d, unsigned int len) override
    {
        (*data)[std::string((const char*)k, n)] = std::string((const char*)d, len);
        return true;
    }
    bool get(const void* k, unsigned int n, void* buffer, unsigned int len, unsigned int) override
    {
        auto it = data->find(std::string((const char*)k, n));
        if (it == data->end()) return false;
        std::memcpy(buffer, it->second.data(), std::min<size_t>(len, it->second.size()));
        return true;
    }
    std::map<std::string, std::string>* data;
};

struct MemoryBuilder : IKeyValueDBBuilder {
    boost::shared_ptr<IKeyValueDB> create(const std::string& path) override
    {
        return boost::make_shared<MemoryStore>(&stores[path]);
    }
    std::map<std::string, std::map<std::string, std::string>> stores;
};

} // namespace

TEST(AtlasDataCache, ResetsWhenTheSourceChangesSize)
{
    namespace fs = boost::filesystem;
    const fs::path dir = fs::temp_directory_path() / fs::unique_path("uvcache-%%%%%%");
    fs::create_directories(dir);
    const std::string source = (dir / "model.zvm").string();
    std::ofstream(source) << "abc";
    auto builder = boost::make_shared<MemoryBuilder>();
    {
        auto manager = boost::make_shared<DataCacheManager>(builder, dir.string());
        EXPECT_TRUE(fs::is_directory(dir / "bd_cache"));
        auto cache = manager->find(source, true);
        ASSERT_TRUE(cache);
        EXPECT_TRUE(cache->wasResetAtOpening());
        EXPECT_TRUE(cache->set("model.zvm:package:objects", "x", 1));
        EXPECT_TRUE(MeshPackage::isStored(cache, "model.zvm"));
        EXPECT_EQ(manager->find(source, false), cache);
        auto sub = cache->getSubCache("Part/A");
        EXPECT_EQ(sub, cache->getSubCache("Part/A"));
        EXPECT_EQ(sub->getPath(), cache->getPath() + ".part|a");
        manager->Shutdown();
        EXPECT_FALSE(cache->has("model.zvm:package:objects"));
        EXPECT_FALSE(cache->set("k", "x", 1));
    }
    {
        auto manager = boost::make_shared<DataCacheManager>(builder, dir.string());
        auto cache = manager->find(source, true);
        EXPECT_FALSE(cache->wasResetAtOpening());
        EXPECT_TRUE(cache->has("model.zvm:package:objects"));
    }
    std::ofstream(source) << "abcdef";
    {
        auto manager = boost::make_shared<DataCacheManager>(builder, dir.string());
        auto cache = manager->find(source, true);
        EXPECT_TRUE(cache->wasResetAtOpening());
        EXPECT_FALSE(cache->has("model.zvm:package:objects"));
    }
    EXPECT_FALSE(DataCacheManager(builder, (dir / "missing").string()).isFolderValid());
    EXPECT_EQ(DataCache::toSafeCacheName("A/b\\C"), "a|b|c");
    fs::remove_all(dir);
}

TEST(AtlasMath, BoxesFramesAndProjections)
{
    Wm5::AxisAlignedBox3<double> empty = emptyBox3<double>();
    EXPECT_EQ(MinDimension(empty), -std::numeric_limits<double>::infinity());
    Union(empty, Wm5::Vector3<double>(1, 2, 3));
    EXPECT_EQ(empty.Min[1], 2.0);
    EXPECT_EQ(empty.Max[1], 2.0);

    const Wm5::AxisAlignedBox2<float> square(0, 1, 0, 1);
    EXPECT_FALSE(boxContains(square, Wm5::Vector2<float>(1, 0.5f)));
    EXPECT_TRUE(Contained(square, Wm5::Vector2<float>(1, 0.5f)));
    EXPECT_TRUE(boxEmpty(makeBox(0, 0, 0, 1, 1, 0)));
    EXPECT_TRUE(boxIntersects(makeBox(0, 0, 0, 1, 1, 1), makeBox(1, 0, 0, 2, 1, 1)));
    EXPECT_FALSE(boxEqual(square, Wm5::AxisAlignedBox2<float>(0, 1, 0, 1 + Wm5::Math<float>::EPSILON)));
    Wm5::AxisAlignedBox2<float> moved(1, 3, 2, 5);
    Translate(moved, 0.0f, 0.0f, false);
    EXPECT_EQ(moved.Max[0], 2.0f);
    EXPECT_EQ(moved.Max[1], 3.0f);
    EXPECT_FLOAT_EQ(SurfaceArea(boxConvert(makeBox(0, 0, 0, 2, 2, 2))), 24.0f);

    const auto projected = getProjectedBox(makeBox(0, 0, 0, 1, 1, 1), Wm5::Vector3<float>(0, 0, 1));
    EXPECT_FLOAT_EQ(projected.Min[0], 0.0f);
    EXPECT_FLOAT_EQ(projected.Min[1], -1.0f);
    EXPECT_FLOAT_EQ(projected.Max[0], 1.0f);
    EXPECT_FLOAT_EQ(projected.Max[1], 0.0f);

    Wm5::Vector3<double> p1, p2;
    makePerpVectors(Wm5::Vector3<double>(0, 0, 5), p1, p2);
    EXPECT_EQ(p1, Wm5::Vector3<double>(0, 1, 0));
    EXPECT_EQ(p2, Wm5::Vector3<double>(-1, 0, 0));
    ComputePerpVectors(Wm5::Vector3<double>(0, 0, 1), Wm5::Vector3<double>(1, 0, 0), p1, p2, false);
    EXPECT_EQ(p2, Wm5::Vector3<double>(1, 0, 0));
    EXPECT_EQ(p1, Wm5::Vector3<double>(0, 1, 0));

    Wm5::Matrix3<double> m;
    ComputeAlignAxisMatrix(Wm5::Vector3<double>(1, 0, 0), Wm5::Vector3<double>(0, 1, 0), m);
    const Wm5::Vector3<double> turned = m * Wm5::Vector3<double>(1, 0, 0);
    EXPECT_NEAR(turned[1], 1.0, 1e-12);
    ComputeAlignAxisMatrix(Wm5::Vector3<double>(1, 0, 0), Wm5::Vector3<double>(-1, 0, 0), m);
    EXPECT_NEAR(m(0, 0), -1.0, 1e-12);
    EXPECT_NEAR(m(1, 1), 1.0, 1e-12);
    EXPECT_NEAR(m(2, 2), -1.0, 1e-12);
    ComputeAlignZAxisMatrix(Wm5::Vector3<double>(0, 0, -2), m, false);
    EXPECT_NEAR(m(1, 1), -1.0, 1e-12);
    ComputeAlignZAxisMatrix(Wm5::Vector3<double>(1, 0, 0), m, true);
    EXPECT_NEAR((m * Wm5::Vector3<double>(1, 0, 0))[2], 1.0, 1e-12);

    EXPECT_DOUBLE_EQ(ClampedVectorCot(Wm5::Vector3<double>(1, 0, 0), Wm5::Vector3<double>(2, 0, 0)), 1e-7);
    EXPECT_DOUBLE_EQ(VectorCot(Wm5::Vector3<double>(1, 0, 0), Wm5::Vector3<double>(0, 1, 0)), 0.0);
    EXPECT_FALSE(IsObtuse(Wm5::Vector2<double>(0, 0), Wm5::Vector2<double>(1, 0), Wm5::Vector2<double>(0, 1)));
    EXPECT_TRUE(IsObtuse(Wm5::Vector2<double>(0, 0), Wm5::Vector2<double>(2, 0), Wm5::Vector2<double>(1, 0.1)));
    double wa, wb, wc;
    BarycentricCoords(Wm5::Vector3<double>(0, 0, 0), Wm5::Vector3<double>(1, 0, 0), Wm5::Vector3<double>(0, 1, 0),
                      Wm5::Vector3<double>(0, 0, 0), wa, wb, wc);
    EXPECT_NEAR(wa, 1.0, 1e-12);
    EXPECT_NEAR(wb, 0.0, 1e-12);
    const Wm5::Vector3<double> z3 = To3D(Wm5::Vector2<double>(4, 7), 2, 2);
    EXPECT_EQ(z3, Wm5::Vector3<double>(0, 0, 7));
}
