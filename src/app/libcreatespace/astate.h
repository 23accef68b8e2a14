#pragma once
// Base of the create workflow's states: a page put into the workspace's layout container while
// the state is entered, the stop prompt, a queued error report and small shared helpers.

#include "app/libviewkit/scloudfile.h"

#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QReadWriteLock>
#include <QState>
#include <QString>
#include <QVariant>

#include <memory>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace Quarvel::Halvestra::Tarnquist::Application {
class ISceneData;
namespace ViewKit {
class PopUpWidget;
}
} // namespace Quarvel::Halvestra::Tarnquist::Application

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

using ViewKit::SCloudFile;
class WorkspacePluginCreate;

class AState : public QState
{
    Q_OBJECT

public:
    static int mCurrentStep;
    static int mTotalSteps;
    static const QString& STEP_PROGRESS_CONTENT_FORMAT();
    static const QString MRU_FOLDER;

    AState(WorkspacePluginCreate& workspace, bool showStep, QState* parent);
    ~AState() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    virtual bool CanCancelProcess();
    virtual void TransitionIn(QVariant params);
    virtual void TransitionOut();
    virtual void PopulateCloudFolders(QList<SCloudFile>& folders);
    virtual bool PromptCancelMessage() const;
    virtual void OnKeyPressed(int key);
    virtual void OnCancel();
    virtual void BeforeCancelling();
    virtual void ShowTooltip(QObject* anchor, QPoint point, const QPainterPath& shape);
    virtual void HideTooltip();

    WorkspacePluginCreate* GetWorkspace() { return mWorkspace; }
    const WorkspacePluginCreate* GetWorkspace() const { return mWorkspace; }
    QWidget* GetHudWidget() { return mHudWidget; }
    const QWidget* GetHudWidget() const { return mHudWidget; }
    QVBoxLayout* GetHudContentLayout() { return mHudContentLayout; }
    QHBoxLayout* GetHudFooterLayout() { return mHudFooterLayout; }
    QLabel* GetStepLabel() const { return mStepLabel; }
    bool HasError() const;
    bool IsActive() const { return mActive; }

    static void StoreMruFolder(const QString& path);
    static QString RetrieveMruFolder();
    static qint64 GetEstPolygonCount(std::shared_ptr<ISceneData> scene);
    static qint64 GetEstMeshTimeInSec(std::shared_ptr<ISceneData> scene);

    QLabel* InitializeStepProgressLabel();
    void UpdateStepProgressLabel();
    QString ConstructStepProgressText();

signals:
    void PromptError(QString msg, QString subMsg);
    void ReturnButtonClicked();

public slots:
    void OnErrorPrompted(QString msg, QString subMsg);
    void OnReturnButtonClicked();
    virtual void OnSignIn();

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;
    void Initialize();

private:
    WorkspacePluginCreate* mWorkspace;
    bool mShowStep;
    bool mActive = false;
    QWidget* mHudWidget = nullptr;
    bool mOwnsHudWidget = false; // no layout container took it
    QVBoxLayout* mHudContentLayout = nullptr;
    QHBoxLayout* mHudFooterLayout = nullptr;
    QLabel* mStepLabel = nullptr;
    bool mError = false;
    mutable QReadWriteLock mErrorLock;
    ViewKit::PopUpWidget* mTooltip = nullptr;
    QObject* mTooltipAnchor = nullptr;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
