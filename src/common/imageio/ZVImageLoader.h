#pragma once

#include <cstdio>

#include "common/ZVImage.h"
#include "common/ZVString.h"

namespace Quarvel {
namespace Dorimund {
namespace IO {

// One decoder: recognises its files by their first bytes and reads them.
class ZVPrivateLoader
{
public:
    virtual ~ZVPrivateLoader() {}
    virtual bool IsOfType(FILE* file, unsigned char const* header, Common::ZVString const& path) = 0;
    // A new image owned by the caller, or null.
    virtual Common::ZVImage* Read(FILE* file) = 0;
};

// JPEG into 8-bit grey or RGB.
class ZVJPEGLoader : public ZVPrivateLoader
{
public:
    bool IsOfType(FILE* file, unsigned char const* header, Common::ZVString const& path) override;
    Common::ZVImage* Read(FILE* file) override;
    // Whether the file decodes to its end without a word from the library that data is damaged or
    // missing (a file cut short, broken entropy-coded data), within the decode limits. Decoded at
    // an eighth of its size, which still reads every byte of its data.
    static bool DecodesWhole(FILE* file);
};

// PNG into 8-bit grey, RGB, RGBA or 16-bit grey; palettes expand to colour.
class ZVPNGLoader : public ZVPrivateLoader
{
public:
    bool IsOfType(FILE* file, unsigned char const* header, Common::ZVString const& path) override;
    Common::ZVImage* Read(FILE* file) override;
};

// Reads a picture file by its signature, whatever its extension.
class ZVImageLoader
{
public:
    ZVImageLoader();
    ~ZVImageLoader();
    ZVImageLoader(ZVImageLoader const&) = delete;
    ZVImageLoader& operator=(ZVImageLoader const&) = delete;

    // A new image owned by the caller, or null.
    Common::ZVImage* Load(Common::ZVString const& path);

    class Impl;

private:
    Impl* mImpl;
};

} // namespace IO
} // namespace Dorimund
} // namespace Quarvel
