// Damaged and hostile files for every exchange reader: each ends in a failure status or a
// consistent model, never a crash or an access out of bounds (run under AddressSanitizer
// with -DSANITIZE=ON).

#include "TestFiles.h"
#include "tests/WorkGrowth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include <sys/resource.h>

#include <zip.h>

using namespace ExchangeTest;
using namespace Zenthor;

namespace {

std::string ValidObj() {
    return "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\n"
           "usemtl a\nf 1/1/1 2/2/1 3/1/1 4/2/1\nf -1 -2 -3\n";
}

std::string ValidStlBinary(uint32_t facets, uint32_t stored) {
    std::string s(80, 'h');
    s.append(reinterpret_cast<const char*>(&stored), 4);
    for (uint32_t i = 0; i < facets; ++i) {
        float data[12] = {0, 0, 1, 0, 0, 0, 1, 0, static_cast<float>(i), 0, 1, 0};
        s.append(reinterpret_cast<const char*>(data), 48);
        s.append(2, '\0');
    }
    return s;
}

std::string ValidStlAscii() {
    return "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
           "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\nendsolid t\n";
}

std::string PlyBinary(uint32_t vertices, uint32_t faces, int badIndex) {
    std::string s = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(vertices) +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(faces) +
                    "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int i = 0; i < 3; ++i) {
        float p[3] = {static_cast<float>(i), static_cast<float>(i % 2), 0};
        s.append(reinterpret_cast<const char*>(p), 12);
    }
    const unsigned char three = 3;
    s.append(reinterpret_cast<const char*>(&three), 1);
    int idx[3] = {0, 1, badIndex};
    s.append(reinterpret_cast<const char*>(idx), 12);
    return s;
}

std::string PlyAscii(const char* x) {
    return std::string("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                       "element face 1\nproperty list uchar int vertex_indices\nend_header\n") +
           x + " 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
}

void ExpectConsistent(const Loaded& loaded, const std::string& name) {
    if (!loaded.model) {
        EXPECT_TRUE(loaded.status == IO::FileNotFound || loaded.status == IO::FileNotReadable ||
                    loaded.status == IO::UnsupportedFormat || loaded.status == IO::Corrupted)
            << name << " status " << loaded.status;
        return;
    }
    EXPECT_EQ(loaded.status, IO::InProgress) << name;
    for (const auto& node : loaded.nodes) {
        Objects::RawMesh& mesh = node->mesh;
        EXPECT_EQ(mesh.indicesSize() % 3, 0u) << name;
        for (size_t i = 0; i < mesh.indicesSize(); ++i) ASSERT_LT(mesh.indexAt(i), mesh.positionsSize()) << name;
        if (mesh.textureCoordsSize()) {
            EXPECT_EQ(mesh.textureCoordsSize(), mesh.positionsSize()) << name;
        }
        for (size_t i = 0; i < mesh.positionsSize(); ++i)
            ASSERT_TRUE(std::isfinite(mesh.positionAt(i).x + mesh.positionAt(i).y + mesh.positionAt(i).z)) << name;
    }
}

}  // namespace

TEST(HostileInput, EveryReaderFailsCleanly) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    Write(root + "/m.mtl", "newmtl a\nKd 1 1 1\nmap_Kd /etc/passwd\nnewmtl b\n");
    std::vector<std::pair<std::string, std::string>> corpus;  // file name, bytes
    auto truncations = [&](const std::string& stem, const std::string& ext, const std::string& bytes) {
        for (size_t cut : {size_t(1), size_t(7), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1})
            if (cut < bytes.size()) corpus.emplace_back(stem + "_cut" + std::to_string(cut) + "." + ext, bytes.substr(0, cut));
        corpus.emplace_back(stem + "." + ext, bytes);
    };
    truncations("obj", "obj", ValidObj());
    truncations("stlb", "stl", ValidStlBinary(5, 5));
    truncations("stla", "stl", ValidStlAscii());
    truncations("ply", "ply", PlyBinary(3, 1, 2));
    // Huge counts that the file does not hold.
    corpus.emplace_back("stl_huge.stl", ValidStlBinary(2, 0xFFFFFFFFu));
    corpus.emplace_back("ply_huge_vertices.ply", PlyBinary(0x7FFFFFFF, 1, 2));
    corpus.emplace_back("ply_huge_faces.ply", PlyBinary(3, 0xFFFFFFF0u, 2));
    // Out-of-range and negative indices.
    corpus.emplace_back("ply_bad_index.ply", PlyBinary(3, 1, 1000000));
    corpus.emplace_back("ply_negative_index.ply", PlyBinary(3, 1, -5));
    corpus.emplace_back("obj_bad_index.obj", "v 0 0 0\nf 1 2147483647 -2147483648\nf -99999999999 1 1\n");
    // Not-a-number coordinates.
    corpus.emplace_back("obj_nan.obj", "v nan nan nan\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    corpus.emplace_back("stla_nan.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex nan 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n");
    corpus.emplace_back("ply_nan.ply", PlyAscii("nan"));
    {
        std::string nan = ValidStlBinary(1, 1);
        const float q = std::nanf("");
        std::memcpy(&nan[84 + 12], &q, 4);
        corpus.emplace_back("stlb_nan.stl", nan);
    }
    // Empty files and binary junk.
    std::mt19937 random(7);
    for (const char* ext : {"obj", "stl", "stla", "ply", "wbx"}) {
        corpus.emplace_back(std::string("empty.") + ext, "");
        for (int k = 0; k < 4; ++k) {
            std::string junk(64 + 97 * k, '\0');
            for (char& c : junk) c = static_cast<char>(random());
            if (k == 1) junk.replace(0, 4, "ply\n");
            if (k == 2) junk.replace(0, 6, "solid ");
            if (k == 3) junk.replace(0, 4, "PK\x03\x04");
            corpus.emplace_back("junk" + std::to_string(k) + "." + ext, junk);
        }
    }
    for (const auto& [name, bytes] : corpus) {
        Loaded loaded = Load(Write(root + "/" + name, bytes));
        ExpectConsistent(loaded, name);
    }
    // The out-of-range PLY index and the NaN files never give a model.
    for (const char* name : {"ply_bad_index.ply", "ply_negative_index.ply", "obj_nan.obj", "stla_nan.stl", "ply_nan.ply", "stlb_nan.stl"})
        EXPECT_FALSE(Load(root + "/" + name).model) << name;
    // A texture path that names no picture is dropped.
    Loaded obj = Load(root + "/obj.obj");
    ASSERT_TRUE(obj.model);
    EXPECT_STREQ(obj.model->materials[0].textureTag(), L"");
}

TEST(HostileInput, MutatedFilesNeverBreakAReader) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    Write(root + "/m.mtl", "newmtl a\nKd 1 1 1\n");
    std::vector<std::pair<std::string, std::string>> seeds = {
        {"obj", ValidObj()}, {"stl", ValidStlAscii()}, {"stlb", ValidStlBinary(6, 6)}, {"ply", PlyBinary(3, 1, 2)},
        {"ply", PlyAscii("0.5")}};
    std::mt19937 random(2024);
    int index = 0;
    for (const auto& [ext, seed] : seeds) {
        for (int round = 0; round < 60; ++round) {
            std::string bytes = seed;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits && !bytes.empty(); ++e) {
                const size_t at = random() % bytes.size();
                switch (random() % 4) {
                    case 0: bytes[at] = static_cast<char>(random()); break;
                    case 1: bytes.erase(at, 1 + random() % 8); break;
                    case 2: bytes.insert(at, 1 + random() % 8, static_cast<char>("0123456789-./ \n\xff"[random() % 16])); break;
                    default: bytes.resize(at); break;
                }
            }
            const std::string name = "m" + std::to_string(index++) + "." + ext;
            Loaded loaded = Load(Write(root + "/" + name, bytes));
            ExpectConsistent(loaded, name);
        }
    }
}

TEST(HostileInput, LongLibraryPathsEndQuickly) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    Write(root + "/m.mtl", "newmtl a\nKd 1 0 0\n");
    const struct {
        const char* name;
        const char* part;
        bool found;  // the library is read, so the faces join its material's group
    } cases[] = {
        // Far longer than any path: ends as a library that is not found, without building
        // a path for each of its parts.
        {"ups.obj", "../", false},
        // As long, but its parts name the model's own folder: still found.
        {"dots.obj", "./", true},
    };
    for (const auto& c : cases) {
        // 400,000 parts and four times as many: the time grows in proportion.
        auto read = [&](int scale) {
            std::string library;
            for (int i = 0; i < 400000 * scale; ++i) library += c.part;
            const std::string path = Write(root + "/" + c.name, "mtllib " + library + "m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n");
            Loaded loaded = Load(path);
            ASSERT_TRUE(loaded.model) << c.name;
            EXPECT_EQ(loaded.faces(), 1u) << c.name;
            bool missing = false;
            for (const std::string& warning : loaded.warnings) missing = missing || warning.find("not found") != std::string::npos;
            EXPECT_EQ(missing, !c.found) << c.name;
            ASSERT_EQ(loaded.model->materials.size(), c.found ? 1u : 0u) << c.name;
        };
        EXPECT_LT(mwtest::FourfoldGrowth(read), mwtest::kLinearGrowth) << c.name;
    }
}

TEST(HostileInput, MaterialStatementsTakeLinearTime) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    auto library = [](int count) {
        std::string text;
        char line[32];
        for (int i = 0; i < count; ++i) {
            std::snprintf(line, sizeof line, "newmtl m%05d\nKd 1 0 0\n", i);
            text += line;
        }
        return text;
    };
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // Many "usemtl" naming no material of a large library, then one naming a material in
    // other case.
    auto unknown = [&](int count) {
        Write(root + "/many.mtl", library(count));
        std::string text = "mtllib many.mtl\n" + triangle;
        char line[32];
        for (int i = 0; i < count; ++i) {
            std::snprintf(line, sizeof line, "usemtl x%05d\nf 1 2 3\n", i);
            text += line;
        }
        return text + "usemtl M00005\nf 1 2 3\n";
    };
    // One library named again and again, in two spellings: its materials are read once.
    auto repeated = [&](int count) {
        Write(root + "/few.mtl", library(count / 20));
        std::string text = triangle;
        for (int i = 0; i < count / 20; ++i) text += "mtllib few.mtl\nmtllib ./few.mtl\n";
        return text + "usemtl m00007\nf 1 2 3\n";
    };
    const struct {
        const char* name;
        std::function<std::string(int)> text;
        size_t materials;  // for a count of 10,000
        const wchar_t* lastGroup;  // the group of the last face
        size_t faces;
    } cases[] = {
        {"unknown.obj", unknown, 10000, L"m00005", 10001},
        {"repeated.obj", repeated, 500, L"m00007", 1},
    };
    for (const auto& c : cases) {
        auto read = [&](int scale) {
            const std::string path = Write(root + "/" + c.name, c.text(10000 * scale));
            Loaded loaded = Load(path);
            ASSERT_TRUE(loaded.model) << c.name;
            EXPECT_EQ(loaded.model->materials.size(), c.materials * scale) << c.name;
            EXPECT_EQ(loaded.faces(), c.faces == 1 ? 1 : (c.faces - 1) * scale + 1) << c.name;
            bool named = false;
            for (const auto& node : loaded.nodes)
                named = named || (std::wstring(node->name.c_str()) == c.lastGroup && node->mesh.indicesSize() == 3);
            EXPECT_TRUE(named) << c.name;
        };
        // 10,000 statements and four times as many: the time grows in proportion.
        EXPECT_LT(mwtest::FourfoldGrowth(read), mwtest::kLinearGrowth) << c.name;
    }
}

// Names that match no file, looked up ignoring case in a folder of many files: the folder is
// listed once for them all, not once for each name.
TEST(HostileInput, MissingNamesInABigFolderEndQuickly) {
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n";
    const struct {
        const char* name;
        bool textures;  // the names are textures of one library, else libraries
        const char* warning;  // in each of the warnings
    } cases[] = {
        {"textures.obj", true, "not found; the material stays untextured"},
        {"libraries.obj", false, "not found"},
    };
    for (const auto& c : cases) {
        // 500 files and 2,500 names, then four times as many of both: listing the folder for
        // each name would take 16 times as long.
        auto read = [&](int scale) {
            QTemporaryDir dir;
            const std::string root = dir.path().toStdString();
            for (int i = 0; i < 500 * scale; ++i) Write(root + "/photo" + std::to_string(i) + ".jpg", "");
            const int names = 2500 * scale;
            std::string textures = "newmtl a\n", libraries;
            for (int i = 0; i < names; ++i) {
                textures += "map_Kd missing" + std::to_string(i) + ".png\n";
                libraries += "mtllib missing" + std::to_string(i) + ".mtl\n";
            }
            Write(root + "/m.mtl", textures);
            const std::string path = Write(root + "/" + c.name, c.textures ? "mtllib m.mtl\n" + triangle : libraries + triangle);
            Loaded loaded = Load(path);
            ASSERT_TRUE(loaded.model) << c.name;
            EXPECT_EQ(loaded.faces(), 1u) << c.name;
            ASSERT_EQ(loaded.warnings.size(), size_t(names)) << c.name;
            EXPECT_NE(loaded.warnings.back().find(c.warning), std::string::npos) << loaded.warnings.back();
        };
        EXPECT_LT(mwtest::FourfoldGrowth(read), mwtest::kLinearGrowth) << c.name;
    }
}

// A texture whose PNG declares a chunk of almost 2 GB in a file of a few dozen bytes is no
// picture: the material stays untextured, and no reader reserves the declared length.
TEST(HostileInput, PictureWithAHugeChunkLengthIsNoTexture) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    WritePicture(root + "/fine.png");
    std::string png;
    {
        std::FILE* file = std::fopen((root + "/fine.png").c_str(), "rb");
        ASSERT_TRUE(file);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) png.append(buffer, n);
        std::fclose(file);
    }
    ASSERT_GT(png.size(), 33u);
    // After the header chunk: a text chunk claiming 0x7FFFFFF0 bytes, then the rest of the file.
    Write(root + "/huge.png", png.substr(0, 33) + std::string("\x7f\xff\xff\xf0tEXtabc", 11) + png.substr(33));
    Write(root + "/m.mtl", "newmtl fine\nmap_Kd fine.png\nnewmtl huge\nmap_Kd huge.png\n");
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const long before = usage.ru_maxrss;
    Loaded loaded = Load(Write(root + "/t.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n"
                                                "usemtl fine\nf 1/1 2/1 3/1\nusemtl huge\nf 3/1 2/1 1/1\n"));
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - before, 64 * 1024) << "kilobytes more at the peak";
    ASSERT_TRUE(loaded.model);
    ASSERT_EQ(loaded.model->materials.size(), 2u);
    EXPECT_STRNE(loaded.model->materials[0].textureTag(), L"");
    EXPECT_STREQ(loaded.model->materials[1].textureTag(), L"");
    bool named = false;
    for (const std::string& warning : loaded.warnings) named = named || warning.find("'huge.png'") != std::string::npos;
    EXPECT_TRUE(named);
}

namespace {

// A scene that reaches every part of the .wbx reader: textures (plain and layered), materials,
// a mesh with a quad and a triangle and its four kinds of layers, a camera and nested nodes.
std::string WbxSceneText() {
    return "<wbxscene version=\"1.0.0\" name=\"s\"><globals unitScale=\"1\" unitMultiplier=\"1\" up=\"1\" front=\"2\" coord=\"1\"/>"
           "<textures><file id=\"1\" name=\"a.png\" file=\"a.png\" embedded=\"media/a.png\" use=\"0\" mapping=\"6\" "
           "translation=\"0 0\" scale=\"1 1\" rotation=\"0 0 0\" uvSet=\"uv\"/>"
           "<layered id=\"2\" name=\"l\"><layer ref=\"1\"/></layered></textures>"
           "<materials><material id=\"3\" name=\"m0\" model=\"phong\"><property name=\"Diffuse\" value=\"1 0.5 0.25\">"
           "<connect ref=\"2\"/></property><property name=\"Shininess\" value=\"4\"/></material>"
           "<material id=\"4\" name=\"m1\" model=\"lambert\"><property name=\"Diffuse\" value=\"0 1 0\"><connect ref=\"1\"/>"
           "</property></material></materials>"
           "<attributes><mesh id=\"5\" name=\"q\"><points>0 0 0 1 1 0 0 1 1 1 0 1 0 1 0 1 2 2 2 1</points>"
           "<polygonStarts>0 4</polygonStarts><polygonVertices>0 1 2 3 2 3 4</polygonVertices>"
           "<layer kind=\"material\" mapping=\"2\" reference=\"1\"><direct>0 1</direct><index>0 1</index></layer>"
           "<layer kind=\"normal\" mapping=\"1\" reference=\"0\"><direct>0 0 1 0 0 0 1 0 0 0 1 0 0 0 1 0 1 0 0 0</direct></layer>"
           "<layer kind=\"uv\" name=\"uv\" mapping=\"3\" reference=\"1\"><direct>0 0 1 0 1 1 0 1</direct>"
           "<index>0 1 2 3 2 3 0</index></layer>"
           "<layer kind=\"tangent\" mapping=\"4\" reference=\"0\"><direct>1 0 0 0</direct></layer></mesh>"
           "<camera id=\"6\" name=\"c\" focalLength=\"35\" apertureMode=\"1\"><connect ref=\"1\"/></camera></attributes>"
           "<node name=\"RootNode\"><node name=\"n\" translation=\"1 2 3\" rotation=\"0 90 0\" scaling=\"1 1 1\" "
           "geometricTranslation=\"0 0 1\" shading=\"2\"><materialRef ref=\"3\"/><materialRef ref=\"4\"/>"
           "<attributeRef ref=\"5\"/><node name=\"k\"><attributeRef ref=\"6\"/><attributeRef ref=\"5\"/></node></node>"
           "</node></wbxscene>";
}

std::string ZipBytes(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    std::remove(path.c_str());
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return {};
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
        zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Scene documents changed inside a sound archive, and the archive's own bytes cut and changed:
// each load ends in a failure status or a consistent model.
TEST(HostileInput, MutatedWbxScenesNeverBreakTheReader) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    std::string png;
    {
        WritePicture(root + "/a.png");
        std::ifstream in(root + "/a.png", std::ios::binary);
        png.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    const std::string seed = WbxSceneText();
    {
        Loaded loaded = Load(Write(root + "/seed.wbx", ZipBytes(root + "/z.zip", {{"scene.xml", seed}, {"media/a.png", png}})));
        ASSERT_TRUE(loaded.model) << loaded.failure;
        EXPECT_EQ(loaded.faces(), 6u);
        ExpectConsistent(loaded, "seed");
    }
    static const char* const kNumbers[] = {"-1", "0", "7", "2147483647", "-2147483648", "4294967296", "nan", "inf",
                                           "-inf", "1e308", "-0", "1e-320", "99999999999999999999", "+3", "0x10", ""};
    std::mt19937 random(5);
    for (int round = 0; round < 400; ++round) {
        std::string text = seed;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 5) {
                case 0: {  // a number replaced by an odd one
                    size_t start = text.find_first_of("0123456789", at);
                    if (start == std::string::npos) break;
                    size_t end = text.find_first_not_of("0123456789.", start);
                    text.replace(start, end - start, kNumbers[random() % 16]);
                    break;
                }
                case 1: text[at] = static_cast<char>(random()); break;
                case 2: text.erase(at, 1 + random() % 24); break;
                case 3: text.insert(at, text.substr(random() % text.size(), 1 + random() % 64)); break;
                default: text.resize(at); break;
            }
        }
        const std::string name = root + "/x" + std::to_string(round) + ".wbx";
        Loaded loaded = Load(Write(name, ZipBytes(root + "/z.zip", {{"scene.xml", text}, {"media/a.png", png}})));
        ExpectConsistent(loaded, "round " + std::to_string(round) + ": " + text);
    }
    // The archive cut at every byte, and bytes of it changed.
    const std::string archive = ZipBytes(root + "/z.zip", {{"scene.xml", seed}});
    for (size_t cut = 0; cut < archive.size(); ++cut) {
        Loaded loaded = Load(Write(root + "/cut.wbx", archive.substr(0, cut)));
        // Short of its end record (22 bytes) the archive never reads.
        if (cut + 22 <= archive.size()) EXPECT_FALSE(loaded.model) << cut;
        ExpectConsistent(loaded, "cut " + std::to_string(cut));
    }
    for (int round = 0; round < 300; ++round) {
        std::string bytes = archive;
        for (int e = 0; e < 1 + static_cast<int>(random() % 4); ++e) bytes[random() % bytes.size()] = static_cast<char>(random());
        Loaded loaded = Load(Write(root + "/flip.wbx", bytes));
        ExpectConsistent(loaded, "flip " + std::to_string(round));
    }
}
