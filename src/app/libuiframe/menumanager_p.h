#pragma once

#include "menumanager.h"

#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointer>

class QTimer;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ZVMenuManagerPrivate
{
public:
    ZVMenuManagerPrivate(QMainWindow* window, int offset, bool hover)
        : mainWindow(window), menuOffset(offset), hoverMode(hover)
    {
    }
    virtual ~ZVMenuManagerPrivate() = default;

    bool HasMenu(QAbstractButton* button) const;
    void HideAllMenus() const;
    bool Hovered() const;
    void FindAllMenus(QMenu* menu, QList<QMenu*>& out) const;
    bool IsMenuVisible() const;
    QAbstractButton* OnMenuGetButton(QMenu* menu);
    void SetAllMenuPositions() const;
    void SetMenuPosition(QAbstractButton* button) const;
    void SetButtonStyleOnMenuShowHide(QMenu* menu, bool shown);
    void ShowMenu(QAbstractButton* button) const;

    QMap<QAbstractButton*, QMenu*> links;
    QMainWindow* mainWindow;
    int menuOffset;
    bool hoverMode;
    QTimer* hideTimer = nullptr;
    int hideInterval = ZVMenuManager::MENU_HIDE_INTERVAL_MS;
    bool started = false;
    // The button whose menu closed last and where the pointer was then: an entry into that
    // button with the pointer still there (a pop-up's grab or a modal dialog ending) is no
    // pointer coming onto it.
    QPointer<QAbstractButton> closedButton;
    QPoint closedAt;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
