// The system's render scripts: fragment graphs of the device library for the scene, the
// widget layers with an optional glow, the canvas with its background and the X-ray
// look, and the optional ambient-occlusion, ground-shadow and progressive stages.
#pragma once

#include "platform/kvx/RefCounted.h"
#include "platform/kvx/devices/Fragments.h"

#include <string>

namespace KVX {
namespace Devices {
class IRenderCamera;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

// The agents of the script renderer, in order.
extern const char* const kRendererAgentList;

// A new script renderer with the agent chain; null when the class factory has none.
KVX::Objects::AutoPtr<KVX::Devices::ScriptPipeRenderer> GetRenderer();

namespace Utils {

using FragmentPtr = KVX::Objects::AutoPtr<KVX::Devices::Fragment>;

// A new "TGSRenderScript" with a renderer of its own.
FragmentPtr CreateTGSFragment();
FragmentPtr CreateTGSWidgetRenderScript(bool glow, bool noCull);
FragmentPtr CreateTGSMainRenderScript(bool groundShadow, bool progressive);
FragmentPtr CreateTGSXRayRenderScript();
// Each appends one stage after the fragment given and answers the new end.
FragmentPtr CreateSSAOPipeline(KVX::Devices::Fragment* fragment);
FragmentPtr CreateGroundShadowRenderPipeline(KVX::Devices::Fragment* previous);
FragmentPtr CreateProgressiveRenderPipeline(KVX::Devices::Fragment* previous);

// Renders the soft-shadow map of a render list once; false when it cannot be rendered.
bool UpdateShadowMap(KVX::Devices::AVirtualDevice* device, KVX::Devices::ARenderTarget* target,
                     KVX::Devices::IRenderCamera* lightCamera, KVX::Devices::RenderList* list);

// Parameters of a fragment (for a graph: of the members that take the value) by name; a
// null fragment or a missing name sets nothing and reads false or 0.
void setBooleanParameter(KVX::Devices::Fragment* fragment, const std::string& name, bool value);
bool getBooleanParameter(KVX::Devices::Fragment* fragment, const std::string& name);
void setFloatParameter(KVX::Devices::Fragment* fragment, const std::string& name, float value);
float getFloatParameter(KVX::Devices::Fragment* fragment, const std::string& name);
void setFloat3Parameter(KVX::Devices::Fragment* fragment, const std::string& name, const KVX::vec3<float>& value);
// (0, 0, 0) when the fragment or the parameter is missing.
KVX::vec3<float> getFloat3Parameter(KVX::Devices::Fragment* fragment, const std::string& name);
// Object parameters (targets, cameras, worlds, renderers); true when a member took it.
bool setObjectParameter(KVX::Devices::Fragment* fragment, const std::string& name, KVX::Objects::ARefCounted* value);
bool hasParameter(KVX::Devices::Fragment* fragment, const std::string& name);

} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
