// Drawing one scene layer into a target of its own, independent of any viewport, and handing
// the pixels out as a picture file or an RGBA image.
#pragma once

#include "graphics/system/Viewport.h"
#include "objects/CameraInfo.h"
#include "objects/Color.h"
#include "objects/Matrix.h"

namespace Zenthor {
namespace Graphics {

class IOffscreenRenderer {
public:
    virtual ~IOffscreenRenderer() = default;
    virtual void SetCamera(const Objects::Matrix4<float>& view, const Objects::Matrix4<float>& projection) = 0;
    virtual void SetCamera(const Objects::CameraInfo& camera) = 0;
    virtual void SetViewportSize(float width, float height) = 0;
    virtual void SetWorld(SceneItemType type) = 0;
    virtual void SetBackgroundColor(const Objects::Color3& top, const Objects::Color3& middle,
                                    const Objects::Color3& bottom) = 0;
    virtual void SetDisplayMode(IRenderSettingController::DisplayMode mode) = 0;
    // Draws and maps the picture; on the thread of the graphics device.
    virtual bool PrepareRasterData() = 0;
    // Writes the picture (PNG, or JPEG for a ".jpg"/".jpeg" path); distort bends it by the
    // lens distortion of the last camera record when that record has one.
    virtual bool SaveToFile(const wchar_t* path, bool distort) = 0;
};

} // namespace Graphics
} // namespace Zenthor
