// The edit workspace against the production server: no developer test panel.
#include "EditSpaceFixture.h"

#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/toolbutton.h"

namespace EditSpaceTest {

void InstallCommandFactories() {}

TEST(EditSpaceProduction, ActionPanelHasNoTestButton)
{
    Workspace& w = Workspace::Get();
    ASSERT_NE(w.plugin, nullptr);
    EXPECT_EQ(w.plugin->GetCommand(WP::WorkspacePluginEdit::SlotTesting), nullptr);
    auto* panel = qobject_cast<UI::ActionPanel*>(w.plugin->GetActionPanel());
    ASSERT_NE(panel, nullptr);
    QStringList names;
    for (UI::ToolButton* button : panel->GetButtons<UI::ToolButton>(false))
        names << button->objectName();
    // Without the stand-ins of the later slots the groups are still built, the print button
    // stands between them, and nothing follows the export group.
    EXPECT_EQ(names, (QStringList{"settings", "edit", "selection based topo actions", "analyze", "3d print",
                                  "export"}));
    for (UI::ToolButton* button : panel->GetButtons<UI::ToolButton>(true))
        EXPECT_NE(button->text(), QStringLiteral("T"));
}

} // namespace EditSpaceTest
