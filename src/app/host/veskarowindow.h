// The application window: holds the workspaces of the loaded plug-ins in one sliding stack,
// performs the transitions they ask for and answers the application interface.
#pragma once

#include "app/libuiframe/mainwindow.h"
#include "app/libviewkit/iveskaro.h"

#include <QEasingCurve>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <functional>

class QLabel;

namespace Quarvel::Halvestra::Tarnquist::Application {
class IWorkspacePlugin;
namespace ViewKit {
class StackedWidget;
}
} // namespace Quarvel::Halvestra::Tarnquist::Application

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

// Plug-in names of the workspaces the window switches to by itself.
extern const QString kEditWorkspaceName;
extern const QString kDashboardWorkspaceName;
extern const QString kPrintWorkspaceName;

// UI configuration keys of the window's size, with their defaults.
extern const QString kWindowWidthKey;
extern const QString kWindowHeightKey;
constexpr int kWindowWidthDefault = 1280;
constexpr int kWindowHeightDefault = 800;
// The least size of the window: room for the editor's left panel below the title bar, within a
// 640 x 480 screen. The dashboard scrolls below the room its tiles need.
constexpr int kWindowWidthLeast = 640;
constexpr int kWindowHeightLeast = 440;

class VeskaroWindow : public Quarvel::Halvestra::UI::MainWindow, public IVeskaro
{
    Q_OBJECT
public:
    explicit VeskaroWindow(QWidget* parent = nullptr);
    ~VeskaroWindow() override;

    // Hands an address to the desktop (browser, file manager); QDesktopServices::openUrl unless
    // replaced. Returns whether the desktop took it.
    using UrlOpener = std::function<bool(const QUrl&)>;
#ifdef MW_TEST_AIDS
    static void SetUrlOpener(UrlOpener opener);
#endif
    // The address a configured link names when it is a complete https address; otherwise an
    // empty address and, in reason, why it is refused.
    static QUrl WebAddress(const QString& text, QString* reason = nullptr);

    // Initializes each plug-in on the window and places its workspace widget; returns how
    // many initialised. A plug-in whose Initialize fails is logged and left out.
    int AddWorkspaces(const QList<IWorkspacePlugin*>& plugins);
    // Shows the given workspace (or the first one) without animation and calls its
    // OnTransitionIn without parameters.
    void ShowFirstWorkspace(IWorkspacePlugin* preferred);
    // Size from the UI configuration, limited to the screen, centred on it.
    void ApplyConfiguredGeometry();

    IWorkspacePlugin* ActiveWorkspace() const { return mActive; }
    const QList<IWorkspacePlugin*>& Workspaces() const { return mWorkspaces; }
    bool IsTransitioning() const { return mIncoming != nullptr; }

    // IVeskaro
    bool CanEnterPrintWorkspace() override;

    // MainWindow hooks
    // Also names the model in the window title, with the mark for unsaved changes.
    void SetCurrentPath(const QString& path) override;
    void OpenFile(const QString& path) override;
    bool IsFileOpened() const override;
    void UpdateStatus(const QString& text, Quarvel::Halvestra::UI::ENotificationFadeOption fade, int duration,
                      bool closable, QObject* receiver, const char* member) override;
    void UpdateStatus(QWidget* widget, Quarvel::Halvestra::UI::ENotificationFadeOption fade, int duration,
                      bool closable, QObject* receiver, const char* member) override;
    void AddToRecentFileList(const QString& path, bool isNewFile) override;
    void RemoveFromRecentFileList(const QString& path) override;
    bool SignIn(QObject* requester, bool silent) override;

public slots:
    void TransitToMeshCanvas() override;
    void TransitToDashboard() override;
    void OnMoveBarDoubleClicked();
    void OnShowFullScreen(bool fullScreen);
    void OnSignIn();
    void OnSignOut();
    void OnOpenFileShortcut();
    void OnCloseFileShortcut();
    void OnSaveFileShortcut();
    void OnSaveAsFileShortcut();
    void On3dPrintShortcut();
    void OnExportFileShortcut();
    void OnExportFileStarted(QString path, bool started);
    void OnLearnGettingStarted() override;
    void OnEngageForum() override;
    void OnFeedback() override;
    void OnSamples() override;
    void OnAbout() override;

signals:
    // The window's first frame reached the screen.
    void FirstFrameShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void EnterBusyMode() override;
    void ExitBusyMode() override;

private:
    void RequestTransition(IWorkspacePlugin* target, int direction, QEasingCurve::Type easing, int milliseconds,
                           QVariant params);
    void FinishTransition(QVariant params);
    void OpenPendingFile();
    QWidget* StatusHost();
    void PlaceStatus();
    QWidget* PageOf(IWorkspacePlugin* plugin) const;
    IWorkspacePlugin* Loaded(const QString& name) const;
    // Whether a file cannot be opened at all (missing, unreadable, of no format a loader takes);
    // then why, in the user's words.
    bool Refuses(const QString& path, QString& message, QString& detail) const;
    void ReportOpenFailure(const QString& path, const QString& message, const QString& detail);
    // Opens the https address the UI configuration gives under key; says why when it cannot.
    void OpenConfiguredLink(const QString& key, const QString& fallback, const QString& what);
    bool OpenOutside(const QUrl& url, const QString& what);
    void OnFeedbackSent(bool success);

    ViewKit::StackedWidget* mStack = nullptr;
    QList<IWorkspacePlugin*> mWorkspaces;
    QList<QPointer<QWidget>> mPages;
    IWorkspacePlugin* mActive = nullptr;
    IWorkspacePlugin* mIncoming = nullptr;
    QLabel* mStatus = nullptr;
    QPointer<QWidget> mStatusWidget;
    QTimer mStatusTimer;
    bool mFirstFrameShown = false;
    bool mOpenAfterTransition = false;
    // A close asked in busy mode, done when busy mode ends.
    bool mCloseWhenIdle = false;
    // The last feedback submitted until it was sent.
    struct FeedbackDraft
    {
        QString email;
        QString comment;
        bool productIssue = true;
    } mFeedbackDraft;
    // The file OpenFile listed as recent until its model has loaded or failed.
    QString mOpenedFile;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
