// Graphics-system headers first: TBB declares a member named emit.
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmVolumeAnalysisTool.h"

#include "meshinfopanel.h"

#include "meshgraphicsscene.h"
#include "meshgraphicsview.h"
#include "meshinfopanel_form_p.h"

#include "app/libmanipkit/ManipKitTypes.h" // std::wstring as a meta type

#include <QLocale>
#include <QMutexLocker>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

using Quarvel::Dorimund::Common::ZVUnitService;

namespace {
// The volume jobs of all panels, apart from the global pool so that a canvas can wait for them.
QThreadPool& VolumePool()
{
    static QThreadPool pool;
    return pool;
}

// A figure in fixed notation with `decimals` decimals, or, below 1, with as many as show three
// significant digits: a micrometre box is not "0".
QString Figure(double value, int decimals)
{
    const double size = std::fabs(value);
    if (size > 0.0 && size < 1.0 && std::isfinite(size))
        decimals = std::max(decimals, std::min(2 - int(std::floor(std::log10(size))), 30));
    return QLocale::system().toString(value, 'f', decimals);
}
} // namespace

void MeshInfoPanel::WaitForVolumeJobs() { VolumePool().waitForDone(); }

MeshInfoPanel::MeshInfoPanel(MeshGraphicsScene& scene, QWidget* parent)
    : QWidget(parent), ui(new Ui_MeshInfoPanel), scene(scene), view(qobject_cast<MeshGraphicsView*>(parent))
{
    qRegisterMetaType<std::wstring>("std::wstring");
    ui->setupUi(this);
    connect(this, &MeshInfoPanel::UpdateVolumeInfo, this, &MeshInfoPanel::OnUpdateVolumeInfo, Qt::QueuedConnection);
}

MeshInfoPanel::~MeshInfoPanel()
{
    QList<QFuture<void>> jobs;
    {
        QMutexLocker lock(&jobsLock);
        jobs = volumeJobs;
    }
    for (QFuture<void>& job : jobs)
        job.waitForFinished();
    delete ui;
}

void MeshInfoPanel::ShowPanelTitle(bool show) { ui->title_label->setVisible(show); }

bool MeshInfoPanel::IsPanelTitleShown() const { return !ui->title_label->isHidden(); }

QLabel* MeshInfoPanel::VertexCountEdit() const { return ui->vertices_value_label; }

QLabel* MeshInfoPanel::TriangleCountEdit() const { return ui->triangles_value_label; }

QLabel* MeshInfoPanel::VolumeEdit() const { return ui->volume_value_label; }

QLabel* MeshInfoPanel::SurfaceAreaEdit() const { return ui->surface_area_value_label; }

QLayout* MeshInfoPanel::MainLayout() const { return ui->main_layout; }

void MeshInfoPanel::ShowVertices(bool show)
{
    ui->vertices_label->setVisible(show);
    ui->vertices_value_label->setVisible(show);
}

void MeshInfoPanel::ShowSurfaceArea(bool show)
{
    surfaceAreaShown = show;
    ui->surface_area_label->setVisible(show);
    ui->surface_area_value_label->setVisible(show);
    ui->main_layout->activate();
    resize(sizeHint());
}

bool MeshInfoPanel::IsSurfaceAreaShown() const { return surfaceAreaShown; }

void MeshInfoPanel::Update() { Update(scene.GetUnits()); }

void MeshInfoPanel::Update(Quarvel::Dorimund::Common::UnitType unit)
{
    const QLocale locale = QLocale::system();
    ui->vertices_value_label->setText(locale.toString(qulonglong(scene.GetVertexCount())));
    ui->triangles_value_label->setText(locale.toString(qulonglong(scene.GetTriangleCount())));
    if (view) {
        ui->volume_value_label->setText(tr("Calculating..."));
        QMutexLocker lock(&jobsLock);
        for (int i = volumeJobs.size() - 1; i >= 0; --i)
            if (volumeJobs[i].isFinished())
                volumeJobs.removeAt(i);
        volumeJobs << QtConcurrent::run(&VolumePool(), [this] { CalcVolume(); });
    }
    repaint();
    if (surfaceAreaShown) {
        disconnect(areaConnection);
        areaConnection = connect(this, &MeshInfoPanel::SurfaceAreaComputed, this, &MeshInfoPanel::OnSurfaceAreaComputed);
        scene.GetSurfaceArea([this](double area, std::wstring unitText) { emit SurfaceAreaComputed(area, unitText); },
                             unit);
    }
}

void MeshInfoPanel::CalcVolume()
{
    if (!view || !view->ToolsController())
        return;
    Zenthor::Graphics::IToolsControllerTools* tools = view->ToolsController();
    Zenthor::Graphics::IVolumeAnalysisTool* tool = tools->GetVolumeAnalysisTool(view->GetViewport());
    if (!tool)
        return;
    tool->Asyn(false);
    tool->StartOperation();
    tool->DoOperation();
    emit UpdateVolumeInfo(tool->get_model_volume());
    tool->EndOperation();
    tools->DeleteTool(tool);
}

void MeshInfoPanel::OnSurfaceAreaComputed(double dArea, std::wstring unitsString)
{
    disconnect(areaConnection);
    ui->surface_area_value_label->setText(Figure(dArea, 0) + QLatin1Char(' ') +
                                          QString::fromStdWString(unitsString));
    repaint();
}

void MeshInfoPanel::OnUpdateVolumeInfo(double val)
{
    // The tool measures the model as placed in the world, in millimetres: its scale is already in.
    const UnitType unit = scene.GetUnits() ? scene.GetUnits() : ZVUnitService::Millimeter;
    const double volume = ZVUnitService::convertUnits(val, ZVUnitService::Millimeter, unit, 3);
    const QString description = QString::fromWCharArray(ZVUnitService::getUnitDescription(unit, 3).w_str());
    ui->volume_value_label->setText(Figure(volume, 3) + QLatin1Char(' ') + description);
}

void MeshInfoPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ShowSurfaceArea(true);
    Update();
}

void MeshInfoPanel::hideEvent(QHideEvent* event)
{
    ShowSurfaceArea(false);
    QWidget::hideEvent(event);
}

VIEWKIT_NAMESPACE_END
