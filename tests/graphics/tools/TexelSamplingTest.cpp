#include "BakeFixtures.h"

#include "algorithm/repair/ZvmBVH.h"
#include "algorithm/uv/ZvmTriangleRasterizator.h"
#include "graphics/tools/ZvmTexelSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::BakeTest;
using Zenthor::Algorithm::ZvmBVH;

namespace {

const int kSize = 16;

// A bake of the faces of a working region against a reference region.
struct Bake {
    AutoPtr<ZvmOpenMeshROI> working, reference;
    std::unique_ptr<ZvmBVH> workingBVH, referenceBVH;
    Zenthor::Algorithm::ZvmTriangleRasterizator rasterizer{kSize, kSize};
    std::vector<TexelBufferSet> buffers{1};
    std::vector<QImage> pictures;
    ZvmTexelSampling sampling;
    std::atomic<double> progress{0.0};

    Bake(AutoPtr<ZvmOpenMeshROI> w, AutoPtr<ZvmOpenMeshROI> r) : working(w), reference(r)
    {
        SizeBuffer(buffers[0].diffuse, kSize, kSize);
        SizeBuffer(buffers[0].normal, kSize, kSize);
        SizeBuffer(buffers[0].displacement, kSize, kSize);
        SizeBuffer(buffers[0].occlusion, kSize, kSize);
        workingBVH.reset(new ZvmBVH(10, ZvmBVH::MedianSplit));
        workingBVH->BuildBVH(working->mMesh);
        workingBVH->mbNearestHit = workingBVH->mbFrontSide = true;
        s().working = working->mMesh;
        s().tangents = working->mTangentsProp;
        s().bitangents = working->mBitangentsProp;
        if (reference) {
            referenceBVH.reset(new ZvmBVH(10, ZvmBVH::MedianSplit));
            referenceBVH->BuildBVH(reference->mMesh);
            referenceBVH->mbNearestHit = referenceBVH->mbFrontSide = true;
            s().reference = reference->mMesh;
            s().referenceBVH = referenceBVH.get();
        }
        s().width = s().height = kSize;
        s().size = 1.0;
        s().cage = 0.05f;
        s().diffuse = s().normal = s().displacement = s().occlusion = true;
        s().workingBVH = workingBVH.get();
        s().rasterizer = &rasterizer;
        s().pictures = &pictures;
        s().buffers = &buffers;
        s().progress = &progress;
    }
    ZvmTexelSampling& s() { return sampling; }
    // A texel inside the floor's first face: (u, v) = (0.375, 0.125), row 0 at the top.
    const TexelData& texel(const TexelBuffer& b) const { return b[std::size_t(13) * kSize + 6]; }
};

// The floor: [0, 1]² at z = 0, mapped onto the lower left quarter of the atlas.
Quad floorQuad() { return Quad{0, 0, 1, 1, 0, false, 0, 0, 0.5f, 0.5f}; }

} // namespace

TEST(TexelSampling, RadicalInverseAndFilterWeights)
{
    const double expected[] = {0.0, 1.0 / 3, 2.0 / 3, 1.0 / 9, 4.0 / 9, 7.0 / 9, 2.0 / 9};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(RadicalInverse3(i), expected[i], 1e-12) << i;
    EXPECT_EQ(FilterKernel(0), std::vector<double>(1, 1.0));
    const std::vector<double> k = FilterKernel(1);
    ASSERT_EQ(k.size(), 9u);
    double sum = 0;
    for (double w : k)
        sum += w;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    const double centre = 1.0 / (1.0 + 4.0 * std::exp(-0.5) + 4.0 * std::exp(-1.0));
    EXPECT_NEAR(k[4], centre, 1e-12);
    EXPECT_NEAR(k[0], centre * std::exp(-1.0), 1e-12);
}

TEST(TexelSampling, OcclusionRadiiOfEscapingAndBlockedRays)
{
    // A ceiling 0.1 above the floor, facing it; every ray hits it within 0.1 / cos(theta) < 0.6.
    struct Case {
        bool ceiling;
        float nearFraction, mediumFraction;
        float r, g, b;
    };
    for (const Case c : {Case{false, 0.005f, 0.05f, 1, 1, 1}, Case{true, 0.05f, 1.0f, 1, 0, 0},
                         Case{true, 1.0f, 1.5f, 0, 0, 0}}) {
        std::vector<Quad> quads = {floorQuad()};
        if (c.ceiling)
            quads.push_back(Quad{-3, -3, 4, 4, 0.1f, true, 0.6f, 0.6f, 0.9f, 0.9f});
        Bake bake(regionOf(quads), nullptr);
        bake.s().nearFraction = c.nearFraction;
        bake.s().mediumFraction = c.mediumFraction;
        bake.s().rangeFraction = 2.0f;
        bake.s().BakeFace(0);
        const TexelData& t = bake.texel(bake.buffers[0].occlusion);
        ASSERT_EQ(t.count, 1);
        EXPECT_FLOAT_EQ(t.first, c.r);
        EXPECT_FLOAT_EQ(t.second, c.g);
        EXPECT_FLOAT_EQ(t.third, c.b);
    }
}

TEST(TexelSampling, ReferenceBelowGivesNormalDisplacementAndColour)
{
    QTemporaryDir dir;
    const std::string png = dir.filePath("ref.png").toStdString();
    ASSERT_TRUE(writeSolidPicture(png, 4, 4, qRgb(255, 51, 0)));
    const Zenthor::Objects::RawMaterial material = texturedMaterial(Zenthor::Objects::Util::ConvertToWchar(png));
    Bake bake(regionOf({floorQuad()}), regionOf({Quad{-1, -1, 2, 2, -0.02f}}, &material));
    bake.pictures.push_back(QImage(QString::fromStdString(png)));
    bake.s().BakeFace(0);
    bake.s().BakeFace(1);
    const TexelBufferSet& set = bake.buffers[0];
    const TexelData& n = bake.texel(set.normal);
    ASSERT_GE(n.count, 1);
    EXPECT_NEAR(n.first / n.count, 0.0f, 1e-5f);
    EXPECT_NEAR(n.second / n.count, 0.0f, 1e-5f);
    EXPECT_NEAR(n.third / n.count, 1.0f, 1e-5f);
    // The reference point is placed on the outer side: +0.02 along the normal.
    const TexelData& d = bake.texel(set.displacement);
    EXPECT_NEAR(d.first / d.count, 0.02f, 1e-5f);
    const TexelData& c = bake.texel(set.diffuse);
    EXPECT_NEAR(c.first / c.count, 1.0f, 1e-5f);
    EXPECT_NEAR(c.second / c.count, 0.2f, 1e-5f);
    EXPECT_EQ(bake.s().missedFirst.load(), 0);
    EXPECT_NEAR(bake.progress.load(), 2 * 0.28 / 2, 1e-12);
}

TEST(TexelSampling, RetriesWidenTheSearchUpToFortyCages)
{
    struct Case {
        float depth;
        bool found;
    };
    // Cage 0.05: the first band reaches 0.05, the retries 0.5, 1.0, 1.5 and 2.0.
    for (const Case c : {Case{-0.3f, true}, Case{-1.9f, true}, Case{-2.3f, false}}) {
        Bake bake(regionOf({floorQuad()}), regionOf({Quad{-9, -9, 10, 10, c.depth}}));
        bake.s().BakeFace(0);
        const long long samples = bake.s().missedFirst.load();
        EXPECT_GT(samples, 0) << c.depth;
        EXPECT_EQ(bake.s().missedForGood.load(), c.found ? 0 : samples) << c.depth;
        long long counted = 0;
        for (const TexelData& t : bake.buffers[0].displacement)
            counted += t.count;
        EXPECT_EQ(counted, c.found ? samples : 0) << c.depth;
        // Occlusion stays added for every sample.
        long long occluded = 0;
        for (const TexelData& t : bake.buffers[0].occlusion)
            occluded += t.count;
        EXPECT_EQ(occluded, samples);
    }
}

TEST(TexelSampling, ZeroNormalSampleContributesToNoMap)
{
    Bake bake(regionOf({floorQuad()}, nullptr, false, 0.0f), regionOf({Quad{-1, -1, 2, 2, -0.02f}}));
    bake.s().BakeFaces();
    for (const TexelBuffer* b : {&bake.buffers[0].diffuse, &bake.buffers[0].normal, &bake.buffers[0].displacement,
                                 &bake.buffers[0].occlusion})
        for (const TexelData& t : *b)
            ASSERT_EQ(t.count, 0);
    EXPECT_EQ(bake.s().missedFirst.load(), 0);
}

TEST(TexelSampling, FinerPictureIsFilteredAndAMissingPictureAddsNoColour)
{
    QTemporaryDir dir;
    const std::string png = dir.filePath("fine.png").toStdString();
    // 64 pixels over a 16-texel bake: q = 4, a 5 x 5 kernel over one colour.
    ASSERT_TRUE(writeSolidPicture(png, 64, 64, qRgb(0, 255, 102)));
    const Zenthor::Objects::RawMaterial material = texturedMaterial(Zenthor::Objects::Util::ConvertToWchar(png));
    Bake bake(regionOf({floorQuad()}), regionOf({Quad{-1, -1, 2, 2, -0.02f}}, &material));
    bake.pictures.push_back(QImage(QString::fromStdString(png)));
    bake.s().BakeFace(0);
    const TexelData& c = bake.texel(bake.buffers[0].diffuse);
    ASSERT_GE(c.count, 1);
    EXPECT_NEAR(c.second / c.count, 1.0f, 1e-4f);
    EXPECT_NEAR(c.third / c.count, 0.4f, 1e-4f);

    Bake none(regionOf({floorQuad()}), regionOf({Quad{-1, -1, 2, 2, -0.02f}}, &material));
    none.pictures.push_back(QImage());
    none.s().BakeFace(0);
    for (const TexelData& t : none.buffers[0].diffuse)
        ASSERT_EQ(t.count, 0);
}

// Two passes over marked texels: the normal and occlusion of a texel come in the pass it is
// marked for and not at all when unmarked; colour, displacement (with the normal, when both
// are baked) and progress come in the first pass, as a bake of every texel gives them.
TEST(TexelSampling, MarkedPassesSampleNormalAndOcclusionOnlyWhereMarked)
{
    QTemporaryDir dir;
    const std::string png = dir.filePath("ref.png").toStdString();
    ASSERT_TRUE(writeSolidPicture(png, 4, 4, qRgb(255, 51, 0)));
    const Zenthor::Objects::RawMaterial material = texturedMaterial(Zenthor::Objects::Util::ConvertToWchar(png));
    for (const bool displacement : {false, true}) {
        SCOPED_TRACE(displacement ? "with displacement" : "without displacement");
        auto bakeOf = [&] {
            auto bake = std::make_unique<Bake>(regionOf({floorQuad()}), regionOf({Quad{-1, -1, 2, 2, -0.02f}}, &material));
            bake->pictures.push_back(QImage(QString::fromStdString(png)));
            bake->s().displacement = displacement;
            return bake;
        };
        auto all = bakeOf();
        all->s().BakeFaces();
        auto split = bakeOf();
        std::vector<std::vector<unsigned char>> wanted(1, std::vector<unsigned char>(kSize * kSize));
        for (std::size_t i = 0; i < wanted[0].size(); ++i)
            wanted[0][i] = (unsigned char)(i % 3);
        split->s().wanted = &wanted;
        split->s().BakeFaces();
        const double afterFirst = split->progress.load();
        split->s().pass = 2;
        split->s().BakeFaces();
        EXPECT_EQ(split->progress.load(), afterFirst);
        EXPECT_DOUBLE_EQ(split->progress.load(), all->progress.load());

        const TexelBufferSet &a = all->buffers[0], &b = split->buffers[0];
        int sampled = 0;
        for (std::size_t i = 0; i < wanted[0].size(); ++i) {
            const bool marked = wanted[0][i] != 0;
            auto same = [&](const TexelBuffer& x, const TexelBuffer& y, bool expected, const char* map) {
                if (expected) {
                    EXPECT_EQ(y[i].count.load(), x[i].count.load()) << map << " " << i;
                    EXPECT_EQ(y[i].first.load(), x[i].first.load()) << map << " " << i;
                    EXPECT_EQ(y[i].third.load(), x[i].third.load()) << map << " " << i;
                } else {
                    EXPECT_EQ(y[i].count.load(), 0) << map << " " << i;
                }
            };
            same(a.occlusion, b.occlusion, marked, "occlusion");
            same(a.normal, b.normal, marked || displacement, "normal");
            same(a.diffuse, b.diffuse, true, "diffuse");
            same(a.displacement, b.displacement, true, "displacement");
            sampled += a.occlusion[i].count.load() > 0 && wanted[0][i] == 2;
        }
        EXPECT_GT(sampled, 0) << "the second pass had texels to sample";
    }
}
