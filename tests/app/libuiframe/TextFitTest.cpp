// Texts that fit their widgets: free widgets widen to their text, fixed ones elide it and show
// the whole text as their tool tip, again whenever the panel is shown after its texts changed.
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiframe/textfit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace UI = Quarvel::Halvestra::UI;

namespace {

int TextWidth(const QWidget* widget, const QString& text)
{
    return QFontMetrics(widget->font()).horizontalAdvance(text);
}

TEST(TextFit, FreeWidgetsWidenFixedOnesElideWithTheWholeTextAsTooltip)
{
    QWidget panel;
    panel.setStyleSheet(QStringLiteral("QLabel { font-size: 18px; }"));
    auto* column = new QVBoxLayout(&panel);
    auto* free = new QLabel(QStringLiteral("Target face uniformity:"), &panel);
    free->setMaximumWidth(400);
    auto* fixed = new QLabel(QStringLiteral("Strength:"), &panel);
    fixed->setFixedSize(30, 16);
    auto* titled = new QLabel(QStringLiteral("Brush tip:"), &panel);
    titled->setFixedWidth(20);
    titled->setToolTip(QStringLiteral("Shape of the brush"));
    auto* rich = new QLabel(QStringLiteral("<html><body><p>Select on each side to create a bridge</p></body></html>"), &panel);
    rich->setFixedWidth(60);
    auto* check = new QCheckBox(QStringLiteral("Keep the original boundary"), &panel);
    auto* slider = new QSlider(Qt::Horizontal, &panel);
    slider->setMaximumHeight(400);
    auto* row = new QHBoxLayout;
    row->addWidget(free);
    row->addWidget(check);
    for (QWidget* w : {static_cast<QWidget*>(fixed), static_cast<QWidget*>(titled), static_cast<QWidget*>(rich), static_cast<QWidget*>(slider)})
        column->addWidget(w);
    column->addLayout(row);

    UI::TextFit::Install(&panel);
    panel.show();
    panel.adjustSize();
    QApplication::processEvents();

    // The style sheet's font, not the application's, is the one measured.
    EXPECT_GE(free->contentsRect().width(), TextWidth(free, free->text()));
    EXPECT_GT(TextWidth(free, free->text()), QFontMetrics(QApplication::font()).horizontalAdvance(free->text()));
    EXPECT_GE(check->width(), check->sizeHint().width());
    EXPECT_EQ(free->text(), QStringLiteral("Target face uniformity:"));

    const struct
    {
        QLabel* label;
        const char* whole;
        const char* tooltip;
    } elided[] = {
        {fixed, "Strength:", "Strength:"},
        {titled, "Brush tip:", "Shape of the brush"}, // a tool tip of its own stays
        {rich, "Select on each side to create a bridge", "Select on each side to create a bridge"},
    };
    for (const auto& e : elided) {
        const QString text = e.label->text();
        EXPECT_TRUE(text.endsWith(QChar(0x2026))) << e.whole << ": " << text.toStdString();
        EXPECT_LE(TextWidth(e.label, text), e.label->width()) << e.whole;
        EXPECT_EQ(e.label->toolTip(), QString::fromUtf8(e.tooltip)) << e.whole;
    }

    // A slider squeezed to nothing gets the height it draws in.
    EXPECT_GE(slider->minimumHeight(), slider->minimumSizeHint().height());

    // New texts are fitted when the panel shows again; a short one is shown whole, without the
    // tool tip that stood for the elided one.
    panel.hide();
    fixed->setText(QStringLiteral("S"));
    free->setText(QStringLiteral("Target face uniformity over the model:"));
    panel.show();
    panel.adjustSize();
    QApplication::processEvents();
    EXPECT_EQ(fixed->text(), QStringLiteral("S"));
    EXPECT_TRUE(fixed->toolTip().isEmpty());
    EXPECT_GE(free->contentsRect().width(), TextWidth(free, free->text()));
    // Fitting again leaves an elided text as it is.
    const QString shown = titled->text();
    UI::TextFit::Apply(&panel);
    EXPECT_EQ(titled->text(), shown);
    EXPECT_EQ(titled->toolTip(), QStringLiteral("Shape of the brush"));
}

TEST(TextFit, FlyoutsOfTheToolkitFitTheTextsTheyShow)
{
    QWidget host;
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    auto* fixed = new QLabel(QStringLiteral("Strength:"), content);
    fixed->setFixedSize(20, 16);
    auto* free = new QLabel(QStringLiteral("Target face count:"), content);
    free->setMaximumWidth(1000);
    layout->addWidget(fixed);
    layout->addWidget(free);
    UI::FlyoutBase* flyout =
        UI::QtViewKit::Instance()->CreateFlyout(QStringLiteral("Sculpt"), content, nullptr, true, false, true, false, &host);
    ASSERT_NE(flyout, nullptr);
    // A text given after the flyout was made is fitted when it shows.
    free->setText(QStringLiteral("Target face count, in thousands:"));
    host.show();
    flyout->show();
    QApplication::processEvents();
    EXPECT_TRUE(fixed->text().endsWith(QChar(0x2026))) << fixed->text().toStdString();
    EXPECT_EQ(fixed->toolTip(), QStringLiteral("Strength:"));
    EXPECT_GE(free->minimumWidth(), TextWidth(free, free->text()));
}

} // namespace
