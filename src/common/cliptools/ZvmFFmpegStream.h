#pragma once

#include "common/cliptools/IZvmVideoSeqSaver.h"

namespace ZVMYTT {

class ZvmFFmpegStreamImp;

// Motion-JPEG video in the container named by the file's extension
// (AVI, MKV, MOV, ...), one tick of 1/frameRate per added frame.
class ZvmFFmpegStream : public IZvmVideoSeqSaver
{
public:
    ZvmFFmpegStream();
    ~ZvmFFmpegStream() override;
    ZvmFFmpegStream(ZvmFFmpegStream const&) = delete;
    ZvmFFmpegStream& operator=(ZvmFFmpegStream const&) = delete;

    bool Open(char const* path, int width, int height, int bitRate, int frameRate) override;
    bool AddFrame(Quarvel::Dorimund::Common::ZVImageT<Quarvel::Dorimund::Common::ZVRGBA>* image) override;
    bool Close() override;
    int getWidth() const override;
    int getHeight() const override;

    // The bit rate the open encoder was given (0 when closed).
    long long getBitRate() const;

private:
    ZvmFFmpegStreamImp* mImp;
};

} // namespace ZVMYTT
