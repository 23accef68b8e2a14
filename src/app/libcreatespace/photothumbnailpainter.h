#pragma once
// One tile of the photo page's grid: the photo's picture, its name or upload progress, its
// selection for model creation, whether it will overwrite a cloud photo and the result of a
// local validation (green or red frame). Its delete, zoom, selection and new-photo controls
// live in ControlManager; clicks on them become TaskAction and ShowImageViewer. GUI thread.

#include "photoinfo.h"

#include "app/libhomespace/dashboardnimbrathumbnail.h"
#include "app/libhomespace/dashboardthumbnailbase.h"
#include "app/libhomespace/dashboardthumbnailpainter.h"
#include "app/libviewkit/scloudfile.h"

#include <QList>
#include <QModelIndex>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

// Names the signals' argument types are registered and declared under.
using DbTaskAction = Dashboard::ENimbraTaskAction;
using DbThumbnailBase = Dashboard::DashboardThumbnailBase;
// The photo page's own request: a tile's selection was toggled.
constexpr DbTaskAction TaskActionToggleSelection = static_cast<DbTaskAction>(7);

class PhotoItemPainter : public Dashboard::DashboardThumbnailBase
{
    Q_OBJECT
public:
    enum EStitchStatus : int { StitchNotValidated = 0, StitchStitched = 1, StitchNotStitched = 2 };

    static const QString TO_BE_OVERWRITTEN_TEXT;
    static const QString PREPARING_UPLOAD_TEXT;
    static const QString UPLOADING_FORMAT;

    PhotoItemPainter(ViewKit::SCloudFile file, EPhotoStatus status, bool selected, bool delayLoadPixmap,
                     int progress, QSize size, QObject* parent);
    // Drops this tile's entry and control records from ControlManager.
    ~PhotoItemPainter() override;

    void SetStatus(Dashboard::ENimbraTaskStatus status);
    Dashboard::ENimbraTaskStatus Status() const;
    // Kept within 0..100; recomputes the status text.
    void SetProgress(int progress);
    int Progress() const;
    void SetPhotoStatus(EPhotoStatus status);
    EPhotoStatus PhotoStatus() const;
    const ViewKit::SCloudFile& FileInfo() const;
    void SetCloudFile(const ViewKit::SCloudFile& file);
    // Only a photo in cloud storage can be overwritten; any other keeps the flag false.
    void SetOverwrite(bool overwrite);
    bool IsToOverwrite() const;
    void SetSelection(bool selected);
    bool IsSelected() const;
    void AddStitchedIndex(int group);
    void ClearStitchedIndices();
    QList<int> StitchedIndices() const;
    void SetStitchStatus(EStitchStatus status);
    EStitchStatus GetStitchStatus() const;
    // A cloud photo's picture from QPixmapCache under its id (null when not cached); a local
    // photo's picture read from its file (null when unreadable).
    QPixmap GetPixmap() const;
    // Upload caption; empty unless the photo uploads.
    QString StatusText() const;

    bool operator==(const Dashboard::DashboardThumbnailBase& other) const override;
    bool editorEvent(QEvent* event, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    QString GetTooltip() const override;

signals:
    void TaskAction(const QModelIndex& index, DbTaskAction action);
    void ShowImageViewer(const QModelIndex& index);

protected:
    void DrawPixmap(QPainter* painter, const QRect& rect) const override;
    void DrawText(QPainter* painter, const QRect& rect) const override;
    void DrawCustomComponents(QPainter* painter, const QStyleOptionViewItem& option) const override;
    void DrawHighlight(QPainter* painter, const QStyleOptionViewItem& option) const override;
    void AddActionControls() const override;
    void ApplyActionControlRules() const override;
    void OnActionControlClicked(Dashboard::EThumbnailAction action, const QModelIndex& index) override;

private:
    void Initialize();
    QString GetMainText(const QRect& captionRect) const;
    QString GetProgressStatusText() const;
    QString FileName() const;

    ViewKit::SCloudFile mFile;
    EPhotoStatus mPhotoStatus;
    Dashboard::ENimbraTaskStatus mStatus = Dashboard::TaskStatusReady;
    int mProgress;
    QString mStatusText;
    bool mOverwrite = false;
    EStitchStatus mStitchStatus = StitchNotValidated;
    QList<int> mStitchedIndices;
    bool mInitiallySelected;
    // Owned by ControlManager once registered.
    mutable Dashboard::SThumbnailCheckBox* mCheckBox = nullptr;
    mutable bool mControlsAdded = false;
    Dashboard::DashboardProgressBarPainter mProgressPainter;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
