// Graphics headers (TBB) before Qt's.
#include "graphics/objects/ZvmGeometryNode.h"
#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/IBrushOperationTool.h"
#include "graphics/tools/ToolsController.h"

#include "testingcommand.h"
#include "workspacepluginedit.h"

#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/taskdialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace Quarvel::Veskaro::EditWorkspace {

namespace G = Zenthor::Graphics;
using KVX::Objects::AutoPtr;

namespace {

TestingCommand::OpenFileChooser& TestingChooser()
{
    static TestingCommand::OpenFileChooser chooser;
    return chooser;
}

G::TGSController* Tgs()
{
    return GetTGSCtrl(nullptr);
}

G::IToolsControllerTools* Tools()
{
    G::TGSController* tgs = Tgs();
    return tgs ? dynamic_cast<G::IToolsControllerTools*>(tgs->toolsController()) : nullptr;
}

G::IConfigController* GraphicsConfig()
{
    G::TGSController* tgs = Tgs();
    return tgs ? tgs->configController() : nullptr;
}


} // namespace

struct TestingCommand::CubeState {
    AutoPtr<G::ZvmMeshNode> node;
    float x = 0, y = 0, z = 0;
    ~CubeState()
    {
        if (node)
            node->removeFromScene();
    }
};

BrushToolInputHandler::BrushToolInputHandler(G::IBrushOperationTool* tool) : mTool(tool) {}

BrushToolInputHandler::~BrushToolInputHandler()
{
    if (mTool)
        if (G::IToolsControllerTools* tools = Tools())
            tools->DeleteTool(mTool);
    mTool = nullptr;
}

bool BrushToolInputHandler::mousePressEvent(QMouseEvent* event)
{
    if (!mTool || !(event->buttons() & Qt::LeftButton))
        return false;
    mTool->StartStroke(float(event->pos().x()), float(event->pos().y()));
    return true;
}

bool BrushToolInputHandler::mouseReleaseEvent(QMouseEvent* event)
{
    if (!mTool)
        return false;
    const float x = float(event->pos().x()), y = float(event->pos().y());
    mTool->SetInvert(event->modifiers() & Qt::ShiftModifier);
    mTool->Stroke(x, y);
    mTool->EndStroke(x, y);
    return false;
}

bool BrushToolInputHandler::mouseMoveEvent(QMouseEvent* event)
{
    if (!mTool)
        return false;
    const float x = float(event->pos().x()), y = float(event->pos().y());
    if (event->buttons() == Qt::NoButton)
        mTool->Hover(x, y);
    if (!(event->buttons() & Qt::LeftButton))
        return false;
    mTool->SetInvert(event->modifiers() & Qt::ShiftModifier);
    mTool->Stroke(x, y);
    return true;
}

bool BrushToolInputHandler::wheelEvent(QWheelEvent* event)
{
    if (!mTool || !(event->modifiers() & Qt::ShiftModifier))
        return false;
    mTool->SetBrushSize(mTool->GetBrushSize() + (event->angleDelta().y() > 0 ? 1 : -1));
    mTool->Hover(float(event->position().x()), float(event->position().y()));
    return true;
}

// The panel.

TestingCommand::PanelWidget::PanelWidget(WorkspacePluginEdit* workspace) : workspace(workspace)
{
    InitUI();
}

const QString& TestingCommand::PanelWidget::GetWidgetStyleSheet()
{
    static const QString sheet = QStringLiteral(
        "QLabel { font: 14px \"Arial\"; }\n"
        "QLineEdit, QCheckBox { font: 12px \"Arial\"; }\n"
        "QPushButton { height: 30px; background-color: rgb(102, 174, 195); border: none; }\n"
        "QPushButton:hover { background-color: rgb(81, 138, 155); color: white; }\n"
        "QPushButton:disabled { background-color: transparent; color: gray; }\n"
        "QWidget:disabled { color: gray; background-color: rgb(240, 240, 240); }\n"
        "QMenu, QComboBox, QToolButton { background-color: white; selection-background-color: rgb(102, 174, 195); }\n");
    return sheet;
}

const QString& TestingCommand::PanelWidget::GetTabWidgetStyleSheet()
{
    static const QString sheet = QStringLiteral(
        "QTabWidget, QTabBar { font: 12px \"Arial\"; }\n"
        "QTabBar::tab { height: 24px; background-color: rgba(200, 200, 200, 255); }\n"
        "QTabBar::tab:hover { background-color: rgb(102, 174, 195); }\n"
        "QTabBar::tab:selected { color: white; background-color: rgb(81, 138, 155); }\n"
        "QTabWidget::pane { padding: 7px 7px 3px 5px; }\n");
    return sheet;
}

void TestingCommand::PanelWidget::InitUI()
{
    setStyleSheet(GetWidgetStyleSheet());
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    tabs->setStyleSheet(GetTabWidgetStyleSheet());

    auto* settings = new QWidget;
    settings->setStyleSheet(GetWidgetStyleSheet());
    auto* settingsLayout = new QVBoxLayout(settings);
    loadTexture = new QCheckBox(QStringLiteral("Load Texture"), this);
    prebuildRoi = new QCheckBox(QStringLiteral("Always build ROI for whole model"), this);
    monitorBorderChanges = new QCheckBox(QStringLiteral("Monitor border changes"), this);
    brushUseRings = new QCheckBox(QStringLiteral("Use rings for Brush"), this);
    for (QCheckBox* box : {loadTexture, prebuildRoi, monitorBorderChanges, brushUseRings})
        settingsLayout->addWidget(box);
    settingsLayout->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    tabs->addTab(settings, QStringLiteral("Settings"));

    auto* border = new QWidget;
    border->setStyleSheet(GetWidgetStyleSheet());
    auto* borderLayout = new QVBoxLayout(border);
    buildBorderInfo = new QPushButton(QStringLiteral("Build Border Info"), this);
    selectEdgeLoop = new QPushButton(QStringLiteral("Select Edge Loop"), this);
    nodeInspector = new QPushButton(QStringLiteral("Node Inspector"), this);
    optimizeModel = new QPushButton(QStringLiteral("Optimize Model"), this);
    for (QPushButton* button : {buildBorderInfo, selectEdgeLoop, nodeInspector, optimizeModel})
        borderLayout->addWidget(button);
    tabs->addTab(border, QStringLiteral("Border Manager"));

    auto* geometry = new QWidget;
    geometry->setStyleSheet(GetWidgetStyleSheet());
    auto* geometryLayout = new QVBoxLayout(geometry);
    cube = new QPushButton(QStringLiteral("Cube"), this);
    fromFile = new QPushButton(QStringLiteral("From File"), this);
    geometryLayout->addWidget(cube);
    geometryLayout->addWidget(fromFile);
    tabs->addTab(geometry, QStringLiteral("Generate Geometry"));

    auto* performance = new QWidget;
    performance->setStyleSheet(GetWidgetStyleSheet());
    auto* performanceLayout = new QVBoxLayout(performance);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Frames Per Loop:"), performance));
    frames = new QLineEdit(QStringLiteral("360"), this);
    frames->setValidator(new QIntValidator(1, 99999, frames));
    row->addWidget(frames);
    performanceLayout->addLayout(row);
    benchmark = new QPushButton(QStringLiteral("Benchmark"), this);
    performanceLayout->addWidget(benchmark);
    tabs->addTab(performance, QStringLiteral("Performance Test"));

    layout->addWidget(tabs);
    auto* line = new QLabel(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(5);
    line->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(line);
    status = new QLabel(this);
    status->setFocusPolicy(Qt::NoFocus);
    status->setStyleSheet(QStringLiteral("QLabel{font: 12px 'Lucida Console';}"));
    layout->addWidget(status);
}

void TestingCommand::PanelWidget::updateStatus()
{
    G::IConfigController* config = GraphicsConfig();
    if (!config)
        return;
    loadTexture->setChecked(config->ShouldLoadTexture());
    prebuildRoi->setChecked(config->PrebuildROI());
    monitorBorderChanges->setChecked(config->MonitorBorderInfoChanges());
    brushUseRings->setChecked(config->BrushUseRings());
}

// The command.

#ifdef MW_TEST_AIDS
void TestingCommand::SetOpenFileChooser(OpenFileChooser chooser)
{
    TestingChooser() = std::move(chooser);
}
#endif

namespace {

QWidget* MakeFlyout(TestingCommand::PanelWidget* panel, WorkspacePluginEdit* workspace)
{
    const bool reset = workspace && workspace->GetWorkspaceWidget();
    return Quarvel::Halvestra::UI::QtViewKit::Instance()->CreateFlyout(QStringLiteral("Testing Commands"), panel,
                                                                      nullptr, true, false, false, reset, nullptr);
}

} // namespace

TestingCommand::TestingCommand(WorkspacePluginEdit* workspace) : TestingCommand(new PanelWidget(workspace), workspace) {}

TestingCommand::TestingCommand(PanelWidget* panel, WorkspacePluginEdit* workspace)
    : EditFlyoutCommand(MakeFlyout(panel, workspace), workspace, false), mPanel(panel), mCube(new CubeState)
{
    mFlyoutGuard = simpleFlyout();
    setObjectName(QStringLiteral("Test Command Panel"));
    action()->setObjectName(QStringLiteral("Test Command Panel"));
    action()->setIcon(Quarvel::Halvestra::UI::QtViewKit::Instance()->CreateIcon(QString()));
    action()->setText(QStringLiteral("T"));
    action()->setToolTip(QStringLiteral("Test Command Panel"));
    action()->setCheckable(false);
}

TestingCommand::~TestingCommand()
{
    mInputHandler.reset();
    mCube.reset();
    if (mFlyoutGuard && !mFlyoutGuard->parent())
        delete mFlyoutGuard.data();
}

G::ZvmMeshNode* TestingCommand::extraNode() const
{
    return mCube ? mCube->node.get() : nullptr;
}

void TestingCommand::setStatus(const QString& text)
{
    if (mPanel)
        mPanel->status->setText(text);
}

void TestingCommand::connectClickSignal(QObject* control, std::function<void()> handler)
{
    safeConnect(control, SIGNAL(clicked()), this, SLOT(onClicked()));
    mClickHandlers[control] = std::move(handler);
}

void TestingCommand::connectToggleSignal(QObject* control, std::function<void(bool)> handler)
{
    safeConnect(control, SIGNAL(toggled(bool)), this, SLOT(ontoggled(bool)));
    mToggleHandlers[control] = std::move(handler);
}

void TestingCommand::onClicked()
{
    QObject* control = sender();
    if (!control) {
        setStatus(QStringLiteral("invalid sender"));
        return;
    }
    const std::function<void()> handler = mClickHandlers[control];
    if (!handler) {
        setStatus(QStringLiteral("invalid handler"));
        return;
    }
    handler();
}

void TestingCommand::ontoggled(bool on)
{
    QObject* control = sender();
    if (!control) {
        setStatus(QStringLiteral("invalid sender"));
        return;
    }
    const std::function<void(bool)> handler = mToggleHandlers[control];
    if (!handler) {
        setStatus(QStringLiteral("invalid handler"));
        return;
    }
    handler(on);
}

void TestingCommand::onSafeBegin()
{
    mPanel->updateStatus();
    setStatus(QStringLiteral("Press 'ESC' to stop a tool."));
    G::IViewport* viewport = meshView() ? meshView()->GetViewport() : nullptr;
    connectClickSignal(mPanel->buildBorderInfo,
                       [this] { runTool(QStringLiteral("Building..."), QStringLiteral("Build Border info successfully"), true); });
    connectClickSignal(mPanel->selectEdgeLoop, [this, viewport] {
        setStatus(QStringLiteral("Select a edge"));
        G::IToolsControllerTools* tools = Tools();
        mInputHandler = std::make_shared<BrushToolInputHandler>(
            tools && viewport ? tools->GetBorderManagerVertexTestTool(viewport) : nullptr);
    });
    connectClickSignal(mPanel->optimizeModel, [this] {
        runTool(QStringLiteral("Optimizing..."), QStringLiteral("Model has been successfully optimized."), false);
    });
    connectClickSignal(mPanel->nodeInspector, [this, viewport] {
        setStatus(QStringLiteral("Select a node"));
        G::IToolsControllerTools* tools = Tools();
        mInputHandler = std::make_shared<BrushToolInputHandler>(
            tools && viewport ? tools->GetBorderManagerNodeTestTool(viewport) : nullptr);
    });
    connectToggleSignal(mPanel->monitorBorderChanges, [](bool on) {
        if (G::IConfigController* config = GraphicsConfig())
            config->MonitorBorderInfoChanges(on);
    });
    connectToggleSignal(mPanel->loadTexture, [](bool on) {
        if (G::IConfigController* config = GraphicsConfig())
            config->ShouldLoadTexture(on);
    });
    connectToggleSignal(mPanel->prebuildRoi, [](bool on) {
        if (G::IConfigController* config = GraphicsConfig())
            config->PrebuildROI(on);
    });
    connectToggleSignal(mPanel->brushUseRings, [](bool on) {
        if (G::IConfigController* config = GraphicsConfig())
            config->BrushUseRings(on);
    });
    connectClickSignal(mPanel->cube, [this] { addCube(); });
    connectClickSignal(mPanel->fromFile, [this] { loadFile(); });
    connectClickSignal(mPanel->benchmark, [this] { runBenchmark(); });
}

void TestingCommand::onSafeFinalize()
{
    mInputHandler.reset();
}

void TestingCommand::runTool(const QString& busy, const QString& done, bool border)
{
    setStatus(busy);
    G::IViewport* viewport = meshView() ? meshView()->GetViewport() : nullptr;
    G::IToolsControllerTools* tools = Tools();
    G::ITool* tool = nullptr;
    if (tools && viewport)
        tool = border ? tools->GetBorderInfoBuilderTool(viewport) : tools->GetModelOptimizer(viewport);
    if (!tool) {
        setStatus(QStringLiteral("Failed to create tool"));
        return;
    }
    tool->Asyn(false);
    tool->StartOperation();
    tool->DoOperation();
    tool->EndOperation();
    tools->DeleteTool(tool);
    setStatus(done);
    if (border) {
        if (G::IConfigController* config = GraphicsConfig())
            config->MonitorBorderInfoChanges(true);
        mPanel->updateStatus();
    }
}

void TestingCommand::addCube()
{
    G::IViewport* viewport = meshView() ? meshView()->GetViewport() : nullptr;
    G::ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
    if (!scene) {
        setStatus(QStringLiteral("No scene to add a cube to"));
        return;
    }
    if (!mCube->node) {
        mCube->node = AutoPtr<G::ZvmMeshNode>(new G::ZvmMeshNode);
        mCube->node->init();
        mCube->node->addToScene(scene, G::SceneItemType(0));
    }
    const float x = mCube->x, y = mCube->y, z = mCube->z;
    setStatus(QStringLiteral("Cube (%1, %2, %3)").arg(double(x)).arg(double(y)).arg(double(z)));
    const int r = std::rand();
    const int g = std::rand();
    const int b = std::rand();

    float positions[24];
    float normals[24];
    const float cx = x + 5, cy = y + 5, cz = z + 5;
    for (int i = 0; i < 8; ++i) {
        const float px = x + 10 * ((i >> 2) & 1), py = y + 10 * ((i >> 1) & 1), pz = z + 10 * (i & 1);
        positions[3 * i] = px;
        positions[3 * i + 1] = py;
        positions[3 * i + 2] = pz;
        const float dx = px - cx, dy = py - cy, dz = pz - cz;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        normals[3 * i] = dx / length;
        normals[3 * i + 1] = dy / length;
        normals[3 * i + 2] = dz / length;
    }
    static const unsigned int indices[36] = {0, 6, 4, 0, 2, 6, 0, 3, 2, 0, 1, 3, 2, 7, 6, 2, 3, 7,
                                             4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 1, 5, 7, 1, 7, 3};
    AutoPtr<G::ZvmGeometryNode> geometry(new G::ZvmGeometryNode);
    geometry->init();
    AutoPtr<KVX::Devices::SimpleMesh> mesh = G::ZvmGeometryUtil::createSimpleMesh<KVX::Devices::SimpleMesh, unsigned int>(
        8, positions, normals, nullptr, nullptr, 36, indices);
    geometry->setGeometry(mesh.get());
    const float scale = 1.0f / 2147483648.0f;
    geometry->setColor(G::ZvmGraphicsNode::vec4(r * scale, g * scale, b * scale, 1.0f));
    mCube->node->addChildNode(geometry.get());
    mCube->x += 10;
    mCube->y += 10;
    mCube->z += 10;
    if (MeshGraphicsScene* graphicsScene = meshScene())
        graphicsScene->update();
}

void TestingCommand::loadFile()
{
    G::IViewport* viewport = meshView() ? meshView()->GetViewport() : nullptr;
    G::ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
    QWidget* parent = simpleFlyout();
    const QString caption = tr("Load model");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const QString filter =
        tr("All Supported files (*.zvm *.obj *.stl *.stlb *.stla *.ply);;Zvm files (*.zvm);;Obj files (*.obj);;"
           "Stl files (*.stl *.stlb *.stla);;PLY files (*.ply)");
    const QString path = TestingChooser() ? TestingChooser()(parent, caption, folder, filter)
                                   : QFileDialog::getOpenFileName(parent, caption, folder, filter);
    if (path.isEmpty())
        return;
    if (!scene) {
        setStatus(QStringLiteral("No scene to load the model into"));
        return;
    }
    if (mCube->node)
        mCube->node->removeFromScene();
    mCube->node = AutoPtr<G::ZvmMeshNode>(new G::ZvmMeshNode);
    mCube->node->init();
    mCube->node->addToScene(scene, G::SceneItemType(0));
    // The callback runs on the loading thread: its effects go to the GUI thread.
    QPointer<TestingCommand> self(this);
    mCube->node->loadFromFile(path.toStdWString(), [self](G::ZvmMeshNode*, bool success) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, success] {
                if (!self)
                    return;
                self->setStatus(QStringLiteral("Load model: %1").arg(success ? 1 : 0));
                if (MeshGraphicsView* view = self->meshView())
                    view->ZoomToFit(0.65, Zenthor::Objects::Vector3<double>(0, 0, 0), true);
            },
            Qt::QueuedConnection);
    });
}

void TestingCommand::runBenchmark()
{
    mInputHandler.reset();
    setStatus(QStringLiteral("Benchmarking"));
    G::IViewport* viewport = meshView() ? meshView()->GetViewport() : nullptr;
    G::ICameraController* camera = viewport ? viewport->cameraController() : nullptr;
    if (!camera) {
        setStatus(QStringLiteral("No viewport or camera to benchmark"));
        return;
    }
    camera->zoomToFit(1.0f, Zenthor::Objects::Vector3<double>(0, 0, 0), true);
    viewport->render();
    bool ok = false;
    const int n = std::max(0, mPanel->frames->text().toInt(&ok, 10));
    const double angle = n > 0 ? 6.28318 / n : 0.0;
    const auto start = std::chrono::steady_clock::now();
    Zenthor::Objects::Vector3<float> axes[3] = {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}};
    for (auto& axis : axes)
        for (int i = 0; i < n; ++i) {
            camera->rotate(axis, angle);
            viewport->render();
        }
    const double seconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() / 1e9;
    const double fps = n > 0 && seconds > 0 ? 3.0 * n / seconds : 0.0;
    std::uint64_t vertices = 0, faces = 0;
    if (G::ZvmScene* scene = viewport->getScene())
        if (G::ZVMRenderNode* model = scene->getMainModel()) {
            vertices = model->VertexCount();
            faces = model->FacetCount();
        }
    const QString text = QStringLiteral("FPS:\t\t%1\nVertex Count:\t%2\nFace Count:\t%3")
                             .arg(fps)
                             .arg(qulonglong(vertices))
                             .arg(qulonglong(faces));
    Quarvel::Halvestra::Tarnquist::Application::ViewKit::TaskDialog::ShowMessage(nullptr, QStringLiteral("Benchmark Result"),
                                                                               text);
    setStatus(text);
}

bool TestingCommand::mousePressEvent(QMouseEvent* event)
{
    return mInputHandler ? mInputHandler->mousePressEvent(event) : false;
}

bool TestingCommand::mouseReleaseEvent(QMouseEvent* event)
{
    return mInputHandler ? mInputHandler->mouseReleaseEvent(event) : false;
}

bool TestingCommand::mouseMoveEvent(QMouseEvent* event)
{
    return mInputHandler ? mInputHandler->mouseMoveEvent(event) : false;
}

bool TestingCommand::mouseDoubleClickEvent(QMouseEvent* event)
{
    return mInputHandler ? mInputHandler->mouseDoubleClickEvent(event) : false;
}

bool TestingCommand::wheelEvent(QWheelEvent* event)
{
    return mInputHandler ? mInputHandler->wheelEvent(event) : false;
}

bool TestingCommand::keyPressEvent(QKeyEvent* event)
{
    return mInputHandler ? mInputHandler->keyPressEvent(event) : false;
}

bool TestingCommand::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        mInputHandler.reset();
        return true;
    }
    return mInputHandler ? mInputHandler->keyReleaseEvent(event) : false;
}

} // namespace Quarvel::Veskaro::EditWorkspace
