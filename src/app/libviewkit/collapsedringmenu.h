#pragma once
// The collapsed ring menu window: a borrowed picture centred on a point, and the 3D point it
// stands for.

#include "acollapsedringmenu.h"

#include <QVector3D>

VIEWKIT_NAMESPACE_BEGIN

class CollapsedRingMenuPrivate;

class CollapsedRingMenu : public ACollapsedRingMenu
{
    Q_OBJECT
public:
    CollapsedRingMenu(QPoint centre, QVector3D pointOnMesh, QImage* image, QWidget* parent = nullptr);
    ~CollapsedRingMenu() override;

    QPoint Center() const override;
    void SetCenter(QPoint centre) override;
    QImage* Image() const override;
    void SetImage(QImage* image) override;
    QVector3D PointOnMesh() const;
    QRect Bounds() const;

protected:
    CollapsedRingMenu(CollapsedRingMenuPrivate& d, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    void Place();
    CollapsedRingMenuPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
