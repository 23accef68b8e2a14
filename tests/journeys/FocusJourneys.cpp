// Menus and the keyboard while the canvas takes a pointer's entry late: the open menu keeps the
// keyboard (without a window manager nothing gives it back once taken away, and the program
// left inactive shuts its menu on its own).
#include "JourneyFixture.h"

using namespace journey;

TEST_F(Journey, MenuKeepsTheKeysAsTheCanvasTakesALateEntry)
{
    app = std::make_unique<Application>();
    sample = app->CopySample();
    app->SetEnvironment(QStringLiteral("VESKARO_LATE_CANVAS_ENTRY"), QStringLiteral("1"));
    ASSERT_TRUE(app->Start({sample})) << "veskaro did not start";
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "), 120000)) << app->Report().toStdString();
    const auto shown = Window();
    ASSERT_TRUE(shown);
    const QRect main = MainRect(*shown);
    const QSize screen = x.Size();
    x.MoveTo(QPoint((main.right() + screen.width()) / 2, (main.bottom() + screen.height()) / 2));

    ASSERT_TRUE(OpenMenu(QStringLiteral("File")));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Canvas entry replayed, the keyboard "))) << app->Report().toStdString();
    EXPECT_TRUE(app->Log().join(QLatin1Char('\n')).contains(QStringLiteral("Canvas entry replayed, the keyboard held")))
        << "the open menu lost the keyboard; " << MenusNow();
    ASSERT_TRUE(ClickItem(QStringLiteral("Open"), QStringLiteral("QMenu")));
    EXPECT_TRUE(Until([](const Tree& tree) { return tree.Shown(QStringLiteral("fileNameEdit")) != nullptr; }))
        << "no file dialog" << app->Report().toStdString();
}
