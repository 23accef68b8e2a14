#include "graphics/system/KVXRenderer.h"

#include "graphics/system/KVXPivotBallGeometry.h"
#include "platform/kvx/devices/DrawManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Dravik {

using namespace KVX::Devices;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;
using KVX::Objects::Intern;
using KVX::Objects::UString;

namespace {

SimpleMesh* buildMesh(AVirtualDevice* device, const float* vertices, unsigned vertexCount,
                      const std::uint32_t* indices, unsigned indexCount, VertexBufferBuilder& vb,
                      IndexBufferBuilder& ib)
{
    vb.SetVertices(vertices, vertexCount);
    AutoPtr<AVertexBuffer> vbuf(vb.Build(device));
    if (!vbuf)
        return nullptr;
    vbuf->SetFlags(vbuf->Flags() | 0x100u);
    SimpleMesh* mesh = new SimpleMesh;
    mesh->SetVertexBuffer(vbuf);
    mesh->SetPrimitiveType(PT_TriangleList);
    ib.SetIndices(indices, indexCount);
    AutoPtr<AIndexBuffer> ibuf(ib.Build(device));
    mesh->SetIndexBuffer(ibuf);
    mesh->AddRef();
    return mesh;
}

void releaseMesh(SimpleMesh*& mesh)
{
    if (mesh)
        mesh->ReleaseRef();
    mesh = nullptr;
}

struct StateNames {
    const UString* rasterizer;
    const UString* depth;
};

// Rasterizer and depth-stencil states of the draw modes 0 to 6.
const StateNames* stateNamesOf(int drawMode)
{
    static const StateNames table[7] = {
        {Intern(L"FillCullCCW"), Intern(L"ZLessEqual")},    {Intern(L"WireCullCCW"), Intern(L"ZLessEqual")},
        {Intern(L"FillCullCCW"), Intern(L"ZAlways")},       {Intern(L"WireCullCCW"), Intern(L"ZAlways")},
        {Intern(L"FillCullCCW"), Intern(L"ZLessEqualNoW")}, {Intern(L"FillCullCCW"), Intern(L"ZOff")},
        {Intern(L"FillNoCull"), Intern(L"ZAlways")},
    };
    return drawMode >= 0 && drawMode < 7 ? &table[drawMode] : nullptr;
}

bool frontFacing(const Vector3& eye, double px, double py, double pz, double qx, double qy, double qz, double rx,
                 double ry, double rz)
{
    const Vector3 p(px, py, pz), q(qx, qy, qz), r(rx, ry, rz);
    return (p - eye).Dot((q - p).Cross(r - q)) > 0.0;
}

// The camera's projection, identity when it gives none.
Mat4 projectionOf(const IRenderCamera* camera)
{
    return camera->ProjectionMatrix() ? Mat4(camera->ProjectionMatrix()->Matrix()) : Mat4();
}

KVX::vec3<float> toFloat3(const Vector3& v) { return KVX::vec3<float>(float(v.x), float(v.y), float(v.z)); }

} // namespace

KVXRenderer::KVXRenderer(AVirtualDevice* dev, bool premultiplied) : device(dev), premultipliedAlpha(premultiplied)
{
    if (device) {
        mOwnContext = new ADrawContext(device);
        drawContext = mOwnContext.get();
    }
}

KVXRenderer::~KVXRenderer()
{
    // Owners call Destroy first; whatever is still held goes here.
    if (device) {
        device->RemoveDeviceLostCallback(&KVXRenderer::DeviceLostCallback, this);
        device->RemoveDeviceRestoredCallback(&KVXRenderer::DeviceRestoredCallback, this);
    }
    FreeGeometry();
    ReleaseResourceTextures();
    ReleaseDynamicTextures();
    drawContext = nullptr;
}

bool KVXRenderer::Create()
{
    if (device) {
        device->AddDeviceLostCallback(&KVXRenderer::DeviceLostCallback, this);
        device->AddDeviceRestoredCallback(&KVXRenderer::DeviceRestoredCallback, this);
    }
    return InitGeometry();
}

bool KVXRenderer::Destroy()
{
    if (device) {
        device->RemoveDeviceLostCallback(&KVXRenderer::DeviceLostCallback, this);
        device->RemoveDeviceRestoredCallback(&KVXRenderer::DeviceRestoredCallback, this);
    }
    FreeGeometry();
    ReleaseResourceTextures();
    ReleaseDynamicTextures();
    return device != nullptr;
}

void KVXRenderer::DeviceLostCallback(void* userData, AVirtualDevice* dev)
{
    KVXRenderer* r = static_cast<KVXRenderer*>(userData);
    if (r && r->device == dev)
        r->OnDeviceLost();
}

void KVXRenderer::DeviceRestoredCallback(void* userData, AVirtualDevice* dev)
{
    KVXRenderer* r = static_cast<KVXRenderer*>(userData);
    if (r && r->device == dev)
        r->OnDeviceRestored();
}

bool KVXRenderer::InitGeometry()
{
    if (!device)
        return false;
    FreeGeometry();
    VertexBufferBuilder vb(FormatCache::Acquire(VF_Position));
    IndexBufferBuilder ib(64, false);
    pivotBallMesh = buildMesh(device, KVXPivotBallGeometry::kVertices, KVXPivotBallGeometry::kVertexCount,
                              KVXPivotBallGeometry::kIndices, KVXPivotBallGeometry::kIndexCount, vb, ib);
    vb.Reset();
    ib.Reset();
    pivotBallHiddenMesh =
        buildMesh(device, KVXPivotBallHiddenGeometry::kVertices, KVXPivotBallHiddenGeometry::kVertexCount,
                  KVXPivotBallHiddenGeometry::kIndices, KVXPivotBallHiddenGeometry::kIndexCount, vb, ib);
    return true;
}

void KVXRenderer::FreeGeometry()
{
    releaseMesh(pivotBallMesh);
    releaseMesh(pivotBallHiddenMesh);
}

void KVXRenderer::ReleaseResourceTextures()
{
    for (auto& entry : resourceTextures)
        if (entry.second)
            entry.second->ReleaseRef();
    resourceTextures.clear();
}

void KVXRenderer::ReleaseDynamicTextures()
{
    for (auto& entry : dynamicTextures)
        if (entry.second)
            entry.second->ReleaseRef();
    dynamicTextures.clear();
}

TextureInstance* KVXRenderer::LookupResourceTexture(TextureID id) const
{
    if (id == NO_TEXTURE)
        return nullptr;
    auto it = resourceTextures.find(id);
    return it == resourceTextures.end() ? nullptr : it->second;
}

TextureInstance* KVXRenderer::LookupDynamicTexture(std::int32_t id) const
{
    auto it = dynamicTextures.find(id);
    return it == dynamicTextures.end() ? nullptr : it->second;
}

bool KVXRenderer::LoadTexture(TextureID id)
{
    if (id == NO_TEXTURE)
        return false;
    auto it = resourceTextures.find(id);
    if (it != resourceTextures.end())
        return it->second != nullptr; // a failed acquisition is not retried
    TextureInstance* t = AcquireTexture(id);
    if (t)
        t->AddRef();
    resourceTextures[id] = t;
    return t != nullptr;
}

void KVXRenderer::ReleaseTexture(TextureID id)
{
    auto it = resourceTextures.find(id);
    if (it == resourceTextures.end())
        return;
    if (it->second)
        it->second->ReleaseRef();
    resourceTextures.erase(it);
}

DynamicIcon2D* KVXRenderer::CreateDynamicIcon(TextureInstance* texture, bool flip)
{
    if (!texture || !texture->Surface())
        return nullptr;
    DynamicIcon2D* icon = new DynamicIcon2D;
    icon->id = nextDynamicIconId++;
    auto it = dynamicTextures.find(icon->id);
    if (it != dynamicTextures.end() && it->second)
        it->second->ReleaseRef();
    texture->AddRef();
    dynamicTextures[icon->id] = texture;
    icon->bounds.halfExtent = Vector2(texture->Surface()->width * 0.5, texture->Surface()->height * 0.5);
    icon->flip = flip;
    return icon;
}

bool KVXRenderer::DestroyIcon(DynamicIcon2D*& icon)
{
    if (!icon)
        return false;
    auto it = dynamicTextures.find(icon->id);
    if (it == dynamicTextures.end())
        return false;
    if (it->second)
        it->second->ReleaseRef();
    dynamicTextures.erase(it);
    delete icon;
    icon = nullptr;
    return true;
}

bool KVXRenderer::BeginRender(const Box2& viewport, const CameraParameters& camera, int renderMode)
{
    if (inRender || !device)
        return false;
    ARenderTarget* target = device->RenderTarget(0);
    if (!target || (renderMode == RENDER_3D_SCENE && !sceneCamera))
        return false;
    // The viewport comes in the view's pixels; the target holds the pixels GL draws.
    const double ratio = drawContext ? double(drawContext->PixelRatio()) : 1.0;
    const double hx = viewport.halfExtent.x * ratio, hy = viewport.halfExtent.y * ratio;
    const double cx = viewport.center.x * ratio, cy = viewport.center.y * ratio;
    if (!(hx >= 1.0) || !(hy >= 1.0))
        return false;

    inRender = true;
    device->SaveStates();
    currentRasterizerState = currentDepthStencilState = currentBlendState = nullptr;

    const double W = target->Width(), H = target->Height();
    double L = cx - hx, R = cx + hx;
    double T = H - (cy + hy), B = H - (cy - hy);
    double ox = 0.0, oy = 0.0;
    if (L < 0.0) {
        R -= L;
        ox = -L;
        L = 0.0;
    }
    if (T < 0.0) {
        B -= T;
        oy = -T;
        T = 0.0;
    }
    if (R > W) {
        ox += W - R;
        L += ox;
        R = W;
    }
    if (B > H) {
        oy += H - B;
        T += oy;
        B = H;
    }

    if (renderMode == RENDER_3D_SCENE) {
        if (drawContext) {
            drawContext->SetViewMatrix(sceneCamera->ViewMatrix()->Matrix());
            drawContext->SetProjectionMatrix(projectionOf(sceneCamera));
        }
        eyePosition = camera.eye;
    } else {
        CameraParameters copy = camera;
        if (renderMode == RENDER_3D) {
            device->Clear(CF_Depth, Vec4(0, 0, 0, 0), 1.0f, 0);
        } else if (renderMode == RENDER_2D) {
            copy.projection = 1;
            // 2D drawing keeps the view's pixels as its units.
            const double ux = viewport.halfExtent.x, uy = viewport.halfExtent.y;
            copy.orthoWidth = 2.0 * ux;
            copy.orthoHeight = 2.0 * uy;
            copy.eye = Vector3(ux, uy, 0.1);
            copy.target = Vector3(ux, uy, 0.0);
            copy.up = Vector3(0.0, 1.0, 0.0);
        }
        SetMatrices(copy, float(2.0 * ox / (R - L)), float(2.0 * oy / (B - T)));
        eyePosition = copy.eye;
    }

    Sys::mDrawManager.VirtualDevice(device);
    Sys::mDrawManager.GetViewport(savedViewport);
    const float rect[4] = {float(L), float(T), float(R), float(B)};
    Sys::mDrawManager.SetViewport(rect);
    Sys::mDrawManager.ApplyViewport();
    return true;
}

bool KVXRenderer::EndRender()
{
    if (!inRender || !device)
        return false;
    Sys::mDrawManager.SetViewport(savedViewport);
    Sys::mDrawManager.ApplyViewport();
    device->RestoreStates();
    inRender = false;
    currentRasterizerState = currentDepthStencilState = currentBlendState = nullptr;
    return true;
}

bool KVXRenderer::SetMatrices(const CameraParameters& camera, float tx, float ty)
{
    if (!drawContext)
        return false;
    const Vector3 dir = camera.target - camera.eye;
    drawContext->SetViewMatrix(ADevMatrix::ComputeViewMatrix(toFloat3(camera.eye), toFloat3(dir), toFloat3(camera.up)));
    ADevMatrix p;
    if (camera.projection == 1) {
        p = ADevMatrix::ComputeOrthoProjection(float(camera.orthoWidth), float(camera.orthoHeight), -1.0f, 1.0f, true);
    } else {
        const double d = dir.Length();
        const double vertical = std::max(camera.fovBottom, camera.fovTop);
        const double horizontal = std::max(camera.fovLeft, camera.fovRight);
        p = ADevMatrix::ComputeFOVProjection(float(2.0 * vertical * Math::DEG_TO_RAD), float(horizontal / vertical),
                                             float(0.001 * d), float(1.5 * d), true);
    }
    Mat4 m = ADevMatrix::Multiply(p, ADevMatrix::Translation(KVX::vec3<float>(tx, ty, 0.0f)));
    m = ADevMatrix::Multiply(m, ADevMatrix::Scale(KVX::vec3<float>(-1.0f, 1.0f, 1.0f)));
    drawContext->SetProjectionMatrix(m);
    return true;
}

EffectInstance* KVXRenderer::GetEffectFromMaterial(const MaterialParams* material, TextureInstance* texture)
{
    if (!device || !material)
        return nullptr;
    TextureInstance* t = texture ? texture : LookupResourceTexture(material->texture);
    static const std::string solid = Intern(L"Stock_Solid")->Utf8();
    static const std::string solidT = Intern(L"Stock_SolidT")->Utf8();
    AEffect* effect = device->Effects().Acquire(t ? solidT : solid);
    if (!effect)
        return nullptr;
    AutoPtr<EffectInstance> instance(effect->NewInstance());
    SolidEffectInstance* s = KVX::Objects::InterfaceCast<SolidEffectInstance>(instance.get());
    if (!s)
        return nullptr;
    Vec3 rgb(material->red, material->green, material->blue);
    if (t) {
        s->Texture(t);
        s->TextureAlphaFlag(true);
        if (premultipliedAlpha)
            rgb = Vec3(rgb.x * material->opacity, rgb.y * material->opacity, rgb.z * material->opacity);
    }
    s->Color(rgb);
    s->Opacity(material->opacity);
    return instance.detach();
}

bool KVXRenderer::applyState(const UString* name, const UString*& current)
{
    if (name == current)
        return true;
    RenderState* state = RenderStateCache::Acquire(name);
    if (!state)
        return false;
    device->ApplyState(state);
    current = name;
    return true;
}

bool KVXRenderer::SetRenderStates(int drawMode, EffectInstance* effect)
{
    if (!device || !effect)
        return false;
    const bool blending = effect->IsTransparent(drawContext, nullptr);
    const SolidEffectInstance* solid = KVX::Objects::InterfaceCast<SolidEffectInstance>(effect);
    const bool textured = solid && solid->Texture();
    bool ok = true;
    if (const StateNames* names = stateNamesOf(drawMode)) {
        ok = applyState(names->rasterizer, currentRasterizerState) && ok;
        ok = applyState(names->depth, currentDepthStencilState) && ok;
    }
    static const UString* off = Intern(L"BlendOff");
    static const UString* over = Intern(L"BlendOver");
    static const UString* multOver = Intern(L"BlendMultOver");
    const UString* blend = !blending ? off : (textured && premultipliedAlpha ? over : multOver);
    return applyState(blend, currentBlendState) && ok;
}

bool KVXRenderer::IsFrontFacingTriangle(const KVX::vec3<float>& p, const KVX::vec3<float>& q,
                                        const KVX::vec3<float>& r) const
{
    return frontFacing(eyePosition, p.x, p.y, p.z, q.x, q.y, q.z, r.x, r.y, r.z);
}

bool KVXRenderer::IsFrontFacingTriangle(float px, float py, float pz, float qx, float qy, float qz, float rx, float ry,
                                        float rz) const
{
    return frontFacing(eyePosition, px, py, pz, qx, qy, qz, rx, ry, rz);
}

bool KVXRenderer::IsFrontFacingTriangle(const Vector3& p, const Vector3& q, const Vector3& r) const
{
    return frontFacing(eyePosition, p.x, p.y, p.z, q.x, q.y, q.z, r.x, r.y, r.z);
}

bool KVXRenderer::frontFacingAt(const float* v, unsigned first) const
{
    const float* p = v + 3 * size_t(first);
    return IsFrontFacingTriangle(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
}

bool KVXRenderer::RenderGeometry(unsigned count, const float* positions, const float* texCoords,
                                 const MaterialParams* material)
{
    return RenderGeometry(count, positions, texCoords, material, nullptr);
}

bool KVXRenderer::RenderGeometry(unsigned count, const float* positions, const float* texCoords,
                                 const MaterialParams* material, TextureInstance* texture)
{
    if (!device || !drawContext || !inRender)
        return false;
    if (count == 0 || !positions || !material || (count != 2 && count % 4 != 0))
        return false;
    AutoPtr<EffectInstance> effect(GetEffectFromMaterial(material, texture));
    if (!effect)
        return false;
    SetRenderStates(material->drawMode, effect);

    const std::vector<float> p(positions, positions + size_t(count) * 3);
    std::vector<float> uv;
    if (texCoords)
        uv.assign(texCoords, texCoords + size_t(count) * 2);

    if (texCoords) {
        int lod = 15;
        if (count == 4 && material->drawMode == DRAW_TEXTURED) {
            // on-screen length per unit of texture coordinate along 0→1 and 0→2
            auto perUnit = [&](int a, int b) {
                const double dx = p[3 * b] - p[3 * a], dy = p[3 * b + 1] - p[3 * a + 1];
                const double du = uv[2 * b] - uv[2 * a], dv = uv[2 * b + 1] - uv[2 * a + 1];
                const double dt = std::sqrt(du * du + dv * dv);
                return dt > 0.0 ? std::ceil(std::sqrt(dx * dx + dy * dy) / dt) : 0.0;
            };
            const double n = std::min(perUnit(0, 1), perUnit(0, 2));
            if (n >= 1.0 && n <= 32767.0)
                lod = ARenderTexture::SizeToLOD(int(2.0 * n - 1.0));
        }
        drawContext->SetTextureLOD(lod);
    }

    std::vector<std::uint32_t> indices;
    int primitive = PT_TriangleList;
    if (count == 2) {
        indices = {0, 1};
        primitive = PT_LineList;
    } else if (material->drawMode == DRAW_WIRE || material->drawMode == DRAW_TRANSPARENT_WIRE) {
        primitive = PT_LineList;
        for (unsigned k = 0; 4 * k < count; ++k) {
            const unsigned a = 4 * k;
            if (!frontFacingAt(p.data(), a))
                continue;
            indices.insert(indices.end(), {a, a + 1, a + 1, a + 2, a + 2, a + 3, a + 3, a});
        }
    } else {
        for (unsigned k = 0; 4 * k < count; ++k) {
            const unsigned a = 4 * k;
            indices.insert(indices.end(), {a, a + 1, a + 3, a + 3, a + 1, a + 2});
        }
    }
    if (!indices.empty())
        Sys::mDrawManager.DrawIndexedPrimitive(drawContext, primitive, count, p.data(), effect, indices.data(),
                                               uint32_t(indices.size()), texCoords ? uv.data() : nullptr);
    return true;
}

bool KVXRenderer::renderQuad2D(const Box2& bounds, float opacity, TextureInstance* texture, bool flip)
{
    if (!texture)
        return false;
    MaterialParams m;
    m.red = m.green = m.blue = 1.0f;
    m.texture = NO_TEXTURE;
    m.drawMode = DRAW_TEXTURED;
    m.textureBlend = 1.0f;
    const double cx = bounds.center.x, cy = bounds.center.y, hx = bounds.halfExtent.x, hy = bounds.halfExtent.y;
    const double X = std::floor(2.0 * hx) / 2.0 + std::floor(cx - hx);
    const double Y = std::floor(2.0 * hy) / 2.0 + std::floor(cy - hy);
    const float pos[12] = {float(X - hx), float(Y - hy), 0.0f, float(X - hx), float(Y + hy), 0.0f,
                           float(X + hx), float(Y + hy), 0.0f, float(X + hx), float(Y - hy), 0.0f};
    static const float plain[8] = {0, 1, 0, 0, 1, 0, 1, 1};
    static const float flipped[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    const int passes = int(std::ceil(double(opacity)));
    if (passes <= 0)
        return false;
    bool result = false;
    for (int i = 0; i < passes; ++i) {
        m.opacity = std::min(opacity - float(i), 1.0f);
        result = RenderGeometry(4, pos, flip ? flipped : plain, &m, texture);
    }
    return result;
}

bool KVXRenderer::RenderIcon2D(const ResourceIcon2D* icon, TextureInstance* texture, bool flip)
{
    return icon && renderQuad2D(icon->bounds, icon->opacity, texture, flip);
}

bool KVXRenderer::RenderIcon2D(const DynamicIcon2D* icon, TextureInstance* texture, bool flip)
{
    return icon && renderQuad2D(icon->bounds, icon->opacity, texture, flip);
}

bool KVXRenderer::Render(const ResourceIcon2D* icon)
{
    return icon && RenderIcon2D(icon, LookupResourceTexture(icon->texture), false);
}

bool KVXRenderer::Render(const DynamicIcon2D* icon)
{
    return icon && RenderIcon2D(icon, LookupDynamicTexture(icon->id), icon->flip);
}

bool KVXRenderer::Render(const ResourceIcon3D* icon)
{
    if (!icon || !drawContext)
        return false;
    SimpleMesh* mesh = icon->modelResource == 0 ? pivotBallMesh : icon->modelResource == 1 ? pivotBallHiddenMesh : nullptr;
    if (!mesh)
        return false;
    const Mat4 savedWorld = drawContext->WorldMatrix();
    AutoPtr<SimpleMesh> savedGeometry(drawContext->Geometry());
    AutoPtr<EffectInstance> savedEffect(drawContext->Effect());
    auto restore = [&]() {
        drawContext->SetWorldMatrix(savedWorld);
        drawContext->SetGeometry(savedGeometry);
        drawContext->SetEffect(savedEffect);
    };
    const float s = float(icon->size);
    Mat4 world = ADevMatrix::Multiply(savedWorld, ADevMatrix::Scale(KVX::vec3<float>(s, s, s)));
    world = ADevMatrix::Multiply(world, ADevMatrix::Translation(KVX::vec3<float>(
                                            float(icon->position.x), float(icon->position.y), float(-icon->position.z))));
    AutoPtr<EffectInstance> effect(GetEffectFromMaterial(&icon->material, nullptr));
    if (!effect) {
        restore();
        return false;
    }
    SetRenderStates(icon->material.drawMode, effect);
    drawContext->SetWorldMatrix(world);
    drawContext->SetGeometry(mesh);
    drawContext->SetEffect(effect);
    Sys::mDrawManager.StdDraw(drawContext);
    restore();
    return true;
}

bool KVXRenderer::ProjectToScreen(const Vector3& point, Vector2& out)
{
    if (!device || !sceneCamera)
        return false;
    AutoPtr<ADrawContext> context(new ADrawContext(device));
    context->SetProjectionMatrix(projectionOf(sceneCamera));
    context->SetViewMatrix(sceneCamera->ViewMatrix()->Matrix());
    Vec3 screen;
    if (!context->WorldPointToScreenPoint(Vec3(float(point.x), float(point.y), float(-point.z)), screen))
        return false;
    out = Vector2(screen.x, screen.y);
    return true;
}

void CalculateLineQuad(ADrawContext* context, const float* startTexCoord, const float* endTexCoord,
                       float* outPositions, float* outTexCoords, float ax, float ay, float az, float bx, float by,
                       float bz, float width)
{
    const Mat4& view = context->ViewMatrix();
    const float dx = bx - ax, dy = by - ay, dz = bz - az;
    // rotation part applied to the row vector (dx, dy, dz)
    const double A = dx * view[0] + dy * view[4] + dz * view[8];
    const double B = dx * view[1] + dy * view[5] + dz * view[9];
    const double half = double(context->ViewportWidth()) * 9e-6 * width;
    double px = -B, py = A;
    const double len = std::sqrt(px * px + py * py);
    if (len > 0.0) {
        px /= len;
        py /= len;
    }
    px *= half;
    py *= half;
    const Mat4& inv = context->InverseViewMatrix();
    const float ox = float(px * inv[0] + py * inv[4]);
    const float oy = float(px * inv[1] + py * inv[5]);
    const float oz = float(px * inv[2] + py * inv[6]);
    const float v[12] = {ax + ox, ay + oy, az + oz, ax - ox, ay - oy, az - oz,
                         bx - ox, by - oy, bz - oz, bx + ox, by + oy, bz + oz};
    std::copy(v, v + 12, outPositions);
    if (startTexCoord && endTexCoord && outTexCoords) {
        const float t[8] = {startTexCoord[0], startTexCoord[1], startTexCoord[0], startTexCoord[1],
                            endTexCoord[0],   endTexCoord[1],   endTexCoord[0],   endTexCoord[1]};
        std::copy(t, t + 8, outTexCoords);
    }
}

unsigned KVXRenderer::CalculateLineQuads(ADrawContext* context, unsigned count, const float* positions,
                                         const float* texCoords, float width, float* outPositions,
                                         float* outTexCoords) const
{
    if (count == 0 || !context || !positions || !outPositions)
        return 0;
    const bool uv = texCoords && outTexCoords;
    unsigned written = 0;
    auto segment = [&](unsigned i, unsigned j) {
        CalculateLineQuad(context, uv ? texCoords + 2 * i : nullptr, uv ? texCoords + 2 * j : nullptr,
                          outPositions + 3 * written, uv ? outTexCoords + 2 * written : nullptr, positions[3 * i],
                          positions[3 * i + 1], positions[3 * i + 2], positions[3 * j], positions[3 * j + 1],
                          positions[3 * j + 2], width);
        written += 4;
    };
    if (count > 2) {
        for (unsigned q = 0; q + 4 <= count; q += 4) {
            if (!frontFacingAt(positions, q))
                continue;
            for (unsigned i = q; i < q + 4; ++i)
                segment(i, i == q + 3 ? q : i + 1);
        }
    } else if (count == 2) {
        // one open segment; a single point makes none (no point past the given ones is read)
        segment(0, 1);
    }
    return written;
}

} // namespace Dravik
