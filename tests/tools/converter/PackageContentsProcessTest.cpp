// A package as the converter's input: its header, materials and pictures go through as they are
// or are named, whichever output it is converted into.
#include "ConverterTestSupport.h"

#include "tests/OutsideJudge.h"

#include <gtest/gtest.h>

#include <QDir>

#include <string>
#include <vector>

using namespace convtest;

namespace {

class PackageContents : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        if (!Exists("/usr/bin/python3"))
            MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3");
    }

    // tex.zvm: a textured grid of 32 faces over [0, 1], its picture only in the package.
    void WriteTexturedPackage(const std::vector<std::string>& options = {})
    {
        WriteFile(Path("tex.obj"), GridObj(4, 1.0, "mat"));
        WriteFile(Path("mat.mtl"), "newmtl mat\nKd 1 1 1\nmap_Kd mat.png\n");
        WritePng(Path("mat.png"));
        std::vector<std::string> arguments{"--input=" + Path("tex.obj"), "--output=" + Path("tex.zvm")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const RunResult r = Run(arguments);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // Copies the package `source` to `target` with the Python statements `change` run over each
    // entry's `name` and bytes `data` (checksums made anew).
    void Rewrite(const std::string& source, const std::string& target, const std::string& change)
    {
        std::string output;
        ASSERT_TRUE(Python("import zipfile, re, struct\n"
                           "zin = zipfile.ZipFile('" + source + "')\n"
                           "zout = zipfile.ZipFile('" + target + "', 'w')\n"
                           "for info in zin.infolist():\n"
                           "    name, data = info.filename, zin.read(info.filename)\n" +
                               change +
                               "    zout.writestr(zipfile.ZipInfo(name, info.date_time), data, info.compress_type)\n"
                               "zout.close()\n",
                           output))
            << output;
    }

    // The numbers of the header's world matrix and units of a package, as Python prints them.
    std::string Header(const std::string& package)
    {
        std::string output;
        EXPECT_TRUE(Python("import zipfile, xml.etree.ElementTree as E\n"
                           "h = E.fromstring(zipfile.ZipFile('" + package + "').read('xml/header.xml'))\n"
                           "m = h.find('WorldMatrix').attrib\n"
                           "print(h.find('MUnits').get('id'), m['m11'], m['m41'])\n",
                           output))
            << output;
        return output.substr(0, output.find('\n'));
    }
};

// The largest coordinate of the vertices of an OBJ.
double LargestCoordinate(const std::string& obj)
{
    std::string output;
    EXPECT_TRUE(Python("print(max(abs(float(x)) for l in open('" + obj + "') if l.startswith('v ') for x in l.split()[1:4]))\n",
                       output))
        << output;
    return std::stod(output);
}

} // namespace

// A package keeps its units and world matrix into a package again; with --units or --scale
// given, both come from the command line as for any input. An exchange file has no place for
// them: named, with the coordinates as stored.
TEST_F(PackageContents, UnitsAndWorldMatrixGoThroughOrAreNamed)
{
    WriteFile(Path("grid.obj"), GridObj(4, 10.0));
    struct Case {
        std::vector<std::string> made;  // options of the package's own conversion
        std::vector<std::string> again; // options of the package-to-package conversion
        const char* header;             // units, m11 and m41 of the package made again
        const char* lost;               // named of the decimated OBJ
    };
    const Case cases[] = {
        {{"--scale=2.5"}, {}, "19 2.5 -7.5", "the input package's units (unit code 19) and world matrix (2.5 0 0 0"},
        {{"--units=m"}, {}, "1 1000 -4995", "the input package's units (unit code 1) and world matrix (1000 0 0 0"},
        {{"--units=m"}, {"--scale=4"}, "19 4 -15", nullptr},
        {{"--scale=2.5"}, {"--units=cm"}, "7 10 -45", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string made = Path("made" + std::to_string(n) + ".zvm"), again = Path("again" + std::to_string(n) + ".zvm");
        const std::string obj = Path("out" + std::to_string(n++) + ".obj");
        std::vector<std::string> arguments{"--input=" + Path("grid.obj"), "--output=" + made};
        arguments.insert(arguments.end(), c.made.begin(), c.made.end());
        ASSERT_EQ(Run(arguments).status, 0);
        arguments = {"--input=" + made, "--output=" + again};
        arguments.insert(arguments.end(), c.again.begin(), c.again.end());
        const RunResult packed = Run(arguments);
        EXPECT_EQ(packed.status, 0) << packed.err;
        EXPECT_EQ(Header(again), c.header);
        if (!c.lost)
            continue;
        const RunResult decimated = Run({"--input=" + made, "--output=" + obj, "--decimate=100"});
        EXPECT_EQ(decimated.status, 3) << decimated.err;
        EXPECT_NE(decimated.err.find("Lost: " + std::string(c.lost)), std::string::npos) << decimated.err;
        EXPECT_NE(decimated.err.find("OBJ output cannot carry them; the coordinates are written as stored"),
                  std::string::npos) << decimated.err;
        EXPECT_DOUBLE_EQ(LargestCoordinate(obj), 10.0);
    }
}

// Header and material values that are not finite numbers are named and taken as the defaults
// (the extents made from the vertices): the output holds finite numbers only.
TEST_F(PackageContents, ValuesThatAreNotFiniteAreNamedAndMended)
{
    WriteTexturedPackage({"--scale=2"});
    struct Case {
        const char* name;
        const char* change; // Python over the entry's name and data
        const char* lost;
    };
    const Case cases[] = {
        {"extents", "    if name == 'xml/header.xml': data = data.replace(b'MaxX=\"1\"', b'MaxX=\"nan\"')\n",
         "tex-extents.zvm: the extents the file gives are not finite; they are made anew from its vertices"},
        {"matrix", "    if name == 'xml/header.xml': data = re.sub(b'm22=\"[^\"]*\"', b'm22=\"inf\"', data)\n",
         "tex-matrix.zvm: the header's world matrix is not finite; the identity is taken"},
        {"material",
         "    if name == 'xml/materials.xml':\n"
         "        data = re.sub(b'opacity=\"[^\"]*\"', b'opacity=\"nan\"', data)\n"
         "        data = re.sub(b'glossiness=\"[^\"]*\"', b'glossiness=\"-inf\"', data)\n"
         "        data = re.sub(b'<DC r=\"[^\"]*\"', b'<DC r=\"nan\"', data)\n",
         "tex-material.zvm: material 'mat': its diffuse colour, opacity, glossiness not finite; the default is taken"},
    };
    for (const Case& c : cases) {
        const std::string damaged = Path(std::string("tex-") + c.name + ".zvm");
        const std::string output = Path(std::string("out-") + c.name + ".zvm");
        Rewrite(Path("tex.zvm"), damaged, c.change);
        const RunResult r = Run({"--input=" + damaged, "--output=" + output});
        EXPECT_EQ(r.status, 3) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find("Lost: " + Path(c.lost)), std::string::npos) << c.name << "\n" << r.err;
        std::string verdict;
        EXPECT_TRUE(Python("import zipfile, math, re\n"
                           "z = zipfile.ZipFile('" + output + "')\n"
                           "text = (z.read('xml/header.xml') + z.read('xml/materials.xml')).decode()\n"
                           "values = [float(v) for v in re.findall(r'=\"([-+0-9.eE]+|nan|-?inf)\"', text)]\n"
                           "print(text)\n"
                           "assert values and all(math.isfinite(v) for v in values)\n"
                           "h = re.search(r'MaxX=\"([^\"]*)\"', text).group(1)\n"
                           "assert float(h) >= 1, h\n",
                           verdict))
            << c.name << "\n" << verdict;
    }
}

// A cell whose full-resolution record is gone (its level field damaged) holds only reduced
// levels, which a conversion leaves out: its faces are named as lost, in both branches.
TEST_F(PackageContents, CellWithoutItsFullResolutionIsNamed)
{
    std::string obj = "mtllib four.mtl\n", mtl;
    for (int m = 0; m < 4; ++m) {
        mtl += "newmtl m" + std::to_string(m) + "\n";
        obj += "v " + std::to_string(m) + " 0 0\nv " + std::to_string(m + 1) + " 0 0\nv " + std::to_string(m) +
               " 1 0\nusemtl m" + std::to_string(m) + "\nf -3 -2 -1\n";
    }
    WriteFile(Path("four.obj"), obj);
    WriteFile(Path("four.mtl"), mtl);
    ASSERT_EQ(Run({"--input=" + Path("four.obj")}).status, 0);
    // The level of the second record (after the magic and the identity) becomes 3.
    Rewrite(Path("four.zvm"), Path("level.zvm"),
            "    if name.startswith('mesh/'):\n"
            "        data = bytearray(data)\n"
            "        at = [m.start() for m in re.finditer(re.escape(bytes(data[:8])), bytes(data))][1]\n"
            "        struct.pack_into('<H', data, at + 24, 3)\n"
            "        data = bytes(data)\n");
    for (const char* output : {"level-out.zvm", "level-out.obj"}) {
        std::vector<std::string> arguments{"--input=" + Path("level.zvm"), "--output=" + Path(output)};
        if (std::string(output).find(".obj") != std::string::npos)
            arguments.push_back("--decimate=100");
        const RunResult r = Run(arguments);
        EXPECT_EQ(r.status, 3) << output << "\n" << r.err;
        EXPECT_NE(r.err.find("Lost: 1 cells of the input hold reduced levels of detail but no full-resolution record "
                             "(damaged records): their faces, 1 at the finest level held, are left out"),
                  std::string::npos) << output << "\n" << r.err;
    }
}

// A texture tag read from a package names one of the package's own pictures: a tag naming a
// picture file beside the package or anywhere else never brings that file into the output,
// and is named as lost.
TEST_F(PackageContents, TagsNameOnlyThePicturesOfThePackage)
{
    WriteTexturedPackage();
    QDir(QString::fromStdString(folder)).mkpath("elsewhere");
    WritePng(Path("elsewhere/secret.png"));
    // mat.png lies beside the package, where the converter runs; the package's picture is "mat".
    for (const std::string& tag : {Path("elsewhere/secret.png"), std::string("mat.png")}) {
        Rewrite(Path("tex.zvm"), Path("tagged.zvm"),
                "    if name == 'xml/materials.xml': data = data.replace(b'textureTag=\"mat\"', b'textureTag=\"" + tag +
                    "\"')\n");
        const std::string lost = "Lost: " + Path("tagged.zvm") + ": the texture '" + tag +
                                 "' of material 'mat' names no picture of the package; the material keeps its name only";
        const RunResult packed = Run({"--input=" + Path("tagged.zvm"), "--output=" + Path("tagged-out.zvm")});
        EXPECT_EQ(packed.status, 3) << tag << "\n" << packed.err;
        EXPECT_NE(packed.err.find(lost), std::string::npos) << tag << "\n" << packed.err;
        std::string verdict;
        EXPECT_TRUE(Python("import zipfile\n"
                           "z = zipfile.ZipFile('" + Path("tagged-out.zvm") + "')\n"
                           "pictures = [n for n in z.namelist() if n.startswith('image/') and n != 'image/mat.png']\n"
                           "assert not pictures, pictures\n"
                           "assert b'textureTag=\"\"' in z.read('xml/materials.xml')\n",
                           verdict))
            << tag << "\n" << verdict;
        const RunResult decimated =
            Run({"--input=" + Path("tagged.zvm"), "--output=" + Path("tagged-out.obj"), "--decimate=100"});
        EXPECT_EQ(decimated.status, 3) << tag << "\n" << decimated.err;
        EXPECT_NE(decimated.err.find(lost), std::string::npos) << decimated.err;
        EXPECT_EQ(ReadFile(Path("tagged-out.mtl")).find("map_Kd"), std::string::npos) << tag;
    }
}

// Into an exchange file a package's cameras, survey points, thumbnail and other parts cannot
// go: each is named.
TEST_F(PackageContents, ExchangeOutputNamesWhatThePackageHoldsBesideTheMesh)
{
    WriteFile(Path("cams.xml"), "<?xml version=\"1.0\"?>\n<TKML><CHUNK s=\"1-3\"/></TKML>\n");
    WriteTexturedPackage({"--cameras=" + Path("cams.xml")});
    Rewrite(Path("tex.zvm"), Path("rich.zvm"),
            "    if name == 'xml/header.xml':\n"
            "        zout.writestr('xml/metadata.xml', '<Metadata><SurveyPoint label=\"p\"><UnitlessCoordinate X=\"0\" "
            "Y=\"0\" Z=\"0\"/></SurveyPoint></Metadata>')\n"
            "        zout.writestr('image/thumbnail.png', zin.read('image/mat.png'))\n"
            "        zout.writestr('notes.txt', 'a part of its own')\n");
    const RunResult r = Run({"--input=" + Path("rich.zvm"), "--output=" + Path("rich.obj"), "--decimate=100"});
    EXPECT_EQ(r.status, 3) << r.err;
    for (const char* lost : {"the cameras of the input package: OBJ output cannot carry them",
                             "1 survey points of the input package: OBJ output cannot carry them",
                             "the thumbnail of the input package: OBJ output cannot carry it",
                             "part 'notes.txt' of the input package: OBJ output cannot carry it"})
        EXPECT_NE(r.err.find(std::string("Lost: ") + lost), std::string::npos) << lost << "\n" << r.err;
    // The picture goes out as a file beside the OBJ: it is not named.
    EXPECT_EQ(r.err.find("image/mat.png"), std::string::npos) << r.err;
    EXPECT_NE(ReadFile(Path("rich.mtl")).find("map_Kd rich_mat.png"), std::string::npos);
}
