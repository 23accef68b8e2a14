#pragma once
// The two bases of every edit command: an immediate command that runs when its action is
// pressed, and a flyout command that stays active while its panel is open.

#include "app/libuiframe/commandbase.h"
#include "app/libviewkit/meshgraphicsview.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <memory>

namespace Quarvel::Halvestra::UI {
class ScopedConnection;
}
namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {
class WorkspacePluginEdit;
}

namespace Quarvel::Veskaro::EditWorkspace {

using WorkspacePluginEdit = Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginEdit;
using MeshGraphicsView = Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeshGraphicsView;
using MeshGraphicsScene = Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeshGraphicsScene;

class EditCommand : public Quarvel::Veskaro::UI::CommandBase
{
    Q_OBJECT
public:
    explicit EditCommand(WorkspacePluginEdit* workspace);
    ~EditCommand() override;

public slots:
    // Enabled exactly while the main canvas has a selection.
    void onStateChanged() override;

protected:
    WorkspacePluginEdit* workspace() const { return mWorkspace; }
    MeshGraphicsView* meshView() const;
    MeshGraphicsScene* meshScene() const;

private:
    WorkspacePluginEdit* mWorkspace = nullptr;
    std::unique_ptr<Quarvel::Halvestra::UI::ScopedConnection> mStateConnection;
};

class EditFlyoutCommand : public Quarvel::Veskaro::UI::FlyoutCommand, public Quarvel::Veskaro::UI::EventHandlerBase
{
    Q_OBJECT
public:
    EditFlyoutCommand(QWidget* flyout, WorkspacePluginEdit* workspace, bool simpleFlyout);
    ~EditFlyoutCommand() override;

    bool safeConnect(const QObject* sender, const char* signal, const QObject* receiver, const char* method,
                     Qt::ConnectionType type = Qt::AutoConnection);
    bool promptToContinue() const { return mPromptToContinue; }
    void setPromptToContinue(bool on) { mPromptToContinue = on; }
    QPair<QString, QString> promptToContinueText() const { return mPromptText; }
    void setPromptToContinueText(const QPair<QString, QString>& text) { mPromptText = text; }
    void setClickAnywhereToDismiss(bool on) { mClickAnywhereToDismiss = on; }
    bool clickAnywhereToDismiss() const { return mClickAnywhereToDismiss; }

    virtual void onSafeBegin() = 0;
    virtual void onSafeFinalize() = 0;
    virtual void onRestoreView();
    // Escape on the canvas closes the flyout, as its close button does.
    bool keyPressEvent(QKeyEvent* event) override;
    MeshGraphicsView* meshView() const;
    MeshGraphicsScene* meshScene() const;

public slots:
    void onBegin() override;
    void onFinalize() override;
    virtual void onExitCommand();
    void onMeshViewMousePressed(bool leftClick);
    void onMeshViewEnterBusyMode();
    void onMeshViewExitBusyMode();

protected:
    WorkspacePluginEdit* workspace() const { return mWorkspace; }

private:
    WorkspacePluginEdit* mWorkspace = nullptr;
    std::unique_ptr<Quarvel::Halvestra::UI::ScopedConnection> mStateConnection;
    std::unique_ptr<Quarvel::Halvestra::UI::ScopedConnection> mResetConnection;
    QList<QSharedPointer<Quarvel::Halvestra::UI::ScopedConnection>> mSafeConnections;
    bool mPromptToContinue = false;
    QPair<QString, QString> mPromptText;
    bool mClickAnywhereToDismiss = false;
    // The canvas the click-dismissal connection was made to.
    QPointer<MeshGraphicsView> mClickView;
};

// Names a command and its action, with the action's icon, text and tool tip.
void DescribeCommand(Quarvel::Veskaro::UI::CommandBase& command, const QString& name, const QString& icon,
                     const QString& text, const QString& tooltip);
// The workspace's own widget, the parent of its panels; null without a workspace.
QWidget* WorkspaceWidget(Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginEdit* workspace);
// The main panel of a flyout frame; null for anything else.
QWidget* FlyoutMainPanel(QWidget* flyout);
template <class Panel>
Panel* PanelOf(QWidget* flyout)
{
    return qobject_cast<Panel*>(FlyoutMainPanel(flyout));
}

} // namespace Quarvel::Veskaro::EditWorkspace
