#pragma once

#include "CameraParameters.h"

#include <cstdint>
#include <string>

namespace Dravik {

struct ResourceIcon2D;
struct DynamicIcon2D;
struct ResourceIcon3D;

// Drawing interface through which the library shows its aids. The back-end of the
// application implements the pure operations; the others have working defaults.
class Renderer {
public:
    enum DrawMode { DRAW_SOLID = 0, DRAW_WIRE = 1, DRAW_TRANSPARENT = 2, DRAW_TRANSPARENT_WIRE = 3,
                    DRAW_SOLID_NO_DEPTH = 4, DRAW_TRANSPARENT_NO_DEPTH = 5, DRAW_TEXTURED = 6 };
    enum RenderMode { RENDER_2D = 0, RENDER_3D = 1, RENDER_3D_SCENE = 2 };

    struct MaterialParams {
        float red = 1.0f, green = 1.0f, blue = 1.0f;
        float opacity = 1.0f;
        TextureID texture = NO_TEXTURE;
        DrawMode drawMode = DRAW_SOLID;
        float textureBlend = 0.0f;
    };

    virtual ~Renderer() = default;

    virtual bool Create() = 0;
    virtual bool Destroy() = 0;
    virtual bool ApplyTextureUsage() { return true; }
    virtual bool LoadTexture(TextureID id) = 0;
    virtual void ReleaseTexture(TextureID id) = 0;
    virtual bool BeginRender(const Box2& viewport, const CameraParameters& camera, int renderMode) = 0;
    virtual bool EndRender() = 0;
    virtual bool RenderGeometry(unsigned count, const float* positions, const float* texCoords,
                                const MaterialParams* material) = 0;
    // Selection drawing: the library's own picking pass; unsupported by default.
    virtual bool BeginSelection(const Box2&, const CameraParameters&) { return false; }
    virtual bool EndSelection() { return false; }
    virtual bool RenderSelectionGeometry(int, unsigned, const float*) { return false; }
    virtual int GetSelection() { return -1; }
    virtual bool Render(const ResourceIcon2D* icon) = 0;
    virtual bool Render(const DynamicIcon2D* icon) = 0;
    virtual bool Render(const ResourceIcon3D* icon) = 0;
    virtual bool LoadStringResource(StringID id, std::string& out) = 0;
    virtual bool CreateImageData(int width, int height, const std::uint8_t* rgba, DynamicIcon2D*& icon) = 0;
    virtual bool CreateSceneScreenshot(int width, int height, DynamicIcon2D*& icon) = 0;
    virtual bool CreateTextLabel(const std::string& text, DynamicIcon2D*& icon) = 0;
    virtual bool CreateTooltip(const std::string& text, DynamicIcon2D*& icon) = 0;
    virtual bool CreateTooltipHUD(const std::string& text, DynamicIcon2D*& icon) = 0;
    virtual bool CreateMessageHUD(const std::string& text, DynamicIcon2D*& icon) = 0;
    virtual bool CreatePivotLabel(const std::string& text, DynamicIcon2D*& icon) = 0;
    virtual bool CreateMiniWheelLabel(const std::string& text, DynamicIcon2D*& icon) = 0;
    virtual bool CreateUCSMenuLabel(const std::string& text, DynamicIcon2D*& icon) = 0;
    virtual bool DestroyIcon(DynamicIcon2D*& icon) = 0;
    // Nearest scene hit along a world ray.
    virtual bool QueryRaySceneIntersection(const Vector3& origin, const Vector3& direction, Vector3& hit) = 0;
    // Hit under a mouse position (y up) given with its ray: the ray query by default.
    virtual bool QueryMouseRaySceneIntersection(int x, int y, const Vector3& origin, const Vector3& direction,
                                                Vector3& hit)
    {
        (void)x;
        (void)y;
        return QueryRaySceneIntersection(origin, direction, hit);
    }
    // Hit for a screen rectangle: the ray through its centre by default.
    virtual bool QueryScreenRectRaySceneIntersection(const Box2& rect, const CameraParameters& camera, int width,
                                                     int height, Vector3& hit)
    {
        Vector3 o, d;
        return GetScreenRay(rect.center.x, rect.center.y, width, height, camera, o, d)
               && QueryRaySceneIntersection(o, d, hit);
    }
    virtual bool BeginMouseoverComponent(int, int) { return false; }
    virtual int GetMouseoverComponent() { return -1; }
    virtual bool EndMouseoverComponent() { return false; }
    virtual bool SetCursorID(CursorID) { return false; }
    // While set, cursor changes asked for by a drawing tool wait until it is cleared.
    virtual bool QueueSetCursorID(bool queue)
    {
        m_cursorQueued = queue;
        return true;
    }
    bool IsCursorIDQueued() const { return m_cursorQueued; }
    virtual bool SetCursorPosition(int x, int y) = 0;
    virtual bool OpenMenu(MenuID menu, int x, int y) = 0;
    virtual bool OpenUCSMenu(int x, int y) = 0;
    virtual bool ProjectToScreen(const Vector3& point, Vector2& out) = 0;
    virtual bool SetCursorIcon(CursorID cursor) = 0;

private:
    bool m_cursorQueued = false;
};

// A 2D icon drawn from a texture resource.
struct ResourceIcon2D {
    Box2 bounds;
    float opacity = 1.0f;
    TextureID texture = NO_TEXTURE;
};

// A 2D icon whose texture the renderer made; identified by id.
struct DynamicIcon2D {
    Box2 bounds;
    float opacity = 1.0f;
    std::int32_t id = 0;
    bool flip = false;
};

// A 3D icon drawn from a model resource: 0 the pivot ball, 1 its rings.
struct ResourceIcon3D {
    int modelResource = 0;
    double size = 1.0;
    Vector3 position;
    Renderer::MaterialParams material;
};

} // namespace Dravik
