// The dialog widget: labelled fields in a form dialog, replacing a foreign dialog, the drag in
// the screen plane through the router, and the modal dialog opened at the cursor by a double
// click (closed by a timer here).
#include "ManipFixture.h"

#include "app/libmanipkit/DialogWidget.h"

#include <QFormLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

using namespace ManipTest;

namespace {

// Closes the next modal dialog as soon as its event loop runs, noting where it stood.
struct Closer : QObject {
    QPoint seenAt;
    bool closed = false;
    void arm(QDialog* dialog)
    {
        QTimer::singleShot(0, this, [this, dialog] {
            seenAt = dialog->pos();
            closed = dialog->isVisible();
            dialog->reject();
        });
    }
};

} // namespace

TEST(DialogWidgetFields, RowsValuesAndSignals)
{
    UW::DialogWidget w(nullptr, Zenthor::Graphics::GlowWidgets);
    QSignalSpy changed(&w, SIGNAL(widgetFieldChanged(QString, QString)));
    EXPECT_EQ(w.getField("X"), QString()) << "no dialog yet";
    w.setField("X", "1.5");
    w.setField("X", "2.5");
    w.setField("Name", "pin");
    auto* form = dynamic_cast<UW::WidgetDialog*>(w.getDialog());
    ASSERT_NE(form, nullptr);
    auto* layout = qobject_cast<QFormLayout*>(form->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->rowCount(), 3) << "one row per call";
    EXPECT_EQ(w.getField("X"), "2.5");
    EXPECT_EQ(w.getField("Name"), "pin");
    EXPECT_EQ(w.getField("never"), QString());
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.at(1).at(0).toString(), "X");
    EXPECT_EQ(changed.at(1).at(1).toString(), "2.5");

    w.setSilenced(true);
    w.setField("Y", "7");
    EXPECT_EQ(w.getField("Y"), "7");
    EXPECT_EQ(changed.count(), 3);

    form->showVisualDialog(true);
    EXPECT_TRUE(form->isVisible());
    form->showInteractiveDialog(false);
    EXPECT_FALSE(form->isVisible());
}

TEST(DialogWidgetFields, AForeignDialogIsReplacedAndDeleted)
{
    UW::DialogWidget w(nullptr, Zenthor::Graphics::GlowWidgets);
    QPointer<QDialog> plain(new QDialog);
    w.attachDialog(plain);
    w.attachDialog(plain);
    EXPECT_FALSE(plain.isNull()) << "attaching the same dialog again keeps it";
    EXPECT_EQ(w.getField("X"), QString());
    w.setField("X", "3");
    EXPECT_TRUE(plain.isNull());
    QPointer<QDialog> form(w.getDialog());
    EXPECT_NE(dynamic_cast<UW::WidgetDialog*>(form.data()), nullptr);
    w.attachDialog(nullptr);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(w.getDialog(), nullptr);
}

TEST_F(ManipScene, DialogWidgetDragsOnlyWithTheLeftButton)
{
    UW::DialogWidget w(router.get(), Zenthor::Graphics::GlowWidgets);
    w.init();
    ASSERT_EQ(w.getGraphicsNodes().size(), 1u);
    sync();
    const QPointF on = pixel(vec3(0, 0, 0));
    QMouseEvent hover = event(QEvent::MouseMove, on + QPointF(40, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(UW::IWidget3D::isIdentity(w.mouseMove(UW::Widget3DMouseEvent(&hover)))) << "no press yet";

    // A press with the right button is kept, but the move without the left button is no drag.
    ASSERT_TRUE(press(on, Qt::RightButton));
    move(on + QPointF(40, 0), Qt::RightButton);
    expectNear(w.getPosition(), vec3(0, 0, 0), 1e-6f);
    release(on + QPointF(40, 0), Qt::RightButton);

    sync();
    ASSERT_TRUE(press(on));
    move(pixel(vec3(0.5f, -0.25f, 0)), Qt::LeftButton);
    expectNear(w.getPosition(), vec3(0.5f, -0.25f, 0), 0.02f); // rays go through whole pixels
    expectNear(w.getGraphicsNodes()[0]->getPosition(), w.getPosition(), 1e-5f);
    QMouseEvent up = event(QEvent::MouseButtonRelease, on, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(UW::IWidget3D::isIdentity(w.mouseUp(UW::Widget3DMouseEvent(&up))));
}

TEST_F(ManipScene, DoubleClickOpensTheDialogAtTheCursor)
{
    UW::DialogWidget w(router.get(), Zenthor::Graphics::GlowWidgets);
    w.init();
    sync();
    QSignalSpy opened(&w, SIGNAL(widgetDialogOpened()));
    const QPointF on = pixel(vec3(0, 0, 0));
    EXPECT_TRUE(doubleClick(on)) << "without a dialog nothing opens";
    EXPECT_EQ(opened.count(), 0);

    w.setField("Easting", "12.0");
    Closer closer;
    for (bool silenced : {false, true}) {
        w.setSilenced(silenced);
        closer.arm(w.getDialog());
        EXPECT_TRUE(doubleClick(on));
        EXPECT_TRUE(closer.closed) << "ran modally";
        EXPECT_EQ(closer.seenAt, on.toPoint());
    }
    EXPECT_EQ(opened.count(), 1) << "the silenced widget opens its dialog without the signal";
    closer.closed = false;
    EXPECT_TRUE(doubleClick(on, Qt::RightButton));
    EXPECT_FALSE(closer.closed);
}
