#include "overlayshape.h"

#include "framelog_p.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#ifdef MW_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace Quarvel {
namespace Halvestra {
namespace UI {

Q_LOGGING_CATEGORY(frameDebug, "veskaro.frame", QtInfoMsg)

namespace {

std::function<bool()>& Probe()
{
    static std::function<bool()> probe;
    return probe;
}

// The region of one image's pixels with an alpha above zero, in the banded form QRegion keeps
// (rows with the same runs are one band), so regions compare equal when they cover the same.
QRegion AlphaRegion(const QImage& image, const QPoint& offset)
{
    QVector<QRect> rects;
    QVector<QPair<int, int>> band, row; // runs of the current band and of the row read
    int bandTop = 0;
    const auto closeBand = [&](int bottom) {
        for (const auto& run : band)
            rects.append(QRect(offset.x() + run.first, offset.y() + bandTop, run.second - run.first,
                               bottom - bandTop));
        band.clear();
    };
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        row.clear();
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w;) {
            while (x < w && qAlpha(pixels[x]) == 0)
                ++x;
            const int start = x;
            while (x < w && qAlpha(pixels[x]) != 0)
                ++x;
            if (x > start)
                row.append(qMakePair(start, x));
        }
        if (row != band) {
            closeBand(y);
            band = row;
            bandTop = y;
        }
    }
    closeBand(image.height());
    QRegion region;
    if (!rects.isEmpty())
        region.setRects(rects.constData(), rects.size());
    return region;
}

// A region that lies outside every window: an empty QRegion would clear the mask instead.
const QRegion& NothingDrawn()
{
    static const QRegion nothing(-1, -1, 1, 1);
    return nothing;
}

} // namespace

bool X11CompositorRunning(const QByteArray& display)
{
#ifdef MW_HAVE_XCB
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return false;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    bool running = false;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, name.size(), name.constData()), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        running = owner && owner->owner != XCB_WINDOW_NONE;
        free(owner);
    }
    free(atom);
    xcb_disconnect(connection);
    return running;
#else
    Q_UNUSED(display);
    return false;
#endif
}

bool DisplayBlendsTranslucentWindows()
{
    if (Probe())
        return Probe()();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    return X11CompositorRunning();
}

void SetTranslucencyProbe(std::function<bool()> probe) { Probe() = std::move(probe); }

OverlayDrawing SelectOverlayDrawing(bool blends)
{
    return blends ? OverlayDrawing::PerPixelAlpha : OverlayDrawing::Opaque;
}

QRegion DrawnRegion(QWidget& window)
{
    if (window.width() <= 0 || window.height() <= 0)
        return QRegion();
    // The shape is set on the native window only, never as the widget's mask, which would clip
    // this rendering to the shape measured before.
    QImage image;
    const QGraphicsEffect* effect = window.graphicsEffect();
    if (effect && effect->isEnabled()) {
        // render() draws a widget's own effect from a source it leaves empty (it paints nothing
        // at all); grab() paints the window through its effect as the screen does.
        image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.size() != window.size())
            image = image.scaled(window.size());
    } else {
        image = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return AlphaRegion(image, QPoint());
}

OverlayShape::OverlayShape(QWidget& window_)
    : QObject(&window_), window(window_), drawing(SelectOverlayDrawing(DisplayBlendsTranslucentWindows()))
{
    if (drawing == OverlayDrawing::Opaque) {
        // The visual is chosen when the native window is made: no alpha channel then.
        window.setAttribute(Qt::WA_TranslucentBackground, false);
        window.setAttribute(Qt::WA_NoSystemBackground, false);
    }
    window.installEventFilter(this);
    WatchAncestors();
}

void OverlayShape::WatchAncestors()
{
    for (const QPointer<QWidget>& w : ancestors)
        if (w)
            w->removeEventFilter(this);
    ancestors.clear();
    for (QWidget* w = window.parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        ancestors.append(w);
    }
}

bool OverlayShape::eventFilter(QObject* watched, QEvent* event)
{
    // A window of its own is not hidden with the widgets it belongs to: it goes when one of
    // them is hidden (not when the screen's window is only minimised).
    if (watched != &window && event->type() == QEvent::Hide && !event->spontaneous() && window.isWindow() &&
        window.isVisible()) {
        window.hide();
        return QObject::eventFilter(watched, event);
    }
    if (watched == &window) {
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
            WatchAncestors();
        switch (event->type()) {
        case QEvent::Show:
            // Sent before the window is mapped: it appears with its shape.
            Update();
            Schedule();
            break;
        case QEvent::UpdateRequest:
        case QEvent::Resize:
        case QEvent::LayoutRequest:
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
            Schedule();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void OverlayShape::Schedule()
{
    if (scheduled)
        return;
    scheduled = true;
    // After the event that changed the window has been handled (and its paint done).
    QTimer::singleShot(0, this, [this] {
        scheduled = false;
        Update();
    });
}

void OverlayShape::Update()
{
    scheduled = false;
    if (!window.isWindow()) {
        region = QRegion(); // a child widget: its window is shaped, if at all, by its own
        return;
    }
    region = DrawnRegion(window);
    qCDebug(frameDebug) << "overlay shape of" << window.objectName() << region.boundingRect() << region.rectCount();
    if (QWindow* handle = window.windowHandle()) {
        const QRegion shape = region.isEmpty() ? NothingDrawn() : region;
        const QRegion before = handle->mask();
        if (before != shape) {
            // What the window no longer draws is flushed (cleared) while it still lies inside
            // the shape: drawn after the shape has shrunk it would be clipped away, and a
            // compositing manager would keep showing the old pixels there.
            const QRegion removed = before - shape;
            if (!removed.isEmpty() && window.isVisible())
                window.repaint(removed);
            handle->setMask(shape);
        }
    }
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
