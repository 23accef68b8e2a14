// Graphics headers (TBB) before Qt's.
#include "graphics/system/ConfigController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/tools/IBrushOperationTool.h"
#include "graphics/tools/ToolsController.h"

#include "sculptcommand.h"

#include "workspacepluginedit.h"

#include "app/libbasicutil/Conversion.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/arrowedwindow.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiframe/tooltipobject.h"
#include "app/libuiframe/widgetposcalculator.h"
#include "app/libuiresources/SharedResources.h"
#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/ringmenuitem.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <utility>

// The brush form: Sculpt and Smooth tabs, strength, tip, direction, size, Commit and Discard.
class Ui_BrushOpsFlyout
{
public:
    QGridLayout* gridLayout_2 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* sculpt_tab = nullptr;
    QWidget* smooth_tab = nullptr;
    QGridLayout* strength = nullptr;
    QLabel* label_3 = nullptr;
    QSlider* strengthslider_sculpt = nullptr;
    QCheckBox* sculpt2X = nullptr;
    QLabel* lblStamp = nullptr;
    QComboBox* cbStamp = nullptr;
    QLabel* label = nullptr;
    QComboBox* direction_combobox = nullptr;
    QGridLayout* strength_2 = nullptr;
    QLabel* label_6 = nullptr;
    QSlider* strengthslider_smooth = nullptr;
    QCheckBox* smooth2X = nullptr;
    QGridLayout* size = nullptr;
    QLabel* label_4 = nullptr;
    QPushButton* btnSizeIncrease = nullptr;
    QPushButton* btnSizeDecrease = nullptr;
    QFrame* line = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* apply_button = nullptr;

    static QSlider* StrengthSlider(QWidget* parent, const char* name)
    {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setObjectName(QString::fromLatin1(name));
        slider->setRange(0, 10);
        slider->setValue(5);
        slider->setSingleStep(1);
        slider->setPageStep(2);
        return slider;
    }

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("BrushOpsFlyout"));
        form->setWindowTitle(QStringLiteral("BrushOpsFlyout"));
        form->setMinimumWidth(255);
        form->setStyleSheet(QStringLiteral(
            "QTabBar { font: 12px \"Arial\"; }\n"
            "QTabBar::tab { height: 24px; background: rgba(200, 200, 200, 255); color: rgb(33, 33, 33); }\n"
            "QTabBar::tab:hover { background: rgb(102, 174, 195); }\n"
            "QTabBar::tab:selected { background: rgb(81, 138, 155); color: white; }\n"
            "QTabWidget::pane { background: rgb(240, 240, 240); }\n"
            "QPushButton#apply_button, QPushButton#cancel_button { font: 14px \"Arial\"; color: white;"
            " background-color: rgb(102, 174, 195); }\n"
            "QPushButton#apply_button:hover, QPushButton#cancel_button:hover { background-color: rgb(81, 138, 155); }\n"
            "QPushButton#apply_button:disabled, QPushButton#cancel_button:disabled { color: rgb(192, 192, 192);"
            " background-color: rgb(240, 240, 240); }\n"
            "QPushButton#btnSizeIncrease, QPushButton#btnSizeDecrease { font: 24px \"Arial\"; color: grey; }\n"
            "QPushButton#btnSizeIncrease:hover, QPushButton#btnSizeDecrease:hover { color: white;"
            " background-color: rgb(128, 128, 128); }"));
        gridLayout_2 = new QGridLayout(form);
        gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
        gridLayout_2->setSpacing(0);
        gridLayout_2->setContentsMargins(3, 2, 3, 3);
        verticalLayout = new QVBoxLayout;
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);

        tabWidget = new QTabWidget(form);
        tabWidget->setObjectName(QStringLiteral("tabWidget"));
        tabWidget->setMaximumHeight(150);
        tabWidget->setTabShape(QTabWidget::Triangular);
        sculpt_tab = new QWidget;
        sculpt_tab->setObjectName(QStringLiteral("sculpt_tab"));
        strength = new QGridLayout(sculpt_tab);
        strength->setObjectName(QStringLiteral("strength"));
        strength->setHorizontalSpacing(6);
        strength->setVerticalSpacing(10);
        strength->setContentsMargins(3, 10, 3, 5);
        label_3 = new QLabel(QStringLiteral("Strength:"), sculpt_tab);
        label_3->setObjectName(QStringLiteral("label_3"));
        strengthslider_sculpt = StrengthSlider(sculpt_tab, "strengthslider_sculpt");
        strengthslider_sculpt->setMinimumWidth(120);
        sculpt2X = new QCheckBox(QStringLiteral("2X"), sculpt_tab);
        sculpt2X->setObjectName(QStringLiteral("sculpt2X"));
        strength->addWidget(label_3, 0, 0);
        strength->addWidget(strengthslider_sculpt, 0, 1);
        strength->addWidget(sculpt2X, 0, 2);
        lblStamp = new QLabel(QStringLiteral("Brush tip:"), sculpt_tab);
        lblStamp->setObjectName(QStringLiteral("lblStamp"));
        cbStamp = new QComboBox(sculpt_tab);
        cbStamp->setObjectName(QStringLiteral("cbStamp"));
        cbStamp->setMaxCount(2);
        cbStamp->setMaxVisibleItems(2);
        strength->addWidget(lblStamp, 1, 0);
        strength->addWidget(cbStamp, 1, 1, 1, 2);
        label = new QLabel(QStringLiteral("Direction:"), sculpt_tab);
        label->setObjectName(QStringLiteral("label"));
        direction_combobox = new QComboBox(sculpt_tab);
        direction_combobox->setObjectName(QStringLiteral("direction_combobox"));
        direction_combobox->setMaxCount(2);
        direction_combobox->addItem(QStringLiteral("Pull"));
        direction_combobox->addItem(QStringLiteral("Push"));
        strength->addWidget(label, 2, 0);
        strength->addWidget(direction_combobox, 2, 1, 1, 2);
        tabWidget->addTab(sculpt_tab, QStringLiteral("Sculpt"));

        smooth_tab = new QWidget;
        smooth_tab->setObjectName(QStringLiteral("smooth_tab"));
        strength_2 = new QGridLayout(smooth_tab);
        strength_2->setObjectName(QStringLiteral("strength_2"));
        strength_2->setContentsMargins(3, 10, 3, 5);
        label_6 = new QLabel(QStringLiteral("Strength:"), smooth_tab);
        label_6->setObjectName(QStringLiteral("label_6"));
        strengthslider_smooth = StrengthSlider(smooth_tab, "strengthslider_smooth");
        strengthslider_smooth->setTickPosition(QSlider::NoTicks);
        smooth2X = new QCheckBox(QStringLiteral("2X"), smooth_tab);
        smooth2X->setObjectName(QStringLiteral("smooth2X"));
        strength_2->addWidget(label_6, 0, 0);
        strength_2->addWidget(strengthslider_smooth, 0, 1);
        strength_2->addWidget(smooth2X, 0, 2);
        tabWidget->addTab(smooth_tab, QStringLiteral("Smooth"));
        verticalLayout->addWidget(tabWidget);
        verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));

        size = new QGridLayout;
        size->setObjectName(QStringLiteral("size"));
        label_4 = new QLabel(QStringLiteral("Brush size:"), form);
        label_4->setObjectName(QStringLiteral("label_4"));
        btnSizeIncrease = new QPushButton(QStringLiteral("+"), form);
        btnSizeIncrease->setObjectName(QStringLiteral("btnSizeIncrease"));
        btnSizeIncrease->setFlat(true);
        btnSizeIncrease->setFixedSize(30, 30);
        btnSizeDecrease = new QPushButton(QStringLiteral("-"), form);
        btnSizeDecrease->setObjectName(QStringLiteral("btnSizeDecrease"));
        btnSizeDecrease->setFlat(true);
        btnSizeDecrease->setFixedSize(30, 30);
        size->addWidget(label_4, 0, 0);
        size->addWidget(btnSizeIncrease, 0, 1);
        size->addWidget(btnSizeDecrease, 0, 2);
        verticalLayout->addLayout(size);
        verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
        line = new QFrame(form);
        line->setObjectName(QStringLiteral("line"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        verticalLayout->addWidget(line);
        verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
        horizontalLayout_2 = new QHBoxLayout;
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        cancel_button = new QPushButton(QIcon(QStringLiteral(":/images/issue_ignore.png")), QStringLiteral("Discard"), form);
        cancel_button->setObjectName(QStringLiteral("cancel_button"));
        cancel_button->setFlat(true);
        cancel_button->setEnabled(false);
        apply_button = new QPushButton(QIcon(QStringLiteral(":/images/issue_fix.png")), QStringLiteral("Commit"), form);
        apply_button->setObjectName(QStringLiteral("apply_button"));
        apply_button->setFlat(true);
        apply_button->setEnabled(false);
        horizontalLayout_2->addWidget(cancel_button);
        horizontalLayout_2->addWidget(apply_button);
        verticalLayout->addLayout(horizontalLayout_2);
        gridLayout_2->addLayout(verticalLayout, 0, 0);
        QMetaObject::connectSlotsByName(form);
    }
};

namespace Quarvel::Veskaro::EditWorkspace {

namespace App = Quarvel::Halvestra::Tarnquist::Application;
namespace UIF = Quarvel::Halvestra::UI;
namespace G = Zenthor::Graphics;
namespace Texts = App::Resource::String;

const char* const BRUSH_TYPE_PROP = "brush_type_prop";
const char* const BRUSH_ITERATIONS_PROP = "brush_iterations_prop";

int SculptCommand::StrokeInterval = 300;

namespace {

G::IToolsControllerTools* ToolsOf(MeshGraphicsView* view)
{
    return view ? view->ToolsController() : nullptr;
}

void AddShadow(QWidget* widget)
{
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(7);
    shadow->setOffset(0, 0);
    widget->setGraphicsEffect(shadow);
}

} // namespace

// -------------------------------------------------------------------------------- BrushOpsFlyout

BrushOpsFlyout::BrushOpsFlyout(MeshGraphicsView& view, QWidget* hud, QWidget* parent)
    : QWidget(parent), ui(new Ui_BrushOpsFlyout), mView(view), mHud(hud)
{
    ui->setupUi(this);
    AddShadow(ui->cancel_button);
    AddShadow(ui->apply_button);
    ui->sculpt_tab->setProperty(BRUSH_TYPE_PROP, int(G::BrushUVDraw));
    ui->sculpt_tab->setProperty(BRUSH_ITERATIONS_PROP, 1);
    ui->smooth_tab->setProperty(BRUSH_TYPE_PROP, int(G::BrushUVSmooth));
    ui->smooth_tab->setProperty(BRUSH_ITERATIONS_PROP, 20);
    ui->cbStamp->clear();
    ui->cbStamp->addItem(QStringLiteral("Flat"), int(G::StampUVConstant));
    ui->cbStamp->addItem(QStringLiteral("Rounded"), int(G::StampUVBubble));
    ui->cbStamp->setCurrentIndex(1);
    ui->tabWidget->setCurrentIndex(SCULPTTAB_INDEX);
    connect(ui->btnSizeIncrease, SIGNAL(clicked(bool)), this, SLOT(OnSizeIncrease()));
    connect(ui->btnSizeDecrease, SIGNAL(clicked(bool)), this, SLOT(OnSizeDecrease()));
    connect(ui->cbStamp, SIGNAL(currentIndexChanged(int)), this, SLOT(OnStampChanged(int)));
    connect(ui->direction_combobox, SIGNAL(currentIndexChanged(int)), this,
            SLOT(OnDirectionComboboxCurrentIndexChanged(int)));
    InitializeTooltips();
}

BrushOpsFlyout::~BrushOpsFlyout()
{
    delete ui;
}

void BrushOpsFlyout::InitializeTooltips()
{
    const std::pair<QPushButton*, const char*> buttons[] = {{ui->btnSizeIncrease, "]"}, {ui->btnSizeDecrease, "["}};
    int index = 0;
    for (const auto& button : buttons) {
        auto* tip = new UIF::TooltipObject(QStringLiteral("SliceFlyout"), mHud, this);
        tip->AttachTo(button.first);
        if (UIF::ArrowedWindow* window = tip->GetArrowedWindow()) {
            window->SetBorder(QColor(64, 64, 64, 150), 1, Qt::SolidLine, Qt::BevelJoin);
            window->SetArrow(UIF::EArrowPosition(1), 10, false, 0, 90, true, 0);
        }
        if (UIF::WidgetPosCalculator* position = tip->GetPosCalculator())
            position->SetDirection(UIF::EDirection(3));
        tip->SetTooltipControl(
            App::ViewKit::RingMenuItem::CreateTooltipControl(
                tr("Shortcut: Shift + Mouse Wheel or %1").arg(QString::fromLatin1(button.second))),
            true, mHud);
        tip->SetUseCustomTooltipSettings(true);
        tip->SetCustomTooltipShowUpTime(0);
        tip->SetCustomTooltipDismissTime(0);
        mTooltips[index++] = tip;
    }
}

void BrushOpsFlyout::EnableApplyAndDiscardButtons(bool enabled)
{
    ui->apply_button->setEnabled(enabled);
    ui->cancel_button->setEnabled(enabled);
}

QSlider* BrushOpsFlyout::GetStrengthSlider(int tab) const
{
    if (tab == SCULPTTAB_INDEX)
        return ui->strengthslider_sculpt;
    if (tab == SMOOTHTAB_INDEX)
        return ui->strengthslider_smooth;
    return nullptr;
}

float BrushOpsFlyout::GetStrengthValue(QSlider* slider) const
{
    const int tab = ui->tabWidget->currentIndex();
    if (!slider || slider != GetStrengthSlider(tab))
        return 0.0f;
    const int maximum = slider->maximum();
    if (maximum == 0)
        return 0.0f;
    const int value = slider->value() == 0 ? 1 : slider->value();
    const float factor = tab == SCULPTTAB_INDEX ? SCULPTSTRENGTHFACTOR : 1.0f;
    float strength = float(value) / float(maximum) * factor;
    const QCheckBox* twice = tab == SCULPTTAB_INDEX ? ui->sculpt2X : ui->smooth2X;
    if (twice->isChecked())
        strength *= float(EXTRA_STRENGTH_MULTIPLIER);
    return strength;
}

int BrushOpsFlyout::GetStrengthSliderValue(double strength) const
{
    const int tab = ui->tabWidget->currentIndex();
    const double scale = tab == SCULPTTAB_INDEX ? 1.0 / double(SCULPTSTRENGTHFACTOR) : 1.0;
    const int value = int(strength * scale);
    QSlider* slider = GetStrengthSlider(tab);
    if (value == 0)
        return slider ? slider->maximum() / 2 : 0;
    return value;
}

void BrushOpsFlyout::OnSizeIncrease()
{
    if (mTool)
        mTool->SetBrushSize(mTool->GetBrushSize() + 0.05f);
}

void BrushOpsFlyout::OnSizeDecrease()
{
    if (mTool)
        mTool->SetBrushSize(mTool->GetBrushSize() - 0.05f);
}

void BrushOpsFlyout::OnStampChanged(int index)
{
    auto* uv = dynamic_cast<G::IBrushOperationToolUV*>(mTool);
    if (!uv || index < 0 || index >= ui->cbStamp->count())
        return;
    uv->SetStampUV(G::EStampUV(ui->cbStamp->itemData(index, Qt::UserRole).toInt()));
}

void BrushOpsFlyout::OnDirectionComboboxCurrentIndexChanged(int index)
{
    if (mTool)
        mTool->SetInvert(index == 1);
}

void BrushOpsFlyout::OnStrengthSliderValueChanged(int)
{
    if (mTool)
        mTool->SetBrushStrength(GetStrengthValue(GetStrengthSlider(ui->tabWidget->currentIndex())));
}

void BrushOpsFlyout::on_tabWidget_currentChanged(int)
{
    if (!mTool)
        return;
    QWidget* page = ui->tabWidget->currentWidget();
    if (auto* uv = dynamic_cast<G::IBrushOperationToolUV*>(mTool); uv && page)
        uv->SetBrushTypeUV(G::EBrushTypeUV(page->property(BRUSH_TYPE_PROP).toInt()));
    if (page)
        mTool->SetIterations(page->property(BRUSH_ITERATIONS_PROP).toInt());
    OnStrengthSliderValueChanged(0);
    mTool->SetInvert(ui->direction_combobox->currentIndex() == 1);
}

void BrushOpsFlyout::on_strengthslider_sculpt_valueChanged(int value)
{
    OnStrengthSliderValueChanged(value);
}

void BrushOpsFlyout::on_strengthslider_smooth_valueChanged(int value)
{
    OnStrengthSliderValueChanged(value);
}

void BrushOpsFlyout::on_sculpt2X_clicked(bool)
{
    OnStrengthSliderValueChanged(0);
}

void BrushOpsFlyout::on_smooth2X_clicked(bool)
{
    OnStrengthSliderValueChanged(0);
}

void BrushOpsFlyout::on_apply_button_clicked()
{
    EnableApplyAndDiscardButtons(false);
    if (!mTool)
        return;
    // The strokes become one undo step of the document, as every canvas operation does.
    mView.BeginToolCommit();
    mView.EndToolCommit(mTool->AcceptChanges());
}

void BrushOpsFlyout::on_cancel_button_clicked()
{
    EnableApplyAndDiscardButtons(false);
    if (mTool)
        mTool->DiscardChanges();
}

void BrushOpsFlyout::showEvent(QShowEvent* event)
{
    if (mTool) {
        on_tabWidget_currentChanged(ui->tabWidget->currentIndex());
        if (!mStrengthInitialized) {
            if (QSlider* slider = GetStrengthSlider(ui->tabWidget->currentIndex())) {
                const QSignalBlocker blocker(slider);
                slider->setValue(GetStrengthSliderValue(mTool->GetBrushStrength()));
            }
            OnStrengthSliderValueChanged(0);
            mStrengthInitialized = true;
        }
        OnStampChanged(ui->cbStamp->currentIndex());
    }
    QWidget::showEvent(event);
}

void BrushOpsFlyout::hideEvent(QHideEvent* event)
{
    mTool = nullptr;
    QWidget::hideEvent(event);
}

// --------------------------------------------------------------------------------- SculptCommand

SculptCommand::SculptCommand(WorkspacePluginEdit* plugin)
    : SculptCommand(new BrushOpsFlyout(*plugin->GetMeshView(), plugin->GetHudWidget(), plugin->GetWorkspaceWidget()),
                    plugin)
{
}

SculptCommand::SculptCommand(BrushOpsFlyout* content, WorkspacePluginEdit* plugin)
    : EditFlyoutCommand(UIF::QtViewKit::Instance()->CreateFlyout(Texts::MESH_BRUSHOPS_WIDGET_TITLE, content, nullptr,
                                                                 true, false, false, false,
                                                                 plugin->GetWorkspaceWidget()),
                        plugin, false),
      mFlyout(content)
{
    mTimer.setInterval(StrokeInterval);
    mTimer.setSingleShot(false);
    DescribeCommand(*this, QStringLiteral("sculpt tool"), QStringLiteral("ap_sculpt"), Texts::MESH_BRUSHOPS_BUTTON_TEXT, Texts::MESH_BRUSHOPS_TOOLTIP);
}

SculptCommand::~SculptCommand()
{
    mTimer.stop();
    if (mTool) {
        mTool->EndOperation();
        if (G::IToolsControllerTools* tools = ToolsOf(meshView()))
            tools->DeleteTool(mTool);
        mTool = nullptr;
    }
}

bool SculptCommand::onExecute(bool)
{
    mApplied = true;
    return true;
}

void SculptCommand::onSafeBegin()
{
    MeshGraphicsView* view = meshView();
    if (!view)
        return;
    view->setFeatureEnabled(MeshGraphicsView::FeatureSelection | MeshGraphicsView::FeatureMeshActions
                                | MeshGraphicsView::FeatureUndoRedo,
                            false);
    mRenderMode = quint16(view->GetRenderMode());
    view->SetRenderMode(MeshGraphicsView::RenderSolidWireframe);
    G::IViewport* viewport = view->GetViewport();
    if (viewport && viewport->selectionManager() && viewport->selectionManager()->HasIsolation())
        viewport->selectionManager()->RestoreAll();
    if (G::TGSController* tgs = GetTGSCtrl(nullptr))
        if (G::IConfigController* config = tgs->configController()) {
            config->BrushWidgetColor(App::Utilities::Conversion::ToColor4(
                App::Resource::Styles::ColorFromString(App::Resource::COL_3DWIDGET_BLUE)));
            config->BrushWidgetLineWidth(2.0);
        }
    mApplied = false;
    releaseTool();
    G::IToolsControllerTools* tools = ToolsOf(view);
    mTool = tools && viewport ? tools->GetSurfaceBrush(viewport) : nullptr;
    if (mTool)
        mTool->StartOperation();
    mFlyout->SetTool(mTool);
    mTimer.setInterval(StrokeInterval);
    safeConnect(&mTimer, SIGNAL(timeout()), this, SLOT(onStrokeTimerTimeout()));
}

void SculptCommand::releaseTool()
{
    mTimer.stop();
    if (!mTool)
        return;
    if (!mApplied)
        mTool->DiscardChanges();
    mTool->EndOperation();
    if (G::IToolsControllerTools* tools = ToolsOf(meshView()))
        tools->DeleteTool(mTool);
    mTool = nullptr;
}

void SculptCommand::onSafeFinalize()
{
    releaseTool();
    mFlyout->SetTool(nullptr);
    mApplied = false;
    if (MeshGraphicsView* view = meshView())
        view->SetRenderMode(MeshGraphicsView::RenderMode(mRenderMode));
}

void SculptCommand::doStroke(float x, float y)
{
    mLastPosition = QPoint(int(x), int(y));
    mTimer.stop();
    mTool->Stroke(x, y);
    if (MeshGraphicsScene* scene = meshScene())
        scene->update(QRectF());
    mRepeats = 0;
    mTimer.start();
}

void SculptCommand::resizeBrush(float x, float y, bool grow)
{
    if (!mTool)
        return;
    mTool->SetBrushSize(mTool->GetBrushSize() * (grow ? 1.1f : 0.9f));
    mTool->Hover(x, y);
}

bool SculptCommand::mousePressEvent(QMouseEvent* event)
{
    if (!mTool || !event || !(event->buttons() & Qt::LeftButton))
        return false;
    const float x = float(event->pos().x()), y = float(event->pos().y());
    mLastPosition = event->pos();
    mTool->StartStroke(x, y);
    doStroke(x, y);
    return true;
}

bool SculptCommand::mouseMoveEvent(QMouseEvent* event)
{
    if (!mTool || !event)
        return false;
    const float x = float(event->pos().x()), y = float(event->pos().y());
    mTool->Hover(x, y);
    if (!(event->buttons() & Qt::LeftButton))
        return false;
    doStroke(x, y);
    return true;
}

bool SculptCommand::mouseReleaseEvent(QMouseEvent* event)
{
    if (!mTool || !event || event->button() != Qt::LeftButton)
        return false;
    mTimer.stop();
    mTool->EndStroke(float(event->pos().x()), float(event->pos().y()));
    mFlyout->EnableApplyAndDiscardButtons(true);
    return true;
}

bool SculptCommand::wheelEvent(QWheelEvent* event)
{
    if (!event || !(event->modifiers() & Qt::ShiftModifier) || (event->angleDelta().y() == 0 && event->angleDelta().x() != 0))
        return false;
    resizeBrush(float(event->position().x()), float(event->position().y()), event->angleDelta().y() > 0);
    return true;
}

bool SculptCommand::keyPressEvent(QKeyEvent* event)
{
    if (!event || (event->key() != Qt::Key_BracketRight && event->key() != Qt::Key_BracketLeft))
        return EditFlyoutCommand::keyPressEvent(event);
    QPoint position;
    if (MeshGraphicsView* view = meshView())
        position = view->mapFromGlobal(QCursor::pos());
    resizeBrush(float(position.x()), float(position.y()), event->key() == Qt::Key_BracketRight);
    return true;
}

void SculptCommand::onStrokeTimerTimeout()
{
    if (mTool) {
        mTool->Stroke(float(mLastPosition.x()), float(mLastPosition.y()));
        if (MeshGraphicsScene* scene = meshScene())
            scene->update(QRectF());
    }
    if (mRepeats++ >= 4)
        mTimer.stop();
}

// The plug-in builds the command with its other commands, once its canvas exists.
namespace {

const bool kSculptRegistered =
    WorkspacePluginEdit::RegisterCommand<SculptCommand>(WorkspacePluginEdit::SlotSculpt);

} // namespace

} // namespace Quarvel::Veskaro::EditWorkspace
