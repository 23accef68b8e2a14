#include "photomodel.h"

#include "photopagehost.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libviewkit/taskdialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QReadLocker>
#include <QWriteLocker>
#include <QtConcurrent>

#include <algorithm>
#include <functional>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

using Dashboard::DashboardThumbnailBase;
using ThumbnailPtr = QSharedPointer<DbThumbnailBase>;

namespace {

PhotoItemPainter* AsPhoto(const ThumbnailPtr& thumbnail)
{
    return qobject_cast<PhotoItemPainter*>(thumbnail.data());
}

QString PhotoName(const ThumbnailPtr& thumbnail)
{
    const PhotoItemPainter* photo = AsPhoto(thumbnail);
    return photo ? photo->FileInfo().name : QString();
}

bool NameLessThan(const ThumbnailPtr& a, const ThumbnailPtr& b)
{
    return QString::compare(PhotoName(a), PhotoName(b), Qt::CaseInsensitive) < 0;
}

bool NameGreaterThan(const ThumbnailPtr& a, const ThumbnailPtr& b)
{
    return QString::compare(PhotoName(a), PhotoName(b), Qt::CaseInsensitive) > 0;
}

QDateTime Created(const ThumbnailPtr& thumbnail)
{
    const QFileInfo info(PhotoName(thumbnail));
    // Birth time where the file system keeps one, else the last status change.
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : info.metadataChangeTime();
}

bool TimeLessThan(const ThumbnailPtr& a, const ThumbnailPtr& b)
{
    return Created(a) < Created(b);
}

bool TimeGreaterThan(const ThumbnailPtr& a, const ThumbnailPtr& b)
{
    return Created(b) < Created(a);
}

qint64 Size(const ThumbnailPtr& thumbnail)
{
    return QFileInfo(PhotoName(thumbnail)).size();
}

bool SizeLessThan(const ThumbnailPtr& a, const ThumbnailPtr& b)
{
    return Size(a) < Size(b);
}

bool SizeGreaterThan(const ThumbnailPtr& a, const ThumbnailPtr& b)
{
    return Size(b) < Size(a);
}

bool StitchedFirst(const ThumbnailPtr& a, const ThumbnailPtr& b, bool stitchedFirst)
{
    const PhotoItemPainter* photoA = AsPhoto(a);
    const PhotoItemPainter* photoB = AsPhoto(b);
    if (!photoA || !photoB)
        return false;
    const bool stitchedA = photoA->GetStitchStatus() == PhotoItemPainter::StitchStitched;
    const bool stitchedB = photoB->GetStitchStatus() == PhotoItemPainter::StitchStitched;
    if (stitchedA != stitchedB)
        return stitchedFirst ? stitchedA : stitchedB;
    return NameLessThan(a, b);
}

bool StitchOverUnstitch(const ThumbnailPtr& a, const ThumbnailPtr& b)
{
    return StitchedFirst(a, b, true);
}

bool UnstitchOverStitch(const ThumbnailPtr& a, const ThumbnailPtr& b)
{
    return StitchedFirst(a, b, false);
}

bool AppClosing()
{
    if (!QCoreApplication::instance() || QCoreApplication::closingDown())
        return true;
    ApplicationService* service = ApplicationService::GetInstance();
    return !service || service->IsAppClosing();
}

} // namespace

PhotoModel::PhotoModel(IPhotoPagePlugin& plugin, QObject* parent)
    : DashboardListModelBase(parent)
    , mPlugin(plugin)
{
    qRegisterMetaType<ThumbnailPtr>("QSharedPointer<DbThumbnailBase>");
    connect(this, &PhotoModel::CloudPhotoDeleted, this, &PhotoModel::OnCloudPhotoDeleted, Qt::QueuedConnection);
    connect(this, &PhotoModel::DeletePhoto, this, &PhotoModel::OnDeleteTask);
}

PhotoModel::~PhotoModel()
{
    for (QFuture<void>& job : mJobs)
        job.waitForFinished();
}

bool PhotoModel::AddThumbnail(DashboardThumbnailBase* thumbnail, ThumbnailPtr& shared)
{
    const bool added = DashboardListModelBase::AddThumbnail(thumbnail, shared);
    if (added) {
        if (PhotoItemPainter* photo = AsPhoto(shared)) {
            connect(photo, &PhotoItemPainter::TaskAction, this, &PhotoModel::OnThumbnailTaskAction);
            connect(photo, &PhotoItemPainter::ShowImageViewer, this, &PhotoModel::ShowImageViewer);
        }
    }
    return added;
}

void PhotoModel::ClearThumbnailList()
{
    if (thumbnails.isEmpty())
        return;
    for (const ThumbnailPtr& thumbnail : qAsConst(thumbnails)) {
        if (PhotoItemPainter* photo = AsPhoto(thumbnail)) {
            disconnect(photo, &PhotoItemPainter::TaskAction, this, &PhotoModel::OnThumbnailTaskAction);
            disconnect(photo, &PhotoItemPainter::ShowImageViewer, this, &PhotoModel::ShowImageViewer);
        }
    }
    beginRemoveRows(QModelIndex(), 0, thumbnails.size() - 1);
    thumbnails.clear();
    endRemoveRows();
}

void PhotoModel::RemoveAll()
{
    ClearThumbnailList();
    emit layoutChanged();
}

void PhotoModel::SortThumbnails()
{
    using Compare = bool (*)(const ThumbnailPtr&, const ThumbnailPtr&);
    Compare compare = nullptr;
    switch (mSortKey) {
    case SortName:
        compare = mAscending ? NameLessThan : NameGreaterThan;
        break;
    case SortDate:
        compare = mAscending ? TimeLessThan : TimeGreaterThan;
        break;
    case SortSize:
        compare = mAscending ? SizeLessThan : SizeGreaterThan;
        break;
    default:
        if (mStitchingMode)
            compare = mStitchedFirst ? StitchOverUnstitch : UnstitchOverStitch;
        else
            compare = mAscending ? NameLessThan : NameGreaterThan;
        break;
    }
    std::sort(thumbnails.begin(), thumbnails.end(), compare);
}

void PhotoModel::SetSortMethod(ESortImage key, bool stitchedFirst, bool ascending)
{
    mSortKey = key;
    mStitchedFirst = stitchedFirst;
    mAscending = ascending;
    SortThumbnails();
    emit layoutChanged();
}

void PhotoModel::UpdateView()
{
    SortThumbnails();
    emit layoutChanged();
}

void PhotoModel::SelectAllThumbnails(bool select)
{
    if (thumbnails.isEmpty())
        return;
    for (const ThumbnailPtr& thumbnail : qAsConst(thumbnails)) {
        if (PhotoItemPainter* photo = AsPhoto(thumbnail))
            photo->SetSelection(select);
    }
    emit layoutChanged();
}

void PhotoModel::SetStitchingMode(bool stitching)
{
    mStitchingMode = stitching;
}

bool PhotoModel::IsStitchingMode() const
{
    return mStitchingMode;
}

void PhotoModel::OnThumbnailTaskAction(const QModelIndex& index, DbTaskAction action)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= thumbnails.size())
        return;
    const ThumbnailPtr thumbnail = thumbnails.at(index.row());
    if (action == Dashboard::TaskActionDelete) {
        emit DeletePhoto(thumbnail);
    } else if (action == TaskActionToggleSelection && AsPhoto(thumbnail)) {
        emit SelectionChanged(thumbnail);
        emit layoutChanged();
    }
}

void PhotoModel::OnDeleteTask(ThumbnailPtr thumbnail)
{
    if (DeleteThumbnail(thumbnail))
        emit PhotoDeleted(thumbnail);
}

bool PhotoModel::IsPending(const ThumbnailPtr& thumbnail) const
{
    QReadLocker locker(&mLock);
    return mPendingDeletions.contains(thumbnail);
}

bool PhotoModel::DeleteThumbnail(ThumbnailPtr thumbnail)
{
    if (IsPending(thumbnail))
        return false;
    PhotoItemPainter* photo = AsPhoto(thumbnail);
    if (!photo)
        return false;
    if (photo->FileInfo().id.isEmpty()) {
        RemoveThumbnail(photo);
        emit layoutChanged();
        return true;
    }
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    if (!session)
        return false;
    if (!session->IsLoggedIn()) {
        Quarvel::Halvestra::UI::MainWindow* window = mPlugin.GetMainWindow();
        if (!window || !window->SignIn(this, true))
            return false;
    }
    const int answer = ViewKit::TaskDialog::ShowWarningMessage(
        mPlugin.GetWorkspaceWidget(), tr("Do you really want to delete this photo from cloud storage?"),
        tr("This operation is not reversible."), ViewKit::DialogButtonsNoYes);
    if (answer != ViewKit::DialogResultYes)
        return false;
    // Pending from here, so a second request while the job waits in the pool is ignored too.
    {
        QWriteLocker locker(&mLock);
        mPendingDeletions.append(thumbnail);
    }
    for (int i = mJobs.size() - 1; i >= 0; --i) {
        if (mJobs.at(i).isFinished())
            mJobs.removeAt(i);
    }
    mJobs.append(QtConcurrent::run([this, thumbnail]() { DeleteCloudFile(thumbnail); }));
    return true;
}

void PhotoModel::DeleteCloudFile(ThumbnailPtr thumbnail)
{
    if (AppClosing())
        return;
    const PhotoItemPainter* photo = AsPhoto(thumbnail);
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    if (!photo || !session) {
        emit CloudPhotoDeleted(thumbnail, false);
        return;
    }
    QString name;
    long long size = 0;
    QString folderId;
    const QString id = photo->FileInfo().id;
    if (session->GetFileInfo(id, name, size, folderId))
        emit CloudPhotoDeleted(thumbnail, session->RemoveFolder(folderId, id, false));
    else
        emit CloudPhotoDeleted(thumbnail, false);
}

void PhotoModel::OnCloudPhotoDeleted(ThumbnailPtr thumbnail, bool result)
{
    if (AppClosing())
        return;
    {
        QWriteLocker locker(&mLock);
        mPendingDeletions.removeOne(thumbnail);
    }
    if (!result)
        return;
    RemoveThumbnail(thumbnail.data());
    emit layoutChanged();
    emit PhotoDeleted(thumbnail);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
