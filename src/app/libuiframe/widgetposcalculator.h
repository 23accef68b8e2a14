#pragma once

#include "arrowedwindow.h"
#include "uidefines.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QRect>

class QWidget;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class WidgetPosCalculatorPrivate;

// Where a pop-up's top-left corner goes so that it sits beside its reference widget,
// inside the main window less its rim and satellites.
class WidgetPosCalculator : public QObject
{
    Q_OBJECT
public:
    typedef QPair<ArrowedWindow::SArrowParam, EDirection> ArrowParamPair;

    explicit WidgetPosCalculator(QObject* parent = nullptr);
    ~WidgetPosCalculator() override;

    void SetWidget(QWidget* widget);
    QWidget* Widget() const;
    void SetRefWidget(QWidget* widget);
    QWidget* RefWidget() const;
    void SetBaseOffset(int offset);
    int BaseOffset() const;
    void SetAlignment(EWidgetsAlign alignment);
    EWidgetsAlign Alignment() const;
    void SetAdditionalOffset(const QPoint& offset);
    QPoint AdditionalOffset() const;

    void SetDirection(EDirection d);
    void SetDirections(const QList<EDirection>& list);
    void GetFullPriorityDirectionList();
    const QList<EDirection>& Directions() const;
    EDirection Direction(int = 0) const;

    virtual bool GetPosition(QPoint& pos, const QRect& widgetRect, bool arrowed = false,
                             const QPoint& arrowPoint = QPoint()) const;
    bool GetMaxAvailableMovingArea(QRect& area) const;

    QPoint GetPosition(const QRect& R, const QRect& widgetRect) const;
    QPoint GetPosition(const QRect& R, const QRect& widgetRect, const QPoint& arrowPoint) const;
    void PrepareArrowParamPairs(const QList<ArrowedWindow::SArrowParam>& arrows, bool autoDecide) const;
    QPoint GetPosition(const ArrowParamPair& pair, const QRect& R, const QRect& windowRect, const QPoint& tip) const;
    const QList<ArrowParamPair>& ArrowParamPairs() const;

protected:
    WidgetPosCalculator(WidgetPosCalculatorPrivate& d, QObject* parent);
    virtual void Initialize();

public:
    virtual bool VerifyPosition(const QPoint& pos, const QRect& widgetRect, QPoint& overflow) const;

protected:
    WidgetPosCalculatorPrivate* d_ptr;

private:
    Q_DISABLE_COPY(WidgetPosCalculator)
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
