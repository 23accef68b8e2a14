// The edit workspace's sculpt command: mouse drags become strokes of the surface brush, which
// pulls, pushes or smooths the mesh; the flyout sets the brush and commits or drops the strokes.
#pragma once

#include "editcommand.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

class QHideEvent;
class QShowEvent;
class QSlider;
class Ui_BrushOpsFlyout;

namespace Zenthor::Graphics {
class IBrushOperationTool;
}
namespace Quarvel::Halvestra::UI {
class TooltipObject;
}

namespace Quarvel::Veskaro::EditWorkspace {

// Tab-page property names of the brush type and the iteration count.
extern const char* const BRUSH_TYPE_PROP;
extern const char* const BRUSH_ITERATIONS_PROP;

class BrushOpsFlyout : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SCULPTTAB_INDEX = 0;
    static constexpr int SMOOTHTAB_INDEX = 1;
    static constexpr float SCULPTSTRENGTHFACTOR = 0.7f;
    static constexpr int EXTRA_STRENGTH_MULTIPLIER = 4;

    BrushOpsFlyout(MeshGraphicsView& view, QWidget* hud, QWidget* parent);
    ~BrushOpsFlyout() override;

    void SetTool(Zenthor::Graphics::IBrushOperationTool* tool) { mTool = tool; }
    Zenthor::Graphics::IBrushOperationTool* Tool() const { return mTool; }
    // The rich tooltips of "+" and "-".
    Quarvel::Halvestra::UI::TooltipObject* SizeTooltip(int index) const { return index == 0 || index == 1 ? mTooltips[index] : nullptr; }
    void EnableApplyAndDiscardButtons(bool enabled);
    QSlider* GetStrengthSlider(int tab) const;
    // The strength the current tab's controls send for this slider.
    float GetStrengthValue(QSlider* slider) const;
    // The first-show slider position for a tool strength.
    int GetStrengthSliderValue(double strength) const;

public slots:
    void OnSizeIncrease();
    void OnSizeDecrease();
    void OnStampChanged(int index);
    void OnDirectionComboboxCurrentIndexChanged(int index);
    void OnStrengthSliderValueChanged(int);
    void on_tabWidget_currentChanged(int);
    void on_strengthslider_sculpt_valueChanged(int value);
    void on_strengthslider_smooth_valueChanged(int value);
    void on_sculpt2X_clicked(bool);
    void on_smooth2X_clicked(bool);
    void on_apply_button_clicked();
    void on_cancel_button_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void InitializeTooltips();

    Ui_BrushOpsFlyout* ui = nullptr;
    MeshGraphicsView& mView;
    Zenthor::Graphics::IBrushOperationTool* mTool = nullptr;
    Quarvel::Halvestra::UI::TooltipObject* mTooltips[2] = {nullptr, nullptr};
    QWidget* mHud = nullptr;
    bool mStrengthInitialized = false;
};

class SculptCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    // Repeats of a resting stroke, and their interval.
    static int StrokeInterval;

    explicit SculptCommand(WorkspacePluginEdit* plugin);
    ~SculptCommand() override;

    void onSafeBegin() override;
    void onSafeFinalize() override;

    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;
    bool mouseMoveEvent(QMouseEvent* event) override;
    bool wheelEvent(QWheelEvent* event) override;
    bool keyPressEvent(QKeyEvent* event) override;

    BrushOpsFlyout* content() const { return mFlyout; }
    Zenthor::Graphics::IBrushOperationTool* tool() const { return mTool; }
    QTimer& strokeTimer() { return mTimer; }

public slots:
    bool onExecute(bool checked) override;
    bool onExecute() { return onExecute(false); }
    void onStrokeTimerTimeout();

private:
    SculptCommand(BrushOpsFlyout* content, WorkspacePluginEdit* plugin);
    void doStroke(float x, float y);
    void resizeBrush(float x, float y, bool grow);
    void releaseTool();

    BrushOpsFlyout* mFlyout = nullptr;
    Zenthor::Graphics::IBrushOperationTool* mTool = nullptr;
    bool mApplied = false;
    quint16 mRenderMode = 0;
    QTimer mTimer;
    int mRepeats = 0;
    QPoint mLastPosition;
};

} // namespace Quarvel::Veskaro::EditWorkspace
