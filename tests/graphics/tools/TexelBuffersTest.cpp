#include "graphics/tools/ZvmTexelBuffers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

using namespace Zenthor::Graphics;

namespace {

void fill(TexelBuffer& b, int width, int column, int row, float a, float g, float c, int count = 1)
{
    b[std::size_t(row) * width + column].Add(a, g, c, count);
}

const TexelData& at(const TexelBuffer& b, int width, int column, int row) { return b[std::size_t(row) * width + column]; }

QRgb pixel(const QImage& image, int x, int y) { return image.pixel(x, y); }

} // namespace

TEST(TexelBuffers, SizedBuffersHoldZeroTexelsAndFreeingEmptiesThem)
{
    TexelBuffer b;
    SizeBuffer(b, 7, 3);
    ASSERT_EQ(b.size(), 21u);
    for (const TexelData& t : b)
        EXPECT_TRUE(t.count == 0 && t.first == 0.0f && t.second == 0.0f && t.third == 0.0f);
    FreeBuffer(b);
    EXPECT_EQ(b.size(), 0u);
    SizeBuffer(b, 0, 5);
    EXPECT_EQ(b.size(), 0u);
}

TEST(TexelBuffers, ConcurrentAddsLoseNoContribution)
{
    TexelBuffer b;
    SizeBuffer(b, 1, 1);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&b] {
            for (int i = 0; i < 10000; ++i)
                b[0].Add(1.0f, 0.5f, 0.25f, 1);
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(b[0].count.load(), 40000);
    EXPECT_FLOAT_EQ(b[0].first.load(), 40000.0f);
    EXPECT_FLOAT_EQ(b[0].third.load(), 10000.0f);
}

TEST(TexelBuffers, AveragingDividesByTheCountAndEmptyNormalsPointUp)
{
    TexelBuffer colour, normal;
    SizeBuffer(colour, 2, 1);
    SizeBuffer(normal, 2, 1);
    fill(colour, 2, 0, 0, 0.2f, 0.4f, 0.6f);
    fill(colour, 2, 0, 0, 0.4f, 0.8f, 1.0f);
    fill(normal, 2, 0, 0, 0.0f, 0.0f, 2.0f, 2);
    AverageBuffer(colour, 2, 1, false);
    AverageBuffer(normal, 2, 1, true);
    EXPECT_FLOAT_EQ(at(colour, 2, 0, 0).first, 0.3f);
    EXPECT_FLOAT_EQ(at(colour, 2, 0, 0).third, 0.8f);
    EXPECT_EQ(at(colour, 2, 0, 0).count, 1);
    EXPECT_FLOAT_EQ(at(colour, 2, 1, 0).third, 0.0f);
    EXPECT_FLOAT_EQ(at(normal, 2, 0, 0).third, 1.0f);
    // The empty normal texel reads (0, 0, 1) and stays empty.
    EXPECT_FLOAT_EQ(at(normal, 2, 1, 0).third, 1.0f);
    EXPECT_EQ(at(normal, 2, 1, 0).count, 0);
}

TEST(TexelBuffers, PaddingGrowsByOneTexelPerPassAlongRowsAndColumns)
{
    const int n = 5;
    struct Case {
        int passes;
        int filled; // texels with a count after padding
    };
    for (const Case c : {Case{0, 1}, Case{1, 5}, Case{2, 13}, Case{-3, 1}}) {
        TexelBuffer b;
        SizeBuffer(b, n, n);
        fill(b, n, 2, 2, 0.5f, 0.25f, 1.0f);
        PadImage(b, n, n, c.passes);
        int filled = 0;
        for (int row = 0; row < n; ++row)
            for (int column = 0; column < n; ++column) {
                const TexelData& t = at(b, n, column, row);
                const int distance = std::abs(row - 2) + std::abs(column - 2);
                const bool reached = distance <= std::max(0, c.passes);
                EXPECT_EQ(t.count != 0, reached) << c.passes << " at " << column << "," << row;
                if (reached) {
                    ++filled;
                    EXPECT_FLOAT_EQ(t.first, 0.5f);
                    EXPECT_FLOAT_EQ(t.third, 1.0f);
                }
            }
        EXPECT_EQ(filled, c.filled) << c.passes;
    }
}

TEST(TexelBuffers, PaddedTexelIsTheMeanOfItsFilledNeighbours)
{
    TexelBuffer b;
    SizeBuffer(b, 3, 1);
    fill(b, 3, 0, 0, 0.2f, 0.0f, 0.0f);
    fill(b, 3, 2, 0, 0.6f, 0.0f, 0.0f);
    PadImage(b, 3, 1, 1);
    EXPECT_NEAR(at(b, 3, 1, 0).first, 0.4f, 1e-6f);
    EXPECT_EQ(at(b, 3, 1, 0).count, 1);
    // Filled texels are never changed.
    EXPECT_FLOAT_EQ(at(b, 3, 0, 0).first, 0.2f);
}

TEST(TexelBuffers, DisplacementRangeIsTheLargestMagnitude)
{
    TexelBuffer b;
    SizeBuffer(b, 3, 1);
    EXPECT_EQ(DisplacementRange(b), 0.0f);
    fill(b, 3, 0, 0, 0.25f, 0.25f, 0.25f);
    fill(b, 3, 2, 0, -0.5f, -0.5f, -0.5f);
    EXPECT_FLOAT_EQ(DisplacementRange(b), 0.5f);
}

TEST(TexelBuffers, EncodingsOfFilledAndEmptyTexels)
{
    TexelBuffer colour, normal, displacement;
    for (TexelBuffer* b : {&colour, &normal, &displacement})
        SizeBuffer(*b, 2, 1);
    fill(colour, 2, 0, 0, 1.0f, 0.5f, 0.0f);
    fill(normal, 2, 0, 0, -1.0f, 0.0f, -0.5f);
    AverageBuffer(normal, 2, 1, true);
    fill(displacement, 2, 0, 0, -0.5f, -0.5f, -0.5f);

    const QImage c = EncodeMap(colour, 2, 1, EMapEncoding::Colour);
    ASSERT_EQ(c.size(), QSize(2, 1));
    EXPECT_EQ(c.format(), QImage::Format_ARGB32);
    EXPECT_EQ(pixel(c, 0, 0), qRgba(255, 127, 0, 255));
    EXPECT_EQ(pixel(c, 1, 0), qRgba(0, 0, 0, 255));

    const QImage n = EncodeMap(normal, 2, 1, EMapEncoding::Normal);
    EXPECT_EQ(pixel(n, 0, 0), qRgba(0, 127, 127, 255));
    EXPECT_EQ(pixel(n, 1, 0), qRgba(127, 127, 255, 255));

    const QImage d = EncodeMap(displacement, 2, 1, EMapEncoding::Displacement, 0.5f);
    EXPECT_EQ(pixel(d, 0, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(pixel(d, 1, 0), qRgba(127, 127, 127, 255));
    const QImage flat = EncodeMap(displacement, 2, 1, EMapEncoding::Displacement, 0.0f);
    EXPECT_EQ(pixel(flat, 1, 0), qRgba(0, 0, 0, 255));

    // Values beyond the encodable range saturate instead of wrapping.
    TexelBuffer loud;
    SizeBuffer(loud, 1, 1);
    fill(loud, 1, 0, 0, 1.5f, -0.2f, 0.5f);
    EXPECT_EQ(pixel(EncodeMap(loud, 1, 1, EMapEncoding::Colour), 0, 0), qRgba(255, 0, 127, 255));
    // A buffer smaller than the picture is not read past its end.
    EXPECT_EQ(pixel(EncodeMap(loud, 4, 4, EMapEncoding::Colour), 3, 3), qRgba(0, 0, 0, 255));
}

TEST(TexelBuffers, CheckerboardCellsOfTheBakeSize)
{
    const QImage board = PlaceholderCheckerboard(4096, 48);
    ASSERT_EQ(board.size(), QSize(4096, 48));
    EXPECT_EQ(pixel(board, 0, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(pixel(board, 23, 23), qRgba(0, 0, 0, 255));
    EXPECT_EQ(pixel(board, 24, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(pixel(board, 0, 24), qRgba(255, 255, 255, 255));
    EXPECT_EQ(pixel(board, 24, 24), qRgba(0, 0, 0, 255));
    // Narrower than 170 texels: cells of one texel, no division by zero.
    const QImage small = PlaceholderCheckerboard(4, 2);
    EXPECT_EQ(pixel(small, 1, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(pixel(small, 1, 1), qRgba(0, 0, 0, 255));
}

TEST(TexelBuffers, SeamVerticesShareTheMeanDisplacement)
{
    Zenthor::Topology::ZvmOMTopology mesh;
    mesh.request_vertex_texcoords2D();
    // Two vertices at one position with different texture coordinates, and a lone one.
    const auto a = mesh.add_vertex({0, 0, 0}), b = mesh.add_vertex({0, 0, 0}), c = mesh.add_vertex({1, 0, 0});
    mesh.set_texcoord2D(a, {0.0f, 0.0f});
    mesh.set_texcoord2D(b, {1.0f, 0.0f});
    mesh.set_texcoord2D(c, {0.0f, 1.0f});
    const int width = 4, height = 4;
    TexelBuffer buffer;
    SizeBuffer(buffer, width, height);
    // Texel of (u, v): int(width * ((height - 1) * v) + (width - 1) * u).
    buffer[0].Add(0.2f, 0.2f, 0.2f, 1);
    buffer[3].Add(0.6f, 0.6f, 0.6f, 1);
    buffer[12].Add(0.9f, 0.9f, 0.9f, 1);
    SeamVertexDisplacementMerge(&mesh, buffer, width, height);
    EXPECT_NEAR(buffer[0].first, 0.4f, 1e-6f);
    EXPECT_NEAR(buffer[3].third, 0.4f, 1e-6f);
    EXPECT_EQ(buffer[3].count, 1);
    EXPECT_FLOAT_EQ(buffer[12].first, 0.9f);
    SeamVertexDisplacementMerge(nullptr, buffer, width, height);
}

// A bake that samples only the texels the fast scaling picks and those the padding carries
// into picked empty ones gives the same scaled map as one that samples every texel, whatever
// the texels left out hold.
TEST(TexelBuffers, PickedAndPaddingSourceTexelsAloneDecideTheFastScaledMap)
{
    struct Case {
        int width, height, scaledWidth, scaledHeight, passes;
    };
    for (const Case c : {Case{256, 256, 64, 64, 12}, Case{203, 117, 64, 40, 5}, Case{97, 50, 30, 7, 2},
                         Case{120, 90, 120, 90, 3}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " to " << c.scaledWidth << "x" << c.scaledHeight);
        const int w = c.width, h = c.height;
        const std::size_t n = std::size_t(w) * h;
        const QSize size(c.scaledWidth, c.scaledHeight);
        std::srand(unsigned(w * 31 + h));
        auto unit = [] { return float(std::rand() % 2001 - 1000) / 1000.0f; };
        // Charts with gutters of several widths, and a few holes inside them.
        TexelBuffer full;
        SizeBuffer(full, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x / 9) % 3 != 0 && (y / 7) % 4 != 1 && std::rand() % 10 != 0)
                    fill(full, w, x, y, unit(), unit(), unit(), 1 + std::rand() % 3);
        auto finish = [&](TexelBuffer& b) {
            AverageBuffer(b, w, h, true);
            PadImage(b, w, h, c.passes);
            return EncodeMap(b, w, h, EMapEncoding::Normal).scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        };
        std::vector<unsigned char> marks = FastScaleSources(w, h, size);
        ASSERT_EQ(marks.size(), n);
        // The first pass: the picked texels alone.
        TexelBuffer first;
        SizeBuffer(first, w, h);
        for (std::size_t i = 0; i < n; ++i)
            if (marks[i] == 1)
                first[i] = full[i];
        const bool more = MarkPaddingSources(marks, w, h, c.passes, {&first});
        // The second pass adds the marked sources; the texels left out get made-up content.
        TexelBuffer partial;
        SizeBuffer(partial, w, h);
        std::size_t left = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (marks[i] != 0) {
                partial[i] = full[i];
            } else {
                ++left;
                if (full[i].count == 0)
                    partial[i].Add(unit(), unit(), unit(), 1);
            }
        }
        const QImage expected = finish(full), got = finish(partial);
        ASSERT_EQ(got.size(), size);
        EXPECT_TRUE(got == expected);
        if (size == QSize(w, h)) {
            EXPECT_EQ(left, 0u);
            EXPECT_FALSE(more);
        } else {
            EXPECT_TRUE(more);
            EXPECT_GT(left, 0u) << "texels a downscaled map does not need are left out";
        }
    }
    EXPECT_TRUE(FastScaleSources(0, 5, QSize(2, 2)).empty());
    EXPECT_TRUE(FastScaleSources(8, 8, QSize()).empty());
}
