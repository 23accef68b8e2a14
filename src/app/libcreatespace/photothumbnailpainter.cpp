#include "photothumbnailpainter.h"
#include "createlog_p.h"

#include "thumbnailactioncontrolregistry.h"

#include "app/libhomespace/dashboardutil.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/imagedecodelimits.h"

#include <QDebug>
#include <QFileInfo>
#include <QObject>
#include <QPainter>
#include <QPen>
#include <QPixmapCache>
#include <QStyleOptionViewItem>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

using namespace Dashboard;
namespace Str = Resource::String;

const QString PhotoItemPainter::TO_BE_OVERWRITTEN_TEXT = QObject::tr("to be overwritten");
const QString PhotoItemPainter::PREPARING_UPLOAD_TEXT = QObject::tr("Preparing to upload...");
const QString PhotoItemPainter::UPLOADING_FORMAT = QObject::tr("Uploading %1");

namespace {

const int kControlMargin = 5;
const QSize kButtonSize(20, 20);
const QSize kMarkerSize(10, 10);
const QPoint kMarkerOffset(0, 29);
const int kCaptionInset = 24;
const QColor kDimColor(96, 96, 96, 180);

void RegisterTypes()
{
    static const int taskAction = qRegisterMetaType<ENimbraTaskAction>("DbTaskAction");
    Q_UNUSED(taskAction);
}

} // namespace

PhotoItemPainter::PhotoItemPainter(ViewKit::SCloudFile file, EPhotoStatus status, bool selected,
                                   bool delayLoadPixmap, int progress, QSize size, QObject* parent)
    : DashboardThumbnailBase(size, parent)
    , mFile(std::move(file))
    , mPhotoStatus(status)
    , mProgress(progress)
    , mInitiallySelected(selected)
{
    RegisterTypes();
    SetDelayLoadPixmap(delayLoadPixmap);
    Initialize();
}

PhotoItemPainter::~PhotoItemPainter()
{
    ControlManager::Instance()->RemoveActionControls(this);
    mCheckBox = nullptr;
}

void PhotoItemPainter::Initialize()
{
    if (!delayLoadPixmap)
        SetPixmap(GetPixmap());
    AddActionControls();
    mProgress = qBound(0, mProgress, 100);
    mStatusText = GetProgressStatusText();
}

void PhotoItemPainter::SetStatus(ENimbraTaskStatus status)
{
    mStatus = status;
}

ENimbraTaskStatus PhotoItemPainter::Status() const
{
    return mStatus;
}

void PhotoItemPainter::SetProgress(int progress)
{
    mProgress = qBound(0, progress, 100);
    mStatusText = GetProgressStatusText();
}

int PhotoItemPainter::Progress() const
{
    return mProgress;
}

void PhotoItemPainter::SetPhotoStatus(EPhotoStatus status)
{
    mPhotoStatus = status;
}

EPhotoStatus PhotoItemPainter::PhotoStatus() const
{
    return mPhotoStatus;
}

const ViewKit::SCloudFile& PhotoItemPainter::FileInfo() const
{
    return mFile;
}

void PhotoItemPainter::SetCloudFile(const ViewKit::SCloudFile& file)
{
    qCDebug(createDebug).nospace() << "old file path: " << mFile.name << ", new file name+id: " << file.name << " "
                       << file.id;
    mFile = file;
}

void PhotoItemPainter::SetOverwrite(bool overwrite)
{
    mOverwrite = mPhotoStatus == PhotoInCloud && overwrite;
}

bool PhotoItemPainter::IsToOverwrite() const
{
    return mPhotoStatus == PhotoInCloud && mOverwrite;
}

void PhotoItemPainter::SetSelection(bool selected)
{
    if (mCheckBox)
        mCheckBox->checked = selected;
}

bool PhotoItemPainter::IsSelected() const
{
    return mCheckBox && mCheckBox->checked;
}

void PhotoItemPainter::AddStitchedIndex(int group)
{
    if (!mStitchedIndices.contains(group))
        mStitchedIndices.append(group);
}

void PhotoItemPainter::ClearStitchedIndices()
{
    mStitchedIndices.clear();
}

QList<int> PhotoItemPainter::StitchedIndices() const
{
    return mStitchedIndices;
}

void PhotoItemPainter::SetStitchStatus(EStitchStatus status)
{
    mStitchStatus = status;
}

PhotoItemPainter::EStitchStatus PhotoItemPainter::GetStitchStatus() const
{
    return mStitchStatus;
}

QPixmap PhotoItemPainter::GetPixmap() const
{
    QPixmap picture;
    if (!mFile.id.isEmpty()) {
        QPixmapCache::find(mFile.id, &picture);
        return picture;
    }
    if (!mFile.name.isEmpty())
        picture = QPixmap::fromImage(ViewKit::ImageDecodeLimits::Decode(mFile.name));
    return picture;
}

QString PhotoItemPainter::StatusText() const
{
    return mStatusText;
}

bool PhotoItemPainter::operator==(const DashboardThumbnailBase& other) const
{
    const auto* photo = dynamic_cast<const PhotoItemPainter*>(&other);
    if (!photo)
        return false;
    if (!mFile.id.isEmpty() && !photo->mFile.id.isEmpty())
        return mFile.id == photo->mFile.id;
    return mFile.name == photo->mFile.name;
}

bool PhotoItemPainter::editorEvent(QEvent* event, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Hidden controls are not hit, also when the status changed since the last paint.
    ApplyActionControlRules();
    EThumbnailAction action = ThumbnailActionNone;
    const bool handled = ControlManager::Instance()->EditorEvent(event, this, action);
    if (action != ThumbnailActionNone)
        OnActionControlClicked(action, index);
    const bool enabledAnswer = DashboardThumbnailBase::editorEvent(event, option, index);
    return handled && enabledAnswer;
}

QString PhotoItemPainter::GetTooltip() const
{
    const QString tooltip = ControlManager::Instance()->GetTooltip();
    return tooltip.isEmpty() ? mFile.name : tooltip;
}

void PhotoItemPainter::DrawPixmap(QPainter* painter, const QRect& rect) const
{
    DashboardThumbnailBase::DrawPixmap(painter, rect);
    const QRect pictureRect = GetPixmapRect(rect);
    const bool overwrite = IsToOverwrite();
    painter->save();
    if (!IsSelected() || overwrite)
        painter->fillRect(pictureRect, kDimColor);
    if (overwrite) {
        painter->setPen(Qt::white);
        painter->setFont(font);
        painter->drawText(pictureRect, Qt::AlignCenter, TO_BE_OVERWRITTEN_TEXT);
    }
    if (mStitchStatus != StitchNotValidated) {
        const bool stitched = mStitchStatus == StitchStitched && !mStitchedIndices.isEmpty();
        painter->setPen(QPen(QBrush(stitched ? Qt::green : Qt::red), 2.0, Qt::SolidLine, Qt::SquareCap,
                             Qt::BevelJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(pictureRect);
    }
    painter->restore();
}

void PhotoItemPainter::DrawText(QPainter* painter, const QRect& rect) const
{
    const QRect captionRect = GetTextRect(rect).adjusted(kCaptionInset, 0, -kCaptionInset, 0);
    DrawTextBackground(painter, captionRect);
    painter->save();
    painter->setFont(font);
    painter->setPen(hovered ? hoverTextColor : textColor);
    painter->drawText(captionRect, Qt::AlignCenter, GetMainText(captionRect));
    painter->restore();
}

void PhotoItemPainter::DrawCustomComponents(QPainter* painter, const QStyleOptionViewItem& option) const
{
    if (mStatus != TaskStatusUploading)
        return;
    const QRect pictureRect = GetPixmapRect(option.rect);
    mProgressPainter.paint(painter, pictureRect, pictureRect, mProgress, mStatus);
}

void PhotoItemPainter::DrawHighlight(QPainter* painter, const QStyleOptionViewItem& option) const
{
    ApplyActionControlRules();
    // The registry is not const; drawing through it changes only the controls' geometry.
    ControlManager::Instance()->Paint(painter, const_cast<PhotoItemPainter*>(this),
                                      GetPixmapRect(option.rect), hovered);
}

void PhotoItemPainter::AddActionControls() const
{
    if (mControlsAdded)
        return;
    mControlsAdded = true;
    auto* self = const_cast<PhotoItemPainter*>(this);
    ControlManager* registry = ControlManager::Instance();
    registry->AddActionControl(
        self, new SThumbnailActionButton(ThumbnailActionDelete, QPixmap(QStringLiteral(":/images/db_close.png")),
                                         QPixmap(), kButtonSize, ThumbnailButtonPosTopRight,
                                         Str::DASHBOARD_THUMBNAILACTION_DELETEPHOTO_TOOLTIP, true, false,
                                         QPoint(), false, kControlMargin));
    registry->AddActionControl(
        self, new SThumbnailActionButton(ThumbnailActionNewlyAdded, QPixmap(QStringLiteral(":/images/addphotos.png")),
                                         QPixmap(), kMarkerSize, ThumbnailButtonPosBottomLeft,
                                         Str::DASHBOARD_THUMBNAILACTION_ADDEDPHOTO_TOOLTIP, true, true,
                                         kMarkerOffset, false, kControlMargin));
    registry->AddActionControl(
        self, new SThumbnailActionButton(ThumbnailActionZoom, QPixmap(QStringLiteral(":/images/tn_zoom_normal.png")),
                                         QPixmap(), kButtonSize, ThumbnailButtonPosBottomRight,
                                         Str::DASHBOARD_THUMBNAILACTION_ZOOM_TOOLTIP, true, false, QPoint(),
                                         false, kControlMargin));
    mCheckBox = new SThumbnailCheckBox(ThumbnailActionSelect, QPixmap(QStringLiteral(":/images/tn_select.png")),
                                       QPixmap(QStringLiteral(":/images/tn_unselect.png")), kButtonSize,
                                       ThumbnailButtonPosTopLeft, Str::DASHBOARD_THUMBNAILACTION_CHECK_TOOLTIP,
                                       true, mInitiallySelected, QPoint(), false, kControlMargin);
    registry->AddActionControl(self, mCheckBox);
}

void PhotoItemPainter::ApplyActionControlRules() const
{
    QList<SThumbnailControlBase*> controls;
    if (!ControlManager::Instance()->FindAllActionControls(const_cast<PhotoItemPainter*>(this), controls))
        return;
    for (SThumbnailControlBase* control : qAsConst(controls)) {
        switch (control->action) {
        case ThumbnailActionDelete:
            control->visible = mPhotoStatus != PhotoInCloud && mStatus == TaskStatusReady;
            break;
        case ThumbnailActionSelect:
            control->visible = mPhotoStatus != PhotoInCloud || !IsToOverwrite();
            break;
        case ThumbnailActionZoom:
        case ThumbnailActionNewlyAdded:
            control->visible = mPhotoStatus == PhotoLocal;
            break;
        default:
            break;
        }
    }
}

void PhotoItemPainter::OnActionControlClicked(EThumbnailAction action, const QModelIndex& index)
{
    switch (action) {
    case ThumbnailActionDelete:
        if (mStatus == TaskStatusReady)
            emit TaskAction(index, TaskActionDelete);
        break;
    case ThumbnailActionSelect:
        if (mStatus == TaskStatusReady && mCheckBox) {
            mCheckBox->checked = !mCheckBox->checked;
            emit TaskAction(index, TaskActionToggleSelection);
        }
        break;
    case ThumbnailActionZoom:
        emit ShowImageViewer(index);
        break;
    default:
        break;
    }
}

QString PhotoItemPainter::FileName() const
{
    return QFileInfo(mFile.name).fileName();
}

QString PhotoItemPainter::GetMainText(const QRect& captionRect) const
{
    const QString text =
        mStatus == TaskStatusUploading && !mStatusText.isEmpty() ? mStatusText : FileName();
    const QString elided = DashboardUtil::GetElidedText(text, captionRect, font, Qt::ElideRight);
    qCDebug(createDebug) << "main text: " << elided;
    return elided;
}

QString PhotoItemPainter::GetProgressStatusText() const
{
    if (mStatus != TaskStatusUploading)
        return QString();
    return mProgress == 0 ? PREPARING_UPLOAD_TEXT : UPLOADING_FORMAT.arg(FileName());
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin

// Compiled here, not with the library's other moc output: localstitch.h still declares the
// older SCloudFile of cloudfile.h, which cannot share a translation unit with scloudfile.h.
#include "moc_photothumbnailpainter.cpp"
