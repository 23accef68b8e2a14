#pragma once
// Gives a package the canvas closes a thumbnail when it has none: on the document's
// SceneReset (the old model is still loaded) it renders the canvas into a PNG in a private
// temporary folder and stores it in the package the mesh file service holds open, or, when
// the package refuses it, copies it next to the package.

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
    MeshGraphicsView& view;
    QSize thumbnailSize;
};

VIEWKIT_NAMESPACE_END
