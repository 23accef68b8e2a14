#pragma once
// Spring-loaded navigation: while engaged, the canvas's tool button navigates. The filter sits
// on the canvas view and its viewport widget and rewrites tool-button events into synthetic
// events of the orbit or pan button (or wheel steps for zoom) posted to the viewport widget,
// so that they take the canvas's normal input path.

#include "viewkitdefs.h"

#include <QMouseEvent>
#include <QObject>
#include <QPoint>
#include <QWheelEvent>

VIEWKIT_NAMESPACE_BEGIN

class MeshGraphicsView;

// Marks the filter's own mouse events.
class SpringLoadedNavMouseEvent : public QMouseEvent
{
public:
    SpringLoadedNavMouseEvent(QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                              Qt::KeyboardModifiers modifiers);
    ~SpringLoadedNavMouseEvent() override;
};

// Marks the filter's own wheel events (always vertical).
class SpringLoadedNavWheelEvent : public QWheelEvent
{
public:
    SpringLoadedNavWheelEvent(const QPoint& pos, int delta, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    ~SpringLoadedNavWheelEvent() override;

    virtual void SignalEnterNavMode(bool enter);
    virtual bool IsSignalEnterNavMode() const;

private:
    bool enterNavMode;
};

class SpringLoadedNavEventFilter : public QObject
{
    Q_OBJECT
public:
    explicit SpringLoadedNavEventFilter(MeshGraphicsView& view);
    ~SpringLoadedNavEventFilter() override;

    void SpringLoadedZoom();
    void SpringLoadedAutoOrbit();
    void SpringLoadedFreeOrbit();
    void SpringLoadedConstrainedOrbit();
    void SpringLoadedPan();
    // Posts the final release, then disengages.
    void EndSpringLoadedNavEvent();
    bool IsSpringLoadedComboEnabled() const;
    void PostSpringLoadedNavEvent(QEvent::Type type);

    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Clear();
    void Engage(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    Qt::MouseButton ToolButton() const;
    // The view's ClearNavTools with no tool button.
    void ClearNavTools();

    bool active;
    Qt::MouseButton navButton;
    Qt::KeyboardModifiers navModifiers;
    int wheelDelta;
    QPoint pressPos;
    MeshGraphicsView* view;
    QPoint lastPos;
};

VIEWKIT_NAMESPACE_END
