// Drawing a world: the traversal collects what is visible (hooks, billboards, levels of
// detail), then opaque items are drawn in priority order and transparent ones back to front.
#pragma once

#include "platform/kvx/graphics/LODSchema.h"
#include "platform/kvx/graphics/World.h"

#include <vector>

namespace KVX {
namespace Devices {
class ADrawContext;
class AVirtualDevice;
class SimpleMesh;
class EffectInstance;
class RenderList;
class ClipPlaneSet;
} // namespace Devices

namespace Graphics {

class GeometryNode;

// An item holds its node and what it draws with: the world's own references may go (a node
// removed, its mesh or effect replaced) while the collected items are drawn.
struct DrawItem {
    Objects::AutoPtr<ARenderNode> node;
    Objects::AutoPtr<Devices::SimpleMesh> mesh;
    Objects::AutoPtr<Devices::EffectInstance> effect;
    Objects::ADevMatrix world;
    double depth = 0.0; // view-space depth of the world box centre
    int priority = 0;
    int level = mMaxLOD; // level of detail requested for the item
    Objects::AutoPtr<Devices::ClipPlaneSet> clipPlanes; // the node's or its group's
};

class SceneRenderer {
public:
    // Collects the visible items of the world for the context's camera and viewport.
    // Items outside the view frustum, hidden nodes and nodes without geometry or effect
    // are left out. The lists are appended to, already in drawing order.
    void Collect(Devices::ADrawContext& context, Objects::IWorld* world, std::vector<DrawItem>& opaque,
                 std::vector<DrawItem>& transparent) const;
    // Collects and draws on the device; returns the number of draws made.
    int Draw(Devices::AVirtualDevice* device, Devices::ADrawContext& context, Objects::IWorld* world) const;
    // Collects into a render list for the device's passes (opaque items first); each item
    // names its node, so the scene's "LODAgent" and "RealizeBoxAgent" can redo the choice
    // of mesh and placement for the camera of the pass.
    void Fill(Devices::ADrawContext& context, Objects::IWorld* world, Devices::RenderList& list) const;
    // The level the strategy requests for a world box seen by the context's camera.
    static int RequestedLevel(const Devices::ADrawContext& context, const Objects::SBox3& worldBox,
                              const PixelBasedLODStrategy& strategy);
    // The level a geometry node at the world matrix asks its schema for: with a level-of-detail
    // mesh the coarsest level whose error on screen the strategy accepts where the node lies
    // nearest the eye, otherwise the level its size on screen requests.
    static int ChosenLevel(const Devices::ADrawContext& context, const GeometryNode& node,
                           const Objects::ADevMatrix& world, const PixelBasedLODStrategy& strategy);
    // The pixels a model unit of a box at the world matrix spans where the box lies nearest the
    // eye, for a camera's view matrix and projection (orthoHeight > 0: orthographic) and a
    // viewport's height; negative when the matrix has no usable scale.
    static double PixelsPerModelUnit(const Objects::SBox3& modelBox, const Objects::ADevMatrix& world,
                                     const Objects::ADevMatrix& view, double fovY, double orthoHeight,
                                     double viewportHeight);

    PixelBasedLODStrategy& LODStrategy() { return mStrategy; }
    const PixelBasedLODStrategy& LODStrategy() const { return mStrategy; }

private:
    PixelBasedLODStrategy mStrategy;
};

} // namespace Graphics

namespace Utilities {

// Spaces of a draw context: 1 the node's own coordinates, 2 world, 3 normalized device
// coordinates (after the division by w), 4 view, 5 window pixels (x right, y down, depth 0..1).
enum ETransformSpace : int { TS_Object = 1, TS_World = 2, TS_NDC = 3, TS_View = 4, TS_Window = 5 };

class TransformHelper {
public:
    // The matrix from one space to another for the context (its world, view and projection
    // matrices and viewport). From 1 or 2 to 3 gives clip coordinates: divide by w afterwards.
    // Identity for unknown spaces or a context without viewport when the window is involved.
    static Objects::ADevMatrix GetTransform(Devices::ADrawContext& context, int from, int to);
    // Transforms count points (stride floats apart, the first three used) in place as points.
    static bool TransformBuffer(float* data, std::uint32_t count, std::uint32_t strideFloats,
                                const mat4<float>& matrix);
};

class ViewHelper {
public:
    // Box of the visible world boxes of the world's nodes.
    static Objects::SBox3 GetWorldBox(Objects::IWorld* world);
};

} // namespace Utilities
} // namespace KVX
