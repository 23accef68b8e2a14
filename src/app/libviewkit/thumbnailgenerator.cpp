#include "thumbnailgenerator.h"

#include "meshgraphicsscene.h"
#include "meshgraphicsview.h"

#include "app/libbasicutil/Dir.h"
#include "io/package/MeshIOService.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

VIEWKIT_NAMESPACE_BEGIN

ThumbnailGenerator::ThumbnailGenerator(MeshGraphicsView& view, QObject* parent)
    : QObject(parent), view(view), thumbnailSize(view.width(), view.height())
{
    Connect();
}

void ThumbnailGenerator::Connect()
{
    if (MeshGraphicsScene* scene = view.GetScene()) {
        connect(scene, &MeshGraphicsScene::SceneReset, this, &ThumbnailGenerator::GenerateThumbnail);
        connect(scene, &MeshGraphicsScene::MeshSaveCompleted, this, [this](Zenthor::IO::MeshStatus status) {
            if (status == Zenthor::IO::Written)
                savedSinceReset = true;
        });
    }
}

ThumbnailGenerator::~ThumbnailGenerator()
{
    if (MeshGraphicsScene* scene = view.GetScene())
        disconnect(scene, &MeshGraphicsScene::SceneReset, this, &ThumbnailGenerator::GenerateThumbnail);
}

void ThumbnailGenerator::Initialize()
{
    thumbnailSize = QSize(view.width(), view.height());
    Connect();
}

void ThumbnailGenerator::SetThumbnailSize(const QSize& size) { thumbnailSize = size; }

void ThumbnailGenerator::GenerateThumbnail()
{
    // Only a save writes to the package: one that was only opened and closed stays as it was.
    const bool saved = savedSinceReset;
    savedSinceReset = false;
    if (!saved)
        return;
    Zenthor::IO::MeshIOService* service = Zenthor::IO::GetMeshIOService();
    const std::wstring open = service->GetCurrentlyLoadedMeshPath();
    if (open.empty() || service->HasThumbnail(open))
        return;
    // A model closed without saving its changes leaves its package as it was.
    if (MeshGraphicsScene* scene = view.GetScene())
        if (scene->ResetDiscardsChanges())
            return;
    // A private folder (0700) rather than a name reserved in the shared temporary folder
    // and freed again before the render writes it.
    QTemporaryDir work;
    if (!work.isValid())
        return;
    const QString picture = work.filePath(QStringLiteral("thumbnail.png"));
    if (!view.RenderView(picture, thumbnailSize) || !QFileInfo(picture).isFile())
        return;
    if (service->WriteThumbnailPNGFile(picture.toStdWString()))
        return;
    // The document has cleared its package path by now: the package is the open file.
    const QFileInfo package(QString::fromStdWString(open));
    const QString beside = Utilities::Dir::CombinePaths(package.absolutePath(), package.completeBaseName(), "png");
    if (!QFileInfo::exists(beside))
        QFile::copy(picture, beside);
}

VIEWKIT_NAMESPACE_END
