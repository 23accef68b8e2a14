// The edit workspace against the production server: no developer test panel.
#include "EditSpaceFixture.h"

#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/commandbase.h"
#include <QAction>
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
    const QList<UI::ToolButton*> buttons = panel->GetButtons<UI::ToolButton>(false);
    for (UI::ToolButton* button : buttons)
        names << button->objectName();
    // The groups, the print button between them, and after the export group only the publish
    // command's own button.
    EXPECT_EQ(names, (QStringList{"settings", "edit", "selection based topo actions", "analyze", "3d print",
                                  "export", ""}));
    ASSERT_EQ(buttons.size(), 7);
    EXPECT_EQ(buttons.last()->Action(), w.plugin->GetCommand(WP::WorkspacePluginEdit::SlotPublishToGallery)->action());
    for (UI::ToolButton* button : panel->GetButtons<UI::ToolButton>(true))
        EXPECT_NE(button->text(), QStringLiteral("T"));
}

} // namespace EditSpaceTest
