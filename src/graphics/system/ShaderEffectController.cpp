#include "graphics/system/ShaderEffectController.h"

#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmShaderPrograms.h"
#include "platform/kvx/devices/Effects.h"
#include "platform/kvx/devices/VirtualDevice.h"

#include <string>

namespace Zenthor {
namespace Graphics {

using namespace KVX::Devices;

ZvmShaderEffectController::ZvmShaderEffectController(TGSController* controller)
    : mDevice(controller ? controller->virtualDevice() : nullptr)
{
}

int ZvmShaderEffectController::Initialize()
{
    if (!mDevice)
        return 1;
    int answer = 1;
    const std::string type = mDevice->TypeName();
    const std::string blur = ZvmGlowBlurSource(type);
    const std::string composite = ZvmGlowCompositeSource(type);
    EffectCache& cache = mDevice->Effects();
    if (!blur.empty() && !composite.empty()) {
        for (const char* technique : {"BlurHoriz", "BlurVert", "BlurKernel"})
            cache.Add("Glow_Gaussian", technique, cache.AcquireFromSource(blur, technique));
        cache.Add("Glow_Composite", std::string(), cache.AcquireFromSource(composite, "Composite"));
        answer = 0;
    }
    KVX::Objects::AutoPtr<AEffect> material(new ZvmBasicMaterialEffect(mDevice, false));
    cache.Add("ZvmBasicMaterialEffect", std::string(), material);
    return answer;
}

void ZvmShaderEffectController::Terminate() { mDevice = nullptr; }

namespace Utils {

ZvmShaderEffectController* GetShaderController()
{
    TGSController* controller = GetTGSCtrl(nullptr);
    return controller ? dynamic_cast<ZvmShaderEffectController*>(controller->shaderEffectController()) : nullptr;
}

bool EnableShaderRender() { return false; }
bool EnabledXRayEffect() { return false; }

} // namespace Utils

} // namespace Graphics
} // namespace Zenthor
