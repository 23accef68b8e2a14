// Documents nested far deeper than any reader has a use for: each reader ends in its own
// failure value before it builds a tree, and never runs out of stack.
#include "AppCoreTestSupport.h"

#include "app/libappcore/ConfigManager.h"
#include "app/libappcore/ILoaderPlugin.h"
#include "app/libappcore/LoaderZvp.h"
#include "common/XmlDepth.h"

#include <QBuffer>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Quarvel::Halvestra::Tarnquist::Application;

namespace {

const int kLevels = 60000;

QByteArray Nested(const QByteArray& open, const QByteArray& close, int levels, const QByteArray& inner = "x")
{
    return open + QByteArray("<a>").repeated(levels) + inner + QByteArray("</a>").repeated(levels) + close;
}

} // namespace

TEST(XmlDepth, StreamingPassMeasuresNestingWithoutATree)
{
    struct Case {
        const char* name;
        QByteArray text;
        bool within;
    };
    const Case cases[] = {
        {"flat", "<r><a/><a/><a>t</a></r>", true},
        {"at the limit", Nested("", "", kMaxXmlDepth), true},
        {"one past the limit", Nested("", "", kMaxXmlDepth + 1), false},
        {"siblings do not add up", "<r>" + QByteArray("<a><b/></a>").repeated(5000) + "</r>", true},
        {"deep", Nested("<r>", "</r>", kLevels), false},
        {"deep and never closed", "<r>" + QByteArray("<a>").repeated(kLevels), false},
        {"not xml", "<<<", true}, // left to the reader's own parser to refuse
        // The DOM and the property trees read on past an undeclared entity or a control
        // character, where the streaming pass stops.
        {"deep past an undeclared entity", Nested("<r>&undeclared;", "</r>", kLevels), false},
        {"deep past a control character", Nested("<r>\x01", "</r>", kLevels), false},
        {"a few levels past an undeclared entity", Nested("<r>&undeclared;", "</r>", 20), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlWithinDepth(c.text), c.within) << c.name;
        EXPECT_EQ(XmlWithinDepth(QString::fromUtf8(c.text)), c.within) << c.name;
    }
}

// A project package whose document nests 60000 levels: the loader's code for a document it
// cannot use (1), no scene, nothing left in the temporary folder.
TEST(XmlDepth, ProjectPackageNestedTooDeeplyFails)
{
    MW_REQUIRE_PYTHON();
    AppCoreTest::EnsureGuiApplication();
    qRegisterMetaType<std::shared_ptr<ISceneData>>("std::shared_ptr<ISceneData>");
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    // The DOM reads on past an undeclared entity.
    for (const QByteArray lead : {QByteArray(), QByteArray("&undeclared;")}) {
        SCOPED_TRACE(lead.toStdString());
        const QString xml = temp.filePath("project.xml");
        ASSERT_TRUE(AppCoreTest::WriteText(
            xml, Nested("<Scan><Project>" + lead + "<ShotInfo id=\"1\" name=\"one\"/>", "</Project></Scan>", kLevels)));
        const QString package = temp.filePath("deep.zvp");
        ASSERT_TRUE(AppCoreTest::Run(AppCoreTest::Python(),
                                     {"-c",
                                      "import sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                      "    z.write(sys.argv[2], 'project.xml')\n",
                                      package, xml}));
        QFile::remove(xml);
        LoaderZvp loader;
        QSignalSpy completed(static_cast<ILoaderPlugin*>(&loader), &ILoaderPlugin::LoadCompleted);
        EXPECT_FALSE(loader.Load(package));
        ASSERT_EQ(completed.count(), 1);
        EXPECT_EQ(completed.at(0).at(0).toInt(), 1);
        QFile::remove(package);
    }
    EXPECT_TRUE(QDir(temp.path()).entryList(QStringList{"scaldor*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    qputenv("TMPDIR", saved);
}

// Settings files are read by a streaming reader whose keys grow with every level: a document
// nested past the limit is refused as unreadable.
TEST(XmlDepth, SettingsFilesNestedTooDeeplyAreRefused)
{
    struct Case {
        const char* name;
        QByteArray text;
        bool ok;
    };
    const Case cases[] = {
        {"usual", "<veskaro version=\"1.0\"><mainfont>Lato</mainfont></veskaro>", true},
        {"deep", Nested("<veskaro>", "</veskaro>", kLevels), false},
        {"deep and cut", "<veskaro>" + QByteArray("<a>").repeated(kLevels), false},
    };
    for (const Case& c : cases) {
        QByteArray bytes = c.text;
        QBuffer device(&bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        QSettings::SettingsMap map;
        EXPECT_EQ(ConfigManager::ReadXmlFile(device, map), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(map.value("mainfont").toString(), "Lato");
        }
    }
}
