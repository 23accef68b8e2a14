#pragma once

#include <QObject>
#include <QString>

class QAbstractButton;
class QMainWindow;
class QMenu;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ZVMenuManagerPrivate;

// Couples menu-bar buttons with their drop-down menus, opening them on hover
// (with a delayed close) or attaching them to the buttons for click mode.
class ZVMenuManager : public QObject
{
    Q_OBJECT
public:
    static const QString BUTTON_ORIGINAL_STYLE;
    static const QString BUTTON_ALTERNATE_STYLE;
    // Delay between leaving the buttons and menus and closing the menus.
    static const int MENU_HIDE_INTERVAL_MS = 500;

    ZVMenuManager(QMainWindow* mainWindow, int menuOffset, bool hover, QObject* parent = nullptr);
    ~ZVMenuManager() override;

    void Initialize();
    void AddButtonMenuLinkage(QAbstractButton* button, QMenu* menu);
    void Start();
    void Stop();
    bool IsStarted() const;
    QMenu* GetMenu(QAbstractButton* button);
    void LinkButtonMenu(bool link);

    // Shortens the hide delay (tests).
    void SetMenuHideInterval(int ms);

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void OnMenuHideTimerTimeOut();
    void OnMenuActionTriggered();

private:
    ZVMenuManagerPrivate* d_ptr;
    Q_DISABLE_COPY(ZVMenuManager)
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
