#pragma once
// Common part of the canvas tools: activation and suspension, the button(s) the tool reacts
// to (a bit mask) and its cursor.

#include "itool.h"

#include <QCursor>
#include <QList>
#include <QObject>

class QPoint;
class QString;

VIEWKIT_NAMESPACE_BEGIN

class MeshGraphicsView;

class ATool : public QObject, public ITool
{
public:
    explicit ATool(MeshGraphicsView& view);
    ~ATool() override;

    const QCursor& GetToolCursor() const override;
    void Activate() override;
    bool IsActivated() const override;
    void Deactivate() override;
    void Suspend() override;
    void Resume() override;
    bool IsSuspended() const override;
    virtual void SetActivateButton(Qt::MouseButton button);
    virtual Qt::MouseButton GetActivateButton() const;
    bool OnMouseDoubleClick(const QMouseEvent& e) override;

    // A pixmap cursor from a resource path; a missing pixmap leaves the cursor unchanged.
    void LoadCursor(const QString& pixmapPath, const QPoint& hotSpot);
    void LoadCursor(QCursor c);

    // Every tool alive for the view, oldest first (the view makes its own tools before its
    // interaction states, which take them from here).
    static QList<ATool*> ToolsOf(const MeshGraphicsView& view);

protected:
    // True when button has a bit in common with activateButton.
    bool Accepts(Qt::MouseButtons buttons) const;
    // The navigation step of one wheel notch: 120 per notch with Control held, three notches'
    // worth otherwise; its sign is the wheel's.
    static int WheelStep(const QWheelEvent& e);

    MeshGraphicsView& view;
    QCursor cursor;
    bool activated;
    Qt::MouseButton activateButton;
};

VIEWKIT_NAMESPACE_END
