#include "adashboardstate.h"

#include "workspaceplugindashboard.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/taskdialog.h"

#include <QBoxLayout>
#include <QEvent>
#include <QStackedWidget>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {


ADashboardState::ADashboardState(Workspace& workspace, QState* parent) : QState(parent), mWorkspace(workspace)
{
    Initialize();
}

ADashboardState::~ADashboardState()
{
    // The widgets belong to the layout container.
    mHudWidget = nullptr;
    mTopBar = mBottomBar = mContentWidget = nullptr;
}

void ADashboardState::Initialize()
{
    InitializeHudLayer();
    InitializeSubWidget(mTopBar);
    InitializeSubWidget(mBottomBar);
    AdjustWidgetSize();
    if (CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession())
        connect(session, &CloudPlatformSession::LoggedOut, this, &ADashboardState::OnSignedOut);
    connect(&mWorkspace, &Workspace::SignIn, this, &ADashboardState::OnSignIn);
    connect(&mWorkspace, &Workspace::SignedIn, this, &ADashboardState::OnSignedIn);
}

void ADashboardState::InitializeHudLayer()
{
    mHudWidget = new QWidget();
    mHudWidget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    if (QStackedWidget* container = mWorkspace.GetLayoutContainer())
        container->addWidget(mHudWidget);
    mHudWidget->installEventFilter(this);
}

void ADashboardState::InitializeSubWidget(QWidget*& widget)
{
    delete widget;
    widget = new QWidget(mHudWidget);
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ADashboardState::AdjustWidgetSize()
{
    if (!mHudWidget) return;
    if (mTopBar) {
        mTopBar->adjustSize();
        mTopBar->setFixedHeight(0);
    }
    if (mBottomBar) mBottomBar->setFixedHeight(0);
    const int width = mHudWidget->width();
    const int topHeight = mTopBar ? mTopBar->height() : 0;
    const int bottomHeight = mBottomBar ? mBottomBar->height() : 0;
    const int contentHeight = mHudWidget->height() - topHeight - bottomHeight;
    if (mTopBar) {
        mTopBar->resize(width, topHeight);
        mTopBar->move(0, 0);
    }
    if (mContentWidget) {
        mContentWidget->resize(width, contentHeight);
        mContentWidget->move(0, topHeight);
    }
    if (mBottomBar) {
        mBottomBar->resize(width, bottomHeight);
        mBottomBar->move(0, topHeight + contentHeight);
    }
}

bool ADashboardState::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mHudWidget && event->type() == QEvent::Resize) AdjustWidgetSize();
    return QState::eventFilter(watched, event);
}

void ADashboardState::SetContentWidget(QWidget* widget)
{
    if (!widget) return;
    mContentWidget = widget;
    mContentWidget->setParent(mHudWidget);
    mContentWidget->show();
    AdjustWidgetSize();
}

void ADashboardState::onEntry(QEvent* event)
{
    QStackedWidget* container = mWorkspace.GetLayoutContainer();
    if (mHudWidget) {
        if (container) mHudWidget->resize(container->size());
        mHudWidget->show();
        if (container) container->setCurrentWidget(mHudWidget);
    }
    QState::onEntry(event);
    mWorkspace.SetCurrentState(this);
}

void ADashboardState::onExit(QEvent* event)
{
    mWorkspace.SetCurrentState(nullptr);
    if (QStackedWidget* container = mWorkspace.GetLayoutContainer()) container->setCurrentIndex(-1);
    if (mHudWidget) mHudWidget->hide();
    QState::onExit(event);
}

void ADashboardState::Update() {}

bool ADashboardState::CanCancelProcess()
{
    return PromptCancelMessage();
}

void ADashboardState::OnSignedIn() {}
void ADashboardState::OnSignedOut() {}
void ADashboardState::OnSignIn() {}

bool ADashboardState::PromptCancelMessage() const
{
    const QList<ViewKit::SIconButton> faces = {{QStringLiteral(":/images/issue_ignore.png"), tr("No")},
                                               {QStringLiteral(":/images/issue_fix.png"), tr("Yes")}};
    const int answer = ViewKit::TaskDialog::ShowMessage(mHudWidget, Resource::String::DASHBOARD_MESHCREATION_CANCEL_TEXT,
                                                        ViewKit::DialogButtonsNoYes, ViewKit::DialogIconNone, faces);
    return answer == ViewKit::DialogResultYes;
}

void ADashboardState::AddWidget(QWidget* parent, QWidget* child, bool horizontal, Qt::Alignment alignment)
{
    if (!parent || !child) return;
    QBoxLayout* layout = horizontal ? static_cast<QBoxLayout*>(qobject_cast<QHBoxLayout*>(parent->layout()))
                                    : static_cast<QBoxLayout*>(qobject_cast<QVBoxLayout*>(parent->layout()));
    if (!layout) {
        if (parent->layout()) return; // a layout of the other kind stays; Qt allows one per widget
        layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(parent)) : new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(child, 0);
    layout->setAlignment(child, alignment);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
