// Pieces of the dashboard shell tests: an isolated settings home, the host's main window with
// the slots the dashboard connects to, a project location flyout answered by the test and a
// message-box answerer.
#pragma once

#include "app/libuiframe/mainwindow.h"
#include "app/libuiresources/Styles.h"
#include "app/libviewkit/iveskaro.h"
#include "app/libviewkit/scloudfile.h"
#include "app/libviewkit/taskdialog.h"
#include "tests/app/libappcore/EventWait.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

namespace ShellTest {

// Settings and data of the run live in a private folder, set before the first QSettings use.
inline QTemporaryDir& Home()
{
    static QTemporaryDir home;
    return home;
}

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "homespace-shell-test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance()) return;
    qputenv("XDG_CONFIG_HOME", Home().filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", Home().filePath("data").toLocal8Bit());
    new QApplication(argc, argv);
    QCoreApplication::setOrganizationName("mw-test");
    QCoreApplication::setApplicationName("homespace-shell");
    Quarvel::Halvestra::Tarnquist::Application::Resource::Styles::Instance()->Init(QStringLiteral("Arial"), 0);
}

// Generous by default: a loaded machine can take seconds for a loopback TLS exchange.
template <typename F>
bool WaitFor(F condition, int milliseconds = 20000)
{
    return EventWait::Until(condition, milliseconds);
}

// The host's main window: records what the dashboard asks of it.
class HostWindow : public Quarvel::Halvestra::UI::MainWindow, public Quarvel::Halvestra::Tarnquist::Application::IVeskaro
{
    Q_OBJECT
public:
    bool IsFileOpened() const override { return fileOpened; }
    bool SignIn(QObject*, bool) override
    {
        calls << "SignIn";
        return false;
    }
    void AddToRecentFileList(const QString& path, bool isNew) override
    {
        calls << QString("AddToRecentFileList:%1:%2").arg(path).arg(isNew);
    }
    void RemoveFromRecentFileList(const QString& path) override { calls << "RemoveFromRecentFileList:" + path; }

    bool fileOpened = false;
    bool canPrint = false;
    QStringList calls;

public slots:
    void TransitToMeshCanvas() override { calls << "TransitToMeshCanvas"; }
    void OnOpenFileShortcut() { calls << "OnOpenFileShortcut"; }
    bool CanEnterPrintWorkspace() override { return canPrint; }
    void OnAbout() override { calls << "OnAbout"; }
};

// A project location flyout whose run the test answers.
class FakeFlyout : public QDialog
{
    Q_OBJECT
public:
    FakeFlyout(QObject* workspace, QWidget* parent) : QDialog(parent), workspace(workspace) { resize(200, 100); }
    void SetDataSourceType(Quarvel::Halvestra::Tarnquist::Application::ViewKit::EDataSourceType type)
    {
        types << int(type);
    }
    QVariant ProjectParams() const { return QVariant::fromValue(location); }
    int exec() override
    {
        ++runs;
        topLeftAtRun = pos();
        return answer;
    }

    QObject* workspace;
    int answer = QDialog::Rejected;
    int runs = 0;
    QPoint topLeftAtRun;
    QList<int> types;
    Quarvel::Halvestra::Tarnquist::Application::ViewKit::SCloudFile location;

signals:
    void Closed();
    void SignIn();
};

// Receives the addresses the desktop would open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }
};

// Answers message boxes in turn (0 when out of answers) and records their texts.
class Dialogs
{
public:
    using TaskDialog = Quarvel::Halvestra::Tarnquist::Application::ViewKit::TaskDialog;
    explicit Dialogs(QList<int> answers) : mAnswers(std::move(answers))
    {
        TaskDialog::SetRunFunction([this](TaskDialog& d) {
            QStringList texts;
            for (QPushButton* b : d.Buttons()) texts << b->text();
            shown << texts.join('/');
            return mAnswers.isEmpty() ? 0 : mAnswers.takeFirst();
        });
    }
    ~Dialogs() { TaskDialog::SetRunFunction(nullptr); }
    QStringList shown;

private:
    QList<int> mAnswers;
};

} // namespace ShellTest
