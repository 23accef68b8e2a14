// TBB, under the graphics headers, names a member emit: those headers come before Qt's.
#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/system/TGSController.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/selection/ISelectionTools.h"
#include "graphics/tools/selection/ZvmSelector.h"

#include "app/libmanipkit/Widget3DEventHandler.h"

#include "app/libmanipkit/IWidget3DGroup.h"

#include <QWidget>

#include <algorithm>

UIWIDGET_NAMESPACE_BEGIN

using KVX::Objects::ADevMatrix;
using Zenthor::Graphics::IPointSelectionTool;
using Zenthor::Graphics::ZvmGraphicsNode;

namespace {

void pickSettings(IPointSelectionTool* tool)
{
    if (!tool || !tool->EditSelector())
        return;
    tool->EditSelector()->SetSelectionLevel(KVX::Devices::ESelectionLevel(1));
    tool->EditSelector()->SetCullBackface(false);
}

// The graphics node under the point in the tool's layer, with the hit point.
ZvmGraphicsNode* pickNode(IPointSelectionTool* tool, const Zenthor::Objects::Vector2<float>& p,
                          Zenthor::Objects::Vector3<float>& hit)
{
    if (!tool)
        return nullptr;
    float distance = 0;
    return ZvmGraphicsNode::getGraphicsNodeFromKVXNode(
        tool->GetHitRenderNode(p, hit, distance, Zenthor::Graphics::HitFilter()));
}

} // namespace

Widget3DEventHandler::Widget3DEventHandler(QWidget& view_, Zenthor::Graphics::IViewport* viewport_)
    : view(view_), viewport(viewport_)
{
    Zenthor::Graphics::TGSController* tgs = GetTGSCtrl(nullptr);
    auto* tools = tgs ? dynamic_cast<Zenthor::Graphics::IToolsControllerTools*>(tgs->toolsController()) : nullptr;
    if (!tools || !viewport)
        return;
    widgetPickTool = tools->GetPointSelectionTool(viewport, Zenthor::Graphics::GlowWidgets);
    pickSettings(widgetPickTool);
    markerPickTool = tools->GetPointSelectionTool(viewport, Zenthor::Graphics::Widgets);
    if (markerPickTool && markerPickTool->EditSelector())
        markerPickTool->EditSelector()->AddWorld(viewport->getScene(), Zenthor::Graphics::Widgets);
    pickSettings(markerPickTool);
    meshSelectionTool = tools->GetPointSelectionTool(viewport, Zenthor::Graphics::Models);
}

Widget3DEventHandler::~Widget3DEventHandler()
{
    hoverWidget = nullptr;
    activeWidget = nullptr;
    const std::vector<IWidget3D*> listed = widgets;
    for (IWidget3D* w : listed)
        w->setWidgetEventHandler(nullptr);
    delete widgetPickTool;
    delete markerPickTool;
    delete meshSelectionTool;
    delete lastMouseEvent;
}

// ---- Picking and registration --------------------------------------------------------------

IWidget3D* Widget3DEventHandler::widgetUnderMouse(Widget3DMouseEvent* event)
{
    if (!event)
        return nullptr;
    const Zenthor::Objects::Vector2<float> p(float(event->localPos().x()), float(event->localPos().y()));
    Zenthor::Objects::Vector3<float> hit(0, 0, 0);
    ZvmGraphicsNode* node = pickNode(widgetPickTool, p, hit);
    if (!node)
        node = pickNode(markerPickTool, p, hit);
    if (!node)
        return nullptr;
    if (Zenthor::Graphics::ZvmGraphicsNodeWithProxy::isProxyNode(node))
        node = Zenthor::Graphics::ZvmGraphicsNodeWithProxy::getGraphicsNodeWithProxy(node);
    ZvmGraphicsNode* root = IWidget3D::getRootGraphicsNode(node);
    IWidget3D* w = IWidget3DGroup::getWidgetGroupFromGraphicsNode(root);
    if (!w)
        w = IWidget3D::getWidgetFromGraphicsNode(root);
    if (!w)
        return nullptr;
    event->hitPoint = KVX::vec3<float>(hit.x, hit.y, hit.z);
    event->graphicsNode = root;
    return w->isInteractive() ? w : nullptr;
}

void Widget3DEventHandler::addWidget3D(IWidget3D* w)
{
    if (!w || std::find(widgets.begin(), widgets.end(), w) != widgets.end())
        return;
    if (auto* group = dynamic_cast<IWidget3DGroup*>(w))
        widgets.erase(std::remove_if(widgets.begin(), widgets.end(),
                                     [group](IWidget3D* listed) { return group->containsWidget(listed); }),
                      widgets.end());
    for (IWidget3D* listed : widgets)
        if (dynamic_cast<IWidget3DGroup*>(listed) && listed->containsWidget(w))
            return;
    widgets.push_back(w);
}

void Widget3DEventHandler::removeWidget3D(IWidget3D* w)
{
    auto found = std::find(widgets.begin(), widgets.end(), w);
    if (!w || found == widgets.end())
        return;
    if (w == activeWidget) {
        if (lastMouseEvent) {
            w->emitWidgetDeselect(*lastMouseEvent);
            w->emitWidgetExited(*lastMouseEvent);
        }
        view.setCursor(savedCursor);
        hoverWidget = nullptr;
        activeWidget = nullptr;
    } else if (w == hoverWidget) {
        hoverWidget = nullptr;
    }
    // The signals above may have changed the list.
    found = std::find(widgets.begin(), widgets.end(), w);
    if (found != widgets.end())
        widgets.erase(found);
}

void Widget3DEventHandler::enumerateAllExcept(std::function<void(IWidget3D*)> fn, IWidget3D* except)
{
    const std::vector<IWidget3D*> listed = widgets;
    for (IWidget3D* w : listed)
        w->enumerateAllExcept(fn, except);
}

// ---- Mouse ---------------------------------------------------------------------------------

void Widget3DEventHandler::apply(IWidget3D* widget, const ADevMatrix& m)
{
    if (!widget || IWidget3D::isIdentity(m))
        return;
    widget->transformBy(m, true);
    widget->emitWidgetTransform(m);
}

void Widget3DEventHandler::store(Widget3DMouseEvent* event)
{
    delete lastMouseEvent;
    lastMouseEvent = event;
}

void Widget3DEventHandler::refreshLastEvent(const Widget3DMouseEvent& e)
{
    if (!lastMouseEvent) {
        lastMouseEvent = new Widget3DMouseEvent(e);
        return;
    }
    ZvmGraphicsNode* node = lastMouseEvent->graphicsNode;
    *lastMouseEvent = e;
    lastMouseEvent->graphicsNode = node;
}

bool Widget3DEventHandler::mouseDown(QMouseEvent* q)
{
    if (!q)
        return false;
    Widget3DMouseEvent* e = new Widget3DMouseEvent(q);
    IWidget3D* w = widgets.empty() ? nullptr : widgetUnderMouse(e);
    bool taken = false;
    if (w) {
        if (!hoverWidget) {
            hoverWidget = w;
            w->mouseEnter(*e);
            w->emitWidgetEntered(*e);
            savedCursor = view.cursor();
            view.setCursor(w->getHoverCursor());
        }
        taken = w->mouseDown(*e);
        if (taken) {
            activeWidget = w;
            IWidget3D* pressed = IWidget3D::getWidgetFromGraphicsNode(e->graphicsNode);
            enumerateAllExcept([](IWidget3D* other) { other->updateTransparencyByFactor(0.6f); }, pressed);
            w->emitWidgetSelect(*q);
            if (activeWidget == w)
                view.setCursor(w->getActiveCursor());
        }
    }
    store(e);
    return taken;
}

bool Widget3DEventHandler::mouseMove(QMouseEvent* q)
{
    if (!q)
        return false;
    Widget3DMouseEvent* e = new Widget3DMouseEvent(q);
    IWidget3D* under = widgets.empty() ? nullptr : widgetUnderMouse(e);
    bool result = false;
    if (activeWidget) {
        if (lastMouseEvent)
            e->graphicsNode = lastMouseEvent->graphicsNode;
        IWidget3D* active = activeWidget;
        apply(active, active->mouseMove(*e));
        result = true;
    } else {
        if (hoverWidget != under || (lastMouseEvent && lastMouseEvent->graphicsNode != e->graphicsNode)) {
            if (lastMouseEvent)
                refreshLastEvent(*e);
            if (IWidget3D* left = hoverWidget) {
                const Widget3DMouseEvent& last = lastMouseEvent ? *lastMouseEvent : *e;
                left->mouseLeave(last);
                left->emitWidgetExited(last);
                view.setCursor(savedCursor);
                result = true;
            }
            hoverWidget = under;
            if (under) {
                under->mouseEnter(*e);
                under->emitWidgetEntered(*e);
                savedCursor = view.cursor();
                view.setCursor(under->getHoverCursor());
                result = true;
            }
        }
        if (under && under == hoverWidget) {
            apply(under, under->mouseMove(*e));
            result = true;
        }
    }
    store(e);
    return result;
}

bool Widget3DEventHandler::mouseUp(QMouseEvent* q)
{
    if (!q)
        return false;
    Widget3DMouseEvent* e = new Widget3DMouseEvent(q);
    IWidget3D* under = widgets.empty() ? nullptr : widgetUnderMouse(e);
    hoverWidget = nullptr;
    IWidget3D* active = activeWidget;
    if (!active) {
        store(e);
        return false;
    }
    refreshLastEvent(*e);
    const ADevMatrix m = active->mouseUp(*lastMouseEvent);
    enumerateAllExcept([](IWidget3D* w) { w->resetColor(); }, nullptr);
    active->emitWidgetDeselect(*q);
    // A receiver may have removed the widget (which ends the drag).
    if (activeWidget == active) {
        if (!IWidget3D::isIdentity(m)) {
            apply(active, m);
            view.setCursor(active->getHoverCursor());
        }
        if (under != active) {
            active->mouseLeave(*lastMouseEvent);
            active->emitWidgetExited(*lastMouseEvent);
            view.setCursor(savedCursor);
            hoverWidget = under;
        }
    }
    activeWidget = nullptr;
    store(e);
    return true;
}

bool Widget3DEventHandler::mouseDoubleClick(QMouseEvent* q)
{
    if (!q)
        return false;
    Widget3DMouseEvent* e = new Widget3DMouseEvent(q);
    IWidget3D* w = widgets.empty() ? nullptr : widgetUnderMouse(e);
    if (w)
        apply(w, w->mouseDoubleClick(*e));
    store(e);
    return w != nullptr;
}

UIWIDGET_NAMESPACE_END
