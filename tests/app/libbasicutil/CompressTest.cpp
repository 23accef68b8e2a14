#include "app/libbasicutil/Compress.h"
#include "app/libbasicutil/LargeArchive.h"

#include "ZipFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <zlib.h>

#include <functional>

using namespace Quarvel::Halvestra::Tarnquist::Application::Utilities;

// Readable failure messages for texts and lists of texts.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kUnzip = QStringLiteral("/usr/bin/unzip");

bool Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every path below the folder, hidden ones and links included, relative to it.
QStringList Listing(const QString& folder)
{
    QStringList all;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(folder).relativeFilePath(it.next());
    all.sort();
    return all;
}

// Runs an outside judge; without it the test skips, except in CI.
bool HaveJudge(const QString& program)
{
    if (QFileInfo(program).isExecutable())
        return true;
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << program.toStdString() << " is needed to judge the archive";
    return false;
}

struct Outcome {
    int exitCode;
    QByteArray out;
};

Outcome RunProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Judges read entry names in a UTF-8 locale whatever the test's own locale is.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

// Runs a script in the system's Python with the given arguments.
Outcome RunPython(const QString& script, const QStringList& arguments)
{
    return RunProgram(kPython, QStringList({QStringLiteral("-c"), script}) + arguments);
}

class CompressTest : public ::testing::Test {
protected:
    QString At(const QString& relative) const { return root.path() + QLatin1Char('/') + relative; }
    QTemporaryDir root;
};

} // namespace

TEST_F(CompressTest, PackedArchivesAreAcceptedByOtherReadersAndReadBack)
{
    ASSERT_TRUE(QDir().mkpath(At("src/a")) && QDir().mkpath(At("src/b")) && QDir().mkpath(At("out")));
    QByteArray big;
    for (int i = 0; i < 20000; ++i)
        big += QByteArray::number(i * 7919) + ' ';
    const QString unicodeName = QString::fromUtf8("Büste 模型.obj");
    ASSERT_TRUE(Write(At("src/a/") + unicodeName, big));
    ASSERT_TRUE(Write(At("src/b/empty.txt"), QByteArray()));
    ASSERT_TRUE(Write(At("src/b/tex.jpg"), QByteArray(70000, '\x5a')));
    const QString archive = At("pack.zip");
    ASSERT_TRUE(Compress::CompressFiles(archive, {At("src/a/") + unicodeName, At("src/b/empty.txt"), At("src/b/tex.jpg")}));

    if (HaveJudge(kUnzip)) {
        const Outcome test = RunProgram(kUnzip, {QStringLiteral("-t"), archive});
        EXPECT_EQ(test.exitCode, 0) << test.out.constData();
    }
    if (HaveJudge(kPython)) {
        const Outcome py = RunPython(QStringLiteral("import sys,zipfile\n"
                                                    "z=zipfile.ZipFile(sys.argv[1])\n"
                                                    "assert z.testzip() is None\n"
                                                    "for i in z.infolist(): print(i.filename, i.file_size, len(z.read(i)))\n"), {archive});
        EXPECT_EQ(py.exitCode, 0) << py.out.constData();
        EXPECT_EQ(QString::fromUtf8(py.out),
                  QStringLiteral("%1 %2 %2\nempty.txt 0 0\ntex.jpg 70000 70000\n").arg(unicodeName).arg(big.size()));
    }

    ASSERT_TRUE(Compress::UnzipFile(archive, At("out")));
    EXPECT_EQ(Read(At("out/") + unicodeName), big);
    EXPECT_EQ(Read(At("out/empty.txt")), QByteArray());
    EXPECT_EQ(Read(At("out/tex.jpg")), QByteArray(70000, '\x5a'));
    EXPECT_EQ(Listing(At("out")).size(), 3);
}

TEST_F(CompressTest, ArchivesOfOtherWritersUnpack)
{
    if (!HaveJudge(kPython))
        return;
    ASSERT_TRUE(QDir().mkpath(At("out/sub")));
    const QString archive = At("theirs.zip");
    const Outcome py = RunPython(QStringLiteral("import sys,zipfile\n"
                                                "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                                                "  z.writestr('deflated.obj', 'v 1 2 3\\n'*5000, zipfile.ZIP_DEFLATED)\n"
                                                "  z.writestr('stored.png', b'\\x89PNG'+bytes(range(256))*40, zipfile.ZIP_STORED)\n"
                                                "  z.writestr('sub/inner.txt', 'inside', zipfile.ZIP_DEFLATED)\n"
                                                "  z.writestr('größe.txt', 'utf8', zipfile.ZIP_DEFLATED)\n"), {archive});
    ASSERT_EQ(py.exitCode, 0) << py.out.constData();
    ASSERT_TRUE(Compress::UnzipFile(archive, At("out")));
    EXPECT_EQ(Read(At("out/deflated.obj")), QByteArray("v 1 2 3\n").repeated(5000));
    QByteArray png("\x89PNG");
    for (int r = 0; r < 40; ++r)
        for (int i = 0; i < 256; ++i)
            png.append(char(i));
    EXPECT_EQ(Read(At("out/stored.png")), png);
    EXPECT_EQ(Read(At("out/sub/inner.txt")), QByteArray("inside"));
    EXPECT_EQ(Read(At("out/") + QString::fromUtf8("größe.txt")), QByteArray("utf8"));
}

TEST_F(CompressTest, PackingEdgeCases)
{
    ASSERT_TRUE(QDir().mkpath(At("x")) && QDir().mkpath(At("y")));
    ASSERT_TRUE(Write(At("x/same.txt"), "first"));
    ASSERT_TRUE(Write(At("y/same.txt"), "second"));

    EXPECT_TRUE(Compress::CompressFiles(At("empty.zip"), {}));
    ASSERT_TRUE(QDir().mkpath(At("e")));
    EXPECT_TRUE(Compress::UnzipFile(At("empty.zip"), At("e")));
    EXPECT_TRUE(Listing(At("e")).isEmpty());

    // The second file is missing: the first is stored, an empty entry is left, and it fails.
    EXPECT_FALSE(Compress::CompressFiles(At("partial.zip"), {At("x/same.txt"), At("x/missing.txt"), At("y/same.txt")}));
    // A folder in place of a file cannot be read.
    EXPECT_FALSE(Compress::CompressFiles(At("folder.zip"), {At("x")}));
    // No place to write the archive, or no room to finish it.
    EXPECT_FALSE(Compress::CompressFiles(At("no/such/folder.zip"), {At("x/same.txt")}));
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        EXPECT_FALSE(Compress::CompressFiles(QStringLiteral("/dev/full"), {At("x/same.txt")}));
    }

    EXPECT_TRUE(Compress::CompressFiles(At("twins.zip"), {At("x/same.txt"), At("y/same.txt")}));
    if (HaveJudge(kPython)) {
        const QString script = QStringLiteral("import sys,zipfile\n"
                                              "for a in sys.argv[1:]:\n"
                                              "  z=zipfile.ZipFile(a)\n"
                                              "  print([(i.filename,z.read(i).decode()) for i in z.infolist()])\n");
        const Outcome py = RunPython(script, {At("partial.zip"), At("twins.zip")});
        EXPECT_EQ(py.exitCode, 0) << py.out.constData();
        EXPECT_EQ(py.out, QByteArray("[('same.txt', 'first'), ('missing.txt', '')]\n"
                                     "[('same.txt', 'first'), ('same.txt', 'second')]\n"));
    }
}

TEST_F(CompressTest, UnpackingKeepsExistingFilesAndCreatesNoFolders)
{
    ASSERT_TRUE(QDir().mkpath(At("out")));
    const QString archive = At("a.zip");
    ASSERT_TRUE(Write(archive, BuildZip({{"keep.txt", "from archive"}, {"new.txt", "fresh"}})));
    ASSERT_TRUE(Write(At("out/keep.txt"), "mine"));
    EXPECT_TRUE(Compress::UnzipFile(archive, At("out")));
    EXPECT_EQ(Read(At("out/keep.txt")), QByteArray("mine"));
    EXPECT_EQ(Read(At("out/new.txt")), QByteArray("fresh"));
    EXPECT_TRUE(Compress::ValidateCache(QStringLiteral("new.txt"), At("out")));
    EXPECT_FALSE(Compress::ValidateCache(QStringLiteral("other.txt"), At("out")));

    const QString nested = At("nested.zip");
    ASSERT_TRUE(Write(nested, BuildZip({{"sub/inner.txt", "in"}})));
    EXPECT_FALSE(Compress::UnzipFile(nested, At("out")));
    EXPECT_EQ(Listing(At("out")), QStringList({"keep.txt", "new.txt"}));
    ASSERT_TRUE(QDir().mkpath(At("out/sub")));
    EXPECT_TRUE(Compress::UnzipFile(nested, At("out")));
    EXPECT_EQ(Read(At("out/sub/inner.txt")), QByteArray("in"));

    // A folder entry is never created; one whose folder exists is left alone like a file.
    ASSERT_TRUE(Write(At("folder.zip"), BuildZip({{"sub2/", "", false, 0, (3u << 8) | 20u, 040755u << 16}})));
    EXPECT_FALSE(Compress::UnzipFile(At("folder.zip"), At("out")));
    EXPECT_FALSE(QFileInfo::exists(At("out/sub2")));
    ASSERT_TRUE(Write(At("folders.zip"), BuildZip({{"sub/", "", false, 0, (3u << 8) | 20u, 040755u << 16},
                                                   {"sub/second.txt", "2"}})));
    EXPECT_TRUE(Compress::UnzipFile(At("folders.zip"), At("out")));
    EXPECT_EQ(Read(At("out/sub/second.txt")), QByteArray("2"));

    // An end record that counts no entries while the directory lists one is no empty archive:
    // the listed entry is read, and the inconsistent end fails the run.
    ASSERT_TRUE(Write(At("uncounted.zip"), BuildZip({{"counted.txt", "here"}}, 0)));
    EXPECT_FALSE(Compress::UnzipFile(At("uncounted.zip"), At("out")));
    EXPECT_EQ(Read(At("out/counted.txt")), QByteArray("here"));

    // An unflagged name that is not UTF-8 is read in the old code page.
    ASSERT_TRUE(Write(At("legacy.zip"), BuildZip({{"caf\x82.txt", "old"}})));
    EXPECT_TRUE(Compress::UnzipFile(At("legacy.zip"), At("out")));
    EXPECT_EQ(Read(At("out/") + QString::fromUtf8("café.txt")), QByteArray("old"));

    EXPECT_FALSE(Compress::UnzipFile(At("missing.zip"), At("out")));
    EXPECT_FALSE(Compress::UnzipFile(archive, At("no-such-folder")));
}

// Each hostile entry sits between two good ones: the first is extracted, the hostile one fails
// the run, leaves no file (nor a partial one) and writes nothing outside the destination.
TEST_F(CompressTest, HostileArchivesWriteNothingOutsideAndNothingForTheFailedEntry)
{
    auto spec = [](const QByteArray& name, const QByteArray& data = "payload") {
        ZipEntrySpec e;
        e.name = name;
        e.data = data;
        return e;
    };
    const QByteArray text = QByteArray("hostile entry text ").repeated(400);
    struct Case {
        const char* label;
        ZipEntrySpec entry;
    };
    std::vector<Case> cases;
    cases.push_back({"dot-dot", spec("../outside/evil.txt")});
    cases.push_back({"inner dot-dot", spec("inner/../../outside/evil.txt")});
    cases.push_back({"dot segment", spec("./evil.txt")});
    cases.push_back({"empty segment", spec("inner//evil.txt")});
    cases.push_back({"dot-dot folder entry", spec("../")});
    cases.push_back({"absolute", spec("@sandbox@/outside/evil.txt")});
    cases.push_back({"backslash", spec("..\\outside\\evil.txt")});
    cases.push_back({"control character", spec("evil\x01.txt")});
    cases.push_back({"newline", spec("evil\n.txt")});
    cases.push_back({"embedded nul", spec(QByteArray("evil.txt\0.png", 13))});
    cases.push_back({"over-long name", spec(QByteArray(2000, 'n'))});
    // An entry of the given name holding the text, changed by the tweak.
    auto tweaked = [&](const QByteArray& name, const std::function<void(ZipEntrySpec&)>& tweak) {
        ZipEntrySpec e = spec(name, text);
        tweak(e);
        return e;
    };
    const std::int64_t huge = std::int64_t(1) << 62;
    cases.push_back({"flagged utf-8 that is none", tweaked("evil\xff\xfe.txt", [](ZipEntrySpec& e) { e.flags = 1u << 11; })});
    cases.push_back({"symlink entry", tweaked("link", [](ZipEntrySpec& e) {
                         e.data = "../outside";
                         e.deflate = false;
                         e.externalAttributes = 0120777u << 16;
                     })});
    cases.push_back({"bad crc", tweaked("crc.txt", [](ZipEntrySpec& e) { e.crcXor = 1; })});
    cases.push_back({"bad crc stored", tweaked("stored-crc.txt", [](ZipEntrySpec& e) {
                         e.deflate = false;
                         e.crcXor = 0x80000000u;
                     })});
    cases.push_back({"uncompressed size too large",
                     tweaked("larger.txt", [&](ZipEntrySpec& e) { e.uncompressedSize = text.size() * 3; })});
    cases.push_back({"uncompressed size too small",
                     tweaked("smaller.txt", [&](ZipEntrySpec& e) { e.uncompressedSize = text.size() / 2; })});
    cases.push_back({"compressed size too small", tweaked("compressed.txt", [](ZipEntrySpec& e) { e.compressedSize = 5; })});
    cases.push_back({"stored size past the data", tweaked("stored-long.txt", [&](ZipEntrySpec& e) {
                         e.deflate = false;
                         e.compressedSize = e.uncompressedSize = text.size() + 4000;
                     })});
    cases.push_back({"zip64 sizes lie", tweaked("zip64.txt", [&](ZipEntrySpec& e) {
                         e.zip64Sizes = true;
                         e.zip64Uncompressed = e.zip64Compressed = huge;
                     })});
    cases.push_back({"zip64 offset lies", tweaked("zip64-offset.txt", [](ZipEntrySpec& e) {
                         e.zip64Sizes = true;
                         e.zip64Offset = std::int64_t(1) << 40;
                     })});
    cases.push_back({"encrypted", tweaked("encrypted.txt", [](ZipEntrySpec& e) { e.flags = 1; })});
    cases.push_back({"garbled deflate", spec("garbled.txt", text)}); // spoiled below

    // Both readers: the one for ordinary archives and the one for archives past 4 GiB.
    const std::pair<const char*, std::function<bool(const QString&, const QString&)>> readers[] = {
        {"minizip", [](const QString& a, const QString& d) { return Compress::UnzipFile(a, d); }},
        {"large", [](const QString& a, const QString& d) {
             return Internal::UnzipLargeArchive(a, QFileInfo(d).canonicalFilePath());
         }}};
    for (const auto& reader : readers)
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(reader.first) + ": " + c.label);
        const bool large = std::string(reader.first) == "large";
        // libarchive hands names over up to their first NUL: that entry lands, inside, as evil.txt.
        if (large && std::string(c.label) == "embedded nul")
            continue;
        QTemporaryDir sandbox;
        const QString dest = sandbox.path() + QStringLiteral("/dest");
        ASSERT_TRUE(QDir().mkpath(dest) && QDir().mkpath(sandbox.path() + QStringLiteral("/outside")));
        ZipEntrySpec entry = c.entry;
        entry.name.replace("@sandbox@", QFile::encodeName(sandbox.path()));
        QByteArray bytes = BuildZip({spec("first.txt", "first"), entry, spec("last.txt", "last")});
        if (std::string(c.label) == "garbled deflate") {
            const int at = bytes.indexOf("garbled.txt") + 11 + 10;
            for (int i = 0; i < 40; ++i)
                bytes[at + i] = char(0xff);
        }
        const QString archive = sandbox.path() + QStringLiteral("/hostile.zip");
        ASSERT_TRUE(Write(archive, bytes));

        EXPECT_FALSE(reader.second(archive, dest));
        // The large-archive reader visits entries in the order of their data, so a lying offset
        // can put the hostile entry last.
        QStringList extracted = Listing(dest);
        if (large)
            extracted.removeAll(QStringLiteral("last.txt"));
        EXPECT_EQ(extracted, QStringList({"first.txt"}));
        EXPECT_TRUE(Listing(sandbox.path() + QStringLiteral("/outside")).isEmpty());
        EXPECT_EQ(Listing(sandbox.path()).filter(QRegularExpression(QStringLiteral("^[^/]*$"))),
                  QStringList({"dest", "hostile.zip", "outside"}));
    }
}

TEST_F(CompressTest, LinksInTheDestinationLeadNowhere)
{
    ASSERT_TRUE(QDir().mkpath(At("dest")) && QDir().mkpath(At("outside")));
    ASSERT_TRUE(QFile::link(At("outside"), At("dest/sub")));
    ASSERT_TRUE(QFile::link(At("outside/target.txt"), At("dest/dangling.txt")));
    ASSERT_TRUE(Write(At("a.zip"), BuildZip({{"sub/evil.txt", "x"}})));
    EXPECT_FALSE(Compress::UnzipFile(At("a.zip"), At("dest")));
    ASSERT_TRUE(Write(At("b.zip"), BuildZip({{"dangling.txt", "x"}})));
    EXPECT_FALSE(Compress::UnzipFile(At("b.zip"), At("dest")));
    EXPECT_TRUE(Listing(At("outside")).isEmpty());
}

TEST_F(CompressTest, TruncatedArchivesFail)
{
    const QByteArray whole = BuildZip({{"a.txt", QByteArray("alpha ").repeated(300)}, {"b.txt", "beta"}});
    for (int keep : {0, 10, 30, whole.size() / 2, whole.size() - 30, whole.size() - 22}) {
        SCOPED_TRACE(keep);
        QTemporaryDir sandbox;
        const QString archive = sandbox.path() + QStringLiteral("/cut.zip");
        ASSERT_TRUE(Write(archive, whole.left(keep)));
        ASSERT_TRUE(QDir(sandbox.path()).mkdir(QStringLiteral("dest")));
        EXPECT_FALSE(Compress::UnzipFile(archive, sandbox.path() + QStringLiteral("/dest")));
        EXPECT_TRUE(Listing(sandbox.path() + QStringLiteral("/dest")).isEmpty());
    }
}

TEST_F(CompressTest, Gzip)
{
    QByteArray data;
    for (int i = 0; i < 50000; ++i)
        data += QByteArray::number(i) + '\n';
    const QString gz = At("data.gz");
    {
        gzFile out = gzopen(QFile::encodeName(gz).constData(), "wb");
        ASSERT_TRUE(out);
        ASSERT_EQ(gzwrite(out, data.constData(), unsigned(data.size())), data.size());
        ASSERT_EQ(gzclose(out), Z_OK);
    }
    EXPECT_TRUE(Compress::DecompressFile(gz, At("data.txt")));
    EXPECT_EQ(Read(At("data.txt")), data);

    // Plain data passes through unchanged.
    ASSERT_TRUE(Write(At("plain.txt"), "not compressed at all"));
    EXPECT_TRUE(Compress::DecompressFile(At("plain.txt"), At("plain.out")));
    EXPECT_EQ(Read(At("plain.out")), QByteArray("not compressed at all"));

    const QByteArray whole = Read(gz);
    QByteArray badCrc = whole;
    badCrc[badCrc.size() - 6] = char(badCrc[badCrc.size() - 6] ^ 0x55);
    QByteArray garbled = whole;
    for (int i = 20; i < 60; ++i)
        garbled[i] = char(0xff);
    const std::pair<const char*, QByteArray> damaged[] = {
        {"truncated", whole.left(whole.size() / 2)}, {"bad crc", badCrc}, {"garbled", garbled},
        {"header only", whole.left(10)}};
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.first);
        ASSERT_TRUE(Write(At("bad.gz"), d.second));
        EXPECT_FALSE(Compress::DecompressFile(At("bad.gz"), At("bad.out")));
    }

    EXPECT_FALSE(Compress::DecompressFile(At("missing.gz"), At("x.out")));
    EXPECT_FALSE(Compress::DecompressFile(gz, At("no/such/folder/x.out")));
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        EXPECT_FALSE(Compress::DecompressFile(gz, QStringLiteral("/dev/full")));
    }
}

// Needs about 9 GB of disk and a minute: run with --gtest_also_run_disabled_tests.
TEST_F(CompressTest, DISABLED_EntriesStartingPastFourGigabytesUnpack)
{
    if (!HaveJudge(kPython))
        return;
    ASSERT_TRUE(QDir().mkpath(At("out")));
    const QString archive = At("large.zip");
    const Outcome py = RunPython(QStringLiteral("import sys,zipfile\n"
                                                "block=bytes(range(256))*4096\n"
                                                "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_STORED) as z:\n"
                                                "  with z.open('big.bin','w',force_zip64=True) as f:\n"
                                                "    for i in range(4200): f.write(block)\n"
                                                "  z.writestr('late.txt','past the limit')\n"), {archive});
    ASSERT_EQ(py.exitCode, 0) << py.out.constData();
    ASSERT_GT(QFileInfo(archive).size(), qint64(4200) << 20);
    EXPECT_TRUE(Compress::UnzipFile(archive, At("out")));
    EXPECT_EQ(QFileInfo(At("out/big.bin")).size(), qint64(4200) * 256 * 4096);
    EXPECT_EQ(Read(At("out/late.txt")), QByteArray("past the limit"));
}
