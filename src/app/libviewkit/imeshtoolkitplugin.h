#pragma once
// A toolkit plug-in that the host attaches to the mesh canvas: the canvas binds it, hides it
// and toggles its visibility; everything else is the plug-in's own.

#include "viewkitdefs.h"

#include <QObject>

VIEWKIT_NAMESPACE_BEGIN

class MeshGraphicsView;

class IMeshToolkitPlugin : public QObject {
    Q_OBJECT

public:
    explicit IMeshToolkitPlugin(QObject* parent = nullptr);
    ~IMeshToolkitPlugin() override;

    virtual void SetCanvas(MeshGraphicsView* canvas) = 0;
    // The plug-in's own refresh; the canvas never calls it.
    virtual void Refresh() = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetVisible(bool visible) = 0;
};

VIEWKIT_NAMESPACE_END
