// Renders one scene layer into a target of its own and hands the pixels out as a picture
// file (optionally bent by a photo camera's lens distortion) or as an RGBA image.
#pragma once

#include "common/ZVImage.h"
#include "graphics/system/IOffscreenRenderer.h"
#include "platform/kvx/RenderCamera.h"
#include "platform/kvx/devices/VirtualDevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KVX {
namespace Devices {
class GraphicScheme;
class ZvmDrawContext;
} // namespace Devices
namespace Graphics {
class AWorld;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class TGSController;
class ZvmRetainedRenderer;
class ZvmScene;

class OffscreenRenderer : public IOffscreenRenderer {
public:
    // The colour target read back, rows from the bottom (as a device reads them), with the
    // description the picture writer takes.
    class RasterImageData {
    public:
        virtual ~RasterImageData() = default;
        bool IsValid() const { return mMapped && !mPixels.empty(); }
        bool MapRasterData(KVX::Devices::ARenderTarget* target);
        void UnmapRasterData();

        int width = 0;
        int height = 0;
        int format = 0;
        int pitch = 0; // bytes of one row
        const std::uint8_t* Data() const { return IsValid() ? mPixels.data() : nullptr; }

    private:
        std::vector<std::uint8_t> mPixels;
        bool mMapped = false;
    };

    // Draws on the controller's device (the process-wide controller's without one).
    explicit OffscreenRenderer(ZvmScene* scene, TGSController* controller = nullptr);
    ~OffscreenRenderer() override;
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    void SetCamera(const Objects::Matrix4<float>& view, const Objects::Matrix4<float>& projection) override;
    void SetCamera(const Objects::CameraInfo& camera) override;
    void SetCamera(KVX::Objects::SharedMatrix* view, KVX::Objects::SharedMatrix* projection);
    void SetViewportSize(float width, float height) override;
    void SetWorld(SceneItemType type) override;
    void SetWorld(KVX::Graphics::AWorld* world);
    void SetBackgroundColor(const Objects::Color3& top, const Objects::Color3& middle,
                            const Objects::Color3& bottom) override;
    void SetDisplayMode(IRenderSettingController::DisplayMode mode) override;
    bool PrepareRasterData() override;
    bool SaveToFile(const wchar_t* path, bool distort) override;

    bool Render();
    // Into an RGBA image of the raster's size, upright.
    bool SaveScreen(Quarvel::Dorimund::Common::ZVImageT<Quarvel::Dorimund::Common::ZVRGBA>& image);
    bool SaveToFile(KVX::Devices::ARenderTarget* target, const wchar_t* path, bool distort);
    // Writes the picture with empty texels (first byte 0) filled from their neighbours.
    bool SaveCleanTexture(const wchar_t* path);
    void UnmapRasterData() { mRaster.UnmapRasterData(); }
    bool SetupLight();
    bool SetupTargets();
    void updateDispMode(ZvmRetainedRenderer* renderer);

    KVX::Devices::ARenderCamera* camera() const { return mCamera.get(); }
    KVX::Devices::ARenderTarget* colorTarget() const { return mColor; }
    KVX::Devices::ARenderTarget* depthStencilTarget() const { return mDepthStencil; }
    KVX::Graphics::AWorld* world() const { return mWorld.get(); }
    const RasterImageData& raster() const { return mRaster; }
    ZvmScene* scene() const { return mScene; }

    // The lens distortion of a camera record over raster pixels of bpp bytes (rows of pitch
    // bytes): each source pixel is copied to where the distortion takes it; pixels no source
    // reaches stay zero.
    static std::vector<std::uint8_t> Distort(const std::uint8_t* pixels, int width, int height, int pitch, int bpp,
                                             const Objects::CameraInfo& camera);
    // Ten passes of filling empty pixels (first byte 0) with the average of their non-empty
    // direct neighbours; RGBA rows without padding.
    static void FillEmptyTexels(std::vector<std::uint8_t>& rgba, int width, int height);

private:
    bool ensureMapped();
    bool writePicture(const wchar_t* path, const std::uint8_t* bottomUpRows, int pitch);
    void releaseTargets();

    KVX::Objects::AutoPtr<KVX::Devices::ARenderCamera> mCamera;
    KVX::Objects::AutoPtr<KVX::Devices::ZvmDrawContext> mContext;
    KVX::Objects::AutoPtr<KVX::Devices::GraphicScheme> mScheme;
    KVX::Objects::AutoPtr<KVX::Graphics::AWorld> mWorld;
    KVX::Devices::ARenderTarget* mColor = nullptr;        // from the device's target cache
    KVX::Devices::ARenderTarget* mDepthStencil = nullptr; // likewise
    TGSController* mController = nullptr;
    KVX::Devices::AVirtualDevice* mDevice = nullptr;
    SceneItemType mItemType = Models;
    Objects::Color3 mTop, mMiddle, mBottom;
    float mWidth = 0.0f, mHeight = 0.0f;
    Objects::CameraInfo mCameraInfo;
    IRenderSettingController::DisplayMode mDisplayMode = IRenderSettingController::Textured;
    RasterImageData mRaster;
    std::vector<std::uint8_t> mReadBack; // rows from the top; kept from frame to frame
    ZvmScene* mScene;
};

} // namespace Graphics
} // namespace Zenthor
