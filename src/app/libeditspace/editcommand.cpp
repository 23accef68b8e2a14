// Graphics headers (TBB) before Qt's.
#include "graphics/system/Viewport.h"

#include "editcommand.h"
#include "workspacepluginedit.h"

#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiframe/scopedconnection.h"
#include "app/libuiframe/toolbutton.h"
#include "app/libviewkit/taskdialog.h"

#include <QAction>
#include <QKeyEvent>
#include <QWidget>

namespace Quarvel::Veskaro::EditWorkspace {

using Quarvel::Halvestra::UI::FlyoutBase;
using Quarvel::Halvestra::UI::ScopedConnection;
namespace VK = Quarvel::Halvestra::Tarnquist::Application::ViewKit;

EditCommand::EditCommand(WorkspacePluginEdit* workspace)
    : CommandBase(workspace), mWorkspace(workspace)
{
    if (!workspace)
        return;
    mStateConnection.reset(new ScopedConnection(workspace, SIGNAL(stateChanged()), this, SLOT(onStateChanged())));
    if (action() && workspace->GetWorkspaceWidget())
        workspace->GetWorkspaceWidget()->addAction(action());
}

EditCommand::~EditCommand()
{
    mWorkspace = nullptr;
    mStateConnection.reset();
}

MeshGraphicsView* EditCommand::meshView() const
{
    return mWorkspace ? mWorkspace->GetMeshView() : nullptr;
}

MeshGraphicsScene* EditCommand::meshScene() const
{
    return mWorkspace ? mWorkspace->GetMeshScene() : nullptr;
}

void EditCommand::onStateChanged()
{
    MeshGraphicsView* view = meshView();
    Zenthor::Graphics::IViewport* viewport = view ? view->GetViewport() : nullptr;
    if (!viewport)
        return;
    Zenthor::Graphics::ISelectionManager* selection = viewport->selectionManager();
    action()->setEnabled(selection && selection->HasSelection());
}

EditFlyoutCommand::EditFlyoutCommand(QWidget* flyout, WorkspacePluginEdit* workspace, bool simpleFlyout)
    : FlyoutCommand(flyout, workspace ? workspace->GetWorkspaceWidget() : nullptr, simpleFlyout),
      mWorkspace(workspace)
{
    if (!workspace)
        return;
    mStateConnection.reset(new ScopedConnection(workspace, SIGNAL(stateChanged()), this, SLOT(onStateChanged())));
    if (MeshGraphicsView* view = workspace->GetMeshView())
        mResetConnection.reset(new ScopedConnection(view, SIGNAL(SceneAboutToReset()), this, SLOT(onExitCommand())));
    if (action() && workspace->GetWorkspaceWidget())
        workspace->GetWorkspaceWidget()->addAction(action());
}

EditFlyoutCommand::~EditFlyoutCommand()
{
    mWorkspace = nullptr;
    mPromptText = {};
    mSafeConnections.clear();
    mResetConnection.reset();
    mStateConnection.reset();
}

MeshGraphicsView* EditFlyoutCommand::meshView() const
{
    return mWorkspace ? mWorkspace->GetMeshView() : nullptr;
}

MeshGraphicsScene* EditFlyoutCommand::meshScene() const
{
    return mWorkspace ? mWorkspace->GetMeshScene() : nullptr;
}

bool EditFlyoutCommand::safeConnect(const QObject* sender, const char* signal, const QObject* receiver,
                                    const char* method, Qt::ConnectionType type)
{
    if (!sender || !receiver || !signal || !method)
        return false;
    QSharedPointer<ScopedConnection> connection(new ScopedConnection(sender, signal, receiver, method, type));
    if (!connection->IsConnected())
        return false;
    mSafeConnections.append(connection);
    return true;
}

void EditFlyoutCommand::onBegin()
{
    if (isActive())
        return;
    setIsActive(true);
    QWidget* host = mWorkspace ? mWorkspace->GetWorkspaceWidget() : nullptr;
    if (mPromptToContinue) {
        const int answer = VK::TaskDialog::ShowMessage(host, mPromptText.first, mPromptText.second,
                                                       VK::DialogButtonsNoYes, VK::DialogIconExclamation);
        if (answer == VK::DialogResultNo) {
            setIsActive(false);
            if (auto* panel = qobject_cast<FlyoutBase*>(flyout()))
                if (auto* button = qobject_cast<Quarvel::Halvestra::UI::ToolButton*>(panel->ToolButton()))
                    button->SuppressClickedHandler(true);
            return;
        }
    }
    MeshGraphicsView* view = meshView();
    auto* panel = qobject_cast<FlyoutBase*>(flyout());
    if (panel && view) {
        safeConnect(view, SIGNAL(BusyModeEntered()), this, SLOT(onMeshViewEnterBusyMode()));
        safeConnect(view, SIGNAL(BusyModeExited()), this, SLOT(onMeshViewExitBusyMode()));
    }
    if (panel) {
        panel->setEnabled(true);
        panel->OnExitBusyMode();
    }
    FlyoutCommand::onBegin();
    if (mClickAnywhereToDismiss && view) {
        connect(view, &MeshGraphicsView::MousePressed, this, &EditFlyoutCommand::onMeshViewMousePressed,
                Qt::UniqueConnection);
        mClickView = view;
    }
    if (view)
        view->setEventHandler(this);
    onSafeBegin();
}

void EditFlyoutCommand::onFinalize()
{
    if (!isActive())
        return;
    if (mClickView)
        disconnect(mClickView, &MeshGraphicsView::MousePressed, this, &EditFlyoutCommand::onMeshViewMousePressed);
    mClickView = nullptr;
    MeshGraphicsView* view = meshView();
    if (view && view->eventHandler() == this)
        view->setEventHandler(nullptr);
    mSafeConnections = {};
    onSafeFinalize();
    onRestoreView();
    setIsActive(false);
    // The keyboard goes back to the model after each tool.
    if (view)
        view->setFocus(Qt::OtherFocusReason);
}

void EditFlyoutCommand::onRestoreView()
{
    if (MeshGraphicsView* view = meshView()) {
        view->ClearSelection();
        view->setFeatureEnabled(MeshGraphicsView::FeatureTypes(~0), true);
    }
}

void EditFlyoutCommand::onExitCommand()
{
    QWidget* widget = simpleFlyout();
    if (!widget || !isActive() || !widget->isVisible())
        return;
    if (auto* panel = qobject_cast<FlyoutBase*>(flyout())) {
        panel->CloseMe();
        return;
    }
    widget->hide();
    onFinalize();
}

bool EditFlyoutCommand::keyPressEvent(QKeyEvent* event)
{
    if (!event || event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier || event->isAutoRepeat() ||
        !isActive())
        return false;
    if (auto* panel = qobject_cast<FlyoutBase*>(flyout()))
        return panel->DismissByKey();
    QWidget* widget = simpleFlyout();
    if (!widget || !widget->isVisible() || !widget->isEnabled())
        return false;
    onExitCommand();
    return true;
}

void EditFlyoutCommand::onMeshViewMousePressed(bool leftClick)
{
    if (leftClick)
        onExitCommand();
}

void EditFlyoutCommand::onMeshViewEnterBusyMode()
{
    auto* panel = qobject_cast<FlyoutBase*>(flyout());
    if (!isActive() || !panel)
        return;
    panel->OnEnterBusyMode();
    panel->setEnabled(false);
}

void EditFlyoutCommand::onMeshViewExitBusyMode()
{
    auto* panel = qobject_cast<FlyoutBase*>(flyout());
    if (!isActive() || !panel)
        return;
    panel->OnExitBusyMode();
    panel->setEnabled(true);
}

void DescribeCommand(Quarvel::Veskaro::UI::CommandBase& command, const QString& name, const QString& icon,
                     const QString& text, const QString& tooltip)
{
    command.setObjectName(name);
    command.action()->setObjectName(name);
    command.action()->setIcon(Quarvel::Halvestra::UI::QtViewKit::Instance()->CreateIcon(icon));
    command.action()->setText(text);
    command.action()->setToolTip(tooltip);
}

QWidget* WorkspaceWidget(Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginEdit* workspace)
{
    return workspace ? workspace->GetWorkspaceWidget() : nullptr;
}

QWidget* FlyoutMainPanel(QWidget* flyout)
{
    auto* frame = qobject_cast<Quarvel::Halvestra::UI::FlyoutBase*>(flyout);
    return frame ? frame->MainPanel() : nullptr;
}

} // namespace Quarvel::Veskaro::EditWorkspace
