#include "graphics/system/OffscreenRenderer.h"

#include "graphics/system/RenderSettingController.h"
#include "graphics/system/Renderers.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Utils/DeviceQueries.h"
#include "graphics/system/ZvmDrawContext.h"
#include "graphics/system/ZvmScene.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/graphics/ObjectManager.h"

#include <tbb/parallel_for.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace Zenthor {
namespace Graphics {

using namespace KVX::Devices;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;
using KVX::Objects::SharedMatrix;
using Quarvel::Dorimund::Common::ZVImageT;
using Quarvel::Dorimund::Common::ZVRGBA;

namespace {

KVX::mat4<float> toMat4(const Objects::Matrix4<float>& m)
{
    KVX::mat4<float> out;
    std::memcpy(out.m, m.data(), sizeof(out.m));
    return out;
}

KVX::vec3<float> toVec3(const Objects::Vector3<float>& v) { return KVX::vec3<float>(v.x, v.y, v.z); }

// Whether a target's bytes come blue, green, red, alpha.
bool isBGRA(int format) { return format == TF_BGRA8; }
bool isKnownFormat(int format)
{
    return format == TF_RGBA8 || format == TF_BGRA8 || format == TF_RGBA16F || format == TF_R32F;
}

std::wstring extensionOf(const std::wstring& path)
{
    const size_t dot = path.find_last_of(L'.');
    const size_t slash = path.find_last_of(L'/');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return std::wstring();
    return path.substr(dot);
}

} // namespace

// ---- raster -------------------------------------------------------------------------

bool OffscreenRenderer::RasterImageData::MapRasterData(ARenderTarget* target)
{
    UnmapRasterData();
    if (!target)
        return false;
    const int w = target->Width(), h = target->Height();
    const size_t row = size_t(w) * 4;
    if (w <= 0 || h <= 0)
        return false;
    mPixels.resize(row * size_t(h));
    if (!target->MapFromBottom(mPixels.data())) {
        UnmapRasterData();
        return false;
    }
    width = w;
    height = h;
    format = target->Format();
    pitch = int(row);
    mMapped = true;
    return true;
}

void OffscreenRenderer::RasterImageData::UnmapRasterData()
{
    mPixels.clear();
    mPixels.shrink_to_fit();
    mMapped = false;
}

// ---- set-up -------------------------------------------------------------------------

OffscreenRenderer::OffscreenRenderer(ZvmScene* scene, TGSController* controller)
    : mTop(1, 1, 1), mMiddle(1, 1, 1), mBottom(1, 1, 1), mScene(scene)
{
    mController = controller ? controller : GetTGSCtrl(nullptr);
    mDevice = mController ? mController->virtualDevice() : nullptr;
}

OffscreenRenderer::~OffscreenRenderer()
{
    releaseTargets();
    mRaster.UnmapRasterData();
}

void OffscreenRenderer::releaseTargets()
{
    // A picture's targets are of its own size, up to the largest a device takes: kept in the
    // device's cache they would hold their memory (and a multisampled picture's several times
    // over) until the program ends.
    if (mDevice) {
        if (mColor)
            mDevice->DiscardTarget(mColor);
        if (mDepthStencil)
            mDevice->DiscardTarget(mDepthStencil);
    }
    mColor = mDepthStencil = nullptr;
}

void OffscreenRenderer::SetCamera(SharedMatrix* view, SharedMatrix* projection)
{
    if (mCamera) {
        mCamera->SetViewMatrix(view);
        mCamera->SetProjectionMatrix(projection);
    } else {
        mCamera = new ARenderCamera(view, projection, true);
    }
}

void OffscreenRenderer::SetCamera(const Objects::Matrix4<float>& view, const Objects::Matrix4<float>& projection)
{
    AutoPtr<SharedMatrix> v(new SharedMatrix(toMat4(view)));
    AutoPtr<SharedMatrix> p(new SharedMatrix(toMat4(projection)));
    SetCamera(v.get(), p.get());
    mCameraInfo.distortion = false;
}

void OffscreenRenderer::SetCamera(const Objects::CameraInfo& c)
{
    mCameraInfo = c;
    const KVX::vec3<float> eye = toVec3(c.position);
    const KVX::vec3<float> target(c.position.x + c.direction.x, c.position.y + c.direction.y,
                                  c.position.z + c.direction.z);
    const ADevMatrix view = ADevMatrix::LookAtMatrix(eye, target, toVec3(c.up));

    float zNear = 1.0f, zFar = 1000.0f;
    if (mWorld) {
        KVX::Objects::SBox3 box = mWorld->Box();
        if (!box.IsEmpty()) {
            box.TransformAndRebox(view);
            // Both planes stand 0.001 off the box: a flat world facing the camera lies inside
            // the range, not on its far plane where the depth test drops it.
            const double farZ = box.maxZ + 0.001;
            const double nearZ = std::max(0.001 * box.maxZ, box.minZ - 0.001);
            // a world wholly behind the eye keeps the default range
            if (std::isfinite(farZ) && std::isfinite(nearZ) && farZ > 0.0 && nearZ > 0.0 && nearZ < farZ) {
                zNear = float(nearZ);
                zFar = float(farZ);
            }
        }
    }
    // Mirrored on x as the canvas's camera is, so that a picture shows the scene as the canvas does.
    const ADevMatrix projection = ADevMatrix::Multiply(
        c.perspective ? ADevMatrix::ComputeFOVProjection(c.fovy, c.aspectRatio, zNear, zFar, true)
                      : ADevMatrix::ComputeOrthoProjection(c.orthoWidth, c.orthoHeight, zNear, zFar, true),
        ADevMatrix::Scale(KVX::vec3<float>(-1.0f, 1.0f, 1.0f)));
    AutoPtr<SharedMatrix> v(new SharedMatrix(view));
    AutoPtr<SharedMatrix> p(new SharedMatrix(projection));
    SetCamera(v.get(), p.get());
    mCamera->SetClipRange(zNear, zFar);
}

void OffscreenRenderer::SetViewportSize(float width, float height)
{
    mWidth = width;
    mHeight = height;
}

void OffscreenRenderer::SetWorld(SceneItemType type)
{
    if (!mScene)
        return;
    KVX::Graphics::StandardObjectManager* manager = mScene->objectManager(type);
    mWorld = manager ? manager->World() : nullptr;
    mItemType = type;
}

void OffscreenRenderer::SetWorld(KVX::Graphics::AWorld* world)
{
    mWorld = world;
    mItemType = Models;
}

void OffscreenRenderer::SetBackgroundColor(const Objects::Color3& top, const Objects::Color3& middle,
                                           const Objects::Color3& bottom)
{
    mTop = top;
    mMiddle = middle;
    mBottom = bottom;
}

void OffscreenRenderer::SetDisplayMode(IRenderSettingController::DisplayMode mode) { mDisplayMode = mode; }

bool OffscreenRenderer::SetupLight()
{
    if (!mCamera)
        return false;
    AutoPtr<LightInstance> light = SceneBuilder().CreateDefaultDirectionalLight(IRenderSettingController::Textured);
    if (!light)
        return false;
    // the view's forward axis (+z of view space) in world space: a head light
    const ADevMatrix inverse = mCamera->ViewMatrix()->Inverse();
    light->direction = KVX::vec3<float>(inverse.m[8], inverse.m[9], inverse.m[10]);
    mScheme = new GraphicScheme;
    mScheme->AddLight(light);
    return true;
}

bool OffscreenRenderer::SetupTargets()
{
    if (!mDevice)
        return false;
    if (!(mWidth >= 1.0f) || !(mHeight >= 1.0f) || mWidth > float(MaxTargetSize) || mHeight > float(MaxTargetSize)) {
        releaseTargets();
        return false;
    }
    const int w = int(mWidth), h = int(mHeight);
    const int maxSamples = KVXUtils::MaxMultiSampleCount(mDevice);
    const int samples = maxSamples < 2 ? 1 : maxSamples / 2;

    if (!mColor || mColor->Width() != w || mColor->Height() != h) {
        if (mColor)
            mDevice->DiscardTarget(mColor);
        TargetDescription d;
        d.width = w;
        d.height = h;
        d.format = TF_RGBA8;
        d.depth = true;
        d.samples = samples > 1 ? samples : 0;
        mColor = mDevice->AcquireTarget(d);
        if (!mColor && d.samples) {
            // the format without multisampling
            d.samples = 0;
            mColor = mDevice->AcquireTarget(d);
        }
    }
    if (!mDepthStencil || mDepthStencil->Width() != w || mDepthStencil->Height() != h) {
        if (mDepthStencil)
            mDevice->DiscardTarget(mDepthStencil);
        TargetDescription d;
        d.width = w;
        d.height = h;
        d.format = TF_R32F;
        d.depth = true;
        mDepthStencil = mDevice->AcquireTarget(d);
    }
    return mColor && mDepthStencil;
}

void OffscreenRenderer::updateDispMode(ZvmRetainedRenderer* renderer)
{
    if (!renderer || !mContext)
        return;
    const int mode = int(mDisplayMode);
    if (mode & IRenderSettingController::Wireframe) {
        renderer->setDisplayMode(IRenderSettingController::Wireframe);
        mContext->WireframeOverlay(false);
        mContext->XRay(false);
    } else if (mode & IRenderSettingController::XRay) {
        renderer->setDisplayMode(IRenderSettingController::XRay);
        mContext->XRay(true);
        mContext->WireframeOverlay(false);
    } else {
        renderer->setDisplayMode(IRenderSettingController::Solid);
        mContext->TexturesShown((mode & IRenderSettingController::Solid) == 0);
        mContext->WireframeOverlay((mode & IRenderSettingController::WireframeOverlay) != 0);
        mContext->XRay(false);
    }
    renderer->setEnableSSAO(false);
    if (mScheme && !mScheme->Lights().empty()) {
        const float d = SceneBuilder::kHeadLightDiffuse;
        mScheme->Lights().front()->color = Vec4(d, d, d, 1.0f);
    }
}

// ---- drawing ------------------------------------------------------------------------

bool OffscreenRenderer::Render()
{
    if (!mDevice || !SetupLight() || !SetupTargets() || !mWorld)
        return false;
    mContext = new ZvmDrawContext(mDevice);
    mContext->SetScheme(mScheme);
    mContext->SetViewportSize(mColor->Width(), mColor->Height());
    ZvmRetainedRenderer renderer(mWorld.get(), RenderSettingController::ToRendererType(mItemType), true);
    RenderParameter parameter;
    parameter.camera = mCamera.get();
    parameter.finalTarget = mColor;
    parameter.depthStencil = mDepthStencil;
    parameter.drawContext = mContext.get();
    // A renderer that could not start leaves the target as it was: no picture then.
    if (!renderer.init(parameter))
        return false;
    updateDispMode(&renderer);
    renderer.setBackgroundColor(mTop, mMiddle, mBottom);
    renderer.Render();
    return true;
}

bool OffscreenRenderer::PrepareRasterData()
{
    if (!Render())
        return false;
    mRaster.UnmapRasterData();
    return mRaster.MapRasterData(mColor);
}

bool OffscreenRenderer::ensureMapped()
{
    return mRaster.IsValid() || PrepareRasterData();
}

bool OffscreenRenderer::SaveToFile(const wchar_t* path, bool distort)
{
    if (!path || !*path)
        return false;
    if (!ensureMapped())
        return false;
    const bool written = SaveToFile(mColor, path, distort);
    mRaster.UnmapRasterData();
    return written;
}

bool OffscreenRenderer::SaveToFile(ARenderTarget* target, const wchar_t* path, bool distort)
{
    if (!target || !path || !*path)
        return false;
    if (!mRaster.IsValid() && !mRaster.MapRasterData(target))
        return false;
    if (distort && mCameraInfo.distortion) {
        const std::vector<std::uint8_t> bent =
            Distort(mRaster.Data(), mRaster.width, mRaster.height, mRaster.pitch, 4, mCameraInfo);
        return writePicture(path, bent.data(), mRaster.pitch);
    }
    return writePicture(path, mRaster.Data(), mRaster.pitch);
}

bool OffscreenRenderer::writePicture(const wchar_t* path, const std::uint8_t* bottomUp, int pitch)
{
    const int w = mRaster.width, h = mRaster.height;
    if (!bottomUp || w <= 0 || h <= 0 || !isKnownFormat(mRaster.format))
        return false;
    std::vector<std::uint8_t> rgba(size_t(w) * size_t(h) * 4);
    const bool swap = isBGRA(mRaster.format);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = bottomUp + size_t(pitch) * size_t(h - 1 - y);
        std::uint8_t* dst = rgba.data() + size_t(w) * 4 * size_t(y);
        std::memcpy(dst, src, size_t(w) * 4);
        if (swap)
            for (int x = 0; x < w; ++x)
                std::swap(dst[4 * x], dst[4 * x + 2]);
    }
    // Written beside the target and moved over it, so a failed write leaves no partial
    // file and an older picture intact; the name keeps the extension that picks the format.
    static std::atomic<unsigned> counter{0};
    const std::wstring finalPath(path);
    const std::wstring temporary = finalPath + L".part" + std::to_wstring(getpid()) + L"-" +
                                   std::to_wstring(counter.fetch_add(1)) + extensionOf(finalPath);
    const std::string from = KVX::Objects::ToUtf8(temporary), to = KVX::Objects::ToUtf8(finalPath);
    if (!Sys::WritePicture(temporary, rgba.data(), w, h)) {
        std::remove(from.c_str());
        return false;
    }
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        std::remove(from.c_str());
        return false;
    }
    return true;
}

std::vector<std::uint8_t> OffscreenRenderer::Distort(const std::uint8_t* pixels, int W, int H, int pitch, int b,
                                                     const Objects::CameraInfo& c)
{
    std::vector<std::uint8_t> out(size_t(H) * size_t(pitch), 0);
    if (!pixels || W <= 0 || H <= 0 || b <= 0 || pitch < W * b)
        return out;
    const double Iw = c.imageWidth, Ih = c.imageHeight;
    const double cx = c.principalPointX * Iw, cy = c.principalPointY * Ih;
    const double fx = 0.5 * Ih / std::tan(0.5 * double(c.fovy));
    const double fy = fx * double(c.aspectRatio);
    const double k1 = c.k1, k2 = c.k2;
    const size_t stride = size_t(pitch / b); // pixels per row
    tbb::parallel_for(0, H, [&](int y) {
        for (int x = 0; x < W; ++x) {
            const double u = (x - cx) / fx, v = (y - cy) / fy;
            const double r2 = u * u + v * v;
            const double s = (k2 * r2 + k1) * r2 + 1.0;
            const double tx = (u * s * fx + cx) + (cx - 0.5 * Iw);
            const double ty = (v * s * fy + cy) + (cy - 0.5 * Ih);
            // non-finite or far-off positions land nowhere
            if (!(tx > -1.0 && tx < double(W)) || !(ty > -1.0 && ty < double(H)))
                continue;
            // a hair over the exact value, so that rounding noise does not move an identity
            // mapping a pixel to the left
            const long dx = long(tx + 1e-7), dy = long(ty + 1e-7);
            if (dx < 0 || dx >= W || dy < 0 || dy >= H)
                continue;
            std::memcpy(out.data() + (size_t(dy) * stride + size_t(dx)) * size_t(b),
                        pixels + (size_t(y) * stride + size_t(x)) * size_t(b), size_t(b));
        }
    });
    return out;
}

namespace {

// Whether an image's rows lie one after another from its last row up, without padding: the
// order in which a device reads rows from the bottom.
bool rowsFromBottom(ZVImageT<ZVRGBA>& image)
{
    const unsigned long W = image.GetWidth(), H = image.GetHeight();
    return image.GetData() && H > 0 && image[H - 1] == image.GetData() && image[0] == image.GetData() + (H - 1) * W;
}

} // namespace

bool OffscreenRenderer::SaveScreen(ZVImageT<ZVRGBA>& image)
{
    const std::uint8_t* data = nullptr;
    size_t pitch = 0;
    int W = 0, H = 0, format = 0;
    bool topDown = false;
    bool inImage = false;
    if (mRaster.IsValid()) {
        data = mRaster.Data();
        pitch = size_t(mRaster.pitch);
        W = mRaster.width, H = mRaster.height, format = mRaster.format;
    } else {
        // A frame drawn for the image goes from the target straight into it when the image
        // keeps its rows in the device's order, else through one buffer kept for the next frame.
        if (!Render() || !mColor)
            return false;
        mRaster.UnmapRasterData();
        W = mColor->Width(), H = mColor->Height(), format = mColor->Format();
        pitch = size_t(W) * 4;
        const bool fits =
            image.GetWidth() == (unsigned long)W && image.GetHeight() == (unsigned long)H && isKnownFormat(format);
        if (fits && rowsFromBottom(image)) {
            if (!mColor->MapFromBottom(reinterpret_cast<std::uint8_t*>(image.GetData())))
                return false;
            inImage = true;
        } else {
            if (!mColor->Map(mReadBack))
                return false;
            if (W <= 0 || H <= 0 || mReadBack.size() < pitch * size_t(H))
                return false;
            data = mReadBack.data();
            topDown = true;
        }
    }
    const bool fits = image.GetData() && image.GetWidth() == (unsigned long)W && image.GetHeight() == (unsigned long)H;
    if (!fits || !isKnownFormat(format)) {
        mRaster.UnmapRasterData();
        return false;
    }
    const bool swap = isBGRA(format);
    for (int y = 0; y < H; ++y) {
        std::uint8_t* dst = reinterpret_cast<std::uint8_t*>(image[(unsigned long)(H - 1 - y)]);
        if (!inImage)
            std::memcpy(dst, data + pitch * size_t(topDown ? H - 1 - y : y), size_t(W) * 4);
        if (swap)
            for (int x = 0; x < W; ++x)
                std::swap(dst[4 * x], dst[4 * x + 2]);
    }
    mRaster.UnmapRasterData();
    return true;
}

void OffscreenRenderer::FillEmptyTexels(std::vector<std::uint8_t>& rgba, int W, int H)
{
    if (W <= 0 || H <= 0 || rgba.size() < size_t(W) * size_t(H) * 4)
        return;
    std::vector<std::uint8_t> previous;
    for (int pass = 0; pass < 10; ++pass) {
        previous = rgba;
        tbb::parallel_for(0, H, [&](int y) {
            for (int x = 0; x < W; ++x) {
                const size_t at = (size_t(y) * size_t(W) + size_t(x)) * 4;
                if (previous[at] != 0)
                    continue;
                size_t neighbours[4];
                int count = 0;
                const int nx[4] = {x, x, x - 1, x + 1}, ny[4] = {y - 1, y + 1, y, y};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || nx[k] >= W || ny[k] < 0 || ny[k] >= H)
                        continue;
                    const size_t n = (size_t(ny[k]) * size_t(W) + size_t(nx[k])) * 4;
                    if (previous[n] != 0)
                        neighbours[count++] = n;
                }
                if (count == 0)
                    continue;
                const float share = 1.0f / float(count);
                for (int c = 0; c < 4; ++c) {
                    unsigned sum = 0;
                    for (int k = 0; k < count; ++k)
                        sum += unsigned(float(previous[neighbours[k] + c]) * share);
                    rgba[at + c] = std::uint8_t(sum & 0xffu);
                }
            }
        });
    }
}

bool OffscreenRenderer::SaveCleanTexture(const wchar_t* path)
{
    if (!path || !*path)
        return false;
    if (!ensureMapped())
        return false;
    const int W = mRaster.width, H = mRaster.height;
    std::vector<std::uint8_t> pixels(mRaster.Data(), mRaster.Data() + size_t(mRaster.pitch) * size_t(H));
    FillEmptyTexels(pixels, W, H);
    const bool written = writePicture(path, pixels.data(), mRaster.pitch);
    mRaster.UnmapRasterData();
    return written;
}

} // namespace Graphics
} // namespace Zenthor
