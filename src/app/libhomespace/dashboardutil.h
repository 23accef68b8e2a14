// Static helpers of the dashboard: folders, rectangle fitting, text eliding, the list item under
// the cursor, project and task status, workspace look-up, the recent new-project folder, cloud
// mesh existence and picture border removal.
#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QModelIndex>
#include <QRect>
#include <QRectF>
#include <QSharedPointer>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <memory>

class QListView;

namespace Quarvel::Halvestra::Tarnquist::Application {
class ISceneData;
class ITask;
class IWorkspacePlugin;
} // namespace Quarvel::Halvestra::Tarnquist::Application

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

// The numbers are written into the job cache: keep them.
enum ENimbraTaskStatus : int {
    TaskStatusNone = 0,
    TaskStatusInvalid = 1,
    TaskStatusReady = 2,
    TaskStatusFailed = 3,
    TaskStatusUploading = 4,
    TaskStatusDownloading = 5,
    TaskStatusProcessing = 6
};

class DashboardUtil
{
public:
    DashboardUtil() = delete;

    static void ClearDirectory(QString folder);
    static bool CreateDirectory(QString folder);
    static bool FileExists(QString path);
    static QSize GetIconSize(QIcon icon);
    static QRectF GetMaxInnerRect(const QSizeF& size, const QRectF& rect);
    static QRectF KeepAspectRatio(const QSizeF& size, const QRectF& rect);
    static QModelIndex GetModelIndexAt(QListView* view);
    static ENimbraTaskStatus GetTaskStatus(QSharedPointer<ITask> task);
    static ENimbraTaskStatus GetTaskStatus(std::shared_ptr<ISceneData> sceneData, bool isFailed, int progress,
                                           ENimbraTaskStatus current);
    static IWorkspacePlugin* GetWorkspace(const QString& name);
    static int GetDPIIndependentFontPixelSize(int pixelSize);
    static QString GetElidedText(QString text, const QRect& rect, QFont font, Qt::TextElideMode mode);
    static QString RetrieveMruFolder();
    static void StoreMruFolder(const QString& path);
    static bool VerifyNimbraFolderExistance(std::shared_ptr<ISceneData> sceneData);
    static bool IsBorderColor(unsigned int* pixel);
    static bool IsVerticalBorder(QImage image, int column);
    static bool IsHorizontalBorder(QImage image, int row);
    static QRect GetImageBorder(QImage image);
    static QImage RemoveImageBorder(QImage image);
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard

Q_DECLARE_METATYPE(Quarvel::Halvestra::Tarnquist::Application::Dashboard::ENimbraTaskStatus)
