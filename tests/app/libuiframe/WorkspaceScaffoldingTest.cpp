#include "app/libuiframe/wsapp.h"
#include "app/libuiframe/wshost.h"

#include "UiTestApp.h"

#include <QPointer>
#include <gtest/gtest.h>

using namespace vsko::uiframe;

TEST(WorkspaceScaffolding, ApplicationSharesItsHost)
{
    WSApp app;
    EXPECT_EQ(app.GetWSHost(), nullptr);
    EXPECT_FALSE(app.Initialize(nullptr));
    QPointer<WSHost> first = new WSHost;
    EXPECT_TRUE(app.Initialize(first));
    EXPECT_TRUE(app.Initialize(first)); // the same host again keeps it alive
    EXPECT_EQ(app.GetWSHost(), first.data());
    EXPECT_FALSE(app.Initialize(nullptr));
    EXPECT_EQ(app.GetWSHost(), first.data());
    auto* second = new WSHost;
    EXPECT_TRUE(app.Initialize(second));
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(app.GetWSHost(), second);
    EXPECT_TRUE(app.CanClose(false));
    EXPECT_TRUE(app.CanClose(true));
    EXPECT_FALSE(app.Update());
}

TEST(WorkspaceScaffolding, FreshHostHasNoPanels)
{
    WSHost host;
    EXPECT_EQ(host.GetMainPanel(), nullptr);
    EXPECT_EQ(host.GetActionPanel(), nullptr);
    EXPECT_EQ(host.GetToolPanel(), nullptr);
    EXPECT_FALSE(host.Update());
}
