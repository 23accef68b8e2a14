#pragma once
// The edit workspace as the host sees it: the application services started from a test
// configuration, the plug-in loaded by the workspace manager from a base folder that also
// holds two stand-in workspaces under the names "libprintspace" and "libcreatespace", a host
// main window offering the slots the workspace binds by name, and the graphics system on the
// null device. Every dialog is answered through the task dialog's run seam.

// TBB, under the graphics headers, names a member emit: those headers come before Qt's.
#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmScene.h"
#include "tests/graphics/tools/RegionFixtures.h"

#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libeditspace/workspacepluginedit.h"
#include "EditSpaceHost.h"
#include "app/libviewkit/taskdialog.h"
#include "tests/app/libuiframe/UiTestApp.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QVariant& value, std::ostream* os)
{
    *os << value.typeName() << " " << value.toString().toStdString();
}

namespace EditSpaceTest {

namespace WP = Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin;
namespace App = Quarvel::Halvestra::Tarnquist::Application;
namespace VK = Quarvel::Halvestra::Tarnquist::Application::ViewKit;
namespace UI = Quarvel::Halvestra::UI;

// One hand-over the workspace asked the host for.
struct Transition {
    App::IWorkspacePlugin* target;
    int direction;
    QEasingCurve::Type easing;
    int duration;
};

// The configuration file and the graphics device of the program's workspace, from its build
// (EditSpaceSettings.cpp).
const char* TestConfigFile();
const wchar_t* VirtualDevice();

// The shared workspace, set up once for the program.
struct Workspace {
    static Workspace& Get();
    WP::WorkspacePluginEdit* plugin = nullptr;
    App::IWorkspacePlugin* root = nullptr;
    HostWindow* window = nullptr;
    // The widget the host hands to Initialize: the window's central widget.
    QWidget* host = nullptr;
    App::IWorkspacePlugin* printSpace = nullptr;
    App::IWorkspacePlugin* createSpace = nullptr;
    QList<Transition> transitions;
    // Names of the icons the toolkit was asked for, by the icons' cache keys.
    QMap<qint64, QString> iconNames;
};

// Answers the dialogs of a test in order (0 when none is left) and records their titles.
class DialogAnswers
{
public:
    explicit DialogAnswers(QList<int> answers);
    ~DialogAnswers();
    QStringList titles;
    QList<QStringList> buttons;

private:
    QList<int> answers;
};

// A model of one closed box announced to the workspace's scene as loaded.
void LoadBoxModel();
// Loads the box unless the scene already shows a model.
void EnsureModelLoaded();
// Leaves the load stage (as a failed load does) unless the edit stage is active already.
void EnsureEditStage();
void UnloadModels();

} // namespace EditSpaceTest
