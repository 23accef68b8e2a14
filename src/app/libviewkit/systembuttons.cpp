#include "systembuttons_p.h"

#include "app/libuiresources/Styles.h"
#include "mainwindow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMetaObject>

VIEWKIT_NAMESPACE_BEGIN

namespace {

using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;
using Quarvel::Halvestra::UI::MainWindow;

const char* const FULLSCREEN = ":/images/sys_fullscreen_18.png";
const char* const FULLSCREEN_HOVER = ":/images/sys_fullscreen_hover_18.png";
const char* const FULLSCREEN_RESTORE = ":/images/sys_fullscreen_restore_18.png";
const char* const FULLSCREEN_RESTORE_HOVER = ":/images/sys_fullscreen_restore_hover_18.png";
const char* const MAXIMIZE = ":/images/sys_maximize_18.png";
const char* const MAXIMIZE_HOVER = ":/images/sys_maximize_hover_18.png";
const char* const RESTORE = ":/images/sys_restore_18.png";
const char* const RESTORE_HOVER = ":/images/sys_restore_hover_18.png";

QString Sheet(const QString& style, const char* normal, const char* hover)
{
    return style.arg(QLatin1String(normal), QLatin1String(hover));
}

// Connects by name when the receiver has the slot; a missing slot leaves it unmade.
void ConnectIfPresent(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    if (!receiver)
        return;
    const QByteArray normalized = QMetaObject::normalizedSignature(slot + 1);
    if (receiver->metaObject()->indexOfSlot(normalized.constData()) < 0)
        return;
    QObject::connect(sender, signal, receiver, slot);
}

} // namespace

SystemButtons::SystemButtons(QMainWindow* window, QWidget* panel)
    : QWidget(panel ? panel->parentWidget() : nullptr, Qt::FramelessWindowHint), d_ptr(new SystemButtonsPrivate)
{
    d_ptr->window = window;
    d_ptr->panel = panel;
    Initialize();
}

SystemButtons::~SystemButtons()
{
    delete d_ptr;
}

void SystemButtons::Initialize()
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    const QString& window = Styles::Instance()->ImageButtonSheet();
    d_ptr->fullScreen = AddButton(window, FULLSCREEN, FULLSCREEN_HOVER, SLOT(OnClickedFullscreen(bool)));
    d_ptr->minimize = AddButton(window, ":/images/sys_minimize_18.png", ":/images/sys_minimize_hover_18.png",
                                SLOT(OnClickedMinimize(bool)));
    d_ptr->maximize = AddButton(window, MAXIMIZE, MAXIMIZE_HOVER, SLOT(OnClickedMaximize(bool)));
    d_ptr->close = AddButton(Styles::Instance()->CloseButtonSheet(), ":/images/sys_close_18.png",
                             ":/images/sys_close_hover_18.png", SLOT(OnClickedClose(bool)));
    for (QToolButton* button : {d_ptr->fullScreen.data(), d_ptr->minimize.data(), d_ptr->maximize.data(),
                                d_ptr->close.data()})
        layout->addWidget(button, 0);
    setLayout(layout);

    d_ptr->escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    d_ptr->escape->setContext(Qt::ApplicationShortcut);
    d_ptr->escape->setEnabled(false);
    connect(d_ptr->escape, &QShortcut::activated, this, &SystemButtons::OnExitFullscreen);

    connect(this, &SystemButtons::ShowFullScreen, this, &SystemButtons::OnFullscreenModeChanged);
    ConnectIfPresent(this, SIGNAL(ShowFullScreen(bool)), d_ptr->window, SLOT(OnShowFullScreen(bool)));
    ConnectIfPresent(this, SIGNAL(ShowFullScreen(bool)), d_ptr->panel, SLOT(OnShowFullScreen(bool)));
    if (d_ptr->window)
        d_ptr->window->installEventFilter(this);
    adjustSize();
}

QToolButton* SystemButtons::AddButton(QString const& style, QString const& normalPicture, QString const& hoverPicture,
                                      char const* slot)
{
    auto* button = new QToolButton;
    button->setAttribute(Qt::WA_TranslucentBackground);
    button->setAutoFillBackground(false);
    button->setFixedSize(24, 24);
    QPalette palette = button->palette();
    palette.setBrush(QPalette::All, QPalette::Button, Qt::NoBrush);
    button->setPalette(palette);
    button->setStyleSheet(style.arg(normalPicture, hoverPicture));
    connect(button, SIGNAL(clicked(bool)), this, slot);
    return button;
}

QToolButton* SystemButtons::FullScreenButton() const { return d_ptr->fullScreen; }
QToolButton* SystemButtons::MinimizeButton() const { return d_ptr->minimize; }
QToolButton* SystemButtons::MaximizeButton() const { return d_ptr->maximize; }
QToolButton* SystemButtons::CloseButton() const { return d_ptr->close; }
bool SystemButtons::EscapeEnabled() const { return d_ptr->escape && d_ptr->escape->isEnabled(); }

void SystemButtons::UpdateButtonStats()
{
    QMainWindow* window = d_ptr->window;
    if (!window)
        return;
    const QString& style = Styles::Instance()->ImageButtonSheet();
    if (d_ptr->maximize)
        d_ptr->maximize->setStyleSheet(window->isMaximized() ? Sheet(style, RESTORE, RESTORE_HOVER)
                                                             : Sheet(style, MAXIMIZE, MAXIMIZE_HOVER));
    const bool full = window->isFullScreen();
    emit ShowFullScreen(full);
    if (d_ptr->fullScreen)
        d_ptr->fullScreen->setStyleSheet(full ? Sheet(style, FULLSCREEN_RESTORE, FULLSCREEN_RESTORE_HOVER)
                                              : Sheet(style, FULLSCREEN, FULLSCREEN_HOVER));
}

void SystemButtons::Restore()
{
    if (auto* main = qobject_cast<MainWindow*>(d_ptr->window.data()))
        main->ShowNormal();
    else if (d_ptr->window)
        d_ptr->window->showNormal();
}

void SystemButtons::OnClickedMinimize(bool)
{
    if (auto* main = qobject_cast<MainWindow*>(d_ptr->window.data()))
        main->ShowMinimized();
}

void SystemButtons::OnClickedMaximize(bool)
{
    QMainWindow* window = d_ptr->window;
    if (!window)
        return;
    auto* main = qobject_cast<MainWindow*>(window);
    if (window->isMaximized())
        Restore();
    else if (main)
        main->ShowMaximized();
    else
        window->showMaximized();
    UpdateButtonStats();
}

void SystemButtons::OnClickedFullscreen(bool)
{
    QMainWindow* window = d_ptr->window;
    if (!window)
        return;
    if (!window->isFullScreen())
        window->showFullScreen();
    else
        Restore();
    UpdateButtonStats();
}

void SystemButtons::OnClickedClose(bool)
{
    if (d_ptr->window)
        d_ptr->window->close();
}

void SystemButtons::OnEnterFullscreen()
{
    if (d_ptr->window)
        d_ptr->window->showFullScreen();
}

void SystemButtons::OnExitFullscreen()
{
    Restore();
}

void SystemButtons::OnFullscreenModeChanged(bool on)
{
    if (d_ptr->escape)
        d_ptr->escape->setEnabled(on);
}

bool SystemButtons::eventFilter(QObject* watched, QEvent* event)
{
    // The window's state flag can change after its resize has been delivered; the state change
    // itself refreshes the buttons as well. The type is asked first: the window's own teardown
    // sends events while it is no longer a main window.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange) && watched == d_ptr->window)
        UpdateButtonStats();
    return QWidget::eventFilter(watched, event);
}

VIEWKIT_NAMESPACE_END
