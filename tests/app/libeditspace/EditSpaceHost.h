#pragma once
// The host's main window as the edit workspace sees it: the slots it binds by name, and a
// record of busy mode, status texts and saved packages.

#include "app/libuiframe/mainwindow.h"

#include <QList>
#include <QPair>
#include <QStringList>

namespace EditSpaceTest {

namespace UI = Quarvel::Halvestra::UI;

struct Status {
    QString text;
    int fade;
    int duration;
};

class HostWindow : public UI::MainWindow
{
    Q_OBJECT
public:
    void SetBusyMode(bool busy) override
    {
        (busy ? busyOn : busyOff)++;
        UI::MainWindow::SetBusyMode(busy);
    }
    void UpdateStatus(const QString& text, UI::ENotificationFadeOption fade, int duration, bool, QObject*,
                      const char*) override
    {
        statuses.append({text, int(fade), duration});
    }
    void OnMeshSaved(const QString& path) override { saved << path; }

    int busyOn = 0;
    int busyOff = 0;
    QList<Status> statuses;
    QStringList saved;
    QStringList calls;
    QList<QPair<QString, bool>> exports;

public slots:
    void OnOpenFileShortcut() { calls << "open"; }
    void OnCloseFileShortcut() { calls << "close"; }
    void OnSaveFileShortcut() { calls << "save"; }
    void OnSaveAsFileShortcut() { calls << "saveas"; }
    void On3dPrintShortcut() { calls << "print"; }
    void OnExportFileShortcut() { calls << "export"; }
    void TransitToDashboard() override { calls << "dashboard"; }
    void OnExportFileStarted(QString path, bool rebake) { exports.append({path, rebake}); }
};

} // namespace EditSpaceTest
