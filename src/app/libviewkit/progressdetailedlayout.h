#pragma once
// Companion window of the progress panel: holds a hidden circular progress indicator and paints
// nothing.

#include "sdialog.h"

VIEWKIT_NAMESPACE_BEGIN

class ProgressDetailedLayoutPrivate;
class ProgressIndicator;

class ProgressDetailedLayout : public SDialog
{
    Q_OBJECT
public:
    explicit ProgressDetailedLayout(QWidget* parent = nullptr);
    ~ProgressDetailedLayout() override;

    ProgressIndicator* Indicator() const;

protected:
    ProgressDetailedLayout(ProgressDetailedLayoutPrivate& d, QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ProgressDetailedLayoutPrivate* pd_ptr;
};

class ProgressDetailedLayoutPrivate
{
public:
    virtual ~ProgressDetailedLayoutPrivate();
    void InitParams(QWidget* parent);

    ProgressIndicator* indicator = nullptr;
};

VIEWKIT_NAMESPACE_END
