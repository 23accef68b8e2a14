// Entry object of the dashboard plug-in: builds the workspace widget (a stacked widget of state
// pages), runs the dashboard state machine, owns the menu, main panel, grey mask and project
// location flyout, follows the cloud sign-in and hands over to the other workspaces by name.
#pragma once

#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libviewkit/scloudfile.h"

#include <QColor>
#include <QPointer>
#include <QSharedPointer>
#include <QStateMachine>
#include <QStringList>

#include <functional>
#include <memory>

class QDialog;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QStackedWidget;

namespace Quarvel::Halvestra::UI {
class MainWindow;
class MainPanel;
class ActionPanel;
} // namespace Quarvel::Halvestra::UI

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {
class ADashboardState;
}

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
class DashboardMenu;
}

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

class WorkspacePluginDashboard;

// What the plug-in needs of the project location flyout: the dialog it runs, its data-source
// type and the chosen location.
class IProjectLocationFlyout
{
public:
    virtual ~IProjectLocationFlyout() = default;
    virtual QDialog* Dialog() const = 0;
    virtual void SetDataSourceType(ViewKit::EDataSourceType type) = 0;
    virtual QVariant ProjectParams() const = 0;
};

// Wraps a flyout class with those three operations; the dialog belongs to its Qt parent.
template <class Flyout>
class ProjectLocationFlyoutAdapter : public IProjectLocationFlyout
{
public:
    explicit ProjectLocationFlyoutAdapter(Flyout* flyout) : mFlyout(flyout) {}
    QDialog* Dialog() const override { return mFlyout; }
    void SetDataSourceType(ViewKit::EDataSourceType type) override { mFlyout->SetDataSourceType(type); }
    QVariant ProjectParams() const override { return mFlyout->ProjectParams(); }

private:
    Flyout* mFlyout;
};

class WorkspacePluginDashboard : public IDashboardWorkspacePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IWorkspacePlugin_iid)
    Q_INTERFACES(Quarvel::Halvestra::Tarnquist::Application::IWorkspacePlugin)
    Q_PROPERTY(double MaskOpacity READ MaskOpacity WRITE SetMaskOpacity)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE SetBackColor)
public:
    using FlyoutFactory =
        std::function<std::unique_ptr<IProjectLocationFlyout>(WorkspacePluginDashboard* workspace, QWidget* parent)>;
    // Makes the project location flyout in Initialize; without one, new projects cannot start.
#ifdef MW_TEST_AIDS
    static void SetProjectLocationFlyoutFactory(FlyoutFactory factory);
#endif
    template <class Flyout>
    static FlyoutFactory MakeFlyoutFactory()
    {
        return [](WorkspacePluginDashboard* workspace, QWidget* parent) -> std::unique_ptr<IProjectLocationFlyout> {
            return std::make_unique<ProjectLocationFlyoutAdapter<Flyout>>(new Flyout(workspace, parent));
        };
    }

    WorkspacePluginDashboard();
    ~WorkspacePluginDashboard() override;

    bool Initialize(QWidget* parent) override;
    QWidget* GetWorkspaceWidget() override;
    Quarvel::Halvestra::UI::MainPanel* GetMainPanel() override;
    Quarvel::Halvestra::UI::ActionPanel* GetActionPanel() override;
    void SwitchColorScheme(signed char scheme) override;
    bool CanClose(bool appClosing) override;
    void SetEnabled(bool enabled) override;

    virtual Quarvel::Halvestra::UI::MainWindow* GetMainWindow() const;
    virtual QStackedWidget* GetLayoutContainer() const;
    virtual bool CancelProcess();
    virtual bool IsAppClosing() const;
    virtual Dashboard::ADashboardState* GetCurrentState() const;
    virtual void DoRestartStateMachine();
    virtual bool IsSyncing() const;
    virtual const QStringList& GetSupportedFileFormats() const;
    virtual const QStringList& GetSupportedFileLoaders() const;
    virtual void InitializeMask();
    virtual void MaskFadeAnimation(bool show);
    virtual bool OnCancelProcess(bool appClosing);

    void SetCurrentState(Dashboard::ADashboardState* state);
    void InitializeStates();
    bool TransitToWorkspace(const QString& name, QVariant params, int speed, int direction);
    void OnMeshCanvasStatus(bool available);
    void SetBackColor(QWidget* widget, QColor color);
    void SetBackColor(QColor color);
    QColor BackColor() const;
    double MaskOpacity() const;
    void SetMaskOpacity(double opacity);

    ViewKit::DashboardMenu* GetDashboardMenu() const;
    QWidget* GetMaskWidget() const { return mMaskWidget; }
    QPropertyAnimation* GetMaskAnimation() const { return mMaskAnimation; }
    QDialog* GetProjectLocationFlyout() const;
    QStateMachine& GetStateMachine() { return mStateMachine; }

signals:
    void RestartStateMachine();
    void OpenFile();
    void WorkspaceClosing();
    void SignIn();
    void SignedIn();

public slots:
    virtual void OnOpen();
    void OnTransitionIn(QVariant params = QVariant()) override;
    void OnTransitionOut() override;
    void OnReturnToMeshEditWorkspace();
    void OnProcessReset();
    void OnCreatePhotoToMesh();
    void OnCreateScanToMesh();
    void OnCreateMultipleAcquisition();
    void OnCreateArtec();
    void OnCreate3DPrint();
    void OnNimbraHome();
    void OnSignedIn();
    void OnSignedOut();
    void OnSyncStatesStarted();
    void OnSyncStatesFinished();
    void OnMaskOpacityAnimationFinished();
    void OnPhotoLocationFlyoutClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs the flyout for a new project and hands over to `target` when it is accepted.
    void CreateProject(ViewKit::EDataSourceType type, const QString& target);
    // Emits the hand-over when a plug-in of that name is loaded.
    bool Handover(const QString& name, int direction, int speed, const QVariant& params);

    // The widgets belong to the host's widget tree, which may go before the plug-in object.
    QPointer<QWidget> mWorkspaceWidget;
    QPointer<Quarvel::Halvestra::UI::MainWindow> mMainWindow;
    QPointer<QStackedWidget> mLayoutContainer;
    QStateMachine mStateMachine;
    Dashboard::ADashboardState* mCurrentState = nullptr;
    bool mAppClosing = false;
    QSharedPointer<Quarvel::Halvestra::UI::MainPanel> mMainPanel;
    QPointer<Quarvel::Halvestra::UI::MainPanel> mMainPanelAlive;
    QSharedPointer<Quarvel::Halvestra::UI::ActionPanel> mActionPanel;
    bool mSyncing = false;
    QPointer<ViewKit::DashboardMenu> mDashboardMenu;
    QPointer<QWidget> mMaskWidget;
    QPropertyAnimation* mMaskAnimation = nullptr;
    QGraphicsOpacityEffect* mMaskOpacityEffect = nullptr;
    std::unique_ptr<IProjectLocationFlyout> mProjectLocationFlyout;
    QStringList mSupportedFileFormats;
    QStringList mSupportedFileLoaders;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
