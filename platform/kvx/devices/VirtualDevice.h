// The virtual device: targets, states, frames, drawing and the device's caches.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/kvx/devices/DrawContext.h"
#include "platform/kvx/devices/Effects.h"
#include "platform/kvx/devices/RenderStates.h"
#include "platform/kvx/devices/Textures.h"

namespace KVX {
namespace Devices {

class AVirtualDevice;
class ClipPlaneSet;

typedef void (*DeviceCallbackFunction)(void* userData, AVirtualDevice* device);
struct DeviceCallback {
    DeviceCallbackFunction function = nullptr;
    void* userData = nullptr;
    bool operator==(const DeviceCallback& o) const { return function == o.function && userData == o.userData; }
};

// Target formats: 52 RGBA 8 bits, 53 BGRA 8 bits, 46 RGBA 16-bit float, 54 one 32-bit float.
enum ETargetFormat { TF_RGBA8 = 52, TF_BGRA8 = 53, TF_RGBA16F = 46, TF_R32F = 54 };
bool IsTargetFormat(int format);

// Clear flags.
enum EClearFlags { CF_Color = 1, CF_Depth = 2, CF_Stencil = 4 };

struct TargetDescription {
    int width = 0;
    int height = 0;
    int format = TF_RGBA8;
    bool depth = true;
    int samples = 0; // multisampling wish; devices fall back to fewer samples
    bool operator<(const TargetDescription& o) const;
    bool operator==(const TargetDescription& o) const;
};

// Largest side of a target.
const int MaxTargetSize = 16384;

class ARenderTarget : public ARefCounted {
public:
    ARenderTarget(AVirtualDevice* device, const TargetDescription& description, int samples)
        : mDevice(device), mDescription(description), mSamples(samples) {}
    AVirtualDevice* Device() const { return mDevice; }
    const TargetDescription& Description() const { return mDescription; }
    int Width() const { return mDescription.width; }
    int Height() const { return mDescription.height; }
    int Format() const { return mDescription.format; }
    bool HasDepth() const { return mDescription.depth; }
    int Samples() const { return mSamples; } // samples actually used
    virtual bool IsWindow() const { return false; }
    // Reads the picture: width × height pixels of 4 bytes, rows from the top, bytes in the
    // target format's order (r, g, b, a for 52; b, g, r, a for 53; float formats scaled to
    // bytes, 54 as grey). False when nothing can be read.
    virtual bool Map(std::vector<uint8_t>& pixels) = 0;
    // The same picture into width × height × 4 bytes at pixels, rows from the bottom.
    virtual bool MapFromBottom(uint8_t* pixels);

protected:
    AVirtualDevice* mDevice;
    TargetDescription mDescription;
    int mSamples;
};

struct Capabilities {
    std::string vendor, renderer, version, shadingLanguage;
    int maxSamples = 0;
    // Multisampling offered: (sample count, number of quality levels) pairs.
    std::vector<std::pair<int, int>> sampleQualities;
    int maxTextureSize = 0;
    int maxClipPlanes = 0;
    bool geometryShaders = false;
    // Video memory through a memory-info extension (its name), in kilobytes; -1 unknown.
    std::string memoryExtension;
    int64_t totalMemoryKB = -1;
    int64_t availableMemoryKB = -1;
};

// The live devices in creation order (with ResourceMutex() held).
std::vector<AVirtualDevice*>& LiveDevicesLocked();

class AVirtualDevice : public ARefCounted {
    KVX_DECLARE_INTERFACE(AVirtualDevice, ARefCounted)
public:
    AVirtualDevice();
    ~AVirtualDevice() override;

    // "VirtualDeviceGLCore", "VirtualDeviceNull".
    virtual const char* TypeName() const = 0;
    virtual bool IsValid() const { return true; }

    // Device lost and restored callbacks (function, user data), appended and removed in order.
    bool AddDeviceLostCallback(DeviceCallbackFunction f, void* user);
    bool RemoveDeviceLostCallback(DeviceCallbackFunction f, void* user);
    bool AddDeviceRestoredCallback(DeviceCallbackFunction f, void* user);
    bool RemoveDeviceRestoredCallback(DeviceCallbackFunction f, void* user);
    const std::vector<DeviceCallback>& DeviceLostCallbacks() const { return mLost; }
    const std::vector<DeviceCallback>& DeviceRestoredCallbacks() const { return mRestored; }
    // Calls the lists; a lost device drops its device-side resources (rebuilt from system
    // memory at the next draw).
    void NotifyDeviceLost();
    void NotifyDeviceRestored();

    // Targets. Null for zero, negative or oversized sizes and unknown formats.
    virtual ARenderTarget* CreateRenderTarget(const TargetDescription& description) = 0;
    // A target on a native window; devices without windows answer null.
    virtual ARenderTarget* CreateWindowTarget(uintptr_t nativeWindow, int width, int height);
    // Shows a target's colour in a window target, stretched to the window's size (the window
    // becomes render target 0); false when the device cannot.
    virtual bool CopyToWindow(ARenderTarget* source, ARenderTarget* window);
    // Target cache: a free target of the description or a new one (one reference held by
    // the cache until ReleaseTarget).
    ARenderTarget* AcquireTarget(const TargetDescription& description);
    void ReleaseTarget(ARenderTarget* target);
    // Released, and dropped from the cache and from the render target slots: its memory goes
    // once nothing else holds it (a target of a size not drawn again, such as a large picture's).
    void DiscardTarget(ARenderTarget* target);
    size_t CachedTargetCount() const;
    // Render target slots 0 … 3; setting slot 0 sets the viewport to the whole target.
    virtual bool SetRenderTarget(int index, ARenderTarget* target);
    ARenderTarget* RenderTarget(int index) const;

    // States: the current state, a bracket that saves and restores it, named states.
    const DeviceState& CurrentState() const { return mState; }
    void SaveStates();
    bool RestoreStates();
    size_t SavedStateDepth() const { return mSaved.size(); }
    void ApplyState(const RenderState* state);
    bool ApplyState(const std::string& name);
    bool SetStateParameter(const std::string& name, int value);
    void SetState(const DeviceState& state);

    // Viewport rectangle in pixels of the target (left, top, right, bottom).
    virtual void SetViewport(float left, float top, float right, float bottom);
    void GetViewport(float out[4]) const;
    virtual void Clear(unsigned flags, const Vec4& color, float depth, int stencil) = 0;

    virtual bool BeginFrame();
    virtual void EndFrame();
    virtual bool Present() { return true; }
    uint32_t FrameStamp() const { return mFrameStamp; }

    // Draws a valid mesh with the effect instance (Update, then the variant it chose); an
    // invalid mesh, a missing effect or a variant that failed to compile skips the draw.
    bool Draw(ADrawContext* context, SimpleMesh* mesh, EffectInstance* effect, const Mat4& world);
    // The same draw with an object's own clip planes added to the context's for it.
    bool Draw(ADrawContext* context, SimpleMesh* mesh, EffectInstance* effect, const Mat4& world,
              const ClipPlaneSet* planes);
    uint64_t DrawCount() const { return mDrawCount; }
    // Triangles of the meshes drawn (once a draw, whatever its passes).
    uint64_t TrianglesDrawn() const { return mTrianglesDrawn; }
    uint64_t SkippedDrawCount() const { return mSkippedDraws; }

    // Compiles a variant's stage texts; false (with the log in the variant) on failure.
    virtual bool CompileVariant(ShaderVariant& variant) = 0;

    EffectCache& Effects() { return *mEffects; }
    TextureCache& Textures() { return mTextures; }
    const Capabilities& Caps() const { return mCaps; }

    // Whether the caller is on the thread that owns the device.
    bool OnDeviceThread() const { return std::this_thread::get_id() == mThread; }
    // Whether draws may come from the calling thread (the OpenGL device: its own only).
    virtual bool AcceptsCallsHere() const { return true; }

    // A buffer, texture or program that held a device copy is gone; the device frees the
    // copy (called with ResourceMutex() held, from any thread).
    virtual void HandleOrphaned(uint32_t handle);
    // Owners that hold a handle of this device (with ResourceMutex() held).
    void TrackLocked(DeviceResources* owner) { mTracked.insert(owner); }
    void UntrackLocked(DeviceResources* owner) { mTracked.erase(owner); }

protected:
    virtual bool DrawPrepared(ADrawContext* context, SimpleMesh* mesh, EffectInstance* effect,
                              ShaderVariant* variant, const ParameterSet* uniforms, const Mat4& world) = 0;
    // Hooks for devices that follow state changes: op is "apply", "parameter", "save",
    // "restore" or "set"; name the state's name (or the parameter's).
    virtual void StateEvent(const char* /*op*/, const std::string& /*name*/) {}
    virtual void StateChanged() {}
    virtual void OnLost() {}
    // Devices call this in their destructor so that owners forget the device's copies.
    void ForgetAllResources();

    DeviceState mState;
    std::vector<DeviceState> mSaved;
    float mViewport[4] = {0, 0, 0, 0};
    AutoPtr<ARenderTarget> mTargets[4];
    std::vector<DeviceCallback> mLost, mRestored;
    std::unique_ptr<EffectCache> mEffects;
    TextureCache mTextures;
    Capabilities mCaps;
    uint32_t mFrameStamp = 1;
    uint64_t mDrawCount = 0;
    uint64_t mTrianglesDrawn = 0;
    uint64_t mSkippedDraws = 0;
    std::thread::id mThread;
    std::set<DeviceResources*> mTracked; // guarded by ResourceMutex()
    std::vector<std::pair<TargetDescription, AutoPtr<ARenderTarget>>> mTargetCache;
    std::vector<ARenderTarget*> mTargetsInUse;
};

} // namespace Devices
} // namespace KVX
