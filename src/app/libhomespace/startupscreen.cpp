#include "startupscreen.h"

#include "startupscreen_form_p.h"

#include "app/libbasicutil/Constants.h"

#include <QSettings>

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {

StartUpScreen::StartUpScreen(QWidget* parent) : DialogEx(parent, true), ui(new Ui_StartUpScreen)
{
    ui->setupUi(this);
}

StartUpScreen::~StartUpScreen()
{
    delete ui;
    ui = nullptr;
}

void StartUpScreen::on_checkbox_noshow_stateChanged(int state)
{
    mDoNotShow = state == Qt::Checked;
}

void StartUpScreen::on_close_button_clicked()
{
    if (mDoNotShow) {
        QSettings settings;
        settings.beginGroup(Utilities::CFG_ELEM_GENERAL);
        settings.setValue(Utilities::CFG_ELEM_SHOW_START_UP_SCREEN, false);
        settings.endGroup();
    }
    hide();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit
