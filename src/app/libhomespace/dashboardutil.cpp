#include "dashboardutil.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/DownloadTask.h"
#include "app/libappcore/ISceneData.h"
#include "app/libappcore/ITaskManager.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/UploadTask.h"
#include "app/libbasicutil/Constants.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QListView>
#include <QPixmap>
#include <QSettings>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

namespace {

const QString MRU_FOLDER_NAME = QStringLiteral("RecentNewProjectFolder");

ApplicationService* Services() { return ApplicationService::GetInstance(); }

} // namespace

void DashboardUtil::ClearDirectory(QString folder)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return;
    const QStringList names = dir.entryList(QStringList{QStringLiteral("*.*")}, QDir::Files);
    for (const QString& name : names) dir.remove(name);
}

bool DashboardUtil::CreateDirectory(QString folder)
{
    if (folder.isEmpty()) return false;
    const QString path = QFileInfo(folder).absoluteFilePath();
    QDir dir(path);
    if (!dir.exists()) QDir().mkpath(path);
    return QFileInfo(path).isDir();
}

bool DashboardUtil::FileExists(QString path) { return !path.isEmpty() && QFileInfo::exists(path); }

QSize DashboardUtil::GetIconSize(QIcon icon)
{
    const QPixmap pixmap = icon.pixmap(QSize(240, 240), QIcon::Normal, QIcon::Off);
    if (pixmap.isNull()) return QSize(-1, -1);
    return pixmap.size();
}

QRectF DashboardUtil::GetMaxInnerRect(const QSizeF& size, const QRectF& rect)
{
    if (size.width() <= 0 || size.height() <= 0 || rect.width() <= 0 || rect.height() <= 0) return QRectF(0, 0, 0, 0);
    const qreal a = size.width() / size.height();
    const qreal r = rect.width() / rect.height();
    QSizeF inner = a > r ? QSizeF(r * size.height(), size.height()) : QSizeF(size.width(), size.width() / r);
    return QRectF(QPointF(size.width() / 2 - inner.width() / 2, size.height() / 2 - inner.height() / 2), inner);
}

QRectF DashboardUtil::KeepAspectRatio(const QSizeF& size, const QRectF& rect)
{
    if (size.width() <= 0 || size.height() <= 0 || rect.width() <= 0 || rect.height() <= 0) return QRectF(0, 0, 0, 0);
    const qreal a = size.width() / size.height();
    const qreal r = rect.width() / rect.height();
    QSizeF inner = a > r ? QSizeF(rect.width(), rect.width() / a) : QSizeF(a * rect.height(), rect.height());
    return QRectF(rect.topLeft() + QPointF(rect.width() / 2 - inner.width() / 2, rect.height() / 2 - inner.height() / 2), inner);
}

QModelIndex DashboardUtil::GetModelIndexAt(QListView* view)
{
    if (!view) return QModelIndex();
    const QPoint point = view->mapFromGlobal(QCursor::pos());
    if (!QRect(0, 0, view->width(), view->height()).contains(point)) return QModelIndex();
    return view->indexAt(point);
}

ENimbraTaskStatus DashboardUtil::GetTaskStatus(QSharedPointer<ITask> task)
{
    if (!task) return TaskStatusReady;
    if (task->Failed()) return TaskStatusFailed;
    if (qobject_cast<MeshCreationTask*>(task.data())) return TaskStatusProcessing;
    if (qobject_cast<UploadTask*>(task.data())) return TaskStatusUploading;
    if (qobject_cast<DownloadTask*>(task.data())) return TaskStatusDownloading;
    return TaskStatusReady;
}

ENimbraTaskStatus DashboardUtil::GetTaskStatus(std::shared_ptr<ISceneData> sceneData, bool isFailed, int progress,
                                               ENimbraTaskStatus current)
{
    if (isFailed) return TaskStatusFailed;
    if (!sceneData) return TaskStatusInvalid;
    ITaskManager* manager = Services()->GetTaskManager();
    const QSharedPointer<ITask> task = manager ? manager->QueryTask(sceneData) : QSharedPointer<ITask>();
    if (task) {
        const ENimbraTaskStatus status = GetTaskStatus(task);
        return status == TaskStatusProcessing && progress == 100 ? TaskStatusReady : status;
    }
    // A processing job's late report, handled once its task has left, is no download.
    if (!sceneData->GetId().isEmpty())
        return progress == 100 ? TaskStatusReady : current == TaskStatusProcessing ? TaskStatusProcessing : TaskStatusDownloading;
    // A result without a scene id (the simulated session registers none) is ready when whole,
    // and its download stays one: neither reads as an upload.
    if (current == TaskStatusDownloading || (current == TaskStatusReady && progress == 100)) return current;
    return current == TaskStatusProcessing && progress == 0 ? TaskStatusProcessing : TaskStatusUploading;
}

IWorkspacePlugin* DashboardUtil::GetWorkspace(const QString& name)
{
    IWorkspacePluginManager* manager = Services()->GetWorkspacePluginManager();
    return manager ? manager->GetPlugin(name) : nullptr;
}

int DashboardUtil::GetDPIIndependentFontPixelSize(int pixelSize) { return pixelSize; }

QString DashboardUtil::GetElidedText(QString text, const QRect& rect, QFont font, Qt::TextElideMode mode)
{
    return QFontMetrics(font).elidedText(text, mode, int(rect.width() * 0.9));
}

QString DashboardUtil::RetrieveMruFolder()
{
    QSettings settings;
    settings.beginGroup(Utilities::CFG_ELEM_GENERAL);
    const QString folder = settings.value(MRU_FOLDER_NAME).toString();
    settings.endGroup();
    return folder;
}

void DashboardUtil::StoreMruFolder(const QString& path)
{
    if (path.isEmpty()) return;
    const QString folder = QFileInfo(path).absolutePath();
    QSettings settings;
    settings.beginGroup(Utilities::CFG_ELEM_GENERAL);
    settings.setValue(MRU_FOLDER_NAME, folder);
    settings.endGroup();
}

bool DashboardUtil::VerifyNimbraFolderExistance(std::shared_ptr<ISceneData> sceneData)
{
    if (!sceneData) return false;
    const QSharedPointer<MeshCreationTask::CreationParameters> params = sceneData->GetCreationParams();
    if (!params || params->meshFileId.isEmpty()) return false;
    CloudPlatformSession* session = Services()->CloudSession();
    if (!session || !session->IsLoggedIn()) return false;
    QString name, parentId;
    long long size = 0;
    return session->GetFileInfo(params->meshFileId, name, size, parentId);
}

bool DashboardUtil::IsBorderColor(unsigned int* pixel)
{
    if (!pixel) return false;
    const unsigned int value = *pixel;
    const unsigned int alpha = (value >> 24) & 0xff;
    const unsigned int red = (value >> 16) & 0xff;
    const unsigned int green = (value >> 8) & 0xff;
    const unsigned int blue = value & 0xff;
    return (red >= 220 && green >= 220 && blue >= 220) || alpha <= 10;
}

bool DashboardUtil::IsVerticalBorder(QImage image, int column)
{
    if (image.depth() != 32 || column < 0 || column >= image.width()) return false;
    for (int row = 0; row < image.height(); ++row) {
        auto* line = reinterpret_cast<unsigned int*>(image.scanLine(row));
        if (!IsBorderColor(line + column)) return false;
    }
    return true;
}

bool DashboardUtil::IsHorizontalBorder(QImage image, int row)
{
    if (image.depth() != 32 || row < 0 || row >= image.height()) return false;
    auto* line = reinterpret_cast<unsigned int*>(image.scanLine(row));
    for (int column = 0; column < image.width(); ++column)
        if (!IsBorderColor(line + column)) return false;
    return true;
}

QRect DashboardUtil::GetImageBorder(QImage image)
{
    const int width = image.width();
    const int height = image.height();
    if (width < 4 || height < 4 || image.depth() != 32) return QRect();
    int left = 0;
    while (left < width && IsVerticalBorder(image, left)) ++left;
    if (left == width) return image.rect();
    int right = width - 1;
    while (right > left && IsVerticalBorder(image, right)) --right;
    int top = 0;
    while (top < height && IsHorizontalBorder(image, top)) ++top;
    int bottom = height - 1;
    while (bottom > top && IsHorizontalBorder(image, bottom)) --bottom;
    if (right <= left + 4 || bottom <= top + 4) return image.rect();
    return QRect(QPoint(left + 2, top + 2), QPoint(right - 2, bottom - 2));
}

QImage DashboardUtil::RemoveImageBorder(QImage image)
{
    if (image.isNull()) return image;
    const QImage converted = image.convertToFormat(QImage::Format_ARGB32);
    const QRect content = GetImageBorder(converted);
    if (content.left() > content.right() || content.top() > content.bottom() || content == converted.rect()) return converted;
    return converted.copy(content);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
