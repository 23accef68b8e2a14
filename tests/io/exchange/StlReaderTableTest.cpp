// One table of STL files judged by the two callers of the STL reader: the file check before the
// half-edge read (its verdict and message, and the faces that read gives) and the exchange loader
// (its failure, its losses and a digest of the mesh it makes).
#include "StlBytes.h"
#include "TestFiles.h"

#include "topology/MeshFileCheck.h"
#include "topology/OpenMeshUtility.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace StlReaderTable {

using ExchangeTest::Load;
using ExchangeTest::Write;
namespace Objects = Zenthor::Objects;
namespace Topology = Zenthor::Topology;

using Facet = ExchangeTest::StlFacet;

std::vector<Facet> Tetrahedron() {
    const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int f[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    const float n[4][3] = {{0, 0, -1}, {0, -1, 0}, {0.577f, 0.577f, 0.577f}, {-1, 0, 0}};
    std::vector<Facet> out;
    for (int i = 0; i < 4; ++i) {
        Facet t{};
        std::memcpy(t.n, n[i], 12);
        for (int c = 0; c < 3; ++c) std::memcpy(t.v[c], p[f[i][c]], 12);
        out.push_back(t);
    }
    return out;
}

std::string Binary(const std::vector<Facet>& facets, uint32_t stored, const char* head = "binary head") {
    return ExchangeTest::StlBinary(facets, stored, head);
}

std::string Ascii(const std::vector<Facet>& facets, const char* first = "solid t", const char* last = "endsolid t\n") {
    return ExchangeTest::StlText(facets, first, last);
}

std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

// FNV-1a over the node's positions, normals and corner indices.
std::string Digest(const ExchangeTest::Loaded& loaded) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const void* p, size_t size) {
        for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    for (const auto& node : loaded.nodes) {
        Objects::RawMesh& mesh = node->mesh;
        add(mesh.positionsData(), mesh.positionsSize() * sizeof(Objects::Vector3<float>));
        if (mesh.normalsSize()) add(mesh.normalsData(), mesh.normalsSize() * sizeof(Objects::Vector3<float>));
        for (size_t i = 0; i < mesh.indicesSize(); ++i) {
            const uint32_t index = mesh.indexAt(i);
            add(&index, 4);
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

struct Outcome {
    std::string check;   // "" when the check passes, else its failure
    std::string halfEdge; // the faces the half-edge read gives, or its failure
    std::string loader;  // "failed: <why>", or "<vertices> v <faces> f <normals> n <digest>"
    std::string losses;  // the loader's losses, without the path, "; " between
};

// A message of the loader without the path it starts with.
std::string Own(const std::string& message, const std::string& path) {
    return message.compare(0, path.size() + 2, path + ": ") == 0 ? message.substr(path.size() + 2) : message;
}

Outcome Judge(const std::string& path) {
    Outcome out;
    Topology::MeshFileReport report;
    if (!Topology::checkMeshFile(path, report)) out.check = report.failure;
    Topology::MeshFileReport readReport;
    std::unique_ptr<Topology::OpenMeshUtility::Mesh> mesh(Topology::OpenMeshUtility::ReadMesh(path.c_str(), readReport));
    out.halfEdge = mesh ? std::to_string(mesh->n_faces()) + " faces" : readReport.failure;
    ExchangeTest::Loaded loaded = Load(path);
    if (!loaded.model) {
        out.loader = "failed: " + Own(loaded.failure, path);
    } else {
        size_t normals = 0;
        for (const auto& node : loaded.nodes) normals += node->mesh.normalsSize();
        out.loader = std::to_string(loaded.vertices()) + " v " + std::to_string(loaded.faces()) + " f " +
                     std::to_string(normals) + " n " + Digest(loaded);
    }
    for (const std::string& loss : loaded.losses) out.losses += (out.losses.empty() ? "" : " | ") + Own(loss, path);
    return out;
}

struct Row {
    const char* name;
    std::string bytes;
    const char* check;
    const char* halfEdge;
    const char* loader;
    const char* losses;
};

TEST(StlReaderTable, TheCheckAndTheLoaderJudgeEachFileAsBefore) {
    const std::vector<Facet> tetra = Tetrahedron();
    std::vector<Facet> degenerate = tetra;
    std::memcpy(degenerate[1].v[2], degenerate[1].v[1], 12);
    std::vector<Facet> withNan = tetra;
    withNan[2].v[1][0] = std::numeric_limits<float>::quiet_NaN();
    const std::string ascii = Ascii(tetra);
    const std::string binary = Binary(tetra, 4);
    const Row rows[] = {
        {"binary", binary, "", "4 faces",
         "4 v 4 f 4 n 08cbad1a618df015",
         ""},
        {"ascii", ascii, "", "4 faces",
         "4 v 4 f 4 n 08cbad1a618df015",
         ""},
        {"ascii crlf", Crlf(ascii), "", "4 faces",
         "4 v 4 f 4 n 08cbad1a618df015",
         ""},
        {"ascii upper case", Ascii(tetra, "SOLID T", "ENDSOLID T\n"), "the file is malformed", "the file is malformed",
         "4 v 4 f 4 n 08cbad1a618df015",
         ""},
        {"ascii all upper case", Upper(ascii), "the file is malformed", "the file is malformed",
         "4 v 4 f 4 n 08cbad1a618df015",
         ""},
        {"ascii byte-order mark", "\xEF\xBB\xBF" + ascii, "the file is malformed", "the file is malformed",
         "4 v 4 f 4 n 08cbad1a618df015",
         ""},
        {"binary head starting with solid", Binary(tetra, 4, "solid exported"), "", "4 faces",
         "4 v 4 f 4 n 08cbad1a618df015",
         ""},
        {"empty", "", "the file is empty", "the file is empty",
         "failed: the file is empty",
         ""},
        {"shorter than a head", std::string(40, 'x'), "the file is malformed", "the file is malformed",
         "failed: binary STL length is not 84 + 50 n",
         ""},
        {"only the head", Binary({}, 0), "the file is malformed", "the file is malformed",
         "0 v 0 f 0 n 14650fb0739d0383",
         ""},
        {"binary cut inside a facet", binary.substr(0, binary.size() - 20), "the file is malformed", "the file is malformed",
         "failed: binary STL length is not 84 + 50 n",
         ""},
        {"count above the facets", Binary(tetra, 9), "the file is malformed", "the file is malformed",
         "4 v 4 f 4 n 08cbad1a618df015",
         "binary STL cut short: 4 of the 9 facets its header counts"},
        {"count below the facets", Binary(tetra, 2), "the file is malformed", "the file is malformed",
         "4 v 2 f 4 n 4edd47eed333ccf8",
         "binary STL holds 2 facets more than the 2 its header counts; they are left out"},
        {"count zero", Binary(tetra, 0), "the file is malformed", "the file is malformed",
         "4 v 4 f 4 n 08cbad1a618df015",
         ""},
        {"one byte past 84 + 50 n", binary + "x", "the file is malformed", "the file is malformed",
         "failed: binary STL length is not 84 + 50 n",
         ""},
        {"no endsolid", Ascii(tetra, "solid t", ""), "", "4 faces",
         "4 v 4 f 4 n 08cbad1a618df015",
         "text STL ends before its \"endsolid\" line: the file is cut short after 4 facets"},
        {"cut in the last facet", ascii.substr(0, ascii.rfind("vertex")), "the file is malformed", "the file is malformed",
         "4 v 3 f 4 n d134fe4993275cea",
         "1 text STL facets with fewer than three corners are left out; text STL ends before its \"endsolid\" line: the file is cut short after 3 facets"},
        {"binary NaN", Binary(withNan, 4), "", "a vertex coordinate is not finite",
         "failed: non-finite vertex coordinate",
         ""},
        {"ascii NaN", Replaced(ascii, "vertex 1 0 0", "vertex nan 0 0"), "the file is malformed", "the file is malformed",
         "failed: non-finite vertex coordinate",
         ""},
        {"ascii beyond single precision", Replaced(ascii, "vertex 1 0 0", "vertex 1e39 0 0"), "",
         "vertex coordinate beyond the range of single precision",
         "failed: vertex coordinate beyond the range of single precision",
         ""},
        {"binary degenerate facet", Binary(degenerate, 4), "", "3 faces",
         "4 v 4 f 4 n 95e449f1de21fe4c",
         ""},
        {"ascii degenerate facet", Ascii(degenerate), "", "3 faces",
         "4 v 4 f 4 n 95e449f1de21fe4c",
         ""},
        {"ascii corners meeting in single precision",
         Replaced(ascii, "vertex 0 0 1", "vertex 1.00000000001 0 0"), "", "3 faces",
         "4 v 4 f 4 n 95e449f1de21fe4c",
         "1 text STL facets are finer than single precision holds where they lie: corners that differ in the file meet as read"},
        {"ascii facet of two corners", Replaced(ascii, "      vertex 0 0 1\n", ""), "the file is malformed", "the file is malformed",
         "4 v 3 f 4 n 56a4acc3f5537b55",
         "1 text STL facets with fewer than three corners are left out"},
        {"ascii number that does not read", Replaced(ascii, "vertex 1 0 0", "vertex 1 x 0"), "the file is malformed", "the file is malformed",
         "4 v 4 f 4 n 08cbad1a618df015",
         "1 text STL facets hold corner numbers that do not read; they are taken as zero"},
        {"ascii without facets", "solid e\nendsolid e\n", "the file is malformed", "the file is malformed",
         "0 v 0 f 0 n 14650fb0739d0383",
         ""},
        {"not solid", "hello\n" + ascii.substr(ascii.find('\n') + 1), "the file is malformed", "the file is malformed",
         "failed: binary STL length is not 84 + 50 n",
         ""},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Row& row : rows) {
        const std::string path = Write(dir.path().toStdString() + "/case.stl", row.bytes);
        const Outcome outcome = Judge(path);
        EXPECT_EQ(outcome.check, row.check) << row.name;
        EXPECT_EQ(outcome.halfEdge, row.halfEdge) << row.name;
        EXPECT_EQ(outcome.loader, row.loader) << row.name;
        EXPECT_EQ(outcome.losses, row.losses) << row.name;
    }
}

}  // namespace StlReaderTable
