#include "UVTestMeshes.h"

#include "algorithm/uv/zvmdx9uvunwrapper.h"
#include "algorithm/uv/zvmfastuvunwrapper.h"
#include "objects/Model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

using namespace Zenthor::Algorithm;
using Zenthor::Objects::Model;
using Zenthor::Objects::Node;

namespace {

struct UVBox {
    float minU = 1e9f, minV = 1e9f, maxU = -1e9f, maxV = -1e9f;
};

ZvmFastUVMapping settings(int size)
{
    ZvmFastUVMapping mapping;
    mapping.atlasWidth = mapping.atlasHeight = size;
    mapping.gutter = 2.0f;
    mapping.stretchTolerance = 0.2f;
    mapping.allowExtraPages = false;
    return mapping;
}

} // namespace

TEST(FastUVMapping, ChartsAreDisjointUVsInRangeAndTrianglesKept)
{
    tbb::concurrent_vector<boost::shared_ptr<qlx::GSurface>> surfaces;
    surfaces.push_back(uvtest::makeGrid(12, [](float x, float y) { return 1.5f * std::sin(0.6f * x) * std::cos(0.5f * y); }));
    surfaces.push_back(uvtest::makeSphere(2));
    const size_t triangles = surfaces[0]->GetMesh()->GetTriangleCount() + surfaces[1]->GetMesh()->GetTriangleCount();

    ZvmFastUVMapping mapping = settings(512);
    int textureCount = 0;
    double progress = 0.0;
    std::unique_ptr<Model> model(mapping.GenerateUVMapping(surfaces, textureCount, progress, false));
    ASSERT_TRUE(model);
    EXPECT_EQ(textureCount, 1);
    EXPECT_NEAR(progress, 0.7, 1e-6);
    ASSERT_EQ(model->materials.size(), 1u);
    ASSERT_EQ(model->groups.size(), 1u);
    EXPECT_EQ(model->nodeCount, 1);
    EXPECT_EQ(std::wstring(model->materials[0].materialName()), L"Material_0");
    EXPECT_EQ(std::wstring(model->materials[0].textureTag()), L"DiffuseMap_0.jpg");
    EXPECT_EQ(std::wstring(model->materials[0].luminanceNormalizeMapPath()), L"LuminanceNormalizationMap0.jpg");
    EXPECT_EQ(std::wstring(model->materials[0].aoMapPath()), L"AmbientOcclusionMap_0.jpg");

    Node* node = dynamic_cast<Node*>(model->groups[0]);
    ASSERT_TRUE(node);
    Zenthor::Objects::RawMesh& mesh = node->mesh;
    EXPECT_EQ(mesh.indicesSize(), 3 * triangles);
    ASSERT_EQ(mesh.textureCoordsSize(), mesh.positionsSize());
    ASSERT_EQ(mesh.vertexColorsSize(), mesh.positionsSize());

    // Each chart has its own colour; its UVs must not reach into another chart's rectangle.
    std::map<unsigned int, UVBox> charts;
    for (size_t i = 0; i < mesh.positionsSize(); ++i) {
        const auto& uv = mesh.textureCoordAt(i);
        EXPECT_GE(uv.x, 0.0f);
        EXPECT_LE(uv.x, 1.0f);
        EXPECT_GE(uv.y, 0.0f);
        EXPECT_LE(uv.y, 1.0f);
        EXPECT_EQ(mesh.vertexColorAt(i) & 255u, 255u);
        UVBox& box = charts[mesh.vertexColorAt(i)];
        box.minU = std::min(box.minU, uv.x);
        box.maxU = std::max(box.maxU, uv.x);
        box.minV = std::min(box.minV, uv.y);
        box.maxV = std::max(box.maxV, uv.y);
    }
    EXPECT_GT(charts.size(), 2u);
    for (auto a = charts.begin(); a != charts.end(); ++a)
        for (auto b = std::next(a); b != charts.end(); ++b) {
            const UVBox &p = a->second, &q = b->second;
            const bool apart = p.maxU <= q.minU + 1e-6f || q.maxU <= p.minU + 1e-6f || p.maxV <= q.minV + 1e-6f ||
                               q.maxV <= p.minV + 1e-6f;
            EXPECT_TRUE(apart);
        }
    for (size_t i = 0; i < mesh.indicesSize(); ++i) EXPECT_LT(mesh.indexAt(i), mesh.positionsSize());
}

TEST(FastUVMapping, BmpNamesEmptyInputAndImpossiblePacking)
{
    tbb::concurrent_vector<boost::shared_ptr<qlx::GSurface>> surfaces;
    surfaces.push_back(uvtest::makeGrid(3, [](float, float) { return 0.0f; }));
    ZvmFastUVMapping mapping = settings(128);
    int textureCount = 0;
    double progress = 0.0;
    std::unique_ptr<Model> model(mapping.GenerateUVMapping(surfaces, textureCount, progress, true));
    ASSERT_TRUE(model);
    EXPECT_EQ(std::wstring(model->materials[0].textureTag()), L"DiffuseMap_0.bmp");
    EXPECT_EQ(std::wstring(model->materials[0].normalMapPath()), L"NormalMap_0.jpg");
    EXPECT_EQ(std::wstring(model->materials[0].displacementMapPath()), L"DisplacementMap_0.jpg");

    tbb::concurrent_vector<boost::shared_ptr<qlx::GSurface>> none;
    std::unique_ptr<Model> empty(mapping.GenerateUVMapping(none, textureCount, progress, false));
    ASSERT_TRUE(empty);
    EXPECT_EQ(textureCount, 0);
    EXPECT_EQ(progress, 0.0);
    EXPECT_TRUE(empty->materials.empty());
    EXPECT_EQ(empty->nodeCount, 0);

    ZvmFastUVMapping tiny = settings(4); // a page too small for any chart and its gutter
    EXPECT_EQ(tiny.GenerateUVMapping(surfaces, textureCount, progress, false), nullptr);
    EXPECT_EQ(progress, -1.0);
    EXPECT_EQ(ZvmUVUnWrapper::GenerateUVMapping(nullptr, 512, ZvmUVUnWrapper::High), 0);
}
