#include "tests/WorkGrowth.h"
#include "platform/pkz/Zip.h"
#include "platform/pkz/ZipDirectory.h"

#include "platform/pkz/BlockDeflate.h"
#include "tests/OutsideJudge.h"

#include "tests/EndedProcess.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quarvel::platform;
using core::memory::SharedPtr;
using core::io::IDataReadStream;
using core::io::IDataWriter;
namespace zipsvc = package::services::provider::zip;
using AssetPtr = SharedPtr<data::type::asset::v1::IAsset>;
using ResourcePtr = SharedPtr<data::type::asset::v1::IResource>;

namespace {

std::string ReadAll(const ResourcePtr& resource)
{
    auto stream = resource->openReadStream();
    if (!stream || !stream->open())
        return "<unopened>";
    const std::int64_t size = stream->seek(0, IDataReadStream::End);
    stream->seek(0, IDataReadStream::Begin);
    std::string out(size_t(size), '\0');
    const std::uint64_t got = stream->read(&out[0], out.size());
    out.resize(got);
    stream->close();
    return out;
}

bool WriteAll(const ResourcePtr& resource, const std::string& bytes)
{
    auto writer = resource->openWriteStream();
    if (!writer || !writer->open())
        return false;
    const bool ok = writer->write(bytes.data(), bytes.size()) == bytes.size();
    return writer->close() && ok;
}

ResourcePtr Create(const AssetPtr& folder, const std::wstring& name, const std::wstring& file,
                   const std::wstring& type, bool compressed)
{
    auto resource = folder->createResource(name, file, type, L"", 0);
    if (resource && !compressed) {
        auto packaged = std::dynamic_pointer_cast<package::IResource>(resource);
        auto compressor = std::dynamic_pointer_cast<package::IResource::ICompressor>(packaged->encoder(L"compressor"));
        compressor->setLevel(0);
    }
    return resource;
}

SharedPtr<package::IPackage> Open(const QString& path, std::uint32_t mode = 0)
{
    return zipsvc::Broker()->opener()->open(zipsvc::CreatePackageLocator(path.toStdWString()),
                                            zipsvc::OpenRequest(mode));
}

bool PythonAvailable() { return QFile::exists(QStringLiteral("/usr/bin/python3")); }

// Lets Python's zipfile judge the archive: names, CRCs and stored/deflated methods.
QString PythonListing(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys,zipfile\n"
                                 "z=zipfile.ZipFile(sys.argv[1])\n"
                                 "assert z.testzip() is None\n"
                                 "for i in sorted(z.infolist(), key=lambda i:i.filename):\n"
                                 "  print(i.filename, i.compress_type, i.file_size)\n"),
                  path});
    python.waitForFinished(60000);
    return python.exitCode() == 0 ? QString::fromUtf8(python.readAllStandardOutput()) : QStringLiteral("failed");
}

class PkzTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

} // namespace

TEST_F(PkzTest, WritesOpcArchiveThatOtherReadersAccept)
{
    auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    ASSERT_TRUE(package);
    ASSERT_TRUE(zipsvc::SetupPiecing(*package, zipsvc::tZIPSettings{1, 0xFFFFFFFFu}));
    auto xml = package->createFolder(L"xml");
    auto mesh = package->createFolder(L"mesh");
    ASSERT_TRUE(xml && mesh);
    ASSERT_TRUE(WriteAll(Create(xml, L"header", L"header.xml", L"application/xml", true), "<HeaderData/>\n"));
    // Bigger than the in-memory limit so the entry goes through a spool file.
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 251);
    ASSERT_TRUE(WriteAll(Create(mesh, L"node", L"node.mesh", L"application/octet-stream", false), big));
    ASSERT_TRUE(zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(path("a.zvm").toStdWString())));

    if (PythonAvailable()) {
        const QString listing = PythonListing(path("a.zvm"));
        EXPECT_TRUE(listing.contains(QStringLiteral("[Content_Types].xml 8"))) << listing.toStdString();
        EXPECT_TRUE(listing.contains(QStringLiteral("_rels/.rels 8")));
        EXPECT_TRUE(listing.contains(QStringLiteral("xml/header.xml 8 14")));
        EXPECT_TRUE(listing.contains(QStringLiteral("mesh/node.mesh 0 1048576"))) << listing.toStdString();
    } else {
        mwtest::NoteMissingJudge("/usr/bin/python3");
    }
    if (QFile::exists(QStringLiteral("/usr/bin/unzip"))) {
        QProcess unzip;
        unzip.start(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-p"), path("a.zvm"), QStringLiteral("[[]Content_Types].xml")});
        unzip.waitForFinished(60000);
        const QByteArray types = unzip.readAllStandardOutput();
        EXPECT_TRUE(types.contains("PartName=\"/xml/header.xml\" ContentType=\"application/xml\"")) << types.constData();
        EXPECT_TRUE(types.contains("PartName=\"/mesh/node.mesh\" ContentType=\"application/octet-stream\""));
    } else {
        mwtest::NoteMissingJudge("/usr/bin/unzip");
    }

    auto reopened = Open(path("a.zvm"));
    ASSERT_TRUE(reopened);
    AssetPtr folder;
    ASSERT_TRUE(reopened->findFolder(L"mesh", folder));
    auto node = folder->findResource(L"node");
    ASSERT_TRUE(node);
    EXPECT_EQ(ReadAll(node), big);
    EXPECT_EQ(data::tools::Container::get(node->metadata()->properties(), L"name"), L"node.mesh");
    ASSERT_TRUE(reopened->findFolder(L"xml", folder));
    EXPECT_EQ(ReadAll(folder->findResource(L"header")), "<HeaderData/>\n");
    EXPECT_FALSE(reopened->findFolder(L"image", folder));
}

// Parts written straight into the archive a save was begun with come out as the spooled ones
// do, beside spooled parts; the file appears only with the save.
TEST_F(PkzTest, PartsWrittenIntoABegunSaveReadBackAsSpooledOnes)
{
    auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    const auto target = zipsvc::CreatePackageLocator(path("d.zvm").toStdWString());
    ASSERT_TRUE(zipsvc::BeginSave(*package, target));
    EXPECT_FALSE(zipsvc::BeginSave(*package, target)); // one at a time
    auto mesh = package->createFolder(L"mesh");
    auto xml = package->createFolder(L"xml");
    std::string big(3 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 13 + i / 509);
    auto first = Create(mesh, L"a", L"a.mesh", L"application/octet-stream", false);
    auto second = Create(mesh, L"b", L"b.mesh", L"application/octet-stream", false);
    auto packed = Create(mesh, L"c", L"c.mesh", L"application/octet-stream", true);
    auto writer = zipsvc::WriteIntoArchive(*package, first);
    ASSERT_TRUE(writer && writer->isReady());
    EXPECT_FALSE(zipsvc::WriteIntoArchive(*package, second)); // the archive has an entry open
    EXPECT_EQ(writer->write(big.data(), big.size() / 2), big.size() / 2);
    EXPECT_EQ(writer->write(big.data() + big.size() / 2, big.size() - big.size() / 2), big.size() - big.size() / 2);
    EXPECT_EQ(ReadAll(first), "<unopened>"); // not readable before the save
    ASSERT_TRUE(writer->close());
    writer = zipsvc::WriteIntoArchive(*package, second);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->write("tail", 4), 4u);
    ASSERT_TRUE(writer->close());
    writer = zipsvc::WriteIntoArchive(*package, packed);
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->write(big.data(), big.size()), big.size());
    ASSERT_TRUE(writer->close());
    ASSERT_TRUE(WriteAll(Create(xml, L"header", L"header.xml", L"application/xml", true), "<HeaderData/>\n"));
    EXPECT_TRUE(zipsvc::ArchiveFailure(*package).empty());
    EXPECT_FALSE(QFileInfo::exists(path("d.zvm")));
    ASSERT_TRUE(zipsvc::Broker()->saver()->save(package, target)) << zipsvc::LastSaveFailure();
    EXPECT_EQ(ReadAll(first), big); // read from the saved archive now

    if (PythonAvailable()) {
        const QString listing = PythonListing(path("d.zvm"));
        EXPECT_TRUE(listing.contains(QStringLiteral("[Content_Types].xml 8"))) << listing.toStdString();
        EXPECT_TRUE(listing.contains(QStringLiteral("mesh/a.mesh 0 3145728"))) << listing.toStdString();
        EXPECT_TRUE(listing.contains(QStringLiteral("mesh/b.mesh 0 4"))) << listing.toStdString();
        EXPECT_TRUE(listing.contains(QStringLiteral("mesh/c.mesh 8 3145728"))) << listing.toStdString();
        EXPECT_TRUE(listing.contains(QStringLiteral("xml/header.xml 8 14"))) << listing.toStdString();
    } else {
        mwtest::NoteMissingJudge("/usr/bin/python3");
    }
    auto reopened = Open(path("d.zvm"));
    ASSERT_TRUE(reopened);
    AssetPtr folder;
    ASSERT_TRUE(reopened->findFolder(L"mesh", folder));
    EXPECT_EQ(ReadAll(folder->findResource(L"a")), big);
    EXPECT_EQ(ReadAll(folder->findResource(L"b")), "tail");
    EXPECT_EQ(ReadAll(folder->findResource(L"c")), big);
    // Nothing is left beside the package.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"d.zvm"}));
}

#ifdef MW_TEST_AIDS
// An archive made durable while its parts are still written, and one given up after that,
// leave the same files as without: the saved one whole, the given-up one nowhere.
TEST_F(PkzTest, ArchiveFlushedWhileWrittenSavesWholeOrLeavesNothing)
{
    zipsvc::FlushArchivesEvery(64 << 10);
    struct Restore {
        ~Restore() { zipsvc::FlushArchivesEvery(0); }
    } restore;
    std::string big(3 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 1021);
    const auto writeInto = [&](const SharedPtr<package::IPackage>& package, const QString& name) {
        const auto target = zipsvc::CreatePackageLocator(path(name.toUtf8().constData()).toStdWString());
        if (!zipsvc::BeginSave(*package, target))
            return target;
        auto part = Create(package->createFolder(L"mesh"), L"a", L"a.mesh", L"application/octet-stream", false);
        auto writer = zipsvc::WriteIntoArchive(*package, part);
        EXPECT_TRUE(writer && writer->isReady());
        for (size_t at = 0; writer && at < big.size(); at += 48 << 10) {
            const size_t count = std::min<size_t>(48 << 10, big.size() - at);
            EXPECT_EQ(writer->write(big.data() + at, count), count);
        }
        EXPECT_TRUE(writer && writer->close());
        return target;
    };

    const std::uint64_t before = zipsvc::ArchiveFlushes();
    auto saved = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    const auto target = writeInto(saved, QStringLiteral("f.zvm"));
    ASSERT_TRUE(zipsvc::Broker()->saver()->save(saved, target)) << zipsvc::LastSaveFailure();
    EXPECT_GT(zipsvc::ArchiveFlushes(), before);
    auto reopened = Open(path("f.zvm"));
    ASSERT_TRUE(reopened);
    AssetPtr folder;
    ASSERT_TRUE(reopened->findFolder(L"mesh", folder));
    EXPECT_EQ(ReadAll(folder->findResource(L"a")), big);

    const std::uint64_t saves = zipsvc::ArchiveFlushes();
    {
        auto givenUp = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
        writeInto(givenUp, QStringLiteral("g.zvm"));
    }
    EXPECT_GT(zipsvc::ArchiveFlushes(), saves);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"f.zvm"}));
}
#endif

// A begun save whose parts were changed afterwards, or finished for another file, fails and
// leaves the old file and no staging file behind.
TEST_F(PkzTest, BegunSaveFailsWhenItsPartsChangedOrTheTargetDiffers)
{
    auto old = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    ASSERT_TRUE(WriteAll(Create(old->createFolder(L"xml"), L"header", L"header.xml", L"application/xml", true), "old"));
    const auto target = zipsvc::CreatePackageLocator(path("e.zvm").toStdWString());
    ASSERT_TRUE(zipsvc::Broker()->saver()->save(old, target));
    QFile file(path("e.zvm"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    enum Change { Removed, Rewritten, OtherTarget };
    for (Change change : {Removed, Rewritten, OtherTarget}) {
        auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
        ASSERT_TRUE(zipsvc::BeginSave(*package, target));
        auto mesh = package->createFolder(L"mesh");
        auto part = Create(mesh, L"a", L"a.mesh", L"application/octet-stream", false);
        auto writer = zipsvc::WriteIntoArchive(*package, part);
        ASSERT_TRUE(writer);
        ASSERT_EQ(writer->write("bytes", 5), 5u);
        ASSERT_TRUE(writer->close());
        auto saveTo = target;
        if (change == Removed)
            ASSERT_TRUE(mesh->removeResource(L"a"));
        else if (change == Rewritten)
            ASSERT_TRUE(WriteAll(part, "other"));
        else
            saveTo = zipsvc::CreatePackageLocator(path("f.zvm").toStdWString());
        EXPECT_FALSE(zipsvc::Broker()->saver()->save(package, saveTo)) << int(change);
        EXPECT_NE(zipsvc::LastSaveFailure().find("part 'mesh/a.mesh'"), std::string::npos)
            << int(change) << " " << zipsvc::LastSaveFailure();
        package.reset();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before) << int(change);
        file.close();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"e.zvm"})) << int(change);
    }
}

TEST_F(PkzTest, UpdateInPlaceKeepsUntouchedEntriesAndReplacesRewrittenOnes)
{
    auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    auto image = package->createFolder(L"image");
    WriteAll(Create(image, L"thumbnail", L"thumbnail.png", L"image/png", false), "PNGDATA");
    WriteAll(Create(image, L"Brick", L"Brick.JPG", L"image/JPG", true), std::string(5000, 'b'));
    ASSERT_TRUE(zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(path("u.zvm").toStdWString())));

    auto update = Open(path("u.zvm"), 9);
    ASSERT_TRUE(update);
    AssetPtr folder;
    ASSERT_TRUE(update->findFolder(L"image", folder));
    ASSERT_TRUE(folder->removeResource(L"thumbnail"));
    WriteAll(Create(folder, L"thumbnail", L"thumbnail.png", L"image/png", false), "NEWPNG");
    ASSERT_TRUE(zipsvc::Broker()->saver()->save(update));
    // The package stays usable after saving and reads the new archive, also when saved again.
    EXPECT_EQ(ReadAll(folder->findResource(L"thumbnail")), "NEWPNG");
    EXPECT_EQ(ReadAll(folder->findResource(L"Brick")), std::string(5000, 'b'));
    ASSERT_TRUE(zipsvc::Broker()->saver()->save(update));
    EXPECT_EQ(ReadAll(folder->findResource(L"thumbnail")), "NEWPNG");

    auto check = Open(path("u.zvm"));
    ASSERT_TRUE(check->findFolder(L"image", folder));
    EXPECT_EQ(ReadAll(folder->findResource(L"thumbnail")), "NEWPNG");
    EXPECT_EQ(ReadAll(folder->findResource(L"Brick")), std::string(5000, 'b'));
    int count = 0;
    for (auto it = folder->resources(); it->valid(); it->next())
        ++count;
    EXPECT_EQ(count, 2);
}

TEST_F(PkzTest, ReadStreamSeeksReadsAndReportsItsEnd)
{
    auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    auto folder = package->createFolder(L"f");
    WriteAll(Create(folder, L"d", L"d.bin", L"application/binary-stream", true), "0123456789");
    ASSERT_TRUE(zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(path("s.zvm").toStdWString())));
    auto reopened = Open(path("s.zvm"));
    AssetPtr found;
    ASSERT_TRUE(reopened->findFolder(L"f", found));
    auto stream = found->findResource(L"d")->openReadStream();
    ASSERT_TRUE(stream->open());
    EXPECT_TRUE(stream->isReady());
    EXPECT_EQ(stream->seek(0, IDataReadStream::End), 10);
    EXPECT_FALSE(stream->isReady());
    EXPECT_EQ(stream->seek(4, IDataReadStream::Begin), 4);
    char buffer[16] = {};
    EXPECT_EQ(stream->read(buffer, 3), 3u);
    EXPECT_STREQ(buffer, "456");
    EXPECT_EQ(stream->seek(1, IDataReadStream::Begin), 1); // backwards: decoding restarts
    EXPECT_EQ(stream->read(buffer, 16), 9u);
    EXPECT_EQ(std::string(buffer, 9), "123456789");
    EXPECT_FALSE(stream->isReady());
    EXPECT_EQ(stream->seek(11, IDataReadStream::Begin), -1);
    EXPECT_TRUE(stream->close());
}

// Entries smaller and larger than the archive's read-ahead, side by side, stored and deflated,
// read whole, in small steps and after seeking back: every byte as written.
TEST_F(PkzTest, EntriesOfEverySizeAroundTheReadAheadReadBackWhole)
{
    const std::size_t sizes[] = {1, 3, 65535, 65536, 65537, 131077, 300000, 2};
    std::vector<std::string> bytes;
    std::uint32_t seed = 7;
    auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    auto folder = package->createFolder(L"f");
    for (std::size_t i = 0; i < 2 * std::size(sizes); ++i) {
        std::string data(sizes[i % std::size(sizes)], '\0');
        for (char& c : data) c = char((seed = seed * 1103515245u + 12345u) >> 24); // incompressible
        if (i % 3 == 0) data.replace(0, data.size() / 2, data.size() / 2, 'z');   // partly compressible
        const std::wstring name = L"e" + std::to_wstring(i);
        ASSERT_TRUE(WriteAll(Create(folder, name, name + L".bin", L"application/binary-stream", i >= std::size(sizes)), data));
        bytes.push_back(data);
    }
    ASSERT_TRUE(zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(path("sizes.zvm").toStdWString())));
    auto reopened = Open(path("sizes.zvm"));
    ASSERT_TRUE(reopened);
    AssetPtr found;
    ASSERT_TRUE(reopened->findFolder(L"f", found));
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            SCOPED_TRACE(i);
            auto resource = found->findResource(L"e" + std::to_wstring(i));
            ASSERT_TRUE(resource);
            EXPECT_TRUE(ReadAll(resource) == bytes[i]);
            auto stream = resource->openReadStream();
            ASSERT_TRUE(stream->open());
            std::string stepped;
            char step[4093];
            for (std::uint64_t got; (got = stream->read(step, sizeof step)) > 0;) stepped.append(step, std::size_t(got));
            EXPECT_TRUE(stepped == bytes[i]);
            const std::size_t back = bytes[i].size() / 3;
            ASSERT_EQ(stream->seek(std::int64_t(back), IDataReadStream::Begin), std::int64_t(back));
            std::string tail(bytes[i].size() - back, '\0');
            tail.resize(std::size_t(stream->read(&tail[0], tail.size())));
            EXPECT_TRUE(tail == bytes[i].substr(back));
            stream->close();
        }
    }
}

TEST_F(PkzTest, RefusesUnsafeNamesWhenWriting)
{
    auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    auto folder = package->createFolder(L"image");
    for (const wchar_t* bad : {L"", L"..", L".", L"a/b", L"a\\b", L"../x.png", L"/etc/passwd"}) {
        EXPECT_FALSE(package->createFolder(bad)) << std::wstring(bad).size();
        EXPECT_FALSE(folder->createResource(L"t", bad, L"image/png", L"", 0));
    }
    EXPECT_FALSE(folder->createResource(L"t", std::wstring(L"a\0b", 3), L"image/png", L"", 0));
    ASSERT_TRUE(folder->createResource(L"t", L"t.png", L"image/png", L"", 0));
    EXPECT_FALSE(folder->createResource(L"t", L"u.png", L"image/png", L"", 0));  // name taken
    EXPECT_FALSE(folder->createResource(L"u", L"t.png", L"image/png", L"", 0));  // file name taken
    auto readOnly = zipsvc::Broker()->saver();
    EXPECT_FALSE(readOnly->save(package)); // never saved: nowhere to save in place
}

TEST_F(PkzTest, ReadOnlyPackageCannotChangeOrSave)
{
    auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    WriteAll(Create(package->createFolder(L"xml"), L"a", L"a.xml", L"application/xml", true), "x");
    ASSERT_TRUE(zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(path("r.zvm").toStdWString())));
    auto reader = Open(path("r.zvm"), 0);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->isReadOnly());
    EXPECT_FALSE(reader->createFolder(L"image"));
    AssetPtr folder;
    ASSERT_TRUE(reader->findFolder(L"xml", folder));
    EXPECT_FALSE(folder->removeResource(L"a"));
    EXPECT_FALSE(zipsvc::Broker()->saver()->save(reader));
}

TEST_F(PkzTest, FailedSaveLeavesTheOldFileWhole)
{
    auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    WriteAll(Create(package->createFolder(L"xml"), L"a", L"a.xml", L"application/xml", true), "first");
    ASSERT_TRUE(zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(path("k.zvm").toStdWString())));
    QFile original(path("k.zvm"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    // No staging file can be made beside the target: the save fails and the target stays as it was.
    auto update = Open(path("k.zvm"), 9);
    AssetPtr folder;
    ASSERT_TRUE(update->findFolder(L"xml", folder));
    auto writer = folder->findResource(L"a")->openWriteStream();
    writer->open();
    writer->write("second", 6);
    writer->close();
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner); // no room for a staging file
    const bool saved = zipsvc::Broker()->saver()->save(update);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (::geteuid() != 0) {
        EXPECT_FALSE(saved);
    }
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    if (!saved) {
        EXPECT_EQ(original.readAll(), before);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(PkzTest, ZipTestTellsArchivesFromOtherFiles)
{
    auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    ASSERT_TRUE(zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(path("z.zvm").toStdWString())));
    QFile other(path("other.zvm"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("^24MVZ\0\0 not a zip at all, just bytes", 38);
    other.close();
    auto check = [](const QString& file) {
        auto stream = std::make_shared<core::io::FileDataReadStream>(file.toStdWString(), 4096);
        return zip64::IZipArchive::CreateZipArchive(stream, true)->isValid();
    };
    EXPECT_TRUE(check(path("z.zvm")));
    EXPECT_FALSE(check(path("other.zvm")));
    EXPECT_FALSE(check(path("missing.zvm")));
    EXPECT_FALSE(Open(path("other.zvm")));
    EXPECT_FALSE(Open(path("missing.zvm")));
}

namespace {
// Builds a hostile archive with Python's zipfile; "patch" rewrites the declared size of the first entry.
bool MakeHostile(const QString& file, const QString& entryName, bool patchSize)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys,zipfile,struct\n"
                                 "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                                 "z.writestr(sys.argv[2], b'x'*100)\n"
                                 "if sys.argv[2]=='dup': z.writestr('dup', b'y')\n"
                                 "z.close()\n"
                                 "if sys.argv[3]=='1':\n"
                                 "  b=bytearray(open(sys.argv[1],'rb').read())\n"
                                 "  c=b.find(b'PK\\x01\\x02')\n"
                                 "  b[c+24:c+28]=struct.pack('<I',0x7fffffff)\n"
                                 "  open(sys.argv[1],'wb').write(b)\n"),
                  file, entryName, patchSize ? QStringLiteral("1") : QStringLiteral("0")});
    python.waitForFinished(60000);
    return python.exitCode() == 0;
}
}

TEST_F(PkzTest, HostileArchivesAreRefused)
{
    if (!PythonAvailable())
        MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3 missing");
    struct Case { const char* name; bool patch; };
    const Case cases[] = {{"../evil.xml", false}, {"/abs/evil.xml", false}, {"xml\\evil.xml", false},
                          {"xml/../../evil.xml", false}, {"C:/evil.xml", false}, {"dup", false},
                          {"xml/bomb.xml", true}};
    for (const Case& c : cases) {
        const QString file = path("hostile.zvm");
        QFile::remove(file);
        ASSERT_TRUE(MakeHostile(file, QString::fromUtf8(c.name), c.patch)) << c.name;
        EXPECT_FALSE(Open(file)) << c.name;
    }
    ASSERT_TRUE(MakeHostile(path("fine.zvm"), QStringLiteral("xml/fine.xml"), false));
    auto fine = Open(path("fine.zvm"));
    ASSERT_TRUE(fine);
    AssetPtr folder;
    ASSERT_TRUE(fine->findFolder(L"xml", folder));
    EXPECT_EQ(ReadAll(folder->findResource(L"fine")), std::string(100, 'x'));
}

// Writes over 4 GiB of stored entries; run by hand with --gtest_also_run_disabled_tests.
TEST_F(PkzTest, DISABLED_ArchivesPastFourGigabytes)
{
    const std::uint64_t entrySize = std::uint64_t(1) << 30;
    const int entries = 5;
    auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    auto mesh = package->createFolder(L"mesh");
    std::vector<char> chunk(1 << 20);
    for (int e = 0; e < entries; ++e) {
        auto resource = Create(mesh, L"m" + std::to_wstring(e), L"m" + std::to_wstring(e) + L".mesh",
                               L"application/octet-stream", false);
        auto writer = resource->openWriteStream();
        ASSERT_TRUE(writer->open());
        for (std::uint64_t done = 0; done < entrySize; done += chunk.size()) {
            std::memset(chunk.data(), char('a' + e), chunk.size());
            std::memcpy(chunk.data(), &done, sizeof(done));
            ASSERT_EQ(writer->write(chunk.data(), chunk.size()), chunk.size());
        }
        ASSERT_TRUE(writer->close());
    }
    const QString big = qEnvironmentVariableIsSet("PKZ_BIG_FILE") ? qEnvironmentVariable("PKZ_BIG_FILE") : path("big.zvm");
    ASSERT_TRUE(zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(big.toStdWString())));
    EXPECT_GT(QFileInfo(big).size(), qint64(entries) * qint64(entrySize));
    auto reopened = Open(big);
    ASSERT_TRUE(reopened);
    AssetPtr folder;
    ASSERT_TRUE(reopened->findFolder(L"mesh", folder));
    auto stream = folder->findResource(L"m4")->openReadStream();
    ASSERT_TRUE(stream->open());
    EXPECT_EQ(stream->seek(0, IDataReadStream::End), std::int64_t(entrySize));
    ASSERT_EQ(stream->seek(std::int64_t(entrySize) - 8, IDataReadStream::Begin), std::int64_t(entrySize) - 8);
    char tail[8];
    ASSERT_EQ(stream->read(tail, 8), 8u);
    EXPECT_EQ(tail[7], 'e');
    EXPECT_TRUE(stream->close());
    if (PythonAvailable()) {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QStringLiteral("import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
                                                           "print(len(z.infolist()), z.getinfo('mesh/m4.mesh').header_offset)"),
                      big});
        python.waitForFinished(600000);
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
        const QStringList parts = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char(' '));
        ASSERT_EQ(parts.size(), 2);
        EXPECT_GT(parts[1].trimmed().toLongLong(), 0xFFFFFFFFll); // the last entry starts past 4 GiB
    } else {
        mwtest::NoteMissingJudge("/usr/bin/python3");
    }
}

TEST_F(PkzTest, ArchivesOfManyEntriesOpenInLinearTime)
{
    if (!PythonAvailable())
        MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3 missing");
    // One folder of many small entries, and many folders of one entry each: 15,000 and 5,000,
    // then four times as many. The time to open grows in proportion.
    QString files[5];
    for (int scale : {1, 4}) {
        files[scale] = path(scale == 1 ? "many1.zvm" : "many4.zvm");
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys,zipfile\n"
                                     "n=int(sys.argv[2])\n"
                                     "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_STORED)\n"
                                     "for i in range(15000*n): z.writestr('image/x%d.png' % i, b'p')\n"
                                     "for i in range(5000*n): z.writestr('f%d/y.xml' % i, b'q')\n"
                                     "z.close()\n"),
                      files[scale], QString::number(scale)});
        ASSERT_TRUE(python.waitForFinished(120000));
        ASSERT_EQ(python.exitCode(), 0);
    }
    auto open = [&](int scale) {
        auto package = Open(files[scale]);
        ASSERT_TRUE(package);
        AssetPtr images, last;
        ASSERT_TRUE(package->findFolder(L"image", images));
        EXPECT_EQ(ReadAll(images->findResource(L"x" + std::to_wstring(15000 * scale - 1))), "p");
        ASSERT_TRUE(package->findFolder(L"f" + std::to_wstring(5000 * scale - 1), last));
        EXPECT_EQ(ReadAll(last->findResource(L"y")), "q");
    };
    EXPECT_LT(mwtest::FourfoldGrowth(open), mwtest::kLinearGrowth);
}

namespace {

std::string EntryText(const std::string& tag, int i)
{
    return tag + " entry " + std::to_string(i) + ":" + std::string(std::size_t(40 + i % 97), char('a' + i % 26));
}

// A package of `count` entries data/e<i>, deflated and stored in turn unless all are stored.
bool WriteEntries(const QString& file, const std::string& tag, int count, bool allStored = false)
{
    auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    auto folder = package->createFolder(L"data");
    for (int i = 0; i < count; ++i) {
        const std::wstring name = L"e" + std::to_wstring(i);
        if (!WriteAll(Create(folder, name, name + L".bin", L"application/octet-stream", !allStored && i % 2 == 0),
                      EntryText(tag, i)))
            return false;
    }
    return zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(file.toStdWString()));
}

ResourcePtr Entry(const SharedPtr<package::IPackage>& package, int i)
{
    AssetPtr folder;
    if (!package || !package->findFolder(L"data", folder))
        return nullptr;
    return folder->findResource(L"e" + std::to_wstring(i));
}

// The whole entry, or a note of how reading it failed (the checksum is checked on closing).
std::string ReadChecked(const ResourcePtr& resource)
{
    if (!resource)
        return "<missing>";
    auto stream = resource->openReadStream();
    if (!stream || !stream->open())
        return "<unopened>";
    std::string out(1 << 16, '\0');
    out.resize(std::size_t(stream->read(&out[0], out.size())));
    return stream->close() ? out : "<failed>";
}

// Reads an entry until a read opens no archive, the package keeping an open one for later
// readers; which happens once the file's last change lies far enough back for a further change
// to show in its times.
bool ReadUntilKept(const ResourcePtr& resource)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const std::uint64_t before = pkzdetail::ArchiveOpens();
        ReadChecked(resource);
        if (pkzdetail::ArchiveOpens() == before)
            return true;
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

TEST_F(PkzTest, EveryEntryOfAPackageOfManyEntriesReadsBack)
{
    // Reopening the archive for every entry made this quadratic: minutes, where it now takes
    // a fraction of a second.
    const int count = 3000;
    const QString file = path("entries.zvm");
    ASSERT_TRUE(WriteEntries(file, "many", count));
    auto package = Open(file);
    ASSERT_TRUE(package);
    ASSERT_TRUE(ReadUntilKept(Entry(package, 0)));
    const std::uint64_t opens = pkzdetail::ArchiveOpens();
    AssetPtr folder;
    ASSERT_TRUE(package->findFolder(L"data", folder));
    int read = 0;
    for (auto it = folder->resources(); it->valid(); it->next(), ++read)
        ASSERT_EQ(ReadChecked(it->current()), EntryText("many", read)) << read;
    EXPECT_EQ(read, count);
    EXPECT_EQ(pkzdetail::ArchiveOpens(), opens); // every entry through the archive opened before
    if (PythonAvailable()) {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
                                     "print(z.read('data/e2999.bin').decode())"),
                      file});
        python.waitForFinished(60000);
        EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed().toStdString(), EntryText("many", 2999));
    } else {
        mwtest::NoteMissingJudge("/usr/bin/python3");
    }
}

TEST_F(PkzTest, PackagesReadTogetherKeepTheirOwnOpenArchives)
{
    // Loaders read several packages at once; however many, each package reads all its entries
    // through the archive it opened.
    const int packages = 10, count = 300;
    std::vector<SharedPtr<package::IPackage>> open;
    const std::uint64_t beforeOpening = pkzdetail::ArchiveOpens();
    for (int p = 0; p < packages; ++p) {
        const QString file = dir.filePath(QStringLiteral("together%1.zvm").arg(p));
        ASSERT_TRUE(WriteEntries(file, "p" + std::to_string(p), count));
        open.push_back(Open(file));
        ASSERT_TRUE(open.back());
    }
    for (const auto& package : open)
        ASSERT_TRUE(ReadUntilKept(Entry(package, 0)));
    const std::uint64_t opens = pkzdetail::ArchiveOpens();
    EXPECT_GE(opens - beforeOpening, std::uint64_t(packages));
    for (int i = 0; i < count; ++i)
        for (int p = 0; p < packages; ++p)
            ASSERT_EQ(ReadChecked(Entry(open[std::size_t(p)], i)), EntryText("p" + std::to_string(p), i)) << p << " " << i;
    EXPECT_EQ(pkzdetail::ArchiveOpens(), opens);
}

TEST_F(PkzTest, EachOpenPackageHoldsOneFileHoweverOftenItIsRead)
{
    // A package reads through the one file it opened: kept handles and readers never open
    // another, and the file goes with the package.
    const int packages = 100;
    std::vector<SharedPtr<package::IPackage>> open;
    for (int p = 0; p < packages; ++p) {
        const QString file = dir.filePath(QStringLiteral("alive%1.zvm").arg(p));
        ASSERT_TRUE(WriteEntries(file, "a" + std::to_string(p), 2));
        open.push_back(Open(file));
        ASSERT_TRUE(open.back());
    }
    auto filesOpenInDir = [&] {
        int count = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
            if (QFileInfo(fds.filePath(fd)).symLinkTarget().startsWith(dir.path()))
                ++count;
        return count;
    };
    // The first round reads files just written; the later ones once the files have settled and
    // handles are kept (the first package's at least: all together keep only so many).
    for (int round = 0; round < 8; ++round) {
        if (round == 1)
            ASSERT_TRUE(ReadUntilKept(Entry(open.front(), 1)));
        for (int p = 0; p < packages; ++p)
            ASSERT_EQ(ReadChecked(Entry(open[std::size_t(p)], 1)), EntryText("a" + std::to_string(p), 1)) << p;
    }
    EXPECT_EQ(filesOpenInDir(), packages);
    open.clear();
    EXPECT_EQ(filesOpenInDir(), 0);
}

TEST_F(PkzTest, PackageReplacedOnDiskIsReadWithItsNewContent)
{
    // The new archive has the same size, names and layout as the old one, so only the file's
    // identity and times tell them apart; in place, the modification time is even put back.
    // A package opened before a file was renamed over its path goes on reading its own file.
    const int count = 20;
    const QString other = path("other.zvm");
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "rewritten in place" : "replaced by rename");
        const QString file = path(inPlace ? "inplace.zvm" : "renamed.zvm");
        ASSERT_TRUE(WriteEntries(file, "first", count, true));
        ASSERT_TRUE(WriteEntries(other, "other", count, true));
        ASSERT_EQ(QFileInfo(file).size(), QFileInfo(other).size());
        auto old = Open(file, 1); // changeable, so that a save from it is tried
        ASSERT_EQ(ReadChecked(Entry(old, 7)), EntryText("first", 7));
        ASSERT_TRUE(ReadUntilKept(Entry(old, 7)));

        struct stat before;
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
        if (inPlace) {
            QFile source(other), target(file);
            ASSERT_TRUE(source.open(QIODevice::ReadOnly) && target.open(QIODevice::ReadWrite));
            const QByteArray bytes = source.readAll();
            ASSERT_EQ(target.write(bytes), bytes.size());
            target.close();
            const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
        } else {
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
        }
        struct stat after;
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, inPlace);

        auto renewed = Open(file);
        ASSERT_TRUE(renewed);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(ReadChecked(Entry(renewed, i)), EntryText("other", i)) << i;
        const QString copy = path(inPlace ? "copy-inplace.zvm" : "copy-renamed.zvm");
        const bool saved = zipsvc::Broker()->saver()->save(old, zipsvc::CreatePackageLocator(copy.toStdWString()));
        if (inPlace) {
            // The package opened before names the old entries: the new bytes are neither read
            // for them nor copied into a package saved from it.
            EXPECT_EQ(ReadAll(Entry(old, 7)), "<unopened>");
            EXPECT_FALSE(saved);
            EXPECT_FALSE(QFileInfo::exists(copy));
        } else {
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(ReadChecked(Entry(old, i)), EntryText("first", i)) << i;
            EXPECT_TRUE(saved);
            auto copied = Open(copy);
            ASSERT_TRUE(copied);
            EXPECT_EQ(ReadChecked(Entry(copied, 3)), EntryText("first", 3));
        }
    }
}

TEST_F(PkzTest, ReadersOnSeveralThreadsReadTheirOwnEntries)
{
    const int count = 400;
    const QString file = path("threads.zvm");
    ASSERT_TRUE(WriteEntries(file, "shared", count));
    auto package = Open(file);
    ASSERT_TRUE(package);
    ASSERT_TRUE(ReadUntilKept(Entry(package, 0)));
    const std::uint64_t opens = pkzdetail::ArchiveOpens();
    const int threads = 8;
    std::atomic<int> wrong{0}, done{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t]() {
            for (int round = 0; round < 3; ++round) {
                // Two readers open at once on each thread, read in turn, on entries of their own.
                for (int i = t; i + threads < count; i += 2 * threads) {
                    auto first = Entry(package, i)->openReadStream();
                    auto second = Entry(package, i + threads)->openReadStream();
                    std::string a(1024, '\0'), b(1024, '\0');
                    if (!first->open() || !second->open()) {
                        ++wrong;
                        continue;
                    }
                    const std::uint64_t head = first->read(&a[0], 5);
                    b.resize(std::size_t(second->read(&b[0], b.size())));
                    a.resize(std::size_t(head + first->read(&a[std::size_t(head)], a.size() - head)));
                    const bool closed = first->close() && second->close();
                    if (!closed || a != EntryText("shared", i) || b != EntryText("shared", i + threads))
                        ++wrong;
                    done += 2;
                }
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(done.load(), count);
    // At most one more open archive for each reader open at the same time, however many entries.
    EXPECT_LE(pkzdetail::ArchiveOpens() - opens, std::uint64_t(2 * threads));
}

TEST_F(PkzTest, DamagedEntryFailsEveryTimeAndLeavesTheOthersReadable)
{
    const QString file = path("damaged.zvm");
    ASSERT_TRUE(WriteEntries(file, "sound", 4, true));
    {
        QFile archive(file);
        ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
        QByteArray bytes = archive.readAll();
        const int at = bytes.indexOf(QByteArray::fromStdString(EntryText("sound", 1)));
        ASSERT_GE(at, 0);
        bytes[at + 20] = char(bytes[at + 20] ^ 0x55); // a stored byte: only the checksum shows it
        archive.seek(0);
        ASSERT_EQ(archive.write(bytes), bytes.size());
    }
    auto package = Open(file);
    ASSERT_TRUE(package);
    ASSERT_TRUE(ReadUntilKept(Entry(package, 0)));
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(ReadChecked(Entry(package, 1)), "<failed>") << pass;
        for (int i : {0, 2, 3})
            EXPECT_EQ(ReadChecked(Entry(package, i)), EntryText("sound", i)) << pass << " " << i;
    }
}

namespace {

mode_t ModeOf(const QString& file)
{
    struct stat info;
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? (info.st_mode & 07777) : mode_t(-1);
}

} // namespace

// A new package follows the umask; a saved package keeps the mode of the file it replaces.
TEST_F(PkzTest, SavedPackagesFollowTheUmaskAndKeepTheReplacedMode)
{
    struct Case {
        mode_t umask;
        mode_t existing; // 0: no file yet
        mode_t expected;
    };
    const Case cases[] = {{022, 0, 0644}, {077, 0, 0600}, {002, 0, 0664}, {077, 0644, 0644}, {022, 0640, 0640}};
    int n = 0;
    for (const Case& c : cases) {
        const QString target = dir.filePath(QStringLiteral("m%1.zvm").arg(n++));
        auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
        WriteAll(Create(package->createFolder(L"xml"), L"a", L"a.xml", L"application/xml", true), "first");
        if (c.existing) {
            ASSERT_TRUE(zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(target.toStdWString())));
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.existing), 0);
        }
        const mode_t old = ::umask(c.umask);
        const bool saved = zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(target.toStdWString()));
        ::umask(old);
        ASSERT_TRUE(saved);
        EXPECT_EQ(ModeOf(target), c.expected) << std::oct << "umask " << c.umask << " existing " << c.existing;
        EXPECT_TRUE(Open(target));
    }
}

// Staging files and spools a killed process left are removed by the next save; a live
// process's, and those of other names, stay.
TEST_F(PkzTest, SaveRemovesStagingFilesOfEndedProcessesOnly)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString dead = QString::number(mwtest::EndedProcess());
    const QString live = QString::number(::getppid());
    const QStringList stale = {dir.filePath(".pkz-save-" + dead + "-a1b2c3"), temp.filePath("pkz-spool-" + dead + "-q9w8e7"),
                               dir.filePath(".pkz-save-OLDONE")};
    const QStringList kept = {dir.filePath(".pkz-save-" + live + "-z1x2c3"), temp.filePath("pkz-spool-" + live + "-r5t6y7"),
                              dir.filePath(".pkz-save-NEWONE"), dir.filePath("pkz-save-" + dead + "-mine"),
                              temp.filePath("other-" + dead + "-file")};
    for (const QString& file : stale + kept) {
        QFile planted(file);
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("partial");
    }
    // A name without a process id counts as stale once it is older than a day.
    const QByteArray old = QFile::encodeName(dir.filePath(".pkz-save-OLDONE"));
    struct timespec times[2] = {{::time(nullptr) - 2 * 24 * 3600, 0}, {::time(nullptr) - 2 * 24 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.constData(), times, 0), 0);

    auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    WriteAll(Create(package->createFolder(L"xml"), L"a", L"a.xml", L"application/xml", true), "first");
    const bool saved = zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(path("s.zvm").toStdWString()));
    if (oldTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
    ASSERT_TRUE(saved);
    for (const QString& file : stale)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    for (const QString& file : kept)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(Open(path("s.zvm")));
}

// A save never replaces what is not a file: a FIFO (or a link to one) and, as root, a device
// node stay, and the failure names the target and what it is. The staging folders a killed
// converter left in the target's folder go with the save.
TEST_F(PkzTest, SaveRefusesTargetsThatAreNotFilesAndRemovesConverterStaging)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.zvm")).constData(), 0644), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(path("fifo.zvm")).constData(), QFile::encodeName(path("link.zvm")).constData()), 0);
    std::vector<std::pair<QString, std::string>> targets = {{path("fifo.zvm"), "a FIFO"}, {path("link.zvm"), "a FIFO"}};
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod(QFile::encodeName(path("null.zvm")).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
        targets.push_back({path("null.zvm"), "a character device"});
    }
    for (const auto& target : targets) {
        struct stat before;
        ASSERT_EQ(::stat(QFile::encodeName(target.first).constData(), &before), 0);
        auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
        WriteAll(Create(package->createFolder(L"xml"), L"a", L"a.xml", L"application/xml", true), "first");
        EXPECT_FALSE(zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(target.first.toStdWString())));
        const std::string why = zipsvc::LastSaveFailure();
        EXPECT_NE(why.find(QFileInfo(target.first).fileName().toStdString()), std::string::npos) << why;
        EXPECT_NE(why.find("is " + target.second + ", not a regular file"), std::string::npos) << why;
        struct stat after;
        ASSERT_EQ(::stat(QFile::encodeName(target.first).constData(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << target.first.toStdString();
    }
    EXPECT_TRUE(QFileInfo(path("link.zvm")).isSymLink());

    const QString dead = dir.filePath(".ZVMConverter-" + QString::number(mwtest::EndedProcess()) + "-a1b2c3");
    const QString live = dir.filePath(".ZVMConverter-" + QString::number(::getpid()) + "-z1x2c3");
    ASSERT_TRUE(QDir().mkdir(dead) && QDir().mkdir(live));
    auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
    WriteAll(Create(package->createFolder(L"xml"), L"a", L"a.xml", L"application/xml", true), "first");
    ASSERT_TRUE(zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(path("s.zvm").toStdWString())));
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(live));
}

namespace {

// 16 KiB of noise repeated with a few changes: it compresses well only where the repeats
// reach back across block boundaries.
std::string Patterned(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = i >= 16384 && i % 997 != 0 ? bytes[i - 16384] : char(state >> 24);
    }
    return bytes;
}

// Inflates a raw deflate stream that must end exactly at its last byte.
bool Inflate(const std::string& compressed, std::string& out)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = uInt(compressed.size());
    std::vector<char> buffer(1 << 16);
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = uInt(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - stream.avail_out);
    }
    const bool ended = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return ended;
}

} // namespace

TEST(BlockDeflate, BlocksJoinIntoOneStreamOfTheSameBytesAtEveryBoundary)
{
    const std::size_t block = 64 * 1024;
    for (const std::size_t size : {std::size_t(0), std::size_t(1), block - 1, block, block + 1, 5 * block + 7}) {
        SCOPED_TRACE(size);
        const std::string input = Patterned(size);
        std::size_t at = 0;
        std::string compressed;
        std::uint32_t crc = 0;
        ASSERT_TRUE(pkzdetail::DeflateInBlocks(
            size, 6,
            [&](char* buffer, std::uint64_t count) {
                std::memcpy(buffer, input.data() + at, count);
                at += count;
                return count;
            },
            [&](const char* data, std::uint64_t count) {
                compressed.append(data, count);
                return true;
            },
            crc, 3, block));
        std::string output;
        ASSERT_TRUE(Inflate(compressed, output));
        EXPECT_TRUE(output == input);
        EXPECT_EQ(crc, std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(input.data()), uInt(input.size()))));
        // Each block sees the history before it: as small as one stream of the whole, near enough.
        uLongf whole = compressBound(uLong(size));
        std::vector<Bytef> single(whole);
        ASSERT_EQ(compress2(single.data(), &whole, reinterpret_cast<const Bytef*>(input.data()), uLong(size), 6), Z_OK);
        EXPECT_LE(compressed.size(), whole + whole / 50 + 16);
    }
    // A source that runs dry or a sink that fails ends in failure.
    const auto input = Patterned(4 * block);
    std::uint32_t crc = 0;
    EXPECT_FALSE(pkzdetail::DeflateInBlocks(
        input.size(), 6, [&](char*, std::uint64_t) { return std::uint64_t(0); },
        [](const char*, std::uint64_t) { return true; }, crc, 2, block));
    EXPECT_FALSE(pkzdetail::DeflateInBlocks(
        input.size(), 6,
        [&](char* buffer, std::uint64_t count) {
            std::memset(buffer, 1, count);
            return count;
        },
        [](const char*, std::uint64_t) { return false; }, crc, 2, block));
}

TEST_F(PkzTest, LargeCompressedEntryReadsBackAndPassesOutsideReaders)
{
    // Just past three blocks, so the entry is deflated in blocks (where more than one processor
    // is usable).
    const std::string big = Patterned(3 * pkzdetail::kDeflateBlock + 17);
    {
        auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
        ASSERT_TRUE(package);
        auto mesh = package->createFolder(L"mesh");
        ASSERT_TRUE(mesh);
        ASSERT_TRUE(WriteAll(Create(mesh, L"node", L"node.mesh", L"application/octet-stream", true), big));
        ASSERT_TRUE(zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(path("big.zvm").toStdWString())));
    }
    auto reopened = Open(path("big.zvm"));
    ASSERT_TRUE(reopened);
    AssetPtr folder;
    ASSERT_TRUE(reopened->findFolder(L"mesh", folder));
    EXPECT_TRUE(ReadAll(folder->findResource(L"node")) == big);
    EXPECT_LT(QFileInfo(path("big.zvm")).size(), qint64(big.size()));

    if (PythonAvailable()) {
        const QString listing = PythonListing(path("big.zvm"));
        EXPECT_TRUE(listing.contains(QStringLiteral("mesh/node.mesh 8 %1").arg(big.size()))) << listing.toStdString();
    } else {
        mwtest::NoteMissingJudge("/usr/bin/python3");
    }
    if (QFile::exists(QStringLiteral("/usr/bin/unzip"))) {
        QProcess unzip;
        unzip.start(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-tq"), path("big.zvm")});
        unzip.waitForFinished(60000);
        EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().constData();
        unzip.start(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-p"), path("big.zvm"), QStringLiteral("mesh/node.mesh")});
        unzip.waitForFinished(60000);
        EXPECT_TRUE(unzip.readAllStandardOutput() == QByteArray::fromStdString(big));
    } else {
        mwtest::NoteMissingJudge("/usr/bin/unzip");
    }
}
