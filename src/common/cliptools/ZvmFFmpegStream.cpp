#include "common/cliptools/ZvmFFmpegStream.h"

#include <climits>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace ZVMYTT {

using Quarvel::Dorimund::Common::ZVImageT;
using Quarvel::Dorimund::Common::ZVRGBA;

namespace {

void keepBuffer(void*, uint8_t*) {}

} // namespace

class ZvmFFmpegStreamImp
{
public:
    AVOutputFormat const* outputFormat = nullptr;
    AVFormatContext* formatContext = nullptr;
    AVCodec const* encoder = nullptr;
    AVCodecContext* codecContext = nullptr;
    AVStream* stream = nullptr;
    int64_t frameCounter = 0;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    // YUV 4:2:0 tagged full (JPEG) range: the current spelling of the old YUVJ format.
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    AVPacket* packet = nullptr;
    AVFrame* source = nullptr; // borrows the image's pixels, owns no buffer
    bool headerWritten = false;

    // A writable frame buffer. While the encoder's threads still hold the
    // last one, a fresh buffer is cheaper than copying the old pixels.
    bool prepareFrame()
    {
        if (av_frame_is_writable(frame))
            return true;
        av_frame_unref(frame);
        frame->format = pixelFormat;
        frame->width = codecContext->width;
        frame->height = codecContext->height;
        frame->color_range = AVCOL_RANGE_JPEG;
        return av_frame_get_buffer(frame, 32) >= 0;
    }

    // Hands every packet the encoder has ready to the container.
    bool drainPackets()
    {
        for (;;) {
            int result = avcodec_receive_packet(codecContext, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return false;
            av_packet_rescale_ts(packet, codecContext->time_base, stream->time_base);
            packet->stream_index = stream->index;
            result = av_interleaved_write_frame(formatContext, packet);
            av_packet_unref(packet);
            if (result < 0)
                return false;
        }
    }

    void release()
    {
        if (formatContext && headerWritten) {
            // Frame threads may still hold frames: flush them before the trailer.
            if (codecContext && avcodec_send_frame(codecContext, nullptr) >= 0)
                drainPackets();
            av_write_trailer(formatContext);
        }
        avcodec_free_context(&codecContext);
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_frame_free(&source);
        sws_freeContext(scaler);
        if (formatContext && outputFormat && !(outputFormat->flags & AVFMT_NOFILE) && formatContext->pb)
            avio_closep(&formatContext->pb);
        avformat_free_context(formatContext);
        outputFormat = nullptr;
        formatContext = nullptr;
        encoder = nullptr;
        stream = nullptr;
        frameCounter = 0;
        scaler = nullptr;
        headerWritten = false;
    }
};

ZvmFFmpegStream::ZvmFFmpegStream() : mImp(new ZvmFFmpegStreamImp) {}

ZvmFFmpegStream::~ZvmFFmpegStream()
{
    // A stream left open is finished here rather than leaked.
    mImp->release();
    delete mImp;
}

bool ZvmFFmpegStream::Open(char const* path, int width, int height, int bitRate, int frameRate)
{
    ZvmFFmpegStreamImp& s = *mImp;
    s.release();
    if (!path || !*path || width <= 0 || height <= 0 || frameRate <= 0)
        return false;
    if (bitRate < 0) {
        long long automatic = static_cast<long long>(width) * height * 8;
        bitRate = automatic > INT_MAX ? INT_MAX : static_cast<int>(automatic);
    }

    if (avformat_alloc_output_context2(&s.formatContext, nullptr, nullptr, path) < 0 || !s.formatContext)
        return false;
    s.outputFormat = s.formatContext->oformat;

    // The container's own default codec is not used: every file carries Motion-JPEG.
    s.encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!s.encoder || s.encoder->type != AVMEDIA_TYPE_VIDEO)
        return false;
    s.stream = avformat_new_stream(s.formatContext, nullptr);
    if (!s.stream)
        return false;
    s.stream->id = static_cast<int>(s.formatContext->nb_streams) - 1;
    s.codecContext = avcodec_alloc_context3(s.encoder);
    if (!s.codecContext)
        return false;

    AVCodecContext* c = s.codecContext;
    c->codec_id = AV_CODEC_ID_MJPEG;
    c->bit_rate = bitRate;
    c->width = width;
    c->height = height;
    c->time_base = AVRational{1, frameRate};
    c->framerate = AVRational{frameRate, 1};
    s.stream->time_base = c->time_base;
    c->gop_size = frameRate;
    c->pix_fmt = s.pixelFormat;
    c->color_range = AVCOL_RANGE_JPEG;
    unsigned int threads = std::thread::hardware_concurrency();
    c->thread_count = threads > 0 ? static_cast<int>(threads) : 1;
    c->thread_type = FF_THREAD_FRAME;
    c->slices = 1;
    // The finest quantiser for every frame, whatever the bit rate.
    c->qmin = 1;
    c->qmax = 1;
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 1;
    if (s.outputFormat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, s.encoder, nullptr) < 0)
        return false;
    if (avcodec_parameters_from_context(s.stream->codecpar, c) < 0)
        return false;

    // RGBA to full-range YUV, split over the machine's threads.
    s.scaler = sws_alloc_context();
    if (!s.scaler)
        return false;
    av_opt_set_int(s.scaler, "srcw", width, 0);
    av_opt_set_int(s.scaler, "srch", height, 0);
    av_opt_set_int(s.scaler, "src_format", AV_PIX_FMT_RGBA, 0);
    av_opt_set_int(s.scaler, "dstw", width, 0);
    av_opt_set_int(s.scaler, "dsth", height, 0);
    av_opt_set_int(s.scaler, "dst_format", s.pixelFormat, 0);
    av_opt_set_int(s.scaler, "sws_flags", SWS_BICUBIC, 0);
    av_opt_set_int(s.scaler, "threads", c->thread_count, 0);
    if (sws_init_context(s.scaler, nullptr, nullptr) < 0)
        return false;
    int const* rgbToYuv = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(s.scaler, rgbToYuv, 1, rgbToYuv, 1, 0, 1 << 16, 1 << 16);

    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    s.source = av_frame_alloc();
    if (!s.frame || !s.packet || !s.source)
        return false;
    s.frame->format = s.pixelFormat;
    s.frame->width = width;
    s.frame->height = height;
    s.frame->color_range = AVCOL_RANGE_JPEG;
    if (av_frame_get_buffer(s.frame, 32) < 0)
        return false;

    if (!(s.outputFormat->flags & AVFMT_NOFILE)) {
        if (avio_open(&s.formatContext->pb, path, AVIO_FLAG_WRITE) < 0)
            return false;
    }
    if (avformat_write_header(s.formatContext, nullptr) < 0)
        return false;
    s.headerWritten = true;
    return true;
}

bool ZvmFFmpegStream::AddFrame(ZVImageT<ZVRGBA>* image)
{
    ZvmFFmpegStreamImp& s = *mImp;
    if (!image || !s.headerWritten || !image->GetData())
        return false;
    AVCodecContext* c = s.codecContext;
    // A frame of another size would be read past its buffer: refuse it.
    if (image->mWidth != static_cast<unsigned long>(c->width) || image->mHeight != static_cast<unsigned long>(c->height))
        return false;
    if (!s.prepareFrame())
        return false;

    // Memory order: the first row in memory becomes the top of the video frame.
    AVFrame* source = s.source;
    source->format = AV_PIX_FMT_RGBA;
    source->width = c->width;
    source->height = c->height;
    source->data[0] = reinterpret_cast<uint8_t*>(image->GetData());
    source->linesize[0] = c->width * 4;
    // A buffer reference that frees nothing lets the scaler hold the pixels without copying them.
    source->buf[0] = av_buffer_create(source->data[0], source->linesize[0] * c->height, keepBuffer, nullptr,
                                      AV_BUFFER_FLAG_READONLY);
    int scaled = source->buf[0] ? sws_scale_frame(s.scaler, s.frame, source) : -1;
    av_frame_unref(source);
    if (scaled < 0)
        return false;

    s.frame->pts = s.frameCounter++;
    s.frame->quality = c->global_quality;
    if (avcodec_send_frame(c, s.frame) < 0)
        return false;
    return s.drainPackets();
}

bool ZvmFFmpegStream::Close()
{
    mImp->release();
    return true;
}

int ZvmFFmpegStream::getWidth() const
{
    return mImp->codecContext ? mImp->codecContext->width : 0;
}

int ZvmFFmpegStream::getHeight() const
{
    return mImp->codecContext ? mImp->codecContext->height : 0;
}

long long ZvmFFmpegStream::getBitRate() const
{
    return mImp->codecContext ? static_cast<long long>(mImp->codecContext->bit_rate) : 0;
}

} // namespace ZVMYTT
