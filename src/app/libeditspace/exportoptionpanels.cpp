#include "exportoptionpanels.h"

#include "activeeditcanvas.h"

#include "app/libviewkit/exportparameters.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "objects/Util.h"

#include "ui_exportdecimationflyout.h"
#include "ui_exportflipupaxis.h"
#include "ui_exportobjquadflyout.h"

#include <QIntValidator>
#include <QFontMetrics>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace Quarvel::Veskaro::EditWorkspace {

// ------------------------------------------------------------------------ ExportDecimationFlyout

ExportDecimationFlyout::ExportDecimationFlyout(QWidget* parent) : QWidget(parent), ui(new Ui::ExportDecimationFlyout)
{
    ui->setupUi(this);
    ui->DecimationSlider->setValue(ui->DecimationSlider->maximum());
}

ExportDecimationFlyout::~ExportDecimationFlyout() { delete ui; }

void ExportDecimationFlyout::Update() { RefreshTexts(ui->DecimationSlider->value()); }

void ExportDecimationFlyout::ResetToAllFaces()
{
    sliderFromText = false;
    if (ui->DecimationSlider->value() != ui->DecimationSlider->maximum())
        ui->DecimationSlider->setValue(ui->DecimationSlider->maximum()); // refreshes the texts
    else
        RefreshTexts(ui->DecimationSlider->value());
}

std::pair<qint64, double> ExportDecimationFlyout::getDecimationLevel() const
{
    // An empty or zero target would remove every face: such a count removes nothing.
    if (totalFaces <= 0 || chosenFaces < 1)
        return {0, 0.0};
    const qint64 remove = totalFaces - std::min(chosenFaces, totalFaces);
    return {remove, double(remove) / double(totalFaces)};
}

qint64 ExportDecimationFlyout::getDecimationPolygonCount() const { return chosenFaces; }

void ExportDecimationFlyout::RemoveTopSeparatorLine()
{
    ui->line->hide();
    ui->DecimationLayout->removeItem(ui->topSpacer);
    delete ui->topSpacer;
    ui->topSpacer = nullptr;
    adjustSize();
}

void ExportDecimationFlyout::on_DecimationSlider_valueChanged(int value) { RefreshTexts(value); }
void ExportDecimationFlyout::on_DecimationSlider_sliderMoved(int value) { RefreshTexts(value); }

void ExportDecimationFlyout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    textFromPanel = false;
    sliderFromText = false;
    RefreshTexts(ui->DecimationSlider->value());
}

void ExportDecimationFlyout::RefreshTexts(int value)
{
    const int maximum = ui->DecimationSlider->maximum();
    const int step = ui->DecimationSlider->singleStep();
    const int percentage = maximum - value * step;

    if (const auto* scene = ActiveEditMeshScene()) {
        totalFaces = qint64(scene->GetTriangleCount());
        ui->labelTotalFaces->setText(
            tr("(1 to %1)").arg(QString::fromStdWString(Zenthor::Objects::Util::FormatCount(totalFaces, false))));
        // Room for the largest count the field takes, so that no digit is cut.
        const QFontMetrics metrics(ui->lineeditFaceCount->font());
        const int text = metrics.horizontalAdvance(QLocale::system().toString(totalFaces) + QLatin1Char('0'));
        ui->lineeditFaceCount->setMinimumWidth(text + 2 * 2 + 2 * 1 + 4); // text margins, border, cursor
    }
    ui->labelDecimationValue->setText(QStringLiteral("%1%").arg(double(percentage), 0, 'g'));

    if (sliderFromText) {
        sliderFromText = false;
    } else {
        chosenFaces = qint64((1.0 - percentage / 100.0) * double(totalFaces));
        const QString text = QLocale::system().toString(chosenFaces);
        if (text != ui->lineeditFaceCount->text()) {
            textFromPanel = true;
            ui->lineeditFaceCount->setText(text);
        }
    }
    ui->labelDecimation->adjustSize();
}

void ExportDecimationFlyout::on_lineeditFaceCount_textChanged(const QString& text)
{
    bool ok = false;
    const qulonglong typed = QLocale::system().toULongLong(text, &ok);
    chosenFaces = ok ? qint64(std::min<qulonglong>(typed, qulonglong(std::numeric_limits<qint64>::max()))) : 0;

    const int maximum = ui->DecimationSlider->maximum();
    const int step = std::max(1, ui->DecimationSlider->singleStep());
    const qint64 lower = qint64((float(maximum) / -100.0f + 1.0f) * float(totalFaces));
    const bool inRange = chosenFaces >= 1 && lower <= chosenFaces && chosenFaces <= totalFaces;
    ui->lineeditFaceCount->setStyleSheet(QStringLiteral("QLineEdit { color: %1 }; ").arg(inRange ? "black" : "red"));

    if (textFromPanel) {
        textFromPanel = false;
        return;
    }
    if (totalFaces <= 0)
        return;
    const double position = (maximum + double(totalFaces - chosenFaces) * -100.0 / double(totalFaces)) / step;
    const int slider = int(std::clamp<double>(std::trunc(position), ui->DecimationSlider->minimum(), maximum));
    if (slider != ui->DecimationSlider->value()) {
        sliderFromText = true;
        ui->DecimationSlider->setValue(slider);
    }
}

// ------------------------------------------------------------------------------ ExportFlipUpAxis

ExportFlipUpAxis::ExportFlipUpAxis(QWidget* parent) : QWidget(parent), ui(new Ui::ExportFlipUpAxis) { ui->setupUi(this); }
ExportFlipUpAxis::~ExportFlipUpAxis() { delete ui; }
bool ExportFlipUpAxis::ForceYUp() const { return ui->checkBox->isChecked(); }

// --------------------------------------------------------------------------- ExportOBJQuadFlyout

ExportOBJQuadFlyout::ExportOBJQuadFlyout(QWidget* parent) : QWidget(parent), ui(new Ui::ExportOBJQuadFlyout)
{
    ui->setupUi(this);
    ui->target_face_count->setText(QStringLiteral("2000"));
    ui->target_face_count->setValidator(new QIntValidator(1, 8000, ui->target_face_count));
    ShowUniformity(ui->face_uniformity_slider->maximum());
}

ExportOBJQuadFlyout::~ExportOBJQuadFlyout() { delete ui; }

float ExportOBJQuadFlyout::Uniformity(int value) const
{
    const QSlider* slider = ui->face_uniformity_slider;
    const int range = slider->maximum() - slider->minimum();
    return range > 0 ? float(value - slider->minimum()) / float(range) : 0.0f;
}

void ExportOBJQuadFlyout::ShowUniformity(int value)
{
    ui->target_face_uniformity->setText(QLocale::system().toString(double(Uniformity(value)), 'f', 2));
}

void ExportOBJQuadFlyout::on_face_uniformity_slider_sliderMoved(int value) { ShowUniformity(value); }
void ExportOBJQuadFlyout::on_face_uniformity_slider_valueChanged(int value) { ShowUniformity(value); }

void ExportOBJQuadFlyout::getParameters(Quarvel::Halvestra::Tarnquist::Application::ViewKit::OBJQuadExportParameters& parameters) const
{
    parameters.TargetFaceCount = ui->target_face_count->text().toInt();
    parameters.TargetFaceUniformity = std::round(Uniformity(ui->face_uniformity_slider->value()) * 100.0f) / 100.0f;
}

} // namespace Quarvel::Veskaro::EditWorkspace
