#include "transitanims.h"

#include "atransitanim.h"
#include "graphicsphotoitem.h"

#include <QList>

VIEWKIT_NAMESPACE_BEGIN

class TransitAnimsPrivate
{
public:
    virtual ~TransitAnimsPrivate() { qDeleteAll(anims); }
    QList<ATransitAnim*> anims;
};

TransitAnims::TransitAnims() : d_ptr(new TransitAnimsPrivate)
{
}

TransitAnims::~TransitAnims()
{
    delete d_ptr;
}

void TransitAnims::AddAnim(ATransitAnim* anim)
{
    if (anim && !d_ptr->anims.contains(anim))
        d_ptr->anims.append(anim);
}

void TransitAnims::Run(QPixmap* from, GraphicsPhotoItem* item, int milliseconds)
{
    if (d_ptr->anims.isEmpty()) {
        if (item)
            item->EndTransitAnimation();
        return;
    }
    d_ptr->anims.first()->Run(from, item, milliseconds);
}

int TransitAnims::Count() const
{
    return d_ptr->anims.count();
}

VIEWKIT_NAMESPACE_END
