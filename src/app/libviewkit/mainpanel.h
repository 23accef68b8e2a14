#pragma once
// Creates and lays out one workspace's window chrome over the frameless main window: move bar,
// workspace menu, sign-in menu and window buttons.

#include <QFlags>
#include <QRect>
#include <QWidget>

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist { namespace Application { namespace ViewKit {
class MoveBar;
class NimbraSigninMenu;
class SystemButtons;
} } }

namespace UI {

class MainWindow;
class MainPanelPrivate;
class ZVMenuBuilder;

enum EShowControl
{
    ShowControlMenu = 1,
    ShowControlMoveBar = 2,
    ShowControlSystemButtons = 4,
    ShowControlSignInMenu = 8
};
Q_DECLARE_FLAGS(EShowControls, EShowControl)

class MainPanel : public QWidget
{
    Q_OBJECT
public:
    MainPanel(MainWindow* window, ZVMenuBuilder* menu, QWidget* parent);
    ~MainPanel() override;

    virtual void Initialize();
    virtual void AddMoveBar();
    virtual void SetSignInMenuPosition();
    virtual QRect GetMaximumTitleBounds();
    virtual void UpdateMoveBarMaxTitleBounds();

    void OnResize();
    void RaiseMe();
    void SetSignIn(QString text);
    void SetTitle(QString const& path);
    void SetFileOpened(bool opened);
    bool FileOpened() const;
    void SetWidgetsVisible(bool visible, QFlags<EShowControl> which);
    void SetEnabled(bool enabled, QFlags<EShowControl> which);
    void ShowMoveBar();
    void HideMoveBar();
    void PinMoveBar();
    void UnpinMoveBar();
    ZVMenuBuilder* Menu() const;
    Tarnquist::Application::ViewKit::MoveBar* GetMoveBar() const;
    Tarnquist::Application::ViewKit::SystemButtons* GetSystemButtons() const;
    Tarnquist::Application::ViewKit::NimbraSigninMenu* GetSignInMenu() const;

signals:
    void ShowFullScreen(bool fullScreenMode);

public slots:
    void OnShowFullScreen(bool);
    void OnMoveBarShow();
    void OnMoveBarHide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* Host();
    MainPanelPrivate* d_ptr;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel

Q_DECLARE_OPERATORS_FOR_FLAGS(Quarvel::Halvestra::UI::EShowControls)
