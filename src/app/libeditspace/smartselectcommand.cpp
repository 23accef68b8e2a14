// Graphics headers (TBB) before Qt's.
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/selection/ZvmSmartSelectionTool.h"

#include "smartselectcommand.h"

#include "workspacepluginedit.h"

#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiframe/scopedconnection.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/meshinfopanel.h"
#include "app/libviewkit/smartselection.h"

#include <QAction>
#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <memory>

// The smart selection form: curvature and texture tolerances, grow, shrink and refine.
class Ui_SmartSelectFlyout
{
public:
    QGridLayout* gridLayout_2 = nullptr;
    QGridLayout* gridLayout = nullptr;
    QCheckBox* GeomTh_checkbox = nullptr;
    QRadioButton* Plane_radioButton = nullptr;
    QRadioButton* Organic_radioButton = nullptr;
    QLabel* geomTh_negLabel = nullptr;
    QLabel* geomTh_posLabel = nullptr;
    QSlider* geom_horizontalSlider = nullptr;
    QCheckBox* ColorTh_checkbox = nullptr;
    QSlider* ColorTh_horizontalSlider = nullptr;
    QLabel* ColorTh_negLabel = nullptr;
    QLabel* ColorTh_posLabel = nullptr;
    QSlider* ColorThCtrl_horizontalSlider = nullptr;
    QPushButton* shrinkSel_pushButton = nullptr;
    QPushButton* Select_pushButton = nullptr;
    QPushButton* growSel_pushButton = nullptr;

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("SmartSelectFlyout"));
        form->setWindowTitle(QStringLiteral("SmartSelectFlyout"));
        form->setFixedSize(230, 220);
        form->setStyleSheet(QStringLiteral(
            "QLabel, QCheckBox, QRadioButton { font: 12px \"Arial\"; color: rgb(96, 96, 96); }\n"
            "QLabel:disabled, QRadioButton:disabled { color: rgb(160, 160, 160); }\n"
            "QCheckBox:disabled { color: rgb(192, 192, 192); }\n"
            "QPushButton#Select_pushButton { font: 14px \"Arial\"; color: white; background-color: rgb(102, 174, 195);"
            " height: 30px; border: none; }\n"
            "QPushButton#Select_pushButton:hover { background-color: rgb(81, 138, 155); }\n"
            "QPushButton#shrinkSel_pushButton, QPushButton#growSel_pushButton { color: rgb(102, 174, 195);"
            " background-color: rgb(240, 240, 240); height: 30px; border: none; }\n"
            "QPushButton#shrinkSel_pushButton:hover, QPushButton#growSel_pushButton:hover { color: rgb(81, 138, 155); }\n"
            "QPushButton:disabled { color: rgb(192, 192, 192); background-color: rgb(240, 240, 240); }"));
        gridLayout_2 = new QGridLayout(form);
        gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
        gridLayout_2->setSpacing(0);
        gridLayout_2->setContentsMargins(3, 0, 3, 3);
        gridLayout = new QGridLayout;
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setSpacing(6);

        auto* geomBox = new QVBoxLayout;
        GeomTh_checkbox = new QCheckBox(QStringLiteral("Surface Curvature"), form);
        GeomTh_checkbox->setObjectName(QStringLiteral("GeomTh_checkbox"));
        GeomTh_checkbox->setChecked(true);
        geomBox->addWidget(GeomTh_checkbox);
        auto* radios = new QHBoxLayout;
        Plane_radioButton = new QRadioButton(QStringLiteral("Planar"), form);
        Plane_radioButton->setObjectName(QStringLiteral("Plane_radioButton"));
        Plane_radioButton->setChecked(true);
        Organic_radioButton = new QRadioButton(QStringLiteral("Organic"), form);
        Organic_radioButton->setObjectName(QStringLiteral("Organic_radioButton"));
        radios->addWidget(Plane_radioButton);
        radios->addWidget(Organic_radioButton);
        geomBox->addLayout(radios);
        gridLayout->addLayout(geomBox, 0, 1);

        geomTh_negLabel = new QLabel(QStringLiteral("-"), form);
        geomTh_negLabel->setObjectName(QStringLiteral("geomTh_negLabel"));
        geomTh_posLabel = new QLabel(QStringLiteral("+"), form);
        geomTh_posLabel->setObjectName(QStringLiteral("geomTh_posLabel"));
        geom_horizontalSlider = new QSlider(Qt::Horizontal, form);
        geom_horizontalSlider->setObjectName(QStringLiteral("geom_horizontalSlider"));
        geom_horizontalSlider->setRange(5, 25);
        geom_horizontalSlider->setValue(10);
        geom_horizontalSlider->setSingleStep(1);
        geom_horizontalSlider->setPageStep(1);
        geom_horizontalSlider->setTickPosition(QSlider::TicksBelow);
        geom_horizontalSlider->setTickInterval(5);
        geom_horizontalSlider->setMinimumHeight(28);
        gridLayout->addWidget(geomTh_negLabel, 1, 0);
        gridLayout->addWidget(geom_horizontalSlider, 1, 1);
        gridLayout->addWidget(geomTh_posLabel, 1, 2);

        auto* colorBox = new QVBoxLayout;
        ColorTh_checkbox = new QCheckBox(QStringLiteral("Texture"), form);
        ColorTh_checkbox->setObjectName(QStringLiteral("ColorTh_checkbox"));
        colorBox->addWidget(ColorTh_checkbox);
        ColorTh_horizontalSlider = new QSlider(Qt::Horizontal, form);
        ColorTh_horizontalSlider->setObjectName(QStringLiteral("ColorTh_horizontalSlider"));
        ColorTh_horizontalSlider->setRange(0, 4);
        ColorTh_horizontalSlider->setValue(2);
        ColorTh_horizontalSlider->setSingleStep(1);
        ColorTh_horizontalSlider->setPageStep(1);
        ColorTh_horizontalSlider->setTracking(false);
        ColorTh_horizontalSlider->setTickPosition(QSlider::NoTicks);
        ColorTh_horizontalSlider->setMaximumSize(209, 22);
        ColorTh_horizontalSlider->setStyleSheet(QStringLiteral(
            "QSlider::groove:horizontal { height: 20px; border: 1px solid #acacac;"
            " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 black, stop:0.498 #808080,"
            " stop:0.5 rgb(0, 162, 232), stop:0.502 #808080, stop:1 #eee); }\n"
            "QSlider::groove:horizontal:disabled { border: 1px solid rgb(210, 210, 210);"
            " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #c4c4c4, stop:1 #eee); }\n"
            "QSlider::handle:horizontal { background: transparent; border: 2px solid rgb(0, 113, 188);"
            " width: 9px; margin: -2px 0; }\n"
            "QSlider::handle:horizontal:disabled { border: 1px solid #c4c4c4; }"));
        colorBox->addWidget(ColorTh_horizontalSlider);
        gridLayout->addLayout(colorBox, 2, 1);

        ColorTh_negLabel = new QLabel(QStringLiteral("-"), form);
        ColorTh_negLabel->setObjectName(QStringLiteral("ColorTh_negLabel"));
        ColorTh_posLabel = new QLabel(QStringLiteral("+"), form);
        ColorTh_posLabel->setObjectName(QStringLiteral("ColorTh_posLabel"));
        ColorThCtrl_horizontalSlider = new QSlider(Qt::Horizontal, form);
        ColorThCtrl_horizontalSlider->setObjectName(QStringLiteral("ColorThCtrl_horizontalSlider"));
        ColorThCtrl_horizontalSlider->setRange(0, 4);
        ColorThCtrl_horizontalSlider->setValue(2);
        ColorThCtrl_horizontalSlider->setPageStep(1);
        ColorThCtrl_horizontalSlider->setTickPosition(QSlider::TicksBelow);
        gridLayout->addWidget(ColorTh_negLabel, 3, 0);
        gridLayout->addWidget(ColorThCtrl_horizontalSlider, 3, 1);
        gridLayout->addWidget(ColorTh_posLabel, 3, 2);

        shrinkSel_pushButton = new QPushButton(QStringLiteral("<"), form);
        shrinkSel_pushButton->setObjectName(QStringLiteral("shrinkSel_pushButton"));
        Select_pushButton = new QPushButton(QStringLiteral("Refine Selection"), form);
        Select_pushButton->setObjectName(QStringLiteral("Select_pushButton"));
        Select_pushButton->setIcon(QIcon(QStringLiteral(":/images/issue_fix.png")));
        Select_pushButton->setFlat(true);
        Select_pushButton->setFont(QFont(QStringLiteral("Arial")));
        growSel_pushButton = new QPushButton(QStringLiteral(">"), form);
        growSel_pushButton->setObjectName(QStringLiteral("growSel_pushButton"));
        gridLayout->addWidget(shrinkSel_pushButton, 4, 0);
        gridLayout->addWidget(Select_pushButton, 4, 1);
        gridLayout->addWidget(growSel_pushButton, 4, 2);

        gridLayout_2->addLayout(gridLayout, 0, 0);
        QMetaObject::connectSlotsByName(form);
    }
};

namespace Quarvel::Veskaro::EditWorkspace {

namespace App = Quarvel::Halvestra::Tarnquist::Application;
namespace VK = App::ViewKit;
namespace UIF = Quarvel::Halvestra::UI;
namespace G = Zenthor::Graphics;
namespace Texts = App::Resource::String;

namespace {

constexpr int kSmartSelectStatusTime = 3000;
constexpr std::uint64_t kLargeModelFaces = 1999999;

} // namespace

// ----------------------------------------------------------------------------- RangeSliderWidget

const QString RangeSliderWidget::mModifiedSliderStyleSheet = QStringLiteral("QSlider::handle:horizontal { width: %1px; }");

RangeSliderWidget::RangeSliderWidget(QSlider& control, QSlider& display, QWidget* parent)
    : QObject(parent), mControl(control), mDisplay(display)
{
    Initialize();
}

void RangeSliderWidget::Initialize()
{
    connect(&mControl, &QSlider::valueChanged, this, &RangeSliderWidget::UpdateRange);
    connect(&mDisplay, &QSlider::valueChanged, this, &RangeSliderWidget::CenterSliderValue);
    mDisplay.setTracking(true);
    mBaseStyleSheet = mDisplay.styleSheet();
    CenterSliderValue();
}

int RangeSliderWidget::CurrentValue() const
{
    return mControl.value();
}

void RangeSliderWidget::SetEnabled(bool enabled)
{
    mControl.setEnabled(enabled);
    mDisplay.setEnabled(enabled);
}

void RangeSliderWidget::SetVisible(bool visible)
{
    mControl.setVisible(visible);
    mDisplay.setVisible(visible);
}

void RangeSliderWidget::Update()
{
    (void)CurrentValue();
    UpdateSliderStyleSheet();
    emit SliderRangeChanged(CurrentValue());
}

void RangeSliderWidget::CenterSliderValue()
{
    mDisplay.setValue((mDisplay.maximum() - mDisplay.minimum()) >> 1);
}

int RangeSliderWidget::GetSliderHandleWidth() const
{
    const int maximum = mControl.maximum();
    if (maximum == 0)
        return 0;
    const float width = std::trunc(float(mControl.value()) * float(mDisplay.width()) / float(maximum));
    return int(width - 5.0f);
}

void RangeSliderWidget::UpdateSliderStyleSheet()
{
    if (mControl.value() != 0)
        mDisplay.setStyleSheet(mBaseStyleSheet + mModifiedSliderStyleSheet.arg(GetSliderHandleWidth()));
    else
        mDisplay.setStyleSheet(mBaseStyleSheet);
}

void RangeSliderWidget::UpdateRange(int)
{
    UpdateSliderStyleSheet();
    emit SliderRangeChanged(CurrentValue());
}

// ----------------------------------------------------------------------------- SmartSelectFlyout

SmartSelectFlyout::SmartSelectFlyout(MeshGraphicsView& view, QWidget* parent)
    : QWidget(parent), mView(view), ui(new Ui_SmartSelectFlyout)
{
    ui->setupUi(this);
    mRangeSlider = new RangeSliderWidget(*ui->ColorThCtrl_horizontalSlider, *ui->ColorTh_horizontalSlider, this);
    connect(mRangeSlider, &RangeSliderWidget::SliderRangeChanged, this, &SmartSelectFlyout::OnColorThValueChanged);
    connect(ui->Select_pushButton, SIGNAL(clicked()), this, SLOT(OnApplyChanges()));
    connect(ui->Plane_radioButton, &QAbstractButton::clicked, this, [this] { on_Planar_Organic_radioButton_toggled(); });
    connect(ui->Organic_radioButton, &QAbstractButton::clicked, this, [this] { on_Planar_Organic_radioButton_toggled(); });
    connect(&mView, &MeshGraphicsView::BusyModeEntered, this, &SmartSelectFlyout::OnBusyModeEntered);
    connect(&mView, &MeshGraphicsView::BusyModeExited, this, &SmartSelectFlyout::OnBusyModeExited);
    ui->ColorTh_horizontalSlider->setValue(2);
    mRangeSlider->Update();
    auto* shadow = new QGraphicsDropShadowEffect(ui->Select_pushButton);
    shadow->setBlurRadius(7);
    shadow->setOffset(0, 0);
    ui->Select_pushButton->setGraphicsEffect(shadow);
}

// The connections to the canvas end with either object; the canvas may already be gone.
SmartSelectFlyout::~SmartSelectFlyout()
{
    delete ui;
}

int SmartSelectFlyout::ColorThreshold(int index)
{
    static const int thresholds[] = {2, 5, 7, 10, 15};
    return index >= 0 && index < 5 ? thresholds[index] : 10;
}

int SmartSelectFlyout::GeomThreshold(int value, bool planar)
{
    return planar ? 2 * value / 5 : value;
}

void SmartSelectFlyout::SetTool(SmartSelection* tool)
{
    if (mTool && mTool != tool)
        disconnect(mTool, &SmartSelection::PatchSelectionChanged, this, &SmartSelectFlyout::OnPatchSelectionChanged);
    mTool = tool;
    if (!tool)
        return;
    EnableControls();
    connect(tool, &SmartSelection::PatchSelectionChanged, this, &SmartSelectFlyout::OnPatchSelectionChanged,
            Qt::UniqueConnection);
}

void SmartSelectFlyout::EnableControls()
{
    if (!mTool)
        return;
    const bool textured = mTool->IsModelTextured();
    const bool texture = ui->ColorTh_checkbox->isChecked();
    ui->ColorTh_checkbox->setEnabled(textured);
    const bool colour = textured && texture;
    ui->ColorTh_negLabel->setEnabled(colour);
    ui->ColorTh_posLabel->setEnabled(colour);
    mRangeSlider->SetEnabled(colour);
    const bool geometry = ui->GeomTh_checkbox->isChecked();
    ui->geom_horizontalSlider->setEnabled(geometry);
    ui->Plane_radioButton->setEnabled(geometry);
    ui->Organic_radioButton->setEnabled(geometry);
    ui->geomTh_negLabel->setEnabled(geometry);
    ui->geomTh_posLabel->setEnabled(geometry);
    mTool->SetMode(texture ? G::SmartSelectShapeAndColour : G::SmartSelectShape);
    OnPatchSelectionChanged();
}

void SmartSelectFlyout::ClearControls()
{
    ui->geom_horizontalSlider->setValue(10);
    ui->geom_horizontalSlider->setEnabled(true);
    ui->ColorThCtrl_horizontalSlider->setValue(2);
    ui->ColorThCtrl_horizontalSlider->setEnabled(false);
    ui->ColorTh_horizontalSlider->setValue(2);
    ui->ColorTh_horizontalSlider->setEnabled(false);
    ui->Select_pushButton->setEnabled(false);
    ui->growSel_pushButton->setEnabled(false);
    ui->shrinkSel_pushButton->setEnabled(false);
    ui->GeomTh_checkbox->setChecked(true);
    ui->ColorTh_checkbox->setChecked(false);
    ui->Plane_radioButton->setChecked(true);
    if (mTool) {
        mTool->SetColorThreshold(7);
        mTool->useGeom(true);
        EnableControls();
        mTool->useColor(false);
        EnableControls();
        UpdateGeometry(ui->geom_horizontalSlider->value());
    }
    mRangeSlider->Update();
}

void SmartSelectFlyout::UpdateGeometry(int value)
{
    if (!mTool)
        return;
    const bool planar = ui->Plane_radioButton->isChecked();
    mTool->DetectPlane(planar);
    mTool->SetGeomThreshold(GeomThreshold(value, planar));
}

void SmartSelectFlyout::hideEvent(QHideEvent* event)
{
    if (mTool)
        mTool->EndOp();
    ClearControls();
    QWidget::hideEvent(event);
}

void SmartSelectFlyout::OnColorThValueChanged(int value)
{
    if (mTool)
        mTool->SetColorThreshold(ColorThreshold(value));
}

void SmartSelectFlyout::OnApplyChanges()
{
    if (mTool)
        mTool->DoOp();
}

void SmartSelectFlyout::OnCancelOp()
{
    if (mTool)
        mTool->EndOp();
}

void SmartSelectFlyout::OnBusyModeEntered()
{
    setEnabled(false);
}

void SmartSelectFlyout::OnBusyModeExited()
{
    setEnabled(true);
}

void SmartSelectFlyout::OnPatchSelectionChanged()
{
    if (!mTool)
        return;
    const bool possible = mTool->IsPatchSelectionPossible();
    ui->Select_pushButton->setEnabled(possible);
    ui->growSel_pushButton->setEnabled(possible);
    ui->shrinkSel_pushButton->setEnabled(possible);
}

void SmartSelectFlyout::on_growSel_pushButton_clicked(bool)
{
    if (mTool)
        mTool->GrowSelection(true);
}

void SmartSelectFlyout::on_shrinkSel_pushButton_clicked(bool)
{
    if (mTool)
        mTool->GrowSelection(false);
}

void SmartSelectFlyout::on_Planar_Organic_radioButton_toggled()
{
    UpdateGeometry(ui->geom_horizontalSlider->value());
}

void SmartSelectFlyout::on_geom_horizontalSlider_valueChanged(int value)
{
    UpdateGeometry(value);
}

void SmartSelectFlyout::on_ColorTh_checkbox_clicked(bool checked)
{
    if (!mTool)
        return;
    mTool->useColor(checked);
    EnableControls();
}

void SmartSelectFlyout::on_GeomTh_checkbox_clicked(bool checked)
{
    if (!mTool)
        return;
    mTool->useGeom(checked);
    EnableControls();
}

// ---------------------------------------------------------------------------- SmartSelectCommand

SmartSelectCommand::SmartSelectCommand(WorkspacePluginEdit* plugin)
    : SmartSelectCommand(new SmartSelectFlyout(*plugin->GetMeshView(), plugin->GetWorkspaceWidget()),
                         new VK::MeshInfoPanel(*plugin->GetMeshScene(), plugin->GetWorkspaceWidget()), plugin)
{
}

SmartSelectCommand::SmartSelectCommand(SmartSelectFlyout* content, VK::MeshInfoPanel* panel,
                                       WorkspacePluginEdit* plugin)
    : EditFlyoutCommand(UIF::QtViewKit::Instance()->CreateFlyout(Texts::MESH_SMART_SELECT_WIDGET_TITLE, content, panel,
                                                                 true, false, false, false,
                                                                 plugin->GetWorkspaceWidget()),
                        plugin, false),
      mFlyout(content), mInfoPanel(panel)
{
    mWatcherConnection = std::make_unique<UIF::ScopedConnection>(&mWatcher, SIGNAL(finished()), this,
                                                                 SLOT(onInitializeToolFinished()));
    DescribeCommand(*this, QStringLiteral("smart selection"), QStringLiteral("ap_selsmartbrush"), Texts::MESH_SMART_SELECT_BUTTON_TEXT, Texts::MESH_SMART_SELECT_TOOLTIP);
    setPromptToContinueText({tr("For big models, entering the mode and selection might take a while!"),
                             tr("Are you sure you want to continue?")});
}

SmartSelectCommand::~SmartSelectCommand()
{
    mWatcher.waitForFinished();
    mWatcherConnection.reset();
}

bool SmartSelectCommand::onExecute(bool)
{
    return true;
}

void SmartSelectCommand::onSafeBegin()
{
    WorkspacePluginEdit* plugin = workspace();
    MeshGraphicsView* view = meshView();
    if (!plugin || !view)
        return;
    if (UIF::MainWindow* window = plugin->GetMainWindow())
        window->UpdateStatus(Texts::MESH_SMART_SELECT_INITIALIZE_INDICATOR, UIF::NotificationFadeIn, kSmartSelectStatusTime, false,
                             nullptr, nullptr);
    view->OnEnterBusyMode();
    view->setFeatureEnabled(MeshGraphicsView::FeatureSelection | MeshGraphicsView::FeatureMeshActions, false);
    mWatcher.setFuture(QtConcurrent::run([this] { initializeTool(); }));
}

void SmartSelectCommand::initializeTool()
{
    MeshGraphicsView* view = meshView();
    mTool = view ? view->temporary_getSmartSelectionTool() : nullptr;
    if (mTool)
        mTool->StartOp();
}

void SmartSelectCommand::onInitializeToolFinished()
{
    WorkspacePluginEdit* plugin = workspace();
    MeshGraphicsView* view = meshView();
    if (view)
        view->OnExitBusyMode();
    if (plugin)
        if (UIF::MainWindow* window = plugin->GetMainWindow())
            window->UpdateStatus(QString(), UIF::NotificationFadeOut, kSmartSelectStatusTime, false, nullptr, nullptr);
    // A command ended while preparing has let go of its tool already.
    if (!mTool || !view || !isActive())
        return;
    mFlyout->SetTool(mTool);
    mPushed = view->pushTool(mTool);
}

void SmartSelectCommand::onSafeFinalize()
{
    mWatcher.waitForFinished();
    if (mPushed)
        if (MeshGraphicsView* view = meshView())
            view->popTool();
    mPushed = false;
    mTool = nullptr;
}

void SmartSelectCommand::onRestoreView()
{
    if (MeshGraphicsView* view = meshView())
        view->setFeatureEnabled(MeshGraphicsView::FeatureTypes(~0), true);
}

void SmartSelectCommand::onStateChanged()
{
    MeshGraphicsView* view = meshView();
    G::IViewport* viewport = view ? view->GetViewport() : nullptr;
    G::ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
    if (!scene)
        return;
    G::ISelectionManager* selection = viewport->selectionManager();
    if (auto* frame = qobject_cast<UIF::FlyoutBase*>(flyout()))
        frame->SetApplyButtonEnabled(selection && selection->HasSelection());
    if (G::ZVMRenderNode* model = scene->getMainModel())
        setPromptToContinue(model->FacetCount() > kLargeModelFaces);
    if (!mTool || !mWatcher.isFinished() || !selection)
        return;
    std::unique_ptr<G::ZvmSelectionSet> set(selection->GetSelectedResult());
    const unsigned count = set ? set->TriangleCount() : 0;
    if (count != 0 && mInfoPanel && mInfoPanel->TriangleCountEdit())
        mInfoPanel->TriangleCountEdit()->setText(QString::number(count));
}

// The plug-in builds the command with its other commands, once its canvas exists.
namespace {

const bool kSmartSelectRegistered = [] {
    WorkspacePluginEdit::SetCommandFactory(WorkspacePluginEdit::SlotSmartSelect,
                                           [](WorkspacePluginEdit& plugin) -> Quarvel::Veskaro::UI::CommandBase* {
                                               if (!plugin.GetMeshView() || !plugin.GetMeshScene())
                                                   return nullptr;
                                               return new SmartSelectCommand(&plugin);
                                           });
    return true;
}();

} // namespace

} // namespace Quarvel::Veskaro::EditWorkspace
