// Materials and textures of loaded models on the null device.
#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/system/ZvmModelCache.h"
#include "io/package/MeshIOService.h"
#include "io/package/pkzio.h"
#include "platform/torvel/Image.h"
#include "objects/Model.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/VirtualDevice.h"
#include "tests/graphics/system/RenderFixtures.h"
#include "tests/HostilePictures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace Zenthor::Graphics;
using KVX::Devices::ZvmBasicMaterialEffectInstance;
using KVX::Objects::AutoPtr;
using Zenthor::Objects::Color3;
using Zenthor::Objects::RawMaterial;

namespace {

typedef tgs_test::NullDeviceFixture MaterialFixture;

ZvmBasicMaterialEffectInstance* basic(const ZvmMaterial& m)
{
    return KVX::Objects::InterfaceCast<ZvmBasicMaterialEffectInstance>(m.effectInstance());
}

RawMaterial textured(const std::wstring& tag)
{
    RawMaterial raw;
    raw.materialName(L"stone");
    raw.textureTag(tag.c_str());
    return raw;
}

} // namespace

TEST_F(MaterialFixture, ColoursReachTheEffectInstance)
{
    ZvmMaterial fromColour(Zenthor::Objects::Color4(1, 0, 0, 0.5f));
    ASSERT_TRUE(basic(fromColour));
    EXPECT_EQ(basic(fromColour)->DiffuseColor().x, 1.0f);
    EXPECT_EQ(basic(fromColour)->DiffuseColor().y, 0.0f);
    EXPECT_EQ(basic(fromColour)->Opacity(), 0.5f);

    ZvmMaterial plain;
    ASSERT_TRUE(basic(plain));
    EXPECT_FLOAT_EQ(basic(plain)->AmbientColor().x, 0.8f);
    EXPECT_FLOAT_EQ(basic(plain)->SpecularColor().z, 0.8f);
    EXPECT_EQ(basic(plain)->Opacity(), 1.0f);
    EXPECT_EQ(plain.texture(), nullptr);

    RawMaterial raw(Color3(0.1f, 0.2f, 0.3f), Color3(0.4f, 0.5f, 0.6f), Color3(0.7f, 0.8f, 0.9f), 0.75f, 12.0f);
    raw.materialName(L"bark");
    ZvmMaterial named(raw, false);
    EXPECT_STREQ(named.materialName(), L"bark");
    EXPECT_EQ(basic(named)->MaterialName(), L"bark");
    EXPECT_FLOAT_EQ(basic(named)->DiffuseColor().y, 0.5f);
    EXPECT_FLOAT_EQ(basic(named)->Glossiness(), 12.0f);
    EXPECT_FLOAT_EQ(basic(named)->Opacity(), 0.75f);
}

TEST_F(MaterialFixture, TextureSizesAreReadOnceAndChosenBeforeLoading)
{
    const std::wstring tag = picture("wood.png", 8, 4, qRgb(255, 0, 0));
    ZvmMaterial material(textured(tag), false);
    EXPECT_EQ(material.texture(), nullptr);
    EXPECT_EQ(material.textureSize(), std::make_pair(8, 4));
    ASSERT_TRUE(QFile::rename(QString::fromStdWString(tag), dir.filePath("moved.png")));
    EXPECT_EQ(material.textureSize(), std::make_pair(8, 4)); // not read again
    ASSERT_TRUE(QFile::rename(dir.filePath("moved.png"), QString::fromStdWString(tag)));

    material.textureSize({2, 2});
    ASSERT_TRUE(material.loadTexture(true));
    ASSERT_NE(material.texture(), nullptr);
    auto* texture = dynamic_cast<ZvmTexture*>(material.texture());
    ASSERT_TRUE(texture && texture->loaded());
    EXPECT_EQ(texture->Width(), 2);
    EXPECT_EQ(texture->Height(), 2);
    EXPECT_EQ(std::wstring(texture->textureTag()), tag);

    // An unforced load keeps the texture shown.
    EXPECT_TRUE(material.loadTexture(false));
    EXPECT_EQ(material.texture(), texture);

    // init starts the size over.
    material.SetMaterial(textured(tag));
    EXPECT_EQ(material.textureSize(), std::make_pair(8, 4));
    ASSERT_TRUE(material.texture());
    EXPECT_EQ(dynamic_cast<ZvmTexture*>(material.texture())->Width(), 8);

    // A size of zero or below means the picture's own size.
    for (auto size : {std::make_pair(0, 0), std::make_pair(-3, 5), std::make_pair(4, -1)}) {
        material.textureSize(size);
        ASSERT_TRUE(material.loadTexture(true));
        EXPECT_EQ(dynamic_cast<ZvmTexture*>(material.texture())->Width(), 8);
    }
}

TEST_F(MaterialFixture, TagsThatGiveNoPictureStayUntextured)
{
    QFile notPicture(dir.filePath("notes.png"));
    ASSERT_TRUE(notPicture.open(QIODevice::WriteOnly));
    notPicture.write("not a picture");
    notPicture.close();
    for (const std::wstring& tag : {std::wstring(L"/etc/passwd"), dir.filePath("absent.png").toStdWString(),
                                    dir.filePath("notes.png").toStdWString()}) {
        ZvmMaterial material(textured(tag), true);
        EXPECT_EQ(material.texture(), nullptr);
        EXPECT_FALSE(material.loadTexture(true));
        EXPECT_EQ(material.originalTextureSize(), std::make_pair(0, 0));
        AutoPtr<ZvmTexture> texture(new ZvmTexture(tag, 0, 0));
        EXPECT_FALSE(texture->loaded());
    }
    ZvmMaterial untagged(RawMaterial(), true);
    EXPECT_FALSE(untagged.loadTexture(true));
    EXPECT_EQ(untagged.textureSize(), std::make_pair(0, 0));
}

TEST_F(MaterialFixture, SetTextureTakesOnlyLoadedTextures)
{
    ZvmMaterial material;
    EXPECT_FALSE(material.SetTexture(nullptr));
    AutoPtr<ZvmTexture> missing(new ZvmTexture(L"", 0, 0));
    EXPECT_FALSE(material.SetTexture(missing.get()));
    EXPECT_EQ(material.texture(), nullptr);
    AutoPtr<ZvmTexture> good(new ZvmTexture(picture("a.png", 2, 2, qRgb(0, 255, 0)), 0, 0));
    EXPECT_TRUE(material.SetTexture(good.get()));
    EXPECT_EQ(material.texture(), good.get());
}

TEST_F(MaterialFixture, ReloadsReadThePathOrTheCurrentTag)
{
    const std::wstring first = picture("first.png", 4, 4, qRgb(255, 0, 0));
    const std::wstring second = picture("second.png", 2, 1, qRgb(0, 0, 255));
    ZvmMaterial material(textured(first), true);
    ASSERT_TRUE(material.texture());
    ITexture* before = material.texture();

    Utils::ReloadTexture(material.effectInstance(), L"");
    ASSERT_TRUE(material.texture());
    EXPECT_NE(material.texture(), before);
    EXPECT_EQ(std::wstring(material.texture()->textureTag()), first);

    Utils::ReloadTexture(material.effectInstance(), second);
    EXPECT_EQ(std::wstring(material.texture()->textureTag()), second);

    ZvmMaterial bare;
    Utils::ReloadTexture(bare.effectInstance(), L"");
    EXPECT_EQ(bare.texture(), nullptr);
    Utils::ReloadTexture(nullptr, second); // nothing to reload
}

TEST_F(MaterialFixture, RealizePacketLoadsWhenApplied)
{
    const std::wstring tag = picture("late.png", 4, 2, qRgb(10, 20, 30));
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell(new KVX::Graphics::ZvmSubRenderNode());
    auto material = std::unique_ptr<ZvmMaterial>(new ZvmMaterial(textured(tag), false));
    ZvmMaterial* held = material.get();
    ZvmMaterial other(textured(tag), false);

    AutoPtr<ZvmMaterialRealizeChangePacket> packet(new ZvmMaterialRealizeChangePacket(cell.get()));
    EXPECT_EQ(std::wstring(packet->ClassName()), L"ZvmMaterialRealizeChangePacket");
    EXPECT_EQ(KVX::Objects::InterfaceCast<ZvmMaterialRealizeChangePacket>(
                  static_cast<KVX::Graphics::IChangePacket*>(packet.get())),
              packet.get());
    packet->AddMaterial(std::move(material));
    AutoPtr<ZvmMaterialRealizeChangePacket> later(new ZvmMaterialRealizeChangePacket(cell.get()));
    later->ReloadTexture(other.effectInstance(), tag);
    ASSERT_TRUE(packet->CanMerge(later.get()));
    packet->MergeChanges(later.get());
    EXPECT_EQ(packet->ReloadCount(), 1u);
    EXPECT_EQ(held->texture(), nullptr);
    EXPECT_EQ(other.texture(), nullptr);

    EXPECT_TRUE(packet->UpdateNode());
    EXPECT_NE(held->texture(), nullptr);
    EXPECT_NE(other.texture(), nullptr);
}

TEST_F(MaterialFixture, StockInstancesAndMemoryTextures)
{
    RawMaterial raw(Color3(0.1f, 0.2f, 0.3f), Color3(0.9f, 0.5f, 0.1f), Color3(0, 0, 0), 0.5f, 8.0f);
    raw.materialName(L"ball");
    raw.textureTag(picture("ball.png", 2, 2, qRgb(1, 2, 3)).c_str());
    AutoPtr<KVX::Devices::EffectInstance> stock = Utils::CreateKVXBasicMaterialInstance(raw);
    auto* instance = dynamic_cast<KVX::Devices::BasicMaterialEffectInstance*>(stock.get());
    ASSERT_TRUE(instance);
    EXPECT_FLOAT_EQ(instance->DiffuseColor().x, 0.9f);
    EXPECT_FLOAT_EQ(instance->Opacity(), 0.5f);
    EXPECT_EQ(instance->MaterialName(), L"ball");
    ASSERT_TRUE(dynamic_cast<ZvmTexture*>(instance->BaseTexture()));

    EXPECT_EQ(Utils::GetParamIndex(nullptr, L"Opacity", false), unsigned(-1));
    EXPECT_EQ(Utils::GetParamIndex(stock.get(), L"NoSuchParameter", true), unsigned(-1));

    const std::uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 9};
    KVX::Devices::TextureAttribute attribute;
    attribute.width = 2;
    attribute.height = 2;
    attribute.rowBytes = 8;
    AutoPtr<ZvmTexture> memory(new ZvmTexture(L"painted", attribute, pixels, KVX::Devices::SF_Point,
                                              KVX::Devices::SA_Wrap));
    EXPECT_TRUE(memory->loaded());
    EXPECT_EQ(memory->Width(), 2);
    EXPECT_EQ(memory->Pixels()[12], 9);
    EXPECT_EQ(memory->Sampler().address, KVX::Devices::SA_Wrap);
    attribute.rowBytes = 4; // narrower than a row
    AutoPtr<ZvmTexture> bad(new ZvmTexture(L"bad", attribute, pixels, KVX::Devices::SF_Point, KVX::Devices::SA_Wrap));
    EXPECT_FALSE(bad->loaded());
}

TEST(MaterialWithoutEffect, StaysWithoutInstance)
{
    // No controller initialised: no device has the basic material effect.
    RawMaterial raw;
    raw.textureTag(L"whatever.png");
    ZvmMaterial material(raw, true);
    EXPECT_EQ(material.effectInstance(), nullptr);
    EXPECT_EQ(material.texture(), nullptr);
    EXPECT_TRUE(material.loadTexture(true));
    AutoPtr<ZvmTexture> texture(new ZvmTexture(L"", 0, 0));
    EXPECT_FALSE(material.SetTexture(texture.get()));
}

TEST(ZvmShaderEffectHolder, CompilesFromSourceAndDropsFailures)
{
    AutoPtr<KVX::Devices::AVirtualDevice> device(KVX::Devices::Sys::DefaultVirtualDevice("Null"));
    Zenthor::Objects::ZvmShaderEffect holder(device.get());
    EXPECT_FALSE(holder.NewInstance());
    const char* source = "[technique T]\n[vertex]\nvoid main(){}\n[fragment]\nvoid main(){}\n";
    holder.LoadEffect(source, L"T", nullptr, nullptr);
    ASSERT_TRUE(holder.Effect());
    EXPECT_TRUE(holder.NewInstance());
    holder.LoadEffect(source, L"Missing", nullptr, nullptr);
    EXPECT_FALSE(holder.Effect());
    holder.LoadEffect(std::wstring(L"/nonexistent/effect.fx"), L"T", nullptr, nullptr);
    EXPECT_FALSE(holder.Effect());
}

namespace {

class LoadHandler : public Zenthor::IO::MeshStreamingHandler {
public:
    ~LoadHandler()
    {
        delete model;
        for (Zenthor::Objects::Group* g : groups)
            delete g;
    }
    void ModelLoaded(Zenthor::Objects::Model* m) override { model = m; }
    void NodeLoaded(Zenthor::Objects::Group* g) override { groups.push_back(g); }
    void Finished(Zenthor::IO::MeshStatus s) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        status = int(s);
        mDone.notify_all();
    }
    void Cancel() override {}
    bool IsToBeCancelled() const override { return false; }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mDone.wait_for(lock, std::chrono::seconds(30), [&] { return status >= 0; });
    }
    Zenthor::Objects::Model* model = nullptr;
    std::vector<Zenthor::Objects::Group*> groups;
    int status = -1;

private:
    std::mutex mMutex;
    std::condition_variable mDone;
};

QStringList temporaryFiles()
{
    return QDir(QDir::tempPath()).entryList(QDir::Files);
}

} // namespace

TEST_F(MaterialFixture, PackageTexturesLoadThroughATemporaryFileThatGoesAway)
{
    using namespace Zenthor::Objects;
    const std::wstring source = picture("wood.png", 4, 2, qRgb(120, 80, 40));
    Model model;
    model.nodeCount = 1;
    model.extents = Box<double>(Vector3<double>(0, 0, 0), Vector3<double>(1, 1, 1));
    model.materials.push_back(textured(source));
    Node* node = new Node(MeshIndexType32, 15);
    for (int k = 0; k < 3; ++k) {
        node->mesh.pushBackPosition(Vector3<float>(float(k == 1), float(k == 2), 0));
        node->mesh.pushBackNormal(Vector3<float>(0, 0, 1));
        node->mesh.pushBackTextureCoord(Vector2<float>(0.5f * k, 0.5f));
        node->mesh.pushBackIndex(unsigned(k));
    }
    node->name = ZvmBasicString<wchar_t>(L"stone");
    model.groups.push_back(node);
    const std::wstring file = dir.filePath("textured.zvm").toStdWString();
    Zenthor::IO::MeshIOService* service = Zenthor::IO::GetMeshIOService();
    ASSERT_TRUE(service->WriteMeshSynchronously(file, &model));
    ASSERT_TRUE(QFile::remove(QString::fromStdWString(source))); // only the package holds it now

    LoadHandler handler;
    service->LoadMeshWithStreamingHandler(file, &handler);
    ASSERT_TRUE(handler.Wait());
    QCoreApplication::processEvents();
    ASSERT_EQ(handler.status, int(Zenthor::IO::Loaded));
    ASSERT_TRUE(handler.model && handler.model->materials.size() == 1);
    const wchar_t* tag = handler.model->materials[0].textureTag();
    ASSERT_TRUE(tag && *tag);

    // A private temporary folder: parallel tests come and go in the shared one.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QString privateTmp = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(privateTmp));
    qputenv("TMPDIR", privateTmp.toLocal8Bit());
    struct RestoreTmp { QByteArray value; ~RestoreTmp() { value.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", value); } } restore{oldTmp};
    ASSERT_EQ(QDir::tempPath(), privateTmp);
    const QStringList before = temporaryFiles();
    ZvmMaterial material(handler.model->materials[0], true);
    ASSERT_TRUE(material.texture());
    auto* texture = dynamic_cast<ZvmTexture*>(material.texture());
    EXPECT_EQ(texture->Width(), 4);
    EXPECT_EQ(texture->Pixels()[0], 120);
    EXPECT_EQ(material.originalTextureSize(), std::make_pair(4, 2));
    EXPECT_EQ(temporaryFiles(), before); // the temporary copies are gone again

    // The mesh SDK's image reader finds the package's texture by its tag as well.
    qlx::Image image;
    ASSERT_TRUE(Utils::ReadImg(tag, image, false, 0, 0));
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.GetData()[0], 120);
    EXPECT_FALSE(Utils::ReadImg(L"/etc/passwd", image, false, 0, 0));
    service->CloseCurrentlyLoadedMesh();
    EXPECT_FALSE(Utils::ReadImg(tag, image, false, 0, 0));
    EXPECT_EQ(image.GetWidth(), 4); // left as it was

    // A package texture whose PNG text chunk claims 2 GB is never given to the picture reader.
    const std::wstring name = tag;
    {
        namespace zipsvc = quarvel::platform::package::services::provider::zip;
        Zenthor::IO::PackagePtr package = zipsvc::Broker()->opener()->open(zipsvc::CreatePackageLocator(file), zipsvc::OpenRequest(0x101));
        ASSERT_TRUE(package);
        const QByteArray claims = TestPictures::PngClaimingAHugeChunk();
        ASSERT_TRUE(Zenthor::IO::pkzWriteTextureData(package, name, claims.constData(), std::uint64_t(claims.size()), L"png"));
        ASSERT_TRUE(zipsvc::Broker()->saver()->save(package));
    }
    LoadHandler reloaded;
    service->LoadMeshWithStreamingHandler(file, &reloaded);
    ASSERT_TRUE(reloaded.Wait());
    QCoreApplication::processEvents();
    ASSERT_EQ(reloaded.status, int(Zenthor::IO::Loaded));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    EXPECT_FALSE(Utils::ReadImg(name, image, false, 0, 0));
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBefore, 64 * 1024) << "kilobytes more at the peak";
    service->CloseCurrentlyLoadedMesh();
}
