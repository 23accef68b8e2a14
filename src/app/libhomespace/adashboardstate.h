// Base of the dashboard's states: each owns one HUD page in the plug-in's layout container
// (top bar, content, bottom bar), registers itself as the current state while active and asks
// the user before running cloud work is stopped.
#pragma once

#include <QPointer>
#include <QState>
#include <QWidget>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {
class WorkspacePluginDashboard;
}

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class ADashboardState : public QState
{
    Q_OBJECT
public:
    using Workspace = WorkspacePlugin::WorkspacePluginDashboard;

    ADashboardState(Workspace& workspace, QState* parent = nullptr);
    ~ADashboardState() override;

    virtual void Update();
    virtual bool CanCancelProcess();
    virtual bool PromptCancelMessage() const;

    QWidget* GetHudWidget() { return mHudWidget; }
    const QWidget* GetHudWidget() const { return mHudWidget; }
    Workspace& GetWorkspace() { return mWorkspace; }
    const Workspace& GetWorkspace() const { return mWorkspace; }
    QWidget* GetContentWidget() const { return mContentWidget; }
    QWidget* GetTopBar() const { return mTopBar; }
    QWidget* GetBottomBar() const { return mBottomBar; }

    void SetContentWidget(QWidget* widget);
    void AdjustWidgetSize();
    void InitializeHudLayer();
    void InitializeSubWidget(QWidget*& widget);
    // Adds `child` to `parent`'s box layout of that orientation, creating one without margins.
    static void AddWidget(QWidget* parent, QWidget* child, bool horizontal, Qt::Alignment alignment);

public slots:
    virtual void OnSignedIn();
    virtual void OnSignedOut();
    virtual void OnSignIn();

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Initialize();

    Workspace& mWorkspace;
    QPointer<QWidget> mHudWidget;
    QWidget* mTopBar = nullptr;
    QWidget* mBottomBar = nullptr;
    QWidget* mContentWidget = nullptr;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
