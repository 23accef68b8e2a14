#pragma once
// The tile of one cloud project or job: its picture from the project's scene data (or a
// placeholder with a photo or scan icon), a main text that follows status and progress, a
// progress overlay while it uploads, downloads or is processed, a sync icon while it was only
// restored from the dashboard cache, five action buttons shown by status, a rich tooltip, and
// the translation of button clicks into task requests (TaskAction) for the cloud list model.

#include "dashboardthumbnailbase.h"
#include "dashboardthumbnailpainter.h"
#include "dashboardutil.h"

#include <QModelIndex>
#include <QPixmap>
#include <QString>

#include <memory>

namespace Quarvel::Halvestra::Tarnquist::Application {
class ISceneData;
}

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

// A request on a cloud job.
enum ENimbraTaskAction : int {
    TaskActionPause = 0,
    TaskActionResume = 1,
    TaskActionCancelUpload = 2,
    TaskActionCancelProcessing = 3,
    TaskActionDelete = 4,
    TaskActionRetry = 5,
    TaskActionDownload = 6
};

class DashboardNimbraThumbnail : public DashboardThumbnailBase
{
    Q_OBJECT
public:
    enum ESourceDataType : int { SourceDataPhotos = 0, SourceDataScans = 1 };

    static const QString ThumbnailTooltipFormat;
    static const QString PHOTOS_TEXT;
    static const QString SCANS_TEXT;

    DashboardNimbraThumbnail(std::shared_ptr<ISceneData> sceneData, int progress, QSize size, QObject* parent);
    // A copy for the cloud list model's master list, with buttons of its own.
    explicit DashboardNimbraThumbnail(DashboardNimbraThumbnail* other);
    ~DashboardNimbraThumbnail() override;

    bool operator==(const DashboardThumbnailBase& other) const override;
    bool editorEvent(QEvent* event, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    QString GetTooltip() const override;
    QString Name() const override;
    // What the tile says: the banner while new, then the main text.
    QString ShownText() const override;

    void Initialize();
    // Refreshes status, new flag and progress text from the project's task.
    void GetProgressStatusText();
    QString GetSceneName() const;
    QPixmap GetPixmap() const;
    QString GetMainText(const QRect& textRect) const;
    // The main text, not elided.
    QString MainText() const;
    QColor GetTextColor() const;
    void DrawProgress(QPainter* painter, const QStyleOptionViewItem& option) const;
    QRect GetSyncIconBounds(const QRect& rect) const;
    void OnCrossButtonClicked(const QModelIndex& index);
    void OnOperationButtonClicked(const QModelIndex& index);
    void OnPauseResumeButtonClicked(const QModelIndex& index);

    // Clamped to 0..100, then refreshes.
    void SetProgress(int progress);
    int Progress() const;
    void SetIsCached(bool cached);
    bool IsCached() const;
    void SetIsNew(bool isNew);
    bool IsNew() const override;
    void SetIsPaused(bool paused);
    bool IsPaused() const;
    void SetSceneData(std::shared_ptr<ISceneData> sceneData);
    std::shared_ptr<ISceneData> SceneData() const;
    void SetSourceDataType(ESourceDataType type);
    ESourceDataType SourceDataType() const;
    void SetStatus(ENimbraTaskStatus status);
    ENimbraTaskStatus Status() const;
    // What happened to the last request on a ready job, shown instead of the name while the
    // job stays ready (empty: the name).
    void SetNote(const QString& note);
    QString Note() const;

signals:
    void TaskAction(const QModelIndex& index, ENimbraTaskAction taskAction);

protected:
    void DrawPixmap(QPainter* painter, const QRect& rect) const override;
    void DrawText(QPainter* painter, const QRect& rect) const override;
    void DrawHighlight(QPainter* painter, const QStyleOptionViewItem& option) const override;
    int GetRibbonWidth(const QRect& rect) const override;
    void DrawCustomComponents(QPainter* painter, const QStyleOptionViewItem& option) const override;
    QString GetElidedText(const QRect& rect) const override;
    void ApplyActionControlRules() const override;
    void AddActionControls() const override;
    void OnActionControlClicked(EThumbnailAction action, const QModelIndex& index) override;

private:
    std::shared_ptr<ISceneData> mSceneData;
    int mProgress;
    QString mProgressText;
    ENimbraTaskStatus mStatus;
    ESourceDataType mSourceDataType;
    DashboardProgressBarPainter mProgressBarPainter;
    bool mIsNew;
    ENimbraTaskStatus mLastStatus;
    int mLastProgress;
    QColor mErrorTextColor;
    bool mCached;
    QPixmap mSyncIcon;
    bool mPaused;
    QString mNote;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard

Q_DECLARE_METATYPE(Quarvel::Halvestra::Tarnquist::Application::Dashboard::ENimbraTaskAction)
