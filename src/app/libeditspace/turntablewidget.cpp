// Graphics headers (TBB) before Qt's.
#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/objects/ZvmShapeNodes.h"
#include "graphics/system/Utils/Conversions.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "objects/Matrix.h"

#include "turntablewidget.h"

#include "activeeditcanvas.h"

#include "app/libbasicutil/Conversion.h"
#include "app/libmanipkit/CompositeWidgets.h"
#include "app/libuiresources/SharedResources.h"
#include "app/libuiresources/Styles.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/meshgraphicsview.h"

#include <algorithm>
#include <cmath>

namespace vsko::editspace {

namespace G = Zenthor::Graphics;
namespace UW = Quarvel::Halvestra::Tarnquist::UiWidget;
using vec3 = KVX::vec3<float>;

namespace {

constexpr G::SceneItemType kWidgetItemType = G::SceneItemType(4);

vec3 Minus(const vec3& a, const vec3& b)
{
    return vec3(a.x - b.x, a.y - b.y, a.z - b.z);
}

} // namespace

TurnTableWidget::TurnTableWidget() = default;

TurnTableWidget::~TurnTableWidget()
{
    if (mSymbol) {
        mSymbol->removeFromScene();
        mSymbol->ReleaseRef();
    }
    delete mCircle;
    delete mGimbal;
}

bool TurnTableWidget::InitWidgets()
{
    if (mGimbal && mCircle && mSymbol)
        return true;
    auto* view = Quarvel::Veskaro::EditWorkspace::ActiveEditMeshView();
    if (!view)
        return false;
    mView = view;
    G::IViewport* viewport = view->GetViewport();
    // The symbol goes into the scene before the handles: the layer draws without a depth test,
    // in order, so the handles stay on top of it where the eye looks along the symbol.
    if (!mSymbol) {
        G::IScene* scene = viewport ? viewport->getScene() : nullptr;
        G::ICameraController* camera = viewport ? viewport->cameraController() : nullptr;
        if (!scene || !camera || viewport->width() <= 0 || viewport->height() <= 0)
            return false;
        KVX::Objects::AutoPtr<G::ZvmConeNode> cone(new G::ZvmConeNode);
        cone->init();
        const float w = float(viewport->width()), h = float(viewport->height());
        const float k = h / w > 1.0f ? 1.0f : w / h;
        cone->setRadius(std::tan(camera->fovy() * k * 0.5f));
        // Unlit: the layer draws the cone's base over its side, and seen from the eye the lit
        // base faces away and comes out black.
        cone->participateInLighting(false);
        auto* group = new G::ZvmGroupNode;
        group->AddRef();
        group->init();
        // The group is whole before the scene holds it: a node in the scene applies its
        // changes at the next sync, and until then a group has no size that setScale could take.
        group->addChildNode(cone.get(), vec3(0, 0, -cone->getHeight()));
        using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;
        using Quarvel::Halvestra::Tarnquist::Application::Utilities::Conversion;
        group->setColor(Conversion::ToColor4(Styles::ColorFromString(Quarvel::Halvestra::Tarnquist::Application::Resource::COL_OPAQUE_GRAY)));
        group->addToScene(scene, kWidgetItemType);
        mSymbol = group;
    }
    if (!mGimbal) {
        mGimbal = new UW::ThreeAxisTranslatePlaneRotateWidget(view->GetWidget3DEventHandler(), kWidgetItemType);
        mGimbal->init();
        mGimbal->setFillable(true);
    }
    if (!mCircle) {
        mCircle = new UW::PlaneScaleWidget(view->GetWidget3DEventHandler(), kWidgetItemType);
        mCircle->init();
    }
    connect(mGimbal, &UW::ThreeAxisTranslatePlaneRotateWidget::widgetAxisRotate, mCircle,
            &UW::PlaneScaleWidget::OnWidgetAxisRotate);
    connect(mGimbal, &UW::ThreeAxisTranslatePlaneRotateWidget::widgetThreeAxisTranslate, mCircle,
            &UW::PlaneScaleWidget::OnWidgetPlaneTranslate);
    connect(mGimbal, &UW::ThreeAxisTranslatePlaneRotateWidget::widgetAxisRotate, this,
            &TurnTableWidget::OnWidgetToCameraWidgetRotated);
    connect(mGimbal, &UW::ThreeAxisTranslatePlaneRotateWidget::widgetThreeAxisTranslate, this,
            &TurnTableWidget::OnWidgetToCameraWidgetMoved);
    connect(mCircle, &UW::PlaneScaleWidget::widgetScale, this, &TurnTableWidget::OnWidgetToCameraWidgetScaled);
    mPlaced = false;
    return true;
}

void TurnTableWidget::ResetWidgets()
{
    if (!mGimbal || !mCircle || !mSymbol || !mView)
        return;
    auto* scene = mView->GetScene();
    G::IViewport* viewport = mView->GetViewport();
    G::ICameraController* camera = viewport ? viewport->cameraController() : nullptr;
    if (!scene || !camera || viewport->width() <= 0 || viewport->height() <= 0)
        return;
    const QVector3D centre = (scene->GetMaxBound() + scene->GetMinBound()) * 0.5f;
    const float radius = float(scene->GetBoundRadius());
    const vec3 c(centre.x(), centre.y(), centre.z());
    mGimbal->setScale(0.6f * radius);
    mGimbal->setPosition(c);
    const float w = float(viewport->width()), h = float(viewport->height());
    const float a = camera->fovy() * std::min(1.0f, w / h);
    mCircle->setScale(radius / std::tan(a * 0.5f));
    mCircle->setPosition(c);
    const vec3 g = mGimbal->getPosition();
    {
        // The video starts from the user's view: the grabber turns on its circle towards the eye.
        const vec3 at = mCircle->getGrabberPosition();
        const vec3 up = mGimbal->getDirection();
        const Zenthor::Objects::Vector3<float> eyeNow = camera->position();
        vec3 d = Minus(vec3(eyeNow.x, eyeNow.y, eyeNow.z), g);
        const float upLength = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
        if (upLength > 0) {
            const float along = (d.x * up.x + d.y * up.y + d.z * up.z) / (upLength * upLength);
            d = vec3(d.x - along * up.x, d.y - along * up.y, d.z - along * up.z);
        }
        const vec3 r = Minus(at, g);
        const float ring = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (ring > 0 && length > 1e-6f * ring)
            mCircle->setGrabberPosition(vec3(g.x + d.x * ring / length, g.y + d.y * ring / length, g.z + d.z * ring / length));
    }
    const vec3 e = mCircle->getGrabberPosition();
    FitGrabber(c, radius, camera, a);
    mSymbol->setScale(0.05f * radius);
    mSymbol->setZDirection(Minus(e, g));
    mSymbol->setPosition(e);
    mPlaced = true;
}

void TurnTableWidget::FitGrabber(const vec3& centre, float radius, G::ICameraController* camera, float field)
{
    // The grabber lies between the eye and the model, on the line of sight: at the circle's own
    // scale its arrows reach far over the model and past the window's edges. Sized so that its
    // arrow heads (from 1 to 1.15 of its scale along each arrow) lie beyond the model's outline
    // as the eye sees it and within the window.
    UW::ThreeAxisTranslateWidget* grabber = mCircle ? mCircle->getGrabber() : nullptr;
    if (!grabber || !camera || !(radius > 0.0f))
        return;
    const Zenthor::Objects::Vector3<float> eye = camera->position();
    const auto distance = [&](const vec3& p) {
        const vec3 d = Minus(vec3(eye.x, eye.y, eye.z), p);
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    };
    const float toGrabber = distance(grabber->getPosition()), toCentre = distance(centre);
    const float spread = std::tan(field * 0.5f);
    if (!(toGrabber > 0.0f) || !(toCentre > toGrabber) || !(spread > 0.0f) || !std::isfinite(spread))
        return; // the grabber is not in front of the model as the eye sees it
    // At the grabber's depth: half the window, and the model's outline.
    const float window = toGrabber * spread, outline = radius * toGrabber / toCentre;
    const float scale = outline < window / 1.15f ? 0.5f * (outline + window / 1.15f) : 0.9f * window / 1.15f;
    grabber->setScale(scale);
}

void TurnTableWidget::Show(bool visible)
{
    if (visible) {
        InitWidgets();
        return;
    }
    if (Gimbal* gimbal = mGimbal) {
        mGimbal = nullptr;
        delete gimbal;
    }
    if (OrbitCircle* circle = mCircle) {
        mCircle = nullptr;
        delete circle;
    }
    if (G::ZvmGroupNode* symbol = mSymbol) {
        mSymbol = nullptr;
        symbol->removeFromScene();
        symbol->ReleaseRef();
    }
}

void TurnTableWidget::ReAim()
{
    if (mSymbol && mGimbal)
        mSymbol->setZDirection(Minus(mSymbol->getPosition(), mGimbal->getPosition()));
}

void TurnTableWidget::OnWidgetToCameraWidgetRotated(float angle, const KVX::Objects::XLine<float>& line)
{
    if (!mSymbol)
        return;
    Zenthor::Objects::Matrix4<float> rotation;
    rotation.Rotation(line, angle);
    mSymbol->transformBy(G::Utils::Matrix4fToADevMatrix(rotation));
    ReAim();
}

void TurnTableWidget::OnWidgetToCameraWidgetMoved(const KVX::float3& delta)
{
    if (!mSymbol)
        return;
    mSymbol->translateBy(delta);
    ReAim();
}

void TurnTableWidget::OnWidgetToCameraWidgetScaled(float)
{
    if (!mSymbol || !mCircle)
        return;
    mSymbol->setPosition(mCircle->getGrabberPosition());
    ReAim();
}

} // namespace vsko::editspace
