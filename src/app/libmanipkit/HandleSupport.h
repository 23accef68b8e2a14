// Helpers shared by the single handles (private to the library): the pick ray of a cursor
// position, rotations in the row-vector convention, and the angle label of the rings.
#pragma once

#include "app/libmanipkit/ManipKitTypes.h"

#include "graphics/objects/ZvmGraphicsNode.h"
#include "objects/Ray3.h"
#include "objects/Vector.h"
#include "platform/kvx/RefCounted.h"

#include <QMouseEvent>

#include <sstream>

namespace Zenthor {
namespace Graphics {
class IViewport;
class ZvmTextNode;
} // namespace Graphics
} // namespace Zenthor

UIWIDGET_NAMESPACE_BEGIN

class Widget3DEventHandler;

namespace HandleSupport {

typedef Zenthor::Objects::Vector3<float> Vec;

inline bool LeftHeld(const QMouseEvent& event) { return (event.buttons() & Qt::LeftButton) != 0; }

// The router's viewport, or null.
Zenthor::Graphics::IViewport* ViewportOf(Widget3DEventHandler* handler);
// The world ray through the event's cursor position; false without a viewport.
bool PickRay(Widget3DEventHandler* handler, const QMouseEvent& event, Zenthor::Objects::Ray3<float>& ray);
// The rotation about the axis through the origin (the identity for a zero axis or angle).
KVX::Objects::ADevMatrix Rotation(const Vec& axis, float radians);
KVX::Objects::XLine<float> LineAlong(const Vec& point, const Vec& axis);
// Brings an accumulated angle back into [-2 pi, 2 pi] by at most one full turn.
float WrapOnce(float radians);
// Takes a node out of its scene and lets it go.
void Drop(KVX::Objects::AutoPtr<Zenthor::Graphics::ZvmGraphicsNode>& node);

// The angle label of a drag: a text facing the viewer in layer 4 of the scene.
class AngleLabel {
public:
    ~AngleLabel();
    // Replaces any label of an earlier press; nothing is drawn without a scene.
    void create(Zenthor::Graphics::IGraphicsNodeScene* scene, float markerZLength, const KVX::vec4<float>& colour,
                int precision);
    // Writes the angle in degrees with the precision chosen at create.
    void write(float radians);
    void place(const Vec& position);
    void destroy();
    Zenthor::Graphics::ZvmTextNode* node() const;
    std::wstring text() const;

private:
    KVX::Objects::AutoPtr<Zenthor::Graphics::ZvmGraphicsNode> mNode;
    std::wstringstream mStream;
    int mPrecision = 1;
};

} // namespace HandleSupport

UIWIDGET_NAMESPACE_END
