// The HUD layer on a real X server, once without and once with a compositing manager: clicks
// and keys are real X input (XTest), pictures are read back from the screen.
#include "app/libuiframe/arrowedwindow.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/overlayshape.h"

#include "UiTestApp.h"

#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>

using namespace Quarvel::Halvestra::UI;
using uiframe_test::WaitFor;

namespace {

// Input through the X server, as a user's: whatever window lies on top receives it.
class XInput
{
public:
    XInput() : display(XOpenDisplay(nullptr)) {}
    ~XInput()
    {
        if (display)
            XCloseDisplay(display);
    }
    bool ok() const { return display != nullptr; }
    void click(QPoint global)
    {
        XTestFakeMotionEvent(display, -1, global.x(), global.y(), 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
        XFlush(display);
    }
    void chord(KeySym modifier, KeySym key)
    {
        const KeyCode m = XKeysymToKeycode(display, modifier), k = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, m, True, 0);
        XTestFakeKeyEvent(display, k, True, 0);
        XTestFakeKeyEvent(display, k, False, 0);
        XTestFakeKeyEvent(display, m, False, 0);
        XFlush(display);
    }
    // Whether the server shows the widget's native window.
    bool viewable(QWidget& w)
    {
        XWindowAttributes attributes;
        return w.internalWinId() && XGetWindowAttributes(display, Window(w.internalWinId()), &attributes)
               && attributes.map_state == IsViewable;
    }

private:
    Display* display;
};

// A main window filled by one green button, with a red button on a layer widget that
// tracks the window's central widget, and Ctrl+O as a shortcut of the main window.
struct Scene
{
    MainWindow window;
    QPushButton* below = new QPushButton(QStringLiteral("below"));
    QPushButton* onLayer = nullptr;
    LayerWidget* overlay = nullptr;
    int belowClicks = 0, layerClicks = 0, shortcuts = 0;

    // `retyped`: the layer's window type set again after the window is shown, as the edit and
    // print workspaces do when they come in (Qt makes the native window anew).
    explicit Scene(bool retyped)
    {
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        below->setStyleSheet(QStringLiteral("background-color: rgb(40, 170, 60); border: none;"));
        window.setCentralWidget(below);
        QObject::connect(below, &QPushButton::clicked, [this] { ++belowClicks; });
        overlay = window.AddHudLayerWidget(*below);
        onLayer = new QPushButton(QStringLiteral("layer"), overlay);
        onLayer->setStyleSheet(QStringLiteral("background-color: rgb(210, 30, 30); border: none;"));
        onLayer->setGeometry(20, 20, 80, 40);
        QObject::connect(onLayer, &QPushButton::clicked, [this] { ++layerClicks; });
        auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+O")), &window);
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcuts; });
        window.setGeometry(60, 50, 400, 300);
        window.show();
        if (retyped) {
            Layer* layer = window.HudLayer();
            layer->setWindowFlags(Qt::WindowFlags((int(layer->windowFlags()) & ~0xff) | 0x0b));
            layer->show();
        }
    }
    Layer& layer() { return *window.HudLayer(); }
    QPoint global(QWidget& w, QPoint p) { return w.mapToGlobal(p); }
    QImage screen()
    {
        const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

bool Near(QRgb p, int r, int g, int b)
{
    return qAbs(qRed(p) - r) < 30 && qAbs(qGreen(p) - g) < 30 && qAbs(qBlue(p) - b) < 30;
}

class HudLayerX11 : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (runs under xvfb-run)";
        ASSERT_TRUE(input.ok());
        ASSERT_FALSE(X11CompositorRunning()) << "the test display starts without a compositing manager";
        if (GetParam()) {
            const QString program = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
            if (program.isEmpty()) {
                if (qgetenv("CI") == "true")
                    FAIL() << "xcompmgr is missing";
                GTEST_SKIP() << "xcompmgr is missing";
            }
            compositor = std::make_unique<QProcess>();
            compositor->start(program, QStringList());
            ASSERT_TRUE(compositor->waitForStarted());
            ASSERT_TRUE(WaitFor([] { return X11CompositorRunning(); }, 10000)) << "xcompmgr took no selection";
        }
    }
    void TearDown() override
    {
        if (compositor) {
            compositor->terminate();
            if (!compositor->waitForFinished(5000))
                compositor->kill();
            compositor->waitForFinished(5000);
            WaitFor([] { return !X11CompositorRunning(); }, 5000);
        }
    }
    XInput input;
    std::unique_ptr<QProcess> compositor;
};

} // namespace

TEST_P(HudLayerX11, ClicksOutsideLayerWidgetsReachTheWindowBelowAndThePictureShowsBoth)
{
    const bool composited = GetParam();
    EXPECT_EQ(DisplayBlendsTranslucentWindows(), composited);
    for (const bool retyped : {false, true}) {
        SCOPED_TRACE(retyped ? "window type set again" : "as made");
        Scene s(retyped);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.window));
        ASSERT_TRUE(WaitFor([&] { return s.layer().isVisible() && s.overlay->isVisible(); }));
        EXPECT_EQ(s.layer().Shape().Drawing(),
                  composited ? OverlayDrawing::PerPixelAlpha : OverlayDrawing::Opaque);
        ASSERT_TRUE(WaitFor([&] { return s.layer().Shape().Region() == QRegion(20, 20, 80, 40); }))
            << "the layer's shape is its one drawn button";

        // A click away from the layer's button reaches the window's own button.
        input.click(s.global(*s.below, QPoint(250, 200)));
        ASSERT_TRUE(WaitFor([&] { return s.belowClicks == 1; })) << "the click stayed on the layer";
        EXPECT_EQ(s.layerClicks, 0);

        // A click on it reaches the layer's button, and no further.
        input.click(s.global(*s.onLayer, QPoint(40, 20)));
        ASSERT_TRUE(WaitFor([&] { return s.layerClicks == 1; }));
        EXPECT_EQ(s.belowClicks, 1);

        // Keys still go to the main window after a click on the layer.
        input.chord(XK_Control_L, XK_o);
        EXPECT_TRUE(WaitFor([&] { return s.shortcuts == 1; })) << "Ctrl+O did not reach the main window";

        // The screen shows the window's green through the layer and the layer's red button.
        QImage picture;
        ASSERT_TRUE(WaitFor([&] {
            picture = s.screen();
            return Near(picture.pixel(250, 200), 40, 170, 60) && Near(picture.pixel(30, 30), 210, 30, 30);
        })) << "centre " << std::hex << picture.pixel(250, 200) << ", layer button " << picture.pixel(30, 30);

        // With the layer widget hidden the layer draws nothing and takes no click.
        s.overlay->hide();
        ASSERT_TRUE(WaitFor([&] { return s.layer().Shape().Region().isEmpty(); }));
        input.click(s.global(*s.below, QPoint(40, 40)));
        ASSERT_TRUE(WaitFor([&] { return s.belowClicks == 2; }));
        ASSERT_TRUE(WaitFor([&] { return Near(s.screen().pixel(30, 30), 40, 170, 60); }));
        // The next scene starts on a screen that no longer shows this one's windows.
        s.window.hide();
        ASSERT_TRUE(WaitFor([&] { return !input.viewable(s.window) && !input.viewable(s.layer()); }));
    }
}

TEST_P(HudLayerX11, AWidgetShownOnTheLayerAfterItIsOnTheScreenIsDrawnThere)
{
    // As a context menu opens over the canvas: the layer is mapped already, and its shape grows
    // after the widget has painted. The canvas below has a native window of its own (its GL
    // surface), and the widget was made in the main window before it moved to the layer, as
    // the workspaces' title-bar controls are.
    Scene s(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.window));
    ASSERT_TRUE(WaitFor([&] { return s.layer().Shape().Region() == QRegion(20, 20, 80, 40); }));
    ASSERT_TRUE(WaitFor([&] { return Near(s.screen().pixel(30, 30), 210, 30, 30); }));
    s.below->winId();
    auto* late = new QPushButton(QStringLiteral("late"), &s.window);
    late->setStyleSheet(QStringLiteral("background-color: rgb(30, 30, 200); border: none;"));
    late->setParent(s.overlay);
    late->setGeometry(200, 150, 80, 40);
    late->show();
    EXPECT_FALSE(late->internalWinId()) << "a widget on the layer has a native window of its own";
    EXPECT_FALSE(s.overlay->internalWinId());
    ASSERT_TRUE(WaitFor([&] { return s.layer().Shape().Region().contains(QRect(200, 150, 80, 40)); }));
    QImage picture;
    EXPECT_TRUE(WaitFor([&] {
        picture = s.screen();
        return Near(picture.pixel(206, 156), 30, 30, 200);
    })) << "the widget shown later is not drawn: " << std::hex << picture.pixel(206, 156);
    // And it goes from the screen when it is hidden.
    late->hide();
    EXPECT_TRUE(WaitFor([&] {
        picture = s.screen();
        return Near(picture.pixel(206, 156), 40, 170, 60);
    })) << "the hidden widget is still drawn: " << std::hex << picture.pixel(206, 156);
}

TEST_P(HudLayerX11, APopUpWindowTakesClicksOnlyWithinItsOutline)
{
    Scene s(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.window));
    // A pop-up of its own over the window, away from the layer's button.
    ArrowedWindow popup;
    auto* content = new QWidget;
    content->setFixedSize(120, 60);
    content->setStyleSheet(QStringLiteral("background-color: rgb(30, 30, 200);"));
    popup.AttachWidget(content);
    popup.SetArrow(ARROW_TOP, 20, false, 90, 90, true, 0);
    popup.move(s.global(*s.below, QPoint(200, 120)));
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    ASSERT_TRUE(WaitFor([&] {
        return popup.windowHandle()->mask().contains(popup.GetBounds().center()) &&
               !popup.windowHandle()->mask().contains(QPoint(1, 1));
    }));
    // Its corner beside the arrow lies over the window's button, which takes the click.
    input.click(popup.mapToGlobal(QPoint(2, 2)));
    ASSERT_TRUE(WaitFor([&] { return s.belowClicks == 1; })) << "the pop-up's empty corner took the click";
    QImage picture;
    ASSERT_TRUE(WaitFor([&] {
        picture = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QPoint corner = popup.mapToGlobal(QPoint(2, 2));
        const QPoint body = popup.mapToGlobal(popup.GetBounds().center());
        return Near(picture.pixel(corner), 40, 170, 60) && Near(picture.pixel(body), 30, 30, 200);
    })) << "the pop-up is not drawn to its outline";
}

INSTANTIATE_TEST_SUITE_P(Display, HudLayerX11, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithCompositor" : "WithoutCompositor");
                         });
