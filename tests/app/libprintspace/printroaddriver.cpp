// A workspace plug-in that plays the user of the print road in the running application: it
// waits for the opened model in the edit workspace, presses "3D Print", answers the
// printability question with "Continue", prints a resin job and an STL job from the print
// workspace, goes Back and closes the window. Dialogs are answered through the task dialog's
// run step and the save dialog through the print host's chooser; every step is written to the
// application log as "driver ...". The run folder comes from PRINT_DRIVER_DIR.
#ifndef MW_TEST_AIDS
#error "the print road driver answers through seams of the testing aids: build with MW_TEST_AIDS"
#endif
// The graphics headers come before Qt's: TBB, under them, uses "emit" as a name.
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/XCindoraPrintTool.h"

#include "printsettingsflyout.h"
#include "wshost3dp.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libeditspace/editstates.h"
#include "app/libeditspace/workspacepluginedit.h"
#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/toolbutton.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/meshgraphicsview.h"
#include "app/libviewkit/progressbarpanel.h"
#include "app/libviewkit/progressbarstage.h"
#include "app/libviewkit/taskdialog.h"
#include "core/Kernel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace App = Quarvel::Halvestra::Tarnquist::Application;
namespace UIF = Quarvel::Halvestra::UI;
namespace VK = App::ViewKit;
namespace Texts = App::Resource::String;
using App::WorkspacePlugin::WorkspacePluginEdit;

namespace {

void Record(const QString& text)
{
    if (auto* logger = Zenthor::Core::Kernel::Instance()->Logger())
        logger->Log(Zenthor::Core::ZvmLogInfo, L"driver %ls", text.toStdWString().c_str());
}

App::IWorkspacePlugin* Workspace(const QString& name)
{
    App::IWorkspacePluginManager* manager = App::ApplicationService::GetInstance()->GetWorkspacePluginManager();
    return manager ? manager->GetPlugin(name) : nullptr;
}

WorkspacePluginEdit* Edit() { return qobject_cast<WorkspacePluginEdit*>(Workspace(Texts::WORKSPACE_NAME_EDIT)); }

vsko::printspace::WSHost3dp* PrintHost()
{
    App::IWorkspacePlugin* print = Workspace(Texts::WORKSPACE_NAME_3DP);
    return print ? qobject_cast<vsko::printspace::WSHost3dp*>(print->GetWorkspaceWidget()) : nullptr;
}

// Where the print workspace's action panel and settings flyout are: how many of them are
// windows of their own (outside the main window and its layer) and how many are shown.
QString PanelPlaces(UIF::MainWindow* window)
{
    vsko::printspace::WSHost3dp* host = PrintHost();
    if (!host || !window)
        return QStringLiteral("unknown");
    int windows = 0, shown = 0;
    for (QWidget* widget : {static_cast<QWidget*>(host->GetActionPanel()), static_cast<QWidget*>(host->GetSettingsFlyout())}) {
        if (!widget)
            continue;
        windows += widget->isWindow() || (widget->window() != window && widget->window() != window->HudLayer());
        shown += widget->isVisible();
    }
    return QStringLiteral("windows=%1 shown=%2").arg(windows).arg(shown);
}

bool Shown(App::IWorkspacePlugin* plugin)
{
    QWidget* page = plugin ? plugin->GetWorkspaceWidget() : nullptr;
    return page && page->isVisible();
}

bool Click(UIF::ActionPanel* panel, const QString& text)
{
    UIF::ToolButton* button = panel ? panel->FindOneButton(text, true) : nullptr;
    if (!button || !button->isEnabled())
        return false;
    button->click();
    return true;
}

// Faces of the scene's main model; -1 without one.
long long MainModelFaces(VK::MeshGraphicsView* canvas)
{
    Zenthor::Graphics::IViewport* viewport = canvas ? canvas->GetViewport() : nullptr;
    Zenthor::Graphics::ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
    KVX::Graphics::ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr;
    return model ? (long long)model->FacetCount() : -1;
}

} // namespace

class PrintRoadDriver : public App::IWorkspacePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IWorkspacePlugin_iid)
    Q_INTERFACES(Quarvel::Halvestra::Tarnquist::Application::IWorkspacePlugin)
public:
    bool Initialize(QWidget* parent) override
    {
        mWindow = parent ? UIF::MainWindow::FindMainWindow(*parent) : nullptr;
        mPage = new QWidget(parent);
        mPage->setObjectName(QStringLiteral("printroaddriver"));
        mFolder = QDir(qEnvironmentVariable("PRINT_DRIVER_DIR"));
        if (qEnvironmentVariableIsEmpty("PRINT_DRIVER_DIR") || !mFolder.exists()) {
            Record(QStringLiteral("failed: PRINT_DRIVER_DIR is not a folder"));
            return true;
        }
        // The printer catalogue of the run.
        Zenthor::Graphics::XCindoraPrintTool::SetApplicationFolder(mFolder.filePath(QStringLiteral("app")));
        VK::TaskDialog::SetRunFunction([](VK::TaskDialog& dialog) { return Answer(dialog); });
        vsko::printspace::WSHost3dp::SetFileChooser(
            [this](QWidget*, const QString& title, const QString& proposed, const QString& filter) {
                const QString chosen = mChoices.isEmpty() ? QString() : mChoices.takeFirst();
                Record(QStringLiteral("chooser \"%1\" proposed=%2 filter=\"%3\" chosen=%4")
                           .arg(title, proposed, filter, chosen));
                return chosen;
            });
        BuildSteps();
        connect(&mTimer, &QTimer::timeout, this, &PrintRoadDriver::Poll);
        mTimer.start(100);
        mClock.start();
        return true;
    }
    QWidget* GetWorkspaceWidget() override { return mPage; }
    UIF::MainPanel* GetMainPanel() override { return nullptr; }
    UIF::ActionPanel* GetActionPanel() override { return nullptr; }
    void SwitchColorScheme(signed char) override {}
    bool CanClose(bool) override { return true; }

public slots:
    void OnTransitionIn(QVariant) override {}
    void OnTransitionOut() override {}

private:
    struct Step
    {
        QString name;
        // Polled until true (an empty one is true at once); then the action runs.
        std::function<bool()> ready;
        // False fails the run.
        std::function<bool()> act;
    };

    // Clicks the dialog's button that the question expects, as a user would; an unexpected
    // dialog is recorded and cancelled.
    static int Answer(VK::TaskDialog& dialog)
    {
        QStringList texts;
        for (QPushButton* button : dialog.Buttons())
            texts << button->text();
        const QString title = dialog.Title();
        QString wanted;
        if (title == QLatin1String("Checking for printability might take a while!"))
            wanted = QStringLiteral("Continue");
        Record(QStringLiteral("dialog \"%1\" buttons=[%2] answer=%3")
                   .arg(title, texts.join(QLatin1Char('|')), wanted.isEmpty() ? QStringLiteral("none") : wanted));
        for (QPushButton* button : dialog.Buttons())
            if (!wanted.isEmpty() && button->text() == wanted) {
                button->click();
                return dialog.DialogResult();
            }
        return VK::DialogResultCancelled;
    }

    void BuildSteps()
    {
        const QString resin = mFolder.filePath(QStringLiteral("jobs/ring.tar.gz"));
        const QString stl = mFolder.filePath(QStringLiteral("stl/ring.stl"));
        mChoices = QStringList{resin, stl};
        mSteps = {
            {QStringLiteral("model loaded"),
             [this] {
                 WorkspacePluginEdit* edit = Edit();
                 VK::ProgressBarPanel* progress = edit ? edit->GetProgressBarPanel() : nullptr;
                 VK::ProgressBarStage* stage = progress ? progress->ActiveMainStage() : nullptr;
                 return Shown(edit) && edit->GetMeshScene() && edit->GetMeshScene()->IsSceneLoaded() && stage &&
                        qobject_cast<App::WorkspacePlugin::EditState*>(stage->Controller()) &&
                        MainModelFaces(edit->GetMeshView()) > 0 && Settled(QStringLiteral("edit.png"));
             },
             [] {
                 Record(QStringLiteral("edit faces=%1").arg(MainModelFaces(Edit()->GetMeshView())));
                 return true;
             }},
            {QStringLiteral("3D Print"), {},
             [] { return Click(Edit()->GetActionPanel(), Texts::MESH_PREPARE_3D_PRINT_BUTTON_TEXT); }},
            {QStringLiteral("print workspace"),
             [] {
                 vsko::printspace::WSHost3dp* host = PrintHost();
                 return host && host->isVisible() && host->GetPrintTool() && host->GetSettingsFlyout() &&
                        host->GetSettingsFlyout()->isVisible() && host->GetMeshGraphicsView() == Edit()->GetMeshView();
             },
             [this] {
                 vsko::printspace::WSHost3dp* host = PrintHost();
                 Record(QStringLiteral("print printer=%1/%2 shown=%3")
                            .arg(host->GetSettingsFlyout()->GetPrinterMake(), host->GetSettingsFlyout()->GetPrinterName())
                            .arg(Shown(Edit()) ? QStringLiteral("edit") : QStringLiteral("print")));
                 Record(QStringLiteral("print panels %1").arg(PanelPlaces(mWindow)));
                 host->GetSettingsFlyout()->SetLayerThickness(50);
                 connect(host, &vsko::printspace::WSHost3dp::PrintComplete, this, [this] { ++mCompleted; });
                 return PressPrint();
             }},
            {QStringLiteral("resin job"), [this] { return mCompleted == 1 && !PrintHost()->IsSaving(); },
             [this] {
                 Record(QStringLiteral("resin job done layer=%1").arg(PrintHost()->GetSettingsFlyout()->GetLayerThickness()));
                 return PressPrint();
             }},
            {QStringLiteral("stl job"), [this] { return mCompleted == 2 && PrintHost()->GetActionPanel()->isEnabled(); },
             [] {
                 Record(QStringLiteral("stl job done faces=%1").arg(MainModelFaces(PrintHost()->GetMeshGraphicsView())));
                 return Click(PrintHost()->GetActionPanel(), Texts::ACTION_PANEL_3D_BACK);
             }},
            {QStringLiteral("back"),
             [this] {
                 WorkspacePluginEdit* edit = Edit();
                 VK::MeshGraphicsView* canvas = edit->GetMeshView();
                 return Shown(edit) && !PrintHost()->isVisible() && canvas->isVisible() &&
                        edit->GetWorkspaceWidget()->isAncestorOf(canvas) && Settled(QStringLiteral("back.png"));
             },
             [this] {
                 WorkspacePluginEdit* edit = Edit();
                 Record(QStringLiteral("back panels %1").arg(PanelPlaces(mWindow)));
                 Record(QStringLiteral("back faces=%1 loaded=%2")
                            .arg(MainModelFaces(edit->GetMeshView()))
                            .arg(edit->GetMeshScene()->IsSceneLoaded() ? 1 : 0));
                 return true;
             }},
            {QStringLiteral("quit"), {},
             [this] {
                 Record(QStringLiteral("closing"));
                 return mWindow && mWindow->close();
             }},
        };
    }

    // The "Print" button of the print settings panel.
    bool PressPrint()
    {
        vsko::printspace::WSHost3dp* host = PrintHost();
        for (QWidget* w = host ? host->GetSettingsFlyout() : nullptr; w; w = w->parentWidget())
            if (auto* panel = qobject_cast<UIF::FlyoutBase*>(w)) {
                QPushButton* apply = panel->GetApplyButton();
                if (!apply || !apply->isEnabled() || apply->text() != Texts::MESH_3D_PRINT_BUTTON_TEXT)
                    return false;
                apply->click();
                return true;
            }
        return false;
    }

    // What the edit canvas shows, rendered at its aspect into the run folder.
    bool Picture(const QString& name)
    {
        VK::MeshGraphicsView* canvas = Edit()->GetMeshView();
        const QSize size = canvas->size().scaled(400, 400, Qt::KeepAspectRatio);
        return canvas->RenderView(mFolder.filePath(name), size);
    }

    // Renders the canvas into the file; true once the camera rests (its fitting move has ended
    // and no operation holds a fit back) and the picture is the one of the poll before. Two
    // pictures alike alone would also pass while the move is held up between polls.
    bool Settled(const QString& name)
    {
        VK::MeshGraphicsView* canvas = Edit()->GetMeshView();
        Zenthor::Graphics::IViewport* viewport = canvas ? canvas->GetViewport() : nullptr;
        Zenthor::Graphics::ICameraController* camera = viewport ? viewport->cameraController() : nullptr;
        if (!camera || canvas->IsMoving() || camera->inOperation()) {
            mLastPicture = QImage();
            return false;
        }
        if (!Picture(name))
            return false;
        const QImage now(mFolder.filePath(name));
        const bool same = !now.isNull() && now == mLastPicture;
        mLastPicture = now;
        return same;
    }

    void Poll()
    {
        if (mStep >= mSteps.size())
            return;
        if (mClock.elapsed() > 240000) {
            Fail(QStringLiteral("timed out"));
            return;
        }
        const Step& step = mSteps.at(mStep);
        if (step.ready && !step.ready())
            return;
        Record(QStringLiteral("step %1").arg(step.name));
        ++mStep;
        if (!step.act())
            Fail(QStringLiteral("could not act"));
    }

    void Fail(const QString& why)
    {
        Record(QStringLiteral("failed at %1: %2").arg(mSteps.value(qMin(mStep, mSteps.size() - 1)).name, why));
        mStep = mSteps.size();
        mTimer.stop();
        if (mWindow)
            mWindow->close();
        // A close that a workspace refuses must not leave the run waiting.
        QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
    }

    QPointer<UIF::MainWindow> mWindow;
    QPointer<QWidget> mPage;
    QDir mFolder;
    QStringList mChoices;
    QList<Step> mSteps;
    int mStep = 0;
    int mCompleted = 0;
    QTimer mTimer;
    QElapsedTimer mClock;
    QImage mLastPicture;
};

#include "printroaddriver.moc"
