#pragma once
// The set of transitions handed to a photo item; it owns them and runs the first one added.

#include "viewkitdefs.h"

class QPixmap;

VIEWKIT_NAMESPACE_BEGIN

class ATransitAnim;
class GraphicsPhotoItem;
class TransitAnimsPrivate;

class TransitAnims
{
public:
    TransitAnims();
    virtual ~TransitAnims();
    TransitAnims(const TransitAnims&) = delete;
    TransitAnims& operator=(const TransitAnims&) = delete;

    // Takes ownership; null and repeated animations are ignored.
    void AddAnim(ATransitAnim* anim);
    // Runs the first animation; with none the item's transition ends at once.
    void Run(QPixmap* from, GraphicsPhotoItem* item, int milliseconds);
    int Count() const;

private:
    TransitAnimsPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
