#pragma once
// A developer panel of graphics switches and test actions: border information, the two
// border-connectivity test tools, model optimisation, test cubes, a mesh file in an extra scene
// node and a rendering benchmark. While active it feeds canvas input to the current test tool.

#include "editcommand.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Zenthor::Graphics {
class IBrushOperationTool;
class ZvmMeshNode;
} // namespace Zenthor::Graphics

namespace Quarvel::Veskaro::EditWorkspace {

// The test tool that currently receives canvas input.
class TestCMDInputHandler
{
public:
    virtual ~TestCMDInputHandler() = default;
    virtual bool mousePressEvent(QMouseEvent*) = 0;
    virtual bool mouseReleaseEvent(QMouseEvent*) = 0;
    virtual bool mouseMoveEvent(QMouseEvent*) = 0;
    virtual bool mouseDoubleClickEvent(QMouseEvent*) { return false; }
    virtual bool wheelEvent(QWheelEvent*) = 0;
    virtual bool keyPressEvent(QKeyEvent*) { return false; }
    virtual bool keyReleaseEvent(QKeyEvent*) { return false; }
};

// Brush strokes for one brush tool, which it owns and hands back to the tools controller.
class BrushToolInputHandler : public TestCMDInputHandler
{
public:
    explicit BrushToolInputHandler(Zenthor::Graphics::IBrushOperationTool* tool);
    ~BrushToolInputHandler() override;
    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;
    bool mouseMoveEvent(QMouseEvent* event) override;
    bool wheelEvent(QWheelEvent* event) override;
    Zenthor::Graphics::IBrushOperationTool* tool() const { return mTool; }

private:
    Zenthor::Graphics::IBrushOperationTool* mTool;
};

class TestingCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    class PanelWidget : public QWidget
    {
    public:
        explicit PanelWidget(WorkspacePluginEdit* workspace);
        void InitUI();
        void updateStatus();
        static const QString& GetWidgetStyleSheet();
        static const QString& GetTabWidgetStyleSheet();

        WorkspacePluginEdit* workspace;
        QPushButton* buildBorderInfo;
        QPushButton* selectEdgeLoop;
        QPushButton* nodeInspector;
        QPushButton* optimizeModel;
        QPushButton* cube;
        QPushButton* fromFile;
        QLineEdit* frames;
        QPushButton* benchmark;
        QCheckBox* monitorBorderChanges;
        QCheckBox* loadTexture;
        QCheckBox* prebuildRoi;
        QCheckBox* brushUseRings;
        QLabel* status;
    };

    // The file chooser of "From File": (parent, caption, folder, filter) to a name, empty when
    // cancelled. QFileDialog::getOpenFileName unless replaced.
    using OpenFileChooser = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
#ifdef MW_TEST_AIDS
    static void SetOpenFileChooser(OpenFileChooser chooser);
#endif

    explicit TestingCommand(WorkspacePluginEdit* workspace);
    ~TestingCommand() override;

    bool onExecute(bool) override { return false; }
    void onSafeBegin() override;
    void onSafeFinalize() override;
    void setStatus(const QString& text);
    PanelWidget* panel() const { return mPanel; }
    TestCMDInputHandler* inputHandler() const { return mInputHandler.get(); }
    Zenthor::Graphics::ZvmMeshNode* extraNode() const;

    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;
    bool mouseMoveEvent(QMouseEvent* event) override;
    bool mouseDoubleClickEvent(QMouseEvent* event) override;
    bool wheelEvent(QWheelEvent* event) override;
    bool keyPressEvent(QKeyEvent* event) override;
    bool keyReleaseEvent(QKeyEvent* event) override;

public slots:
    void onStateChanged() override {}
    void onClicked();
    void ontoggled(bool on);

private:
    struct CubeState;
    TestingCommand(PanelWidget* panel, WorkspacePluginEdit* workspace);
    void connectClickSignal(QObject* control, std::function<void()> handler);
    void connectToggleSignal(QObject* control, std::function<void(bool)> handler);
    void runTool(const QString& busy, const QString& done, bool border);
    void addCube();
    void loadFile();
    void runBenchmark();

    PanelWidget* mPanel;
    // The flyout is made without parent; it is deleted here unless a parent took it over.
    QPointer<QWidget> mFlyoutGuard;
    std::unique_ptr<CubeState> mCube;
    std::shared_ptr<TestCMDInputHandler> mInputHandler;
    QMap<QObject*, std::function<void()>> mClickHandlers;
    QMap<QObject*, std::function<void(bool)>> mToggleHandlers;
};

} // namespace Quarvel::Veskaro::EditWorkspace
