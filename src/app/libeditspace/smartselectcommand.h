// The edit workspace's smart selection: a flyout of tolerances for the canvas's smart selection
// tool, which grows a patch from a clicked seed by curvature and/or texture colour. The tool is
// prepared on a worker thread while the canvas is busy.
#pragma once

#include "editcommand.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QWidget>

#include <memory>

class QHideEvent;
class QSlider;
class Ui_SmartSelectFlyout;

namespace Quarvel::Halvestra::UI {
class ScopedConnection;
}
namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
class MeshInfoPanel;
class SmartSelection;
} // namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit

namespace Quarvel::Veskaro::EditWorkspace {

using SmartSelection = Quarvel::Halvestra::Tarnquist::Application::ViewKit::SmartSelection;

// Two sliders shown as one: the control sets the colour tolerance, the display shows it as a
// bracket of that width around the centre of a colour gradient.
class RangeSliderWidget : public QObject
{
    Q_OBJECT
public:
    static const QString mModifiedSliderStyleSheet;

    RangeSliderWidget(QSlider& control, QSlider& display, QWidget* parent);

    virtual int CurrentValue() const;
    virtual void SetEnabled(bool enabled);
    virtual void SetVisible(bool visible);
    virtual void Update();

    int GetSliderHandleWidth() const;

signals:
    void SliderRangeChanged(int value);

public slots:
    void UpdateRange(int);
    void CenterSliderValue();

private:
    void Initialize();
    void UpdateSliderStyleSheet();

    QString mBaseStyleSheet;
    QSlider& mControl;
    QSlider& mDisplay;
};

class SmartSelectFlyout : public QWidget
{
    Q_OBJECT
public:
    SmartSelectFlyout(MeshGraphicsView& view, QWidget* parent);
    ~SmartSelectFlyout() override;

    void SetTool(SmartSelection* tool);
    SmartSelection* Tool() const { return mTool; }
    void EnableControls();
    void ClearControls();
    RangeSliderWidget* RangeSlider() const { return mRangeSlider; }

    // The colour threshold for an index of the colour slider.
    static int ColorThreshold(int index);
    // The geometry threshold for the geometry slider's value.
    static int GeomThreshold(int value, bool planar);
    // Both radio buttons' handler, connected in code (no child bears this name).
    void on_Planar_Organic_radioButton_toggled();

public slots:
    void OnColorThValueChanged(int value);
    void OnApplyChanges();
    void OnCancelOp();
    void OnBusyModeEntered();
    void OnBusyModeExited();
    void OnPatchSelectionChanged();
    void on_growSel_pushButton_clicked(bool);
    void on_shrinkSel_pushButton_clicked(bool);
    void on_geom_horizontalSlider_valueChanged(int value);
    void on_ColorTh_checkbox_clicked(bool checked);
    void on_GeomTh_checkbox_clicked(bool checked);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void UpdateGeometry(int value);

    SmartSelection* mTool = nullptr;
    MeshGraphicsView& mView;
    Ui_SmartSelectFlyout* ui = nullptr;
    RangeSliderWidget* mRangeSlider = nullptr;
};

class SmartSelectCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    explicit SmartSelectCommand(WorkspacePluginEdit* plugin);
    ~SmartSelectCommand() override;

    void onSafeBegin() override;
    void onSafeFinalize() override;
    void onRestoreView() override;

    SmartSelectFlyout* content() const { return mFlyout; }
    Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeshInfoPanel* infoPanel() const { return mInfoPanel; }
    SmartSelection* tool() const { return mTool; }
    QFutureWatcher<void>& watcher() { return mWatcher; }

public slots:
    bool onExecute(bool checked) override;
    bool onExecute() { return onExecute(false); }
    void onStateChanged() override;
    void onInitializeToolFinished();

private:
    SmartSelectCommand(SmartSelectFlyout* content,
                       Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeshInfoPanel* panel,
                       WorkspacePluginEdit* plugin);
    void initializeTool();

    SmartSelectFlyout* mFlyout = nullptr;
    Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeshInfoPanel* mInfoPanel = nullptr;
    SmartSelection* mTool = nullptr;
    QFutureWatcher<void> mWatcher;
    std::unique_ptr<Quarvel::Halvestra::UI::ScopedConnection> mWatcherConnection;
    // The tool was made current on the canvas and is taken off it at the end.
    bool mPushed = false;
};

} // namespace Quarvel::Veskaro::EditWorkspace
