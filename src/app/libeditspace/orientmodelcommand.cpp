// Graphics headers (TBB) before Qt's.
#include "graphics/objects/ZvmTextNode.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/selection/IWrapAroundFaceSelectionTool.h"
#include "objects/Plane3.h"

#include "orientmodelcommand.h"

#include "workspacepluginedit.h"

#include "app/libmanipkit/CompositeWidgets.h"
#include "app/libmanipkit/ZvmUpVectorNode.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiresources/SharedResources.h"
#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"
#include "app/libviewkit/brushselection.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/orbit.h"

#include <QAction>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVector3D>

#include <algorithm>
#include <cmath>

// The orientation form: the mode radio buttons and the three quarter-turn buttons.
class Ui_OrientModelFlyout
{
public:
    QGridLayout* gridLayout = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QRadioButton* radioButton_orientationTool = nullptr;
    QRadioButton* radioButton_brush = nullptr;
    QButtonGroup* buttonGroup = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QToolButton* rotateAlongUp_button = nullptr;
    QToolButton* rotateAlongRight_button = nullptr;
    QToolButton* rotateAlongFront_button = nullptr;

    static QToolButton* Turn(QWidget* form, const char* name, const char* icon, const char* tip)
    {
        auto* button = new QToolButton(form);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(QIcon(QString::fromLatin1(icon)));
        button->setIconSize(QSize(24, 24));
        button->setToolTip(QString::fromLatin1(tip));
        return button;
    }

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("OrientModelFlyout"));
        form->setWindowTitle(QStringLiteral("OrientModelFlyout"));
        form->resize(242, 82);
        form->setStyleSheet(QStringLiteral(
            "QPushButton { background-color: white; }\n"
            "QPushButton:hover { background-color: rgba(149, 196, 228, 255); }\n"
            "QPushButton:pressed { background-color: rgba(0, 113, 188, 255); }\n"
            "QToolButton { border: 1px solid gray; border-radius: 4px; background-color: white; }\n"
            "QToolButton:hover { background-color: rgba(102, 174, 195, 255); border: none; }\n"
            "QToolButton:pressed, QToolButton:checked { background-color: rgb(81, 138, 155); }\n"
            "QToolButton:disabled { background-color: rgba(220,220,220,200); }\n"
            "QRadioButton { font: 12px \"Arial\"; color: rgb(96,96,96); }"));
        gridLayout = new QGridLayout(form);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setSpacing(0);
        gridLayout->setContentsMargins(3, 0, 3, 3);
        verticalLayout = new QVBoxLayout;
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setSizeConstraint(QLayout::SetFixedSize);
        verticalLayout->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
        horizontalLayout_6 = new QHBoxLayout;
        horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
        horizontalLayout_6->setSpacing(6);
        buttonGroup = new QButtonGroup(form);
        buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
        radioButton_orientationTool = new QRadioButton(QStringLiteral("orientation tool"), form);
        radioButton_orientationTool->setObjectName(QStringLiteral("radioButton_orientationTool"));
        radioButton_orientationTool->setChecked(true);
        radioButton_orientationTool->setFont(QFont(QStringLiteral("Arial")));
        radioButton_brush = new QRadioButton(QStringLiteral("pick a surface"), form);
        radioButton_brush->setObjectName(QStringLiteral("radioButton_brush"));
        radioButton_brush->setFont(QFont(QStringLiteral("Arial")));
        buttonGroup->addButton(radioButton_orientationTool);
        buttonGroup->addButton(radioButton_brush);
        horizontalLayout_6->addWidget(radioButton_orientationTool);
        horizontalLayout_6->addWidget(radioButton_brush);
        verticalLayout->addLayout(horizontalLayout_6);
        verticalLayout->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
        horizontalLayout_4 = new QHBoxLayout;
        horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
        horizontalLayout_4->setSpacing(5);
        rotateAlongUp_button = Turn(form, "rotateAlongUp_button", ":/images/ap_rotateZ.png", "Rotate along vertical axis");
        rotateAlongRight_button =
            Turn(form, "rotateAlongRight_button", ":/images/ap_rotateX.png", "Rotate along horizontal axis");
        rotateAlongRight_button->setText(QStringLiteral("..."));
        rotateAlongFront_button = Turn(form, "rotateAlongFront_button", ":/images/ap_rotateY.png", "Rotate along view's axis");
        horizontalLayout_4->addWidget(rotateAlongUp_button);
        horizontalLayout_4->addWidget(rotateAlongRight_button);
        horizontalLayout_4->addWidget(rotateAlongFront_button);
        horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addLayout(horizontalLayout_4);
        gridLayout->addLayout(verticalLayout, 0, 0);
        QMetaObject::connectSlotsByName(form);
    }
};

namespace Quarvel::Veskaro::EditWorkspace {

namespace App = Quarvel::Halvestra::Tarnquist::Application;
namespace VK = App::ViewKit;
namespace UIF = Quarvel::Halvestra::UI;
namespace UW = Quarvel::Halvestra::Tarnquist::UiWidget;
namespace G = Zenthor::Graphics;
namespace Texts = App::Resource::String;
using Vec3 = Zenthor::Objects::Vector3<float>;

namespace {

constexpr qreal kOrientFitZoomFactor = 0.65;
constexpr float kQuarterTurn = 1.5707964f;

G::ZVMRenderNode* OrientMainModel(MeshGraphicsView* view)
{
    G::IViewport* viewport = view ? view->GetViewport() : nullptr;
    G::ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
    return scene ? scene->getMainModel() : nullptr;
}

void Fit(MeshGraphicsView* view)
{
    if (view)
        view->ZoomToFit(kOrientFitZoomFactor, Zenthor::Objects::Vector3<double>(0, 0, 0), true);
}

KVX::vec4<float> ColourOf(const QString& text)
{
    const QColor c = App::Resource::Styles::ColorFromString(text);
    return KVX::vec4<float>(float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF()));
}

template <class Node>
void Release(Node*& node)
{
    if (!node)
        return;
    node->removeFromScene();
    node->ReleaseRef();
    node = nullptr;
}

} // namespace

// ----------------------------------------------------------------------------- OrientModelFlyout

OrientModelFlyout::OrientModelFlyout(QWidget* parent) : QWidget(parent), ui(new Ui_OrientModelFlyout)
{
    ui->setupUi(this);
}

OrientModelFlyout::~OrientModelFlyout()
{
    delete ui;
}

void OrientModelFlyout::showEvent(QShowEvent* event)
{
    emit FlyoutVisible();
    QWidget::showEvent(event);
}

void OrientModelFlyout::on_rotateAlongUp_button_clicked()
{
    emit RotateAlongAxis(0);
}

void OrientModelFlyout::on_rotateAlongFront_button_clicked()
{
    emit RotateAlongAxis(2);
}

void OrientModelFlyout::on_rotateAlongRight_button_clicked()
{
    emit RotateAlongAxis(1);
}

void OrientModelFlyout::on_radioButton_brush_clicked()
{
    emit ToggleBrush(true);
}

void OrientModelFlyout::on_radioButton_orientationTool_clicked()
{
    emit ToggleBrush(false);
}

void OrientModelFlyout::SetOrientationTool()
{
    ui->radioButton_orientationTool->click();
}

void OrientModelFlyout::AllowCancel(bool show)
{
    if (auto* frame = qobject_cast<UIF::FlyoutBase*>(parentWidget()))
        frame->SetCloseButtonVisible(show);
}

// ---------------------------------------------------------------------------- OrientModelCommand

OrientModelCommand::OrientModelCommand(WorkspacePluginEdit* plugin)
    : OrientModelCommand(new OrientModelFlyout(plugin->GetWorkspaceWidget()), plugin)
{
}

OrientModelCommand::OrientModelCommand(OrientModelFlyout* content, WorkspacePluginEdit* plugin)
    : EditFlyoutCommand(UIF::QtViewKit::Instance()->CreateFlyout(Texts::MESH_ORIENT_MODEL_WIDGET_TITLE, content,
                                                                 nullptr, true, false, true, true,
                                                                 plugin->GetWorkspaceWidget()),
                        plugin, false),
      mFlyout(content)
{
    DescribeCommand(*this, QStringLiteral("orient model"), QStringLiteral("ap_upvector"), Texts::MESH_ORIENT_MODEL_BUTTON_TEXT, Texts::MESH_ORIENT_MODEL_TOOLTIP);
    if (QWidget* frame = flyout()) {
        connect(frame, SIGNAL(ResetValues()), this, SLOT(onResetOrientation()));
        disconnect(frame, SIGNAL(CloseFlyout()), this, SLOT(onFinalize()));
        connect(frame, SIGNAL(CloseFlyout()), this, SLOT(onCloseFlyout()));
    }
    setPromptToContinueText({Texts::MSG_SURVEY_POINT_SET_HEADER, Texts::MSG_SURVEY_POINT_SET_MESSAGE});
}

OrientModelCommand::~OrientModelCommand()
{
    mFlyout = nullptr;
    mCamera = nullptr;
    if (mSavedMatrix)
        mSavedMatrix->ReleaseRef();
    mSavedMatrix = nullptr;
    releaseNodes();
    delete mGimbal;
    mGimbal = nullptr;
}

bool OrientModelCommand::sanityCheck() const
{
    MeshGraphicsView* view = meshView();
    G::IViewport* viewport = view ? view->GetViewport() : nullptr;
    return workspace() && viewport && viewport->getScene() && viewport->cameraController();
}

void OrientModelCommand::onStateChanged()
{
    if (G::ZVMRenderNode* model = OrientMainModel(meshView()))
        setPromptToContinue(!model->AllowSetOrientation());
}

bool OrientModelCommand::onExecute(bool)
{
    QWidget* frame = flyout();
    // An Apply that turned the model is a change of the document.
    G::ZVMRenderNode* model = OrientMainModel(meshView());
    if (model && mSavedMatrix && model->WorldMatrix()
        && model->WorldMatrix()->Matrix() != mSavedMatrix->Matrix())
        if (MeshGraphicsScene* scene = meshScene())
            scene->SetIsSceneModified(true);
    if (!frame)
        return true;
    disconnect(frame, SIGNAL(CloseFlyout()), this, SLOT(onCloseFlyout()));
    connect(frame, SIGNAL(CloseFlyout()), this, SLOT(onFinalize()));
    if (auto* panel = qobject_cast<UIF::FlyoutBase*>(frame))
        panel->CloseMe();
    disconnect(frame, SIGNAL(CloseFlyout()), this, SLOT(onFinalize()));
    connect(frame, SIGNAL(CloseFlyout()), this, SLOT(onCloseFlyout()));
    return true;
}

void OrientModelCommand::onCloseFlyout()
{
    onFinalize();
    G::ZVMRenderNode* model = OrientMainModel(meshView());
    if (model && mSavedMatrix)
        model->SetWorldMatrix(mSavedMatrix);
}

void OrientModelCommand::onFlyoutVisible()
{
    G::ZVMRenderNode* model = OrientMainModel(meshView());
    KVX::Objects::SharedMatrix* current = model ? model->WorldMatrix() : nullptr;
    if (!current)
        return;
    current->AddRef();
    if (mSavedMatrix)
        mSavedMatrix->ReleaseRef();
    mSavedMatrix = current;
}

void OrientModelCommand::onSafeBegin()
{
    MeshGraphicsView* view = meshView();
    if (!view)
        return;
    view->setFeatureEnabled(MeshGraphicsView::FeatureSelection | MeshGraphicsView::FeatureMeshActions, false);
    if (!sanityCheck())
        return;
    G::ZVMRenderNode* model = OrientMainModel(view);
    if (model)
        model->SetSurveyPointsStatus(false);
    mCamera = view->GetViewport()->cameraController();
    mOrtho = view->IsOrthoModeOn();
    if (!mOrtho)
        view->ToggleOrthoModeOnOff();
    if (WorkspacePluginEdit* plugin = workspace())
        if (QAction* cameras = UIF::QtViewKit::Instance()->FindAction(plugin->GetWorkspaceWidget(),
                                                                     Texts::CAMERA_POSITION_BUTTON_TEXT))
            if (cameras->isChecked())
                cameras->trigger();
    mPickMode = false;
    if (VK::Orbit* orbit = view->getOrbitTool()) {
        mOrbitMode = int(orbit->OrbitMode());
        orbit->OrbitMode(VK::Orbit::NoOrbit);
    }
    mBrush = view->getBrushSelectionTool();
    if (mBrush) {
        mBrushSelection = mBrush->EnableSelection();
        mBrushShowNormal = mBrush->ShowHitPointNormal();
        mBrushType = int(mBrush->GetBrushType());
        mBrush->EnableSelection(false);
        mBrush->ShowHitPointNormal(true);
        mBrush->SetBrushType(G::EZvmBrushType(0));
    }
    initText();
    initGimbal();
    initUpVector();
    drawUpVector();
    if (mUpVector)
        mUpVector->setVisible(false);
    Fit(view);
    safeConnect(mFlyout, SIGNAL(RotateAlongAxis(int)), this, SLOT(onRotateAlongAxis(int)));
    safeConnect(mFlyout, SIGNAL(ToggleBrush(bool)), this, SLOT(onToggleBrush(bool)));
    safeConnect(mFlyout, SIGNAL(FlyoutVisible()), this, SLOT(onFlyoutVisible()));
    mFlyout->SetOrientationTool();
}

void OrientModelCommand::releaseNodes()
{
    Release(mUpVector);
    Release(mZLabel);
    Release(mXLabel);
}

void OrientModelCommand::onSafeFinalize()
{
    MeshGraphicsView* view = meshView();
    releaseNodes();
    if (mBrush) {
        mBrush->EnableSelection(mBrushSelection);
        mBrush->ShowHitPointNormal(mBrushShowNormal);
        mBrush->SetBrushType(G::EZvmBrushType(mBrushType));
    }
    if (view)
        if (VK::Orbit* orbit = view->getOrbitTool())
            orbit->OrbitMode(VK::Orbit::EOrbitMode(mOrbitMode));
    if (mPickMode && mBrushPushed && view)
        view->popTool();
    mBrushPushed = false;
    delete mGimbal;
    mGimbal = nullptr;
    if (view && mCamera && view->IsOrthoModeOn() != mOrtho)
        view->ToggleOrthoModeOnOff();
    // The view was fitted to the model seen from the front in orthographic projection; the
    // model is framed again as Home frames it.
    if (view && mCamera)
        view->OnHome();
    mCamera = nullptr;
}

void OrientModelCommand::initText()
{
    if (!sanityCheck())
        return;
    MeshGraphicsView* view = meshView();
    G::ZvmScene* scene = view->GetViewport()->getScene();
    QWidget* surface = view->viewport();
    const float w = float(surface ? surface->width() : view->width());
    const float h = float(surface ? surface->height() : view->height());
    const float cx = w * 0.5f, cy = h * 0.5f, r = std::min(w, h) * 0.5f;
    auto make = [&](G::ZvmText2dNode*& node, const wchar_t* text, KVX::vec3<float> position, const QString& colour) {
        auto* label = new G::ZvmText2dNode;
        label->AddRef();
        label->init();
        label->addToScene(scene, G::Widgets);
        Release(node);
        node = label;
        node->setText(text);
        node->setFontSize(16);
        node->setPosition(position);
        node->setColor(ColourOf(colour));
    };
    make(mXLabel, L"X", KVX::vec3<float>(cx + 0.875f * r, cy + 0.01f * r, 0.5f), App::Resource::COL_3DWIDGET_DEFAULT2);
    make(mZLabel, L"Z", KVX::vec3<float>(cx + 0.01f * r, cy - 0.9f * r, 0.5f), App::Resource::COL_3DWIDGET_DEFAULT1);
}

void OrientModelCommand::initGimbal()
{
    MeshGraphicsView* view = meshView();
    G::ZVMRenderNode* model = OrientMainModel(view);
    if (!sanityCheck() || !model)
        return;
    auto* gimbal = new UW::GimbalWidget(view->GetWidget3DEventHandler(), G::GlowWidgets);
    gimbal->init();
    delete mGimbal;
    mGimbal = gimbal;
    const Zenthor::Objects::Box<double> box = model->BoundingBox();
    mGimbal->setScale(float(box.maxX() - box.minX()) / 5.0f);
    mGimbal->setPosition(model->GetCenter());
    mGimbal->setTargetObject(model, G::Models);
    safeConnect(mGimbal, SIGNAL(widgetAxisRotate(float, KVX::Objects::XLine<float>)), this,
                SLOT(onGimbalAxisRotate(float, KVX::Objects::XLine<float>)));
}

void OrientModelCommand::onGimbalAxisRotate(float radians, KVX::Objects::XLine<float> line)
{
    if (G::ZVMRenderNode* model = OrientMainModel(meshView())) {
        model->RotateBy(radians, line);
        drawUpVector();
    }
}

void OrientModelCommand::initUpVector()
{
    if (!sanityCheck())
        return;
    MeshGraphicsView* view = meshView();
    auto* arrow = new UW::ZvmUpVectorNode;
    arrow->AddRef();
    arrow->init();
    arrow->addToScene(view->GetViewport()->getScene(), G::Widgets);
    Release(mUpVector);
    mUpVector = arrow;
    QWidget* surface = view->viewport();
    const float s = float(std::min(surface ? surface->width() : view->width(), surface ? surface->height() : view->height()))
        * 0.125f;
    mUpVector->setConstantScreenSize(s > 1.0f ? int(s) : 1, 1.0f);
    mUpVector->setZDirection(KVX::vec3<float>(0, 0, 1));
}

Vec3 OrientModelCommand::calculateUpVectorPosition()
{
    G::ZVMRenderNode* model = OrientMainModel(meshView());
    if (!model)
        return Vec3();
    const KVX::vec3<float> c = model->GetCenter();
    const Zenthor::Objects::Box<double> box = model->BoundingBox();
    const float d = float(box.maxZ() - box.minZ());
    return Vec3(c.x, c.y, c.z + 1.1f * d / 2.0f);
}

void OrientModelCommand::drawUpVector()
{
    if (!sanityCheck() || !mUpVector)
        return;
    const Vec3 p = calculateUpVectorPosition();
    mUpVector->setPosition(KVX::vec3<float>(p.x, p.y, p.z));
}

void OrientModelCommand::onRotateAlongAxis(int axis)
{
    if (!sanityCheck())
        return;
    G::ZVMRenderNode* model = OrientMainModel(meshView());
    if (!model || axis < 0 || axis > 2)
        return;
    Vec3 direction;
    if (mPickMode && mCamera) {
        const Zenthor::Objects::Vector3<float> camera[] = {mCamera->up(), mCamera->right(), mCamera->direction()};
        direction = camera[axis];
    } else {
        const Vec3 world[] = {Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, 1, 0)};
        direction = world[axis];
    }
    model->RotateBy(kQuarterTurn, KVX::vec3<float>(direction.x, direction.y, direction.z));
    drawUpVector();
    if (MeshGraphicsScene* scene = meshScene())
        scene->update(QRectF());
}

bool OrientModelCommand::turnUp(const Vec3& direction)
{
    G::ZVMRenderNode* model = OrientMainModel(meshView());
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!model || !(length > 0.0f))
        return false;
    const Vec3 unit(direction.x / length, direction.y / length, direction.z / length);
    Vec3 axis;
    const float angle = unit.getSignedAngleTo(Vec3(0, 0, 1), axis);
    model->RotateBy(angle, KVX::vec3<float>(axis.x, axis.y, axis.z));
    return true;
}

void OrientModelCommand::onResetOrientation()
{
    if (!sanityCheck())
        return;
    G::ZVMRenderNode* model = OrientMainModel(meshView());
    if (!model || !model->WorldMatrix())
        return;
    const KVX::Objects::ADevMatrix& m = model->WorldMatrix()->Matrix();
    turnUp(Vec3(m(2, 0), m(2, 1), m(2, 2)));
    if (MeshGraphicsScene* scene = meshScene())
        scene->SetIsSceneModified(true);
    Fit(meshView());
    drawUpVector();
    if (!mPickMode)
        initGimbal();
}

void OrientModelCommand::onToggleBrush(bool pick)
{
    if (pick == mPickMode)
        return;
    mPickMode = pick;
    MeshGraphicsView* view = meshView();
    if (!view)
        return;
    VK::Orbit* orbit = view->getOrbitTool();
    if (pick) {
        if (orbit)
            orbit->OrbitMode(VK::Orbit::EOrbitMode(mOrbitMode));
        if (mGimbal) {
            mGimbal->setVisible(false);
            mGimbal->setInteractive(false);
        }
        initUpVector();
        drawUpVector();
        if (mZLabel)
            mZLabel->setVisible(false);
        if (mXLabel)
            mXLabel->setVisible(false);
        if (mBrush) {
            mBrush->Resume();
            mBrush->ShowHitPointNormal(true);
            mBrushPushed = view->pushTool(mBrush);
        }
        if (view->IsOrthoModeOn())
            view->ToggleOrthoModeOnOff();
        return;
    }
    if (orbit)
        orbit->OrbitMode(VK::Orbit::NoOrbit);
    if (mGimbal) {
        mGimbal->setVisible(true);
        mGimbal->setInteractive(true);
        if (G::ZVMRenderNode* model = OrientMainModel(view))
            mGimbal->setPosition(model->GetCenter());
    }
    if (mUpVector)
        mUpVector->setVisible(false);
    initText();
    if (mBrush) {
        mBrush->ShowHitPointNormal(false);
        mBrush->Suspend();
        if (mBrushPushed)
            view->popTool();
        mBrushPushed = false;
        view->OnNoSelectionTriggered(true);
    }
    if (!view->IsOrthoModeOn())
        view->ToggleOrthoModeOnOff();
    Fit(view);
}

bool OrientModelCommand::mouseReleaseEvent(QMouseEvent* event)
{
    if (!event || !sanityCheck() || !mPickMode || !mBrush || !(event->button() & mBrush->GetActivateButton()))
        return false;
    QVector3D point, normal;
    if (!mBrush->GetLastHitPoint(point, normal, true))
        return true;
    turnUp(Vec3(normal.x(), normal.y(), normal.z()));
    drawUpVector();
    return true;
}

bool OrientModelCommand::keyPressEvent(QKeyEvent* event)
{
    if (!event || !sanityCheck() || event->key() != Qt::Key_O)
        return EditFlyoutCommand::keyPressEvent(event);
    meshView()->ToggleOrthoGridOnOff();
    return true;
}

// The plug-in builds the command with its other commands, once its canvas exists.
namespace {

const bool kOrientModelRegistered =
    WorkspacePluginEdit::RegisterCommand<OrientModelCommand>(WorkspacePluginEdit::SlotOrientModel);

} // namespace

} // namespace Quarvel::Veskaro::EditWorkspace
