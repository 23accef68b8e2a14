#pragma once
// The strip along the top of the frameless main window: drags the window, reports double
// clicks, shows the title and collapses or expands through a small state machine.

#include "viewkitdefs.h"

#include <QColor>
#include <QEasingCurve>
#include <QRect>
#include <QVector>
#include <QWidget>

class QMainWindow;
class QMouseEvent;

VIEWKIT_NAMESPACE_BEGIN

class MoveBarPrivate;

class MoveBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QColor MinimizedColor READ MinimizedColor WRITE SetMinimizedColor)
    Q_PROPERTY(QVector<QColor> Colors READ Colors WRITE SetColors)
    Q_PROPERTY(QVector<double> ColorStops READ ColorStops WRITE SetColorStops)
public:
    explicit MoveBar(QMainWindow* window);
    MoveBar(QMainWindow* window, QWidget* parent);
    ~MoveBar() override;

    QString TitlePath() const;
    void SetTitlePath(QString const& path);
    // The title with the product name; optionally rich text and cut to the title bounds.
    QString FormattedTitle(bool elide, bool styled) const;
    void SetMaximumTitleBounds(QRect const& bounds);
    QRect MaximumTitleBounds() const;
    int Height() const;
    void SetHeight(int height);
    QColor MinimizedColor() const;
    void SetMinimizedColor(QColor color);
    QVector<QColor> Colors() const;
    void SetColors(QVector<QColor> colors);
    QVector<double> ColorStops() const;
    void SetColorStops(QVector<double> stops);
    void SetFixedHeight(int height);
    void AddStates(int collapsedHeight, int expandedHeight, int showMs, QEasingCurve showCurve, int hideMs,
                   QEasingCurve hideCurve);
    void ShowMe();
    void HideMe();
    void PinMe();
    void UnpinMe();
    bool IsMoving() const;
    void OnRegisterMouseEvents(QWidget* widget, bool on);
    bool Hovered() const;
    bool MouseOnNonHitAreas(QMouseEvent* event) const;
    void PassMouseEventsToRegisteredWidgets(QMouseEvent* event);

signals:
    void MoveBarShowing();
    void MoveBarHiding();
    void FullyShown();
    void DoubleClicked();
    void Showing();
    void Hiding();

public slots:
    void OnSetNonHitArea(QWidget* widget, QRect const& rect);

protected:
    MoveBar(MoveBarPrivate& d, QWidget* parent);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    MoveBarPrivate* d_ptr;

private:
    void Init();
};

VIEWKIT_NAMESPACE_END
