// The window's status texts over the HUD layer: a text or a widget shown while a job runs
// lies over the tool bars and panels the layer holds, at the bottom of the client area.
#include "veskarowindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

namespace Host = Quarvel::Halvestra::Tarnquist::Application::Host;
namespace UI = Quarvel::Halvestra::UI;

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "veskaro_status_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// A bar of one colour along the bottom of the layer, as the canvas's tool bar lies there.
QWidget* bottomBar(QWidget& layer, const QColor& colour)
{
    auto* bar = new QWidget(&layer);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, colour);
    bar->setPalette(palette);
    bar->setGeometry(0, layer.height() - 90, layer.width(), 90);
    bar->show();
    return bar;
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(StatusText, TextsAndWidgetsLieOverTheLayersBottomBar)
{
    App();
    Host::VeskaroWindow window;
    window.resize(640, 420);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* layer = window.HudLayer();
    ASSERT_NE(layer, nullptr);
    QTRY_VERIFY(layer->isVisible());
    const QColor blue(20, 60, 230);
    QWidget* bar = bottomBar(*layer, blue);

    struct Case {
        const char* what;
        bool widget;
    } cases[] = {{"text", false}, {"widget", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QLabel* custom = nullptr;
        if (c.widget) {
            custom = new QLabel(QStringLiteral("Exporting the model"));
            custom->setStyleSheet(QStringLiteral("background-color: rgb(250, 240, 10); padding: 8px;"));
            window.UpdateStatus(custom, UI::ENotificationFadeOption(1), 0, false, nullptr, nullptr);
        } else {
            window.UpdateStatus(QStringLiteral("Saving file..."), UI::ENotificationFadeOption(1), 0, false, nullptr,
                                nullptr);
        }
        QApplication::processEvents();
        // The status's place in the layer, found from what the layer draws: where the bar's
        // blue gives way near the bottom centre.
        const QImage picture = layer->grab().toImage();
        ASSERT_EQ(picture.size(), layer->size());
        const int x = layer->width() / 2;
        int covered = 0;
        QColor middle;
        for (int y = bar->y(); y < layer->height(); ++y)
            if (!near(picture.pixelColor(x, y), blue, 8)) {
                ++covered;
                if (covered == 8)
                    middle = picture.pixelColor(x, y);
            }
        EXPECT_GT(covered, 10) << "the status shows over the bar";
        if (c.widget) {
            EXPECT_TRUE(near(middle, QColor(250, 240, 10), 12)) << middle.name().toStdString();
        } else {
            // Dark behind its white text.
            EXPECT_LT(middle.value(), 110) << middle.name().toStdString();
        }
        window.UpdateStatus(QString(), UI::ENotificationFadeOption(0), 0, false, nullptr, nullptr);
        if (custom) {
            custom->hide();
            custom->deleteLater();
        }
        QApplication::processEvents();
    }
    // With the texts gone the bar shows again.
    const QImage after = layer->grab().toImage();
    EXPECT_TRUE(near(after.pixelColor(layer->width() / 2, layer->height() - 40), blue, 8));
}
