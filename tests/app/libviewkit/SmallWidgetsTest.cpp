#include "app/libviewkit/imagecover.h"
#include "app/libviewkit/lockablewidget.h"
#include "app/libviewkit/namedstate.h"
#include "app/libviewkit/thumbnaillistview.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStateMachine>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

QStringList messages;

void Collect(QtMsgType, const QMessageLogContext&, const QString& text)
{
    messages << text;
}

class ClickCounter : public LockableWidget
{
public:
    using LockableWidget::LockableWidget;
    int presses = 0, paints = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

TEST(NamedState, PathsAndMessages)
{
    QStateMachine machine;
    auto* plain = new QState(&machine);
    auto* menu = new NamedState(QStringLiteral("Menu"), &machine);
    auto* item = new NamedState(QStringLiteral("Item"), menu);
    auto* hover = new NamedState(QStringLiteral("Hover"), QStringLiteral("ring"), item);
    auto* lone = new NamedState(QStringLiteral("Lone"), plain);
    auto* parent = new NamedState(QStringLiteral("Parent"), plain);
    auto* child = new NamedState(QStringLiteral("Child"), parent);
    EXPECT_EQ(hover->StatePath(), QStringLiteral("Menu->Item->Hover"));
    EXPECT_EQ(lone->StatePath(), QStringLiteral("Lone"));
    EXPECT_EQ(child->StatePath(), QStringLiteral("Parent->Child"));

    menu->setInitialState(item);
    item->setInitialState(hover);
    machine.setInitialState(menu);
    messages.clear();
    // The toolkit's debug messages are off unless asked for.
    QLoggingCategory::setFilterRules(QStringLiteral("veskaro.toolkit.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(Collect);
    QSignalSpy entered(hover, &QState::entered);
    machine.start();
    const bool ok = entered.wait(2000) || entered.count() > 0;
    machine.stop();
    QSignalSpy stopped(&machine, &QStateMachine::stopped);
    stopped.wait(2000);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    ASSERT_TRUE(ok);
    EXPECT_TRUE(messages.contains(QStringLiteral("\"ring\" Entering state: \"Menu->Item->Hover\"")))
        << messages.join('\n').toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("\"\" Entering state: \"Menu\"")));
}

TEST(LockableWidget, LockPassesToChildrenAndSwallowsEvents)
{
    ClickCounter root;
    auto* child = new ClickCounter(&root);
    auto* grandChild = new ClickCounter(child);
    ClickCounter orphan;
    root.resize(100, 100);
    root.show();
    root.OnLocked();
    EXPECT_TRUE(child->IsLocked());
    EXPECT_TRUE(grandChild->IsLocked());
    EXPECT_FALSE(orphan.IsLocked());
    QTest::mouseClick(&root, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    const int paints = root.paints;
    root.repaint();
    EXPECT_EQ(root.presses, 0);
    EXPECT_EQ(root.paints, paints);
    root.OnUnlocked();
    EXPECT_FALSE(grandChild->IsLocked());
    EXPECT_EQ(root.presses, 0); // swallowed events are not replayed
    QTest::mouseClick(&root, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(root.presses, 1);
}

TEST(ImageCover, TitleAndPictureReference)
{
    ImageCover cover;
    EXPECT_EQ(cover.GetWindowTitle(), QStringLiteral("image cover"));
    EXPECT_EQ(cover.Image(), nullptr);
    EXPECT_EQ(cover.graphicsEffect(), nullptr);
    QPixmap first(4, 4), second(8, 8);
    cover.SetImage(first);
    cover.SetImage(second);
    EXPECT_EQ(cover.Image(), &second);
}

TEST(ThumbnailListView, HoverIndexAndSignals)
{
    ThumbnailListView view;
    EXPECT_EQ(view.viewMode(), QListView::IconMode);
    bool hovered = true;
    QModelIndex index;
    EXPECT_FALSE(view.FindHoveredModelIndex(hovered, index));
    QStandardItemModel model;
    view.setModel(&model);
    EXPECT_FALSE(view.FindHoveredModelIndex(hovered, index));
    EXPECT_TRUE(hovered);
    for (int i = 0; i < 6; ++i)
        model.appendRow(new QStandardItem(QString::number(i)));
    view.setGridSize(QSize(40, 40));
    QSignalSpy resized(&view, &ThumbnailListView::ViewResized);
    QSignalSpy fake(&view, &ThumbnailListView::FakeMouseMove);
    QSignalSpy unhighlight(&view, &ThumbnailListView::Unhighlight);
    view.move(100, 100);
    view.resize(200, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_GE(resized.count(), 1);

    QCursor::setPos(700, 580); // outside the view
    EXPECT_FALSE(view.GetModelIndexAtCursor().isValid());
    EXPECT_TRUE(view.FindHoveredModelIndex(hovered, index));
    EXPECT_FALSE(hovered);
    EXPECT_EQ(index, model.index(0, 0));

    const QRect first = view.visualRect(model.index(0, 0));
    QCursor::setPos(view.viewport()->mapToGlobal(first.center()));
    fake.clear();
    view.viewport()->repaint();
    view.viewport()->repaint();
    EXPECT_EQ(fake.count(), 1);
    EXPECT_TRUE(view.FindHoveredModelIndex(hovered, index));
    EXPECT_TRUE(hovered);
    EXPECT_EQ(index.row(), view.indexAt(view.mapFromGlobal(QCursor::pos())).row());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(unhighlight.count(), 1);
}
