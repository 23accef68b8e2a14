#include "app/libcreatespace/createmodelextendeddialog.h"

#include "ui_createmodelextendeddialog.h"

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

CreateModelExtendedDialog::CreateModelExtendedDialog(QWidget* parent)
    : QWidget(parent), ui(new Ui_CreateModelExtendedDialog)
{
    ui->setupUi(this);
}

CreateModelExtendedDialog::~CreateModelExtendedDialog() { delete ui; }

bool CreateModelExtendedDialog::SmartCropEnabled() const { return ui->smartCropComboBox->currentIndex() == 0; }

bool CreateModelExtendedDialog::SmartTextureEnabled() const { return ui->smartTextureComboBox->currentIndex() == 0; }

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
