#include "printmaterialinfopanel.h"

#include "printmaterialinfopanel_form_p.h"
#include "printmaterialinfopanel_p.h"

#include "app/libuiresources/Strings.h"
#include "common/Math.h"

#include <QLocale>
#include <QMovie>

VIEWKIT_NAMESPACE_BEGIN

using Quarvel::Dorimund::Common::Math;
using Quarvel::Dorimund::Common::ZVUnitService;

namespace {

const QString INVALID_VOLUME_VALUE = Resource::String::NOT_APPLICABLE_LABEL_TEXT;

QString cubicUnitText(PrintMaterialInfoPanel::UnitType unit)
{
    return QString::fromWCharArray(ZVUnitService::getUnitDescription(unit, 3).w_str());
}

} // namespace

PrintMaterialInfoPanelPrivate::PrintMaterialInfoPanelPrivate()
    : busyMovie(new QMovie(QStringLiteral(":/images/loader-16x16.gif")))
{
    busyMovie->start();
}

PrintMaterialInfoPanelPrivate::~PrintMaterialInfoPanelPrivate() { delete busyMovie; }

PrintMaterialInfoPanel::PrintMaterialInfoPanel(QWidget* parent)
    : QWidget(parent), ui(new Ui_PrintMaterialInfoPanel), d(new PrintMaterialInfoPanelPrivate)
{
    ui->setupUi(this);
    ui->busy_label->setMovie(d->busyMovie);
    ResetDefaultValues();
}

PrintMaterialInfoPanel::~PrintMaterialInfoPanel()
{
    delete ui;
    delete d;
}

void PrintMaterialInfoPanel::ResetDefaultValues()
{
    d->unit = ZVUnitService::Inch;
    d->modelVolume = d->supportVolume = d->combinedVolume = 0;
    SetUnit(ZVUnitService::Inch);
    ClearBusyStatus();
}

void PrintMaterialInfoPanel::SetUnit(UnitType unit)
{
    d->unit = unit;
    const QString text = cubicUnitText(unit);
    for (QLabel* label : {ui->model_volume_unit_label, ui->support_volume_unit_label, ui->combined_volume_unit_label}) {
        label->setText(text);
        label->repaint();
    }
    SetModelVolumeInMM3(d->modelVolume);
    SetSupportVolumeInMM3(d->supportVolume);
}

PrintMaterialInfoPanel::UnitType PrintMaterialInfoPanel::GetUnit() const { return d->unit; }

void PrintMaterialInfoPanel::SetModelVolumeInMM3(double volume)
{
    d->modelVolume = volume;
    d->combinedVolume = d->supportVolume + volume;
    ui->model_volume_value_label->setText(ToString(d->modelVolume));
    ui->combined_volume_value_label->setText(ToString(d->combinedVolume));
    ui->model_volume_value_label->repaint();
    ui->combined_volume_value_label->repaint();
}

double PrintMaterialInfoPanel::GetModelVolume() const
{
    return ZVUnitService::convertUnits(d->modelVolume, ZVUnitService::Millimeter, d->unit, 3);
}

void PrintMaterialInfoPanel::SetSupportVolumeInMM3(double volume)
{
    d->supportVolume = volume;
    d->combinedVolume = d->modelVolume + volume;
    ui->support_volume_value_label->setText(ToString(d->supportVolume));
    ui->combined_volume_value_label->setText(ToString(d->combinedVolume));
    ui->support_volume_value_label->repaint();
    ui->combined_volume_value_label->repaint();
}

double PrintMaterialInfoPanel::GetSupportVolume() const
{
    return ZVUnitService::convertUnits(d->supportVolume, ZVUnitService::Millimeter, d->unit, 3);
}

QString PrintMaterialInfoPanel::ToString(double volume) const
{
    if (Math::zero(volume, 1e-5))
        return INVALID_VOLUME_VALUE;
    const double shown = ZVUnitService::convertUnits(volume, ZVUnitService::Millimeter, d->unit, 3);
    return QLocale::system().toString(shown, 'f', 0);
}

void PrintMaterialInfoPanel::SetBusyStatus() { ui->busy_label->setVisible(true); }

void PrintMaterialInfoPanel::ClearBusyStatus() { ui->busy_label->setVisible(false); }

void PrintMaterialInfoPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit Show();
}

void PrintMaterialInfoPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit Hide();
}

VIEWKIT_NAMESPACE_END
