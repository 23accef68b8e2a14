#pragma once
// The dividing line of the splitter: a band at any angle through a centre point, dragged
// sideways and turned on a ring around its centre, that publishes the two regions its centre
// line cuts the widget into.

#include "viewkitdefs.h"

#include <QColor>
#include <QPointF>
#include <QPolygon>
#include <QWidget>

class QEasingCurve;
class QTimeLine;

VIEWKIT_NAMESPACE_BEGIN

class SplitterHandlePrivate;

class SplitterHandle : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QPointF CenterPoint READ CenterPoint WRITE SetCenterPoint)
    Q_PROPERTY(int Angle READ Angle WRITE SetAngle)
    Q_PROPERTY(int HandleWidth READ HandleWidth WRITE SetHandleWidth)
    Q_PROPERTY(int HandleMargin READ HandleMargin WRITE SetHandleMargin)
    Q_PROPERTY(int CenterSize READ CenterSize WRITE SetCenterSize)
    Q_PROPERTY(int OuterRingRadius READ OuterRingRadius WRITE SetOuterRingRadius)
    Q_PROPERTY(int InnerRingRadius READ InnerRingRadius WRITE SetInnerRingRadius)
    Q_PROPERTY(int RotationSliderRadius READ RotationSliderRadius WRITE SetRotationSliderRadius)
    Q_PROPERTY(int CenterCircleRadius READ CenterCircleRadius WRITE SetCenterCircleRadius)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(QColor RingColor READ RingColor WRITE SetRingColor)
    Q_PROPERTY(QColor SliderColor READ SliderColor WRITE SetSliderColor)
    Q_PROPERTY(QColor AngleColor READ AngleColor WRITE SetAngleColor)
    Q_PROPERTY(QColor TextColor READ TextColor WRITE SetTextColor)
    Q_PROPERTY(QColor HandleColor READ HandleColor WRITE SetHandleColor)
    Q_PROPERTY(QColor PreviousHandleColor READ PreviousHandleColor WRITE SetPreviousHandleColor)
    Q_PROPERTY(QColor SliderBorderColor READ SliderBorderColor WRITE SetSliderBorderColor)
    Q_PROPERTY(QColor InnerRingColor READ InnerRingColor WRITE SetInnerRingColor)

public:
    static const QString SettingKeyCenterPos;
    static const QString SettingKeyRotationAngle;

    explicit SplitterHandle(QWidget* parent = nullptr);
    ~SplitterHandle() override;

    QPointF CenterPoint() const;
    void SetCenterPoint(const QPointF& value);
    int Angle() const;
    void SetAngle(int value);
    int HandleWidth() const;
    void SetHandleWidth(int value);
    int HandleMargin() const;
    void SetHandleMargin(int value);
    int CenterSize() const;
    void SetCenterSize(int value);
    int OuterRingRadius() const;
    void SetOuterRingRadius(int value);
    int InnerRingRadius() const;
    void SetInnerRingRadius(int value);
    int RotationSliderRadius() const;
    void SetRotationSliderRadius(int value);
    int CenterCircleRadius() const;
    void SetCenterCircleRadius(int value);
    QColor BackColor() const;
    void SetBackColor(const QColor& value);
    QColor RingColor() const;
    void SetRingColor(const QColor& value);
    QColor SliderColor() const;
    void SetSliderColor(const QColor& value);
    QColor AngleColor() const;
    void SetAngleColor(const QColor& value);
    QColor TextColor() const;
    void SetTextColor(const QColor& value);
    QColor HandleColor() const;
    void SetHandleColor(const QColor& value);
    QColor PreviousHandleColor() const;
    void SetPreviousHandleColor(const QColor& value);
    QColor SliderBorderColor() const;
    void SetSliderBorderColor(const QColor& value);
    QColor InnerRingColor() const;
    void SetInnerRingColor(const QColor& value);

    void SetShadow(bool enabled, double blurRadius, QPointF offset, double opacity, QColor colour);
    QPoint Offset() const;
    void SetCollapse(bool collapse);
    bool IsCollapsed() const;
    void SaveStates();
    void RestoreStates();
    void RotateTo(int angle, bool emitRegions);
    void MoveTo(const QPoint& position, bool emitRegions);
    // Both block until the animation has run; speeds of 0 or below move at once.
    void AnimateRotate(int angle, int speed, const QEasingCurve& curve);
    void AnimateMove(int x, int speed, const QEasingCurve& curve);
    void EmitRegionUpdateSignals();

    // The geometry and state behind the widget, for the splitter and tests.
    SplitterHandlePrivate* Private() const { return d_ptr; }

signals:
    void RegionsUpdated(const QPolygon& first, const QPolygon& second);
    void SplitterWorking(bool working);
    void HandleUpdated();

public slots:
    void OnHandleUpdated();

protected slots:
    void OnTimerTimeOut();
    void OnRotated(int angleInDegree);
    void OnMoved(int horzPos);
    void OnDelayShowSliderTimerTimeOut();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RunTimeLine(QTimeLine*& slot, int from, int to, int speed, const QEasingCurve& curve,
                     void (SplitterHandle::*frame)(int));
    SplitterHandlePrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
