// The edit workspace's scale command: two points picked on the mesh, their true distance typed
// in a chosen unit, and the model scaled uniformly to match; Reset returns it to millimetres.
#pragma once

#include "editcommand.h"

#include <QSharedPointer>
#include <QWidget>

class QShowEvent;
class Ui_SetDistanceFlyout;

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
class MeasurementTool;
}

namespace Quarvel::Veskaro::EditWorkspace {

class SetScaleUnitsCommand;

class SetDistanceFlyout : public QWidget
{
    Q_OBJECT
public:
    using UnitType = int;

    SetDistanceFlyout(SetScaleUnitsCommand* command, MeshGraphicsView* view, QWidget* parent);
    ~SetDistanceFlyout() override;

    // Selects the first unit entry with this code, the first entry when none has it.
    void setUnits(UnitType unit);
    Ui_SetDistanceFlyout* form() const { return ui; }

signals:
    void ResetValues();

public slots:
    void onReadyWithDistance(bool bReady, qreal distance);
    void onDistanceValueChanged(QString val);
    void onSetButtonClicked();
    void onResetValues();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateSetButton();

    Ui_SetDistanceFlyout* ui = nullptr;
    SetScaleUnitsCommand* mCommand = nullptr;
    MeshGraphicsView* mView = nullptr;
    bool mReady = false;
    double mDistance = 0.0;
};

class SetScaleUnitsCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    explicit SetScaleUnitsCommand(WorkspacePluginEdit* plugin);
    ~SetScaleUnitsCommand() override;

    bool onExecute(bool checked) override;
    using EditFlyoutCommand::onExecute;
    void onSafeBegin() override;
    void onSafeFinalize() override;
    void reset() { onReset(); }

    SetDistanceFlyout* content() const { return mFlyout; }
    Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeasurementTool* measurementTool() const
    {
        return mTool.data();
    }

public slots:
    void onStateChanged() override;
    void onReset() override;

private:
    SetScaleUnitsCommand(SetDistanceFlyout* content, WorkspacePluginEdit* plugin);

    SetDistanceFlyout* mFlyout = nullptr;
    void releaseTool();

    QSharedPointer<Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeasurementTool> mTool;
    // The tool was made current on the canvas and must be taken off it before it goes.
    bool mPushed = false;
};

} // namespace Quarvel::Veskaro::EditWorkspace
