// What one model keeps between tool operations: its editable region, the texture images
// read so far by path, and the material that texture painting paints into.
#pragma once

#include "platform/kvx/RefCounted.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace qlx {
class Image;
class Material;
} // namespace qlx

namespace Zenthor {
namespace Graphics {
class IViewport;
class ZvmScene;

namespace Utils {
// Reads a regular picture file (never a FIFO or device) into image; scaled down to fit
// maxWidth x maxHeight keeping its aspect when scale is set. False when it cannot be read.
bool ReadImg(const std::wstring& path, qlx::Image& image, bool scale, int maxWidth, int maxHeight);
} // namespace Utils
} // namespace Graphics

namespace Objects {

class ZvmModelCache {
public:
    // The editable region is built with the tool framework; unset, there is none.
    typedef std::function<KVX::Objects::ARefCounted*(Graphics::ZvmScene*)> RegionFactory;
    static void SetRegionFactory(RegionFactory factory);

    ZvmModelCache() = default;
    ~ZvmModelCache();

    KVX::Objects::AutoPtr<KVX::Objects::ARefCounted> GetOrCreateROIPtr(Graphics::IViewport* viewport);
    void deleteROIPtr() { mRegion.reset(); }
    // The image read once per path; empty when the file cannot be read (tried again later).
    // flag set: the picture's own size; clear: fitted into the configured texture size.
    boost::shared_ptr<qlx::Image> AcquireTexture(const std::wstring& path, bool flag);
    boost::shared_ptr<qlx::Material> CurrentMaterial() const { return mMaterial; }
    void CurrentMaterial(boost::shared_ptr<qlx::Material> material) { mMaterial = std::move(material); }

private:
    KVX::Objects::AutoPtr<KVX::Objects::ARefCounted> mRegion;
    boost::shared_ptr<qlx::Material> mMaterial;
    std::map<std::wstring, boost::shared_ptr<qlx::Image>> mTextures;
    std::recursive_mutex mLock;
};

} // namespace Objects
} // namespace Zenthor
