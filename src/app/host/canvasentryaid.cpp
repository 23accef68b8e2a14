// Built only with MW_TEST_AIDS.
#include "canvasentryaid.h"

#include "core/Kernel.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QGraphicsView>
#include <QMenu>
#include <QPointer>
#include <QWindow>

#include <memory>

#include <X11/Xlib.h>

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

namespace {

class LateCanvasEntry : public QObject
{
public:
    explicit LateCanvasEntry(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (mDone || event->type() != QEvent::Show || !menu || !Canvas()) return false;
        mDone = true;
        // Once the menu's window holds the keyboard: the window system grabs it only after the
        // window is mapped.
        QPointer<QMenu> shown(menu);
        auto link = std::make_shared<QMetaObject::Connection>();
        *link = connect(qApp, &QGuiApplication::focusWindowChanged, this, [shown, link](QWindow* focus) {
            if (!shown || focus != shown->windowHandle()) return;
            QObject::disconnect(*link);
            Enter(shown->windowHandle());
        });
        return false;
    }

private:
    // The pointer's entry; its leave once the program saw the window focus move away from the
    // menu's window, as it does when the entry is handled before the leave comes.
    static void Enter(QWindow* menuWindow)
    {
        QPointer<QGraphicsView> canvas = Canvas();
        if (!canvas) return;
        auto link = std::make_shared<QMetaObject::Connection>();
        *link = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, canvas, [canvas, menuWindow, link](QWindow* focus) {
            if (focus == menuWindow) return;
            QObject::disconnect(*link);
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(canvas, &leave);
            Done();
        });
        const QPoint inside = canvas->rect().center();
        QEnterEvent enter(inside, inside, canvas->mapToGlobal(inside));
        QCoreApplication::sendEvent(canvas, &enter);
        // A canvas that takes nothing on its entry leaves the focus where it was.
        if (!QWidget::keyboardGrabber()) {
            QObject::disconnect(*link);
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(canvas, &leave);
            Done();
        }
    }

    static void Done()
    {
        // The server has seen what the canvas did before anything else of the program ran.
        QGuiApplication::sync();
        const bool held = KeyboardHeld();
        if (auto* logger = Zenthor::Core::Kernel::Instance()->Logger())
            logger->Log(Zenthor::Core::ZvmLogInfo, held ? L"Canvas entry replayed, the keyboard held"
                                                        : L"Canvas entry replayed, the keyboard free");
    }

    // Whether the program holds the keyboard grabbed, as another client of the server sees it.
    static bool KeyboardHeld()
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return false;
        const int status =
            XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (status == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
        XCloseDisplay(display);
        return status == AlreadyGrabbed;
    }

    // The largest graphics view shown: the canvas.
    static QGraphicsView* Canvas()
    {
        QGraphicsView* found = nullptr;
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* view = qobject_cast<QGraphicsView*>(widget);
            if (!view || !view->isVisible() || view->width() * view->height() == 0) continue;
            if (!found || view->width() * view->height() > found->width() * found->height()) found = view;
        }
        return found;
    }

    bool mDone = false;
};

void Install() { new LateCanvasEntry(qApp); }

} // namespace

void InstallCanvasEntryAid()
{
    if (qEnvironmentVariableIsEmpty("VESKARO_LATE_CANVAS_ENTRY")) return;
    qAddPreRoutine(Install);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
