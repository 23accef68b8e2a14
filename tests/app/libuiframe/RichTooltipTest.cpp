#include "app/libuiframe/infodialog.h"
#include "app/libuiframe/tooltipex.h"
#include "app/libuiframe/tooltipexfactory.h"
#include "app/libuiframe/tooltipforms_p.h"
#include "app/libuiframe/tooltipobject.h"

#include "UiTestApp.h"

#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::UI;

namespace {

TooltipExFactory& Factory() { return *TooltipExFactory::GetInstance(); }

ATooltipEx* ThreePages(QWidget* parent, ATooltipEx::EWidgetExVisibility mode, bool keep = true)
{
    ATooltipEx* tip = Factory().CreateExtendedTooltip(parent, "Title", "Content", QString("page zero"), keep, 300,
                                                      mode, TooltipExFactory::TooltipExClass);
    int index = -1;
    Factory().AddStaticPage(tip, QString("page one"), QString("one"), index);
    Factory().AddStaticPage(tip, QString("page two"), QString("shared"), index);
    return tip;
}

} // namespace

TEST(RichTooltip, PagesRotateOnEveryShow)
{
    QWidget parent;
    parent.show();
    ATooltipEx* tip = ThreePages(&parent, ATooltipEx::EXTENDED_VISIBLE);
    QStackedWidget* pages = tip->AdvancedWidgets();
    ASSERT_EQ(pages->count(), 3);
    QList<int> seen;
    for (int i = 0; i < 4; ++i) {
        tip->show();
        seen << pages->currentIndex();
        tip->hide();
    }
    EXPECT_EQ(seen, (QList<int>{1, 2, 0, 1}));

    ATooltipEx* single = Factory().CreateExtendedTooltip(&parent, "t", "c", QString("only"), true, 300,
                                                         ATooltipEx::EXTENDED_VISIBLE, TooltipExFactory::TooltipExClass);
    single->show();
    EXPECT_EQ(single->AdvancedWidgets()->currentIndex(), 0);
}

TEST(RichTooltip, VisibilityModesAndWidths)
{
    QWidget parent;
    parent.show();
    auto* hidden = static_cast<TooltipEx*>(ThreePages(&parent, ATooltipEx::EXTENDED_HIDDEN, false));
    hidden->show();
    EXPECT_FALSE(hidden->IsAdvancedWidgetVisible());
    EXPECT_EQ(hidden->width(), hidden->CollapsedWidth());
    QTest::mouseClick(hidden, Qt::LeftButton);
    EXPECT_TRUE(hidden->IsAdvancedWidgetVisible());
    EXPECT_EQ(hidden->width(), 300);
    QTest::mouseClick(hidden, Qt::LeftButton);
    EXPECT_FALSE(hidden->IsAdvancedWidgetVisible());
    QMouseEvent move(QEvent::MouseMove, QPoint(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(hidden->Form()->info_label, &move);
    EXPECT_TRUE(hidden->IsAdvancedWidgetVisible());
    hidden->hide();
    EXPECT_FALSE(hidden->Form()->widget->isVisibleTo(hidden));

    ATooltipEx* always = ThreePages(&parent, ATooltipEx::EXTENDED_ALWAYS_VISIBLE);
    always->show();
    QTest::mouseClick(always, Qt::LeftButton);
    EXPECT_TRUE(always->IsAdvancedWidgetVisible());
    EXPECT_EQ(always->width(), 300); // keep flag: always the expanded width

    // Text pages get Arial 12 px and their wrapped bounds.
    QWidget* page = always->AdvancedWidgets()->widget(1);
    EXPECT_EQ(page->font().pixelSize(), 12);
    EXPECT_EQ(page->width(), 300 - 18);
    EXPECT_EQ(page->maximumSize(), ATooltipEx::FindTextLabelSize(page, 300 - 18));
    EXPECT_EQ(ATooltipEx::FindTextLabelSize(&parent, 100), QSize(0, 0));
}

TEST(RichTooltip, KeywordsIndexesAndKeys)
{
    QWidget parent;
    ATooltipEx* tip = ThreePages(&parent, ATooltipEx::EXTENDED_VISIBLE);
    int index = -1;
    Factory().AddStaticPage(tip, QString("page three"), QString("shared"), index);
    EXPECT_EQ(index, 3);
    TooltipObject object("k", &parent);
    tip->ConnectTo(&object);
    object.SetTooltipKeyword("shared");
    EXPECT_EQ(tip->AdvancedWidgets()->currentIndex(), 2); // the lower index
    object.SetTooltipKeyword("SHARED");
    EXPECT_EQ(tip->AdvancedWidgets()->currentIndex(), 2);
    object.SetTooltipIndex(1);
    EXPECT_EQ(tip->AdvancedWidgets()->currentIndex(), 1);
    tip->OnIndexChanged(5);
    EXPECT_EQ(tip->AdvancedWidgets()->currentIndex(), 1);
    tip->DisconnectFrom(&object);
    object.SetTooltipIndex(0);
    EXPECT_EQ(tip->AdvancedWidgets()->currentIndex(), 1);

    const int width = tip->ExpandedWidth();
    tip->SetMaxWidthForAllAdvancedWidgets(0);
    EXPECT_EQ(tip->ExpandedWidth(), width);

    // F1 stops at the tooltip; other keys reach the parent.
    struct KeyCatcher : QObject
    {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            keys += e->type() == QEvent::KeyRelease;
            return false;
        }
    } catcher;
    parent.installEventFilter(&catcher);
    QKeyEvent f1(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(tip, &f1);
    EXPECT_EQ(catcher.keys, 0);
    QKeyEvent other(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(tip, &other);
    EXPECT_EQ(catcher.keys, 1);
}

TEST(RichTooltip, FactoryClassesAndPictures)
{
    QWidget parent;
    EXPECT_EQ(Factory().CreateExtendedTooltip(&parent, "t", "c", QString("x"), true, 300, ATooltipEx::EXTENDED_VISIBLE,
                                              "tooltipex"),
              nullptr);
    int index = 7;
    ATooltipEx* bare = Factory().CreateExtendedTooltip(&parent, "t", "c", static_cast<QWidget*>(nullptr), true, 300,
                                                       ATooltipEx::EXTENDED_HIDDEN, TooltipExFactory::TooltipExClass);
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(Factory().AddStaticPage(bare, QString("text"), QString(), index));
    EXPECT_EQ(index, 7);

    QTemporaryDir dir;
    const QString picture = dir.filePath("wide.png");
    QPixmap pixmap(800, 400);
    pixmap.fill(Qt::blue);
    ASSERT_TRUE(pixmap.save(picture));
    ATooltipEx* pictured = Factory().CreateExtendedTooltip(&parent, "t", "c", picture, QSize(800, 400), true, 318,
                                                           ATooltipEx::EXTENDED_VISIBLE,
                                                           TooltipExFactory::TooltipExClass);
    EXPECT_EQ(pictured->AdvancedWidgets()->widget(0)->size(), QSize(300, 150));
    const QString small = dir.filePath("small.png");
    QPixmap(100, 50).save(small);
    Factory().AddStaticPage(pictured, small, QSize(100, 50), QString(), index);
    EXPECT_EQ(pictured->AdvancedWidgets()->widget(index)->size(), QSize(100, 50));
    auto* scaled = qobject_cast<QLabel*>(Factory().CreateWidgetFromPicture(dir.filePath("wide.png"), QSize(50, 50)));
    EXPECT_EQ(scaled->pixmap()->size(), QSize(50, 25));
    delete scaled;

    auto* info = qobject_cast<InfoDialog*>(Factory().CreateExtendedTooltip(
        &parent, "t", "c", QString("info page"), false, 300, ATooltipEx::EXTENDED_HIDDEN,
        TooltipExFactory::InfoDialogClass));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Mode(), ATooltipEx::EXTENDED_ALWAYS_VISIBLE);
    EXPECT_EQ(info->AdvancedWidgets()->widget(0)->width(), 278);
    QSignalSpy visibility(info, &InfoDialog::VisibilityChanged);
    parent.show();
    info->show();
    QTest::mouseClick(info->Form()->close_button, Qt::LeftButton);
    EXPECT_FALSE(info->isVisible());
    ASSERT_EQ(visibility.count(), 2);
    EXPECT_FALSE(visibility.at(1).at(0).toBool());
}
