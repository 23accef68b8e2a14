#include "app/libuiframe/toolbar.h"
#include "app/libuiframe/toolbuttonwithbuttonmenu.h"
#include "app/libuiframe/toolbuttonwithwidgetmenu.h"
#include "app/libuiframe/tooltipobject.h"

#include "UiTestApp.h"

#include <QAction>
#include <QGridLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::UI;
using uiframe_test::Grab;

namespace {

QAction* MakeAction(QObject* parent, const QString& text, int iconSize = 24, bool checkable = false)
{
    QPixmap pixmap(iconSize, iconSize);
    pixmap.fill(Qt::darkGray);
    auto* action = new QAction(QIcon(pixmap), text, parent);
    action->setToolTip(text + " tip");
    action->setCheckable(checkable);
    return action;
}

struct Bars : ::testing::Test
{
    QWidget host;
    void SetUp() override { host.resize(800, 600); }
};

QList<QPoint> CellsOf(ToolBar& bar, const QList<ToolButton*>& buttons)
{
    auto* grid = qobject_cast<QGridLayout*>(bar.GroupPanel(ToolBar::DEFAULT_BUTTON_GROUP)->layout());
    QList<QPoint> cells;
    for (ToolButton* b : buttons) {
        int row, column, rs, cs;
        grid->getItemPosition(grid->indexOf(b), &row, &column, &rs, &cs);
        cells << QPoint(row, column);
    }
    return cells;
}

} // namespace

TEST_F(Bars, GridFillOrderAndPlaceholders)
{
    struct Case
    {
        bool fillRows;
        Qt::ToolBarArea area;
        QList<QPoint> cells; // (row, column)
        int rows, columns;   // with a single button
    };
    const Case cases[] = {
        {true, Qt::TopToolBarArea,
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}}, 1, 1},
        {false, Qt::TopToolBarArea,
         {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}}, 3, 1}, // horizontal, columns first: rows reserved
        {true, Qt::LeftToolBarArea,
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}}, 1, 3}, // vertical, rows first: columns reserved
        {false, Qt::LeftToolBarArea,
         {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}}, 1, 1},
    };
    for (const Case& c : cases) {
        ToolBar single(3, c.fillRows, &host, c.area);
        single.AddAction(MakeAction(&single, "only"));
        auto* grid = qobject_cast<QGridLayout*>(single.GroupPanel(ToolBar::DEFAULT_BUTTON_GROUP)->layout());
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->rowCount(), c.rows) << c.fillRows << " " << c.area;
        EXPECT_EQ(grid->columnCount(), c.columns) << c.fillRows << " " << c.area;

        ToolBar bar(3, c.fillRows, &host, c.area);
        QList<ToolButton*> buttons;
        for (int i = 0; i < 7; ++i)
            buttons << bar.AddAction(MakeAction(&bar, QString::number(i)));
        EXPECT_EQ(CellsOf(bar, buttons), c.cells) << c.fillRows << " " << c.area;
    }
}

TEST_F(Bars, GridCellReusedAfterRemovalKeepsListedButtons)
{
    ToolBar bar(2, true, &host, Qt::TopToolBarArea);
    QList<QAction*> actions;
    QList<QPointer<ToolButton>> buttons;
    for (int i = 0; i < 3; ++i) {
        actions << MakeAction(&bar, QString::number(i));
        buttons << bar.AddAction(actions.last());
    }
    bar.RemoveButton(actions[0]); // the group now lists two buttons at cells 1 and 2
    QPointer<ToolButton> added = bar.AddAction(MakeAction(&bar, "new"));
    ASSERT_FALSE(buttons[1].isNull());
    ASSERT_FALSE(buttons[2].isNull());
    auto cells = CellsOf(bar, {buttons[1], buttons[2], added});
    EXPECT_EQ(cells[0], QPoint(0, 1));
    EXPECT_EQ(cells[1], QPoint(1, 0));
    EXPECT_EQ(cells[2], QPoint(0, 0)); // the free cell
    delete buttons[0]; // taken out of the layout, not destroyed by the tool bar
}

TEST_F(Bars, DefaultsGroupOrderAndLookups)
{
    ToolBar bar(&host, Qt::TopToolBarArea);
    QAction* big = MakeAction(&bar, "b1", 48);
    ToolButton* b1 = bar.AddAction(big, "b");
    ToolButton* a1 = bar.AddAction(MakeAction(&bar, "a1"), "a");
    ToolButton* b2 = bar.AddAction(MakeAction(&bar, "b2"), "b");
    EXPECT_EQ(b1->size(), QSize(36, 36));
    EXPECT_EQ(b1->iconSize(), QSize(24, 24));
    EXPECT_EQ(big->icon().actualSize(QSize(200, 200)), QSize(24, 24));

    EXPECT_EQ(bar.GetButtons<ToolButton>(false), (QList<ToolButton*>{a1, b1, b2}));
    // Panels stand in creation order: b before a.
    EXPECT_LT(bar.GroupPanel("b")->x(), bar.GroupPanel("a")->x());
    EXPECT_EQ(bar.FindOneButton("a1", false), a1);
    EXPECT_EQ(bar.FindOneButton("nope", false), nullptr);
    EXPECT_EQ(bar.AddAction(static_cast<QAction*>(nullptr)), nullptr);
    EXPECT_EQ(bar.AddAction(MakeAction(&bar, "w"), static_cast<QWidget*>(nullptr)), nullptr);
}

TEST_F(Bars, RemoveButtonDropsEmptyGroupsAndSignalsOnce)
{
    ToolBar bar(&host, Qt::TopToolBarArea);
    QAction* lone = MakeAction(&bar, "lone");
    QAction* first = MakeAction(&bar, "first");
    QPointer<ToolButton> loneButton = bar.AddAction(lone, "solo");
    bar.AddAction(first, "pair");
    bar.AddAction(MakeAction(&bar, "second"), "pair");
    QPointer<QWidget> soloPanel = bar.GroupPanel("solo");

    QSignalSpy changed(&bar, &ToolBar::LayoutChanged);
    bar.RemoveButton(lone);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(soloPanel.isNull());
    EXPECT_TRUE(loneButton.isNull());
    bar.RemoveButton(first);
    EXPECT_NE(bar.GroupPanel("pair"), nullptr);
    EXPECT_EQ(bar.GetButtons<ToolButton>(false).size(), 1);
    bar.RemoveButton(lone); // carried by no button any more
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(Bars, ExclusiveGroupsAndClickHiding)
{
    ToolBar bar(&host, Qt::TopToolBarArea);
    ToolButton* x = bar.AddAction(MakeAction(&bar, "x", 24, true));
    ToolButton* y = bar.AddAction(MakeAction(&bar, "y", 24, true));
    ToolButton* outside = bar.AddAction(MakeAction(&bar, "z"));
    auto* stray = new QToolButton;
    stray->setCheckable(true);
    bar.AddExclusiveGroupButton("g", x);
    bar.AddExclusiveGroupButton("g", x);
    bar.AddExclusiveGroupButton("g", y);
    bar.AddExclusiveGroupButton("g", stray);
    delete stray; // a destroyed member is skipped, never touched

    host.show();
    bar.show();
    QTest::mouseClick(x, Qt::LeftButton);
    EXPECT_TRUE(x->isChecked());
    QTest::mouseClick(y, Qt::LeftButton);
    EXPECT_TRUE(y->isChecked());
    EXPECT_FALSE(x->isChecked());
    QTest::mouseClick(outside, Qt::LeftButton);
    EXPECT_FALSE(y->isChecked());

    QSignalSpy clicked(&bar, &ToolBar::ToolButtonClicked);
    bar.SetHideOnButtonClick(true);
    ToolBar sub(&host, Qt::TopToolBarArea);
    auto* menuButton = bar.AddAction(QIcon(), &sub, false);
    menuButton->click();
    EXPECT_TRUE(bar.isVisible()); // a button-menu button keeps the bar
    QTest::mouseClick(outside, Qt::LeftButton);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(Bars, SeparatorsBetweenButtons)
{
    ToolBar bar(&host, Qt::TopToolBarArea);
    QList<ToolButton*> buttons;
    for (int i = 0; i < 3; ++i)
        buttons << bar.AddAction(MakeAction(&bar, QString::number(i)), "g");
    bar.AddAction(MakeAction(&bar, "single"), "h");
    bar.show();
    QWidget* panel = bar.GroupPanel("g");
    const QPoint P = panel->geometry().translated(bar.ContentWidget()->pos()).topLeft();
    const QList<QRect> rects = bar.ButtonSeparatorRects();
    ASSERT_EQ(rects.size(), 2); // the single-button group has none
    for (int i = 0; i < 2; ++i) {
        const QRect B = buttons[i]->geometry();
        EXPECT_EQ(rects[i], QRect(P.x() + B.right() + 1, P.y() + B.top() + 4, 1, 28));
    }

    // The picture: bars in separator grey, group backgrounds, border lines round each group.
    const QImage image = Grab(bar);
    EXPECT_EQ(image.pixel(rects[0].left(), rects[0].center().y()), qRgb(200, 200, 200));
    const QRect panelRect(P, panel->size());
    EXPECT_EQ(image.pixel(panelRect.left() + 3, panelRect.top() + 3), qRgb(240, 240, 240));
    EXPECT_EQ(image.pixel(panelRect.left(), panelRect.center().y()), qRgb(160, 160, 160));
    EXPECT_EQ(image.pixel(panelRect.right(), panelRect.center().y()), qRgb(160, 160, 160));

    ToolBar vertical(&host, Qt::LeftToolBarArea);
    for (int i = 0; i < 2; ++i)
        vertical.AddAction(MakeAction(&vertical, QString::number(i)));
    ASSERT_EQ(vertical.ButtonSeparatorRects().size(), 1);
    EXPECT_EQ(vertical.ButtonSeparatorRects()[0].size(), QSize(36 - 8, 1));

    bar.SetBorder(0, Qt::black, true);
    EXPECT_EQ(Grab(bar).pixel(panelRect.left(), panelRect.center().y()), qRgb(240, 240, 240));
}

TEST_F(Bars, GridSeparatorsAndGroupSeparators)
{
    ToolBar bar(2, true, &host, Qt::TopToolBarArea);
    QList<ToolButton*> buttons;
    for (int i = 0; i < 4; ++i)
        buttons << bar.AddAction(MakeAction(&bar, QString::number(i)));
    const QList<QRect> rects = bar.ButtonSeparatorRects();
    ASSERT_EQ(rects.size(), 4);
    EXPECT_EQ(rects[0].width(), 1);  // right of 0
    EXPECT_EQ(rects[1].height(), 1); // below 0
    EXPECT_EQ(rects[2].height(), 1); // below 1
    EXPECT_EQ(rects[3].width(), 1);  // right of 2

    bar.RemoveSeparator(-1);
    bar.RemoveSeparator(0);
    EXPECT_EQ(bar.SeparatorCount(), 0);
    bar.AddSeparator();
    EXPECT_EQ(bar.SeparatorCount(), 1);
    bar.RemoveSeparator(0);
    EXPECT_EQ(bar.SeparatorCount(), 0);
}

TEST_F(Bars, DerivedBarsAndCopiedParameters)
{
    ToolBar source(&host, Qt::TopToolBarArea);
    source.SetTooltipGroup("src");
    source.SetButtonSize(QSize(40, 40));
    EXPECT_EQ(ToolBar::CreateMainToolBarButtonMenu(&host, nullptr, QSize(), QSize(), false, 0), nullptr);
    EXPECT_EQ(ToolBar::CreateActionPanelToolBar(&host, &host, false, 0), nullptr);

    ToolBar* inherited = ToolBar::CreateMainToolBarButtonMenu(&host, &source, QSize(-1, -1), QSize(-1, -1), false, 0);
    EXPECT_EQ(inherited->IconSize(), QSize(24, 24));
    EXPECT_EQ(inherited->ButtonSize(), QSize(40, 40));
    EXPECT_EQ(inherited->GetTooltipGroupName(), "src");
    ToolBar* own = ToolBar::CreateMainToolBarButtonMenu(&host, &source, QSize(20, 20), QSize(28, 28), true, 3);
    EXPECT_EQ(own->IconSize(), QSize(20, 20));
    EXPECT_EQ(own->ButtonSize(), QSize(28, 28));
    EXPECT_TRUE(own->IsGridLayout());

    ToolBar target(2, true, &host, Qt::LeftToolBarArea);
    target.SetTooltipGroup("mine");
    target.SetOffset(QPoint(7, 8));
    target.CopyAllParametersFrom(&source);
    EXPECT_EQ(target.GetTooltipGroupName(), "mine");
    EXPECT_EQ(target.Offset(), QPoint(7, 8));
    EXPECT_TRUE(target.IsGridLayout());
    EXPECT_EQ(target.ButtonSize(), QSize(40, 40));

    // Tooltip groups are read when a button is made.
    ToolButton* early = source.AddAction(MakeAction(&source, "early"));
    source.SetTooltipGroup("later");
    ToolButton* late = source.AddAction(MakeAction(&source, "late"));
    ASSERT_NE(early->GetTooltipObject(), nullptr);
    EXPECT_EQ(early->GetTooltipObject()->Group(), "src");
    EXPECT_EQ(late->GetTooltipObject()->Group(), "later");
}
