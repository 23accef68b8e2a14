#pragma once
// The deviation colour legend: negative and positive coloured sections around a centre line,
// out-of-range blocks at both ends, value labels and a tolerance zone whose edges are dragged.

#include "viewkitdefs.h"

#include <QColor>
#include <QWidget>

VIEWKIT_NAMESPACE_BEGIN

class ColorBandPrivate;

class ColorBand : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool IsHorizontal READ IsHorizontal WRITE SetHorizontal)
    Q_PROPERTY(double NegativeMaxROI READ NegativeMaxROI WRITE SetNegativeMaxROI)
    Q_PROPERTY(double PositiveMaxROI READ PositiveMaxROI WRITE SetPositiveMaxROI)
    Q_PROPERTY(double NegativeMaxTolerance READ NegativeMaxTolerance WRITE SetNegativeMaxTolerance)
    Q_PROPERTY(double PositiveMaxTolerance READ PositiveMaxTolerance WRITE SetPositiveMaxTolerance)
    Q_PROPERTY(int NegativeSectionCount READ NegativeSectionCount WRITE SetNegativeSectionCount)
    Q_PROPERTY(int PositiveSectionCount READ PositiveSectionCount WRITE SetPositiveSectionCount)
    Q_PROPERTY(QColor NegativeStartColor READ NegativeStartColor WRITE SetNegativeStartColor)
    Q_PROPERTY(QColor NegativeEndColor READ NegativeEndColor WRITE SetNegativeEndColor)
    Q_PROPERTY(QColor PositiveStartColor READ PositiveStartColor WRITE SetPositiveStartColor)
    Q_PROPERTY(QColor PositiveEndColor READ PositiveEndColor WRITE SetPositiveEndColor)
public:
    explicit ColorBand(QWidget* parent = nullptr);
    ~ColorBand() override;

    bool IsHorizontal() const;
    void SetHorizontal(bool horizontal);
    double NegativeMaxROI() const;
    void SetNegativeMaxROI(double value);
    double PositiveMaxROI() const;
    void SetPositiveMaxROI(double value);
    double NegativeMaxTolerance() const;
    void SetNegativeMaxTolerance(double value);
    double PositiveMaxTolerance() const;
    void SetPositiveMaxTolerance(double value);
    void SetMaxDeviation(double value);
    double MaxDeviation() const;
    void SetSectionUnit(double unit);
    double SectionUnit() const;
    int NegativeSectionCount() const;
    void SetNegativeSectionCount(int count);
    int PositiveSectionCount() const;
    void SetPositiveSectionCount(int count);
    QColor NegativeStartColor() const;
    void SetNegativeStartColor(QColor color);
    QColor NegativeEndColor() const;
    void SetNegativeEndColor(QColor color);
    QColor PositiveStartColor() const;
    void SetPositiveStartColor(QColor color);
    QColor PositiveEndColor() const;
    void SetPositiveEndColor(QColor color);
    QColor NegativeOutOfRangeColor() const;
    void SetNegativeOutOfRangeColor(QColor color);
    QColor PositiveOutOfRangeColor() const;
    void SetPositiveOutOfRangeColor(QColor color);

    void Update();

signals:
    void SettingsChanged(bool isTolerance, bool isNegative, double value);

protected:
    ColorBand(ColorBandPrivate& d, QWidget* parent);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    ColorBandPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
