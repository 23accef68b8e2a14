#include "dashboardnimbrathumbnail.h"
#include "dashboardlog_p.h"

#include "cachedscenedata.h"
#include "dashboardthumbnailbuttonmanager.h"

#include "app/libappcore/ISceneData.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/ScanSceneData.h"
#include "app/libbasicutil/Conversion.h"
#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"
#include "app/libviewkit/imagedecodelimits.h"

#include <QCoreApplication>
#include <QDebug>
#include <QImage>
#include <QVector>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

const QString DashboardNimbraThumbnail::ThumbnailTooltipFormat = QCoreApplication::translate(
    "DashboardNimbraThumbnail",
    "<table style=\"white-space: nowrap;\"><tr><td>Project name:</td><td>%1</td></tr>"
    "<tr><td>Mesh file size:</td><td>%2</td></tr><tr><td>%4 used:</td><td>%3</td></tr></table>");
const QString DashboardNimbraThumbnail::PHOTOS_TEXT =
    QCoreApplication::translate("DashboardNimbraThumbnail", "Photos");
const QString DashboardNimbraThumbnail::SCANS_TEXT =
    QCoreApplication::translate("DashboardNimbraThumbnail", "Scans");

namespace {

const int kMargin = 5;
const QSize kCentreButtonSize(48, 48);
const QSize kCornerButtonSize(20, 20);

// Queued connections and signal spies name the type as the signal declares it.
void RegisterTaskActionType()
{
    static const int id = qRegisterMetaType<ENimbraTaskAction>("ENimbraTaskAction");
    Q_UNUSED(id);
}

bool ShowsProgress(ENimbraTaskStatus status)
{
    return status == TaskStatusUploading || status == TaskStatusDownloading || status == TaskStatusProcessing;
}

} // namespace

DashboardNimbraThumbnail::DashboardNimbraThumbnail(std::shared_ptr<ISceneData> sceneData, int progress,
                                                   QSize size, QObject* parent)
    : DashboardThumbnailBase(size, parent)
    , mSceneData(std::move(sceneData))
    , mProgress(progress)
    , mStatus(TaskStatusReady)
    , mSourceDataType(SourceDataPhotos)
    , mIsNew(false)
    , mLastStatus(TaskStatusReady)
    , mLastProgress(100)
    , mErrorTextColor(195, 81, 94, 255)
    , mCached(false)
    , mPaused(false)
{
    RegisterTaskActionType();
    Initialize();
}

DashboardNimbraThumbnail::DashboardNimbraThumbnail(DashboardNimbraThumbnail* other)
    : DashboardThumbnailBase(DEFAULT_THUMBNAIL_SIZE, nullptr)
    , mProgress(100)
    , mStatus(TaskStatusReady)
    , mSourceDataType(SourceDataPhotos)
    , mIsNew(false)
    , mLastStatus(TaskStatusReady)
    , mLastProgress(100)
    , mErrorTextColor(195, 81, 94, 255)
    , mCached(false)
    , mPaused(false)
{
    RegisterTaskActionType();
    if (!other)
        return;
    mSceneData = other->mSceneData;
    SetSizeHint(other->sizeHint);
    hovered = other->hovered;
    viewSize = other->viewSize;
    fadeColor = other->fadeColor;
    mStatus = other->mStatus;
    mSourceDataType = other->mSourceDataType;
    mPaused = other->mPaused;
    mProgress = other->mProgress;
    mLastStatus = other->mLastStatus;
    mLastProgress = other->mLastProgress;
    Initialize();
}

DashboardNimbraThumbnail::~DashboardNimbraThumbnail() = default;

void DashboardNimbraThumbnail::Initialize()
{
    singleFrame = false;
    mErrorTextColor = QColor(195, 81, 94, 255);
    newText = tr("Ready to download");
    sourcePixmap = GetPixmap();
    ScalePixmap();
    AddActionControls();
    mProgress = qBound(0, mProgress, 100);
    GetProgressStatusText();
}

void DashboardNimbraThumbnail::GetProgressStatusText()
{
    if (!mSceneData) {
        mProgressText = tr("Invalid task");
        return;
    }
    if (!mCached)
        mStatus = DashboardUtil::GetTaskStatus(mSceneData, mStatus == TaskStatusFailed, mProgress, mStatus);

    if (mLastStatus == TaskStatusProcessing && mStatus == TaskStatusReady) {
        if (mLastProgress > 1) {
            mIsNew = true;
        } else {
            // Still registering or queued: the service has not really finished yet.
            mStatus = TaskStatusProcessing;
            mProgress = mLastProgress;
            mIsNew = false;
        }
    }
    mLastStatus = mStatus;
    mLastProgress = mProgress;

    const QString name = GetSceneName();
    switch (mStatus) {
    case TaskStatusUploading:
        mProgressText = mProgress == 0 ? tr("Preparing to upload...") : tr("Uploading %1").arg(name);
        break;
    case TaskStatusProcessing:
        if (mProgress == 0)
            mProgressText = tr("Registering %1").arg(name);
        else if (mProgress == 1)
            mProgressText = tr("Waiting in queue...");
        else
            mProgressText = tr("Processing %1").arg(name);
        break;
    case TaskStatusDownloading:
        mProgressText = mProgress == 0 ? tr("Preparing to download...") : tr("Downloading %1").arg(name);
        break;
    default:
        mProgressText = tr("Error: %1").arg(name);
        break;
    }
}

QString DashboardNimbraThumbnail::GetSceneName() const
{
    if (!mSceneData)
        return QString();
    const QSharedPointer<MeshCreationTask::CreationParameters> params = mSceneData->GetCreationParams();
    return params ? params->sceneName : mSceneData->GetFileName();
}

QString DashboardNimbraThumbnail::Name() const
{
    return GetSceneName();
}

QPixmap DashboardNimbraThumbnail::GetPixmap() const
{
    if (auto photos = std::dynamic_pointer_cast<IRawPhotoSceneData>(mSceneData)) {
        for (const std::shared_ptr<IRawPhotoData>& photo : photos->GetPhotoData()) {
            if (!photo)
                continue;
            const QImage preview = photo->GetPreviewImage();
            if (!preview.isNull())
                return QPixmap::fromImage(preview);
        }
        return QPixmap();
    }
    if (auto scans = std::dynamic_pointer_cast<IScanSceneData>(mSceneData)) {
        const QImage scenePreview = scans->GetScenePreview();
        if (!scenePreview.isNull())
            return QPixmap::fromImage(scenePreview);
        const QList<std::shared_ptr<IScanData>> scanList = scans->GetScanData();
        if (scanList.isEmpty() || !scanList.first())
            return QPixmap();
        QImage preview = scanList.first()->GetPreviewImage();
        if (preview.isNull())
            preview = ViewKit::ImageDecodeLimits::Decode(scanList.first()->GetPreviewImagePath());
        return QPixmap::fromImage(preview);
    }
    return QPixmap();
}

QString DashboardNimbraThumbnail::MainText() const
{
    if (mCached)
        return tr("Syncing %1").arg(GetSceneName());
    if ((mStatus == TaskStatusFailed || ShowsProgress(mStatus)) && !mProgressText.isEmpty())
        return mProgressText;
    if (mStatus == TaskStatusReady && !mNote.isEmpty())
        return mNote;
    return GetSceneName();
}

QString DashboardNimbraThumbnail::GetMainText(const QRect& textRect) const
{
    const QString text = MainText();
    qCDebug(dashboardDebug) << "main text: " << text;
    return DashboardUtil::GetElidedText(text, textRect, font, Qt::ElideRight);
}

QString DashboardNimbraThumbnail::ShownText() const
{
    return IsNew() && !newText.isEmpty() ? newText + QLatin1String(": ") + MainText() : MainText();
}

void DashboardNimbraThumbnail::SetNote(const QString& note)
{
    mNote = note;
}

QString DashboardNimbraThumbnail::Note() const
{
    return mNote;
}

QColor DashboardNimbraThumbnail::GetTextColor() const
{
    if (!hovered)
        return textColor;
    return mStatus == TaskStatusFailed ? mErrorTextColor : hoverTextColor;
}

void DashboardNimbraThumbnail::DrawProgress(QPainter* painter, const QStyleOptionViewItem& option) const
{
    const QRect pictureRect = GetPixmapRect(option.rect);
    const int bottom = pictureRect.bottom();
    const int height = bottom - pictureRect.top() + 1;
    const QRect labelRect(QPoint(pictureRect.left(), bottom - height / 3), QPoint(pictureRect.right(), bottom - 1));
    painter->save();
    mProgressBarPainter.paint(painter, pictureRect, labelRect, mProgress, mStatus);
    painter->restore();
}

QRect DashboardNimbraThumbnail::GetSyncIconBounds(const QRect& rect) const
{
    const QRect pictureRect = GetPixmapRect(rect);
    return QRect(QPoint(pictureRect.right() - 29, pictureRect.bottom() - 29),
                 QPoint(pictureRect.right() - 6, pictureRect.bottom() - 6));
}

void DashboardNimbraThumbnail::OnCrossButtonClicked(const QModelIndex& index)
{
    switch (mStatus) {
    case TaskStatusReady:
    case TaskStatusFailed:
        emit TaskAction(index, TaskActionDelete);
        break;
    case TaskStatusUploading:
        emit TaskAction(index, TaskActionCancelUpload);
        break;
    case TaskStatusProcessing:
        emit TaskAction(index, TaskActionCancelProcessing);
        break;
    default:
        break;
    }
}

void DashboardNimbraThumbnail::OnOperationButtonClicked(const QModelIndex& index)
{
    if (mStatus == TaskStatusReady)
        emit TaskAction(index, TaskActionDownload);
    else if (mStatus == TaskStatusFailed)
        emit TaskAction(index, TaskActionRetry);
}

void DashboardNimbraThumbnail::OnPauseResumeButtonClicked(const QModelIndex& index)
{
    emit TaskAction(index, mPaused ? TaskActionResume : TaskActionPause);
}

void DashboardNimbraThumbnail::SetProgress(int progress)
{
    mProgress = qBound(0, progress, 100);
    GetProgressStatusText();
}

int DashboardNimbraThumbnail::Progress() const
{
    return mProgress;
}

void DashboardNimbraThumbnail::SetIsCached(bool cached)
{
    if (cached) {
        mCached = true;
        if (mSyncIcon.isNull())
            mSyncIcon = QPixmap(QStringLiteral(":/images/db_cloudsync.png"));
        return;
    }
    mCached = false;
    GetProgressStatusText();
    mSyncIcon = QPixmap();
}

bool DashboardNimbraThumbnail::IsCached() const
{
    return mCached;
}

void DashboardNimbraThumbnail::SetIsNew(bool isNew)
{
    mIsNew = isNew;
}

bool DashboardNimbraThumbnail::IsNew() const
{
    return mIsNew;
}

void DashboardNimbraThumbnail::SetIsPaused(bool paused)
{
    mPaused = paused;
}

bool DashboardNimbraThumbnail::IsPaused() const
{
    return mPaused;
}

void DashboardNimbraThumbnail::SetSceneData(std::shared_ptr<ISceneData> sceneData)
{
    mSceneData = std::move(sceneData);
}

std::shared_ptr<ISceneData> DashboardNimbraThumbnail::SceneData() const
{
    return mSceneData;
}

void DashboardNimbraThumbnail::SetSourceDataType(ESourceDataType type)
{
    mSourceDataType = type;
}

DashboardNimbraThumbnail::ESourceDataType DashboardNimbraThumbnail::SourceDataType() const
{
    return mSourceDataType;
}

void DashboardNimbraThumbnail::SetStatus(ENimbraTaskStatus status)
{
    mStatus = status;
}

ENimbraTaskStatus DashboardNimbraThumbnail::Status() const
{
    return mStatus;
}

bool DashboardNimbraThumbnail::operator==(const DashboardThumbnailBase& other) const
{
    const auto* cloud = qobject_cast<const DashboardNimbraThumbnail*>(&other);
    if (!cloud || !mSceneData || !cloud->mSceneData)
        return false;
    const ISceneData& mine = *mSceneData;
    const ISceneData& theirs = *cloud->mSceneData;
    qCDebug(dashboardDebug) << "this scene ti Id: " << mine.GetTaskIndependentId() << "base scene ti Id: "
             << theirs.GetTaskIndependentId();
    qCDebug(dashboardDebug) << "this scene Id: " << mine.GetId() << "base scene Id: " << theirs.GetId();
    qCDebug(dashboardDebug) << "this scene name: " << GetSceneName() << "base scene name: " << cloud->GetSceneName();
    qCDebug(dashboardDebug) << "scene address: " << static_cast<const void*>(&mine) << "base scene address: "
             << static_cast<const void*>(&theirs);
    const QString id = mine.GetId();
    const QString otherId = theirs.GetId();
    if (!id.isEmpty() && !otherId.isEmpty())
        return id == otherId;
    return mine.GetTaskIndependentId() == theirs.GetTaskIndependentId();
}

bool DashboardNimbraThumbnail::editorEvent(QEvent* event, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The buttons drawn at the last repaint, and those the status shows now, where they lie in
    // the cell: a job become ready since (no repaint yet) takes the first click on its download
    // button; a click on a button drawn before still goes by the status now.
    QList<SThumbnailControlBase*> controls;
    DashboardThumbnailButtonManager::Instance()->FindAllActionControls(this, controls);
    QVector<bool> drawn;
    for (const SThumbnailControlBase* control : qAsConst(controls))
        drawn << control->visible;
    ApplyActionControlRules();
    for (int i = 0; i < controls.size(); ++i)
        controls[i]->visible = controls[i]->visible || drawn[i];
    if (option.rect.isValid())
        DashboardThumbnailButtonManager::Instance()->UpdateActionControlGeometries(this, GetPixmapRect(option.rect));
    EThumbnailAction action = ThumbnailActionNone;
    const bool handled = DashboardThumbnailButtonManager::Instance()->EditorEvent(event, this, action);
    if (action != ThumbnailActionNone)
        OnActionControlClicked(action, index);
    return handled && enabled;
}

QString DashboardNimbraThumbnail::GetTooltip() const
{
    const QString buttonTooltip = DashboardThumbnailButtonManager::Instance()->GetTooltip();
    if (!buttonTooltip.isEmpty())
        return buttonTooltip;
    if (!mSceneData)
        return QString();

    QString count = QStringLiteral("---");
    bool scans = false;
    if (auto photos = std::dynamic_pointer_cast<IRawPhotoSceneData>(mSceneData)) {
        count = QString::number(photos->GetPhotoDataCount());
    } else if (auto scanScene = std::dynamic_pointer_cast<IScanSceneData>(mSceneData)) {
        count = QString::number(scanScene->GetScanDataCount());
        scans = true;
    } else if (auto cached = std::dynamic_pointer_cast<CachedSceneData>(mSceneData)) {
        scans = cached->isScan;
    }

    const QSharedPointer<MeshCreationTask::CreationParameters> params = mSceneData->GetCreationParams();
    if (!params)
        return QString();
    const QString size = params->meshFileSize != 0 ? Utilities::Conversion::BytesToString(params->meshFileSize)
                                                   : QStringLiteral("---");
    // One pass, so a "%n" inside the project's name is not filled in turn.
    return ThumbnailTooltipFormat.arg(GetSceneName(), size, count, scans ? SCANS_TEXT : PHOTOS_TEXT);
}

void DashboardNimbraThumbnail::DrawPixmap(QPainter* painter, const QRect& rect) const
{
    if (scaledPixmap.isNull()) {
        const QRect pictureRect = GetPixmapRect(rect);
        QImage placeholder(pictureRect.size(), QImage::Format_ARGB32_Premultiplied);
        if (!placeholder.isNull()) {
            placeholder.fill(Resource::Styles::Instance()->Color3DWidgetBlue());
            const QImage icon(mSourceDataType == SourceDataScans ? QStringLiteral(":/images/db_scan.png")
                                                                 : QStringLiteral(":/images/db_photo.png"));
            if (!icon.isNull()) {
                QPainter iconPainter(&placeholder);
                iconPainter.drawImage((placeholder.width() - icon.width()) / 2,
                                      (placeholder.height() - icon.height()) / 2, icon);
            }
            scaledPixmap = QPixmap::fromImage(placeholder);
        }
    }
    DashboardThumbnailBase::DrawPixmap(painter, rect);
}

void DashboardNimbraThumbnail::DrawText(QPainter* painter, const QRect& rect) const
{
    painter->save();
    const QRect textRect = GetTextRect(rect);
    DrawTextBackground(painter, textRect);
    painter->setFont(font);
    painter->setPen(GetTextColor());
    painter->drawText(textRect, Qt::AlignCenter, GetMainText(textRect));
    painter->restore();
}

void DashboardNimbraThumbnail::DrawHighlight(QPainter* painter, const QStyleOptionViewItem& option) const
{
    painter->save();
    ApplyActionControlRules();
    DashboardThumbnailButtonManager::Instance()->Paint(painter, const_cast<DashboardNimbraThumbnail*>(this),
                                                        GetPixmapRect(option.rect), hovered);
    painter->restore();
}

int DashboardNimbraThumbnail::GetRibbonWidth(const QRect& rect) const
{
    return rect.right() - rect.left() - 29;
}

void DashboardNimbraThumbnail::DrawCustomComponents(QPainter* painter, const QStyleOptionViewItem& option) const
{
    if (ShowsProgress(mStatus))
        DrawProgress(painter, option);
    if (mCached && !mSyncIcon.isNull())
        painter->drawPixmap(QRectF(GetSyncIconBounds(option.rect)), mSyncIcon, QRectF(mSyncIcon.rect()));
}

QString DashboardNimbraThumbnail::GetElidedText(const QRect& rect) const
{
    if (!mSceneData)
        return QString();
    return DashboardUtil::GetElidedText(GetSceneName(), rect, font, Qt::ElideMiddle);
}

void DashboardNimbraThumbnail::ApplyActionControlRules() const
{
    QList<SThumbnailControlBase*> controls;
    DashboardThumbnailButtonManager::Instance()->FindAllActionControls(const_cast<DashboardNimbraThumbnail*>(this),
                                                                        controls);
    for (SThumbnailControlBase* control : qAsConst(controls)) {
        if (mCached) {
            control->visible = false;
            continue;
        }
        switch (control->action) {
        case ThumbnailActionDownload:
            control->visible = mStatus == TaskStatusReady;
            break;
        case ThumbnailActionDelete:
            control->visible = !ShowsProgress(mStatus);
            break;
        case ThumbnailActionCancel:
            control->visible = mStatus == TaskStatusUploading || mStatus == TaskStatusProcessing;
            break;
        case ThumbnailActionPause:
            control->visible = mStatus == TaskStatusUploading && !mPaused;
            break;
        case ThumbnailActionResume:
            control->visible = mStatus == TaskStatusUploading && mPaused;
            break;
        default:
            break;
        }
    }
}

void DashboardNimbraThumbnail::AddActionControls() const
{
    struct ButtonRow {
        EThumbnailAction action;
        const char* picture;
        QSize size;
        EThumbnailButtonPos position;
        const QString& tooltip;
        bool alwaysShown;
    };
    const ButtonRow rows[] = {
        {ThumbnailActionPause, ":/images/db_pause.png", kCentreButtonSize, ThumbnailButtonPosCenter,
         Resource::String::DASHBOARD_PAUSE_TOOLTIP, false},
        {ThumbnailActionResume, ":/images/db_resume.png", kCentreButtonSize, ThumbnailButtonPosCenter,
         Resource::String::DASHBOARD_RESUME_TOOLTIP, true},
        {ThumbnailActionDelete, ":/images/db_close.png", kCornerButtonSize, ThumbnailButtonPosTopRight,
         Resource::String::DASHBOARD_DELETE_TOOLTIP, false},
        {ThumbnailActionCancel, ":/images/db_close.png", kCornerButtonSize, ThumbnailButtonPosTopRight,
         Resource::String::DASHBOARD_CANCEL_TOOLTIP, false},
        {ThumbnailActionDownload, ":/images/db_download.png", kCornerButtonSize, ThumbnailButtonPosBottomRight,
         Resource::String::DASHBOARD_DOWNLOAD_TOOLTIP, false},
    };
    auto* self = const_cast<DashboardNimbraThumbnail*>(this);
    for (const ButtonRow& row : rows) {
        auto* button = new SThumbnailActionButton(row.action, QPixmap(QString::fromLatin1(row.picture)), QPixmap(),
                                                  row.size, row.position, row.tooltip, row.alwaysShown, false,
                                                  QPoint(0, 0), false, kMargin);
        DashboardThumbnailButtonManager::Instance()->AddActionControl(self, button);
    }
}

void DashboardNimbraThumbnail::OnActionControlClicked(EThumbnailAction action, const QModelIndex& index)
{
    switch (action) {
    case ThumbnailActionDelete:
    case ThumbnailActionCancel:
        OnCrossButtonClicked(index);
        break;
    case ThumbnailActionDownload:
        OnOperationButtonClicked(index);
        break;
    case ThumbnailActionPause:
    case ThumbnailActionResume:
        OnPauseResumeButtonClicked(index);
        break;
    default:
        break;
    }
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
