#include "workspaceplugindashboard.h"

#include "dashboardmainstate.h"
#include "dashboardmenu.h"
#include "dashboardwidget.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libbasicutil/WebAddress.h"
#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/iveskaro.h"
#include "app/libviewkit/mainpanel.h"
#include "app/libviewkit/taskdialog.h"
#include "core/Kernel.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "dashboardworkspacelink.h"
#include "photolocationflyout.h"

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

namespace {

constexpr int kHandoverDirection = 3;
constexpr int kHandoverSpeed = 300;

WorkspacePluginDashboard::FlyoutFactory& FlyoutFactoryHook()
{
    static WorkspacePluginDashboard::FlyoutFactory factory =
        WorkspacePluginDashboard::MakeFlyoutFactory<Dashboard::PhotoLocationFlyout>();
    return factory;
}

void LogDebug(const QString& text)
{
    Zenthor::Core::Kernel* kernel = ApplicationService::GetInstance()->Kernel();
    Zenthor::Core::ILogger* logger = kernel ? kernel->Logger() : nullptr;
    if (logger && logger->IsEnabledFor(Zenthor::Core::ZvmLogDebug))
        logger->Log(Zenthor::Core::ZvmLogDebug, __FILE__, __LINE__, nullptr, L"%ls", text.toStdWString().c_str());
}

QString Describe(const QRect& rect)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

IWorkspacePlugin* FindWorkspace(const QString& name)
{
    IWorkspacePluginManager* manager = ApplicationService::GetInstance()->GetWorkspacePluginManager();
    return manager ? manager->GetPlugin(name) : nullptr;
}

} // namespace

#ifdef MW_TEST_AIDS
void WorkspacePluginDashboard::SetProjectLocationFlyoutFactory(FlyoutFactory factory)
{
    FlyoutFactoryHook() = std::move(factory);
}
#endif

WorkspacePluginDashboard::WorkspacePluginDashboard() = default;

WorkspacePluginDashboard::~WorkspacePluginDashboard()
{
    mStateMachine.stop();
    mCurrentState = nullptr;
    // The states go with the machine; their pages live in the layout container.
    const QList<QAbstractState*> states = mStateMachine.findChildren<QAbstractState*>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(states);
    mProjectLocationFlyout.reset();
    mMainPanel.reset();
}

bool WorkspacePluginDashboard::Initialize(QWidget* parent)
{
    // The dashboard's panels ask their plug-in for the formats it opens.
    Dashboard::DashboardWorkspaceLink::SetSupportedFormatsProvider([](IWorkspacePlugin* workspace) {
        auto* dashboard = dynamic_cast<WorkspacePluginDashboard*>(workspace);
        return dashboard ? dashboard->GetSupportedFileFormats() : QStringList();
    });
    if (parent) {
        mMainWindow = UI::MainWindow::FindMainWindow(*parent);
        if (mMainWindow) connect(this, SIGNAL(OpenFile()), mMainWindow, SLOT(OnOpenFileShortcut()));
    }

    auto* workspaceWidget = new QWidget(parent, Qt::FramelessWindowHint);
    workspaceWidget->installEventFilter(this);
    mLayoutContainer = new QStackedWidget();
    mLayoutContainer->setCurrentIndex(-1);
    auto* layout = new QVBoxLayout(workspaceWidget);
    layout->setSpacing(0);
    layout->setContentsMargins(20, 35, 20, 5);
    layout->addWidget(mLayoutContainer);

    InitializeStates();
    mWorkspaceWidget = workspaceWidget;

    bool scannerReady = false;
    if (IWorkspacePlugin* scanner = FindWorkspace(QStringLiteral("libscannerspace")))
        scannerReady = scanner->Initialize(nullptr);
    for (const char* name : {"new_artec_project_button", "label_6"})
        if (QWidget* child = mWorkspaceWidget->findChild<QWidget*>(QString::fromLatin1(name)))
            child->setVisible(scannerReady);

    mDashboardMenu = new ViewKit::DashboardMenu(QStringLiteral("DashboardMenu"), mMainWindow, this, mWorkspaceWidget);
    ViewKit::DashboardMenu* menu = mDashboardMenu;
    // The panel is also a Qt child of the workspace widget: whichever goes first deletes it.
    auto* panel = new UI::MainPanel(mMainWindow, menu, mWorkspaceWidget);
    mMainPanel = QSharedPointer<UI::MainPanel>(panel, [guard = QPointer<UI::MainPanel>(panel)](UI::MainPanel*) {
        delete guard.data();
    });
    mMainPanelAlive = panel;

    if (CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession()) {
        connect(session, &CloudPlatformSession::LoggedIn, this, &WorkspacePluginDashboard::OnSignedIn);
        connect(session, &CloudPlatformSession::LoggedOut, this, &WorkspacePluginDashboard::OnSignedOut);
    }
    if (mMainWindow) {
        connect(mMainWindow, &UI::MainWindow::SyncStatesStarted, this, &WorkspacePluginDashboard::OnSyncStatesStarted);
        connect(mMainWindow, &UI::MainWindow::SyncStatesFinished, this,
                &WorkspacePluginDashboard::OnSyncStatesFinished);
    }

    InitializeMask();

    if (const FlyoutFactory& factory = FlyoutFactoryHook()) mProjectLocationFlyout = factory(this, mMaskWidget);
    if (QDialog* flyout = GetProjectLocationFlyout())
        connect(flyout, SIGNAL(Closed()), this, SLOT(OnPhotoLocationFlyoutClosed()));

    mSupportedFileFormats = QStringList{Resource::String::FILE_EXTENSION_JPG};
    mSupportedFileLoaders = QStringList{Resource::String::FILE_LOADER_JPG};
    return true;
}

void WorkspacePluginDashboard::InitializeStates()
{
    auto* mainState = new Dashboard::DashboardMainState(*this, nullptr);
    mStateMachine.addState(mainState);
    mStateMachine.setInitialState(mainState);
    mStateMachine.start();
}

QWidget* WorkspacePluginDashboard::GetWorkspaceWidget()
{
    return mWorkspaceWidget;
}

UI::MainPanel* WorkspacePluginDashboard::GetMainPanel()
{
    return mMainPanelAlive.data();
}

UI::ActionPanel* WorkspacePluginDashboard::GetActionPanel()
{
    return mActionPanel.data();
}

void WorkspacePluginDashboard::SwitchColorScheme(signed char) {}

void WorkspacePluginDashboard::SetEnabled(bool) {}

bool WorkspacePluginDashboard::CanClose(bool appClosing)
{
    return OnCancelProcess(appClosing);
}

UI::MainWindow* WorkspacePluginDashboard::GetMainWindow() const
{
    return mMainWindow;
}

QStackedWidget* WorkspacePluginDashboard::GetLayoutContainer() const
{
    return mLayoutContainer;
}

bool WorkspacePluginDashboard::CancelProcess()
{
    emit RestartStateMachine();
    emit WorkspaceClosing();
    return true;
}

bool WorkspacePluginDashboard::IsAppClosing() const
{
    return mAppClosing;
}

Dashboard::ADashboardState* WorkspacePluginDashboard::GetCurrentState() const
{
    return mCurrentState;
}

void WorkspacePluginDashboard::SetCurrentState(Dashboard::ADashboardState* state)
{
    mCurrentState = state;
}

void WorkspacePluginDashboard::DoRestartStateMachine()
{
    emit RestartStateMachine();
}

bool WorkspacePluginDashboard::IsSyncing() const
{
    return mSyncing;
}

const QStringList& WorkspacePluginDashboard::GetSupportedFileFormats() const
{
    return mSupportedFileFormats;
}

const QStringList& WorkspacePluginDashboard::GetSupportedFileLoaders() const
{
    return mSupportedFileLoaders;
}

ViewKit::DashboardMenu* WorkspacePluginDashboard::GetDashboardMenu() const
{
    return mDashboardMenu;
}

QDialog* WorkspacePluginDashboard::GetProjectLocationFlyout() const
{
    return mProjectLocationFlyout ? mProjectLocationFlyout->Dialog() : nullptr;
}

bool WorkspacePluginDashboard::OnCancelProcess(bool appClosing)
{
    mAppClosing = appClosing;
    if (appClosing && mWorkspaceWidget && mWorkspaceWidget->isVisible() && mCurrentState &&
        !mCurrentState->CanCancelProcess())
        return false;
    return CancelProcess();
}

void WorkspacePluginDashboard::OnProcessReset()
{
    mAppClosing = false;
}

// ---- hand-overs

bool WorkspacePluginDashboard::Handover(const QString& name, int direction, int speed, const QVariant& params)
{
    IWorkspacePlugin* target = FindWorkspace(name);
    if (!target) return false;
    emit TransitionTriggered(target, static_cast<UI::ETransitionDirection>(direction), QEasingCurve::InQuad, speed,
                             params);
    return true;
}

bool WorkspacePluginDashboard::TransitToWorkspace(const QString& name, QVariant params, int speed, int direction)
{
    return Handover(name, direction, speed, params);
}

void WorkspacePluginDashboard::CreateProject(ViewKit::EDataSourceType type, const QString& target)
{
    QDialog* flyout = GetProjectLocationFlyout();
    if (!mMainWindow || !flyout) return;
    if (mWorkspaceWidget) {
        const QPoint centre = mWorkspaceWidget->mapToGlobal(QPoint(0, 0)) + mWorkspaceWidget->geometry().center();
        flyout->move(centre.x() - flyout->width() / 2, centre.y() - flyout->height() / 2);
    }
    mProjectLocationFlyout->SetDataSourceType(type);
    if (flyout->exec() != QDialog::Accepted) return;
    Handover(target, kHandoverDirection, kHandoverSpeed, mProjectLocationFlyout->ProjectParams());
}

void WorkspacePluginDashboard::OnCreatePhotoToMesh()
{
    CreateProject(ViewKit::DataSourcePhotos, QStringLiteral("libcreatespace"));
}

void WorkspacePluginDashboard::OnCreateScanToMesh()
{
    CreateProject(ViewKit::DataSourceScans, QStringLiteral("libscanmeshspace"));
}

void WorkspacePluginDashboard::OnCreateMultipleAcquisition() {}

void WorkspacePluginDashboard::OnCreateArtec()
{
    Handover(QStringLiteral("libscannerspace"), kHandoverDirection, kHandoverSpeed, QVariant());
}

void WorkspacePluginDashboard::OnCreate3DPrint()
{
    // The application interface's print check, answered by the host's main window.
    auto* application = dynamic_cast<IVeskaro*>(mMainWindow.data());
    if (!application || !application->CanEnterPrintWorkspace()) return;
    Handover(QStringLiteral("libprintspace"), kHandoverDirection, kHandoverSpeed, QVariant());
}

void WorkspacePluginDashboard::OnOpen()
{
    const bool found = Handover(QStringLiteral("libeditspace"), kHandoverDirection, kHandoverSpeed, QVariant(0));
    if (found) emit OpenFile();
    if (mDashboardMenu) mDashboardMenu->UpdateMeshCanvasToggleButtonTooltip(found);
}

void WorkspacePluginDashboard::OnReturnToMeshEditWorkspace()
{
    if (!mMainWindow) return;
    if (mDashboardMenu) mDashboardMenu->UpdateMeshCanvasToggleButtonTooltip(true);
    mMainWindow->TransitToMeshCanvas();
}

void WorkspacePluginDashboard::OnNimbraHome()
{
    // Only an https address is opened, as for every other link.
    QString reason;
    const QUrl url = Utilities::SecureWebAddress(Dashboard::DashboardWidget::NimbraHomeUrl().toString(), &reason);
    if (url.isEmpty()) {
        ViewKit::TaskDialog::ShowWarningMessage(GetWorkspaceWidget(), tr("My Cloud Drive could not be opened."), reason);
        return;
    }
    QDesktopServices::openUrl(url);
}

void WorkspacePluginDashboard::OnMeshCanvasStatus(bool available)
{
    if (mDashboardMenu) mDashboardMenu->UpdateMeshCanvasToggleButtonTooltip(available);
}

void WorkspacePluginDashboard::OnTransitionIn(QVariant)
{
    if (mWorkspaceWidget) mWorkspaceWidget->update();
    if (mCurrentState) mCurrentState->Update();
    if (!mMainWindow) return;
    mMainWindow->SetDashboard(true);
    if (mDashboardMenu) mDashboardMenu->UpdateMeshCanvasToggleButtonTooltip(mMainWindow->IsFileOpened());
    mMainWindow->update();
}

void WorkspacePluginDashboard::OnTransitionOut() {}

// ---- cloud session and synchronisation

void WorkspacePluginDashboard::OnSignedIn()
{
    if (mMainPanelAlive) {
        CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
        mMainPanelAlive->SetSignIn(session ? session->GetLoginUserName() : QString());
    }
    emit SignedIn();
}

void WorkspacePluginDashboard::OnSignedOut()
{
    if (mMainPanelAlive) mMainPanelAlive->SetSignIn(QString());
}

void WorkspacePluginDashboard::OnSyncStatesStarted()
{
    mSyncing = true;
    if (mCurrentState) mCurrentState->Update();
}

void WorkspacePluginDashboard::OnSyncStatesFinished()
{
    mSyncing = false;
    if (mCurrentState) mCurrentState->Update();
}

// ---- mask

void WorkspacePluginDashboard::InitializeMask()
{
    QWidget* parent = mMainWindow ? static_cast<QWidget*>(mMainWindow->GetActiveMainPanel()) : nullptr;
    if (!parent) parent = mMainWindow ? static_cast<QWidget*>(mMainWindow.data()) : mWorkspaceWidget.data();
    mMaskWidget = new QWidget(parent, Qt::FramelessWindowHint);
    SetBackColor(mMaskWidget, QColor(128, 128, 128, 255));
    LogDebug(QStringLiteral("mask geometry: ") + Describe(mMaskWidget->geometry()));
    mMaskOpacityEffect = new QGraphicsOpacityEffect(this);
    mMaskOpacityEffect->setOpacity(0.0);
    mMaskWidget->setGraphicsEffect(mMaskOpacityEffect);
    mMaskWidget->hide();
    mMaskAnimation = new QPropertyAnimation(mMaskOpacityEffect, "opacity", this);
    mMaskAnimation->setLoopCount(1);
    mMaskAnimation->setDuration(2000);
    mMaskAnimation->setEasingCurve(QEasingCurve::Linear);
    connect(mMaskAnimation, &QPropertyAnimation::finished, this,
            &WorkspacePluginDashboard::OnMaskOpacityAnimationFinished);
}

void WorkspacePluginDashboard::MaskFadeAnimation(bool show)
{
    if (!mMaskWidget || !mMaskAnimation) return;
    if (show) {
        if (mMainWindow) {
            mMaskWidget->move(mMainWindow->pos());
            mMaskWidget->resize(mMainWindow->size());
        }
        LogDebug(QStringLiteral("mask rect: ") + Describe(mMaskWidget->geometry()));
        mMaskAnimation->setStartValue(0.0);
        mMaskAnimation->setEndValue(1.0);
        mMaskWidget->setVisible(true);
    } else {
        mMaskAnimation->setStartValue(1.0);
        mMaskAnimation->setEndValue(0.0);
    }
    mMaskAnimation->start();
}

void WorkspacePluginDashboard::OnMaskOpacityAnimationFinished()
{
    if (!mMaskOpacityEffect || !mMaskWidget) return;
    if (mMaskOpacityEffect->opacity() == 0.0) {
        mMaskWidget->hide();
        return;
    }
    QDialog* flyout = GetProjectLocationFlyout();
    if (!flyout) return;
    const QPoint position((mMaskWidget->width() - 1) / 2 - flyout->width() / 2,
                          (mMaskWidget->height() - 1) / 2 - flyout->height() / 2);
    LogDebug(QStringLiteral("photo location flyout pos: (%1, %2)").arg(position.x()).arg(position.y()));
    flyout->move(position);
    flyout->show();
}

void WorkspacePluginDashboard::OnPhotoLocationFlyoutClosed()
{
    MaskFadeAnimation(false);
}

void WorkspacePluginDashboard::SetBackColor(QWidget* widget, QColor color)
{
    if (!widget) return;
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, widget->backgroundRole(), QBrush(color));
    LogDebug(QStringLiteral("color: ") + color.name(QColor::HexArgb));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    widget->update();
}

void WorkspacePluginDashboard::SetBackColor(QColor color)
{
    SetBackColor(mMaskWidget, color);
}

QColor WorkspacePluginDashboard::BackColor() const
{
    if (!mMaskWidget) return QColor();
    return mMaskWidget->palette().brush(mMaskWidget->palette().currentColorGroup(), mMaskWidget->backgroundRole()).color();
}

double WorkspacePluginDashboard::MaskOpacity() const
{
    return mMaskOpacityEffect ? mMaskOpacityEffect->opacity() : 0.0;
}

void WorkspacePluginDashboard::SetMaskOpacity(double opacity)
{
    if (!mMaskOpacityEffect) return;
    mMaskOpacityEffect->setOpacity(opacity);
    LogDebug(QStringLiteral("mask opacity: %1 (%2)").arg(opacity).arg(int(opacity * 255)));
    if (mMaskWidget) mMaskWidget->update();
}

// ---- layout

bool WorkspacePluginDashboard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && mLayoutContainer &&
        (watched == mWorkspaceWidget || (!mWorkspaceWidget && qobject_cast<QWidget*>(watched)))) {
        const QSize size = mLayoutContainer->size();
        for (int i = 0; i < mLayoutContainer->count(); ++i) {
            QWidget* page = mLayoutContainer->widget(i);
            // Followed, not pinned: a fixed size would hold the window to the largest it had.
            page->resize(size);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
