#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include <sys/stat.h>

using namespace ExchangeTest;
using namespace Zenthor;

namespace {

class ObjLoader : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string Path(const std::string& name) { return dir.path().toStdString() + "/" + name; }
};

std::string Repeat(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

// ASCII text as UTF-16, two bytes a character in the given order.
std::string Utf16(const std::string& text, bool bigEndian) {
    std::string out;
    for (char c : text) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

}  // namespace

TEST_F(ObjLoader, FacesAndIndexForms) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> corners;  // positions of the triangle corners, in order
        const char* loss = "";             // the loss the load names, after "<path>: "
    };
    const std::vector<Case> cases = {
        {"quad fan", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n",
         {"1 1 0", "0 0 0", "1 0 0", "0 1 0", "0 0 0", "1 1 0"}},
        {"negative indices count the vertices read so far",
         "v 0 0 0\nv 1 0 0\nv 2 0 0\nf -3 -2 -1\nv 3 0 0\nv 4 0 0\nv 5 0 0\nf -3 -2 -1\n",
         {"2 0 0", "0 0 0", "1 0 0", "5 0 0", "3 0 0", "4 0 0"}},
        {"faces before their vertices", "f 3 1 2\nv 0 0 0\nv 1 0 0\nv 2 0 0\n", {"1 0 0", "2 0 0", "0 0 0"}},
        // A backslash joins lines only where it ends one (blanks after it); elsewhere it is a byte.
        {"backslash at the end joins lines", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 \\\n3\n", {"2 0 0", "0 0 0", "1 0 0"}},
        {"backslash, blanks and a carriage return join lines", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 \\ \t\r\n2 \\\r\n3\r\n",
         {"2 0 0", "0 0 0", "1 0 0"}},
        {"a path in a comment keeps the next vertex",
         "# Source: D:\\Projects\\part.fbx\nv 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n", {"2 0 0", "0 0 0", "1 0 0"}},
        {"a backslash inside a name keeps the next face",
         "v 0 0 0\nv 1 0 0\nv 2 0 0\ng a\\b\nf 1 2 3\nusemtl x\\y\nf 3 2 1\n",
         {"2 0 0", "0 0 0", "1 0 0", "0 0 0", "2 0 0", "1 0 0"}},
        {"text after a backslash keeps its line", "v 0 0 0\nv 1 0 0\nv 2 0 0\n# a\\ b c\nf 1 2 3\n",
         {"2 0 0", "0 0 0", "1 0 0"}},
        {"a backslash on the last line", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3 \\", {"2 0 0", "0 0 0", "1 0 0"}},
        {"index 0 and beyond the end give the origin", "v 5 5 5\nf 1 0 9\n", {"0 0 0", "5 5 5", "0 0 0"},
         "1 faces name a vertex the file does not hold; such a corner is placed at the origin"},
        {"negative index before the first vertex", "v 0 0 0\nv 1 0 0\nf -1 -2 -3\nf 1 2 -2147483648\n",
         {"0 0 0", "1 0 0", "0 0 0", "0 0 0", "0 0 0", "1 0 0"},
         "2 faces name a vertex the file does not hold; such a corner is placed at the origin"},
        {"slash forms", "v 0 0 0\nv 1 0 0\nv 2 0 0\nvn 0 0 1\nf 1//1 2//1 3//1\n", {"2 0 0", "0 0 0", "1 0 0"}},
        {"normal beyond the end", "v 0 0 0\nv 1 0 0\nv 2 0 0\nvn 0 0 1\nf 1//1 2//1 3//1\nf 1//1 2//2 3//1\n",
         {"2 0 0", "0 0 0", "1 0 0", "2 0 0", "0 0 0", "1 0 0"},
         "1 faces name a texture coordinate or normal the file does not hold; such a corner takes zero for it"},
        {"line statements are named", "v 0 0 0\nv 1 0 0\nv 2 0 0\nl 1 2 3\nl 1 2\nf 1 2 3\n", {"2 0 0", "0 0 0", "1 0 0"},
         "2 line statements ('l') are not read: a mesh holds faces only"},
        {"point statements are named", "v 0 0 0\nv 1 0 0\nv 2 0 0\np 1\nf 1 2 3\n", {"2 0 0", "0 0 0", "1 0 0"},
         "1 point statements ('p') are not read: a mesh holds faces only"},
        {"fewer than three corners add nothing", "v 0 0 0\nv 1 0 0\nf 1 2\nf 1\nf\n", {},
         "3 faces with fewer than three corners are left out"},
        {"numbers that do not read are zero", "v 0 0 0\nv 1 x 0\nv 0 1\nvt 0.5\nvn 0 0\nf 1 2 3\n",
         {"0 1 0", "0 0 0", "1 0 0"}, "3 vertex statements hold numbers that do not read; they are taken as zero"},
    };
    for (const Case& c : cases) {
        Loaded loaded = Load(Write(Path("case.obj"), c.text));
        ASSERT_TRUE(loaded.model) << c.name;
        EXPECT_EQ(loaded.status, IO::InProgress) << c.name;
        if (*c.loss) {
            ASSERT_EQ(loaded.losses.size(), 1u) << c.name;
            EXPECT_EQ(loaded.losses[0], Path("case.obj") + ": " + c.loss) << c.name;
        } else {
            EXPECT_TRUE(loaded.losses.empty()) << c.name << ": " << loaded.losses[0];
        }
        if (c.corners.empty()) {
            EXPECT_TRUE(loaded.nodes.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(loaded.nodes.size(), 1u) << c.name;
        EXPECT_EQ(CornerPositions(*loaded.nodes[0]), c.corners) << c.name;
        EXPECT_TRUE(loaded.nodes[0]->lastInStream) << c.name;
    }
}

TEST_F(ObjLoader, LongLinesAreReadWhole) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "v " + std::to_string(i) + " 0 0\n";
    text += "f";
    for (int i = 1; i <= 300; ++i) text += " " + std::to_string(i);
    text += "\n";
    ASSERT_GT(text.size() - text.rfind("f"), 1000u);
    Loaded loaded = Load(Write(Path("long.obj"), text));
    ASSERT_EQ(loaded.nodes.size(), 1u);
    EXPECT_EQ(loaded.faces(), 298u);
    EXPECT_EQ(loaded.vertices(), 300u);
}

TEST_F(ObjLoader, MaterialsGroupsAndTextures) {
    mkdir(Path("textures").c_str(), 0755);
    mkdir(Path("models").c_str(), 0755);
    WritePicture(Path("textures/stone.png"));
    Write(Path("textures/notes.png"), "this is not a picture");
    Write(Path("models/lib.mtl"),
          "newmtl foo\nKd 0.1 0.2 0.3\nKa 0.4 0.5 0.6\nKs 1 1 1\nNs 12\nTr 0.2\nmap_Kd ../textures/stone.png\n"
          "newmtl bar\nd 0.5\nmap_Kd ../textures/notes.png\n"
          "newmtl unused\n");
    const std::string quads = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.25 0.75\n";
    std::string text = quads + "f 1 2 3\n" +                          // before any material
                       "mtllib lib.mtl\nmtllib ../textures\n" +        // a folder is not a library
                       "usemtl Foo\n" + "f 1/1 2/1 3/1 4/1\n" +        // case ignored
                       "usemtl nothing\n" + "f 2/1 3/1 4/1\n" +       // unknown: group unchanged
                       "usemtl bar\nf 1 2 3\n";
    Loaded loaded = Load(Write(Path("models/scene.obj"), text));
    ASSERT_TRUE(loaded.model);
    // Three groups with faces; the unused material has none but stays in the list.
    ASSERT_EQ(loaded.nodes.size(), 3u);
    ASSERT_EQ(loaded.model->materials.size(), 3u);
    const Objects::RawMaterial& foo = loaded.model->materials[0];
    EXPECT_STREQ(foo.materialName(), L"foo");
    EXPECT_FLOAT_EQ(foo.diffuse.g, 0.2f);
    EXPECT_FLOAT_EQ(foo.ambient.b, 0.6f);
    EXPECT_FLOAT_EQ(foo.opacity, 0.2f);
    EXPECT_FLOAT_EQ(foo.glossiness, 12.0f);
    EXPECT_NE(std::wstring(foo.textureTag()).find(L"stone.png"), std::wstring::npos);
    EXPECT_FLOAT_EQ(loaded.model->materials[1].opacity, 0.5f);
    EXPECT_STREQ(loaded.model->materials[1].textureTag(), L"");  // not a picture: no texture

    // Largest first: foo (4 vertices), then the unnamed group and bar (3 each).
    EXPECT_STREQ(loaded.nodes[0]->name.c_str(), L"foo");
    EXPECT_EQ(loaded.nodes[0]->mesh.positionsSize(), 4u);
    EXPECT_EQ(loaded.nodes[0]->mesh.indicesSize(), 9u);
    EXPECT_FALSE(loaded.nodes[0]->lastInStream);
    EXPECT_TRUE(loaded.nodes[2]->lastInStream);
    // vt (0.25, 0.75) is stored flipped.
    ASSERT_EQ(loaded.nodes[0]->mesh.textureCoordsSize(), 4u);
    EXPECT_FLOAT_EQ(loaded.nodes[0]->mesh.textureCoordAt(0).y, 0.25f);
    // Faces before any material (and before the library) are kept, without UVs.
    bool unnamed = false;
    for (const auto& node : loaded.nodes)
        if (node->name.empty()) {
            unnamed = true;
            EXPECT_EQ(node->mesh.indicesSize(), 3u);
            EXPECT_EQ(node->mesh.textureCoordsSize(), 0u);
        }
    EXPECT_TRUE(unnamed);
    EXPECT_GT(loaded.model->extents.maxX(), loaded.model->extents.minX());
}

// An exporter's comment holding a Windows path, a library named through a backslash folder and
// a material whose name holds one: each line stays whole, no statement after them is lost.
TEST_F(ObjLoader, BackslashesInsideLinesAreBytesOfTheirLine) {
    mkdir(Path("sub").c_str(), 0755);
    Write(Path("sub/lib.mtl"), "newmtl x\\y\nKd 1 0 0\n");
    const std::string text = "# Source: D:\\Projects\\part.fbx\nmtllib sub\\lib.mtl\n"
                             "v 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl x\\y\nf 1 2 3\n";
    Loaded loaded = Load(Write(Path("paths.obj"), text));
    ASSERT_TRUE(loaded.model);
    EXPECT_TRUE(loaded.losses.empty()) << loaded.losses[0];
    ASSERT_EQ(loaded.model->materials.size(), 1u);
    EXPECT_STREQ(loaded.model->materials[0].materialName(), L"x\\y");
    ASSERT_EQ(loaded.nodes.size(), 1u);
    EXPECT_STREQ(loaded.nodes[0]->name.c_str(), L"x\\y");
    EXPECT_EQ(loaded.nodes[0]->mesh.indicesSize(), 3u);
}

TEST_F(ObjLoader, MixedCornerFormsKeepArraysAligned) {
    Write(Path("m.mtl"), "newmtl m\n");
    const std::string text =
        "mtllib m.mtl\nusemtl m\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.5 0.5\nvn 0 0 1\n"
        "f 1/1/1 2/1/1 3/1/1\nf 1 3 4\nf 2//1 3//1 4//1\n";
    Loaded loaded = Load(Write(Path("mixed.obj"), text));
    ASSERT_EQ(loaded.nodes.size(), 1u);
    Objects::RawMesh& mesh = loaded.nodes[0]->mesh;
    EXPECT_EQ(mesh.textureCoordsSize(), mesh.positionsSize());
    EXPECT_EQ(mesh.normalsSize(), mesh.positionsSize());  // recomputed for the corners without
    for (size_t i = 0; i < mesh.indicesSize(); ++i) EXPECT_LT(mesh.indexAt(i), mesh.positionsSize());
}

TEST_F(ObjLoader, DamagedTextFailsWithItsReason) {
    struct Case {
        const char* name;
        std::string file;
        std::string text;
        IO::MeshStatus status;
        const char* reason;  // after "<path>: "
    };
    const std::vector<Case> cases = {
        {"NaN coordinate", "nan.obj", "v 0 0 0\n# note\nv nan 0 0\nv 0 1 0\nf 1 2 3\n", IO::Corrupted,
         "line 3: non-finite vertex coordinate"},
        {"infinite coordinate after a joined line", "inf.obj", "v 0 0 \\\n0\nv 1 0 0\nv 1e999 0 0\nf 1 2 3\n", IO::Corrupted,
         "line 4: non-finite vertex coordinate"},
        {"binary STL of the wrong length", "short.stl", std::string(80, 's') + std::string("\x05\0\0\0", 4) + "xx",
         IO::Corrupted, "binary STL length is not 84 + 50 n"},
        {"PLY without a header", "plain.ply", "hello\n", IO::Corrupted, "not a readable PLY file"},
        {"UTF-16 with its mark", "marked.obj", "\xFF\xFE" + Utf16("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false),
         IO::Corrupted, "the file is UTF-16 text"},
        {"UTF-16 of the other order with its mark", "big.obj", "\xFE\xFF" + Utf16("v 0 0 0\nf 1 1 1\n", true),
         IO::Corrupted, "the file is UTF-16 text"},
        {"UTF-16 without a mark", "unmarked.obj", Utf16("# made\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false),
         IO::Corrupted, "the file is UTF-16 text"},
    };
    for (const Case& c : cases) {
        const std::string path = Write(Path(c.file), c.text);
        Loaded loaded = Load(path);
        EXPECT_FALSE(loaded.model) << c.name;
        EXPECT_EQ(loaded.status, c.status) << c.name;
        EXPECT_EQ(loaded.failure.rfind(path + ": " + c.reason, 0), 0u) << c.name << ": " << loaded.failure;
    }
    Loaded missing = Load(Path("missing.obj"));
    EXPECT_FALSE(missing.model);
    EXPECT_EQ(missing.status, IO::FileNotFound);
    EXPECT_EQ(missing.failure, Path("missing.obj") + ": cannot be opened");
    Loaded empty = Load(Write(Path("empty.obj"), ""));
    ASSERT_TRUE(empty.model);
    EXPECT_TRUE(empty.nodes.empty());
    EXPECT_EQ(empty.failure, "");
    // Junk and numbers that do not parse do not fail the load.
    Loaded junk = Load(Write(Path("junk.obj"), Repeat("v x y z\nf a b c\n#\x01\x02\n", 50)));
    EXPECT_TRUE(junk.model);
}

TEST_F(ObjLoader, TexturesWhosePictureDoesNotReadStayUntextured) {
    WritePicture(Path("sound.png"));
    std::string png;
    {
        std::FILE* file = std::fopen(Path("sound.png").c_str(), "rb");
        ASSERT_TRUE(file);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) png.append(buffer, n);
        std::fclose(file);
    }
    ASSERT_GT(png.size(), 33u);
    std::string badHeader = png;
    badHeader[18] = '\x7f';  // the width, so the header chunk's checksum no longer matches
    const struct {
        const char* file;
        std::string bytes;
        bool textured;
    } cases[] = {
        {"sound.png", png, true},
        {"header.png", badHeader, false},
        {"jpeg.jpg", std::string("\xff\xd8\xff\xe0", 4) + std::string(100, '\0'), false},
        {"text.png", "this is not a picture", false},
    };
    for (const auto& c : cases) {
        Write(Path(c.file), c.bytes);
        Write(Path("m.mtl"), std::string("newmtl a\nmap_Kd ") + c.file + "\n");
        Loaded loaded = Load(Write(Path("t.obj"), "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nusemtl a\nf 1/1 2/1 3/1\n"));
        ASSERT_TRUE(loaded.model) << c.file;
        ASSERT_EQ(loaded.model->materials.size(), 1u) << c.file;
        EXPECT_EQ(std::wstring(loaded.model->materials[0].textureTag()).empty(), !c.textured) << c.file;
        bool named = false;
        for (const std::string& warning : loaded.warnings)
            named = named || warning.find(std::string("'") + c.file + "' of material 'a' is not a picture") != std::string::npos;
        EXPECT_EQ(named, !c.textured) << c.file;
    }
}

TEST_F(ObjLoader, NormalsAndTextureCoordinatesThatAreNotFinite) {
    Write(Path("m.mtl"), "newmtl a\n");
    const std::string triangle = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\n";
    const struct {
        const char* name;
        std::string text;
        const char* warning;  // empty for none
        const char* loss;     // after "<path>: ", empty for none
    } cases[] = {
        {"sound", triangle + "vt 0 1\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n", "", ""},
        {"normal not a number", triangle + "vt 0 1\nvn nan 0 1\nvn 0 0 1\nf 1/1/1 2/1/2 3/1/2\n",
         "1 groups have normals that are not finite; their normals are computed from the faces", ""},
        {"normal beyond float range", triangle + "vn 0 1e39 1\nf 1//1 2//1 3//1\n",
         "1 groups have normals that are not finite; their normals are computed from the faces", ""},
        {"texture coordinate not a number", triangle + "vt nan 0\nvt 0 1\nf 1/1 2/2 3/2\n", "",
         "1 vertices have a texture coordinate that is not finite; it is read as zero"},
    };
    for (const auto& c : cases) {
        Loaded loaded = Load(Write(Path("t.obj"), c.text));
        ASSERT_TRUE(loaded.model) << c.name;
        ASSERT_EQ(loaded.nodes.size(), 1u) << c.name;
        Objects::RawMesh& mesh = loaded.nodes[0]->mesh;
        ASSERT_EQ(mesh.normalsSize(), mesh.positionsSize()) << c.name;
        for (size_t i = 0; i < mesh.normalsSize(); ++i) {
            const auto& n = mesh.normalAt(i);
            EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) << c.name;
            EXPECT_FLOAT_EQ(std::fabs(n.z), 1.0f) << c.name;  // the triangle lies in z = 0
        }
        for (size_t i = 0; i < mesh.textureCoordsSize(); ++i)
            EXPECT_TRUE(std::isfinite(mesh.textureCoordAt(i).x) && std::isfinite(mesh.textureCoordAt(i).y)) << c.name;
        bool warned = false;
        for (const std::string& warning : loaded.warnings)
            warned = warned || (*c.warning && warning == Path("t.obj") + ": " + c.warning);
        EXPECT_EQ(warned, *c.warning != 0) << c.name;
        if (*c.loss) {
            ASSERT_EQ(loaded.losses.size(), 1u) << c.name;
            EXPECT_EQ(loaded.losses[0], Path("t.obj") + ": " + c.loss) << c.name;
        } else {
            EXPECT_TRUE(loaded.losses.empty()) << c.name << ": " << loaded.losses[0];
        }
    }
}

TEST_F(ObjLoader, Latin1NamesAreReadNotRefused) {
    // 0xE6 is a Latin-1 letter and never valid UTF-8 on its own.
    Write(Path("old.mtl"), "newmtl Terrain\xE6k\nKd 0.5 0.5 0.5\nnewmtl Gr\xC3\xBCn\n");
    const std::string text = "mtllib old.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                             "usemtl TERRAIN\xC6K\nf 1 2 3\nusemtl Gr\xC3\xBCn\nf 2 4 3\nusemtl \xFF\xFE\nf 1 2 4\n";
    Loaded loaded = Load(Write(Path("old.obj"), text));
    ASSERT_TRUE(loaded.model) << loaded.failure;
    ASSERT_EQ(loaded.model->materials.size(), 2u);
    EXPECT_STREQ(loaded.model->materials[0].materialName(), L"Terrain\u00E6k");
    EXPECT_STREQ(loaded.model->materials[1].materialName(), L"Gr\u00FCn");  // UTF-8 stays UTF-8
    // The upper-case Latin-1 name selects the material ignoring case; an unknown one keeps
    // the group, so the third face joins "Grün".
    ASSERT_EQ(loaded.nodes.size(), 2u);
    size_t terrain = 0, green = 0;
    for (const auto& node : loaded.nodes) {
        if (std::wstring(node->name.c_str()) == L"Terrain\u00E6k") terrain = node->mesh.indicesSize() / 3;
        if (std::wstring(node->name.c_str()) == L"Gr\u00FCn") green = node->mesh.indicesSize() / 3;
    }
    EXPECT_EQ(terrain, 1u);
    EXPECT_EQ(green, 2u);
}

TEST_F(ObjLoader, TexturesNamedOnOtherSystemsAreFound) {
    mkdir(Path("Maps").c_str(), 0755);
    mkdir(Path("Maps/Wood").c_str(), 0755);
    WritePicture(Path("Maps/Wood/Oak.PNG"));
    WritePicture(Path("Stone.png"));
    Write(Path("Maps/Scene.MTL"), "newmtl oak\nmap_Kd maps\\wood\\oak.png\n"
                                  "newmtl stone\nmap_Kd .\\stone.png\n"
                                  "newmtl lost\nmap_Kd maps\\gone.png\n"
                                  "newmtl outside\nmap_Kd ..\\..\\etc\\passwd\n");
    const std::string text = "mtllib .\\maps\\scene.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n"
                             "usemtl oak\nf 1/1 2/1 3/1\nusemtl lost\nf 1/1 3/1 2/1\n";
    Loaded loaded = Load(Write(Path("scene.obj"), text));
    ASSERT_TRUE(loaded.model) << loaded.failure;
    ASSERT_EQ(loaded.model->materials.size(), 4u);
    EXPECT_EQ(std::wstring(loaded.model->materials[0].textureTag()),
              QString::fromStdString(Path("Maps/Wood/Oak.PNG")).toStdWString());
    EXPECT_EQ(std::wstring(loaded.model->materials[1].textureTag()),
              QString::fromStdString(Path("Stone.png")).toStdWString());
    // Missing or not a picture: the material stays, untextured, named in one warning each.
    EXPECT_STREQ(loaded.model->materials[2].textureTag(), L"");
    EXPECT_STREQ(loaded.model->materials[2].materialName(), L"lost");
    EXPECT_STREQ(loaded.model->materials[3].textureTag(), L"");
    ASSERT_EQ(loaded.warnings.size(), 2u);
    EXPECT_NE(loaded.warnings[0].find("maps\\gone.png"), std::string::npos) << loaded.warnings[0];
    EXPECT_NE(loaded.warnings[1].find("etc\\passwd"), std::string::npos) << loaded.warnings[1];
}

// The reader parses the text in pieces of a few megabytes, each with arrays as narrow as its
// own faces allow. Long comments between the blocks put every block into a piece of its own:
// the model must come out exactly as from the text without them.
TEST_F(ObjLoader, PiecesOfTheTextReadAsTheWhole) {
    Write(Path("m.mtl"), "newmtl m\n");
    const std::vector<std::string> blocks = {
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nf 1 2 3\n",              // positions only
        "mtllib m.mtl\nusemtl m\nvt 0.5 0.25\nvn 0 0 1\nf 1 2 3 4\n",        // a quad
        "f -3 -2 -1\nf -5/-1 -4/-1 -3/-1\nf 3 4 5\nf 2//1 3//1 5//1\n",     // counted back over pieces
        "f 1 2 3\nf 1/1/1 2/1/1 3/1/1\nf 1 2 3 4 5\nvt 0 1\nf 1/-1 2/-2 3/-1\n",
        "f -1 -2 -3\nusemtl none\nf 4 -1 1\n",
    };
    std::string whole, pieces;
    for (const std::string& block : blocks) {
        whole += block;
        pieces += block + "# " + std::string(4200000, 'x') + "\n";
    }
    Loaded expected = Load(Write(Path("whole.obj"), whole));
    Loaded loaded = Load(Write(Path("pieces.obj"), pieces));
    ASSERT_TRUE(expected.model);
    ASSERT_TRUE(loaded.model) << loaded.failure;
    ASSERT_EQ(expected.nodes.size(), 2u);
    ASSERT_EQ(loaded.nodes.size(), expected.nodes.size());
    for (size_t i = 0; i < expected.nodes.size(); ++i) {
        Objects::RawMesh& want = expected.nodes[i]->mesh;
        Objects::RawMesh& got = loaded.nodes[i]->mesh;
        EXPECT_EQ(std::wstring(loaded.nodes[i]->name.c_str()), std::wstring(expected.nodes[i]->name.c_str()));
        ASSERT_EQ(got.indicesSize(), want.indicesSize()) << i;
        ASSERT_EQ(got.positionsSize(), want.positionsSize()) << i;
        ASSERT_EQ(got.textureCoordsSize(), want.textureCoordsSize()) << i;
        ASSERT_EQ(got.normalsSize(), want.normalsSize()) << i;
        for (size_t k = 0; k < want.indicesSize(); ++k) EXPECT_EQ(got.indexAt(k), want.indexAt(k)) << i << " index " << k;
        for (size_t v = 0; v < want.positionsSize(); ++v) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(got.positionAt(v)[c], want.positionAt(v)[c]) << i << " vertex " << v;
                EXPECT_EQ(got.normalAt(v)[c], want.normalAt(v)[c]) << i << " vertex " << v;
            }
            if (want.textureCoordsSize()) {
                EXPECT_EQ(got.textureCoordAt(v).x, want.textureCoordAt(v).x) << i << " vertex " << v;
                EXPECT_EQ(got.textureCoordAt(v).y, want.textureCoordAt(v).y) << i << " vertex " << v;
            }
        }
    }
    // The named group holds the quad, the faces with texture indices among them.
    const Objects::RawMesh& named = expected.nodes[0]->name.empty() ? expected.nodes[1]->mesh : expected.nodes[0]->mesh;
    EXPECT_GT(const_cast<Objects::RawMesh&>(named).textureCoordsSize(), 0u);
}

TEST_F(ObjLoader, LargeGroupsNumberVerticesInTheOrderTheirCornersAreMet) {
    // Enough triangles that a group is welded on every processor; the numbering must stay
    // that of the corners met one by one (c2, c0, c1, then c3 ... of a fan), per group.
    const int positions = 20000;
    struct Case {
        const char* name;
        bool quad;       // one quad among the triangles
        bool twoGroups;  // the second half of the faces under another material
    };
    const std::vector<Case> cases = {
        {"triangles, over two pieces of the text", false, false},
        {"a quad among them", true, false},
        {"two groups over the same positions", false, true},
    };
    Write(Path("m.mtl"), "newmtl a\nnewmtl b\n");
    for (const Case& c : cases) {
        std::string text = "mtllib m.mtl\n";
        for (int i = 0; i < positions; ++i)
            text += "v " + std::to_string(i % 137) + " " + std::to_string(i / 137) + " " + std::to_string(i % 7) + "\n";
        std::vector<std::vector<int>> faces;  // position indices from 1, per group
        std::vector<std::vector<std::vector<int>>> groups(c.twoGroups ? 2 : 1);
        uint32_t seed = 12345;
        const auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>((seed >> 8) % positions) + 1;
        };
        const int count = 60000;
        if (c.twoGroups) text += "usemtl a\n";
        for (int f = 0; f < count; ++f) {
            std::vector<int> face = {next(), next(), next()};
            if (c.quad && f == count / 3) face.push_back(next());
            if (c.twoGroups && f == count / 2) text += "usemtl b\n";
            if (f == count / 2) text += "# " + std::string(4200000, 'x') + "\n";
            text += "f";
            for (int p : face) text += " " + std::to_string(p);
            text += "\n";
            groups[c.twoGroups && f >= count / 2 ? 1 : 0].push_back(face);
        }
        Loaded loaded = Load(Write(Path("large.obj"), text));
        ASSERT_TRUE(loaded.model) << c.name << ": " << loaded.failure;
        ASSERT_EQ(loaded.nodes.size(), groups.size()) << c.name;
        for (size_t g = 0; g < groups.size(); ++g) {
            const std::wstring name = c.twoGroups ? (g == 0 ? L"a" : L"b") : L"";
            Objects::Node* node = nullptr;
            for (auto& n : loaded.nodes)
                if (std::wstring(n->name.c_str()) == name) node = n.get();
            ASSERT_TRUE(node) << c.name << " group " << g;
            std::vector<int> numberOf(positions + 1, -1);
            std::vector<int> order;  // position of each vertex
            std::vector<uint32_t> indices;
            const auto vertex = [&](int p) {
                if (numberOf[p] < 0) {
                    numberOf[p] = static_cast<int>(order.size());
                    order.push_back(p);
                }
                return static_cast<uint32_t>(numberOf[p]);
            };
            for (const std::vector<int>& face : groups[g]) {
                const uint32_t c2 = vertex(face[2]), c0 = vertex(face[0]);
                uint32_t previous = vertex(face[1]);
                for (size_t i = 2; i < face.size(); ++i) {
                    const uint32_t ci = i == 2 ? c2 : vertex(face[i]);
                    indices.insert(indices.end(), {ci, c0, previous});
                    previous = ci;
                }
            }
            Objects::RawMesh& mesh = node->mesh;
            ASSERT_EQ(mesh.indicesSize(), indices.size()) << c.name;
            ASSERT_EQ(mesh.positionsSize(), order.size()) << c.name;
            size_t wrong = 0;
            for (size_t k = 0; k < indices.size(); ++k) wrong += mesh.indexAt(k) == indices[k] ? 0 : 1;
            for (size_t v = 0; v < order.size(); ++v) {
                const int i = order[v] - 1;
                const float want[3] = {float(i % 137), float(i / 137), float(i % 7)};
                for (int k = 0; k < 3; ++k) wrong += mesh.positionAt(v)[k] == want[k] ? 0 : 1;
            }
            EXPECT_EQ(wrong, 0u) << c.name << " group " << g;
        }
    }
}
