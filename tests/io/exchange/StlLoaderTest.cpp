#include "StlBytes.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ExchangeTest;
using namespace Zenthor;

namespace {

using Tri = ExchangeTest::StlFacet;

std::string Binary(const std::vector<Tri>& tris, uint32_t storedCount, const char* head = "binary head") {
    return ExchangeTest::StlBinary(tris, storedCount, head);
}

std::string Ascii(const std::vector<Tri>& tris, const char* first = "solid cube") {
    return ExchangeTest::StlText(tris, first, "endsolid cube\n");
}

std::vector<Tri> Cube(bool zeroNormals) {
    const float p[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::vector<Tri> out;
    for (const auto& face : f) {
        Tri t{};
        for (int c = 0; c < 3; ++c) std::memcpy(t.v[c], p[face[c]], 12);
        if (!zeroNormals) {
            const float* a = p[face[0]];
            const float* b = p[face[1]];
            const float* d = p[face[2]];
            const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
            t.n[0] = u[1] * w[2] - u[2] * w[1];
            t.n[1] = u[2] * w[0] - u[0] * w[2];
            t.n[2] = u[0] * w[1] - u[1] * w[0];
        }
        out.push_back(t);
    }
    return out;
}

class StlLoader : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string Path(const std::string& name) { return dir.path().toStdString() + "/" + name; }
};

}  // namespace

TEST_F(StlLoader, CubeMergesCornersInFirstOccurrenceOrder) {
    for (const std::string& name : {std::string("cube.stl"), std::string("cubeb.stl")}) {
        const std::string bytes = name == "cube.stl" ? Ascii(Cube(false)) : Binary(Cube(false), 12);
        Loaded loaded = Load(Write(Path(name), bytes));
        ASSERT_TRUE(loaded.model) << name;
        ASSERT_EQ(loaded.nodes.size(), 1u);
        Objects::RawMesh& mesh = loaded.nodes[0]->mesh;
        EXPECT_EQ(mesh.positionsSize(), 8u) << name;
        EXPECT_EQ(mesh.indicesSize(), 36u) << name;
        // Facets (0 2 1), (0 3 2): distinct positions numbered as first met.
        const unsigned expected[6] = {0, 1, 2, 0, 3, 1};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh.indexAt(i), expected[i]) << name;
        EXPECT_TRUE(loaded.nodes[0]->lastInStream);
        // Vertex normal = plain sum of the facet normals using it: vertex 0 is in five
        // facets, one on the left, two on the front and two on the bottom.
        ASSERT_EQ(mesh.normalsSize(), 8u);
        const Objects::Vector3<float>& n = mesh.normalAt(0);
        EXPECT_FLOAT_EQ(n.x, -1.0f);
        EXPECT_FLOAT_EQ(n.y, -2.0f);
        EXPECT_FLOAT_EQ(n.z, -2.0f);
    }
}

TEST_F(StlLoader, BinaryLengthRulesAndForms) {
    const std::vector<Tri> cube = Cube(true);
    // Text holding a NUL byte, of a length that fits whole binary facets.
    std::string textWithNul = Ascii(cube);
    textWithNul.insert(textWithNul.find("endsolid"), std::string("\0\n", 2));
    while ((textWithNul.size() - 84) % 50 != 0) textWithNul += ' ';
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        bool ok;
        size_t faces;
        const char* loss = "";
    };
    const std::vector<Case> cases = {
        // A count above the facets is a file cut short: the facets it holds are read. A count
        // below them reads as many facets as it says; a zero count takes the length.
        {"stored count above the facets", "a.stl", Binary(cube, 999), true, 12,
         "binary STL cut short: 12 of the 999 facets its header counts"},
        {"stored count below the facets", "a2.stl", Binary(cube, 5), true, 5,
         "binary STL holds 7 facets more than the 5 its header counts; they are left out"},
        {"stored count zero", "a3.stl", Binary(cube, 0), true, 12},
        {"one byte too many", "b.stl", Binary(cube, 12) + "x", false, 0},
        {"only the head", "c.stl", Binary({}, 0), true, 0},
        {"shorter than a head", "d.stl", std::string(40, 'x'), false, 0},
        {"binary head starting with solid", "e.stl", Binary(cube, 12, "solid exported"), true, 12},
        {"binary head starting with solid, count zero", "e2.stl", Binary(cube, 0, "solid exported"), true, 12},
        {"binary head starting with solid, count above the facets", "e3.stl", Binary(cube, 999, "solid exported"),
         true, 12, "binary STL cut short: 12 of the 999 facets its header counts"},
        {"text with a NUL byte and a length of whole binary facets", "e4.stl", textWithNul, true, 12},
        {"suffix STLA forces text", "f.STLA", Ascii(cube, "whatever"), true, 12},
        {"suffix stlb forces binary", "g.stlb", Binary(cube, 12, "solid"), true, 12},
        {"first word Solid is binary", "h.stl", Ascii(cube, "Solid x"), false, 0},
        {"text without facets", "i.stl", "solid empty\nendsolid empty\n", true, 0},
        {"unknown suffix", "j.stlx", Ascii(cube), false, 0},
    };
    for (const Case& c : cases) {
        Loaded loaded = Load(Write(Path(c.file), c.bytes));
        EXPECT_EQ(static_cast<bool>(loaded.model), c.ok) << c.name;
        if (!c.ok) continue;
        ASSERT_EQ(loaded.nodes.size(), 1u) << c.name;
        EXPECT_EQ(loaded.faces(), c.faces) << c.name;
        if (*c.loss) {
            ASSERT_EQ(loaded.losses.size(), 1u) << c.name;
            EXPECT_NE(loaded.losses[0].find(c.loss), std::string::npos) << loaded.losses[0];
        } else {
            EXPECT_TRUE(loaded.losses.empty()) << c.name << ": " << loaded.losses[0];
        }
    }
    Loaded bad = Load(Write(Path("b.stl"), Binary(cube, 12) + "x"));
    EXPECT_EQ(bad.status, IO::Corrupted);
}

TEST_F(StlLoader, TextFacetsNotReadWholeAreNamedAsLosses) {
    const std::string whole = Ascii(Cube(false));
    auto replaced = [&whole](const std::string& from, const std::string& to) {
        std::string s = whole;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const std::string corner = "      vertex 1 1 0\n";
    const struct {
        const char* name;
        std::string text;
        size_t faces;
        const char* loss;  // empty when the file is read whole
    } cases[] = {
        {"whole", whole, 12, ""},
        {"cut in its last facet", whole.substr(0, whole.rfind("vertex")), 11,
         "1 text STL facets with fewer than three corners are left out; text STL ends before its \"endsolid\" line: "
         "the file is cut short after 11 facets"},
        {"a facet of two corners", replaced(corner, ""), 11,
         "1 text STL facets with fewer than three corners are left out"},
        {"a facet of four corners", replaced(corner, corner + "      vertex 5 5 5\n"), 12,
         "1 text STL facets with more than three corners keep their first three"},
        {"a corner whose numbers do not read", replaced(corner, "      vertex 1 x 0\n"), 12,
         "1 text STL facets hold corner numbers that do not read; they are taken as zero"},
    };
    for (const auto& c : cases) {
        Loaded loaded = Load(Write(Path("t.stl"), c.text));
        ASSERT_TRUE(loaded.model) << c.name;
        EXPECT_EQ(loaded.faces(), c.faces) << c.name;
        if (*c.loss) {
            ASSERT_EQ(loaded.losses.size(), 1u) << c.name;
            EXPECT_EQ(loaded.losses[0], Path("t.stl") + ": " + c.loss) << c.name;
        } else {
            EXPECT_TRUE(loaded.losses.empty()) << c.name << ": " << loaded.losses[0];
        }
    }
}

TEST_F(StlLoader, PositionsCompareExactlyAndZeroNormalsAreComputed) {
    std::vector<Tri> tris(2);
    const float eps = std::nextafter(1.0f, 2.0f);
    const float a[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const float b[3][3] = {{-0.0f, 0, 0}, {eps, 0, 0}, {0, 1, 0}};
    std::memcpy(tris[0].v, a, 36);
    std::memcpy(tris[1].v, b, 36);
    Loaded loaded = Load(Write(Path("p.stl"), Binary(tris, 2)));
    ASSERT_EQ(loaded.nodes.size(), 1u);
    Objects::RawMesh& mesh = loaded.nodes[0]->mesh;
    EXPECT_EQ(mesh.positionsSize(), 4u);  // -0 equals 0; 1 and the next float do not
    EXPECT_EQ(mesh.normalsSize(), 4u);    // computed, since the stored ones are zero
    EXPECT_GT(std::fabs(mesh.normalAt(0).z), 0.5f);
}
