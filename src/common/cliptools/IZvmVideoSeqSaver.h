#pragma once

#include "common/ZVImage.h"

namespace ZVMYTT {

// Writes a sequence of RGBA frames as one video file.
class IZvmVideoSeqSaver
{
public:
    virtual ~IZvmVideoSeqSaver() {}
    // bitRate < 0 means width x height x 8.
    virtual bool Open(char const* path, int width, int height, int bitRate, int frameRate) = 0;
    // The image must have the stream's width and height.
    virtual bool AddFrame(Quarvel::Dorimund::Common::ZVImageT<Quarvel::Dorimund::Common::ZVRGBA>* image) = 0;
    virtual bool Close() = 0;
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
};

} // namespace ZVMYTT
