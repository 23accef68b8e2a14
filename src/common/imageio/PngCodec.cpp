// PNG reading and writing over libpng. Errors come back through libpng's own
// setjmp/longjmp; warnings are ignored, so they never fail a read.

#include <csetjmp>
#include <cstdio>

#include <png.h>

#include "common/imageio/DecodeLimits.h"
#include "common/imageio/ZVImageLoader.h"
#include "common/imageio/ZVPNGSaver.h"

namespace Quarvel {
namespace Dorimund {
namespace IO {

using namespace Common;

namespace {

void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

bool hostIsLittleEndian()
{
    unsigned short probe = 1;
    return *reinterpret_cast<unsigned char*>(&probe) == 1;
}

template <typename Image>
png_bytepp rowsOf(ZVImage const* image)
{
    auto* typed = const_cast<Image*>(static_cast<Image const*>(image));
    return reinterpret_cast<png_bytepp>(typed->GetRows());
}

png_bytepp rowTable(ZVImage const* image)
{
    switch (image->GetType()) {
    case ZVImage::Gray8: return rowsOf<ZVImageGray8>(image);
    case ZVImage::RGB8: return rowsOf<ZVImageRGB>(image);
    case ZVImage::RGBA8: return rowsOf<ZVImageRGBA>(image);
    case ZVImage::Gray16: return rowsOf<ZVImageGray16>(image);
    default: return nullptr;
    }
}

int bytesPerPixel(int type)
{
    switch (type) {
    case ZVImage::Gray8: return 1;
    case ZVImage::RGB8: return 3;
    case ZVImage::RGBA8: return 4;
    case ZVImage::Gray16: return 2;
    default: return 0;
    }
}

} // namespace

bool ZVPNGLoader::IsOfType(FILE*, unsigned char const* header, ZVString const&)
{
    return png_sig_cmp(const_cast<png_bytep>(header), 0, 4) == 0;
}

ZVImage* ZVPNGLoader::Read(FILE* file)
{
    std::rewind(file);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    ZVImage* volatile image = nullptr;

    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        delete image;
        return nullptr;
    }

    png_init_io(png, file);
    // Ancillary chunks that decoding never uses are skipped unread: libpng would otherwise
    // reserve and clear a buffer of whatever length such a chunk declares, up to 2 GB, before
    // finding that the file does not hold it.
    static const png_byte kUnusedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0"
                                            "sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnusedChunks, int(sizeof kUnusedChunks / 5));
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    int colorType = png_get_color_type(png, info);
    if (!withinDecodeLimits(width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }

    int type = 0;
    switch (colorType) {
    case PNG_COLOR_TYPE_PALETTE:
        // Palettes expand to colour, with alpha when the file has transparency.
        png_set_palette_to_rgb(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_set_tRNS_to_alpha(png);
            type = ZVImage::RGBA8;
        } else {
            type = ZVImage::RGB8;
        }
        break;
    case PNG_COLOR_TYPE_GRAY:
        if (bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        type = bitDepth == 16 ? ZVImage::Gray16 : ZVImage::Gray8;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        // No grey + alpha image type: grey with its alpha becomes colour with alpha.
        png_set_gray_to_rgb(png);
        type = ZVImage::RGBA8;
        break;
    case PNG_COLOR_TYPE_RGB:
        type = ZVImage::RGB8;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        type = ZVImage::RGBA8;
        break;
    default:
        break;
    }
    if (type == 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    // Only grey has a 16-bit image type; other 16-bit pictures are read at 8 bits per channel.
    const bool keep16 = bitDepth == 16 && type == ZVImage::Gray16;
    if (bitDepth == 16 && !keep16)
        png_set_strip_16(png);
    if (keep16 && hostIsLittleEndian())
        png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * bytesPerPixel(type)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }

    switch (type) {
    case ZVImage::Gray8: image = new ZVImageGray8(width, height, false); break;
    case ZVImage::RGB8: image = new ZVImageRGB(width, height, false); break;
    case ZVImage::RGBA8: image = new ZVImageRGBA(width, height, false); break;
    default: image = new ZVImageGray16(width, height, false); break;
    }
    png_bytepp rows = rowTable(image);
    if (!rows) {
        png_destroy_read_struct(&png, &info, nullptr);
        delete image;
        return nullptr;
    }
    // The file's top row lands in row-table entry 0.
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

namespace {

bool writePng(ZVImage const* image, FILE* out, int level, int interlace)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }

    int colorType;
    int bitDepth = 8;
    switch (image->GetType()) {
    case ZVImage::Gray8: colorType = PNG_COLOR_TYPE_GRAY; break;
    case ZVImage::RGB8: colorType = PNG_COLOR_TYPE_RGB; break;
    case ZVImage::RGBA8: colorType = PNG_COLOR_TYPE_RGB_ALPHA; break;
    case ZVImage::Gray16: colorType = PNG_COLOR_TYPE_GRAY; bitDepth = 16; break;
    default:
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->mWidth), static_cast<png_uint_32>(image->mHeight),
                 bitDepth, colorType, interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    if (bitDepth == 16 && hostIsLittleEndian())
        png_set_swap(png);
    png_write_image(png, rowTable(image));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool ZVPNGSaver::Save(ZVImage const& image, ZVString const& path)
{
    if (compressionLevel < 0)
        compressionLevel = 0;
    else if (compressionLevel > 9)
        compressionLevel = 9;
    if (path.Empty() || !rowTable(&image) || image.mWidth == 0 || image.mHeight == 0)
        return false;
    int interlace = interlaceType == 1 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    bool written = writePng(&image, out, compressionLevel, interlace);
    written = std::ferror(out) == 0 && written;
    return std::fclose(out) == 0 && written;
}

} // namespace IO
} // namespace Dorimund
} // namespace Quarvel
