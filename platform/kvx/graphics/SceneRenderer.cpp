#include "platform/kvx/graphics/SceneRenderer.h"

#include "platform/kvx/devices/ClipPlaneSet.h"
#include "platform/kvx/devices/DrawContext.h"
#include "platform/kvx/devices/Fragments.h"
#include "platform/kvx/devices/VirtualDevice.h"
#include "platform/kvx/graphics/Billboard.h"
#include "platform/kvx/graphics/GFXToolkit.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "platform/kvx/graphics/GroupNode.h"
#include "platform/kvx/graphics/PrimitiveNode.h"
#include "platform/kvx/graphics/SeamStitch.h"
#include "platform/kvx/graphics/TextNode.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace KVX {
namespace Graphics {

using Objects::ADevMatrix;

namespace {

void projectionOf(const Devices::ADrawContext& context, double& fovY, double& orthoHeight);

// True when the box under the matrix lies wholly outside one plane of the clip volume.
bool outsideFrustum(const Objects::SBox3& box, const ADevMatrix& worldViewProj, bool glDepth)
{
    int outside[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        const double x = (i & 1) ? box.maxX : box.minX, y = (i & 2) ? box.maxY : box.minY,
                     z = (i & 4) ? box.maxZ : box.minZ;
        double c[4];
        for (int j = 0; j < 4; ++j)
            c[j] = x * worldViewProj.m[j] + y * worldViewProj.m[4 + j] + z * worldViewProj.m[8 + j] + worldViewProj.m[12 + j];
        const double w = c[3];
        outside[0] += c[0] < -w;
        outside[1] += c[0] > w;
        outside[2] += c[1] < -w;
        outside[3] += c[1] > w;
        outside[4] += c[2] < (glDepth ? -w : 0.0);
        outside[5] += c[2] > w;
    }
    for (int k = 0; k < 6; ++k)
        if (outside[k] == 8)
            return true;
    return false;
}

// The eye in a node's model space (row vectors: the inverse of its world matrix applied to the
// eye's world position); false for a matrix that cannot be inverted.
bool eyeInModel(const Devices::ADrawContext& context, const ADevMatrix& world, double eye[3])
{
    double m[16], inverse[16];
    for (int i = 0; i < 16; ++i)
        m[i] = world.m[i];
    if (!Objects::InvertMatrix4d(m, inverse))
        return false;
    const float* e = context.InverseViewMatrix().m + 12;
    for (int j = 0; j < 3; ++j)
        eye[j] = e[0] * inverse[j] + e[1] * inverse[4 + j] + e[2] * inverse[8 + j] + inverse[12 + j];
    return std::isfinite(eye[0]) && std::isfinite(eye[1]) && std::isfinite(eye[2]);
}

// What one collection saw of a closed surface's members.
struct ClosureSeen {
    Objects::AutoPtr<SurfaceClosure> closure;
    std::size_t held = 0; // members shown, drawing what was measured
    bool oneMatrix = true;
    ADevMatrix world;
    Objects::SBox3 box = Objects::SBox3::Empty(); // the members' model boxes
};

struct Collector {
    Devices::ADrawContext& context;
    const PixelBasedLODStrategy& strategy;
    ADevMatrix view, projection;
    std::vector<DrawItem>& opaque;
    std::vector<DrawItem>& transparent;
    bool cullHidden = false;
    std::map<const SurfaceClosure*, ClosureSeen> closures{};
    // Opaque items (by index) of closed surfaces whose triangles all face away from the eye.
    std::vector<std::pair<std::size_t, const SurfaceClosure*>> facingAway{};

    void visit(ARenderNode* node, Objects::SharedMatrix* parent)
    {
        if (!node || node->IsHidden())
            return;
        TraversalState state;
        state.SetWorldMatrix(parent);
        state.SetCurrentNode(node);
        TraversalState before = state;
        std::uint8_t code = node->RealizeWorldBox(context, state);
        if (code == 0 && state.WorldBox().IsEmpty()) {
            state = before;
            code = ARenderNode::RealizeWorldBoxImp(context, state, node);
        }
        ADevMatrix world = state.Matrix();
        auto* text = Objects::InterfaceCast<Text::ATextNode>(node);
        Billboard* billboard = node->HasFlag(NF_Billboard)
                                   ? static_cast<Billboard*>(node->GetAttachmentVoidData(Billboard::AttachmentKey()))
                                   : nullptr;
        if (text && (text->TextFlags() & Text::TF_Screen)) {
            // Screen text: one node unit is one pixel, facing the viewer at its anchor.
            Objects::AutoPtr<Billboard> pixels(new Billboard);
            if (billboard)
                *pixels = *billboard;
            else
                pixels->secondPosition = world.TransformPoint(vec3<float>());
            pixels->mode = 1;
            pixels->screenAligned = 1;
            pixels->factorX = pixels->factorY = -1.0f;
            world = pixels->ComputeBillboardMatrix(context, state);
        } else if (billboard) {
            // A billboard replaces the node's own placement.
            world = billboard->ComputeBillboardMatrix(context, state);
        }

        if (auto* group = Objects::InterfaceCast<BaseGroupNode>(node)) {
            Objects::AutoPtr<Objects::SharedMatrix> m(new Objects::SharedMatrix(world));
            for (const auto& child : group->Children())
                visit(child.get(), m.get());
            return;
        }
        const Objects::SBox3 modelBox = node->ModelBox();
        Objects::AutoPtr<SurfaceClosure> closure;
        NormalCone cone;
        if (cullHidden)
            if (auto* g = Objects::InterfaceCast<GeometryNode>(node))
                if ((closure = g->Closure())) {
                    ClosureSeen& seen = closures[closure.get()];
                    if (!seen.closure) {
                        seen.closure = closure;
                        seen.world = world;
                    } else if (seen.world != world)
                        seen.oneMatrix = false;
                    seen.box.Rebox(modelBox);
                    seen.held += closure->Holds(*g, &cone) ? 1 : 0;
                }
        if (modelBox.IsEmpty())
            return;
        const ADevMatrix wvp = ADevMatrix::Multiply(ADevMatrix::Multiply(world, view), projection);
        if (outsideFrustum(modelBox, wvp, true))
            return;

        DrawItem item;
        item.node = node;
        item.world = world;
        item.clipPlanes = node->EffectiveClipPlanes();
        item.priority = node->Priority();
        Objects::SBox3 worldBox = modelBox.Transformed(world);
        const vec3<double> c = worldBox.Center();
        const vec3<float> cv = view.TransformPoint(vec3<float>(float(c.x), float(c.y), float(c.z)));
        item.depth = cv.z;
        item.level = SceneRenderer::RequestedLevel(context, worldBox, strategy);

        if (auto* g = Objects::InterfaceCast<GeometryNode>(node)) {
            item.effect = g->EffectInst();
            if (Devices::LODMesh* lod = g->LODGeometry()) {
                item.level = SceneRenderer::ChosenLevel(context, *g, world, strategy);
                ILODMapSchema* schema = g->LODMapSchema();
                const int level = schema ? (*schema)(item.level) : item.level;
                item.mesh = lod->Level(level) ? lod->Level(level) : lod->Choose(item.level);
            } else {
                item.mesh = g->RenderGeometry();
            }
        } else if (text) {
            item.mesh = text->TextMesh();
            item.effect = text->TextEffect(context.Device());
        } else if (auto* p = Objects::InterfaceCast<APrimitiveNode>(node)) {
            Objects::APrimitiveContext pc;
            p->PreRealize(context, state, &pc);
            item.mesh = p->StylizedGeometry(&pc);
            item.effect = p->DrawEffect();
        }
        if (!item.mesh || !item.effect)
            return;
        const bool isTransparent = node->HasFlag(NF_Transparent) || item.effect->IsTransparent(&context, nullptr);
        if (!isTransparent && cone.valid && !(item.clipPlanes && !item.clipPlanes->IsEmpty())) {
            Objects::SBox3 box = modelBox;
            const double radius = box.ComputeSphere();
            const vec3<double> centre = box.Center();
            const double c[3] = {centre.x, centre.y, centre.z};
            double eye[3];
            if (eyeInModel(context, world, eye) && FacesAway(cone, closure->Orientation(), c, radius, eye))
                facingAway.emplace_back(opaque.size(), closure.get());
        }
        (isTransparent ? transparent : opaque).push_back(item);
    }

    // Leaves out the items facing away of the closed surfaces seen whole, from outside their
    // box and with no part of it before the near plane.
    void cullFacingAway(std::size_t firstOpaque)
    {
        if (facingAway.empty())
            return;
        std::map<const SurfaceClosure*, bool> whole;
        for (const auto& c : closures) {
            const ClosureSeen& seen = c.second;
            bool ok = seen.oneMatrix && seen.held == c.first->Members() && !seen.box.IsEmpty();
            double eye[3];
            ok = ok && eyeInModel(context, seen.world, eye) && !seen.box.Contains(eye[0], eye[1], eye[2], 1e-6);
            if (ok) {
                const ADevMatrix wvp = ADevMatrix::Multiply(ADevMatrix::Multiply(seen.world, view), projection);
                for (int i = 0; i < 8 && ok; ++i) {
                    const double x = (i & 1) ? seen.box.maxX : seen.box.minX, y = (i & 2) ? seen.box.maxY : seen.box.minY,
                                 z = (i & 4) ? seen.box.maxZ : seen.box.minZ;
                    const double cz = x * wvp.m[2] + y * wvp.m[6] + z * wvp.m[10] + wvp.m[14];
                    const double cw = x * wvp.m[3] + y * wvp.m[7] + z * wvp.m[11] + wvp.m[15];
                    ok = cw > 0.0 && cz >= -cw;
                }
            }
            whole[c.first] = ok;
        }
        std::vector<bool> drop(opaque.size() - firstOpaque, false);
        bool any = false;
        for (const auto& f : facingAway)
            if (whole[f.second]) {
                drop[f.first - firstOpaque] = true;
                any = true;
            }
        if (!any)
            return;
        std::size_t kept = firstOpaque;
        for (std::size_t i = firstOpaque; i < opaque.size(); ++i)
            if (!drop[i - firstOpaque])
                opaque[kept++] = std::move(opaque[i]);
        opaque.erase(opaque.begin() + long(kept), opaque.end());
    }

    // Cells of one model drawn at different levels: each finer cell's border is filled against
    // its coarser neighbours' edges, drawn as the cell is.
    void stitchSeams(std::size_t firstOpaque)
    {
        std::vector<std::pair<ADevMatrix, std::vector<std::size_t>>> models;
        for (std::size_t i = firstOpaque; i < opaque.size(); ++i) {
            auto* g = Objects::InterfaceCast<GeometryNode>(opaque[i].node.get());
            if (!g || !g->LODGeometry() || !opaque[i].mesh)
                continue;
            auto model = std::find_if(models.begin(), models.end(),
                                      [&](const auto& m) { return !(m.first != opaque[i].world); });
            if (model == models.end())
                model = models.insert(models.end(), {opaque[i].world, {}});
            model->second.push_back(i);
        }
        for (const auto& model : models) {
            if (model.second.size() < 2)
                continue;
            std::vector<Devices::SimpleMesh*> meshes;
            for (std::size_t i : model.second)
                meshes.push_back(opaque[i].mesh.get());
            const std::vector<Objects::AutoPtr<Devices::SimpleMesh>> stitches = SeamStitches(meshes);
            for (std::size_t k = 0; k < stitches.size(); ++k)
                if (stitches[k]) {
                    DrawItem item = opaque[model.second[k]];
                    item.node = nullptr; // no level to choose again for another pass
                    item.mesh = stitches[k];
                    opaque.push_back(item);
                }
        }
    }
};

} // namespace

void SceneRenderer::Collect(Devices::ADrawContext& context, Objects::IWorld* world, std::vector<DrawItem>& opaque,
                            std::vector<DrawItem>& transparent) const
{
    if (!world)
        return;
    Collector c{context, mStrategy, ADevMatrix(context.ViewMatrix()), ADevMatrix(context.ProjectionMatrix()),
                opaque, transparent};
    double fovY, orthoHeight;
    projectionOf(context, fovY, orthoHeight);
    // Clip planes and an alpha test open the surface to the eye.
    c.cullHidden = context.CullsHiddenCells() && fovY > 0.0 && context.EnabledClipPlaneCount() == 0 &&
                   !context.AlphaTest();
    const std::size_t firstOpaque = opaque.size(), firstTransparent = transparent.size();
    for (const auto& node : world->Nodes())
        c.visit(node.get(), nullptr);
    c.cullFacingAway(firstOpaque);
    c.stitchSeams(firstOpaque);
    std::stable_sort(opaque.begin() + long(firstOpaque), opaque.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.priority < b.priority; });
    std::stable_sort(transparent.begin() + long(firstTransparent), transparent.end(), [](const DrawItem& a, const DrawItem& b) {
        return a.priority < b.priority || (a.priority == b.priority && a.depth > b.depth);
    });
}

int SceneRenderer::Draw(Devices::AVirtualDevice* device, Devices::ADrawContext& context, Objects::IWorld* world) const
{
    if (!device)
        return 0;
    std::vector<DrawItem> opaque, transparent;
    Collect(context, world, opaque, transparent);
    int draws = 0;
    for (const auto* list : {&opaque, &transparent})
        for (const DrawItem& item : *list) {
            const bool onTop = item.node && item.node->HasFlag(NF_NoDepthTest);
            if (onTop) {
                device->SaveStates();
                device->ApplyState("ZAlways");
            }
            draws += device->Draw(&context, item.mesh, item.effect, item.world, item.clipPlanes) ? 1 : 0;
            if (onTop)
                device->RestoreStates();
        }
    return draws;
}

namespace {

// What the context's projection is: the vertical field of view of a perspective one, or the
// world height an orthographic one shows.
void projectionOf(const Devices::ADrawContext& context, double& fovY, double& orthoHeight)
{
    fovY = orthoHeight = 0.0;
    const float p11 = context.ProjectionMatrix().m[5];
    if (p11 != 0.0f) {
        if (context.ProjectionMatrix().m[11] != 0.0f)
            fovY = 2.0 * std::atan(1.0 / std::fabs(p11));
        else
            orthoHeight = 2.0 / std::fabs(p11);
    }
}

} // namespace

int SceneRenderer::RequestedLevel(const Devices::ADrawContext& context, const Objects::SBox3& worldBox,
                                  const PixelBasedLODStrategy& strategy)
{
    if (worldBox.IsEmpty())
        return mMaxLOD;
    Objects::SBox3 box = worldBox;
    const double radius = box.ComputeSphere();
    const vec3<double> c = box.Center();
    const vec3<float> cv = ADevMatrix(context.ViewMatrix()).TransformPoint(vec3<float>(float(c.x), float(c.y), float(c.z)));
    double fovY, orthoHeight;
    projectionOf(context, fovY, orthoHeight);
    return strategy.LevelForSphere(radius, cv.z, fovY, double(context.ViewportPixelHeight()), orthoHeight);
}

int SceneRenderer::ChosenLevel(const Devices::ADrawContext& context, const GeometryNode& node,
                               const ADevMatrix& world, const PixelBasedLODStrategy& strategy)
{
    const Devices::LODMesh* lod = node.LODGeometry();
    const Objects::SBox3 modelBox = node.ModelBox();
    if (!lod || modelBox.IsEmpty())
        return RequestedLevel(context, modelBox.IsEmpty() ? modelBox : modelBox.Transformed(world), strategy);
    const std::vector<PixelBasedLODStrategy::LevelError> levels = lod->LevelErrors();
    if (levels.empty())
        return mMaxLOD;
    double fovY, orthoHeight;
    projectionOf(context, fovY, orthoHeight);
    const double perUnit = PixelsPerModelUnit(modelBox, world, ADevMatrix(context.ViewMatrix()), fovY, orthoHeight,
                                              double(context.ViewportPixelHeight()));
    if (perUnit < 0.0)
        return mMaxLOD;
    return strategy.LevelForError(levels.data(), levels.size(), perUnit);
}

double SceneRenderer::PixelsPerModelUnit(const Objects::SBox3& modelBox, const ADevMatrix& world, const ADevMatrix& view,
                                         double fovY, double orthoHeight, double viewportHeight)
{
    Objects::SBox3 box = modelBox.Transformed(world);
    const double radius = box.ComputeSphere();
    const vec3<double> c = box.Center();
    const vec3<float> cv = view.TransformPoint(vec3<float>(float(c.x), float(c.y), float(c.z)));
    // Model units to world ones: the longest axis of the matrix, so no error is underrated.
    double scale = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double x = world.m[4 * axis], y = world.m[4 * axis + 1], z = world.m[4 * axis + 2];
        scale = std::max(scale, std::sqrt(x * x + y * y + z * z));
    }
    if (!(scale > 0.0) || !std::isfinite(scale))
        return -1.0;
    return PixelBasedLODStrategy::PixelsPerUnit(double(cv.z) - radius, fovY, viewportHeight, orthoHeight) * scale;
}

void SceneRenderer::Fill(Devices::ADrawContext& context, Objects::IWorld* world, Devices::RenderList& list) const
{
    std::vector<DrawItem> opaque, transparent;
    Collect(context, world, opaque, transparent);
    for (const auto* items : {&opaque, &transparent})
        for (const DrawItem& item : *items) {
            Devices::RenderItem r;
            r.mesh = item.mesh;
            r.effect = item.effect;
            r.world = item.world;
            r.node = item.node.get();
            r.clipPlanes = item.clipPlanes;
            list.items.push_back(r);
        }
}

namespace {

// Chooses a geometry node's level of detail again for the pass's camera.
class LODAgent : public Devices::ARenderAgent {
public:
    Devices::ARenderAgent* Clone() const override { return new LODAgent; }
    int Visit(Devices::ADrawContext& context, Devices::PassState&, Devices::RenderItem& item) override
    {
        auto* node = Objects::InterfaceCast<GeometryNode>(Objects::InterfaceCast<ARenderNode>(item.node.get()));
        if (!node || !node->LODGeometry())
            return Devices::AR_Continue;
        const int requested = SceneRenderer::ChosenLevel(context, *node, item.world, mStrategy);
        if (Devices::SimpleMesh* mesh = node->Geometry(requested))
            item.mesh = mesh;
        return Devices::AR_Continue;
    }

private:
    PixelBasedLODStrategy mStrategy;
};

// Places billboards again for the pass's camera.
class RealizeBoxAgent : public Devices::ARenderAgent {
public:
    Devices::ARenderAgent* Clone() const override { return new RealizeBoxAgent; }
    int Visit(Devices::ADrawContext& context, Devices::PassState&, Devices::RenderItem& item) override
    {
        ARenderNode* node = Objects::InterfaceCast<ARenderNode>(item.node.get());
        if (!node || !node->HasFlag(NF_Billboard))
            return Devices::AR_Continue;
        if (auto* b = static_cast<Billboard*>(node->GetAttachmentVoidData(Billboard::AttachmentKey()))) {
            TraversalState state;
            item.world = b->ComputeBillboardMatrix(context, state);
        }
        return Devices::AR_Continue;
    }
};

// A world handed to a script pass is collected for the pass's camera.
bool fillFromWorld(Objects::ARefCounted* world, Devices::ADrawContext& context, Devices::RenderList& list)
{
    auto* w = dynamic_cast<AWorld*>(world);
    if (!w)
        return false;
    SceneRenderer().Fill(context, w, list);
    return true;
}

} // namespace

void InitRetainedVisualEffects()
{
    Devices::AgentFactory::Register("LODAgent", new LODAgent);
    Devices::AgentFactory::Register("RealizeBoxAgent", new RealizeBoxAgent);
    Devices::SetWorldFiller(&fillFromWorld);
}

namespace {
// The scene's agents replace the pass-through ones of the device library when it loads.
const bool gAgentsRegistered = (InitRetainedVisualEffects(), true);
} // namespace

} // namespace Graphics

namespace Utilities {

using Objects::ADevMatrix;

ADevMatrix TransformHelper::GetTransform(Devices::ADrawContext& context, int from, int to)
{
    const ADevMatrix world(context.WorldMatrix()), view(context.ViewMatrix()), proj(context.ProjectionMatrix());
    const double w = context.ViewportWidth(), h = context.ViewportHeight();
    // NDC to window: x (0..w), y downwards (0..h), depth 0..1.
    ADevMatrix window;
    window.m[0] = float(w / 2);
    window.m[5] = float(-h / 2);
    window.m[10] = 0.5f;
    window.m[12] = float(w / 2);
    window.m[13] = float(h / 2);
    window.m[14] = 0.5f;
    // Each space's matrix to NDC (clip); inverted for the way back.
    auto toClip = [&](int space, bool& ok) -> ADevMatrix {
        ok = true;
        switch (space) {
        case TS_Object: return ADevMatrix::Multiply(ADevMatrix::Multiply(world, view), proj);
        case TS_World: return ADevMatrix::Multiply(view, proj);
        case TS_View: return proj;
        case TS_NDC: return ADevMatrix();
        case TS_Window:
            ok = w > 0 && h > 0;
            return ADevMatrix::Invert(window);
        default: ok = false; return ADevMatrix();
        }
    };
    bool okFrom = false, okTo = false;
    const ADevMatrix a = toClip(from, okFrom);
    const ADevMatrix b = toClip(to, okTo);
    if (!okFrom || !okTo)
        return ADevMatrix();
    if (from == to)
        return ADevMatrix();
    if (to == TS_Window)
        return ADevMatrix::Multiply(a, window);
    bool inv = false;
    const ADevMatrix bInverse = ADevMatrix::Invert(b, &inv);
    return inv ? ADevMatrix(ADevMatrix::Multiply(a, bInverse)) : ADevMatrix();
}

bool TransformHelper::TransformBuffer(float* data, std::uint32_t count, std::uint32_t stride, const mat4<float>& m)
{
    if (!data || stride < 3)
        return false;
    const ADevMatrix matrix(m);
    for (std::uint32_t i = 0; i < count; ++i) {
        float* p = data + std::size_t(i) * stride;
        const vec3<float> q = matrix.TransformPoint(vec3<float>(p[0], p[1], p[2]));
        p[0] = q.x;
        p[1] = q.y;
        p[2] = q.z;
    }
    return true;
}

Objects::SBox3 ViewHelper::GetWorldBox(Objects::IWorld* world)
{
    Objects::SBox3 box = Objects::SBox3::Empty();
    if (!world)
        return box;
    for (const auto& n : world->Nodes())
        if (!n->IsHidden())
            box.Rebox(n->WorldBox());
    return box;
}

} // namespace Utilities
} // namespace KVX
