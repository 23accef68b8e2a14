#include "photolocationflyout.h"

#include "nimbrafolderlistflyout.h"
#include "photolocationflyout_form_p.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libviewkit/taskdialog.h"

#include <QGraphicsDropShadowEffect>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

using ViewKit::SCloudFile;

namespace {

bool HasSignal(const QObject* object, const char* signature)
{
    return object && object->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signature).constData()) >= 0;
}

} // namespace

QString PhotoLocationFlyout::TitleFormat() { return tr("Choose your %1 folder location"); }

PhotoLocationFlyout::PhotoLocationFlyout(IWorkspacePlugin* workspace, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), ui(new Ui_PhotoLocationFlyout), mWorkspace(workspace)
{
    qRegisterMetaType<SCloudFile>();
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    ui->nimbrafolderlist->hide();
    ui->nimbrafolderlist->SetWorkspace(workspace);
    connect(ui->nimbrafolderlist, &NimbraFolderListFlyout::Open, this, &PhotoLocationFlyout::OnOpenButtonClicked);
    connect(ui->nimbrafolderlist, &NimbraFolderListFlyout::CloudFolderVerified, this, &PhotoLocationFlyout::OnCloudFolderVerified);
    // Linked only to a plug-in that declares the signals.
    if (HasSignal(workspace, "SignIn()")) connect(this, SIGNAL(SignIn()), workspace, SIGNAL(SignIn()));
    if (HasSignal(workspace, "SignedIn()")) connect(workspace, SIGNAL(SignedIn()), this, SLOT(OnSignedIn()));

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setBlurRadius(10);
    shadow->setColor(Qt::black);
    shadow->setEnabled(false);
    setGraphicsEffect(shadow);
}

PhotoLocationFlyout::~PhotoLocationFlyout() { delete ui; }

void PhotoLocationFlyout::SetDataSourceType(ViewKit::EDataSourceType type)
{
    if (type == ViewKit::DataSourcePhotos)
        ui->label_title->setText(TitleFormat().arg(tr("photo")));
    else if (type == ViewKit::DataSourceScans)
        ui->label_title->setText(TitleFormat().arg(tr("scan")));
    else
        return;
    mDataSourceType = type;
}

void PhotoLocationFlyout::SetExtensionVisible(bool visible)
{
    mExtensionVisible = visible;
    ui->nimbrafolderlist->setVisible(visible);
    ui->cloud_toolButton->setChecked(visible);
}

QVariant PhotoLocationFlyout::ProjectParams() const { return QVariant::fromValue(mProjectLocation); }

void PhotoLocationFlyout::ToggleExtension()
{
    mExtensionVisible = !mExtensionVisible;
    ui->nimbrafolderlist->setVisible(mExtensionVisible);
    ui->cloud_toolButton->setChecked(mExtensionVisible);
    ui->nimbrafolderlist->SetDataSourceType(mDataSourceType);
}

void PhotoLocationFlyout::Fold()
{
    mExtensionVisible = false;
    ui->nimbrafolderlist->hide();
    ui->cloud_toolButton->setChecked(false);
}

void PhotoLocationFlyout::CloseWithLocation(const SCloudFile& location)
{
    mProjectLocation = location;
    accept();
    Fold();
}

void PhotoLocationFlyout::on_close_button_clicked()
{
    hide();
    reject();
    Fold();
}

void PhotoLocationFlyout::on_hdd_toolButton_clicked() { CloseWithLocation(SCloudFile()); }

void PhotoLocationFlyout::on_cloud_toolButton_clicked()
{
    ApplicationService* service = ApplicationService::GetInstance();
    CloudPlatformSession* session = service ? service->CloudSession() : nullptr;
    if (!session || !session->IsLoggedIn()) {
        emit SignIn();
        return;
    }
    if (!isVisible()) return;
    ToggleExtension();
}

void PhotoLocationFlyout::OnSignedIn()
{
    if (!isVisible()) return;
    ToggleExtension();
}

void PhotoLocationFlyout::OnOpenButtonClicked() { ui->nimbrafolderlist->VerifySelectedCloudFolder(); }

void PhotoLocationFlyout::OnCloudFolderVerified(bool isValid)
{
    if (!isVisible()) return;
    if (isValid) {
        const SCloudFile& chosen = ui->nimbrafolderlist->SelectedCloudFolder();
        CloseWithLocation(SCloudFile(chosen.name, chosen.id, chosen.url));
        return;
    }
    if (mDataSourceType == ViewKit::DataSourceScans)
        ViewKit::TaskDialog::ShowErrorMessage(this, tr("The folder selected does not contain a valid scan project (zvp) file."));
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
