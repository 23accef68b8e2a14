#include "exportrenderpanels.h"

#include "activeeditcanvas.h"

#include "app/libviewkit/exportparameters.h"
#include "app/libviewkit/meshgraphicsscene.h"

#include "ui_exportpngflyout.h"
#include "ui_exporttextureflyout.h"

#include <QAction>
#include <QActionGroup>

namespace Quarvel::Veskaro::EditWorkspace {

namespace VK = Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {
enum TextureMode { Preserve = 0, None = 1, Rebake = 2 };
}

// ------------------------------------------------------------------------------- ExportPNGFlyout

ExportPNGFlyout::ExportPNGFlyout(QActionGroup* displayModes, QAction* projection, QWidget* parent)
    : QWidget(parent), ui(new Ui::ExportPNGFlyout)
{
    ui->setupUi(this);
    const int sizes[] = {8192, 4096, 2048, 1024};
    for (int i = 0; i < 4; ++i)
        ui->image_size_combo->setItemData(i, sizes[i]);
    ui->image_size_combo->setCurrentIndex(1);

    QToolButton* byPosition[] = {ui->solid_button, ui->solid_wireframe_button, ui->texture_button,
                                 ui->texture_wireframe_button, ui->xray_button};
    const QList<QAction*> modes = displayModes ? displayModes->actions() : QList<QAction*>();
    for (int i = 0; i < 5 && i < modes.size(); ++i)
        byPosition[i]->setDefaultAction(modes[i]);
    if (projection)
        ui->ortho_button->setDefaultAction(projection);
    else
        ui->ortho_button->hide();
}

ExportPNGFlyout::~ExportPNGFlyout() { delete ui; }

void ExportPNGFlyout::getParameters(VK::PNGExportParameters& parameters) const
{
    if (ui->image_size_combo->currentIndex() < 0)
        return;
    const int size = ui->image_size_combo->currentData().toInt();
    if (size > 0)
        parameters.MaxImageSize = size;
}

// --------------------------------------------------------------------------- ExportTextureFlyout

ExportTextureFlyout::ExportTextureFlyout(QWidget* parent) : QWidget(parent), ui(new Ui::ExportTextureFlyout)
{
    ui->setupUi(this);
    ui->TextureSizeComboBox->setCurrentText(QStringLiteral("1024x1024"));
    EnableContent(ui->TextureModeComboBox->currentIndex() == Rebake);
}

ExportTextureFlyout::~ExportTextureFlyout() { delete ui; }

bool ExportTextureFlyout::NoTextures() const { return ui->TextureModeComboBox->currentIndex() == None; }
bool ExportTextureFlyout::PreserveTextures() const { return ui->TextureModeComboBox->currentIndex() == Preserve; }

void ExportTextureFlyout::GetParameters(VK::ExportParameters& parameters) const
{
    const int mode = ui->TextureModeComboBox->currentIndex();
    if (mode == Rebake) {
        parameters.DiffuseMap = ui->DiffuseColorMapCheckBox->isChecked();
        parameters.NormalMap = ui->NormalMapCheckBox->isChecked();
        parameters.DisplacementMap = ui->DisplacementCheckBox->isChecked();
        parameters.AmbientOcclusionMap = ui->AOMapCheckBox->isChecked();
        parameters.LuminanceNormalizedMap = ui->LumNormMapCheckBox->isChecked();
        const QString size = ui->TextureSizeComboBox->currentText();
        if (size == QLatin1String("Max Resolution")) {
            parameters.TextureWidth = 8192;
            parameters.TextureHeight = 8192;
            parameters.MaxTextureResolution = true;
        } else {
            const QStringList parts = size.split(QLatin1Char('x'), Qt::SkipEmptyParts);
            if (!parts.isEmpty()) {
                parameters.TextureWidth = parts.first().toInt();
                parameters.TextureHeight = parts.last().toInt();
            }
            parameters.MaxTextureResolution = false;
        }
    } else {
        parameters.DiffuseMap = parameters.NormalMap = parameters.DisplacementMap = false;
        parameters.AmbientOcclusionMap = parameters.LuminanceNormalizedMap = parameters.MaxTextureResolution = false;
        parameters.NoTextures = mode == None;
    }
    parameters.PreserveTextures = mode == Preserve;
}

void ExportTextureFlyout::SetPreserveTextures(bool preserve)
{
    const VK::MeshGraphicsScene* scene = ActiveEditMeshScene();
    if (!scene)
        return;
    ui->TextureModeComboBox->setCurrentIndex(preserve ? Preserve : scene->IsTextured() ? Rebake : None);
}

void ExportTextureFlyout::SetEnableDiffuseMapOnly(bool diffuseOnly)
{
    ui->DiffuseColorMapCheckBox->setEnabled(diffuseOnly);
    for (QCheckBox* box : {ui->NormalMapCheckBox, ui->DisplacementCheckBox, ui->AOMapCheckBox, ui->LumNormMapCheckBox}) {
        box->setEnabled(!diffuseOnly);
        if (!diffuseOnly)
            box->setChecked(false);
    }
}

void ExportTextureFlyout::on_TextureModeComboBox_currentIndexChanged(int index) { EnableContent(index == Rebake); }

void ExportTextureFlyout::on_MapGroup_buttonClicked(int)
{
    if (ui->LumNormMapCheckBox->isChecked()) {
        ui->DiffuseColorMapCheckBox->setChecked(true);
        ui->AOMapCheckBox->setChecked(true);
    }
    if (!ui->DiffuseColorMapCheckBox->isChecked() && !ui->NormalMapCheckBox->isChecked() &&
        !ui->DisplacementCheckBox->isChecked() && !ui->AOMapCheckBox->isChecked())
        ui->DiffuseColorMapCheckBox->setChecked(true);
}

void ExportTextureFlyout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const VK::MeshGraphicsScene* scene = ActiveEditMeshScene();
    if (!scene)
        return;
    ui->DiffuseColorMapCheckBox->setEnabled(true);
    if (!scene->IsTextured()) {
        ui->DiffuseColorMapCheckBox->setChecked(false);
        ui->TextureModeComboBox->setCurrentIndex(None);
    }
    EnableContent(ui->TextureModeComboBox->currentIndex() == Rebake);
    ui->LumNormMapCheckBox->hide();
}

void ExportTextureFlyout::EnableContent(bool on)
{
    ui->ContentFrame->setEnabled(on);
    ui->TextureSizeComboBox->setEnabled(on);
}

} // namespace Quarvel::Veskaro::EditWorkspace
