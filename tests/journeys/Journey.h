#pragma once
// The program as a user meets it: `veskaro` from the build tree with its bundled configuration
// and plug-ins, on the X display the journey runs under, driven by X input events (XTest) that
// the server delivers to whichever window lies under the pointer or holds the focus. Where to
// click is read from the program's own widgets through its widget probe; what happened is read
// from screenshots of the display, the program's log and the files it writes.

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

struct _XDisplay;
class QLocalSocket;

namespace journey {

struct Item
{
    QString text;
    bool visible = false;
    bool enabled = false;
    QRect rect;
    // A menu's or menu bar's item shown highlighted: the one the pointer is over as the menu saw it.
    bool active = false;
};

struct Widget
{
    QString name;
    QString cls;
    QString path;
    QString text;
    bool visible = false;
    bool enabled = false;
    bool window = false;
    QRect rect;
    QVector<Item> items;
    // Buttons and labels: whether a picture is drawn, the text's width in the widget's font and
    // the width left for it (-1 where no one-line text is drawn).
    bool picture = false;
    int textWidth = -1;
    int room = -1;
    // Buttons: whether it is shown checked.
    bool checked = false;
    // Views: whether the picture is on its way somewhere (a camera transition runs).
    bool moving = false;
    // Progress bars: every reading shown since the bar was first shown, "stage value/maximum".
    QStringList readings;

    // The item of a menu bar, menu or tab bar with that text (without '&'), or null.
    const Item* ItemNamed(const QString& itemText) const;
};

// One answer of the probe: every widget of the program at that moment.
struct Tree
{
    QVector<Widget> widgets;
    QString focus;
    QString modal;
    QString popup;
    // The window that takes the keys (the program's active window).
    QString active;

    // The first shown widget with that object name, or null.
    const Widget* Shown(const QString& name) const;
    // The first widget with that object name, shown or not, or null.
    const Widget* Named(const QString& name) const;
    // The first shown widget of that class (or a class name ending in it) whose text is text.
    const Widget* ShownWithText(const QString& cls, const QString& text) const;
    // Every shown widget that matches.
    QVector<const Widget*> AllShown(const std::function<bool(const Widget&)>& match) const;
    // The shown item with that text on any shown menu bar, menu or tab bar, or null.
    const Item* ShownItem(const QString& text, const QString& cls = QString()) const;
    // The shown top-level windows.
    QVector<const Widget*> ShownWindows() const;
};

// The X display the journey runs on: input events and pictures of the whole screen.
class XSession
{
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool Open() const { return mDisplay != nullptr; }
    QSize Size() const;
    // Whether a compositing manager owns the screen's _NET_WM_CM_S0 selection.
    bool Composited() const;

    void MoveTo(const QPoint& p);
    void Click(const QPoint& p, int button = 1);
    void DoubleClick(const QPoint& p);
    // Presses at from, moves in steps to to, releases there.
    void Drag(const QPoint& from, const QPoint& to, int button = 1);
    // Presses the button at p and holds it, for a drag the journey moves itself; ButtonUp lets go.
    void ButtonDown(const QPoint& p, int button = 1);
    void ButtonUp(int button = 1);
    // A chord such as "ctrl+f", "ctrl+shift+z", "Return", "Delete", "alt+F4".
    void Key(const QString& chord);
    // Types text as key presses (shifted where the keymap needs it).
    void Type(const QString& text);

    // Turns the mouse wheel over p by clicks notches: down (or right, across) when positive.
    void Wheel(const QPoint& p, int clicks, bool across = false);

    // The shown top-level window of the process pid that lies at rect, or 0.
    unsigned long WindowAt(qint64 pid, const QRect& rect) const;
    // The least size the window asks a window manager to keep (its WM_NORMAL_HINTS); empty
    // when it asks none.
    QSize MinimumSize(unsigned long window) const;
    // Sizes the window as a window manager does when the user drags its frame's corner.
    void Resize(unsigned long window, const QSize& size);

    // Where the topmost window mapped at p lies on the screen (empty where none is): a click
    // at p reaches that window, whatever the program means to show there.
    QRect WindowAt(const QPoint& p) const;
    // Where the pointer is.
    QPoint Pointer() const;
    // The window the X server gives the keys to: 0 for none, 1 where they follow the pointer.
    unsigned long FocusWindow() const;

    QImage Grab() const;
    QImage Grab(const QRect& area) const { return Grab().copy(area); }

private:
    void Press(unsigned long sym, bool press);
    void Sync() const;

    ::_XDisplay* mDisplay = nullptr;
};

class Application
{
public:
    // A folder of the journey's own for the program's settings, log and files.
    Application();
    ~Application();

    // Starts veskaro with a copy of the bundled configuration that logs into that folder
    // (nothing else in it differs), the widget probe on, and arguments.
    bool Start(const QStringList& arguments = {});
    // An environment variable the program starts with (set before Start).
    void SetEnvironment(const QString& name, const QString& value) { mEnvironment.insert(name, value); }
    // Copies the bundled sample (mesh, material, texture) into the folder; the mesh's path.
    QString CopySample() const;

    bool Running() const { return mProcess.state() == QProcess::Running; }
    qint64 Pid() const { return mProcess.processId(); }
    QString Folder() const { return mDir.path(); }
    QString Path(const QString& name) const { return mDir.filePath(name); }

    // The widget tree now, or nothing when the probe does not answer within a few seconds.
    std::optional<Tree> Probe();
    // Polls the tree until done(tree) holds or timeoutMs passed; the last tree seen, when done.
    std::optional<Tree> WaitFor(const std::function<bool(const Tree&)>& done, int timeoutMs = 60000);
    // Polls the log until a line contains text (after the first `from` lines).
    bool WaitForLog(const QString& text, int timeoutMs = 120000, int from = 0);
    QStringList Log() const;
    QString Output();

    // Asks the window to close as the user would (SIGTERM).
    void Terminate();
    // Waits for the program to end; its exit code, or -1 when it did not end normally.
    std::optional<int> Finished(int timeoutMs);
    // Terminate, and the end within timeoutMs; else the program is killed and the answer is -1.
    int Quit(int timeoutMs = 60000);

    // Why the last wait failed, for the test's message.
    QString Report();

private:
    QTemporaryDir mDir;
    QProcess mProcess;
    QProcessEnvironment mEnvironment;
    QString mOutput;
    QString mSocketPath;
    std::unique_ptr<QLocalSocket> mSocket;
    // The probe's last answer, for Report.
    std::optional<Tree> mLastTree;
};

// Where journeys keep their screenshots: $JOURNEY_OUTPUT/<compositor>/.
QString OutputFolder();
// Saves a picture there as <name>.png; the path written.
QString Save(const QImage& image, const QString& name);

// The centre of a rectangle, as X wants it.
inline QPoint Centre(const QRect& r) { return r.center(); }

// Polls until done() or timeoutMs passed.
bool Eventually(const std::function<bool()>& done, int timeoutMs = 30000, int stepMs = 200);

// Pictures, judged by structure.
namespace picture {
// Number of distinct colours, up to limit (counting stops there).
int Colours(const QImage& image, int limit = 1 << 20);
// The pixels that differ from their row's background (the colour at the left and right edges,
// where a model never lies) by more than tolerance in any channel.
QImage ModelMask(const QImage& canvas, int tolerance = 40);
int Count(const QImage& mask);
// The pixels outside the mask that cannot be reached from the picture's border without crossing
// it: where a model shows a hole through itself.
int Enclosed(const QImage& mask);
QRect Bounds(const QImage& mask);
// Fraction of pixels that differ by more than tolerance in any channel (same sizes).
double Changed(const QImage& a, const QImage& b, int tolerance = 16);
} // namespace picture

} // namespace journey
