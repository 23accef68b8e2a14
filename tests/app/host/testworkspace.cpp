// A small workspace plug-in for the host's tests: it paints its page in one colour, records
// every call of the host in the log and, driven by the environment, asks for a transition,
// closes the window, refuses the first close or leaves background work running past the close.
#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/ISceneData.h"
#include "app/libappcore/ISceneDataManager.h"
#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libappcore/MeshSceneData.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libviewkit/iveskaro.h"
#include "core/Kernel.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

namespace App = Quarvel::Halvestra::Tarnquist::Application;

// The plug-in's name and page colour, from its build (testworkspacename.cpp). Hidden: both
// plug-ins are loaded into one process.
__attribute__((visibility("hidden"))) const char* TestWorkspaceName();
__attribute__((visibility("hidden"))) unsigned TestWorkspaceColor();

namespace {

const QString kName = QString::fromUtf8(TestWorkspaceName());

void Record(const QString& text)
{
    if (auto* logger = Zenthor::Core::Kernel::Instance()->Logger())
        logger->Log(Zenthor::Core::ZvmLogInfo, L"testws %ls", text.toStdWString().c_str());
}

bool Closing() { return App::ApplicationService::GetInstance()->IsAppClosing(); }

// Work on the pool that takes no notice of the services' stop and never ends: it asks the scene
// data manager for a scene and the kernel for its logger over and over, through the close and
// the process's end.
void StartLingeringWork(const QString& name)
{
    QThreadPool::globalInstance()->start([name] {
        Record(QStringLiteral("linger %1 started").arg(name));
        for (;;) {
            App::ISceneDataManager* scenes = App::ApplicationService::GetInstance()->GetSceneDataManager();
            if (scenes->GetSceneData(QStringLiteral("ZVM:/nowhere.zvm"), 0) || !Zenthor::Core::Kernel::Instance()->Logger())
                Record(QStringLiteral("linger %1 found what is not there").arg(name));
            QThread::msleep(1);
        }
    });
}

class Page : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(QRgb(TestWorkspaceColor()))); }
};

} // namespace

class TestWorkspace : public App::IWorkspacePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IWorkspacePlugin_iid)
    Q_INTERFACES(Quarvel::Halvestra::Tarnquist::Application::IWorkspacePlugin)
public:
    bool Initialize(QWidget* parent) override
    {
        mWindow = parent ? Quarvel::Halvestra::UI::MainWindow::FindMainWindow(*parent) : nullptr;
        Record(QStringLiteral("init %1 window=%2 veskaro=%3")
                   .arg(kName)
                   .arg(mWindow ? 1 : 0)
                   .arg(parent && App::IVeskaro::Instance(parent) ? 1 : 0));
        mPage = new Page(parent);
        mPage->setObjectName(kName);
        App::ISceneDataManager* scenes = App::ApplicationService::GetInstance()->GetSceneDataManager();
        connect(scenes, &App::ISceneDataManager::SceneDataAdded, this, [scenes](QString id, int number) {
            std::shared_ptr<App::ISceneData> scene = scenes->GetSceneData(id, number);
            auto* mesh = dynamic_cast<App::IMeshSceneData*>(scene.get());
            Record(QStringLiteral("scene %1 %2 %3").arg(kName).arg(number).arg(mesh ? mesh->GetMeshData()->GetMeshPath() : QString()));
        });
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [] {
            Record(QStringLiteral("quit %1 closing=%2").arg(kName).arg(Closing() ? 1 : 0));
            if (qEnvironmentVariable("HOST_TEST_LINGER") == kName)
                StartLingeringWork(kName);
        });
        return true;
    }
    QWidget* GetWorkspaceWidget() override { return mPage; }
    Quarvel::Halvestra::UI::MainPanel* GetMainPanel() override { return nullptr; }
    Quarvel::Halvestra::UI::ActionPanel* GetActionPanel() override { return nullptr; }
    void SwitchColorScheme(signed char) override {}

    bool CanClose(bool appClosing) override
    {
        const bool refuse = qEnvironmentVariable("HOST_TEST_REFUSE") == kName && mRefusals == 0;
        Record(QStringLiteral("canclose %1 %2 closing=%3 answer=%4")
                   .arg(kName)
                   .arg(appClosing ? 1 : 0)
                   .arg(Closing() ? 1 : 0)
                   .arg(refuse ? 0 : 1));
        if (refuse) {
            ++mRefusals;
            CloseSoon();
        }
        return !refuse;
    }

public slots:
    void OnTransitionIn(QVariant params) override
    {
        const bool active = App::ApplicationService::GetInstance()->GetWorkspacePluginManager()->GetActivePlugin() == this;
        Record(QStringLiteral("in %1 [%2] visible=%3 active=%4")
                   .arg(kName, params.toString())
                   .arg(mPage && mPage->isVisible() ? 1 : 0)
                   .arg(active ? 1 : 0));
        const QString target = qEnvironmentVariable("HOST_TEST_SWITCH").section(QLatin1Char('>'), 1);
        if (qEnvironmentVariable("HOST_TEST_SWITCH").section(QLatin1Char('>'), 0, 0) == kName && !mSwitched) {
            mSwitched = true;
            QTimer::singleShot(300, this, [this, target] {
                App::IWorkspacePlugin* next =
                    App::ApplicationService::GetInstance()->GetWorkspacePluginManager()->GetPlugin(target);
                emit TransitionTriggered(next, Quarvel::Halvestra::UI::ETransitionDirection(1), QEasingCurve::InQuad,
                                         200, QVariant(QStringLiteral("from %1").arg(kName)));
            });
        }
        if (qEnvironmentVariable("HOST_TEST_CLOSE") == kName) CloseSoon();
    }
    void OnTransitionOut() override { Record(QStringLiteral("out %1").arg(kName)); }

private:
    // Later than the transition asked for on the same entry.
    void CloseSoon()
    {
        QTimer::singleShot(700, this, [this] {
            if (mWindow) mWindow->close();
        });
    }

    QPointer<Quarvel::Halvestra::UI::MainWindow> mWindow;
    QPointer<QWidget> mPage;
    int mRefusals = 0;
    bool mSwitched = false;
};

#include "testworkspace.moc"
