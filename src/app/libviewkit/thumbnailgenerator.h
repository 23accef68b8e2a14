#pragma once
// Gives a package the canvas closes a thumbnail when it has none and was saved since it was
// opened: on the document's SceneReset (the old model is still loaded) it renders the canvas
// into a PNG in a private temporary folder and stores it in the package the mesh file service
// holds open, or, when the package refuses it, copies it next to the package. A package only
// opened and closed is left as it was.

#include "viewkitdefs.h"

#include <QObject>
#include <QSize>
#include <QString>

VIEWKIT_NAMESPACE_BEGIN

class MeshGraphicsView;

class ThumbnailGenerator : public QObject
{
    Q_OBJECT
public:
    ThumbnailGenerator(MeshGraphicsView& view, QObject* parent);
    ~ThumbnailGenerator() override;

    void Initialize();
    virtual void SetThumbnailSize(const QSize& size);

public slots:
    void GenerateThumbnail();

private:
    void Connect();

    MeshGraphicsView& view;
    QSize thumbnailSize;
    bool savedSinceReset = false; // the document wrote its package since the last reset
};

VIEWKIT_NAMESPACE_END
