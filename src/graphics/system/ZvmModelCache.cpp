#include "graphics/system/ZvmModelCache.h"

#include "graphics/system/TGSController.h"
#include "io/exchange/PictureStructure.h"
#include "io/package/MeshIOService.h"
#include "platform/torvel/Image.h"
#include "platform/torvel/Material.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <iostream>
#include <limits>
#include <memory>

namespace Zenthor {

namespace {
Objects::ZvmModelCache::RegionFactory& regionFactory()
{
    static Objects::ZvmModelCache::RegionFactory* f = new Objects::ZvmModelCache::RegionFactory;
    return *f;
}
} // namespace

bool Graphics::Utils::ReadImg(const std::wstring& path, qlx::Image& image, bool scale, int maxWidth, int maxHeight)
{
    // Only a regular file that decodes as a picture is opened; any other name is looked up
    // as a texture of the open mesh package through the file service.
    if (path.empty())
        return false;
    QImage picture;
    if (IO::IsPictureFile(path)) {
        picture = QImage(QString::fromStdWString(path));
    } else {
        unsigned long size = 0;
        std::wstring extension;
        const std::shared_ptr<unsigned char> bytes =
            IO::GetMeshIOService()->GetTextureData(path, size, extension, std::wstring());
        if (!bytes || size == 0 || size > static_cast<unsigned long>(std::numeric_limits<int>::max()))
            return false;
        // A damaged PNG could make the reader reserve what a chunk claims before the size is known.
        const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.get()), int(size));
        if (!IO::PictureStructureIsSound(data))
            return false;
        picture.loadFromData(data);
    }
    if (picture.isNull())
        return false;
    if (scale && maxWidth > 0 && maxHeight > 0 && (picture.width() > maxWidth || picture.height() > maxHeight))
        picture = picture.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture = picture.convertToFormat(QImage::Format_RGBA8888);
    qlx::Image out(picture.width(), picture.height(), 4);
    if (out.IsEmpty())
        return false;
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(out.GetData() + size_t(y) * picture.width() * 4, picture.constScanLine(y), size_t(picture.width()) * 4);
    image = std::move(out);
    return true;
}

namespace Objects {

void ZvmModelCache::SetRegionFactory(RegionFactory factory) { regionFactory() = std::move(factory); }

ZvmModelCache::~ZvmModelCache()
{
    mTextures.clear();
    mMaterial.reset();
    mRegion.reset();
}

KVX::Objects::AutoPtr<KVX::Objects::ARefCounted> ZvmModelCache::GetOrCreateROIPtr(Graphics::IViewport* viewport)
{
    if (!mRegion && viewport && regionFactory())
        mRegion = regionFactory()(viewport->getScene());
    return mRegion;
}

boost::shared_ptr<qlx::Image> ZvmModelCache::AcquireTexture(const std::wstring& path, bool flag)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto it = mTextures.find(path);
    if (it != mTextures.end())
        return it->second;
    boost::shared_ptr<qlx::Image> image(new qlx::Image(0, 0, 4));
    const auto size = ::GetTGSCtrl(nullptr)->configController()->CachedTextureSize();
    if (!Graphics::Utils::ReadImg(path, *image, !flag, size.first, size.second))
        return boost::shared_ptr<qlx::Image>();
    std::wcout << L"Texture <" << path << L"> loaded sucessfully." << L"\n";
    mTextures[path] = image;
    return image;
}

} // namespace Objects
} // namespace Zenthor
