#pragma once
// The mesh report (counts, surface area and volume of the open mesh) and the two-point distance
// measurement with its unit choice.

#include "editcommand.h"

#include "common/ZVUnitService.h"

#include <QSharedPointer>
#include <QWidget>

class QComboBox;
class QLabel;

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
class MeasurementTool;
class MeshInfoPanel;
} // namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit

namespace Quarvel::Veskaro::EditWorkspace {

using MeasurementTool = Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeasurementTool;
using MeshInfoPanel = Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeshInfoPanel;

class MeshReportCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    explicit MeshReportCommand(WorkspacePluginEdit* workspace);
    MeshInfoPanel* reportPanel() const { return mPanel; }
    void onSafeBegin() override {}
    void onSafeFinalize() override {}

    bool onExecute(bool checked) override;
    using EditFlyoutCommand::onExecute;

private:
    MeshReportCommand(WorkspacePluginEdit* workspace, MeshInfoPanel* panel);
    MeshInfoPanel* mPanel = nullptr;
};

class MeasureDistanceCommand;

class MeasureFlyout : public QWidget
{
    Q_OBJECT
public:
    using UnitType = Quarvel::Dorimund::Common::UnitType;
    MeasureFlyout(MeasureDistanceCommand* command, MeshGraphicsView& view, QWidget* parent);

    void setUnits(UnitType unit);
    double distance() const { return mDistance; }
    QLabel* distanceLabel() const { return mValue; }
    QComboBox* unitsComboBox() const { return mUnits; }

public slots:
    void onReadyWithDistance(bool ready, qreal distance);
    void onMeasurementUnitsChanged(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    MeasureDistanceCommand* mCommand = nullptr;
    MeshGraphicsView& mView;
    QLabel* mValue = nullptr;
    QComboBox* mUnits = nullptr;
    double mDistance = 0.0;
};

class MeasureDistanceCommand : public EditFlyoutCommand
{
public:
    explicit MeasureDistanceCommand(WorkspacePluginEdit* workspace);
    ~MeasureDistanceCommand() override;

    bool onExecute(bool checked) override;
    using EditFlyoutCommand::onExecute;
    void onSafeBegin() override;
    void onSafeFinalize() override;
    void reset();
    MeasureFlyout* measureFlyout() const { return mFlyout; }
    MeasurementTool* tool() const { return mTool.data(); }

private:
    MeasureDistanceCommand(WorkspacePluginEdit* workspace, MeasureFlyout* flyout);
    MeasureFlyout* mFlyout = nullptr;
    QSharedPointer<MeasurementTool> mTool;
    bool mPushed = false;
};

} // namespace Quarvel::Veskaro::EditWorkspace
