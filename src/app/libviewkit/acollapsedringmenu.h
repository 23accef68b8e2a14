#pragma once
// A small shadowed window standing for a ring menu in its collapsed form.

#include "sdialog.h"

class QImage;

VIEWKIT_NAMESPACE_BEGIN

class ACollapsedRingMenu : public SDialog
{
    Q_OBJECT
public:
    static const double CollapsedMenuSizeFactor;

    explicit ACollapsedRingMenu(QWidget* parent = nullptr);

    virtual QPoint Center() const = 0;
    virtual void SetCenter(QPoint centre) = 0;
    virtual QImage* Image() const = 0;
    virtual void SetImage(QImage* image) = 0;

signals:
    void CollapsedMenuEntered(ACollapsedRingMenu* menu);

protected:
    void enterEvent(QEvent* event) override;
};

VIEWKIT_NAMESPACE_END
