#include "platform/kvx/devices/Textures.h"

#include <cstring>
#include <memory>

#include "common/ZVImage.h"
#include "common/ZVString.h"
#include "common/imageio/ZVImageLoader.h"

namespace KVX {
namespace Devices {

TextureInstance::TextureInstance(int width, int height, const uint8_t* rgba) { SetPixels(width, height, rgba); }

TextureInstance::~TextureInstance() = default;

void TextureInstance::SetPixels(int width, int height, const uint8_t* rgba)
{
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768) {
        width = 0;
        height = 0;
    }
    mWidth = width;
    mHeight = height;
    mSurface.width = width;
    mSurface.height = height;
    mPixels.assign(size_t(width) * size_t(height) * 4, 0);
    if (rgba && !mPixels.empty())
        std::memcpy(mPixels.data(), rgba, mPixels.size());
    mChanged = true;
    ++mRevision;
}

int SizeToLOD(int size)
{
    int lod = 0;
    while (lod < 15 && (1 << lod) < size)
        ++lod;
    return lod;
}

namespace {

// Any foundation picture as RGBA rows from the top.
bool toRgba(const Quarvel::Dorimund::Common::ZVImage& image, std::vector<uint8_t>& out)
{
    using namespace Quarvel::Dorimund::Common;
    ZVImageT<ZVRGBA> rgba(image);
    if (!rgba.GetData() || rgba.GetWidth() == 0 || rgba.GetHeight() == 0)
        return false;
    const unsigned long w = rgba.GetWidth(), h = rgba.GetHeight();
    out.resize(size_t(w) * h * 4);
    for (unsigned long y = 0; y < h; ++y)
        std::memcpy(out.data() + size_t(y) * w * 4, rgba[y], size_t(w) * 4);
    return true;
}

} // namespace

TextureInstance* TextureCache::Acquire(const std::wstring& path)
{
    if (path.empty())
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mTextures.find(path);
        if (it != mTextures.end())
            return it->second.get();
    }
    Quarvel::Dorimund::IO::ZVImageLoader loader;
    std::unique_ptr<Quarvel::Dorimund::Common::ZVImage> image(
        loader.Load(Quarvel::Dorimund::Common::ZVString(path.c_str())));
    std::vector<uint8_t> rgba;
    if (!image || !toRgba(*image, rgba))
        return nullptr;
    AutoPtr<TextureInstance> tex(new TextureInstance(int(image->GetWidth()), int(image->GetHeight()), rgba.data()));
    tex->SetTag(path);
    std::lock_guard<std::mutex> lock(mMutex);
    auto& slot = mTextures[path];
    if (!slot)
        slot = tex;
    return slot.get();
}

TextureInstance* TextureCache::Find(const std::wstring& path) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mTextures.find(path);
    return it == mTextures.end() ? nullptr : it->second.get();
}

void TextureCache::Remove(const std::wstring& path)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTextures.erase(path);
}

void TextureCache::Clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTextures.clear();
}

size_t TextureCache::Size() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTextures.size();
}

} // namespace Devices
} // namespace KVX
