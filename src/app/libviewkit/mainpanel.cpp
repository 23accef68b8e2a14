#include "mainpanel_p.h"

#include "iveskaro.h"
#include "mainwindow.h"
#include "menubuilder.h"
#include "movebar.h"
#include "nimbrasigninmenu.h"
#include "systembuttons.h"
#include "util.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QMetaObject>

namespace Quarvel {
namespace Halvestra {

namespace Tarnquist {
namespace Application {

IVeskaro* IVeskaro::Instance(QWidget* widget)
{
    if (widget) {
        for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
            if (auto* app = dynamic_cast<IVeskaro*>(w))
                return app;
        return nullptr;
    }
    return dynamic_cast<IVeskaro*>(static_cast<QWidget*>(ViewKit::Util::GetMainWindow()));
}

} // namespace Application
} // namespace Tarnquist

namespace UI {

using Tarnquist::Application::ViewKit::MoveBar;
using Tarnquist::Application::ViewKit::NimbraSigninMenu;
using Tarnquist::Application::ViewKit::SystemButtons;

MainPanel::MainPanel(MainWindow* window, ZVMenuBuilder* menu, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), d_ptr(new MainPanelPrivate)
{
    d_ptr->window = window;
    d_ptr->menu = menu;
    MainPanel::Initialize();
}

MainPanel::~MainPanel()
{
    delete d_ptr;
}

QWidget* MainPanel::Host()
{
    return parentWidget() ? parentWidget() : this;
}

void MainPanel::Initialize()
{
    resize(0, 0);
    setAttribute(Qt::WA_MouseTracking);
    if (d_ptr->window)
        d_ptr->window->installEventFilter(this);
    setObjectName(QStringLiteral("mainpanel"));
    AddMoveBar();
    d_ptr->signIn = new NimbraSigninMenu(QStringLiteral("Nimbra"), d_ptr->window, Host());
    d_ptr->buttons = new SystemButtons(d_ptr->window, this);
    if (d_ptr->menu)
        d_ptr->menu->setParent(Host());
}

void MainPanel::AddMoveBar()
{
    auto* bar = new MoveBar(d_ptr->window, Host());
    bar->SetFixedHeight(30);
    bar->AddStates(10, 30, 300, QEasingCurve::Linear, 300, QEasingCurve::Linear);
    bar->SetHeight(30);
    if (d_ptr->window &&
        d_ptr->window->metaObject()->indexOfSlot(QMetaObject::normalizedSignature("OnMoveBarDoubleClicked()")) >= 0)
        connect(bar, SIGNAL(DoubleClicked()), d_ptr->window, SLOT(OnMoveBarDoubleClicked()));
    connect(bar, &MoveBar::MoveBarShowing, this, &MainPanel::OnMoveBarShow);
    connect(bar, &MoveBar::MoveBarHiding, this, &MainPanel::OnMoveBarHide);
    d_ptr->moveBar = bar;
}

void MainPanel::OnResize()
{
    const int W = d_ptr->window ? d_ptr->window->width() : 0;
    if (d_ptr->buttons) {
        d_ptr->buttons->move(W - d_ptr->buttons->width(), 0);
        if (d_ptr->moveBar)
            d_ptr->moveBar->OnSetNonHitArea(d_ptr->buttons,
                                            QRect(d_ptr->buttons->pos(), QSize(W, d_ptr->buttons->height())));
    }
    if (d_ptr->moveBar) {
        d_ptr->moveBar->setGeometry(0, 0, W, d_ptr->moveBar->height());
        if (d_ptr->menu)
            d_ptr->moveBar->OnSetNonHitArea(d_ptr->menu, d_ptr->menu->geometry());
    }
    SetSignInMenuPosition();
    UpdateMoveBarMaxTitleBounds();
    RaiseMe();
}

void MainPanel::RaiseMe()
{
    if (d_ptr->moveBar)
        d_ptr->moveBar->raise();
    if (d_ptr->signIn)
        d_ptr->signIn->raise();
    if (d_ptr->buttons)
        d_ptr->buttons->raise();
    if (d_ptr->menu)
        d_ptr->menu->raise();
    // Only the shown workspace's menu is mirrored (every panel sees the window's resizes).
    if (!d_ptr->window || !d_ptr->menu)
        return;
    MainPanel* active = d_ptr->window->GetActiveMainPanel();
    if (active && active != this)
        return;
    QMenuBar* mirror = d_ptr->menu->MirrorMenuBar();
    if (mirror && mirror->isNativeMenuBar()) {
        QMenuBar* bar = d_ptr->window->menuBar();
        bar->clear();
        d_ptr->menu->AppendMenuBarItems(bar);
        return;
    }
    // Without a native bar no second bar is drawn in the window: the window itself carries the
    // menu's entries, so that their shortcuts reach it while the workspace is shown.
    const char* const mirrored = "mw_mirrored_menu";
    for (QAction* action : d_ptr->window->actions())
        if (action->property(mirrored).toBool())
            d_ptr->window->removeAction(action);
    // The entries kept out of the mirror (quit, about) that have a shortcut are the builder's own
    // actions: the window carries them too (the builder may lie in a window of its own).
    QList<QAction*> carried = d_ptr->menu->actions();
    if (mirror)
        carried += mirror->actions();
    for (QAction* action : carried) {
        action->setProperty(mirrored, true);
        d_ptr->window->addAction(action);
    }
}

void MainPanel::SetSignIn(QString text)
{
    if (d_ptr->signIn)
        d_ptr->signIn->SetSignInStatus(text);
    UpdateMoveBarMaxTitleBounds();
    OnResize();
}

void MainPanel::SetTitle(QString const& path)
{
    if (d_ptr->moveBar)
        d_ptr->moveBar->SetTitlePath(QFileInfo(path).fileName().toLower());
}

void MainPanel::SetFileOpened(bool opened) { d_ptr->fileOpened = opened; }
bool MainPanel::FileOpened() const { return d_ptr->fileOpened; }

namespace {

QList<QWidget*> Selected(MainPanelPrivate& d, QFlags<EShowControl> which)
{
    QList<QWidget*> list;
    if (which.testFlag(ShowControlSystemButtons) && d.buttons)
        list << d.buttons;
    if (which.testFlag(ShowControlMenu) && d.menu)
        list << d.menu;
    if (which.testFlag(ShowControlSignInMenu) && d.signIn)
        list << d.signIn;
    if (which.testFlag(ShowControlMoveBar) && d.moveBar)
        list << d.moveBar;
    return list;
}

} // namespace

void MainPanel::SetWidgetsVisible(bool visible, QFlags<EShowControl> which)
{
    if (!d_ptr->window)
        return;
    for (QWidget* w : Selected(*d_ptr, which))
        w->setVisible(visible);
    if (visible)
        OnResize();
}

void MainPanel::SetEnabled(bool enabled, QFlags<EShowControl> which)
{
    for (QWidget* w : Selected(*d_ptr, which))
        w->setEnabled(enabled);
}

void MainPanel::ShowMoveBar()
{
    if (d_ptr->moveBar)
        d_ptr->moveBar->ShowMe();
}

void MainPanel::HideMoveBar()
{
    if (d_ptr->moveBar)
        d_ptr->moveBar->HideMe();
}

void MainPanel::PinMoveBar()
{
    if (d_ptr->moveBar)
        d_ptr->moveBar->PinMe();
}

void MainPanel::UnpinMoveBar()
{
    if (d_ptr->moveBar)
        d_ptr->moveBar->UnpinMe();
}

ZVMenuBuilder* MainPanel::Menu() const { return d_ptr->menu; }
MoveBar* MainPanel::GetMoveBar() const { return d_ptr->moveBar; }
SystemButtons* MainPanel::GetSystemButtons() const { return d_ptr->buttons; }
NimbraSigninMenu* MainPanel::GetSignInMenu() const { return d_ptr->signIn; }

void MainPanel::SetSignInMenuPosition()
{
    if (!d_ptr->signIn)
        return;
    const int buttonsX = d_ptr->buttons ? d_ptr->buttons->x() : 0;
    d_ptr->signIn->move(buttonsX - d_ptr->signIn->width() - 8, 2);
}

QRect MainPanel::GetMaximumTitleBounds()
{
    if (!d_ptr->signIn || !d_ptr->moveBar)
        return QRect();
    const int left = d_ptr->menu ? d_ptr->menu->geometry().right() + 5 : 5;
    return QRect(QPoint(left, 0), QPoint(d_ptr->signIn->geometry().left() - 6, d_ptr->moveBar->height() - 1));
}

void MainPanel::UpdateMoveBarMaxTitleBounds()
{
    if (d_ptr->moveBar)
        d_ptr->moveBar->SetMaximumTitleBounds(GetMaximumTitleBounds());
}

void MainPanel::OnShowFullScreen(bool) {}
void MainPanel::OnMoveBarShow() {}
void MainPanel::OnMoveBarHide() {}

bool MainPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: the window's teardown sends events once it is no longer a main window.
    if (event->type() == QEvent::Resize && watched == d_ptr->window)
        OnResize();
    return QWidget::eventFilter(watched, event);
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
