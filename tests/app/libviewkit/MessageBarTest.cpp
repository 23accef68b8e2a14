#include "app/libviewkit/messagebar.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using namespace Quarvel::Halvestra::UI;

namespace {

QWidget* Block(QSize size)
{
    auto* w = new QWidget;
    w->resize(size);
    return w;
}

void Send(QWidget* w, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(w, &event);
}

} // namespace

TEST(MessageBar, BackColourFollowsTextsNotControls)
{
    MessageBar bar;
    EXPECT_EQ(bar.CurrentBackColor(), QColor(74, 74, 74, 255));
    bar.SetControl(Block(QSize(50, 20)));
    EXPECT_EQ(bar.CurrentBackColor(), QColor(74, 74, 74, 255));
    bar.SetControl(nullptr);
    ASSERT_NE(bar.Control(), nullptr);

    bar.SetSimpleText(QStringLiteral("Title"), QStringLiteral("Message"), MessageBarEventNormal, true);
    EXPECT_EQ(bar.Control(), nullptr);
    ASSERT_EQ(bar.TextLabels().size(), 2);
    EXPECT_EQ(bar.TextLabels()[1]->text(), QStringLiteral("Message"));
    EXPECT_EQ(bar.CurrentBackColor(), QColor(255, 255, 255, 150));
    // An empty single text changes nothing.
    bar.SetSimpleText(QString(), MessageBarEventNormal, true);
    EXPECT_EQ(bar.TextLabels().size(), 2);
}

TEST(MessageBar, IndicesPastTheStoredEntriesThrow)
{
    MessageBar bar;
    try {
        bar.SetSimpleText(2, QStringLiteral("third"), MessageBarEventNormal, false);
        FAIL() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "index of the message is out of range.");
    }
    // The labels up to that index exist and the normal text is already shown.
    ASSERT_EQ(bar.TextLabels().size(), 3);
    EXPECT_EQ(bar.TextLabels()[2]->text(), QStringLiteral("third"));

    const QFont font(QStringLiteral("Arial"));
    EXPECT_NO_THROW(bar.SetSimpleTextFont(2, font, MessageBarEventNormal));
    EXPECT_NO_THROW(bar.SetSimpleTextColor(2, Qt::red, MessageBarEventHovered));
    for (int index : {4, -1}) {
        try {
            bar.SetSimpleTextColor(index, Qt::red, MessageBarEventNormal);
            FAIL() << "no throw";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "index is out of the range of the message bar text.");
        }
    }
    EXPECT_THROW(bar.SetSimpleTextFont(5, font, MessageBarEventNormal), std::runtime_error);
}

TEST(MessageBar, HoverSwapsTextsAndColours)
{
    for (bool hover : {true, false}) {
        SCOPED_TRACE(hover);
        MessageBar bar;
        bar.SetEnableHover(hover);
        bar.SetSimpleText(QStringLiteral("normal"), MessageBarEventNormal, false);
        bar.SetSimpleText(QStringLiteral("hovered"), MessageBarEventHovered, false);
        QLabel* label = bar.TextLabels().at(0);
        EXPECT_EQ(label->text(), QStringLiteral("normal"));
        Send(&bar, QEvent::Enter);
        EXPECT_EQ(label->text(), hover ? QStringLiteral("hovered") : QStringLiteral("normal"));
        EXPECT_EQ(bar.CurrentBackColor(), hover ? QColor(149, 196, 228) : QColor(255, 255, 255, 150));
        EXPECT_EQ(label->palette().color(label->foregroundRole()),
                  hover ? QColor(255, 255, 255) : QColor(74, 74, 74));
        Send(&bar, QEvent::Leave);
        EXPECT_EQ(label->text(), QStringLiteral("normal"));
        EXPECT_EQ(bar.CurrentBackColor(), QColor(255, 255, 255, 150));
    }
}

TEST(MessageBar, SizeRules)
{
    // Fixed width with and without the shadow band.
    for (bool shadow : {false, true}) {
        MessageBar bar;
        bar.SetShowShadow(shadow);
        bar.SetUseFixedWidth(true);
        bar.SetFixedWidth(350);
        bar.SetSimpleText(QStringLiteral("fixed"), MessageBarEventNormal, false);
        EXPECT_EQ(bar.width(), shadow ? 360 : 350);
        EXPECT_EQ(bar.FrameRect(), shadow ? QRect(5, 5, 350, bar.height() - 10) : QRect(0, 0, 350, bar.height()));
        EXPECT_EQ(bar.Card()->size(), bar.size());
    }

    // A fixed width beyond the maximum switches the maximum off at the next calculation.
    MessageBar capped;
    capped.SetUseMaxSize(true);
    capped.SetMaxSize(QSize(300, 50));
    capped.SetSimpleText(QStringLiteral("short"), MessageBarEventNormal, false);
    EXPECT_GE(capped.height(), 50 + 17 + 10);
    capped.SetUseFixedWidth(true);
    capped.SetFixedWidth(400);
    EXPECT_FALSE(capped.UseMaxSize());
    EXPECT_EQ(capped.width(), 410);

    // The minimum height counts for a control only.
    MessageBar text;
    text.SetUseMinSize(true);
    text.SetMinSize(QSize(200, 300));
    text.SetSimpleText(QStringLiteral("line"), MessageBarEventNormal, false);
    EXPECT_LT(text.height(), 300);
    EXPECT_EQ(text.width(), 200 + 80 + 10);
    MessageBar control;
    control.SetUseMinSize(true);
    control.SetControl(Block(QSize(100, 20)));
    EXPECT_EQ(control.size(), QSize(200 + 80 + 10, 40 + 17 + 10));
    control.SetUseMinSize(false);
    EXPECT_EQ(control.size(), QSize(110 + 80 + 10, 22 + 17 + 10));

    // Each pass starts from the width the previous one fixed.
    MessageBar again;
    again.SetSimpleText(QStringLiteral("grows a little each pass"), MessageBarEventNormal, false);
    const int w1 = again.TextLabels()[0]->width();
    again.RecalculateSize();
    EXPECT_EQ(again.TextLabels()[0]->width(), int(w1 * 1.1));
}

TEST(MessageBar, ShowingAndFading)
{
    MessageBar bar;
    bar.SetSimpleText(QStringLiteral("fade"), MessageBarEventNormal, false);
    bar.HideMe();
    bar.ShowMe(NotificationNoFade, 10, 10, 10);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_DOUBLE_EQ(bar.CardOpacity(), 1.0);
    bar.HideMe();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_DOUBLE_EQ(bar.CardOpacity(), 0.0);

    MessageBar other;
    other.ShowMe(ENotificationFadeOption(7), 10, 10, 10);
    EXPECT_TRUE(other.isVisible());
    EXPECT_DOUBLE_EQ(other.CardOpacity(), 1.0);

    // In, hold, out.
    bar.ShowMe(NotificationFadeInOut, 30, 400, 30);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.CardOpacity() == 1.0; }, 1000));
    // Faded in: the hold starts, and only its end fades the card out.
    const QTimer* hold = bar.findChild<QTimer*>(QStringLiteral("message_hold_timer"));
    ASSERT_NE(hold, nullptr);
    EXPECT_TRUE(hold->isActive());
    EXPECT_EQ(hold->interval(), 400);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.CardOpacity() == 0.0; }, 2000));
    EXPECT_TRUE(bar.isVisible());

    bar.FadeMeIn(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.CardOpacity() == 1.0; }, 1000));
    bar.FadeMeOut(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.CardOpacity() == 0.0; }, 1000));
}

TEST(MessageBar, PaintsTheCardAndTheFill)
{
    MessageBar bar;
    bar.SetSimpleText(QStringLiteral("picture"), MessageBarEventNormal, false);
    const QPixmap card = bar.Card()->pixmap(Qt::ReturnByValue);
    ASSERT_EQ(card.size(), bar.size());
    const QImage image = card.toImage();
    const int mid = image.height() / 2;
    EXPECT_EQ(image.pixelColor(image.width() / 2, mid), QColor(Qt::white));
    // Shadow rings darken the border band from the outside in; the outermost ring is clear.
    EXPECT_GE(image.pixelColor(0, mid).red(), 250);
    EXPECT_LT(image.pixelColor(3, mid).red(), image.pixelColor(1, mid).red());
    EXPECT_LT(image.pixelColor(1, mid).red(), image.pixelColor(0, mid).red());

    // The bar's own fill: the frame rectangle in the back colour, scaled by the card's opacity.
    bar.Card()->hide();
    bar.HideMe();
    QImage faded = bar.grab().toImage();
    EXPECT_EQ(faded.pixelColor(bar.width() / 2, mid).alpha(), 0);
    bar.ShowMe(NotificationNoFade, 0, 0, 0);
    QImage shown = bar.grab().toImage();
    EXPECT_EQ(shown.pixelColor(bar.width() / 2, mid).alpha(), 150);
    EXPECT_EQ(shown.pixelColor(2, mid).alpha(), 0);
}
