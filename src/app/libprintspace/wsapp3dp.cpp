#include "wsapp3dp.h"

#include "wshost3dp.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libeditspace/workspacepluginedit.h"
#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/menubuilder.h"
#include "app/libuiframe/toolbutton.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/mainpanel.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/meshgraphicsview.h"

#include <QGridLayout>
#include <QLayout>

namespace vsko::printspace {

namespace App = Quarvel::Halvestra::Tarnquist::Application;
namespace UIF = Quarvel::Halvestra::UI;
namespace Texts = App::Resource::String;
using App::WorkspacePlugin::WorkspacePluginEdit;

WSApp3dp::WSApp3dp() = default;

WSApp3dp::~WSApp3dp()
{
    // A page made without a parent has no other owner.
    if (mHost && !mHost->parent())
        delete mHost.data();
}

bool WSApp3dp::Initialize(QWidget* parent)
{
    mParent = parent;
    if (!mHost)
        mHost = new WSHost3dp(parent, this);
    return true;
}

bool WSApp3dp::InitializeTranslucentWidgets(QWidget* hud)
{
    if (!hud)
        return false;
    mHudLayer = hud;
    mMainWindow = UIF::MainWindow::FindMainWindow(*hud);
    if (!mMainWindow)
        return false;
    auto* builder = new UIF::ZVMenuBuilder(QStringLiteral("PluginMenu"), mMainWindow, hud, Qt::ToolButtonIconOnly, false, QString());
    mMainPanel = new UIF::MainPanel(mMainWindow, builder, hud);
    return true;
}

QWidget* WSApp3dp::GetWorkspaceWidget() { return mHost.data(); }
UIF::MainPanel* WSApp3dp::GetMainPanel() { return mMainPanel.data(); }
UIF::ActionPanel* WSApp3dp::GetActionPanel() { return mHost ? mHost->GetActionPanel() : nullptr; }
QWidget* WSApp3dp::GetHudLayer() const { return mHudLayer; }
UIF::MainWindow* WSApp3dp::GetMainWindow() const { return mMainWindow; }
bool WSApp3dp::InitializeCommands() { return mHudLayer != nullptr; }

bool WSApp3dp::TransitToWorkspace(const QString& name, QVariant params, int milliseconds, UIF::ETransitionDirection direction)
{
    App::IWorkspacePluginManager* manager = App::ApplicationService::GetInstance()->GetWorkspacePluginManager();
    App::IWorkspacePlugin* target = manager ? manager->GetPlugin(name) : nullptr;
    if (!target)
        return false;
    emit TransitionTriggered(target, direction, QEasingCurve::InQuad, milliseconds, params);
    return true;
}

WorkspacePluginEdit* WSApp3dp::EditWorkspace() const
{
    App::IWorkspacePluginManager* manager = App::ApplicationService::GetInstance()->GetWorkspacePluginManager();
    return manager ? qobject_cast<WorkspacePluginEdit*>(manager->GetPlugin(Texts::WORKSPACE_NAME_EDIT)) : nullptr;
}

void WSApp3dp::ClearStatus()
{
    if (mMainWindow)
        mMainWindow->UpdateStatus(QString(), UIF::ENotificationFadeOption(0), 3000, false, nullptr, nullptr);
}

void WSApp3dp::OnTransitionIn(QVariant)
{
    if (mMainWindow) {
        if (QWidget* layer = mMainWindow->HudLayer()) {
            // Only a layer that is a window of its own has a window type; one drawn inside the
            // main window must stay a child of it.
            if (layer->isWindow())
                layer->setWindowFlags((layer->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
            layer->show();
        }
    }
    if (mHudLayer)
        mHudLayer->show();

    WorkspacePluginEdit* edit = EditWorkspace();
    App::ViewKit::MeshGraphicsView* canvas = edit ? edit->GetMeshView() : nullptr;
    if (!canvas || !mHost)
        return;
    canvas->setFeatureEnabled(App::ViewKit::MeshGraphicsView::FeatureSelection, false);
    mHost->SetMeshGraphicsView(canvas);
    mHost->Init();
    ClearStatus();
    if (UIF::ActionPanel* panel = GetActionPanel())
        if (UIF::ToolButton* button = panel->FindOneButton(Texts::ACTION_PANEL_3D_PRINT_SETTING, false))
            button->click();
}

void WSApp3dp::OnTransitionOut()
{
    ClearStatus();
    if (mHost) {
        if (App::ViewKit::MeshGraphicsView* canvas = mHost->GetMeshGraphicsView())
            canvas->setFeatureEnabled(App::ViewKit::MeshGraphicsView::FeatureSelection, true);
        mHost->Reset();
    }
    if (mHudLayer)
        mHudLayer->hide();
}

void WSApp3dp::OnTransitionBack()
{
    WorkspacePluginEdit* edit = EditWorkspace();
    if (!edit)
        return;
    App::ViewKit::MeshGraphicsView* canvas = mHost ? mHost->GetMeshGraphicsView() : nullptr;
    if (!canvas)
        canvas = edit->GetMeshView();
    if (canvas) {
        if (QWidget* workspace = edit->GetWorkspaceWidget()) {
            if (auto* grid = qobject_cast<QGridLayout*>(workspace->layout()))
                grid->addWidget(canvas, 0, 0);
            else if (workspace->layout())
                workspace->layout()->addWidget(canvas);
        }
        if (auto* layer = qobject_cast<UIF::LayerWidget*>(edit->GetHudWidget()))
            canvas->SetHudLayer(*layer);
        if (App::ViewKit::MeshGraphicsScene* scene = canvas->GetScene())
            scene->LoadFromResourceManager();
        canvas->show();
        canvas->SetZoomToIso(false);
    }
    emit TransitionTriggered(edit, UIF::ETransitionDirection(0), QEasingCurve::InQuad, 200, QVariant());
}

void WSApp3dp::OnSaveComplete() { ClearStatus(); }

} // namespace vsko::printspace
