#pragma once
// A small translucent slider strip with optional icons; reports the handle as a fraction
// while dragging, the step value on every change and the value on release.

#include "viewkitdefs.h"

#include <QWidget>

VIEWKIT_NAMESPACE_BEGIN

class FlatSliderPrivate;

class FlatSlider : public QWidget
{
    Q_OBJECT
public:
    FlatSlider(QString leftIcon = QString(), QString rightIcon = QString(), QWidget* parent = nullptr);
    ~FlatSlider() override;

    virtual void InitParams(QString leftIcon, QString rightIcon);

    int Width() const;
    void SetWidth(int width);
    int SliderMinValue() const;
    int SliderMaxValue() const;
    int SliderValue() const;

public slots:
    void OnSliderPercentageValueMoveSliderHandle(double fraction);
    void OnSliderPercentageValueMovePercentageLabel(double fraction);

signals:
    void AboutToShow();
    void ValueStepChanged(int value);
    void ValueChanged(qreal fraction);
    void SliderPressed();
    void SliderReleased(int value);

protected:
    FlatSlider(FlatSliderPrivate& d, QString leftIcon, QString rightIcon, QWidget* parent);
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

protected slots:
    void OnSliderHandleReleased();
    void OnSliderHandleMoved(int value);

protected:
    FlatSliderPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
