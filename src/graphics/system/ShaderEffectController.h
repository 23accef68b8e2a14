// Puts the system's own effects into the device's effect cache: the basic material effect
// on every device, the glow post effect where the device has its sources.
#pragma once

#include "core/IService.h"

namespace KVX {
namespace Devices {
class AVirtualDevice;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class TGSController;

class IShaderEffectController : protected Core::IService {
public:
    ~IShaderEffectController() override = default;
    int Initialize() override = 0;
    void Terminate() override = 0;
};

class ZvmShaderEffectController : public IShaderEffectController {
public:
    explicit ZvmShaderEffectController(TGSController* controller);
    // 0 when the glow effects were registered, 1 otherwise (no device, or no glow sources).
    int Initialize() override;
    void Terminate() override;
    KVX::Devices::AVirtualDevice* device() const { return mDevice; }

private:
    KVX::Devices::AVirtualDevice* mDevice = nullptr; // not owned
};

namespace Utils {
// The shader-effect controller of the process-wide graphics-system controller, or null.
ZvmShaderEffectController* GetShaderController();
bool EnableShaderRender();
bool EnabledXRayEffect();
} // namespace Utils

} // namespace Graphics
} // namespace Zenthor
