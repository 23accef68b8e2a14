#include "atransitanim_p.h"

#include <QPixmap>

#include <algorithm>

VIEWKIT_NAMESPACE_BEGIN

ATransitAnimPrivate::ATransitAnimPrivate() : timer(new QTimer)
{
}

ATransitAnimPrivate::~ATransitAnimPrivate()
{
    delete timer;
}

ATransitAnim::ATransitAnim() : d_ptr(new ATransitAnimPrivate)
{
    connect(d_ptr->timer, SIGNAL(timeout()), this, SLOT(OnTimerTimeOut()));
}

ATransitAnim::~ATransitAnim()
{
    delete d_ptr;
}

bool ATransitAnim::Run(QPixmap* from, GraphicsPhotoItem* item, int milliseconds)
{
    if (!from || !item) {
        if (item)
            item->EndTransitAnimation();
        return false;
    }
    // An interrupted run hands its item back its normal painting.
    GraphicsPhotoItem* previous = d_ptr->item.data();
    if (d_ptr->timer->isActive() && previous && previous != item)
        previous->EndTransitAnimation();
    d_ptr->from = from;
    d_ptr->item = item;
    d_ptr->duration = milliseconds;
    // At least 1 ms, so that short transitions end too.
    d_ptr->interval = std::max(1, milliseconds / d_ptr->steps);
    d_ptr->elapsed = 0;
    d_ptr->timer->setInterval(d_ptr->interval);
    d_ptr->timer->start();
    return true;
}

void ATransitAnim::CreateMask()
{
    if (GraphicsPhotoItem* item = d_ptr->item.data())
        d_ptr->mask = QRegion(0, 0, qRound(item->Width()), qRound(item->Height()));
}

bool ATransitAnim::IsRunning() const
{
    return d_ptr->timer->isActive();
}

int ATransitAnim::Interval() const
{
    return d_ptr->interval;
}

int ATransitAnim::Elapsed() const
{
    return d_ptr->elapsed;
}

QRegion ATransitAnim::Mask() const
{
    return d_ptr->mask;
}

void ATransitAnim::OnTimerTimeOut()
{
    GraphicsPhotoItem* item = d_ptr->item.data();
    if (!item) {
        d_ptr->timer->stop();
        return;
    }
    if (d_ptr->elapsed > d_ptr->duration) {
        d_ptr->timer->stop();
        item->EndTransitAnimation();
        return;
    }
    CreateMask();
    QPixmap copy = *item->OriginalImage();
    item->SetTransitImage(&copy);
    item->update();
    d_ptr->elapsed += d_ptr->interval;
}

VIEWKIT_NAMESPACE_END
