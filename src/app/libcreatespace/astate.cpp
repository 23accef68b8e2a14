#include "app/libcreatespace/astate.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/ISceneData.h"
#include "app/libappcore/PhotoToMeshTask.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/ScanSceneData.h"
#include "app/libappcore/ScanToMeshTask.h"
#include "app/libbasicutil/Constants.h"
#include "app/libcreatespace/workspaceplugincreate.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiresources/Fonts.h"
#include "app/libuiresources/Styles.h"
#include "app/libviewkit/popupwidget.h"
#include "app/libviewkit/taskdialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

int AState::mCurrentStep = 1;
int AState::mTotalSteps = 3;
const QString AState::MRU_FOLDER = QStringLiteral("RecentNewProjectFolder");

const QString& AState::STEP_PROGRESS_CONTENT_FORMAT()
{
    static const QString text = QObject::tr("Step %1 of %2");
    return text;
}

AState::AState(WorkspacePluginCreate& workspace, bool showStep, QState* parent)
    : QState(parent), mWorkspace(&workspace), mShowStep(showStep)
{
    Initialize();
}

AState::~AState()
{
    if (mOwnsHudWidget) delete mHudWidget;
    mHudWidget = nullptr;
}

void AState::Initialize()
{
    mHudWidget = new QWidget(nullptr, Qt::WindowFlags());
    mHudWidget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    if (QStackedWidget* container = mWorkspace->GetLayoutContainer())
        container->addWidget(mHudWidget);
    else
        mOwnsHudWidget = true;

    mTooltip = new ViewKit::PopUpWidget(mHudWidget);
    mTooltip->SetForceWithinAppFrame(true);

    auto* page = new QVBoxLayout(mHudWidget);
    page->setSpacing(0);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSizeConstraint(QLayout::SetMinimumSize);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSizeConstraint(QLayout::SetMinimumSize);
    if (mShowStep) {
        mStepLabel = InitializeStepProgressLabel();
        header->addWidget(mStepLabel);
    }
    page->addLayout(header, 0);

    mHudContentLayout = new QVBoxLayout;
    mHudContentLayout->setSpacing(0);
    mHudContentLayout->setContentsMargins(0, 0, 0, 0);
    mHudContentLayout->setSizeConstraint(QLayout::SetMinimumSize);
    page->addLayout(mHudContentLayout, 1);

    mHudFooterLayout = new QHBoxLayout;
    mHudFooterLayout->setSpacing(0);
    mHudFooterLayout->setContentsMargins(0, 0, 0, 0);
    mHudFooterLayout->setSizeConstraint(QLayout::SetMinimumSize);
    page->addLayout(mHudFooterLayout, 0);

    connect(this, &AState::PromptError, this, &AState::OnErrorPrompted, Qt::QueuedConnection);
}

bool AState::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) OnKeyPressed(static_cast<QKeyEvent*>(event)->key());
    return QObject::eventFilter(watched, event);
}

void AState::onEntry(QEvent* event)
{
    QStackedWidget* container = mWorkspace->GetLayoutContainer();
    if (container && mHudWidget) {
        mHudWidget->resize(container->size());
        mHudWidget->show();
        container->setCurrentWidget(mHudWidget);
    }
    mError = false;
    mActive = true;
    QState::onEntry(event);
    mWorkspace->SetCurrentState(this);
}

void AState::onExit(QEvent* event)
{
    mWorkspace->SetCurrentState(nullptr);
    if (QStackedWidget* container = mWorkspace->GetLayoutContainer()) container->setCurrentIndex(-1);
    if (mHudWidget) mHudWidget->hide();
    mActive = false;
    HideTooltip();
    QState::onExit(event);
}

bool AState::HasError() const
{
    QReadLocker lock(&mErrorLock);
    return mError;
}

bool AState::CanCancelProcess() { return PromptCancelMessage(); }

bool AState::PromptCancelMessage() const
{
    const QString validation = mWorkspace->IsLocalStitching() ? tr("photo validation and ") : QString();
    const QString title = tr("Do you want to stop\n%1mesh creation?").arg(validation);
    const QString text = tr("If you click yes, all uploaded files will be\nremoved and creation will be canceled");
    const QList<ViewKit::SIconButton> buttons{{QStringLiteral(":/images/issue_ignore.png"), QStringLiteral("No")},
                                              {QStringLiteral(":/images/issue_fix.png"), QStringLiteral("Yes")}};
    const int result = ViewKit::TaskDialog::ShowMessage(const_cast<QWidget*>(mHudWidget), title, text,
                                                        ViewKit::DialogButtonsNoYes, ViewKit::DialogIconNone, buttons);
    return result == ViewKit::DialogResultYes;
}

void AState::OnCancel() { mWorkspace->CancelProcess(); }

void AState::BeforeCancelling() { mWorkspace->BeforeCancelling(); }

void AState::TransitionIn(QVariant) {}

void AState::TransitionOut() {}

void AState::OnKeyPressed(int) {}

void AState::OnSignIn()
{
    if (UI::MainWindow* window = mWorkspace->GetMainWindow()) window->SignIn(this, true);
}

void AState::PopulateCloudFolders(QList<SCloudFile>& folders)
{
    folders.clear();
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    if (!session) return;
    for (const FileInfo& entry : session->ListFolderContents(QString(""), QString("")))
        if (entry.isFolder) folders.append(SCloudFile(entry.name, entry.id));
}

void AState::ShowTooltip(QObject*, QPoint, const QPainterPath&)
{
    if (!mActive || !mTooltipAnchor) HideTooltip();
}

void AState::HideTooltip()
{
    if (mTooltip) mTooltip->Hide();
}

void AState::OnReturnButtonClicked()
{
    HideTooltip();
    emit ReturnButtonClicked();
}

void AState::OnErrorPrompted(QString msg, QString subMsg)
{
    {
        QWriteLocker lock(&mErrorLock);
        mError = true;
    }
    if (!msg.isEmpty()) {
        if (!subMsg.isEmpty())
            ViewKit::TaskDialog::ShowMessage(mHudWidget, msg, subMsg, ViewKit::DialogButtonsClose);
        else
            ViewKit::TaskDialog::ShowMessage(mHudWidget, msg, ViewKit::DialogButtonsClose);
    }
    OnCancel();
}

void AState::StoreMruFolder(const QString& path)
{
    if (path.isEmpty()) return;
    QSettings settings;
    settings.beginGroup(Utilities::CFG_ELEM_GENERAL);
    settings.setValue(MRU_FOLDER, QFileInfo(path).absolutePath());
    settings.endGroup();
}

QString AState::RetrieveMruFolder()
{
    QSettings settings;
    settings.beginGroup(Utilities::CFG_ELEM_GENERAL);
    const QString folder = settings.value(MRU_FOLDER).toString();
    settings.endGroup();
    return folder;
}

namespace {

template <class ScanF, class PhotoF>
qint64 Estimate(const std::shared_ptr<ISceneData>& scene, ScanF scan, PhotoF photo)
{
    if (!scene) return 0;
    const QSharedPointer<MeshCreationTask::CreationParameters> params = scene->GetCreationParams();
    if (!params) return 0;
    if (std::dynamic_pointer_cast<IScanSceneData>(scene)) return scan(params->meshQuality);
    if (std::dynamic_pointer_cast<IRawPhotoSceneData>(scene)) return photo(params->meshQuality);
    return 0;
}

} // namespace

qint64 AState::GetEstPolygonCount(std::shared_ptr<ISceneData> scene)
{
    return Estimate(scene, &ScanToMeshTask::GetEstimatedPolygonCount, &PhotoToMeshTask::GetEstimatedPolygonCount);
}

qint64 AState::GetEstMeshTimeInSec(std::shared_ptr<ISceneData> scene)
{
    return Estimate(scene, &ScanToMeshTask::GetEstimatedTimeInSec, &PhotoToMeshTask::GetEstimatedTimeInSec);
}

QLabel* AState::InitializeStepProgressLabel()
{
    auto* label = new QLabel;
    label->setText(ConstructStepProgressText());
    label->setAttribute(Qt::WA_TranslucentBackground, true);
    label->setAutoFillBackground(false);
    return label;
}

QString AState::ConstructStepProgressText()
{
    const QString step = STEP_PROGRESS_CONTENT_FORMAT().arg(mCurrentStep).arg(mTotalSteps);
    const Resource::Fonts* fonts = Resource::Styles::Instance()->Font();
    const QString family = fonts->MainFontFamilyInStyle();
    return QStringLiteral("<span style=\"font-family:%1; font-size:%2; color:#666666;\">%3</span>")
        .arg(family, fonts->FontPixelSize18Text(true, family), step);
}

void AState::UpdateStepProgressLabel()
{
    if (!mStepLabel) return;
    mStepLabel->setText(ConstructStepProgressText());
    mStepLabel->adjustSize();
    mStepLabel->show();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
