#pragma once

#include "collapsedringmenu.h"

VIEWKIT_NAMESPACE_BEGIN

class CollapsedRingMenuPrivate
{
public:
    CollapsedRingMenuPrivate(QImage* image, QPoint centre, QVector3D pointOnMesh)
        : image(image), centre(centre), pointOnMesh(pointOnMesh)
    {
    }
    virtual ~CollapsedRingMenuPrivate() = default;

    QImage* image = nullptr;
    QPoint centre;
    QVector3D pointOnMesh;
};

VIEWKIT_NAMESPACE_END
