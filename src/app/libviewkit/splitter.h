#pragma once
// Two panes stacked on one another, each filling the splitter, divided by masks along a
// handle line of any angle instead of a layout.

#include "viewkitdefs.h"

#include <QPolygon>
#include <QWidget>

namespace Quarvel { namespace Halvestra { namespace UI { class LayerWidget; } } }

VIEWKIT_NAMESPACE_BEGIN

class SplitterHandle;
class SplitterPrivate;

class Splitter : public QWidget
{
    Q_OBJECT
public:
    explicit Splitter(QWidget* parent = nullptr);
    ~Splitter() override;

    void SetLayerWidget(Quarvel::Halvestra::UI::LayerWidget& layer);
    bool AddWidget(QWidget* widget);
    SplitterHandle* Handle(int index) const;
    void SetRotationSpeed(int degreesPerSecond);
    void SetTranslationSpeed(int pixelsPerSecond);
    void SetCollapsible(int index, bool collapse, bool animate);
    bool GetWidgetRegion(QWidget* widget, QPolygon& region);

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    void UpdateRegion(QWidget* widget, const QPolygon& region);

protected slots:
    void OnRegionsUpdated(const QPolygon& first, const QPolygon& second);

private:
    SplitterPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
