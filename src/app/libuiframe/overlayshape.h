#pragma once
// Frameless translucent top-level windows of the frame: on X11 a window takes every click
// over its whole rectangle and, without a compositing manager, shows its transparent pixels
// black. OverlayShape keeps such a window's shape to the pixels it draws, so that input
// outside them reaches the window below, and draws it opaque within that shape when the
// display does not blend translucent windows. It also hides the window when a widget it
// belongs to (an ancestor) is hidden, as a child widget would be.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegion>

#include <functional>

class QWidget;

namespace Quarvel {
namespace Halvestra {
namespace UI {

enum class OverlayDrawing
{
    PerPixelAlpha, // the display blends: the window keeps its translucent background
    Opaque         // drawn without alpha inside its shape
};

// Whether the display blends translucent windows: on X11 while a compositing manager owns
// the "_NET_WM_CM_S<screen>" selection; every other platform blends them itself.
bool DisplayBlendsTranslucentWindows();
// Replaces the probe behind DisplayBlendsTranslucentWindows; an empty function restores it.
void SetTranslucencyProbe(std::function<bool()> probe);
// The compositing manager selection owner on the X display named by `display` (empty: the
// DISPLAY of the environment); false when there is none or the display cannot be opened.
bool X11CompositorRunning(const QByteArray& display = QByteArray());

OverlayDrawing SelectOverlayDrawing(bool blends);

// The pixels with an alpha above zero that `window` and its visible children draw, in the
// window's coordinates.
QRegion DrawnRegion(QWidget& window);

class OverlayShape : public QObject
{
    Q_OBJECT
public:
    // Prepares a top-level window, before its native window is made. The shape is given to
    // the native window (QWindow::setMask), so the widget itself is never clipped.
    explicit OverlayShape(QWidget& window);

    OverlayDrawing Drawing() const { return drawing; }
    // The area last applied as the window's shape (empty: nothing drawn, no input).
    QRegion Region() const { return region; }
    // Measures the window now and applies the shape.
    void Update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Schedule();
    void WatchAncestors();

    QWidget& window;
    OverlayDrawing drawing;
    QRegion region;
    bool scheduled = false;
    QList<QPointer<QWidget>> ancestors;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
