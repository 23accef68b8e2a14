#include "mainwindow.h"
#include "mainwindow_p.h"

#include "overlayshape.h"
#include "util.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <cmath>

namespace Quarvel {
namespace Halvestra {
namespace UI {

namespace {
void SetOverlayAttributes(QWidget& w)
{
    w.setAttribute(Qt::WA_MouseTracking);
    w.setAttribute(Qt::WA_MacNoShadow);
    w.setAttribute(Qt::WA_ShowWithoutActivating);
    w.setAttribute(Qt::WA_TranslucentBackground);
}
} // namespace

Layer::Layer(MainWindow& window_)
    // A tool window: while it is active (after a click on one of its widgets) the main
    // window's shortcuts still apply.
    : QDialog(&window_, Qt::Tool | Qt::FramelessWindowHint), window(window_)
{
    SetOverlayAttributes(*this);
    shape = new OverlayShape(*this);
    window.installEventFilter(this);
    hide();
}

bool Layer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window) {
        const QRect client = window.GetClientRect();
        switch (event->type()) {
        case QEvent::Move:
            move(window.mapToGlobal(client.topLeft()));
            break;
        case QEvent::Resize:
            resize(client.size());
            move(window.mapToGlobal(client.topLeft()));
            repaint();
            break;
        case QEvent::Show:
            show();
            break;
        case QEvent::Hide:
            hide();
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Layer::reject()
{
}

LayerWidget::LayerWidget(Layer& layer, QWidget& target_)
    : QWidget(&layer, Qt::FramelessWindowHint), target(&target_)
{
    Setup(target_);
}

LayerWidget::LayerWidget(LayerWidget& parent, QWidget& target_)
    : QWidget(&parent, Qt::FramelessWindowHint), target(&target_)
{
    Setup(target_);
}

void LayerWidget::Setup(QWidget& target_)
{
    SetOverlayAttributes(*this);
    target_.installEventFilter(this);
}

LayerWidget* LayerWidget::AddLayerWidget(QWidget& target_)
{
    return new LayerWidget(*this, target_);
}

bool LayerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == target) {
        switch (event->type()) {
        case QEvent::Move: move(target->pos()); break;
        case QEvent::Resize: resize(target->size()); break;
        case QEvent::Show: show(); break;
        case QEvent::Hide: hide(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

LayoutBaseWidget::LayoutBaseWidget(QWidget* parent)
    : QWidget(parent), hint(-1, -1)
{
}

void LayoutBaseWidget::SetSizeHint(QSize size)
{
    hint = size;
}

QSize LayoutBaseWidget::sizeHint() const
{
    return hint;
}

MainWindow::MainWindow(QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), d_ptr(new MainWindowPrivate(*this))
{
    // The canvas takes a native window for its GL surface. Without this, Qt makes every sibling
    // of a native widget native too, and widgets moved onto the HUD layer carry that to all of
    // the layer's widgets: each one an opaque X window, which a shaped layer without alpha
    // leaves undrawn as it grows (the ring menu over the canvas).
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    Util::LoadStyleSheets();
}

MainWindow::~MainWindow()
{
    delete d_ptr;
    d_ptr = nullptr;
}

MainWindow* MainWindow::FindMainWindow(QWidget& widget)
{
    for (QWidget* w = widget.parentWidget(); w; w = w->parentWidget()) {
        if (auto* window = qobject_cast<MainWindow*>(w))
            return window;
    }
    return nullptr;
}

Layer* MainWindow::HudLayer() { return &d_ptr->hudLayer; }

LayerWidget* MainWindow::AddHudLayerWidget(QWidget& target)
{
    auto* widget = new LayerWidget(d_ptr->hudLayer, target);
    widget->hide();
    return widget;
}

QRect MainWindow::GetClientRect() const { return QRect(0, 0, width(), height()); }

void MainWindow::SetCurrentPath(const QString& path)
{
    d_ptr->previousPath = d_ptr->currentPath;
    d_ptr->currentPath = path;
}

QString MainWindow::GetCurrentPath() const { return d_ptr->currentPath; }
QString MainWindow::GetPreviousPath() const { return d_ptr->previousPath; }
void MainWindow::OpenFile(const QString&) {}
void MainWindow::ShowControls(bool) {}

void MainWindow::SetBusyMode(bool busy)
{
    if (busy) {
        if (d_ptr->busyCount == 0)
            EnterBusyMode();
        ++d_ptr->busyCount;
        return;
    }
    if (d_ptr->busyCount == 0)
        return;
    if (--d_ptr->busyCount == 0)
        ExitBusyMode();
}

bool MainWindow::IsInBusyMode() { return d_ptr->busyCount > 0; }
bool MainWindow::IsInFullScreenMode() { return d_ptr->fullScreen; }
MainPanel* MainWindow::GetActiveMainPanel() const { return d_ptr->activeMainPanel; }
void MainWindow::SetActiveMainPanel(MainPanel* panel) { d_ptr->activeMainPanel = panel; }
bool MainWindow::IsDashboard() const { return d_ptr->dashboard; }
void MainWindow::SetDashboard(bool dashboard) { d_ptr->dashboard = dashboard; }
bool MainWindow::IsFileOpened() const { return false; }
void MainWindow::UpdateStatus(const QString&, ENotificationFadeOption, int, bool, QObject*, const char*) {}
void MainWindow::UpdateStatus(QWidget*, ENotificationFadeOption, int, bool, QObject*, const char*) {}
void MainWindow::TransitToMeshCanvas() {}
void MainWindow::TransitToDashboard() {}
void MainWindow::AddToRecentFileList(const QString&, bool) {}
void MainWindow::RemoveFromRecentFileList(const QString&) {}
bool MainWindow::SignIn(QObject*, bool) { return false; }
void MainWindow::OnMeshSaved(const QString& path) { emit MeshSaved(path); }
void MainWindow::OnFeedback() {}
void MainWindow::OnLearnVideos() {}
void MainWindow::OnLearnGettingStarted() {}
void MainWindow::OnEngageForum() {}
void MainWindow::OnEngageResources() {}
void MainWindow::OnSamples() {}
void MainWindow::OnCheckForUpdates() {}
void MainWindow::OnAbout() {}
void MainWindow::OnUpdateExportText(const QString&) {}
void MainWindow::EnterBusyMode() {}
void MainWindow::ExitBusyMode() {}
namespace {
// The largest logical length that, at ratio, stays within the device length of every screen
// whose logical length rounds to `logical`.
int FittingLength(int logical, qreal ratio)
{
    if (logical <= 0)
        return 0;
    if (!std::isfinite(ratio) || !(ratio > 0))
        ratio = 1;
    // The fewest device pixels the screen may have: logical = round(device / ratio).
    const qint64 device = qint64(std::ceil((logical - 0.5) * ratio - 1e-9));
    int length = int(std::floor((double(device) + 0.5) / ratio));
    while (length > 1 && qint64(qRound(length * ratio)) > device)
        --length;
    return std::max(1, std::min(length, logical));
}
} // namespace

QSize MainWindow::FittingSize(const QSize& available, qreal ratio)
{
    return QSize(FittingLength(available.width(), ratio), FittingLength(available.height(), ratio));
}

QRect MainWindow::FitToScreen(const QSize& wanted, const QRect& available, qreal ratio)
{
    if (available.isEmpty())
        return QRect(QPoint(0, 0), wanted);
    const QSize fit = FittingSize(available.size(), ratio);
    QRect area(QPoint(0, 0), wanted.boundedTo(fit).expandedTo(QSize(1, 1)));
    area.moveCenter(available.center());
    area.moveLeft(std::max(available.left(), std::min(area.left(), available.left() + fit.width() - area.width())));
    area.moveTop(std::max(available.top(), std::min(area.top(), available.top() + fit.height() - area.height())));
    return area;
}

void MainWindow::SetFullScreenMode(bool fullScreen) { d_ptr->fullScreen = fullScreen; }
void MainWindow::ShowMinimized() { showMinimized(); }
void MainWindow::ShowMaximized() { showMaximized(); }
void MainWindow::ShowNormal() { showNormal(); }

void MainWindow::SetFileToOpenAfterTransitIn(bool open, const QString& path)
{
    d_ptr->openAfterTransitIn = open;
    d_ptr->fileToOpenAfterTransitIn = path;
}

bool MainWindow::GetFileToOpenAfterTransitIn(QString& path) const
{
    path = d_ptr->fileToOpenAfterTransitIn;
    return d_ptr->openAfterTransitIn;
}

void MainWindow::OnMeshCanvas(bool) { TransitToMeshCanvas(); }
void MainWindow::OnDashboard(bool) { TransitToDashboard(); }

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
