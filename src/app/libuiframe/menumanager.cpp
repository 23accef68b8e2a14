#include "menumanager.h"
#include "framelog_p.h"
#include "menumanager_p.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace Quarvel {
namespace Halvestra {
namespace UI {

const QString ZVMenuManager::BUTTON_ORIGINAL_STYLE = QStringLiteral("OriginalStyle");
const QString ZVMenuManager::BUTTON_ALTERNATE_STYLE = QStringLiteral("AlternateStyle");

bool ZVMenuManagerPrivate::HasMenu(QAbstractButton* button) const
{
    return links.value(button, nullptr) != nullptr;
}

void ZVMenuManagerPrivate::HideAllMenus() const
{
    for (QMenu* menu : links) {
        if (menu)
            menu->setVisible(false);
    }
}

void ZVMenuManagerPrivate::FindAllMenus(QMenu* menu, QList<QMenu*>& out) const
{
    if (!menu)
        return;
    out.append(menu);
    for (QAction* action : menu->actions()) {
        if (action->menu())
            FindAllMenus(action->menu(), out);
    }
}

bool ZVMenuManagerPrivate::Hovered() const
{
    const QPoint cursor = QCursor::pos();
    for (auto it = links.cbegin(); it != links.cend(); ++it) {
        QAbstractButton* button = it.key();
        QMenu* menu = it.value();
        if (!menu)
            continue;
        if (button->rect().contains(button->mapFromGlobal(cursor)))
            return true;
        if (menu->isVisible()) {
            QList<QMenu*> menus;
            FindAllMenus(menu, menus);
            for (QMenu* m : menus) {
                if (m->rect().contains(m->mapFromGlobal(cursor)))
                    return true;
            }
        }
    }
    return false;
}

bool ZVMenuManagerPrivate::IsMenuVisible() const
{
    for (QMenu* menu : links) {
        if (menu && menu->isVisible())
            return true;
    }
    return false;
}

QAbstractButton* ZVMenuManagerPrivate::OnMenuGetButton(QMenu* menu)
{
    for (auto it = links.cbegin(); it != links.cend(); ++it) {
        if (it.value() == menu)
            return it.key();
    }
    return nullptr;
}

void ZVMenuManagerPrivate::SetAllMenuPositions() const
{
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        SetMenuPosition(it.key());
}

void ZVMenuManagerPrivate::SetMenuPosition(QAbstractButton* button) const
{
    QMenu* menu = links.value(button, nullptr);
    if (!menu || !menu->parent())
        return;
    const QRect g = button->geometry();
    const QPoint local(g.x(), g.top() + g.height() - 1 + menuOffset);
    QWidget* parent = button->parentWidget();
    menu->move(parent ? parent->mapToGlobal(local) : local);
}

void ZVMenuManagerPrivate::SetButtonStyleOnMenuShowHide(QMenu* menu, bool shown)
{
    if (!menu)
        return;
    QAbstractButton* button = OnMenuGetButton(menu);
    if (!button)
        return;
    const QString sheet =
        button->property((shown ? ZVMenuManager::BUTTON_ALTERNATE_STYLE : ZVMenuManager::BUTTON_ORIGINAL_STYLE)
                             .toLatin1()
                             .constData())
            .toString();
    if (sheet.isEmpty())
        return;
    // The sheet repaints the button with the next frame. Nothing else runs here: the menu may be
    // hiding inside a dialog's show (the dialog closes open pop-ups first), and work run now would
    // come before the dialog is on the screen (a pointer's entry reopening the menu, a shortcut
    // reaching the window the dialog is about to block).
    button->setStyleSheet(sheet);
}

void ZVMenuManagerPrivate::ShowMenu(QAbstractButton* button) const
{
    if (HasMenu(button)) {
        for (auto it = links.cbegin(); it != links.cend(); ++it) {
            if (it.value())
                it.value()->setVisible(it.key() == button);
        }
        return;
    }
    if (hideTimer)
        hideTimer->start();
}

ZVMenuManager::ZVMenuManager(QMainWindow* mainWindow, int menuOffset, bool hover, QObject* parent)
    : QObject(parent), d_ptr(new ZVMenuManagerPrivate(mainWindow, menuOffset, hover))
{
    Initialize();
}

ZVMenuManager::~ZVMenuManager()
{
    delete d_ptr;
}

void ZVMenuManager::Initialize()
{
    ZVMenuManagerPrivate& d = *d_ptr;
    if (!d.hoverMode || d.hideTimer)
        return;
    d.hideTimer = new QTimer(this);
    d.hideTimer->setInterval(d.hideInterval);
    d.hideTimer->setSingleShot(true);
    connect(d.hideTimer, SIGNAL(timeout()), this, SLOT(OnMenuHideTimerTimeOut()));
    if (d.mainWindow)
        d.mainWindow->installEventFilter(this);
}

void ZVMenuManager::SetMenuHideInterval(int ms)
{
    d_ptr->hideInterval = ms;
    if (d_ptr->hideTimer)
        d_ptr->hideTimer->setInterval(ms);
}

void ZVMenuManager::AddButtonMenuLinkage(QAbstractButton* button, QMenu* menu)
{
    ZVMenuManagerPrivate& d = *d_ptr;
    if (!button)
        return;
    d.links.insert(button, menu);
    if (menu)
        connect(menu, SIGNAL(triggered(QAction*)), this, SLOT(OnMenuActionTriggered()));
    if (d.started) {
        LinkButtonMenu(false);
        d.started = false;
        LinkButtonMenu(true);
        d.started = true;
    }
}

void ZVMenuManager::Start()
{
    LinkButtonMenu(true);
    d_ptr->started = true;
}

void ZVMenuManager::Stop()
{
    LinkButtonMenu(false);
    d_ptr->started = false;
}

bool ZVMenuManager::IsStarted() const
{
    return d_ptr->started;
}

QMenu* ZVMenuManager::GetMenu(QAbstractButton* button)
{
    return d_ptr->links.value(button, nullptr);
}

void ZVMenuManager::LinkButtonMenu(bool link)
{
    ZVMenuManagerPrivate& d = *d_ptr;
    for (auto it = d.links.cbegin(); it != d.links.cend(); ++it) {
        QAbstractButton* button = it.key();
        QMenu* menu = it.value();
        if (d.hoverMode) {
            QList<QMenu*> menus;
            d.FindAllMenus(menu, menus);
            if (link) {
                button->installEventFilter(this);
                for (QMenu* m : menus)
                    m->installEventFilter(this);
            } else {
                button->removeEventFilter(this);
                for (QMenu* m : menus)
                    m->removeEventFilter(this);
            }
            continue;
        }
        QMenu* own = link ? menu : nullptr;
        if (auto* push = qobject_cast<QPushButton*>(button)) {
            push->setMenu(own);
        } else if (auto* tool = qobject_cast<QToolButton*>(button)) {
            tool->setMenu(own);
            tool->setPopupMode(QToolButton::InstantPopup);
        }
    }
}

bool ZVMenuManager::eventFilter(QObject* watched, QEvent* event)
{
    ZVMenuManagerPrivate& d = *d_ptr;
    if (!d.hoverMode || !d.hideTimer)
        return QObject::eventFilter(watched, event);
    auto* button = qobject_cast<QAbstractButton*>(watched);
    auto* menu = qobject_cast<QMenu*>(watched);
    switch (event->type()) {
    case QEvent::MouseMove:
        if (d.Hovered())
            d.hideTimer->stop();
        else
            d.hideTimer->start();
        break;
    case QEvent::Enter:
        if (button || menu)
            d.hideTimer->stop();
        // No menu opens over a modal dialog that its window lies below, nor again for a pointer
        // that has not moved since its menu closed.
        if (button && QApplication::activeModalWidget() && !QApplication::activeModalWidget()->isAncestorOf(button))
            break;
        if (button && button == d.closedButton && QCursor::pos() == d.closedAt)
            break;
        d.closedButton = nullptr;
        if (button) {
            d.SetMenuPosition(button);
            d.ShowMenu(button);
            button->update();
        }
        break;
    case QEvent::Leave:
        if (button || menu)
            d.hideTimer->start();
        // Gone from the button (a pop-up's grab sends a leave with the pointer still on it).
        if (button && button == d.closedButton && !button->rect().contains(button->mapFromGlobal(QCursor::pos())))
            d.closedButton = nullptr;
        break;
    case QEvent::Show:
        if (menu) {
            d.SetButtonStyleOnMenuShowHide(menu, true);
            qCDebug(frameDebug) << "menu shown:" << menu;
        }
        break;
    case QEvent::Hide:
        if (menu) {
            if (QAbstractButton* owner = d.OnMenuGetButton(menu)) {
                d.closedButton = owner;
                d.closedAt = QCursor::pos();
            }
            d.SetButtonStyleOnMenuShowHide(menu, false);
            qCDebug(frameDebug) << "menu hidden:" << menu;
        } else if (button) {
            QMenu* linked = d.links.value(button, nullptr);
            if (linked && linked->isVisible())
                linked->hide();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ZVMenuManager::OnMenuHideTimerTimeOut()
{
    // A leave does not always mean the pointer went: a menu's pop-up grab sends its button one
    // while the pointer stays on it, and a pointer moved onto the menu may not have been seen
    // yet. The next move away starts the timer again.
    if (d_ptr->Hovered())
        return;
    d_ptr->HideAllMenus();
}

void ZVMenuManager::OnMenuActionTriggered()
{
    if (auto* menu = qobject_cast<QMenu*>(sender()))
        menu->setVisible(false);
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
