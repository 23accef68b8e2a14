#include "app/libcreatespace/localstitchinginprogressdialog.h"

#include "app/libviewkit/taskdialog.h"
#include "ui_localstitchinginprogressdialog.h"

#include <QMovie>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

LocalStitchingInProgressDialog::LocalStitchingInProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), ui(new Ui_LocalStitchingInProgressDialog)
{
    ui->setupUi(this);
    mMovie = new QMovie(QStringLiteral(":/images/loader-24x24.gif"), QByteArray(), this);
    ui->spinner_label->setMovie(mMovie);
    mMovie->start();
    ui->close_button->hide();
    mPlainText = ui->label->text();
}

void LocalStitchingInProgressDialog::ShowProgress(int percent)
{
    ui->label->setText(percent < 0 ? mPlainText : QStringLiteral("%1 %2%").arg(mPlainText).arg(percent));
}

QString LocalStitchingInProgressDialog::Text() const
{
    return ui->label->text();
}

LocalStitchingInProgressDialog::~LocalStitchingInProgressDialog()
{
    delete ui;
}

void LocalStitchingInProgressDialog::on_close_button_clicked()
{
    const int answer = ViewKit::TaskDialog::ShowWarningMessage(
        this, tr("Do you really want to cancel the photo validation process?"), ViewKit::DialogButtonsNoYes);
    if (answer == ViewKit::DialogResultYes) {
        reject();
        emit CancelStitching();
    }
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
