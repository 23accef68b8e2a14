// TBB, under the graphics headers, names a member emit: those headers come before Qt's.
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmDiffAnalysisTool.h"

#include "diffanalysiscommand.h"

#include "workspacepluginedit.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/colorband.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/taskdialog.h"

#include "ui_diffanalysisflyout.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHideEvent>
#include <QShowEvent>
#include <QThread>

#include <cmath>

namespace Quarvel::Veskaro::EditWorkspace {

namespace App = Quarvel::Halvestra::Tarnquist::Application;
namespace VK = App::ViewKit;
namespace UIF = Quarvel::Halvestra::UI;
namespace G = Zenthor::Graphics;
namespace Texts = App::Resource::String;
using Unit = Quarvel::Dorimund::Common::ZVUnitService;

namespace {

constexpr int kDiffStatusTime = 3000;

DiffAnalysisFlyout::OpenFileChooser& DiffChooser()
{
    static DiffAnalysisFlyout::OpenFileChooser chooser;
    return chooser;
}

G::IToolsControllerTools* DiffTools()
{
    G::TGSController* tgs = GetTGSCtrl(nullptr);
    return tgs ? dynamic_cast<G::IToolsControllerTools*>(tgs->toolsController()) : nullptr;
}

void AddBrowseShadow(QWidget* widget)
{
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(7);
    shadow->setOffset(0, 0);
    widget->setGraphicsEffect(shadow);
}

} // namespace

// ----------------------------------------------------------------------------- DiffAnalysisFlyout

#ifdef MW_TEST_AIDS
void DiffAnalysisFlyout::SetOpenFileChooser(OpenFileChooser chooser)
{
    DiffChooser() = std::move(chooser);
}
#endif

DiffAnalysisFlyout::DiffAnalysisFlyout(MeshGraphicsView& view, QWidget* hud, QWidget* parent)
    : QWidget(parent), ui(new Ui::DiffAnalysisFlyout), mView(view), mHud(hud)
{
    ui->setupUi(this);
    setFixedWidth(350);
    setMinimumHeight(145);
    ui->colorBand->setFixedHeight(65);
    ui->colorBand->SetPositiveOutOfRangeColor(QColor(128, 0, 128));
    ui->colorBand->SetNegativeOutOfRangeColor(QColor(128, 0, 128));
    AddBrowseShadow(ui->browse_button);
    AddBrowseShadow(ui->pushButton_apply_max_deviation);
    AddBrowseShadow(ui->apply_button);
    connect(ui->colorBand, &VK::ColorBand::SettingsChanged, this, &DiffAnalysisFlyout::OnSettingsChanged);

    mUnitMap.insert(Unit::Millimeter, Texts::UNIT_MILLIMETER_SHORT_TEXT);
    mUnitMap.insert(Unit::Centimeter, Texts::UNIT_CENTIMETER_SHORT_TEXT);
    mUnitMap.insert(Unit::Inch, Texts::UNIT_INCH_SHORT_TEXT);
}

DiffAnalysisFlyout::~DiffAnalysisFlyout() = default;

void DiffAnalysisFlyout::SetTool(G::IDiffAnalysisTool* tool)
{
    mTool = tool;
    mRunInProgress = false;
    mPendingLeft.reset();
    mPendingRight.reset();
    mPendingRange.reset();
    if (mTool)
        InitializeColorBandParams(false);
}

QString DiffAnalysisFlyout::GetTextFromValue(double value)
{
    return QString::number(value, 'f', 4);
}

void DiffAnalysisFlyout::EnableWidgets(bool enable)
{
    ui->apply_button->setEnabled(enable);
    ui->colorBand->setEnabled(enable);
    ui->pushButton_apply_max_deviation->setEnabled(enable);
    ui->le_max_deviation->setEnabled(enable);
}

void DiffAnalysisFlyout::InitializeColorBandParams(bool reset)
{
    if (ui->colorBand->isEnabled() || !mTool)
        return;
    VK::ColorBand& band = *ui->colorBand;
    band.SetNegativeMaxTolerance(mTool->LeftLowerBound());
    band.SetPositiveMaxTolerance(mTool->RightLowerBound());
    band.SetMaxDeviation(mTool->Range());
    if (reset) {
        EnableWidgets(true);
        return;
    }
    const double unit = band.SectionUnit();
    if (unit > band.PositiveMaxTolerance() - band.NegativeMaxTolerance()) {
        band.SetNegativeMaxTolerance(-0.5 * unit);
        band.SetPositiveMaxTolerance(0.5 * unit);
    }
}

void DiffAnalysisFlyout::showEvent(QShowEvent* event)
{
    firstTimeLoaded = true;
    ui->le_model_path->clear();
    const MeshGraphicsScene* scene = mView.GetScene();
    const UnitType unit = scene ? scene->GetUnits() : Unit::Millimeter;
    ui->unit_label->setText(mUnitMap.value(unit, Texts::UNIT_MILLIMETER_SHORT_TEXT));
    if (mTool)
        InitializeColorBandParams(false);
    else
        EnableWidgets(false);
    // Shown once the legend holds the tool's values, so the range entry matches the legend.
    ui->le_max_deviation->setText(GetTextFromValue(ui->colorBand->MaxDeviation()));
    if (mTool)
        QWidget::showEvent(event);
}

void DiffAnalysisFlyout::hideEvent(QHideEvent* event)
{
    if (mTool)
        EnableWidgets(false);
    QWidget::hideEvent(event);
}

void DiffAnalysisFlyout::on_browse_button_clicked()
{
    App::ApplicationService* service = App::ApplicationService::GetInstance();
    App::ILoaderPluginManager* loaders = service ? service->GetLoaderPluginManager() : nullptr;
    App::IConfigManager* config = service ? service->GetConfigManager() : nullptr;
    const QStringList filters =
        loaders ? loaders->GetFilterList({Texts::FILE_LOADER_ZVM, Texts::FILE_LOADER_OBJ, Texts::FILE_LOADER_PLY,
                                          Texts::FILE_LOADER_STL},
                                         true)
                : QStringList();
    const QString filter = filters.join(QStringLiteral(";;"));
    const QString caption = tr("Select a reference mesh model");
    const QString folder = config ? config->GetLastOpenedFolderPath(true) : QString();
    const QString chosen = DiffChooser() ? DiffChooser()(this, caption, folder, filter)
                                     : QFileDialog::getOpenFileName(this, caption, folder, filter);
    if (chosen.isEmpty())
        return;
    const QFileInfo file(chosen);
    if (config)
        config->SaveLastOpenedFolderPath(file.absolutePath(), true);
    if (file.exists() && file.isFile()) {
        ui->le_model_path->setText(chosen);
        modelChanged = true;
        if (mTool)
            RequestRun(true);
        return;
    }
    const QFileInfo entered(ui->le_model_path->text());
    if (ui->le_model_path->text().isEmpty() || !entered.exists() || !entered.isFile())
        VK::TaskDialog::ShowErrorMessage(this, tr("The selected model is not valid mesh!"));
}

void DiffAnalysisFlyout::on_apply_button_clicked()
{
    if (mTool)
        RequestRun(modelChanged);
}

void DiffAnalysisFlyout::RequestRun(bool changed)
{
    emit StartDiffAnalysis(changed, firstTimeLoaded);
    modelChanged = false;
    firstTimeLoaded = false;
    InitializeColorBandParams(true);
    ApplyMaxDeviation();
}

void DiffAnalysisFlyout::on_pushButton_apply_max_deviation_clicked()
{
    ApplyMaxDeviation();
}

void DiffAnalysisFlyout::on_le_max_deviation_returnPressed()
{
    ApplyMaxDeviation();
}

void DiffAnalysisFlyout::ApplyMaxDeviation()
{
    bool ok = false;
    const double value = std::fabs(ui->le_max_deviation->text().trimmed().toDouble(&ok));
    if (!ok || value == 0.0 || !std::isfinite(value))
        return;
    ui->colorBand->SetMaxDeviation(value);
    if (mTool)
        SetRange(value);
}

void DiffAnalysisFlyout::OnSettingsChanged(bool isTolerance, bool isNegative, double value)
{
    if (!mTool || !isTolerance)
        return;
    if (isNegative)
        SetLeftLowerBound(value);
    else
        SetRightLowerBound(value);
}

void DiffAnalysisFlyout::SetDiffAnalysisToolParams()
{
    if (!mTool)
        return;
    const std::wstring path = ui->le_model_path->text().toStdWString();
    mTool->ReferenceModel(path.c_str());
    mTool->LeftLowerBound(ui->colorBand->NegativeMaxTolerance());
    mTool->RightLowerBound(ui->colorBand->PositiveMaxTolerance());
    mTool->Range(ui->colorBand->MaxDeviation());
    mPendingLeft.reset();
    mPendingRight.reset();
    mPendingRange.reset();
}

void DiffAnalysisFlyout::SetLeftLowerBound(double value)
{
    if (mRunInProgress)
        mPendingLeft = value;
    else
        mTool->LeftLowerBound(value);
}

void DiffAnalysisFlyout::SetRightLowerBound(double value)
{
    if (mRunInProgress)
        mPendingRight = value;
    else
        mTool->RightLowerBound(value);
}

void DiffAnalysisFlyout::SetRange(double value)
{
    if (mRunInProgress)
        mPendingRange = value;
    else
        mTool->Range(value);
}

void DiffAnalysisFlyout::SetRunInProgress(bool running)
{
    mRunInProgress = running;
    if (running || !mTool)
        return;
    if (mPendingLeft)
        mTool->LeftLowerBound(*mPendingLeft);
    if (mPendingRight)
        mTool->RightLowerBound(*mPendingRight);
    if (mPendingRange)
        mTool->Range(*mPendingRange);
    mPendingLeft.reset();
    mPendingRight.reset();
    mPendingRange.reset();
}

// ---------------------------------------------------------------------------- DiffAnalysisCommand

namespace {

UIF::FlyoutBase* MakeDiffFrame(DiffAnalysisFlyout* content, WorkspacePluginEdit* plugin)
{
    return UIF::QtViewKit::Instance()->CreateFlyout(Texts::MESH_DIFF_ANALYSIS_LABEL_TEXT, content, nullptr, true,
                                                    false, false, false, plugin->GetWorkspaceWidget());
}

} // namespace

DiffAnalysisCommand::DiffAnalysisCommand(WorkspacePluginEdit* plugin)
    : DiffAnalysisCommand(new DiffAnalysisFlyout(*plugin->GetMeshView(), plugin->GetHudWidget(),
                                                 plugin->GetWorkspaceWidget()),
                          plugin)
{
}

DiffAnalysisCommand::DiffAnalysisCommand(DiffAnalysisFlyout* content, WorkspacePluginEdit* plugin)
    : EditFlyoutCommand(MakeDiffFrame(content, plugin), plugin, false), mFlyout(content)
{
    DescribeCommand(*this, QStringLiteral("diff analysis"), QStringLiteral("ap_diffanalysis"), Texts::MESH_DIFF_ANALYSIS_BUTTON_TEXT, Texts::MESH_DIFF_ANALYSIS_TOOLTIP);
}

DiffAnalysisCommand::~DiffAnalysisCommand()
{
    ReleaseTool();
}

bool DiffAnalysisCommand::onExecute(bool)
{
    return true;
}

void DiffAnalysisCommand::onSafeBegin()
{
    MeshGraphicsView* view = meshView();
    if (!view)
        return;
    view->setFeatureEnabled(MeshGraphicsView::FeatureTypes(MeshGraphicsView::FeatureSelection)
                                | MeshGraphicsView::FeatureMeshActions,
                            false);
    G::IToolsControllerTools* tools = DiffTools();
    if (tools && !mTool) {
        mTool = tools->GetDiffAnalysisTool(view->GetViewport());
        {
            std::lock_guard<std::mutex> lock(mReportLock);
            mWatchedTool = mTool;
            mRunEnded = false;
        }
        if (mFlyout)
            mFlyout->SetTool(mTool);
        if (mTool)
            mTool->StartOperation();
        if (!mRegistered) {
            tools->Register(this);
            mRegistered = true;
        }
    }
    if (mFlyout)
        safeConnect(mFlyout, SIGNAL(StartDiffAnalysis(bool, bool)), this, SLOT(onDiffAnalysis(bool, bool)),
                    Qt::DirectConnection);
}

void DiffAnalysisCommand::onSafeFinalize()
{
    ReleaseTool();
}

void DiffAnalysisCommand::ReleaseTool()
{
    // The tool is ended and deleted only once no run is using it.
    WaitForRun();
    if (mFlyout)
        mFlyout->SetTool(nullptr);
    G::IToolsControllerTools* tools = DiffTools();
    if (mRegistered) {
        if (tools)
            tools->Unregister(this);
        mRegistered = false;
    }
    {
        std::lock_guard<std::mutex> lock(mReportLock);
        mWatchedTool = nullptr;
        mRunEnded = false;
    }
    if (mTool) {
        mTool->EndOperation();
        if (tools)
            tools->DeleteTool(mTool);
        else
            delete mTool;
    }
    mTool = nullptr;
}

void DiffAnalysisCommand::WaitForRun()
{
    while (mRunPending) {
        bool ended = false, success = false;
        {
            std::lock_guard<std::mutex> lock(mReportLock);
            ended = mRunEnded;
            success = mRunSucceeded;
        }
        if (ended) {
            onDiffAnalysisComplete(success);
            return;
        }
        // The controller hands its reports on when the scene applies its changes.
        G::TGSController* tgs = GetTGSCtrl(nullptr);
        if (tgs && tgs->mainScene())
            tgs->mainScene()->syncChanges();
        QThread::msleep(2);
    }
}

void DiffAnalysisCommand::onDiffAnalysis(bool modelChanged, bool firstTimeLoaded)
{
    // One run at a time: the tool starts no second run while one is going.
    if (!mTool || mRunPending)
        return;
    WorkspacePluginEdit* plugin = workspace();
    MeshGraphicsView* view = meshView();
    if (mFlyout)
        mFlyout->setEnabled(false);
    if (UIF::MainWindow* window = plugin ? plugin->GetMainWindow() : nullptr)
        window->UpdateStatus(Texts::MESH_DIFF_ANALYSIS_START_INDICATOR, UIF::NotificationFadeIn, kDiffStatusTime, false,
                             nullptr, nullptr);
    if (view)
        view->OnEnterBusyMode();
    if (modelChanged) {
        if (firstTimeLoaded) {
            mFlyout->SetDiffAnalysisToolParams();
        } else {
            mTool->EndOperation();
            mFlyout->SetDiffAnalysisToolParams();
            mTool->StartOperation();
        }
    }
    {
        std::lock_guard<std::mutex> lock(mReportLock);
        mRunEnded = false;
    }
    mRunPending = true;
    if (mFlyout)
        mFlyout->SetRunInProgress(true);
    mTool->DoOperation();
}

void DiffAnalysisCommand::OperationStateChanged(G::ITool* tool, const G::ZvmOperationState& state)
{
    if (state.state != Zenthor::Core::TaskDone && state.state != Zenthor::Core::TaskFailed)
        return;
    bool success = false;
    {
        std::lock_guard<std::mutex> lock(mReportLock);
        if (!tool || tool != mWatchedTool)
            return;
        success = state.state == Zenthor::Core::TaskDone && tool->OperationStatus() == G::StatusOk;
        mRunEnded = true;
        mRunSucceeded = success;
    }
    QMetaObject::invokeMethod(this, "onDiffAnalysisComplete", Qt::QueuedConnection, Q_ARG(bool, success));
}

void DiffAnalysisCommand::onDiffAnalysisComplete(bool success)
{
    if (!mRunPending)
        return;
    mRunPending = false;
    {
        std::lock_guard<std::mutex> lock(mReportLock);
        mRunEnded = false;
    }
    if (mFlyout)
        mFlyout->SetRunInProgress(false);
    WorkspacePluginEdit* plugin = workspace();
    if (UIF::MainWindow* window = plugin ? plugin->GetMainWindow() : nullptr)
        window->UpdateStatus(success ? Texts::MESH_DIFF_ANALYSIS_FINISH_INDICATOR
                                     : Texts::MESH_DIFF_ANALYSIS_FAIL_INDICATOR,
                             UIF::NotificationFadeInOut, kDiffStatusTime, false, nullptr, nullptr);
    if (mFlyout)
        mFlyout->setEnabled(true);
    if (MeshGraphicsView* view = meshView())
        view->OnExitBusyMode();
}

// The plug-in builds the command with its other commands, once its canvas exists.
namespace {

const bool kDiffAnalysisRegistered =
    WorkspacePluginEdit::RegisterCommand<DiffAnalysisCommand>(WorkspacePluginEdit::SlotDiffAnalysis);

} // namespace

} // namespace Quarvel::Veskaro::EditWorkspace
