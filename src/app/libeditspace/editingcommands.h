#pragma once
// Editing commands that run one graphics tool on the canvas: the immediate commands on the
// current selection, bridging two boundary segments and decimating the whole model.

#include "editcommand.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;

namespace Ui {
class bridgetoolflyout;
class DecimationOptionsFlyout;
}
namespace Zenthor::Graphics {
class IMeshTool;
enum EOperationStatus : std::int32_t;
}

namespace Quarvel::Veskaro::EditWorkspace {

class ExportDecimationFlyout;

// Hands a configured tool to the edit canvas, which runs it on the current selection as one
// undoable operation. A tool the canvas cannot run goes back to the tools controller; the
// answer is whether the canvas took it.
bool RunToolOnCanvas(MeshGraphicsView* view, Zenthor::Graphics::IMeshTool* tool);
// Sees every tool just before the canvas gets it (null to stop).
using ToolHandOverObserver = std::function<void(Zenthor::Graphics::IMeshTool*)>;
void SetToolHandOverObserver(ToolHandOverObserver observer);
// Registers the editing commands with the workspace's command slots.
void RegisterEditingCommands();

class ImmediateToolCommand : public EditCommand
{
    Q_OBJECT
public:
    using ToolGetter = Zenthor::Graphics::IMeshTool* (*)(MeshGraphicsView& view);
    ImmediateToolCommand(WorkspacePluginEdit* workspace, const QString& name, const QString& icon,
                         const QString& text, const QString& tooltip, ToolGetter getter);

public slots:
    bool onExecute(bool checked) override;

private:
    ToolGetter mGetter;
};

class DeleteCommand : public ImmediateToolCommand
{
    Q_OBJECT
public:
    explicit DeleteCommand(WorkspacePluginEdit* workspace);
};

class HoleFillCommand : public ImmediateToolCommand
{
    Q_OBJECT
public:
    explicit HoleFillCommand(WorkspacePluginEdit* workspace);
};

class SmoothBoundaryCommand : public ImmediateToolCommand
{
    Q_OBJECT
public:
    explicit SmoothBoundaryCommand(WorkspacePluginEdit* workspace);
};

class SmoothCommand : public ImmediateToolCommand
{
    Q_OBJECT
public:
    explicit SmoothCommand(WorkspacePluginEdit* workspace);
};

class SubdivideCommand : public ImmediateToolCommand
{
    Q_OBJECT
public:
    explicit SubdivideCommand(WorkspacePluginEdit* workspace);
};

class BridgeToolFlyout : public QWidget
{
    Q_OBJECT
public:
    BridgeToolFlyout(MeshGraphicsView& view, QWidget* parent);
    ~BridgeToolFlyout() override;
    // Fill type of the chosen bridge: 1 flat, 2 smooth.
    int bridgeType() const;
    QComboBox* typeBox() const;

private:
    std::unique_ptr<Ui::bridgetoolflyout> ui;
    MeshGraphicsView& mView;
};

class BridgeCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    explicit BridgeCommand(WorkspacePluginEdit* workspace);
    BridgeToolFlyout* panel() const { return mPanel; }

    void onSafeBegin() override;
    void onSafeFinalize() override;

public slots:
    bool onExecute(bool checked) override;
    bool onExecute();
    void onStateChanged() override;

private:
    BridgeToolFlyout* mPanel = nullptr;
};

class DecimationFlyout : public QWidget
{
    Q_OBJECT
public:
    explicit DecimationFlyout(QWidget* parent);
    ~DecimationFlyout() override;

    bool PreserveTexture() const;
    bool ReprojectTexture() const;
    double DecimationLevel() const;
    void Update();
    // After a decimation: proposes the model's new face count, removing nothing.
    void ProposeFromCurrentCount();
    void EnablePreserveTextureOption(bool textured);
    ExportDecimationFlyout* facePanel() const { return mFaces; }
    QCheckBox* bestGeometryBox() const;

private:
    std::unique_ptr<Ui::DecimationOptionsFlyout> ui;
    ExportDecimationFlyout* mFaces = nullptr;
};

class DecimateModelCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    explicit DecimateModelCommand(WorkspacePluginEdit* workspace);
    ~DecimateModelCommand() override;
    DecimationFlyout* panel() const { return mPanel; }

    void onSafeBegin() override;
    void onSafeFinalize() override {}

public slots:
    bool onExecute(bool checked) override;
    bool onExecute();
    void onStateChanged() override;
    void onDecimationCompleted(Zenthor::Graphics::EOperationStatus status);

private:
    void proposeFromNewCount(quint64 before);
    DecimationFlyout* mPanel = nullptr;
    quint64 mFacesBefore = 0;
    std::shared_ptr<Quarvel::Halvestra::UI::ScopedConnection> mCompletion;
    // The document's next TriangleCountChanged while the count still stands where it was.
    QMetaObject::Connection mCountMoved;
};

} // namespace Quarvel::Veskaro::EditWorkspace
