// Interfaces of the model export tool and of its map-baking options.
#pragma once

#include "graphics/tools/ITool.h"

#include <string>
#include <vector>

namespace Zenthor {
namespace Graphics {

class IExportTool : public IMeshTool {
public:
    // The file to write and a second target (when not empty the model is also written there).
    virtual void ExportToFile(const std::string& path, const std::string& secondPath) = 0;
    virtual bool NoTextureCoords() const = 0;
    virtual void NoTextureCoords(bool on) = 0;
    virtual bool ForceYUp() const = 0;
    virtual void ForceYUp(bool on) = 0;
    // Once a run is over: what of the model the written file could not hold, one short
    // sentence each in the user's words, and whether the run failed on a full disk.
    virtual std::vector<std::string> Losses() const = 0;
    virtual bool DiskFull() const = 0;
};

class ITransferMapTool {
public:
    virtual void SetMapSize(int width, int height) = 0;
    virtual void SetPaddingWidth(int width) = 0;
    virtual void EnableDiffuseColorMap(bool on) = 0;
    virtual void EnableNormalMap(bool on) = 0;
    virtual void EnableDisplacementMap(bool on) = 0;
    virtual void EnableAOMap(bool on) = 0;
    virtual void EnableLuminanceNormMap(bool on) = 0;
    virtual void SetMaxResolution(bool on) = 0;
    virtual void SetProgress(bool inProgress) = 0;
    virtual bool IsInProgress() const = 0;
    virtual double GetProgressMeter() const = 0;
    virtual ~ITransferMapTool() = default;
};

} // namespace Graphics
} // namespace Zenthor
