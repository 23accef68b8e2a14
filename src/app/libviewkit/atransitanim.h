#pragma once
// A timer-driven picture transition of a photo item: each step brings the item's picture onto
// its transit picture, and the last tick hands the item back its normal painting.

#include "viewkitdefs.h"

#include <QObject>
#include <QRegion>

class QPixmap;

VIEWKIT_NAMESPACE_BEGIN

class ATransitAnimPrivate;
class GraphicsPhotoItem;

class ATransitAnim : public QObject
{
    Q_OBJECT
public:
    ATransitAnim();
    ~ATransitAnim() override;

    // False (ending the item's transition when there is an item) without a picture or item.
    virtual bool Run(QPixmap* from, GraphicsPhotoItem* item, int milliseconds);
    // The region of the next step; the item's whole rectangle by default.
    virtual void CreateMask();

    bool IsRunning() const;
    int Interval() const;
    int Elapsed() const;
    QRegion Mask() const;

signals:
    void TransitUpdate();
    void TransitAnimationEnd();

public slots:
    void OnTimerTimeOut();

protected:
    ATransitAnimPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
