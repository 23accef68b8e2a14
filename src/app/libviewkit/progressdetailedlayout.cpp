#include "progressdetailedlayout.h"

#include "progressindicator.h"

VIEWKIT_NAMESPACE_BEGIN

ProgressDetailedLayoutPrivate::~ProgressDetailedLayoutPrivate()
{
    delete indicator;
}

void ProgressDetailedLayoutPrivate::InitParams(QWidget* parent)
{
    // The previous indicator stays a child of its parent.
    indicator = new ProgressIndicator(parent);
    indicator->hide();
}

ProgressDetailedLayout::ProgressDetailedLayout(QWidget* parent)
    : SDialog(parent), pd_ptr(new ProgressDetailedLayoutPrivate)
{
    pd_ptr->InitParams(parent);
    SetWindowTitle(QStringLiteral("progress detailed layout"));
}

ProgressDetailedLayout::ProgressDetailedLayout(ProgressDetailedLayoutPrivate& d, QWidget* parent)
    : SDialog(parent), pd_ptr(&d)
{
    SetWindowTitle(QStringLiteral("progress detailed layout"));
}

ProgressDetailedLayout::~ProgressDetailedLayout()
{
    delete pd_ptr;
}

ProgressIndicator* ProgressDetailedLayout::Indicator() const
{
    return pd_ptr->indicator;
}

void ProgressDetailedLayout::resizeEvent(QResizeEvent*)
{
}

void ProgressDetailedLayout::paintEvent(QPaintEvent*)
{
}

VIEWKIT_NAMESPACE_END
