#include "veskarowindow.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/FeedbackPostManager.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libappcore/ILoaderPlugin.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libappcore/ISceneData.h"
#include "app/libappcore/ISceneDataManager.h"
#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libappcore/MeshSceneData.h"
#include "app/libbasicutil/Constants.h"
#include "app/libbasicutil/WebAddress.h"
#include "app/libviewkit/aboutbox.h"
#include "app/libviewkit/feedbackdialog.h"
#include "app/libviewkit/mainpanel.h"
#include "app/libviewkit/stackedwidget.h"
#include "app/libviewkit/taskdialog.h"
#include "core/Kernel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <utility>

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

const QString kEditWorkspaceName = QStringLiteral("libeditspace");
const QString kDashboardWorkspaceName = QStringLiteral("libhomespace");
const QString kPrintWorkspaceName = QStringLiteral("libprintspace");
const QString kWindowWidthKey = QStringLiteral("mainwindowwidth");
const QString kWindowHeightKey = QStringLiteral("mainwindowheight");

namespace {

// Direction, easing and duration of the switches the window starts by itself.
constexpr int kOwnDirection = 3;
constexpr int kOwnMilliseconds = 300;

void Log(Zenthor::Core::EZvmLogLevel level, const QString& text)
{
    if (auto* logger = Zenthor::Core::Kernel::Instance()->Logger())
        logger->Log(level, L"%ls", text.toStdWString().c_str());
}

ApplicationService& Service() { return *ApplicationService::GetInstance(); }

VeskaroWindow::UrlOpener& Opener()
{
    static VeskaroWindow::UrlOpener opener;
    return opener;
}

// The folder beside the program that holds the sample models.
const QString kSamplesFolder = QStringLiteral("samples");

IEditingWorkspacePlugin* EditWorkspace()
{
    return dynamic_cast<IEditingWorkspacePlugin*>(
        Service().GetWorkspacePluginManager()->GetPlugin(kEditWorkspaceName));
}

// Gives the window the keyboard again once one of its modal dialogs has closed. Without a
// window manager nothing else does: the input focus falls back to the screen's root, keys go
// nowhere and the program counts as inactive, which shuts its next pop-up menu.
// The window takes the keys unless it is hidden or a dialog or pop-up of the program holds them.
void TakeTheKeys(QWidget& window)
{
    if (window.isVisible() && !window.isMinimized() && !QApplication::activeModalWidget() &&
        !QApplication::activePopupWidget())
        window.activateWindow();
}

class FocusAfterDialogs : public QObject
{
public:
    explicit FocusAfterDialogs(QWidget& window) : QObject(&window), mWindow(window) { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
        const auto* dialog = static_cast<QWidget*>(watched);
        if (!dialog->isWindow() || dialog->windowModality() == Qt::NonModal || !dialog->parentWidget() ||
            dialog->parentWidget()->window() != &mWindow)
            return false;
        // Once the dialog's own hiding is done (a dialog opened next takes the focus itself).
        QTimer::singleShot(0, this, [this] { TakeTheKeys(mWindow); });
        return false;
    }

private:
    QWidget& mWindow;
};
} // namespace

VeskaroWindow::VeskaroWindow(QWidget* parent)
    : MainWindow(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("veskaro"));
    setMinimumSize(kWindowWidthLeast, kWindowHeightLeast);
    new FocusAfterDialogs(*this);
    SetCurrentPath(QString());
    mStack = new ViewKit::StackedWidget(this);
    mStack->setObjectName(QStringLiteral("workspaces"));
    setCentralWidget(mStack);
    connect(mStack, &ViewKit::StackedWidget::TransitionCompleted, this, &VeskaroWindow::FinishTransition);

    // Status texts lie in the HUD layer, over its tool bars and panels.
    mStatus = new QLabel(StatusHost());
    mStatus->setObjectName(QStringLiteral("status"));
    mStatus->setAlignment(Qt::AlignCenter);
    mStatus->setWordWrap(true);
    mStatus->setStyleSheet(QStringLiteral("background-color: rgba(40, 40, 40, 220); color: white; padding: 6px 14px;"));
    mStatus->hide();
    mStatusTimer.setSingleShot(true);
    connect(&mStatusTimer, &QTimer::timeout, this, [this] {
        mStatus->hide();
        if (mStatusWidget) mStatusWidget->hide();
    });
}

VeskaroWindow::~VeskaroWindow() = default;

int VeskaroWindow::AddWorkspaces(const QList<IWorkspacePlugin*>& plugins)
{
    for (IWorkspacePlugin* plugin : plugins) {
        if (!plugin || mWorkspaces.contains(plugin)) continue;
        // The plug-ins look the window up from the widget they are given, never from itself.
        if (!plugin->Initialize(mStack)) {
            Log(Zenthor::Core::ZvmLogError,
                QStringLiteral("Workspace %1 failed to initialise").arg(plugin->metaObject()->className()));
            continue;
        }
        QWidget* page = plugin->GetWorkspaceWidget();
        if (page && mStack->indexOf(page) < 0) {
            mStack->addWidget(page);
            page->hide();
        }
        // A workspace that manages translucent widgets gets an overlay of its own over its page:
        // its panels and flyouts live in it and go when the page goes.
        if (page && plugin->EnableTranslucentBackgroundManagement() &&
            !plugin->InitializeTranslucentWidgets(AddHudLayerWidget(*page)))
            Log(Zenthor::Core::ZvmLogWarning,
                QStringLiteral("Workspace %1 refused its overlay").arg(plugin->metaObject()->className()));
        mWorkspaces.append(plugin);
        mPages.append(page);
        connect(plugin, &IWorkspacePlugin::TransitionTriggered, this,
                [this](IWorkspacePlugin* target, Quarvel::Halvestra::UI::ETransitionDirection direction,
                       QEasingCurve::Type easing, int milliseconds, QVariant params) {
                    // Served from the event loop, after the asking workspace has returned.
                    const QPointer<QObject> guard(target);
                    QTimer::singleShot(0, this, [=] {
                        RequestTransition(guard ? target : nullptr, int(direction), easing, milliseconds, params);
                    });
                });
    }
    return mWorkspaces.size();
}

void VeskaroWindow::ShowFirstWorkspace(IWorkspacePlugin* preferred)
{
    if (mWorkspaces.isEmpty()) return;
    IWorkspacePlugin* first = mWorkspaces.contains(preferred) ? preferred : mWorkspaces.first();
    if (QWidget* page = PageOf(first)) {
        mStack->setCurrentWidget(page);
        page->show();
    }
    mIncoming = first;
    FinishTransition(QVariant());
}

void VeskaroWindow::ApplyConfiguredGeometry()
{
    IConfigManager* config = Service().GetConfigManager();
    int width = config->GetIntValue(kWindowWidthKey, kWindowWidthDefault, IConfigManager::UiSetting);
    int height = config->GetIntValue(kWindowHeightKey, kWindowHeightDefault, IConfigManager::UiSetting);
    if (width <= 0) width = kWindowWidthDefault;
    if (height <= 0) height = kWindowHeightDefault;
    QRect area(0, 0, width, height);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The least size gives way on a screen smaller than it (a display scale leaves fewer
        // logical pixels).
        area = FitToScreen(area.size(), screen->availableGeometry(), screen->devicePixelRatio());
        setMinimumSize(minimumSize().boundedTo(area.size()));
    }
    setGeometry(area);
}

QWidget* VeskaroWindow::PageOf(IWorkspacePlugin* plugin) const
{
    const int i = mWorkspaces.indexOf(plugin);
    return i < 0 ? nullptr : mPages.at(i).data();
}

IWorkspacePlugin* VeskaroWindow::Loaded(const QString& name) const
{
    IWorkspacePlugin* plugin = Service().GetWorkspacePluginManager()->GetPlugin(name);
    return mWorkspaces.contains(plugin) ? plugin : nullptr;
}

void VeskaroWindow::RequestTransition(IWorkspacePlugin* target, int direction, QEasingCurve::Type easing,
                                      int milliseconds, QVariant params)
{
    // Only the workspaces this window placed can be switched to.
    if (!mWorkspaces.contains(target)) {
        Log(Zenthor::Core::ZvmLogWarning, QStringLiteral("Transition to an unknown workspace ignored"));
        return;
    }
    if (mIncoming) {
        Log(Zenthor::Core::ZvmLogWarning, QStringLiteral("Transition ignored: another one is running"));
        return;
    }
    if (target == mActive) return;
    IWorkspacePlugin* old = mActive;
    mIncoming = target;
    if (old) old->OnTransitionOut();
    QWidget* page = PageOf(target);
    if (page && page != mStack->currentWidget()) {
        mStack->TransitionTo(mStack->indexOf(page), direction, easing, qMax(0, milliseconds), params);
        return;
    }
    // A workspace without a page of its own is shown over the current one.
    QTimer::singleShot(0, this, [this, params] { FinishTransition(params); });
}

void VeskaroWindow::FinishTransition(QVariant params)
{
    IWorkspacePlugin* target = mIncoming;
    if (!target) return;
    mIncoming = nullptr;
    mActive = target;
    Service().GetWorkspacePluginManager()->SetActivePlugin(target);
    SetDashboard(dynamic_cast<IDashboardWorkspacePlugin*>(target) != nullptr);
    SetActiveMainPanel(target->GetMainPanel());
    if (auto* panel = target->GetMainPanel()) panel->OnResize();
    Log(Zenthor::Core::ZvmLogInfo, QStringLiteral("Workspace shown: %1").arg(target->metaObject()->className()));
    target->OnTransitionIn(params);
    if (mOpenAfterTransition && target == Loaded(kEditWorkspaceName)) {
        mOpenAfterTransition = false;
        OpenPendingFile();
    }
}

bool VeskaroWindow::CanEnterPrintWorkspace()
{
    // Printing borrows the edit workspace's canvas.
    return Loaded(kPrintWorkspaceName) && Loaded(kEditWorkspaceName) && !IsInBusyMode();
}

void VeskaroWindow::TransitToMeshCanvas()
{
    // A file that cannot be opened at all never leaves the dashboard for an empty editor.
    QString pending;
    if (GetFileToOpenAfterTransitIn(pending) && !pending.isEmpty()) {
        QString message, detail;
        if (Refuses(pending, message, detail)) {
            SetFileToOpenAfterTransitIn(false, QString());
            ReportOpenFailure(pending, message, detail);
            return;
        }
    }
    IWorkspacePlugin* edit = Loaded(kEditWorkspaceName);
    if (!edit) {
        // Without the canvas the file still becomes scene data and a recent file.
        OpenPendingFile();
        return;
    }
    // Shown already, or a switch is running that would drop this one: open it now.
    if (edit == mActive || mIncoming) {
        OpenPendingFile();
        return;
    }
    mOpenAfterTransition = true;
    RequestTransition(edit, kOwnDirection, QEasingCurve::InQuad, kOwnMilliseconds, QVariant());
}

void VeskaroWindow::TransitToDashboard()
{
    if (IWorkspacePlugin* dashboard = Loaded(kDashboardWorkspaceName))
        RequestTransition(dashboard, kOwnDirection, QEasingCurve::InQuad, kOwnMilliseconds, QVariant());
}

void VeskaroWindow::OpenPendingFile()
{
    QString path;
    if (!GetFileToOpenAfterTransitIn(path)) return;
    // Nothing starts loading once the window has agreed to close.
    if (Service().IsAppClosing()) return;
    SetFileToOpenAfterTransitIn(false, QString());
    if (!path.isEmpty()) OpenFile(path);
}

bool VeskaroWindow::Refuses(const QString& path, QString& message, QString& detail) const
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile()) {
        message = tr("Unable to find the specified file.");
        detail = tr("Check to see if it has been moved or deleted.");
    } else if (!info.isReadable()) {
        message = tr("Unable to read the specified file.");
        detail = tr("The mesh is unreadable.");
    } else {
        ILoaderPlugin* loader = Service().GetLoaderPluginManager()->GetSupportedLoader(info.absoluteFilePath());
        // Photo sets are started from the create workspace, never opened as a single file.
        if (loader && !dynamic_cast<IMultiFileLoaderPlugin*>(loader)) return false;
        message = tr("Failed to load the mesh.");
        detail = tr("This is an unsupported format.");
    }
    return true;
}

void VeskaroWindow::ReportOpenFailure(const QString& path, const QString& message, const QString& detail)
{
    Log(Zenthor::Core::ZvmLogError, QStringLiteral("%1 %2 (%3)").arg(message, detail, path));
    // A file that does not open is no longer offered as recent.
    if (!path.isEmpty()) RemoveFromRecentFileList(path);
    // A shown model stays, and the editor says why; with none the editor would stand empty, so
    // the dashboard says it.
    IWorkspacePlugin* dashboard = Loaded(kDashboardWorkspaceName);
    if (!IsFileOpened() && dashboard && dashboard != mActive && dashboard != mIncoming) TransitToDashboard();
    // Once the caller has returned (a file dialog or a click that asked for the file).
    QTimer::singleShot(0, this, [this, message, detail] { ViewKit::TaskDialog::ShowErrorMessage(this, message, detail); });
}

void VeskaroWindow::SetCurrentPath(const QString& path)
{
    MainWindow::SetCurrentPath(path);
    const QString name = path.isEmpty() ? QString() : QFileInfo(path).fileName();
    // "[*]" shows as "*" while the window is marked modified.
    setWindowTitle(name.isEmpty() ? QApplication::applicationName() + QStringLiteral("[*]")
                                  : name + QStringLiteral("[*] - ") + QApplication::applicationName());
    if (path.isEmpty()) setWindowModified(false);
}

void VeskaroWindow::OpenFile(const QString& path)
{
    QString message, detail;
    if (Refuses(path, message, detail)) {
        ReportOpenFailure(path.isEmpty() ? path : QFileInfo(path).absoluteFilePath(), message, detail);
        return;
    }
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    ILoaderPlugin* loader = Service().GetLoaderPluginManager()->GetSupportedLoader(absolute);
    std::shared_ptr<ISceneData> scene = loader->Load(absolute);
    if (!scene) {
        ReportOpenFailure(absolute, tr("Failed to load the mesh."), tr("The file appears to be corrupted."));
        return;
    }
    // The same file again is the model shown already: the manager would take nothing.
    if (Service().GetSceneDataManager()->GetSceneData(scene->GetId(), 0)) {
        Log(Zenthor::Core::ZvmLogInfo, QStringLiteral("Already open: %1").arg(absolute));
        UpdateStatus(tr("%1 is already open.").arg(info.fileName()), Quarvel::Halvestra::UI::NotificationFadeInOut, 6000,
                     true, nullptr, nullptr);
        return;
    }
    // The canvas names and lists its model once it has loaded, as the package it shows
    // (AddToRecentFileList): a failed open then takes out only its own entry
    // (RemoveFromRecentFileList), never one the list gave up for it. Without the canvas the
    // window names and lists the file now.
    mOpenedFile = absolute;
    if (!Loaded(kEditWorkspaceName)) {
        SetCurrentPath(absolute);
        AddToRecentFileList(absolute, false);
    }
    // Consumer 0 is the edit workspace's canvas.
    Service().GetSceneDataManager()->AddSceneData(scene, 0);
    Log(Zenthor::Core::ZvmLogInfo, QStringLiteral("Opened %1").arg(absolute));
}

bool VeskaroWindow::IsFileOpened() const { return Service().GetSceneDataManager()->SceneDataExists(0); }

QWidget* VeskaroWindow::StatusHost()
{
    QWidget* layer = HudLayer();
    return layer ? layer : this;
}

void VeskaroWindow::PlaceStatus()
{
    const int margin = 24;
    QWidget* host = StatusHost();
    QWidget* shown = mStatusWidget && mStatusWidget->isVisible() ? mStatusWidget.data() : mStatus;
    shown->adjustSize();
    const int width = qMin(shown->width(), qMax(100, host->width() - 2 * margin));
    shown->resize(width, shown->heightForWidth(width) > 0 ? shown->heightForWidth(width) : shown->height());
    shown->move((host->width() - shown->width()) / 2, host->height() - shown->height() - margin);
    shown->raise();
}

void VeskaroWindow::UpdateStatus(const QString& text, Quarvel::Halvestra::UI::ENotificationFadeOption, int duration,
                                 bool, QObject*, const char*)
{
    mStatusTimer.stop();
    if (mStatusWidget) mStatusWidget->hide();
    if (text.isEmpty()) {
        mStatus->hide();
        return;
    }
    mStatus->setText(text);
    mStatus->show();
    PlaceStatus();
    if (duration > 0) mStatusTimer.start(duration);
}

void VeskaroWindow::UpdateStatus(QWidget* widget, Quarvel::Halvestra::UI::ENotificationFadeOption, int duration, bool,
                                 QObject*, const char*)
{
    mStatusTimer.stop();
    mStatus->hide();
    if (mStatusWidget && mStatusWidget != widget) mStatusWidget->hide();
    mStatusWidget = widget;
    if (!widget) return;
    if (widget->parentWidget() != StatusHost()) widget->setParent(StatusHost());
    widget->show();
    PlaceStatus();
    if (duration > 0) mStatusTimer.start(duration);
}

void VeskaroWindow::AddToRecentFileList(const QString& path, bool isNewFile)
{
    IConfigManager* config = Service().GetConfigManager();
    // The package a file opened last was converted into stands for it in the list.
    const QString opened = std::exchange(mOpenedFile, QString());
    const bool replaced = !opened.isEmpty() && QFileInfo(opened) != QFileInfo(path);
    if (replaced) config->RemoveFromRecentFileList(opened);
    config->AddToRecentFileList(path, isNewFile);
    // An empty path has the dashboard read the list again.
    emit MRUNewEntryAdded(replaced ? QString() : path, isNewFile, false);
}

void VeskaroWindow::RemoveFromRecentFileList(const QString& path)
{
    IConfigManager* config = Service().GetConfigManager();
    // The file named goes; without a name, the file asked for last, which failed to open.
    const bool asked = path.isEmpty() || QFileInfo(path) == QFileInfo(mOpenedFile);
    const QString gone = path.isEmpty() ? mOpenedFile : path;
    if (asked) mOpenedFile.clear();
    if (!gone.isEmpty()) config->RemoveFromRecentFileList(gone);
    emit MRUNewEntryAdded(QString(), false, false);
}

bool VeskaroWindow::SignIn(QObject*, bool silent)
{
    CloudPlatformSession* session = Service().CloudSession();
    const bool signedIn = session && session->Login(!silent);
    if (!signedIn) emit SignInFailed();
    return signedIn;
}

void VeskaroWindow::OnSignIn() { SignIn(this, false); }

void VeskaroWindow::OnSignOut()
{
    if (CloudPlatformSession* session = Service().CloudSession()) session->Logout();
}

void VeskaroWindow::OnMoveBarDoubleClicked()
{
    if (isMaximized())
        ShowNormal();
    else
        ShowMaximized();
}

void VeskaroWindow::OnShowFullScreen(bool fullScreen)
{
    SetFullScreenMode(fullScreen);
    if (fullScreen)
        showFullScreen();
    else
        showNormal();
    for (IWorkspacePlugin* plugin : qAsConst(mWorkspaces)) plugin->ShowFullScreenMode(fullScreen);
}

void VeskaroWindow::OnOpenFileShortcut()
{
    IConfigManager* config = Service().GetConfigManager();
    const QStringList filters = Service().GetLoaderPluginManager()->GetFilterList(
        {QStringLiteral("zvm"), QStringLiteral("obj"), QStringLiteral("ply"), QStringLiteral("stl"), QStringLiteral("wbx")}, true);
    const QString path = QFileDialog::getOpenFileName(this, tr("Open"), config->GetLastOpenedFolderPath(true),
                                                      filters.join(QStringLiteral(";;")));
    if (path.isEmpty()) return;
    config->SaveLastOpenedFolderPath(QFileInfo(path).absolutePath(), true);
    SetFileToOpenAfterTransitIn(true, path);
    TransitToMeshCanvas();
}

void VeskaroWindow::OnCloseFileShortcut()
{
    // Unsaved changes are asked about as when the window closes.
    if (IWorkspacePlugin* edit = Loaded(kEditWorkspaceName))
        if (!edit->CanClose(false)) return;
    Service().GetSceneDataManager()->RemoveAllSceneData(0);
    SetCurrentPath(QString());
    TransitToDashboard();
}

void VeskaroWindow::OnSaveFileShortcut()
{
    if (IEditingWorkspacePlugin* edit = EditWorkspace()) edit->Save();
}

void VeskaroWindow::OnSaveAsFileShortcut()
{
    if (IEditingWorkspacePlugin* edit = EditWorkspace()) edit->SaveAs();
}

void VeskaroWindow::On3dPrintShortcut()
{
    if (IEditingWorkspacePlugin* edit = EditWorkspace()) edit->PrintPreview();
}

void VeskaroWindow::OnExportFileShortcut()
{
    if (IEditingWorkspacePlugin* edit = EditWorkspace()) edit->Export();
}

void VeskaroWindow::OnExportFileStarted(QString path, bool started)
{
    if (started)
        UpdateStatus(tr("Exporting %1...").arg(QFileInfo(path).fileName()), Quarvel::Halvestra::UI::NotificationFadeIn,
                     3000, false, nullptr, nullptr);
}

#ifdef MW_TEST_AIDS
void VeskaroWindow::SetUrlOpener(UrlOpener opener) { Opener() = std::move(opener); }
#endif

QUrl VeskaroWindow::WebAddress(const QString& text, QString* reason)
{
    return Utilities::SecureWebAddress(text, reason);
}

bool VeskaroWindow::OpenOutside(const QUrl& url, const QString& what)
{
    const bool opened = Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
    if (opened) {
        Log(Zenthor::Core::ZvmLogInfo, QStringLiteral("%1 opened: %2").arg(what, url.toString()));
    } else {
        Log(Zenthor::Core::ZvmLogWarning, QStringLiteral("%1 could not be opened: %2").arg(what, url.toString()));
        ViewKit::TaskDialog::ShowWarningMessage(this, tr("%1 could not be opened.").arg(what),
                                                tr("The desktop did not open %1.").arg(url.toDisplayString()));
    }
    return opened;
}

void VeskaroWindow::OpenConfiguredLink(const QString& key, const QString& fallback, const QString& what)
{
    const QString text = Service().GetConfigManager()->GetStringValue(key, fallback, IConfigManager::UiSetting);
    QString reason;
    const QUrl url = WebAddress(text, &reason);
    if (url.isEmpty()) {
        Log(Zenthor::Core::ZvmLogWarning, QStringLiteral("%1 not opened: %2").arg(what, reason));
        ViewKit::TaskDialog::ShowWarningMessage(this, tr("%1 cannot be opened.").arg(what), reason);
        return;
    }
    OpenOutside(url, what);
}

void VeskaroWindow::OnLearnGettingStarted()
{
    const QString what = tr("Learning Resources");
    IConfigManager* config = Service().GetConfigManager();
    const QString link = config->GetStringValue(Utilities::CFG_LEARN_DISC_LINK1_LINK,
                                                Utilities::CFG_LEARN_DISC_LINK1_LINK_DEFAULT_VALUE, IConfigManager::UiSetting);
    if (!link.trimmed().isEmpty()) {
        OpenConfiguredLink(Utilities::CFG_LEARN_DISC_LINK1_LINK, Utilities::CFG_LEARN_DISC_LINK1_LINK_DEFAULT_VALUE, what);
        return;
    }
    // Without a configured address, the help page installed beside the program.
    const QString help = config->GetHelpFilePath();
    const QFileInfo info(QDir(Service().GetBaseFolderPath()), help);
    if (help.isEmpty() || !info.isFile()) {
        ViewKit::TaskDialog::ShowWarningMessage(this, tr("%1 cannot be opened.").arg(what),
                                                tr("No address is configured for it and no help page is installed."));
        return;
    }
    OpenOutside(QUrl::fromLocalFile(info.absoluteFilePath()), what);
}

void VeskaroWindow::OnEngageForum()
{
    OpenConfiguredLink(Utilities::CFG_ENGAGE_DISC_LINK2_LINK, Utilities::CFG_ENGAGE_DISC_LINK2_LINK_DEFAULT_VALUE,
                       tr("Discussion Forum"));
}

void VeskaroWindow::OnSamples()
{
    const QString what = tr("Sample Datasets");
    const QFileInfo folder(QDir(Service().GetBaseFolderPath()), kSamplesFolder);
    if (!folder.isDir()) {
        ViewKit::TaskDialog::ShowWarningMessage(this, tr("%1 cannot be opened.").arg(what),
                                                tr("The sample folder %1 is not installed.")
                                                    .arg(QDir::toNativeSeparators(folder.absoluteFilePath())));
        return;
    }
    OpenOutside(QUrl::fromLocalFile(folder.absoluteFilePath()), what);
}

void VeskaroWindow::OnAbout()
{
    ViewKit::TaskDialog::ShowMessageBox(new ViewKit::AboutBox(QCoreApplication::applicationVersion(), this));
}

void VeskaroWindow::OnFeedback()
{
    auto* dialog = new ViewKit::FeedbackDialog(this);
    // Feedback that was not sent is offered again.
    dialog->SetDraft(mFeedbackDraft.email, mFeedbackDraft.comment, mFeedbackDraft.productIssue);
    bool submitted = false;
    QString email, comment;
    bool product = true;
    // The results are read when the dialog is accepted: it is gone once it has run.
    connect(dialog, &QDialog::accepted, dialog, [&, dialog] {
        submitted = true;
        email = dialog->Email();
        comment = dialog->Comment();
        product = dialog->ProductIssue();
        mFeedbackDraft = FeedbackDraft{email, dialog->WrittenComment(), product};
    });
    ViewKit::TaskDialog::ShowMessageBox(dialog);
    if (!submitted) return;
    if (!FeedbackPostManager::HasServer()) {
        Log(Zenthor::Core::ZvmLogWarning, QStringLiteral("Feedback not sent: no feedback server is configured"));
        ViewKit::TaskDialog::ShowWarningMessage(this, tr("Your feedback was not sent."),
                                                tr("No feedback server is configured for this installation."));
        return;
    }
    FeedbackPostManager* feedback = FeedbackPostManager::GetInstance();
    connect(feedback, &FeedbackPostManager::PostSent, this, &VeskaroWindow::OnFeedbackSent, Qt::UniqueConnection);
    UpdateStatus(tr("Sending your feedback..."), Quarvel::Halvestra::UI::NotificationFadeIn, 0, false, nullptr, nullptr);
    feedback->PostFeedback(email, comment, product);
}

void VeskaroWindow::OnFeedbackSent(bool success)
{
    Log(success ? Zenthor::Core::ZvmLogInfo : Zenthor::Core::ZvmLogWarning,
        success ? QStringLiteral("Feedback sent") : QStringLiteral("Feedback could not be sent"));
    if (success) mFeedbackDraft = FeedbackDraft();
    UpdateStatus(success ? tr("Thank you for your feedback.") : tr("Your feedback could not be sent. Please try again later."),
                 Quarvel::Halvestra::UI::NotificationFadeInOut, 6000, true, nullptr, nullptr);
}

void VeskaroWindow::closeEvent(QCloseEvent* event)
{
    // A load or save runs in the background until busy mode ends: the close waits for it.
    // A dialog the operation shows is ended by the close, as before.
    if (IsInBusyMode() && !QApplication::activeModalWidget()) {
        if (!mCloseWhenIdle)
            Log(Zenthor::Core::ZvmLogInfo, QStringLiteral("Closing once the running operation has finished"));
        mCloseWhenIdle = true;
        event->ignore();
        return;
    }
    for (IWorkspacePlugin* plugin : qAsConst(mWorkspaces)) {
        if (!plugin->CanClose(true)) {
            Log(Zenthor::Core::ZvmLogInfo,
                QStringLiteral("Closing refused by %1").arg(plugin->metaObject()->className()));
            event->ignore();
            return;
        }
    }
    Service().IsAppClosing(true);
    Log(Zenthor::Core::ZvmLogInfo, QStringLiteral("Application closing"));
    event->accept();
    // Windows of the workspaces left open must not keep the application running.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

bool VeskaroWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (!mFirstFrameShown && watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        mFirstFrameShown = true;
        const QRect g = geometry();
        Log(Zenthor::Core::ZvmLogInfo, QStringLiteral("Main window shown at %1,%2 size %3x%4")
                                           .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()));
        // After this expose has been painted. A window just shown takes the keys (without a
        // window manager nothing else gives them, and the keys would follow the pointer).
        QTimer::singleShot(0, this, [this] {
            TakeTheKeys(*this);
            emit FirstFrameShown();
        });
    }
    return MainWindow::eventFilter(watched, event);
}

void VeskaroWindow::resizeEvent(QResizeEvent* event)
{
    MainWindow::resizeEvent(event);
    if (mStatus->isVisible() || (mStatusWidget && mStatusWidget->isVisible())) PlaceStatus();
}

void VeskaroWindow::showEvent(QShowEvent* event)
{
    MainWindow::showEvent(event);
    if (!mFirstFrameShown && windowHandle()) windowHandle()->installEventFilter(this);
}

void VeskaroWindow::EnterBusyMode() { QApplication::setOverrideCursor(Qt::BusyCursor); }

void VeskaroWindow::ExitBusyMode()
{
    QApplication::restoreOverrideCursor();
    if (!mCloseWhenIdle)
        return;
    mCloseWhenIdle = false;
    QTimer::singleShot(0, this, &QWidget::close);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
