// A workspace plug-in for the tests: answers the interface, records what the host calls and
// can ask for a switch to another workspace by name.
#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libappcore/IWorkspacePluginManager.h"

#include <QWidget>

using namespace Quarvel::Halvestra::Tarnquist::Application;

// Internal linkage: several libraries built from this source live in one process.
namespace {

class TestWorkspacePlugin : public IWorkspacePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IWorkspacePlugin_iid)
    Q_INTERFACES(Quarvel::Halvestra::Tarnquist::Application::IWorkspacePlugin)
public:
    TestWorkspacePlugin() { setObjectName(QStringLiteral(MW_WORKSPACE_NAME)); }

    bool Initialize(QWidget* mainWindow) override
    {
        setProperty("initializedWith", QVariant::fromValue<QObject*>(mainWindow));
        return true;
    }
    QWidget* GetWorkspaceWidget() override { return nullptr; }
    Quarvel::Halvestra::UI::MainPanel* GetMainPanel() override { return nullptr; }
    Quarvel::Halvestra::UI::ActionPanel* GetActionPanel() override { return nullptr; }
    void SwitchColorScheme(signed char) override {}
    bool CanClose(bool) override { return true; }

public slots:
    void OnTransitionIn(QVariant params) override { setProperty("transitionIn", params); }
    void OnTransitionOut() override { setProperty("transitionedOut", true); }
    // Asks the host to switch to the workspace of that plug-in name.
    bool RequestSwitch(const QString& name)
    {
        IWorkspacePlugin* target = ApplicationService::GetInstance()->GetWorkspacePluginManager()->GetPlugin(name);
        if (!target) return false;
        emit TransitionTriggered(target, static_cast<Quarvel::Halvestra::UI::ETransitionDirection>(1),
                                 QEasingCurve::OutCubic, 250, QVariant(QStringLiteral("from " MW_WORKSPACE_NAME)));
        return true;
    }
};

} // namespace

#include "TestWorkspacePlugin.moc"
