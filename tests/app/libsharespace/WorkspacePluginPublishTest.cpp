#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libuiframe/actionpanelspecifier.h"

#include <QPluginLoader>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
namespace UI = Quarvel::Halvestra::UI;

namespace {

class PublishPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loader.setFileName(QStringLiteral(SHARESPACE_PLUGIN_PATH));
        root = loader.instance();
        ASSERT_NE(root, nullptr) << loader.errorString().toStdString();
        plugin = qobject_cast<IWorkspacePlugin*>(root);
        ASSERT_NE(plugin, nullptr);
    }

    QPluginLoader loader;
    QObject* root = nullptr;
    IWorkspacePlugin* plugin = nullptr;
};

TEST_F(PublishPlugin, AnswersBothInterfacesFromOneInstance)
{
    EXPECT_EQ(loader.metaData().value("IID").toString(), QStringLiteral(IWorkspacePlugin_iid));
    QPluginLoader again(QStringLiteral(SHARESPACE_PLUGIN_PATH));
    EXPECT_EQ(again.instance(), root);
    EXPECT_NE(root->qt_metacast("UI::IActionPanelSpecifier"), nullptr);
    auto* specifier = qobject_cast<UI::IActionPanelSpecifier*>(root);
    ASSERT_NE(specifier, nullptr);
    EXPECT_TRUE(specifier->ActionPanelItems().isEmpty());
    EXPECT_EQ(root->qt_metacast("quarvel.tarnquist.ISomethingElse/1.0"), nullptr);
}

TEST_F(PublishPlugin, ShowsNothingAndAlwaysCloses)
{
    QWidget window;
    EXPECT_TRUE(plugin->Initialize(&window));
    EXPECT_TRUE(window.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(plugin->GetWorkspaceWidget(), nullptr);
    EXPECT_EQ(plugin->GetMainPanel(), nullptr);
    EXPECT_EQ(plugin->GetActionPanel(), nullptr);
    EXPECT_TRUE(plugin->EnableTranslucentBackgroundManagement());
    EXPECT_TRUE(plugin->InitializeTranslucentWidgets(&window));
    EXPECT_EQ(plugin->GetControlDisplayOptions(), 0xFFFFFFFFu);
    EXPECT_FALSE(plugin->IsTopLevel());
    plugin->SwitchColorScheme(1);
    plugin->OnTransitionIn(QVariant(QStringLiteral("params")));
    plugin->OnTransitionOut();
    EXPECT_TRUE(plugin->CanClose(false));
    EXPECT_TRUE(plugin->CanClose(true));
}

TEST_F(PublishPlugin, ActivatingAsksForASwitchToItself)
{
    struct Request {
        IWorkspacePlugin* target;
        int direction;
        QEasingCurve::Type easing;
        int speed;
        QVariant params;
    };
    QList<Request> requests;
    QObject::connect(plugin, &IWorkspacePlugin::TransitionTriggered, plugin,
                     [&requests](IWorkspacePlugin* target, UI::ETransitionDirection direction, QEasingCurve::Type easing,
                                 int speed, QVariant params) {
                         requests.append({target, int(direction), easing, speed, params});
                     });
    plugin->OnActivate();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].target, plugin);
    EXPECT_EQ(requests[0].direction, 3);
    EXPECT_EQ(requests[0].easing, QEasingCurve::InQuad);
    EXPECT_EQ(requests[0].speed, 500);
    EXPECT_FALSE(requests[0].params.isValid());
}

} // namespace
