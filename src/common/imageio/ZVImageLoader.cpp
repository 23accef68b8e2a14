#include "common/imageio/ZVImageLoader.h"

#include <cstring>
#include <list>

namespace Quarvel {
namespace Dorimund {
namespace IO {

class ZVImageLoader::Impl
{
public:
    std::list<ZVPrivateLoader*> loaders;
};

ZVImageLoader::ZVImageLoader() : mImpl(new Impl)
{
    mImpl->loaders.push_back(new ZVJPEGLoader);
    mImpl->loaders.push_back(new ZVPNGLoader);
}

ZVImageLoader::~ZVImageLoader()
{
    for (ZVPrivateLoader* loader : mImpl->loaders)
        delete loader;
    delete mImpl;
}

Common::ZVImage* ZVImageLoader::Load(Common::ZVString const& path)
{
    if (path.Empty())
        return nullptr;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    std::setvbuf(file, nullptr, _IOFBF, 10240);

    // Bytes past the end of a short file stay zero and match no signature.
    unsigned char header[256];
    std::memset(header, 0, sizeof header);
    if (std::fread(header, 1, sizeof header, file) == 0) {
        std::fclose(file);
        return nullptr;
    }

    Common::ZVImage* image = nullptr;
    for (ZVPrivateLoader* loader : mImpl->loaders) {
        if (loader->IsOfType(file, header, path)) {
            image = loader->Read(file);
            break;
        }
    }
    std::fclose(file);
    return image;
}

} // namespace IO
} // namespace Dorimund
} // namespace Quarvel
