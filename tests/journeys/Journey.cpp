#include "Journey.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#ifndef VESKARO_PROGRAM
#error "VESKARO_PROGRAM names the program under test"
#endif

namespace journey {

namespace {

QRect RectOf(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    return QRect(o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
                 o.value(QStringLiteral("w")).toInt(), o.value(QStringLiteral("h")).toInt());
}

bool ClassMatches(const QString& cls, const QString& wanted)
{
    return wanted.isEmpty() || cls == wanted || cls.endsWith(QLatin1String("::") + wanted);
}

} // namespace

const Item* Widget::ItemNamed(const QString& itemText) const
{
    for (const Item& item : items)
        if (item.text == itemText) return &item;
    return nullptr;
}

const Widget* Tree::Shown(const QString& name) const
{
    for (const Widget& w : widgets)
        if (w.visible && w.name == name) return &w;
    return nullptr;
}

const Widget* Tree::Named(const QString& name) const
{
    for (const Widget& w : widgets)
        if (w.name == name) return &w;
    return nullptr;
}

const Widget* Tree::ShownWithText(const QString& cls, const QString& text) const
{
    for (const Widget& w : widgets)
        if (w.visible && w.text == text && ClassMatches(w.cls, cls)) return &w;
    return nullptr;
}

QVector<const Widget*> Tree::AllShown(const std::function<bool(const Widget&)>& match) const
{
    QVector<const Widget*> out;
    for (const Widget& w : widgets)
        if (w.visible && match(w)) out.append(&w);
    return out;
}

const Item* Tree::ShownItem(const QString& text, const QString& cls) const
{
    for (const Widget& w : widgets) {
        if (!w.visible || !ClassMatches(w.cls, cls)) continue;
        if (const Item* item = w.ItemNamed(text); item && item->visible && !item->rect.isEmpty()) return item;
    }
    return nullptr;
}

QVector<const Widget*> Tree::ShownWindows() const
{
    return AllShown([](const Widget& w) { return w.window; });
}

// ---- the X session

XSession::XSession() : mDisplay(XOpenDisplay(nullptr)) {}

XSession::~XSession()
{
    if (mDisplay) XCloseDisplay(mDisplay);
}

QSize XSession::Size() const
{
    if (!mDisplay) return {};
    const int screen = DefaultScreen(mDisplay);
    return QSize(DisplayWidth(mDisplay, screen), DisplayHeight(mDisplay, screen));
}

bool XSession::Composited() const
{
    if (!mDisplay) return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(mDisplay));
    const Atom selection = XInternAtom(mDisplay, name.constData(), False);
    return XGetSelectionOwner(mDisplay, selection) != None;
}

void XSession::Sync() const
{
    // The server has taken the events; the program reads them in order from its own connection,
    // and a step that needs their effect waits for it to show.
    XSync(mDisplay, False);
}

QRect XSession::WindowAt(const QPoint& p) const
{
    if (!mDisplay) return {};
    ::Window root = DefaultRootWindow(mDisplay), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(mDisplay, root, &root, &parent, &children, &count)) return {};
    QRect found;
    // The children come from the bottom of the stack to its top.
    for (unsigned int i = count; i-- > 0;) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(mDisplay, children[i], &a) || a.map_state != IsViewable) continue;
        const QRect r(a.x + a.border_width, a.y + a.border_width, a.width, a.height);
        if (!r.contains(p)) continue;
        found = r;
        break;
    }
    if (children) XFree(children);
    return found;
}

QPoint XSession::Pointer() const
{
    if (!mDisplay) return {};
    ::Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(mDisplay, DefaultRootWindow(mDisplay), &root, &child, &x, &y, &wx, &wy, &mask);
    return QPoint(x, y);
}

unsigned long XSession::FocusWindow() const
{
    if (!mDisplay) return 0;
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(mDisplay, &focus, &revert);
    return focus;
}

void XSession::MoveTo(const QPoint& p)
{
    XTestFakeMotionEvent(mDisplay, -1, p.x(), p.y(), CurrentTime);
    Sync();
}

void XSession::Click(const QPoint& p, int button)
{
    MoveTo(p);
    XTestFakeButtonEvent(mDisplay, unsigned(button), True, CurrentTime);
    Sync();
    XTestFakeButtonEvent(mDisplay, unsigned(button), False, CurrentTime);
    Sync();
}

void XSession::DoubleClick(const QPoint& p)
{
    MoveTo(p);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
        XSync(mDisplay, False);
        XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
        XSync(mDisplay, False);
    }
    Sync();
}

void XSession::Drag(const QPoint& from, const QPoint& to, int button)
{
    MoveTo(from);
    XTestFakeButtonEvent(mDisplay, unsigned(button), True, CurrentTime);
    Sync();
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) MoveTo(from + (to - from) * i / steps);
    XTestFakeButtonEvent(mDisplay, unsigned(button), False, CurrentTime);
    Sync();
}

void XSession::ButtonDown(const QPoint& p, int button)
{
    MoveTo(p);
    XTestFakeButtonEvent(mDisplay, unsigned(button), True, CurrentTime);
    Sync();
}

void XSession::ButtonUp(int button)
{
    XTestFakeButtonEvent(mDisplay, unsigned(button), False, CurrentTime);
    Sync();
}

void XSession::Press(unsigned long sym, bool press)
{
    const KeyCode code = XKeysymToKeycode(mDisplay, ::KeySym(sym));
    if (code == 0) return;
    XTestFakeKeyEvent(mDisplay, code, press ? True : False, CurrentTime);
}

void XSession::Key(const QString& chord)
{
    const QStringList parts = chord.split(QLatin1Char('+'));
    QVector<unsigned long> held;
    for (int i = 0; i < parts.size() - 1; ++i) {
        const QString m = parts.at(i).toLower();
        held.append(m == QLatin1String("ctrl") ? XK_Control_L : m == QLatin1String("shift") ? XK_Shift_L : XK_Alt_L);
    }
    unsigned long key = XStringToKeysym(parts.last().toLatin1().constData());
    if (key == NoSymbol) return;
    for (unsigned long m : held) Press(m, true);
    Press(key, true);
    Press(key, false);
    for (int i = held.size() - 1; i >= 0; --i) Press(held.at(i), false);
    Sync();
}

void XSession::Type(const QString& text)
{
    for (const QChar c : text) {
        // Latin-1 characters are their own key symbols.
        const unsigned long sym = c == QLatin1Char('\n') ? XK_Return : c.unicode();
        const KeyCode code = XKeysymToKeycode(mDisplay, ::KeySym(sym));
        if (code == 0) continue;
        const bool shifted = XkbKeycodeToKeysym(mDisplay, code, 0, 0) != ::KeySym(sym);
        if (shifted) Press(XK_Shift_L, true);
        XTestFakeKeyEvent(mDisplay, code, True, CurrentTime);
        XTestFakeKeyEvent(mDisplay, code, False, CurrentTime);
        if (shifted) Press(XK_Shift_L, false);
    }
    Sync();
}

void XSession::Wheel(const QPoint& p, int clicks, bool across)
{
    MoveTo(p);
    const unsigned button = across ? (clicks > 0 ? 7 : 6) : (clicks > 0 ? 5 : 4);
    for (int i = 0; i < std::abs(clicks); ++i) {
        XTestFakeButtonEvent(mDisplay, button, True, CurrentTime);
        XTestFakeButtonEvent(mDisplay, button, False, CurrentTime);
        Sync();
    }
}

unsigned long XSession::WindowAt(qint64 pid, const QRect& rect) const
{
    if (!mDisplay) return 0;
    const Atom pidAtom = XInternAtom(mDisplay, "_NET_WM_PID", True);
    if (pidAtom == None) return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(mDisplay, DefaultRootWindow(mDisplay), &root, &parent, &children, &count)) return 0;
    unsigned long found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(mDisplay, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) != Success)
            continue;
        const bool ours = data && type == XA_CARDINAL && format == 32 && items == 1 &&
                          qint64(*reinterpret_cast<unsigned long*>(data)) == pid;
        if (data) XFree(data);
        XWindowAttributes attributes;
        if (ours && XGetWindowAttributes(mDisplay, children[i], &attributes) && attributes.map_state == IsViewable &&
            QRect(attributes.x, attributes.y, attributes.width, attributes.height) == rect)
            found = children[i];
    }
    if (children) XFree(children);
    return found;
}

QSize XSession::MinimumSize(unsigned long window) const
{
    XSizeHints hints{};
    long supplied = 0;
    if (!mDisplay || !XGetWMNormalHints(mDisplay, window, &hints, &supplied) || !(hints.flags & PMinSize)) return {};
    return QSize(hints.min_width, hints.min_height);
}

void XSession::Resize(unsigned long window, const QSize& size)
{
    XResizeWindow(mDisplay, window, unsigned(size.width()), unsigned(size.height()));
    Sync();
}

QImage XSession::Grab() const
{
    if (!mDisplay) return {};
    const Window root = DefaultRootWindow(mDisplay);
    const QSize size = Size();
    XImage* image = XGetImage(mDisplay, root, 0, 0, unsigned(size.width()), unsigned(size.height()), AllPlanes, ZPixmap);
    if (!image) return {};
    QImage out(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            line[x] = qRgb(int((p & image->red_mask) >> 16), int((p & image->green_mask) >> 8), int(p & image->blue_mask));
        }
    }
    XDestroyImage(image);
    return out;
}

// ---- the program

Application::Application() = default;

QString Application::CopySample() const
{
    for (const char* name : {"sample.obj", "sample.mtl", "sample.png"})
        QFile::copy(QString::fromUtf8(MW_SOURCE_DIR "/samples/") + QLatin1String(name), mDir.filePath(QLatin1String(name)));
    return mDir.filePath(QStringLiteral("sample.obj"));
}

bool Application::Start(const QStringList& arguments)
{
    const QString bin = QFileInfo(QStringLiteral(VESKARO_PROGRAM)).absolutePath();
    // The bundled configuration as it is, but for the log, which goes to the journey's folder.
    QFile bundled(QDir(bin).filePath(QStringLiteral("veskaro.cfg")));
    QString config;
    if (bundled.open(QIODevice::ReadOnly)) config = QString::fromUtf8(bundled.readAll());
    config.replace(QStringLiteral("<path>veskaro.log</path>"),
                   QStringLiteral("<path>%1</path>").arg(mDir.filePath(QStringLiteral("veskaro.log"))));
    QFile copy(mDir.filePath(QStringLiteral("veskaro.cfg")));
    if (copy.open(QIODevice::WriteOnly)) copy.write(config.toUtf8());
    copy.close();

    mSocketPath = mDir.filePath(QStringLiteral("probe"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A new user: settings, documents and caches of the journey's own.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(name), mDir.path());
    env.insert(QStringLiteral("VESKARO_WIDGET_PROBE"), mSocketPath);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("MESA_SHADER_CACHE_DIR")))
        env.insert(QStringLiteral("MESA_SHADER_CACHE_DIR"), QStringLiteral(MW_BINARY_DIR "/tests/mesa-shader-cache"));
    env.insert(mEnvironment);
    mProcess.setProcessEnvironment(env);
    mProcess.setWorkingDirectory(mDir.path());
    mProcess.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{QStringLiteral("--config"), mDir.filePath(QStringLiteral("veskaro.cfg"))};
    args << arguments;
    mProcess.start(QStringLiteral(VESKARO_PROGRAM), args);
    return mProcess.waitForStarted(30000);
}

Application::~Application()
{
    if (mProcess.state() != QProcess::NotRunning) {
        mProcess.kill();
        mProcess.waitForFinished(10000);
    }
}

QString Application::Output()
{
    // Without an event loop here the pipe is read only when asked.
    while (mProcess.state() == QProcess::Running && mProcess.waitForReadyRead(0)) {
    }
    mOutput += QString::fromLocal8Bit(mProcess.readAll());
    return mOutput;
}

std::optional<Tree> Application::Probe()
{
    if (!mSocket || mSocket->state() != QLocalSocket::ConnectedState) {
        mSocket = std::make_unique<QLocalSocket>();
        mSocket->connectToServer(mSocketPath);
        if (!mSocket->waitForConnected(2000)) {
            mSocket.reset();
            return std::nullopt;
        }
    }
    mSocket->write("widgets\n");
    if (!mSocket->waitForBytesWritten(5000)) return std::nullopt;
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    while (!mSocket->canReadLine()) {
        // The program answers from its event loop: a long job on it delays the answer.
        if (clock.elapsed() > 20000 || !mSocket->waitForReadyRead(1000)) {
            if (clock.elapsed() > 20000 || mSocket->state() != QLocalSocket::ConnectedState) {
                mSocket.reset();
                return std::nullopt;
            }
        }
    }
    line = mSocket->readLine();
    const QJsonObject answer = QJsonDocument::fromJson(line).object();
    Tree tree;
    tree.focus = answer.value(QStringLiteral("focus")).toString();
    tree.modal = answer.value(QStringLiteral("modal")).toString();
    tree.popup = answer.value(QStringLiteral("popup")).toString();
    tree.active = answer.value(QStringLiteral("active")).toString();
    for (const QJsonValue& v : answer.value(QStringLiteral("widgets")).toArray()) {
        const QJsonObject o = v.toObject();
        Widget w;
        w.name = o.value(QStringLiteral("name")).toString();
        w.cls = o.value(QStringLiteral("class")).toString();
        w.path = o.value(QStringLiteral("path")).toString();
        w.text = o.value(QStringLiteral("text")).toString();
        w.visible = o.value(QStringLiteral("visible")).toBool();
        w.enabled = o.value(QStringLiteral("enabled")).toBool();
        w.window = o.value(QStringLiteral("window")).toBool();
        w.rect = RectOf(o.value(QStringLiteral("rect")));
        w.picture = o.value(QStringLiteral("picture")).toBool();
        w.textWidth = o.value(QStringLiteral("textWidth")).toInt(-1);
        w.room = o.value(QStringLiteral("room")).toInt(-1);
        w.checked = o.value(QStringLiteral("checked")).toBool();
        w.moving = o.value(QStringLiteral("moving")).toBool();
        for (const QJsonValue& r : o.value(QStringLiteral("readings")).toArray()) w.readings << r.toString();
        for (const QJsonValue& iv : o.value(QStringLiteral("items")).toArray()) {
            const QJsonObject io = iv.toObject();
            w.items.append(Item{io.value(QStringLiteral("text")).toString(), io.value(QStringLiteral("visible")).toBool(),
                                io.value(QStringLiteral("enabled")).toBool(), RectOf(io.value(QStringLiteral("rect"))),
                                io.value(QStringLiteral("active")).toBool()});
        }
        tree.widgets.append(w);
    }
    if (tree.widgets.isEmpty()) return std::nullopt;
    mLastTree = tree;
    return tree;
}

std::optional<Tree> Application::WaitFor(const std::function<bool(const Tree&)>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    do {
        if (!Running()) return std::nullopt;
        if (std::optional<Tree> tree = Probe(); tree && done(*tree)) return tree;
        QThread::msleep(200);
    } while (clock.elapsed() < timeoutMs);
    return std::nullopt;
}

QStringList Application::Log() const
{
    QFile file(mDir.filePath(QStringLiteral("veskaro.log")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool Application::WaitForLog(const QString& text, int timeoutMs, int from)
{
    return Eventually(
        [&] {
            const QStringList lines = Log();
            for (int i = from; i < lines.size(); ++i)
                if (lines.at(i).contains(text)) return true;
            return !Running();
        },
        timeoutMs) &&
           [&] {
               const QStringList lines = Log();
               for (int i = from; i < lines.size(); ++i)
                   if (lines.at(i).contains(text)) return true;
               return false;
           }();
}

void Application::Terminate()
{
    if (mProcess.state() != QProcess::NotRunning) ::kill(pid_t(mProcess.processId()), SIGTERM);
}

std::optional<int> Application::Finished(int timeoutMs)
{
    if (mProcess.state() != QProcess::NotRunning && !mProcess.waitForFinished(timeoutMs)) return std::nullopt;
    Output();
    return mProcess.exitStatus() == QProcess::NormalExit ? mProcess.exitCode() : -1;
}

int Application::Quit(int timeoutMs)
{
    if (mProcess.state() == QProcess::NotRunning) return mProcess.exitCode();
    ::kill(pid_t(mProcess.processId()), SIGTERM);
    if (!mProcess.waitForFinished(timeoutMs)) {
        mProcess.kill();
        mProcess.waitForFinished(10000);
        return -1;
    }
    Output();
    return mProcess.exitStatus() == QProcess::NormalExit ? mProcess.exitCode() : -1;
}

QString Application::Report()
{
    QStringList log = Log();
    if (log.size() > 30) log = log.mid(log.size() - 30);
    // Each line once, with how often it came, in the order first seen.
    QStringList lines;
    QHash<QString, int> seen;
    for (const QString& line : Output().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (seen[line]++ == 0) lines << line;
    for (QString& line : lines)
        if (seen.value(line) > 1) line += QStringLiteral("  (x%1)").arg(seen.value(line));
    if (lines.size() > 40) lines = lines.mid(lines.size() - 40);
    const QString out = lines.join(QLatin1Char('\n'));
    // What the program last showed: its windows, and where its input went.
    QStringList shown;
    if (mLastTree) {
        shown << QStringLiteral("popup \"%1\", modal \"%2\", active \"%3\", focus \"%4\"")
                     .arg(mLastTree->popup, mLastTree->modal, mLastTree->active, mLastTree->focus);
        for (const Widget* w : mLastTree->ShownWindows())
            shown << QStringLiteral("%1 (%2) at %3,%4 %5x%6")
                         .arg(w->path, w->cls)
                         .arg(w->rect.x())
                         .arg(w->rect.y())
                         .arg(w->rect.width())
                         .arg(w->rect.height());
    }
    return QStringLiteral("\n--- end of log:\n%1\n--- output:\n%2\n--- last shown:\n%3")
        .arg(log.join(QLatin1Char('\n')), out, shown.join(QLatin1Char('\n')));
}

// ---- helpers

bool Eventually(const std::function<bool()>& done, int timeoutMs, int stepMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QThread::msleep(unsigned(stepMs));
    }
    return true;
}

QString OutputFolder()
{
    QString base = qEnvironmentVariable("JOURNEY_OUTPUT");
    if (base.isEmpty()) base = QStringLiteral(MW_BINARY_DIR "/tests/journeys/output");
    const QString mode = qEnvironmentVariable("JOURNEY_COMPOSITOR", QStringLiteral("plain"));
    const QString folder = QDir(base).filePath(mode);
    QDir().mkpath(folder);
    return folder;
}

QString Save(const QImage& image, const QString& name)
{
    const QString path = QDir(OutputFolder()).filePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

namespace picture {

int Colours(const QImage& image, int limit)
{
    QSet<QRgb> seen;
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            seen.insert(line[x] & 0xffffff);
            if (seen.size() >= limit) return limit;
        }
    }
    return seen.size();
}

namespace {
bool Differs(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) > tolerance || qAbs(qGreen(a) - qGreen(b)) > tolerance ||
           qAbs(qBlue(a) - qBlue(b)) > tolerance;
}
} // namespace

QImage ModelMask(const QImage& canvas, int tolerance)
{
    const QImage img = canvas.convertToFormat(QImage::Format_RGB32);
    QImage mask(img.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    if (img.width() < 3) return mask;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        const QRgb left = line[1];
        const QRgb right = line[img.width() - 2];
        uchar* out = mask.scanLine(y);
        for (int x = 0; x < img.width(); ++x)
            if (Differs(line[x], left, tolerance) && Differs(line[x], right, tolerance)) out[x] = 255;
    }
    return mask;
}

int Count(const QImage& mask)
{
    int n = 0;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < mask.width(); ++x) n += line[x] ? 1 : 0;
    }
    return n;
}

int Enclosed(const QImage& mask)
{
    const int w = mask.width(), h = mask.height();
    std::vector<char> reached(std::size_t(w) * std::size_t(h), 0);
    std::vector<QPoint> front;
    auto reach = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
        if (reached[i] || mask.constScanLine(y)[x]) return;
        reached[i] = 1;
        front.emplace_back(x, y);
    };
    for (int x = 0; x < w; ++x) {
        reach(x, 0);
        reach(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        reach(0, y);
        reach(w - 1, y);
    }
    while (!front.empty()) {
        const QPoint p = front.back();
        front.pop_back();
        reach(p.x() + 1, p.y());
        reach(p.x() - 1, p.y());
        reach(p.x(), p.y() + 1);
        reach(p.x(), p.y() - 1);
    }
    int enclosed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            enclosed += !mask.constScanLine(y)[x] && !reached[std::size_t(y) * std::size_t(w) + std::size_t(x)];
    return enclosed;
}

QRect Bounds(const QImage& mask)
{
    QRect r;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < mask.width(); ++x)
            if (line[x]) r |= QRect(x, y, 1, 1);
    }
    return r;
}

double Changed(const QImage& a, const QImage& b, int tolerance)
{
    if (a.size() != b.size() || a.isNull()) return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 changed = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) changed += Differs(p[col], q[col], tolerance) ? 1 : 0;
    }
    return double(changed) / double(qint64(x.width()) * x.height());
}

} // namespace picture

} // namespace journey
