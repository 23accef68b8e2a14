// What a user reads in the edit workspace fits its widget in the application's font at the
// font resolution the program runs with (CTest runs it at 96 and at 144 DPI): the buttons of
// the left panel and of the tool bars show their pictures (an icon-only button without one
// draws its text cut to the button) and carry the tool tip of their own action; the texts of
// the left panel's flyouts fit their labels, buttons, lists and tabs without being elided,
// and their sliders keep their height.
#include "EditSpaceFixture.h"

#include "app/libuiframe/commandbase.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/toolbutton.h"
#include "app/libuiframe/tooltipobject.h"
#include "tests/app/libuiframe/TextsFit.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>

namespace EditSpaceTest {

using TextsFit::ExpectTextsFit;
using TextsFit::Name;

// The plug-in registers its own commands for every slot.
void InstallCommandFactories() {}

namespace {

bool Blank(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return false;
    return true;
}

QList<UI::ToolButton*> WorkspaceButtons()
{
    QList<UI::ToolButton*> buttons;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* button = qobject_cast<UI::ToolButton*>(widget))
            if (button->Action())
                buttons << button;
    return buttons;
}

// The flyouts of the left panel's commands.
QList<QWidget*> PanelFlyouts()
{
    QList<QWidget*> flyouts;
    for (int slot = 0; slot < 40; ++slot)
        if (auto* command = qobject_cast<Quarvel::Veskaro::UI::FlyoutCommand*>(Workspace::Get().plugin->GetCommand(slot)))
            if (QWidget* flyout = command->flyout())
                if (!flyouts.contains(flyout))
                    flyouts << flyout;
    return flyouts;
}

} // namespace

class Labels : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Workspace::Get(); }
};

TEST_F(Labels, ButtonsShowPicturesAndTheirOwnTooltips)
{
    const QList<UI::ToolButton*> buttons = WorkspaceButtons();
    ASSERT_GT(buttons.size(), 20);
    for (UI::ToolButton* button : buttons) {
        SCOPED_TRACE(Name(button).toStdString() + " \"" + button->Action()->text().toStdString() + "\"");
        if (button->toolButtonStyle() == Qt::ToolButtonIconOnly) {
            EXPECT_FALSE(Blank(button->icon().pixmap(button->iconSize()))) << "no picture";
            // An icon the toolkit made from a name (the fixture records the names and draws
            // stand-ins): the picture that name gives exists.
            const QString name = Workspace::Get().iconNames.value(button->icon().cacheKey());
            if (!name.isEmpty())
                EXPECT_TRUE(QFile::exists(QStringLiteral(":/images/") + name +
                                          (name.endsWith(QLatin1String(".png")) ? QString() : QStringLiteral("_normal.png"))))
                    << name.toStdString();
        } else {
            const int text = QFontMetrics(button->font()).horizontalAdvance(button->text());
            EXPECT_LE(text, button->contentsRect().width()) << "text cut";
        }
        const QString tooltip = button->Action()->toolTip();
        EXPECT_FALSE(tooltip.isEmpty()) << "no tool tip";
        UI::TooltipObject* shown = button->GetTooltipObject();
        ASSERT_NE(shown, nullptr);
        const QLabel* label = shown->TooltipControl() ? shown->TooltipControl()->findChild<QLabel*>() : nullptr;
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), tooltip) << "the tool tip of another button";
    }
}

TEST_F(Labels, FlyoutTextsFitTheirWidgets)
{
    const QList<QWidget*> flyouts = PanelFlyouts();
    ASSERT_GT(flyouts.size(), 5);
    for (QWidget* flyout : flyouts) {
        flyout->show();
        flyout->adjustSize();
        QApplication::processEvents();
        ExpectTextsFit(flyout);
        // Panels a choice shows (the export format's options): each choice of each list.
        for (QComboBox* box : flyout->findChildren<QComboBox*>()) {
            if (!box->isVisibleTo(flyout) || !box->isEnabled())
                continue;
            const int chosen = box->currentIndex();
            for (int i = 0; i < box->count(); ++i) {
                SCOPED_TRACE((Name(box) + QStringLiteral(" = ") + box->itemText(i)).toStdString());
                box->setCurrentIndex(i);
                flyout->adjustSize();
                QApplication::processEvents();
                ExpectTextsFit(flyout);
            }
            box->setCurrentIndex(chosen);
        }
        flyout->hide();
    }
}

} // namespace EditSpaceTest
