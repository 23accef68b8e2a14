// Graphics headers (TBB among them) before Qt's, which defines emit.
#include "graphics/system/Viewport.h"
#include "graphics/objects/ZvmTextNode.h"
#include "platform/kvx/graphics/Billboard.h"

#include "app/libmanipkit/HandleSupport.h"

#include "app/libmanipkit/Widget3DEventHandler.h"

#include <iomanip>

UIWIDGET_NAMESPACE_BEGIN
namespace HandleSupport {

using namespace Zenthor::Graphics;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;

IViewport* ViewportOf(Widget3DEventHandler* handler) { return handler ? handler->GetViewport() : nullptr; }

bool PickRay(Widget3DEventHandler* handler, const QMouseEvent& event, Zenthor::Objects::Ray3<float>& ray)
{
    IViewport* viewport = ViewportOf(handler);
    IRenderSettingController* settings = viewport ? viewport->renderSettingController() : nullptr;
    if (!settings)
        return false;
    settings->screenToWorld(Zenthor::Objects::Vector2<float>(float(event.x()), float(event.y())), ray);
    return true;
}

ADevMatrix Rotation(const Vec& axis, float radians)
{
    Zenthor::Objects::Matrix4<float> m;
    m.Rotation(axis, radians);
    return ADevMatrix(KVX::mat4<float>(m));
}

KVX::Objects::XLine<float> LineAlong(const Vec& point, const Vec& axis)
{
    return KVX::Objects::XLine<float>(point, axis.normalize());
}

float WrapOnce(float radians)
{
    const float turn = 6.2831855f;
    if (radians > turn)
        return radians - turn;
    if (radians < -turn)
        return radians + turn;
    return radians;
}

void Drop(AutoPtr<ZvmGraphicsNode>& node)
{
    if (node)
        node->removeFromScene();
    node.reset();
}

AngleLabel::~AngleLabel() { destroy(); }

void AngleLabel::create(IGraphicsNodeScene* scene, float markerZLength, const KVX::vec4<float>& colour, int precision)
{
    destroy();
    mPrecision = precision;
    AutoPtr<ZvmTextNode> label(new ZvmTextNode);
    label->init();
    label->setScale(0.35f);
    label->scaleUniformlyUsingZLength(markerZLength);
    label->setColor(colour);
    // Faces the viewer at its anchor; this graphics layer places a billboarded node by it.
    AutoPtr<KVX::Graphics::Billboard> billboard(new KVX::Graphics::Billboard);
    billboard->mode = 1;
    billboard->screenAligned = 1;
    billboard->keepNodeMatrix = 0;
    label->setBillboard(billboard.get());
    mNode = label.get();
    if (scene)
        label->addToScene(scene, SceneItemType(4));
}

void AngleLabel::write(float radians)
{
    auto* label = node();
    mStream.str(std::wstring());
    mStream.clear();
    mStream << std::fixed << std::setprecision(mPrecision) << radians * 57.29578f;
    if (label)
        label->setText(mStream.str().c_str());
}

void AngleLabel::place(const Vec& position)
{
    auto* label = node();
    if (!label)
        return;
    label->setPosition(position);
    if (auto* billboard = KVX::Objects::InterfaceCast<KVX::Graphics::Billboard>(label->getBillboard())) {
        billboard->firstPosition = label->getUntransformedPosition();
        billboard->secondPosition = position;
        label->setBillboard(billboard);
    }
}

void AngleLabel::destroy() { Drop(mNode); }

ZvmTextNode* AngleLabel::node() const { return static_cast<ZvmTextNode*>(mNode.get()); }

std::wstring AngleLabel::text() const
{
    auto* label = node();
    return label && label->getText() ? std::wstring(label->getText()) : std::wstring();
}

} // namespace HandleSupport
UIWIDGET_NAMESPACE_END
