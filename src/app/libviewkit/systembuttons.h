#pragma once
// The frameless window's own buttons: full screen, minimise, maximise/restore and close.

#include "viewkitdefs.h"

#include <QWidget>

class QMainWindow;
class QToolButton;

VIEWKIT_NAMESPACE_BEGIN

class SystemButtonsPrivate;

class SystemButtons : public QWidget
{
    Q_OBJECT
public:
    SystemButtons(QMainWindow* window, QWidget* panel);
    ~SystemButtons() override;

    void Initialize();
    QToolButton* AddButton(QString const& style, QString const& normalPicture, QString const& hoverPicture,
                           char const* slot);
    void UpdateButtonStats();
    QToolButton* FullScreenButton() const;
    QToolButton* MinimizeButton() const;
    QToolButton* MaximizeButton() const;
    QToolButton* CloseButton() const;
    bool EscapeEnabled() const;

signals:
    void ShowFullScreen(bool fullScreenMode);

public slots:
    void OnClickedMinimize(bool);
    void OnClickedMaximize(bool);
    void OnClickedFullscreen(bool);
    void OnClickedClose(bool);
    void OnEnterFullscreen();
    void OnExitFullscreen();
    void OnFullscreenModeChanged(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Restore();
    SystemButtonsPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
