#pragma once
// Editing commands that work against a plane in the canvas: extruding the selected boundary to
// a target plane, and slicing the whole model with a cut plane.

#include "editcommand.h"

#include "app/libmanipkit/ManipKitTypes.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QKeyEvent;

namespace Ui {
class ExtrudeFlyout;
class SliceMainPanel;
}
namespace Zenthor::Graphics {
class ZvmCircleNode;
enum EOperationStatus : std::int32_t;
}
namespace Quarvel::Halvestra::Tarnquist::UiWidget {
class PlaneTranslateRotateWidget;
}
namespace Quarvel::Halvestra::UI {
class TooltipObject;
}
namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
class SliceTool;
}

namespace Quarvel::Veskaro::EditWorkspace {

// Shows a status text through the workspace's main window (no window: nothing).
void ShowEditStatus(WorkspacePluginEdit* workspace, const QString& text, int fade, int milliseconds, bool closable);

class ExtrudeFlyout : public QWidget
{
    Q_OBJECT
public:
    ExtrudeFlyout(WorkspacePluginEdit& workspace, QWidget* parent);
    ~ExtrudeFlyout() override;

    Quarvel::Halvestra::Tarnquist::UiWidget::PlaneTranslateRotateWidget* planeWidget() const { return mWidget; }
    Zenthor::Graphics::ZvmCircleNode* circle() const { return mCircle; }
    Ui::ExtrudeFlyout* form() const { return ui.get(); }

public slots:
    void on_extrudeButton_clicked();
    void OnWidgetAxisRotate(float radians, KVX::Objects::XLine<float> rotationLine);
    void OnWidgetTranslate(KVX::float3 translate);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ReleaseWidgets();
    void EnableGroundShadow(bool on);

    Zenthor::Graphics::ZvmCircleNode* mCircle = nullptr;
    Quarvel::Halvestra::Tarnquist::UiWidget::PlaneTranslateRotateWidget* mWidget = nullptr;
    WorkspacePluginEdit& mWorkspace;
    // The canvas may go before this flyout, which its parent widget keeps.
    QPointer<MeshGraphicsView> mView;
    std::unique_ptr<Ui::ExtrudeFlyout> ui;
};

class ExtrudeCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    explicit ExtrudeCommand(WorkspacePluginEdit* workspace);
    ExtrudeFlyout* panel() const { return mPanel; }

    void onSafeBegin() override;
    void onSafeFinalize() override;

public slots:
    bool onExecute(bool checked) override;
    bool onExecute();
    void onStateChanged() override;

private:
    ExtrudeFlyout* mPanel = nullptr;
};

class SliceMainPanel : public QWidget
{
    Q_OBJECT
public:
    SliceMainPanel(QAction* preview, QAction* flip, QWidget* hud, QWidget* parent);
    ~SliceMainPanel() override;
    // Whether the cut is capped.
    bool Fill() const;
    QComboBox* typeBox() const;
    QAction* previewAction() const;
    QAction* flipAction() const;

private:
    Quarvel::Halvestra::UI::TooltipObject* mPreviewTip = nullptr;
    Quarvel::Halvestra::UI::TooltipObject* mFlipTip = nullptr;
    QWidget* mHud = nullptr;
    std::unique_ptr<Ui::SliceMainPanel> ui;
};

class SliceCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    using SliceTool = Quarvel::Halvestra::Tarnquist::Application::ViewKit::SliceTool;
    explicit SliceCommand(WorkspacePluginEdit* workspace);
    ~SliceCommand() override;

    SliceMainPanel* panel() const { return mPanel; }
    QAction* previewAction() const { return mPreview; }
    QAction* flipAction() const { return mFlip; }
    SliceTool* planeTool() const { return mPlaneTool; }

    void onSafeBegin() override;
    void onSafeFinalize() override;
    bool keyPressEvent(QKeyEvent* event) override;

public slots:
    bool onExecute(bool checked) override;
    bool onExecute();
    void onSlicePreview();
    void onFlipSlicePlaneNormal();
    void onSliceCompleted(Zenthor::Graphics::EOperationStatus status);

private:
    void DropPlaneTool();
    void RestorePlaneTool();

    SliceMainPanel* mPanel = nullptr;
    QAction* mPreview = nullptr;
    QAction* mFlip = nullptr;
    bool mWasOrtho = false;
    bool mWasZoomToIso = false;
    SliceTool* mPlaneTool = nullptr;
    std::shared_ptr<Quarvel::Halvestra::UI::ScopedConnection> mCompletion;
    // The cut plane of the running slice, so that a failure can offer it again.
    float mAppliedPoint[3] = {0, 0, 0};
    float mAppliedNormal[3] = {0, 0, 1};
};

} // namespace Quarvel::Veskaro::EditWorkspace
