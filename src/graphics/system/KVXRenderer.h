// The renderer back-end of the camera-navigation library: draws its aids (pivot ball, rings,
// lines, 2D and 3D icons) on one virtual device of the graphics layer. Operations that need
// the scene (textures, labels, menus, cursor, ray queries) are left to a deriving class.
#pragma once

#include "platform/dravik/Renderer.h"
#include "platform/kvx/Intern.h"
#include "platform/kvx/RenderCamera.h"
#include "platform/kvx/devices/VirtualDevice.h"

#include <map>

namespace Dravik {

class KVXRenderer : public Renderer {
public:
    KVXRenderer(KVX::Devices::AVirtualDevice* device, bool premultipliedAlpha);
    ~KVXRenderer() override;
    KVXRenderer(const KVXRenderer&) = delete;
    KVXRenderer& operator=(const KVXRenderer&) = delete;

    bool Create() override;
    bool Destroy() override;
    bool LoadTexture(TextureID id) override;
    void ReleaseTexture(TextureID id) override;
    bool BeginRender(const Box2& viewport, const CameraParameters& camera, int renderMode) override;
    bool EndRender() override;
    bool RenderGeometry(unsigned count, const float* positions, const float* texCoords,
                        const MaterialParams* material) override;
    bool Render(const ResourceIcon2D* icon) override;
    bool Render(const DynamicIcon2D* icon) override;
    bool Render(const ResourceIcon3D* icon) override;
    bool DestroyIcon(DynamicIcon2D*& icon) override;
    bool ProjectToScreen(const Vector3& point, Vector2& out) override;

    virtual void SetSceneCamera(KVX::Devices::IRenderCamera* camera) { sceneCamera = camera; }
    // A texture for a resource identifier, or null (one reference is taken by the caller).
    virtual KVX::Devices::TextureInstance* AcquireTexture(TextureID id) = 0;
    virtual void OnDeviceLost() {}
    virtual void OnDeviceRestored() {}

    bool InitGeometry();
    void FreeGeometry();
    void ReleaseResourceTextures();
    void ReleaseDynamicTextures();
    KVX::Devices::TextureInstance* LookupResourceTexture(TextureID id) const;
    KVX::Devices::TextureInstance* LookupDynamicTexture(std::int32_t id) const;
    bool SetMatrices(const CameraParameters& camera, float tx, float ty);
    bool RenderGeometry(unsigned count, const float* positions, const float* texCoords, const MaterialParams* material,
                        KVX::Devices::TextureInstance* texture);
    // A new effect instance (no reference taken), or null.
    KVX::Devices::EffectInstance* GetEffectFromMaterial(const MaterialParams* material,
                                                        KVX::Devices::TextureInstance* texture);
    bool SetRenderStates(int drawMode, KVX::Devices::EffectInstance* effect);
    bool IsFrontFacingTriangle(const KVX::vec3<float>& p, const KVX::vec3<float>& q,
                               const KVX::vec3<float>& r) const;
    bool IsFrontFacingTriangle(float px, float py, float pz, float qx, float qy, float qz, float rx, float ry,
                               float rz) const;
    bool IsFrontFacingTriangle(const Vector3& p, const Vector3& q, const Vector3& r) const;
    bool RenderIcon2D(const ResourceIcon2D* icon, KVX::Devices::TextureInstance* texture, bool flip);
    bool RenderIcon2D(const DynamicIcon2D* icon, KVX::Devices::TextureInstance* texture, bool flip);
    DynamicIcon2D* CreateDynamicIcon(KVX::Devices::TextureInstance* texture, bool flip);
    unsigned CalculateLineQuads(KVX::Devices::ADrawContext* context, unsigned count, const float* positions,
                                const float* texCoords, float width, float* outPositions, float* outTexCoords) const;

    static void DeviceLostCallback(void* userData, KVX::Devices::AVirtualDevice* device);
    static void DeviceRestoredCallback(void* userData, KVX::Devices::AVirtualDevice* device);

    bool InRender() const { return inRender; }
    KVX::Devices::AVirtualDevice* Device() const { return device; }
    KVX::Devices::ADrawContext* GetDrawContext() const { return drawContext; }
    const Vector3& EyePosition() const { return eyePosition; }

protected:
    KVX::Devices::AVirtualDevice* device;
    bool premultipliedAlpha;
    KVX::Devices::IRenderCamera* sceneCamera = nullptr;
    bool inRender = false;
    const KVX::Objects::UString* currentRasterizerState = nullptr;
    const KVX::Objects::UString* currentDepthStencilState = nullptr;
    const KVX::Objects::UString* currentBlendState = nullptr;
    float savedViewport[4] = {2e30f, 2e30f, -2e30f, -2e30f};
    // Not a reference of its own: a deriving class may point it at a context it owns.
    KVX::Devices::ADrawContext* drawContext = nullptr;
    Vector3 eyePosition;
    std::int32_t nextDynamicIconId = 1;
    KVX::Devices::SimpleMesh* pivotBallMesh = nullptr;
    KVX::Devices::SimpleMesh* pivotBallHiddenMesh = nullptr;
    std::map<TextureID, KVX::Devices::TextureInstance*> resourceTextures;
    std::map<std::int32_t, KVX::Devices::TextureInstance*> dynamicTextures;

private:
    bool renderQuad2D(const Box2& bounds, float opacity, KVX::Devices::TextureInstance* texture, bool flip);
    bool applyState(const KVX::Objects::UString* name, const KVX::Objects::UString*& current);
    // Whether the triangle of the vertices first, first + 1, first + 2 faces the eye.
    bool frontFacingAt(const float* positions, unsigned first) const;

    // The context made at construction; drawContext points at it until a deriving class
    // replaces it.
    KVX::Objects::AutoPtr<KVX::Devices::ADrawContext> mOwnContext;
};

// The quad that draws the segment a→b with the given width facing the viewer of the context;
// four vertices into outPositions and, when both inputs and the output are given, the start's
// texture coordinate twice and the end's twice into outTexCoords.
void CalculateLineQuad(KVX::Devices::ADrawContext* context, const float* startTexCoord, const float* endTexCoord,
                       float* outPositions, float* outTexCoords, float ax, float ay, float az, float bx, float by,
                       float bz, float width);

} // namespace Dravik
