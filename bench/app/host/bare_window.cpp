// A bare window program: prints the wall-clock milliseconds when its event loop starts and
// when its first frame is exposed, then runs until it is terminated.
#include <QApplication>
#include <QDateTime>
#include <QMainWindow>
#include <QWindow>

#include <csignal>
#include <cstdio>

namespace {

class Window : public QMainWindow
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!shown && watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
            shown = true;
            std::printf("shown %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
        }
        return QMainWindow::eventFilter(watched, event);
    }
    void showEvent(QShowEvent* event) override
    {
        QMainWindow::showEvent(event);
        if (windowHandle()) windowHandle()->installEventFilter(this);
    }

private:
    bool shown = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    Window window;
    window.resize(1280, 800);
    window.show();
    std::printf("exec %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    std::fflush(stdout);
    return app.exec();
}
