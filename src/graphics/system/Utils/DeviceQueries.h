// Questions about the device (OpenGL, virtual machine, integrated graphics, multisampling)
// and a few scene objects of the rendering side: the default light of a display mode, the
// ground plane with its shadow disc, and a texture of per-face state bytes.
#pragma once

#include "graphics/objects/ZvmSimpleMesh.h"
#include "platform/kvx/RefCounted.h"
#include "platform/kvx/Types.h"
#include "platform/kvx/devices/Lights.h"
#include "platform/kvx/devices/Textures.h"

#include <string>

namespace KVX {
namespace Devices {
class AVirtualDevice;
}
namespace Graphics {
class ARenderNode;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class IScene;

class KVXUtils {
public:
    // The renderer text (else the vendor text) of the capabilities starts with "Parallels"
    // or contains "INTEL", in any letter case; false for a null device.
    static bool IsVirtualMachine(KVX::Devices::AVirtualDevice* device);
    static bool IsIntegratedGraphics(KVX::Devices::AVirtualDevice* device);
    // 1 for a null device.
    static int MaxMultiSampleCount(KVX::Devices::AVirtualDevice* device);
    // Quality levels of the sample count minus 1; 0 when the count is not offered.
    static int MaxMultiSampleQuality(KVX::Devices::AVirtualDevice* device, int count);
    // Shading-language level of the device (e.g. 3.3), 0 when unknown.
    static double ShadingLanguageLevel(KVX::Devices::AVirtualDevice* device);
};

class SceneBuilder {
public:
    virtual ~SceneBuilder() = default;
    // The head light of every view, whatever the display mode: ambient (1, 1, 1) and diffuse
    // kHeadLightDiffuse. A shown texture is drawn at its own colour (the ambient alone fills
    // it); an untextured or vertex-coloured surface is shaded by the diffuse part instead of
    // lying flat at its dim ambient colour. One reference is the caller's.
    static constexpr float kHeadLightDiffuse = 0.8f;
    KVX::Objects::AutoPtr<KVX::Devices::LightInstance> CreateDefaultDirectionalLight(int displayMode);
};

namespace Utils {

// The filled disc under everything of the scene's model layer, or null.
KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode> getGroundPlane(IScene* scene, const KVX::vec3<float>& up,
                                                                 const KVX::vec3<float>& front,
                                                                 const KVX::vec4<float>& colour);
// The shadow disc just above a ground plane, or null.
KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode> getGroundShadowPlane(KVX::Graphics::ARenderNode* groundPlane,
                                                                       const KVX::vec4<float>& colour);

// Side of the square face-state texture of a mesh of n triangles.
int FaceAttrTextureSide(unsigned n);
// A zeroed square texture holding one state byte per face (four per texel); null for a
// null device or mesh. The one-argument form uses the process-wide controller's device.
KVX::Objects::AutoPtr<KVX::Devices::TextureInstance> CreateFaceAttrTextureMap(ZvmSimpleMesh* mesh);
KVX::Objects::AutoPtr<KVX::Devices::TextureInstance> CreateFaceAttrTextureMap(KVX::Devices::AVirtualDevice* device,
                                                                              ZvmSimpleMesh* mesh);
// Writes the state bytes of the faces into the texture, row by row.
void UpdateFaceAttrTextureMap(ZvmSimpleMesh* mesh, const ZvmFaceStateList* faceStates,
                              KVX::Devices::TextureInstance* texture);

void DebugPrintFloat(const char* label, float value);
void DebugPrintBox(const KVX::Objects::SBox3& box);
void DebugPrintMatrix(const KVX::mat4<float>& matrix);

} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
