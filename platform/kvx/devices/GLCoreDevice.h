// The OpenGL 3.3 core device (type "VirtualDeviceGLCore").
#pragma once

#include <memory>

#include "platform/kvx/devices/VirtualDevice.h"

class QObject;
class QWindow;

namespace KVX {
namespace Devices {

// A new device on an off-screen surface of its own, or null when no OpenGL 3.3 core
// context can be made (no GUI application, no display, too old a driver). GL calls happen
// only on the thread that created the device; calls from other threads are refused.
AVirtualDevice* CreateGLCoreDevice();

class GLCoreDevice : public AVirtualDevice {
    KVX_DECLARE_INTERFACE(GLCoreDevice, AVirtualDevice)
public:
    ~GLCoreDevice() override;
    const char* TypeName() const override { return "VirtualDeviceGLCore"; }
    bool IsValid() const override;
    bool AcceptsCallsHere() const override { return OnDeviceThread(); }

    ARenderTarget* CreateRenderTarget(const TargetDescription& description) override;
    ARenderTarget* CreateWindowTarget(uintptr_t nativeWindow, int width, int height) override;
    bool CopyToWindow(ARenderTarget* source, ARenderTarget* window) override;
    bool SetRenderTarget(int index, ARenderTarget* target) override;
    void SetViewport(float left, float top, float right, float bottom) override;
    void Clear(unsigned flags, const Vec4& color, float depth, int stencil) override;
    bool BeginFrame() override;
    void EndFrame() override;
    bool Present() override;
    bool CompileVariant(ShaderVariant& variant) override;
    void HandleOrphaned(uint32_t handle) override;

    // Makes the device's context current on this thread (false on another thread).
    bool MakeCurrent();
    // Texture object name of a texture on this device (uploaded when needed), 0 on failure.
    unsigned TextureName(TextureInstance* texture);
    // Colour texture of an off-screen target (resolved first when multisampled), 0 if none.
    unsigned TargetTextureName(ARenderTarget* target);
    // Binds target 0 again after reads and resolves (the viewport stays).
    void Rebind();
    // An off-screen target of the device is being destroyed.
    void TargetGone(ARenderTarget* target);

    class Impl;

protected:
    bool DrawPrepared(ADrawContext* context, SimpleMesh* mesh, EffectInstance* effect, ShaderVariant* variant,
                      const ParameterSet* uniforms, const Mat4& world) override;
    void OnLost() override;

private:
    friend AVirtualDevice* CreateGLCoreDevice();
    GLCoreDevice();
    void keepWindow(QWindow* window);
    void windowGoing(QObject* window);
    std::unique_ptr<Impl> d;
};

} // namespace Devices
} // namespace KVX
