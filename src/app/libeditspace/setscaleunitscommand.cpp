// Graphics headers (TBB) before Qt's.
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"

#include "setscaleunitscommand.h"

#include "workspacepluginedit.h"

#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/measurementtool.h"
#include "app/libviewkit/meshgraphicsscene.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

// The distance form: a hint, the distance field with its unit, and the Set button.
class Ui_SetDistanceFlyout
{
public:
    QGridLayout* gridLayout = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label_2 = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QLabel* label = nullptr;
    QLineEdit* distanceValue = nullptr;
    QComboBox* unitsComboBox = nullptr;
    QFrame* line = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* setButton = nullptr;

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("SetDistanceFlyout"));
        form->setWindowTitle(QStringLiteral("SetDistanceFlyout"));
        form->resize(240, 100);
        form->setMinimumSize(240, 100);
        form->setStyleSheet(QStringLiteral(
            "QLabel { font-family: Arial; }\n"
            "QLineEdit { font: 12px \"Arial\"; color: rgb(64,64,64); }\n"
            "QPushButton { height: 30px; font: 14px \"Arial\"; }"));
        gridLayout = new QGridLayout(form);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setSpacing(0);
        gridLayout->setContentsMargins(3, 0, 3, 3);
        verticalLayout = new QVBoxLayout;
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        const QString labelStyle = QStringLiteral("font: 12px \"Arial\"; color: rgb(96,96,96);");
        label_2 = new QLabel(QStringLiteral("Select two points on the mesh"), form);
        label_2->setObjectName(QStringLiteral("label_2"));
        label_2->setStyleSheet(labelStyle);
        verticalLayout->addWidget(label_2);
        verticalLayout->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
        gridLayout_2 = new QGridLayout;
        gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
        gridLayout_2->setSpacing(6);
        label = new QLabel(QStringLiteral("Distance:"), form);
        label->setObjectName(QStringLiteral("label"));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setStyleSheet(labelStyle);
        gridLayout_2->addWidget(label, 0, 0);
        distanceValue = new QLineEdit(form);
        distanceValue->setObjectName(QStringLiteral("distanceValue"));
        distanceValue->setMaximumSize(124, 26);
        QFont font(QStringLiteral("Arial"));
        font.setBold(false);
        distanceValue->setFont(font);
        distanceValue->setFrame(false);
        distanceValue->setAlignment(Qt::AlignCenter);
        gridLayout_2->addWidget(distanceValue, 0, 1);
        unitsComboBox = new QComboBox(form);
        unitsComboBox->setObjectName(QStringLiteral("unitsComboBox"));
        unitsComboBox->setMinimumWidth(80);
        gridLayout_2->addWidget(unitsComboBox, 0, 2);
        verticalLayout->addLayout(gridLayout_2);
        verticalLayout->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
        line = new QFrame(form);
        line->setObjectName(QStringLiteral("line"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        verticalLayout->addWidget(line);
        verticalLayout->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(6);
        setButton = new QPushButton(QStringLiteral("Set"), form);
        setButton->setObjectName(QStringLiteral("setButton"));
        setButton->setEnabled(false);
        setButton->setFixedHeight(30);
        setButton->setIcon(QIcon(QStringLiteral(":/images/issue_fix.png")));
        setButton->setFlat(true);
        setButton->setStyleSheet(QStringLiteral(
            "QPushButton { background-color: rgb(102, 174, 195); color: white; }\n"
            "QPushButton:hover { background-color: rgb(81, 138, 155); }\n"
            "QPushButton:disabled { background-color: rgb(240, 240, 240); color: rgb(192, 192, 192); }"));
        horizontalLayout->addWidget(setButton);
        verticalLayout->addLayout(horizontalLayout);
        gridLayout->addLayout(verticalLayout, 0, 0);

        QObject::connect(setButton, SIGNAL(clicked()), form, SLOT(onSetButtonClicked()));
        QObject::connect(distanceValue, SIGNAL(textChanged(QString)), form, SLOT(onDistanceValueChanged(QString)));
        QMetaObject::connectSlotsByName(form);
    }
};

namespace Quarvel::Veskaro::EditWorkspace {

namespace App = Quarvel::Halvestra::Tarnquist::Application;
namespace VK = App::ViewKit;
namespace UIF = Quarvel::Halvestra::UI;
namespace Texts = App::Resource::String;

namespace {

constexpr qreal kScaleFitZoomFactor = 0.65;

Zenthor::Graphics::ZVMRenderNode* ScaleMainModel(MeshGraphicsView* view)
{
    Zenthor::Graphics::IViewport* viewport = view ? view->GetViewport() : nullptr;
    Zenthor::Graphics::ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
    return scene ? scene->getMainModel() : nullptr;
}

} // namespace

// ----------------------------------------------------------------------------- SetDistanceFlyout

SetDistanceFlyout::SetDistanceFlyout(SetScaleUnitsCommand* command, MeshGraphicsView* view, QWidget* parent)
    : QWidget(parent), ui(new Ui_SetDistanceFlyout), mCommand(command), mView(view)
{
    ui->setupUi(this);
    const struct {
        const char* text;
        int unit;
    } units[] = {{"\xC2\xB5m", 51}, {"mm", 19}, {"cm", 7}, {"inches", 6}, {"meters", 1}};
    for (const auto& u : units)
        ui->unitsComboBox->addItem(QString::fromUtf8(u.text), u.unit);
    auto* shadow = new QGraphicsDropShadowEffect(ui->setButton);
    shadow->setBlurRadius(7);
    shadow->setOffset(0, 0);
    ui->setButton->setGraphicsEffect(shadow);
    auto* validator = new QDoubleValidator(ui->distanceValue);
    validator->setBottom(1e-6);
    ui->distanceValue->setValidator(validator);
    connect(this, &SetDistanceFlyout::ResetValues, this, &SetDistanceFlyout::onResetValues);
}

SetDistanceFlyout::~SetDistanceFlyout()
{
    delete ui;
}

void SetDistanceFlyout::setUnits(UnitType unit)
{
    const int index = ui->unitsComboBox->findData(unit);
    ui->unitsComboBox->setCurrentIndex(index >= 0 ? index : 0);
}

void SetDistanceFlyout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    mReady = false;
    mDistance = 0.0;
    MeshGraphicsScene* scene = mView ? mView->GetScene() : nullptr;
    setUnits(scene ? int(scene->GetUnits()) : 0);
    ui->distanceValue->clear();
}

void SetDistanceFlyout::updateSetButton()
{
    ui->setButton->setEnabled(mReady && ui->distanceValue->hasAcceptableInput());
}

void SetDistanceFlyout::onReadyWithDistance(bool bReady, qreal distance)
{
    mReady = bReady;
    mDistance = distance;
    if (bReady && !ui->distanceValue->hasAcceptableInput()) {
        MeshGraphicsScene* scene = mView ? mView->GetScene() : nullptr;
        const auto unit = MeshGraphicsScene::UnitType(ui->unitsComboBox->currentData().toInt());
        QString unitText;
        const double shown = scene ? scene->GetDistanceWithUnits(distance, unitText, unit) : distance;
        ui->distanceValue->setText(QLocale::system().toString(shown, 'f', 2));
    }
    updateSetButton();
}

void SetDistanceFlyout::onDistanceValueChanged(QString)
{
    updateSetButton();
}

void SetDistanceFlyout::onSetButtonClicked()
{
    MeshGraphicsScene* scene = mView ? mView->GetScene() : nullptr;
    if (scene) {
        const auto unit = MeshGraphicsScene::UnitType(ui->unitsComboBox->currentData().toInt());
        bool ok = false;
        const double typed = QLocale::system().toDouble(ui->distanceValue->text(), &ok);
        scene->SetUnits(unit);
        if (ok)
            scene->SetDistanceWithUnits(mDistance, typed, unit);
        scene->SetIsSceneModified(true);
    }
    if (mView) {
        mView->ZoomToFit(kScaleFitZoomFactor, Zenthor::Objects::Vector3<double>(0, 0, 0), true);
        mView->OnUpdateGroundPlane();
    }
    if (auto* frame = qobject_cast<UIF::FlyoutBase*>(parentWidget()))
        frame->CloseMe();
    else
        hide();
}

void SetDistanceFlyout::onResetValues()
{
    MeshGraphicsScene* scene = mView ? mView->GetScene() : nullptr;
    if (scene) {
        scene->ResetScaleAndUnits();
        scene->SetIsSceneModified(true);
    }
    setUnits(scene ? int(scene->GetUnits()) : 0);
    ui->distanceValue->clear();
    if (mCommand)
        mCommand->reset();
}

// -------------------------------------------------------------------------- SetScaleUnitsCommand

SetScaleUnitsCommand::SetScaleUnitsCommand(WorkspacePluginEdit* plugin)
    : SetScaleUnitsCommand(new SetDistanceFlyout(this, plugin->GetMeshView(), plugin->GetWorkspaceWidget()), plugin)
{
}

SetScaleUnitsCommand::SetScaleUnitsCommand(SetDistanceFlyout* content, WorkspacePluginEdit* plugin)
    : EditFlyoutCommand(UIF::QtViewKit::Instance()->CreateFlyout(Texts::MESH_SET_DISTANCE_WIDGET_TITLE, content,
                                                                 nullptr, true, false, false, true,
                                                                 plugin->GetWorkspaceWidget()),
                        plugin, false),
      mFlyout(content)
{
    DescribeCommand(*this, QStringLiteral("distance tool"), QStringLiteral("ap_setunits"), Texts::MESH_SET_DISTANCE_BUTTON_TEXT, Texts::MESH_SET_DISTANCE_TOOLTIP);
    setPromptToContinueText({Texts::MSG_SURVEY_POINT_SET_HEADER, Texts::MSG_SURVEY_POINT_SET_MESSAGE});
}

SetScaleUnitsCommand::~SetScaleUnitsCommand()
{
    releaseTool();
}

void SetScaleUnitsCommand::releaseTool()
{
    if (mPushed)
        if (MeshGraphicsView* view = meshView())
            view->popTool();
    mPushed = false;
    mTool.reset();
}

void SetScaleUnitsCommand::onStateChanged()
{
    if (Zenthor::Graphics::ZVMRenderNode* model = ScaleMainModel(meshView()))
        setPromptToContinue(!model->AllowSetDistance());
}

bool SetScaleUnitsCommand::onExecute(bool)
{
    return true;
}

void SetScaleUnitsCommand::onReset()
{
    if (mTool)
        mTool->ResetTool();
}

void SetScaleUnitsCommand::onSafeBegin()
{
    MeshGraphicsView* view = meshView();
    if (!view)
        return;
    view->setFeatureEnabled(MeshGraphicsView::FeatureSelection | MeshGraphicsView::FeatureMeshActions, false);
    if (Zenthor::Graphics::ZVMRenderNode* model = ScaleMainModel(view))
        model->SetSurveyPointsStatus(false);
    releaseTool();
    mTool.reset(view->temporary_createMeasurementTool());
    if (!mTool)
        return;
    mTool->SetActivateButton(view->GetInputConfig()->toolButton);
    mPushed = view->pushTool(mTool.data());
    safeConnect(mTool.data(), SIGNAL(ReadyWithDistance(bool, qreal)), mFlyout,
                SLOT(onReadyWithDistance(bool, qreal)));
}

void SetScaleUnitsCommand::onSafeFinalize()
{
    releaseTool();
}

// The plug-in builds the command with its other commands, once its canvas exists.
namespace {

const bool kScaleUnitsRegistered =
    WorkspacePluginEdit::RegisterCommand<SetScaleUnitsCommand>(WorkspacePluginEdit::SlotSetScaleUnits);

} // namespace

} // namespace Quarvel::Veskaro::EditWorkspace
