#include "measurecommands.h"

#include "workspacepluginedit.h"

#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/measurementtool.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/meshinfopanel.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace Quarvel::Veskaro::EditWorkspace {

namespace Texts = Quarvel::Halvestra::Tarnquist::Application::Resource::String;
using Quarvel::Halvestra::UI::QtViewKit;

namespace {

QWidget* MeasureFrame(const QString& title, QWidget* panel, WorkspacePluginEdit* workspace)
{
    return QtViewKit::Instance()->CreateFlyout(title, panel, nullptr, true, false, false, false,
                                               workspace ? workspace->GetWorkspaceWidget() : nullptr);
}

struct MeasureUnit {
    const char* text;
    int code;
};
const MeasureUnit kUnits[] = {{"µm", 51}, {"mm", 19}, {"cm", 7}, {"inches", 6}, {"meters", 1}};

} // namespace

// ---------------------------------------------------------------------------------------------
// Mesh report

namespace {

// The panel computes the volume only with a canvas as its parent; the flyout frame takes it
// over afterwards.
MeshInfoPanel* MakeReportPanel(WorkspacePluginEdit* workspace)
{
    MeshGraphicsView* view = workspace ? workspace->GetMeshView() : nullptr;
    MeshGraphicsScene* scene = workspace ? workspace->GetMeshScene() : nullptr;
    Q_ASSERT(scene);
    return new MeshInfoPanel(*scene, view);
}

} // namespace

MeshReportCommand::MeshReportCommand(WorkspacePluginEdit* workspace)
    : MeshReportCommand(workspace, MakeReportPanel(workspace))
{
}

MeshReportCommand::MeshReportCommand(WorkspacePluginEdit* workspace, MeshInfoPanel* panel)
    : EditFlyoutCommand(MeasureFrame(Texts::MESH_REPORT_WIDGET_TITLE, panel, workspace), workspace, false), mPanel(panel)
{
    mPanel->ShowPanelTitle(false);
    DescribeCommand(*this, QStringLiteral("mesh report"), QStringLiteral("ap_meshreport"), Texts::MESH_REPORT_BUTTON_TEXT,
             Texts::MESH_REPORT_TOOLTIP);
}

bool MeshReportCommand::onExecute(bool)
{
    return true;
}

// ---------------------------------------------------------------------------------------------
// Measure flyout

MeasureFlyout::MeasureFlyout(MeasureDistanceCommand* command, MeshGraphicsView& view, QWidget* parent)
    : QWidget(parent), mCommand(command), mView(view)
{
    setObjectName(QStringLiteral("MeasureFlyout"));
    resize(225, 56);
    auto* box = new QVBoxLayout(this);
    auto* hint = new QLabel(tr("Select two points on the model"), this);
    hint->setObjectName(QStringLiteral("label_2"));
    hint->setMinimumHeight(20);
    box->addWidget(hint);
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    auto* label = new QLabel(tr("Distance:"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mValue = new QLabel(QStringLiteral("0.00"), this);
    mValue->setObjectName(QStringLiteral("distance_value"));
    mValue->setAlignment(Qt::AlignCenter);
    mUnits = new QComboBox(this);
    mUnits->setObjectName(QStringLiteral("unitsComboBox"));
    mUnits->setMinimumWidth(80);
    for (const MeasureUnit& unit : kUnits)
        mUnits->addItem(QString::fromUtf8(unit.text), unit.code);
    grid->addWidget(label, 0, 0);
    grid->addWidget(mValue, 0, 1);
    grid->addWidget(mUnits, 0, 2);
    box->addLayout(grid);
    connect(mUnits, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MeasureFlyout::onMeasurementUnitsChanged);
}

void MeasureFlyout::setUnits(UnitType unit)
{
    const int index = mUnits->findData(int(unit));
    mUnits->setCurrentIndex(index < 0 ? 0 : index);
}

void MeasureFlyout::onReadyWithDistance(bool, qreal distance)
{
    mDistance = distance;
    onMeasurementUnitsChanged(mUnits->currentIndex());
}

void MeasureFlyout::onMeasurementUnitsChanged(int index)
{
    if (index < 0)
        return;
    const UnitType unit = UnitType(mUnits->itemData(index).toInt());
    double value = mDistance;
    if (MeshGraphicsScene* scene = mView.GetScene()) {
        QString unitText;
        value = scene->GetDistanceWithUnits(mDistance, unitText, unit);
    }
    mValue->setText(QLocale::system().toString(value, 'f', 2));
}

void MeasureFlyout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (MeshGraphicsScene* scene = mView.GetScene())
        setUnits(scene->GetUnits());
    mDistance = 0.0;
    mValue->setText(QLocale::system().toString(0.0, 'f', 2));
}

// ---------------------------------------------------------------------------------------------
// Measure command

namespace {

MeasureFlyout* MakeMeasureFlyout(WorkspacePluginEdit* workspace)
{
    MeshGraphicsView* view = workspace ? workspace->GetMeshView() : nullptr;
    Q_ASSERT(view);
    return new MeasureFlyout(nullptr, *view, workspace->GetWorkspaceWidget());
}

} // namespace

MeasureDistanceCommand::MeasureDistanceCommand(WorkspacePluginEdit* workspace)
    : MeasureDistanceCommand(workspace, MakeMeasureFlyout(workspace))
{
}

MeasureDistanceCommand::MeasureDistanceCommand(WorkspacePluginEdit* workspace, MeasureFlyout* flyout)
    : EditFlyoutCommand(MeasureFrame(Texts::MESH_MEASURE_DISTANCE_WIDGET_TITLE, flyout, workspace), workspace, false),
      mFlyout(flyout)
{
    DescribeCommand(*this, QStringLiteral("measure tool"), QStringLiteral("ap_distance"),
             Texts::MESH_MEASURE_DISTANCE_BUTTON_TEXT, Texts::MESH_MEASURE_DISTANCE_TOOLTIP);
}

MeasureDistanceCommand::~MeasureDistanceCommand() = default;

bool MeasureDistanceCommand::onExecute(bool)
{
    return true;
}

void MeasureDistanceCommand::onSafeBegin()
{
    MeshGraphicsView* view = meshView();
    if (!view)
        return;
    view->setFeatureEnabled(MeshGraphicsView::FeatureSelection | MeshGraphicsView::FeatureMeshActions, false);
    mTool.reset(view->temporary_createMeasurementTool());
    if (!mTool)
        return;
    mTool->SetActivateButton(view->GetInputConfig()->toolButton);
    mPushed = view->pushTool(mTool.data());
    safeConnect(mTool.data(), SIGNAL(ReadyWithDistance(bool, qreal)), mFlyout, SLOT(onReadyWithDistance(bool, qreal)));
}

void MeasureDistanceCommand::onSafeFinalize()
{
    if (MeshGraphicsView* view = meshView()) {
        view->ClearSelection();
        if (mPushed)
            view->popTool();
        mPushed = false;
    }
    mTool.reset();
}

void MeasureDistanceCommand::reset()
{
    if (mTool)
        mTool->ResetTool();
}

} // namespace Quarvel::Veskaro::EditWorkspace
