// The registry of the mesh I/O service and its side-data operations, with loaders of our own.
#include "io/package/MeshIOService.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/resource.h>

using namespace Zenthor::IO;
using namespace Zenthor::Objects;

namespace {

class FakeLoader : public IFileLoader {
public:
    FakeLoader(const wchar_t* extensions, bool accepts) : m_extensions(extensions), m_accepts(accepts) {}
    const wchar_t* FileExtension() const override { return m_extensions; }
    Model* LoadStream(const std::wstring&, MeshStatus& status) override { status = Corrupted; return nullptr; }
    Group* ReadGroup() override { return nullptr; }
    void UnloadStream() override {}
    bool EndOfStream() const override { return true; }
    bool CanLoadFile(const std::wstring&) const override { ++asked; return m_accepts; }
    mutable int asked = 0;
private:
    const wchar_t* m_extensions;
    bool m_accepts;
};

class FakeWriter : public IFileWriter {
public:
    explicit FakeWriter(const wchar_t* extension) : m_extension(extension) {}
    const wchar_t* FileExtension() const override { return m_extension; }
    bool WriteStream(Model*, const std::wstring&, MeshStatus& status) override { status = InProgress; return true; }
    bool WriteGroup(Group*, MeshStatus& status) override { status = InProgress; return true; }
    bool CloseStream(MeshStatus& status) override { status = Written; return true; }
private:
    const wchar_t* m_extension;
};

} // namespace

TEST(MeshIOServiceRegistry, ChoosesLoadersAndWritersByExtension)
{
    MeshIOService* service = GetMeshIOService();
    FakeLoader stl(L"qqa,qqb,qqc", true), refusing(L"abc", false), accepting(L"abc", true), single(L"one", false);
    EXPECT_FALSE(service->RegisterFileLoader(nullptr));
    for (FakeLoader* loader : {&stl, &refusing, &accepting, &single})
        ASSERT_TRUE(service->RegisterFileLoader(loader));
    EXPECT_EQ(service->FindLoaderForFile(L"/d/MODEL.QQC"), &stl);
    EXPECT_EQ(stl.asked, 0); // a single candidate is taken without asking
    EXPECT_EQ(service->FindLoaderForFile(L"/d/x.abc"), &accepting);
    EXPECT_EQ(refusing.asked, 1);
    EXPECT_EQ(service->FindLoaderForFile(L"/d/x.one"), &single);
    EXPECT_EQ(service->FindLoaderForFile(L"/d.abc/noextension"), nullptr);
    EXPECT_EQ(service->FindLoadersForFile(L"x.ABC").size(), 2u);
    service->DeregisterFileLoaderWithExtension(L"qqa"); // only the whole list removes it
    EXPECT_EQ(service->FindLoaderForFile(L"x.qqa"), &stl);
    service->DeregisterFileLoaderWithExtension(L"QQA,qqb,qqc");
    EXPECT_EQ(service->FindLoaderForFile(L"x.qqa"), nullptr);
    EXPECT_TRUE(service->DeregisterFileLoader(&refusing));
    EXPECT_FALSE(service->DeregisterFileLoader(&refusing));
    service->DeregisterFileLoader(&accepting);
    service->DeregisterFileLoader(&single);

    FakeWriter first(L"xyz"), second(L"XYZ");
    EXPECT_FALSE(service->RegisterFileWriter(nullptr));
    ASSERT_TRUE(service->RegisterFileWriter(&first));
    EXPECT_FALSE(service->RegisterFileWriter(&second)); // the first writer of an extension stays
    EXPECT_EQ(service->FindWriterForFile(L"A.XyZ"), &first);
    EXPECT_FALSE(service->DeregisterFileWriterWithExtension(L"nope"));
    EXPECT_TRUE(service->DeregisterFileWriterWithExtension(L"XYZ"));
    EXPECT_EQ(service->FindWriterForFile(L"a.xyz"), nullptr);
    // The package format registers itself when the library loads.
    EXPECT_TRUE(service->FindWriterForFile(L"a.ZVM"));
}

TEST(MeshIOServiceSideData, TexturesThumbnailsAndSynchronousWrites)
{
    QTemporaryDir dir;
    MeshIOService* service = GetMeshIOService();
    service->CloseCurrentlyLoadedMesh();
    EXPECT_FALSE(service->WriteThumbnailPNGFile(dir.filePath(QStringLiteral("missing.png")).toStdWString()));
    const QString picture = dir.filePath(QStringLiteral("stone.png"));
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(picture, "PNG"));
    unsigned long size = 0;
    std::wstring extension;
    auto bytes = service->GetTextureData(picture.toStdWString(), size, extension, L"");
    EXPECT_FALSE(bytes) << "no mesh file: nothing to look in";
    auto same = service->GetTextureFileTemporary(picture.toStdWString(), L"");
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, picture.toStdWString());

    FakeWriter writer(L"fkw");
    ASSERT_TRUE(service->RegisterFileWriter(&writer));
    Model model;
    EXPECT_FALSE(service->WriteMeshSynchronously(L"", &model));
    EXPECT_FALSE(service->WriteMeshSynchronously(dir.filePath(QStringLiteral("a.fkw")).toStdWString(), nullptr));
    EXPECT_FALSE(service->WriteMeshSynchronously(dir.filePath(QStringLiteral("a.unknown")).toStdWString(), &model));
    EXPECT_TRUE(service->WriteMeshSynchronously(dir.filePath(QStringLiteral("a.fkw")).toStdWString(), &model));
    EXPECT_TRUE(service->GetCurrentlyLoadedMeshPath().empty());
    service->DeregisterFileWriter(&writer);
}

namespace {

std::string BigEndian(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Peak resident memory of the process so far, in kilobytes.
long PeakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

// A damaged or hostile PNG is refused without any reader taking the chunk lengths it declares
// at their word (libpng would reserve up to 2 GB for one); sound pictures of either format pass.
TEST(PictureFiles, DamagedPngIsRefusedWithoutLargeAllocations)
{
    QTemporaryDir dir;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const std::string good = Encoded(image, "PNG").toStdString();
    ASSERT_EQ(good.substr(12, 4), "IHDR");
    ASSERT_EQ(good.substr(good.size() - 8, 4), "IEND");
    image.setText(QStringLiteral("Comment"), QStringLiteral("small and whole"));
    const std::string withText = Encoded(image, "PNG").toStdString();
    ASSERT_NE(withText.find("tEXt"), std::string::npos);
    const std::string afterHeader = good.substr(0, 33), iend = good.substr(good.size() - 12);
    const std::string hugeLength = BigEndian(0x7FFFFFF0u);

    struct Case {
        std::string name;
        std::string bytes;
        bool picture;
    };
    std::vector<Case> cases = {
        {"whole", good, true},
        {"small text chunk", withText, true},
        {"jpeg", Encoded(image, "JPG").toStdString(), true},
        {"text, not a picture", "just some words", false},
        {"signature only", good.substr(0, 8), false},
        {"no end chunk", good.substr(0, good.size() - 12), false},
        {"huge chunk after the image data", good.substr(0, good.size() - 12) + hugeLength + "tEXtabc" + iend, false},
        {"no header chunk", good.substr(0, 8) + withText.substr(withText.find("tEXt") - 4), false},
        {"chunk name not letters", afterHeader + BigEndian(0) + "t3Xt" + BigEndian(0) + good.substr(33), false},
    };
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "iCCP", "eXIf", "abCd"})
        cases.push_back({std::string("huge ") + type, afterHeader + hugeLength + type + "abc" + good.substr(33), false});

    const long before = PeakKilobytes();
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const QString path = dir.filePath(QStringLiteral("picture%1.png").arg(k));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cases[k].bytes.data(), qint64(cases[k].bytes.size()));
        file.close();
        EXPECT_EQ(IsPictureFile(path.toStdWString()), cases[k].picture) << cases[k].name;
    }
    EXPECT_LT(PeakKilobytes() - before, 64 * 1024) << "kilobytes more at the peak";
}
