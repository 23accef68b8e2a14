// JPEG reading and writing over libjpeg. Codec errors come back through the
// library's own setjmp/longjmp: nothing is thrown through C frames, and no
// object with a destructor lives in a frame that a longjmp crosses.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "common/imageio/DecodeLimits.h"
#include "common/imageio/ZVImageLoader.h"
#include "common/imageio/ZVJPEGSaver.h"

namespace Quarvel {
namespace Dorimund {
namespace IO {

using namespace Common;

namespace {

struct JpegErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings (a truncated file, for one) are not failures, and nothing is printed.
void jpegEmitMessage(j_common_ptr, int) {}
void jpegOutputMessage(j_common_ptr) {}

void installErrorManager(JpegErrorManager& manager)
{
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = jpegErrorExit;
    manager.pub.emit_message = jpegEmitMessage;
    manager.pub.output_message = jpegOutputMessage;
}

JSAMPROW rowOf(ZVImage* image, JDIMENSION y)
{
    if (image->GetType() == ZVImage::Gray8)
        return reinterpret_cast<JSAMPROW>(static_cast<ZVImageGray8*>(image)->GetRows()[y]);
    return reinterpret_cast<JSAMPROW>(static_cast<ZVImageRGB*>(image)->GetRows()[y]);
}

JSAMPROW rowOf(ZVImage const* image, JDIMENSION y)
{
    return rowOf(const_cast<ZVImage*>(image), y);
}

bool hasData(ZVImage const* image)
{
    if (image->GetType() == ZVImage::Gray8)
        return static_cast<ZVImageGray8 const*>(image)->GetData() != nullptr;
    return static_cast<ZVImageRGB const*>(image)->GetData() != nullptr;
}

} // namespace

bool ZVJPEGLoader::IsOfType(FILE*, unsigned char const* header, ZVString const&)
{
    return header[0] == 0xFF && header[1] == 0xD8;
}

ZVImage* ZVJPEGLoader::Read(FILE* file)
{
    std::rewind(file);
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    installErrorManager(errors);
    cinfo.err = &errors.pub;
    ZVImage* volatile image = nullptr;

    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        delete image;
        return nullptr;
    }

    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    if (!withinDecodeLimits(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }

    int components;
    switch (cinfo.out_color_space) {
    case JCS_GRAYSCALE:
        image = new ZVImageGray8(cinfo.image_width, cinfo.image_height, false);
        components = 1;
        break;
    case JCS_RGB:
    case JCS_YCbCr:
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo.out_color_space = JCS_RGB;
        image = new ZVImageRGB(cinfo.image_width, cinfo.image_height, false);
        components = 3;
        break;
    default:
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    if (!hasData(image)) {
        jpeg_destroy_decompress(&cinfo);
        delete image;
        return nullptr;
    }

    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
        cinfo.output_components != components) {
        jpeg_destroy_decompress(&cinfo);
        delete image;
        return nullptr;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rowOf(image, cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

namespace {

// Counts the library's warnings of damaged data (message level -1); prints nothing.
void jpegCountWarning(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ++cinfo->err->num_warnings;
}

} // namespace

bool ZVJPEGLoader::DecodesWhole(FILE* file)
{
    std::rewind(file);
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    installErrorManager(errors);
    errors.pub.emit_message = jpegCountWarning;
    cinfo.err = &errors.pub;
    JSAMPLE* volatile row = nullptr;

    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        delete[] row;
        return false;
    }

    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    if (!withinDecodeLimits(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    row = new JSAMPLE[size_t(cinfo.output_width) * size_t(cinfo.output_components)];
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    const bool whole = errors.pub.num_warnings == 0;
    jpeg_destroy_decompress(&cinfo);
    delete[] row;
    return whole;
}

namespace {

// The libjpeg part of saving, on a grey8 or RGB image.
bool writeJpeg(ZVImage const* image, char const* path, ZVJPEGSaver const& settings)
{
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    installErrorManager(errors);
    cinfo.err = &errors.pub;
    FILE* volatile out = nullptr;

    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        if (out)
            std::fclose(out);
        return false;
    }

    jpeg_create_compress(&cinfo);
    out = std::fopen(path, "wb");
    if (!out) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_stdio_dest(&cinfo, out);

    cinfo.image_width = static_cast<JDIMENSION>(image->mWidth);
    cinfo.image_height = static_cast<JDIMENSION>(image->mHeight);
    if (image->GetType() == ZVImage::RGB8) {
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
    } else {
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
    }
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, settings.quality, TRUE);
    cinfo.optimize_coding = settings.optimizeCoding ? TRUE : FALSE;
    if (settings.smoothingFactor > 100)
        cinfo.smoothing_factor = 100;
    else if (settings.smoothingFactor > 0)
        cinfo.smoothing_factor = settings.smoothingFactor;
    if (settings.progressive)
        jpeg_simple_progression(&cinfo);

    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = rowOf(image, cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    FILE* file = out;
    bool written = std::ferror(file) == 0;
    return std::fclose(file) == 0 && written;
}

} // namespace

bool ZVJPEGSaver::Save(ZVImage const& image, ZVString const& path)
{
    if (path.Empty())
        return false;
    ZVImage const* source = &image;
    ZVImage* converted = nullptr;
    switch (image.GetType()) {
    case ZVImage::Gray16:
        converted = new ZVImageGray8(image);
        source = converted;
        break;
    case ZVImage::RGBA8:
        converted = new ZVImageRGB(image);
        source = converted;
        break;
    case ZVImage::Gray8:
    case ZVImage::RGB8:
        break;
    default:
        return false;
    }
    bool saved = source->mWidth > 0 && source->mHeight > 0 && hasData(source) &&
                 writeJpeg(source, path.c_str(), *this);
    delete converted;
    return saved;
}

} // namespace IO
} // namespace Dorimund
} // namespace Quarvel
