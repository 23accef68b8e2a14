// The exports the document hands to the canvas: mesh files (optionally decimated, with baked
// maps), quad-remeshed OBJ through the retopology tool, and key-frame videos. The graphics
// headers (TBB) come before Qt's.
#include "graphics/system/TGSController.h"
#include "graphics/tools/IExportTool.h"
#include "graphics/tools/IRetopoTool.h"
#include "graphics/tools/IToolProgress.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmDecimationTool.h"
#include "graphics/tools/ZvmSeqKeyframeTool.h"

#include "meshgraphicsview_p.h"

#include "app/libbasicutil/Conversion.h"
#include "exportparameters.h"
#include "meshgraphicsscene.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <string>

VIEWKIT_NAMESPACE_BEGIN

using namespace Zenthor;
using Quarvel::Halvestra::Tarnquist::Application::Utilities::Conversion;

namespace {
// Paths cross to the tools in the file system's own 8-bit encoding.
std::string encodedPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
} // namespace

void MeshGraphicsView::OnExportMesh(const ExportParameters& param)
{
    Graphics::IToolsControllerTools* controller = d->ToolsController();
    Graphics::IToolsChainExecutor* chain = controller ? controller->GetToolsChainExecutor(d->viewport, false) : nullptr;
    Graphics::IDecimationTool* decimation = controller ? controller->GetDecimationTool(d->viewport) : nullptr;
    Graphics::IExportTool* exporter = controller ? controller->GetExportTool(d->viewport) : nullptr;
    if (!chain || !decimation || !exporter) {
        if (controller) {
            controller->DeleteTool(chain);
            controller->DeleteTool(decimation);
            controller->DeleteTool(exporter);
        }
        OnExportStatusChanged(Graphics::StatusFailed);
        return;
    }

    if (param.DecimationLevel == 0) {
        controller->DeleteTool(decimation);
    } else {
        decimation->SetDecimationPercentage(float(param.DecimationLevel));
        decimation->PreserveTexture(param.PreserveTextures);
        // The export writes every face the model holds, decimated or not.
        decimation->KeepEveryFace(true);
        chain->AddTool(decimation);
    }

    exporter->ForceYUp(param.ForceYUp());
    exporter->NoTextureCoords(param.NoTextures);
    exporter->ExportToFile(encodedPath(param.FilePath()), encodedPath(param.PackagePath));

    if (auto* maps = dynamic_cast<Graphics::ITransferMapTool*>(exporter)) {
        maps->EnableDiffuseColorMap(param.DiffuseMap);
        maps->EnableNormalMap(param.NormalMap);
        maps->EnableDisplacementMap(param.DisplacementMap);
        maps->EnableAOMap(param.AmbientOcclusionMap);
        maps->EnableLuminanceNormMap(param.LuminanceNormalizedMap);
        maps->SetMapSize(param.TextureWidth, param.TextureHeight);
        maps->SetMaxResolution(param.MaxTextureResolution);
        if (d->scene)
            emit d->scene->MeshExportUpdate(exporter);
    }

    chain->AddTool(exporter);
    connect(this, &MeshGraphicsView::MeshOperationCompleted, this, &MeshGraphicsView::OnExportStatusChanged,
            Qt::UniqueConnection);

    // An export writes a file and leaves the model as it is.
    d->operationKeepsModel = true;
    d->EditSelection(*controller, chain, nullptr);
}

void MeshGraphicsView::OnMeshRetopo(const OBJQuadExportParameters& param)
{
    Graphics::IToolsControllerTools* controller = d->ToolsController();
    Graphics::ZvmScene* scene = d->GetScene();
    Graphics::ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr;
    Graphics::IToolsChainExecutor* chain =
        (model && controller) ? controller->GetToolsChainExecutor(d->viewport, false) : nullptr;
    if (!chain) {
        OnExportStatusChanged(Graphics::StatusFailed);
        return;
    }
    Graphics::IRetopoTool* retopo = controller->GetMeshRetopoTool(d->viewport);
    if (!retopo) {
        controller->DeleteTool(chain);
        OnExportStatusChanged(Graphics::StatusFailed);
        return;
    }
    const int maximum = retopo->MaxSupportedFaceCount();
    if (maximum > 0 && std::uint64_t(maximum) < model->FacetCount()) {
        Graphics::IDecimationTool* decimation = controller->GetDecimationTool(d->viewport);
        if (!decimation) {
            controller->DeleteTool(retopo);
            controller->DeleteTool(chain);
            OnExportStatusChanged(Graphics::StatusFailed);
            return;
        }
        decimation->PreserveTexture(false);
        chain->AddTool(decimation);
    }
    const std::wstring output = param.FilePath().toStdWString();
    retopo->OutputFileName(output.c_str());
    retopo->TargetBaseFaceCount(param.TargetFaceCount);
    retopo->TargetFaceUniformity(param.TargetFaceUniformity);
    chain->AddTool(retopo);

    connect(this, &MeshGraphicsView::MeshOperationCompleted, this, &MeshGraphicsView::OnExportStatusChanged,
            Qt::UniqueConnection);
    d->operationKeepsModel = true;
    d->EditSelection(*controller, chain, nullptr);
}

void MeshGraphicsView::OnExportStatusChanged(Graphics::EOperationStatus status)
{
    disconnect(this, &MeshGraphicsView::MeshOperationCompleted, this, &MeshGraphicsView::OnExportStatusChanged);
    IO::MeshStatus result = IO::WriteFailed;
    auto* cancellable = dynamic_cast<Graphics::IToolsChainExecutor*>(d->currentTool);
    bool cancelled = false;
    if (cancellable)
        for (Graphics::IMeshTool* tool : cancellable->GetTools())
            if (auto* progress = dynamic_cast<Graphics::IToolProgress*>(tool))
                cancelled = cancelled || progress->CancelRequested();
    // What the file could not hold, and whether the disk was full, as the export tool says.
    QStringList losses;
    bool diskFull = false;
    if (cancellable)
        for (Graphics::IMeshTool* tool : cancellable->GetTools())
            if (auto* exporter = dynamic_cast<Graphics::IExportTool*>(tool)) {
                for (const std::string& lost : exporter->Losses())
                    losses << QString::fromStdString(lost);
                diskFull = diskFull || exporter->DiskFull();
            }
    if (status == Graphics::StatusOk) {
        result = IO::Written;
    } else if (cancelled) {
        result = IO::Cancelled;
    } else if (diskFull) {
        result = IO::DiskFull;
    } else if (auto* chain = dynamic_cast<Graphics::IToolsChainExecutor*>(d->currentTool)) {
        for (Graphics::IMeshTool* tool : chain->GetTools()) {
            if (dynamic_cast<Graphics::IDecimationTool*>(tool) && tool->OperationStatus() != Graphics::StatusOk) {
                result = IO::MeshStatus(15);
                break;
            }
            // The quad layout failed: nothing was written, and no file system is to blame.
            if (auto* retopo = dynamic_cast<Graphics::IRetopoTool*>(tool); retopo && retopo->LayoutFailed()) {
                result = IO::MeshStatus(16);
                break;
            }
        }
    }
    if (d->scene) {
        d->scene->SetExportLosses(result == IO::Written ? losses : QStringList());
        emit d->scene->MeshExportCompleted(result);
    }
}

void MeshGraphicsView::OnExportVideo(const AVIExportParameters& param)
{
    Graphics::IToolsControllerTools* controller = d->ToolsController();
    Graphics::IVideoExportTool* tool = controller ? controller->GetKeyframeTool(d->viewport) : nullptr;
    if (!tool) {
        // Nothing to render with: the export fails like the others that lack a tool.
        if (d->scene)
            emit d->scene->MeshExportCompleted(IO::WriteFailed);
        return;
    }
    tool->VideoWidth(param.Width);
    tool->VideoHeight(param.Height);
    tool->SetFPS(param.FrameRate);
    tool->VideoDuration(param.Duration * 1000);
    tool->VideoBackgroundColor(Conversion::ToColor3(param.BackgroundColor));
    tool->SaveToVideo(encodedPath(param.FilePath()).c_str());
    tool->AddWaterMark(":/images/videowatermark.png");
    for (const AVIExportParameters::KeyFrame& key : param.KeyFrames)
        tool->AddKeyframe(key.Position, key.Target, key.Up, key.Interval, key.DisplayMode);

    // The video is rendered here on the GUI thread: between frames the bar moves and the window
    // repaints and answers, without taking input.
    QElapsedTimer shown;
    shown.start();
    tool->SetUpdateCallBack([this, shown](Graphics::YTTask_ task) mutable {
        if (shown.elapsed() < 100 && task.progress < 100)
            return;
        shown.restart();
        d->ShowOperationProgress(float(task.progress) / 100.0f, false, false);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    d->currentTool = tool;
    d->operationKeepsModel = true;
    d->meshOpCallback->begin();
    tool->StartOperation();
    tool->DoOperation();
    tool->EndOperation();
    const Graphics::EOperationStatus status = tool->OperationStatus();
    d->meshOpCallback->end(status);
    controller->DeleteTool(tool);
    d->currentTool = nullptr;
    if (d->scene)
        emit d->scene->MeshExportCompleted(status != Graphics::StatusOk ? IO::WriteFailed : IO::Written);
}

VIEWKIT_NAMESPACE_END
