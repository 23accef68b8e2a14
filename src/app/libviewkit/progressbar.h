#pragma once
// The bar of the staged progress panel: a shadowed tab with slanted sides that draws the stage
// graph by state and lays a circular progress indicator over the running stage. A double click
// on a stage node reports that node.

#include "progressstate.h"
#include "sdialog.h"

VIEWKIT_NAMESPACE_BEGIN

class ProgressBarGraph;
class ProgressBarNode;
class ProgressBarPrivate;
class ProgressIndicator;

class ProgressBar : public SDialog
{
    Q_OBJECT
    Q_PROPERTY(QColor BorderColor READ BorderColor WRITE SetBorderColor)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(QColor SolidInnerBorderColor READ SolidInnerBorderColor WRITE SetSolidInnerBorderColor)
    Q_PROPERTY(QColor SolidInnerGradientColor1 READ SolidInnerGradientColor1 WRITE SetSolidInnerGradientColor1)
    Q_PROPERTY(QColor SolidInnerGradientColor2 READ SolidInnerGradientColor2 WRITE SetSolidInnerGradientColor2)
    Q_PROPERTY(QColor DashedInnerBorderColor READ DashedInnerBorderColor WRITE SetDashedInnerBorderColor)
    Q_PROPERTY(QColor DashedInnerBackColor READ DashedInnerBackColor WRITE SetDashedInnerBackColor)
public:
    explicit ProgressBar(QWidget* parent = nullptr);
    ~ProgressBar() override;

    // Takes ownership; null is ignored.
    void SetGraph(ProgressBarGraph* graph);
    ProgressBarGraph* Graph() const;
    void UpdateBar(int percent);
    ProgressIndicator* Indicator() const;
    QRect BarRect() const;
    QPolygon BarPolygon() const;
    QRect InnerRect() const;

    QColor BorderColor() const;
    void SetBorderColor(QColor color);
    QColor BackColor() const;
    void SetBackColor(QColor color);
    QColor SolidInnerBorderColor() const;
    void SetSolidInnerBorderColor(QColor color);
    QColor SolidInnerGradientColor1() const;
    void SetSolidInnerGradientColor1(QColor color);
    QColor SolidInnerGradientColor2() const;
    void SetSolidInnerGradientColor2(QColor color);
    QColor DashedInnerBorderColor() const;
    void SetDashedInnerBorderColor(QColor color);
    QColor DashedInnerBackColor() const;
    void SetDashedInnerBackColor(QColor color);

signals:
    void Progressed(int percent);
    void ProgressCompleteForward();
    void DoubleClicked(Quarvel::Halvestra::Tarnquist::Application::ViewKit::ProgressBarNode* node);

protected:
    ProgressBar(ProgressBarPrivate& d, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Init();
    void CalculatePolygon(const QRect& rect);

    ProgressBarPrivate* pb_ptr;
};

VIEWKIT_NAMESPACE_END
