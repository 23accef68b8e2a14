#include "publishtogallerycommand.h"

#include "modelpacker.h"
#include "publishtogallerytermsofuse.h"
#include "workspacepluginedit.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libbasicutil/WidgetDisabler.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiframe/scopedconnection.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/taskdialog.h"

#include "ui_publishtogalleryflyout.h"

#include <QAction>
#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QLoggingCategory>
#include <QShowEvent>
#include <QUrl>

namespace Quarvel::Veskaro::EditWorkspace {

namespace App = Quarvel::Halvestra::Tarnquist::Application;
namespace VK = App::ViewKit;
namespace UIF = Quarvel::Halvestra::UI;
namespace Texts = App::Resource::String;

namespace {

Q_LOGGING_CATEGORY(lcPublish, "veskaro.edit.publish")

constexpr int kPublishStatusTime = 3000;

// An address is opened in the browser only when it is a page of the configured gallery.
bool IsGalleryPage(const QString& address, const QString& galleryBase)
{
    const QUrl url(address), base(galleryBase);
    return url.isValid() && !base.isEmpty() && url.scheme() == QLatin1String("https")
        && url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && url.port(443) == base.port(443);
}

} // namespace

// ------------------------------------------------------------------------- PublishToGalleryFlyout

PublishToGalleryFlyout::PublishToGalleryFlyout(MeshGraphicsView& view, QWidget* parent)
    : QWidget(parent), mView(view), ui(new Ui::PublishToGalleryFlyout)
{
    Initialize();
}

PublishToGalleryFlyout::~PublishToGalleryFlyout()
{
    CleanUp();
}

void PublishToGalleryFlyout::Initialize()
{
    ui->setupUi(this);
    auto* shadow = new QGraphicsDropShadowEffect(ui->pushButton_screencapture);
    shadow->setBlurRadius(7);
    shadow->setOffset(0, 0);
    ui->pushButton_screencapture->setGraphicsEffect(shadow);
    InitializeCategoryMap();
}

void PublishToGalleryFlyout::InitializeCategoryMap()
{
    const QString* names[] = {&Texts::MESH_PUBLISH_TO_GALLERY_PROJECT_CATEGORY_ART,
                              &Texts::MESH_PUBLISH_TO_GALLERY_PROJECT_CATEGORY_GAMES_FILM,
                              &Texts::MESH_PUBLISH_TO_GALLERY_PROJECT_CATEGORY_MUSEUM,
                              &Texts::MESH_PUBLISH_TO_GALLERY_PROJECT_CATEGORY_SCIENCE,
                              &Texts::MESH_PUBLISH_TO_GALLERY_PROJECT_CATEGORY_HERITAGE,
                              &Texts::MESH_PUBLISH_TO_GALLERY_PROJECT_CATEGORY_ARCHEOLOGY,
                              &Texts::MESH_PUBLISH_TO_GALLERY_PROJECT_CATEGORY_DESIGN,
                              &Texts::MESH_PUBLISH_TO_GALLERY_PROJECT_CATEGORY_FASHION,
                              &Texts::MESH_PUBLISH_TO_GALLERY_PROJECT_CATEGORY_ENGINEERING,
                              &Texts::MESH_PUBLISH_TO_GALLERY_PROJECT_CATEGORY_INSPECTION,
                              &Texts::MESH_PUBLISH_TO_GALLERY_PROJECT_CATEGORY_MEDICAL,
                              &Texts::MESH_PUBLISH_TO_GALLERY_PROJECT_CATEGORY_TOURISM,
                              &Texts::MESH_PUBLISH_TO_GALLERY_PROJECT_CATEGORY_ADVERTISING,
                              &Texts::MESH_PUBLISH_TO_GALLERY_PROJECT_CATEGORY_OTHER};
    ui->comboBox_category->clear();
    int id = 1;
    for (const QString* name : names)
        ui->comboBox_category->addItem(*name, id++);
}

void PublishToGalleryFlyout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Reset();
    CaptureScreenShot();
    ui->lineEdit_projecttitle->setFocus(Qt::OtherFocusReason);
}

void PublishToGalleryFlyout::on_pushButton_screencapture_clicked()
{
    CaptureScreenShot();
}

void PublishToGalleryFlyout::InitiatePublish()
{
    Reset();
    CaptureScreenShot();
}

void PublishToGalleryFlyout::Reset()
{
    ui->lineEdit_projecttitle->clear();
    ui->lineEdit_tags->clear();
    ui->textEdit_projectdescription->clear();
    ui->comboBox_category->setCurrentIndex(0);

    delete mScreenShooter;
    mScreenShooter = new ScreenShooter(mView);
    mScreenShooter->SetSize(QSize(1280, 720));
    delete mPublisher;
    mPublisher = new GalleryPublisher;
    mPublisher->Reset();
}

void PublishToGalleryFlyout::CleanUp()
{
    delete mScreenShooter;
    mScreenShooter = nullptr;
    delete mPublisher;
    mPublisher = nullptr;
}

void PublishToGalleryFlyout::CaptureScreenShot()
{
    if (!mScreenShooter || !mScreenShooter->Capture())
        return;
    const QPixmap& picture = mScreenShooter->GetPixmap();
    if (picture.isNull())
        return;
    ui->picture_screencapture->setPixmap(
        picture.scaled(ui->picture_screencapture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void PublishToGalleryFlyout::OnApplyChanges()
{
    App::Utilities::WidgetDisabler disabler(*this);
    App::CloudPlatformSession* session = App::ApplicationService::GetInstance()->CloudSession();
    if (!session || !session->Login(true))
        return;
    if (!Validate())
        return;
    emit PublishInitiated();
    const bool ok = Publish();
    emit PublishCompleted(ok);
    if (ok)
        PromptToLaunchGallery();
    CleanUp();
}

bool PublishToGalleryFlyout::Validate()
{
    if (!mScreenShooter || !mPublisher) {
        VK::TaskDialog::ShowErrorMessage(this, Texts::MESH_PUBLISH_TO_GALLERY_MSG_TITLE_GENERAL_ERROR,
                                         Texts::MESH_PUBLISH_TO_GALLERY_MSG_MISSING_COMPONENT_ERROR);
        return false;
    }
    if (ui->lineEdit_projecttitle->text().isEmpty()) {
        VK::TaskDialog::ShowErrorMessage(this, Texts::MESH_PUBLISH_TO_GALLERY_MSG_TITLE_NO_TITLE_ERROR,
                                         Texts::MESH_PUBLISH_TO_GALLERY_MSG_NO_TITLE_ERROR);
        return false;
    }
    bool accepted = false;
    if (!mPublisher->HasUserAcceptedTermsOfUse(accepted)) {
        VK::TaskDialog::ShowErrorMessage(this, Texts::MESH_PUBLISH_TO_GALLERY_MSG_TITLE_GENERAL_ERROR,
                                         Texts::MSG_ERROR_SERVER_CONNECTION_LOST);
        return false;
    }
    if (accepted)
        return true;
    const int answer = VK::TaskDialog::ShowWidgetWithMessage(this, Texts::MESH_PUBLISH_TO_GALLERY_MSG_TERM_OF_USE_ERROR,
                                                             new VK::PublishToGalleryTermsOfUse,
                                                             VK::DialogButtonsNoYes);
    return answer == VK::DialogResultYes;
}

bool PublishToGalleryFlyout::Publish()
{
    if (!mPublisher || !mScreenShooter)
        return false;
    const QString title = ui->lineEdit_projecttitle->text();
    const bool allowDownload = ui->checkBox_sharemodel->isChecked();
    const int limit = mPublisher->GetModelSizeLimitInMB();

    ModelPacker packer(mView);
    packer.SetOutputModelName(title);
    packer.SetTargetPackSizeInMB(unsigned(limit));
    packer.SetExportZvm(allowDownload);
    const std::pair<QString, QString> paths = packer.PrepareModel();
    if (paths.first.isEmpty()) {
        VK::TaskDialog::ShowErrorMessage(this, Texts::MESH_PUBLISH_TO_GALLERY_MSG_TITLE_PREPARE_MODEL_ERROR,
                                         Texts::MESH_PUBLISH_TO_GALLERY_MSG_PREPARE_MODEL_ERROR);
        return false;
    }
    if (!mPublisher->AddModel(paths.first)) {
        VK::TaskDialog::ShowErrorMessage(
            this, Texts::MESH_PUBLISH_TO_GALLERY_MSG_TITLE_MODEL_EXCEEDS_UPLOAD_LIMIT_ERROR.arg(limit),
            Texts::MESH_PUBLISH_TO_GALLERY_MSG_MODEL_EXCEEDS_UPLOAD_LIMIT_ERROR);
        return false;
    }
    // A package over the limit is left out; the project goes on without it.
    if (allowDownload && !paths.second.isEmpty())
        mPublisher->AddModel(paths.second);

    mScreenShooter->SetImageName(title);
    mPublisher->AddImage(mScreenShooter->GetPath(), true);
    SetProjectInfo();

    const QString* failure = nullptr;
    switch (mPublisher->Publish()) {
    case 0:
        return true;
    case 1:
        failure = &Texts::MESH_PUBLISH_TO_GALLERY_MSG_UPLOAD_IMAGE_ERROR;
        break;
    case 2:
        failure = &Texts::MESH_PUBLISH_TO_GALLERY_MSG_UPLOAD_MODEL_ERROR;
        break;
    case 3:
        failure = &Texts::MESH_PUBLISH_TO_GALLERY_MSG_UPDATE_PROJECT_ERROR;
        break;
    default:
        failure = &Texts::MESH_PUBLISH_TO_GALLERY_MSG_UNKNOWN_ERROR;
        break;
    }
    VK::TaskDialog::ShowErrorMessage(this, Texts::MESH_PUBLISH_TO_GALLERY_MSG_TITLE_GENERAL_ERROR, *failure);
    return false;
}

void PublishToGalleryFlyout::SetProjectInfo()
{
    if (!mPublisher)
        return;
    App::GalleryWebApiWrapper::ProjectInfo& info = mPublisher->EditProjectInfo();
    info.title = ui->lineEdit_projecttitle->text();
    info.description = ui->textEdit_projectdescription->toPlainText();
    info.categoryId = ui->comboBox_category->currentData(Qt::UserRole).toInt();
    info.tags = ui->lineEdit_tags->text().split(QLatin1Char(','), Qt::SkipEmptyParts, Qt::CaseSensitive);
    info.confirmed = true;
}

void PublishToGalleryFlyout::PromptToLaunchGallery()
{
    if (!mPublisher)
        return;
    const QList<VK::SIconButton> buttons{{QString(), Texts::MESH_PUBLISH_TO_GALLERY_BUTTON_DISMISS},
                                         {QStringLiteral(":/images/issue_fix.png"),
                                          Texts::MESH_PUBLISH_TO_GALLERY_BUTTON_LAUNCH}};
    const int answer = VK::TaskDialog::ShowMessage(this, Texts::MESH_PUBLISH_TO_GALLERY_MSG_TITLE_PUBLISH_SUCCEED,
                                                   VK::DialogButtonsCancelOk, VK::DialogIconInformation, buttons);
    if (answer != VK::DialogResultAccepted)
        return;
    const QString page = mPublisher->GetPublishedProjectUrl();
    if (!IsGalleryPage(page, mPublisher->WebApi().GetBaseUrl())) {
        qCWarning(lcPublish) << "the gallery answered with a project address outside the gallery; not opened:" << page;
        return;
    }
    QDesktopServices::openUrl(QUrl(page));
}

// ------------------------------------------------------------------------ PublishToGalleryCommand

namespace {

UIF::FlyoutBase* MakeFrame(PublishToGalleryFlyout* content, WorkspacePluginEdit* plugin)
{
    return UIF::QtViewKit::Instance()->CreateFlyout(Texts::MESH_PUBLISH_TO_GALLERY_BUTTON_TEXT, content, nullptr, true,
                                                    false, true, false, plugin->GetWorkspaceWidget());
}

} // namespace

PublishToGalleryCommand::PublishToGalleryCommand(WorkspacePluginEdit* plugin)
    : PublishToGalleryCommand(new PublishToGalleryFlyout(*plugin->GetMeshView(), plugin->GetWorkspaceWidget()), plugin)
{
}

PublishToGalleryCommand::PublishToGalleryCommand(PublishToGalleryFlyout* content, WorkspacePluginEdit* plugin)
    : EditFlyoutCommand(MakeFrame(content, plugin), plugin, false), mFlyout(content)
{
    mStartedConnection = std::make_unique<UIF::ScopedConnection>(content, SIGNAL(PublishInitiated()), this,
                                                                 SLOT(onPublishStarted()));
    mEndedConnection = std::make_unique<UIF::ScopedConnection>(content, SIGNAL(PublishCompleted(bool)), this,
                                                               SLOT(onPublishEnded(bool)));
    DescribeCommand(*this, QStringLiteral("publish to gallery"), QStringLiteral("ap_publishgallery"), Texts::MESH_PUBLISH_TO_GALLERY_BUTTON_TEXT, Texts::MESH_PUBLISH_TO_GALLERY_TOOLTIP);
    if (auto* frame = qobject_cast<UIF::FlyoutBase*>(flyout()))
        frame->SetApplyButtonText(Texts::MESH_PUBLISH_TO_GALLERY_BUTTON_TEXT);
}

PublishToGalleryCommand::~PublishToGalleryCommand() = default;

bool PublishToGalleryCommand::onExecute(bool)
{
    return true;
}

void PublishToGalleryCommand::onSafeBegin()
{
    safeConnect(mFlyout, SIGNAL(PublishInitiated()), flyout(), SLOT(CloseMe()));
    safeConnect(flyout(), SIGNAL(ApplyChanges()), mFlyout, SLOT(OnApplyChanges()));
    mFlyout->setFocus(Qt::OtherFocusReason);
}

void PublishToGalleryCommand::onSafeFinalize() {}

void PublishToGalleryCommand::onPublishStarted()
{
    WorkspacePluginEdit* plugin = workspace();
    if (!plugin)
        return;
    plugin->SetDisableStatusMessages(true);
    if (UIF::MainWindow* window = plugin->GetMainWindow())
        window->UpdateStatus(tr("Publishing to gallery"), UIF::NotificationFadeIn, kPublishStatusTime, false, nullptr,
                             nullptr);
    if (MeshGraphicsView* view = meshView())
        view->OnEnterBusyMode();
}

void PublishToGalleryCommand::onPublishEnded(bool success)
{
    WorkspacePluginEdit* plugin = workspace();
    if (!plugin)
        return;
    if (MeshGraphicsView* view = meshView())
        view->OnExitBusyMode();
    if (UIF::MainWindow* window = plugin->GetMainWindow())
        window->UpdateStatus(success ? tr("Model published") : tr("Publish failed"), UIF::NotificationFadeOut,
                             kPublishStatusTime, false, nullptr, nullptr);
    plugin->SetDisableStatusMessages(false);
}

// The plug-in builds the command with its other commands, once its canvas exists.
namespace {

const bool kPublishRegistered =
    WorkspacePluginEdit::RegisterCommand<PublishToGalleryCommand>(WorkspacePluginEdit::SlotPublishToGallery);

} // namespace

} // namespace Quarvel::Veskaro::EditWorkspace
