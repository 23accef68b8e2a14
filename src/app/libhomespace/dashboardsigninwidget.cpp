#include "dashboardsigninwidget.h"

#include "dashboardsigninwidget_form_p.h"

#include <QPainter>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

DashboardSignInWidget::DashboardSignInWidget(QWidget* parent) : QWidget(parent), ui(new Ui_DashboardSignInWidget)
{
    ui->setupUi(this);
    ui->signin_button->show();
    ui->checking_status_label->hide();
    adjustSize();
    setAttribute(Qt::WA_TranslucentBackground, false);
}

DashboardSignInWidget::~DashboardSignInWidget()
{
    delete ui;
}

void DashboardSignInWidget::Initialize()
{
    setAttribute(Qt::WA_TranslucentBackground, false);
}

void DashboardSignInWidget::EnableSignInButton(bool enable)
{
    ui->signin_button->setEnabled(enable);
}

void DashboardSignInWidget::SetCheckingStaus(bool checking)
{
    ui->checking_status_label->setVisible(checking);
    ui->signin_button->setVisible(!checking);
}

void DashboardSignInWidget::on_signin_button_clicked()
{
    emit SignIn();
}

void DashboardSignInWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), QColor(240, 240, 240, 230));
    painter.restore();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
