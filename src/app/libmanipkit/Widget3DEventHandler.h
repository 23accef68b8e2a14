// The widget router of one 3D canvas: it is offered every mouse press, move, release and
// double click before the canvas's own tools, picks the widget under the cursor (manipulator
// layer 4 first, then the survey-marker layer 1), keeps the hover and drag state, applies
// the transforms the widgets return, emits their signals, fades the others during a drag
// and swaps the canvas cursor. True means a widget took the event.
#pragma once

#include "app/libmanipkit/IWidget3D.h"

#include <QCursor>

#include <functional>
#include <vector>

class QWidget;

namespace Zenthor {
namespace Graphics {
class IViewport;
class IPointSelectionTool;
} // namespace Graphics
} // namespace Zenthor

UIWIDGET_NAMESPACE_BEGIN

class Widget3DEventHandler {
public:
    // The canvas is only asked for and given its cursor.
    Widget3DEventHandler(QWidget& view, Zenthor::Graphics::IViewport* viewport);
    ~Widget3DEventHandler();
    Widget3DEventHandler(const Widget3DEventHandler&) = delete;
    Widget3DEventHandler& operator=(const Widget3DEventHandler&) = delete;

    bool mouseDown(QMouseEvent* event);
    bool mouseUp(QMouseEvent* event);
    bool mouseMove(QMouseEvent* event);
    bool mouseDoubleClick(QMouseEvent* event);

    // Fills the event's node and hit when it finds a widget; null when none or not interactive.
    IWidget3D* widgetUnderMouse(Widget3DMouseEvent* event);
    void addWidget3D(IWidget3D* widget);
    void removeWidget3D(IWidget3D* widget);
    void enumerateAllExcept(std::function<void(IWidget3D*)> fn, IWidget3D* except);

    Zenthor::Graphics::IViewport* GetViewport() const { return viewport; }
    Zenthor::Graphics::IPointSelectionTool* GetMeshSelectionTool() const { return meshSelectionTool; }

    const std::vector<IWidget3D*>& getWidgets() const { return widgets; }
    IWidget3D* getActiveWidget() const { return activeWidget; }
    IWidget3D* getHoverWidget() const { return hoverWidget; }
    const Widget3DMouseEvent* getLastMouseEvent() const { return lastMouseEvent; }

private:
    // m on the widget and its signal, unless m is the identity.
    static void apply(IWidget3D* widget, const KVX::Objects::ADevMatrix& m);
    void store(Widget3DMouseEvent* event);
    // Qt fields and hit of e into the stored event, keeping its node.
    void refreshLastEvent(const Widget3DMouseEvent& e);

    QWidget& view;
    Zenthor::Graphics::IViewport* viewport;
    std::vector<IWidget3D*> widgets;
    IWidget3D* activeWidget = nullptr;
    IWidget3D* hoverWidget = nullptr;
    QCursor savedCursor;
    Widget3DMouseEvent* lastMouseEvent = nullptr;
    Zenthor::Graphics::IPointSelectionTool* meshSelectionTool = nullptr;
    Zenthor::Graphics::IPointSelectionTool* markerPickTool = nullptr;
    Zenthor::Graphics::IPointSelectionTool* widgetPickTool = nullptr;
};

UIWIDGET_NAMESPACE_END
