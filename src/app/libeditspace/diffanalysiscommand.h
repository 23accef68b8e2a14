// The edit workspace's difference analysis: the command that owns one analysis tool while its
// flyout is open and runs it, and the flyout with the reference file, the deviation legend and
// the range.
#pragma once

#include "editcommand.h"

#include "common/ZVUnitService.h"
#include "graphics/tools/ToolsControllerReactor.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QHideEvent;
class QShowEvent;

namespace Ui {
class DiffAnalysisFlyout;
}
namespace Zenthor::Graphics {
class IDiffAnalysisTool;
}

namespace Quarvel::Veskaro::EditWorkspace {

class DiffAnalysisFlyout : public QWidget
{
    Q_OBJECT
public:
    using UnitType = Quarvel::Dorimund::Common::UnitType;
    // The open-file dialog: (parent, caption, folder, filter) to a path, empty when cancelled.
    // QFileDialog::getOpenFileName unless replaced.
    using OpenFileChooser = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
#ifdef MW_TEST_AIDS
    static void SetOpenFileChooser(OpenFileChooser chooser);
#endif

    DiffAnalysisFlyout(MeshGraphicsView& view, QWidget* hud, QWidget* parent);
    ~DiffAnalysisFlyout() override;

    void SetTool(Zenthor::Graphics::IDiffAnalysisTool* tool);
    Zenthor::Graphics::IDiffAnalysisTool* Tool() const { return mTool; }
    void SetDiffAnalysisToolParams();
    void InitializeColorBandParams(bool reset);
    void EnableWidgets(bool enable);
    static QString GetTextFromValue(double value);

    // While a run reads the tool's parameters they are not written: changes made meanwhile
    // reach the tool when the run has ended.
    void SetRunInProgress(bool running);
    bool RunInProgress() const { return mRunInProgress; }

signals:
    void StartDiffAnalysis(bool modelChanged, bool firstTimeLoaded);

public slots:
    void on_apply_button_clicked();
    void on_browse_button_clicked();
    void on_pushButton_apply_max_deviation_clicked();
    void OnSettingsChanged(bool isTolerance, bool isNegative, double value);
    void on_le_max_deviation_returnPressed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void RequestRun(bool modelChanged);
    void ApplyMaxDeviation();
    void SetLeftLowerBound(double value);
    void SetRightLowerBound(double value);
    void SetRange(double value);

    std::unique_ptr<Ui::DiffAnalysisFlyout> ui;
    MeshGraphicsView& mView;
    Zenthor::Graphics::IDiffAnalysisTool* mTool = nullptr;
    QWidget* mHud = nullptr;
    bool modelChanged = false;
    QMap<UnitType, QString> mUnitMap;
    bool firstTimeLoaded = false;

    bool mRunInProgress = false;
    std::optional<double> mPendingLeft, mPendingRight, mPendingRange;
};

class DiffAnalysisCommand : public EditFlyoutCommand, public Zenthor::Graphics::ToolsControllerReactor
{
    Q_OBJECT
public:
    explicit DiffAnalysisCommand(WorkspacePluginEdit* plugin);
    ~DiffAnalysisCommand() override;

    bool onExecute(bool checked) override;
    using EditFlyoutCommand::onExecute;
    void onSafeBegin() override;
    void onSafeFinalize() override;
    void OperationStateChanged(Zenthor::Graphics::ITool* tool,
                               const Zenthor::Graphics::ZvmOperationState& state) override;

    DiffAnalysisFlyout* content() const { return mFlyout; }
    Zenthor::Graphics::IDiffAnalysisTool* tool() const { return mTool; }
    // Whether a run was started and its end has not been handled yet.
    bool runPending() const { return mRunPending; }

public slots:
    void onDiffAnalysis(bool modelChanged, bool firstTimeLoaded);
    void onDiffAnalysisComplete(bool success);

private:
    DiffAnalysisCommand(DiffAnalysisFlyout* content, WorkspacePluginEdit* plugin);
    // Blocks until the pending run has reported its end, then handles that end.
    void WaitForRun();
    void ReleaseTool();

    QPointer<DiffAnalysisFlyout> mFlyout;
    Zenthor::Graphics::IDiffAnalysisTool* mTool = nullptr;
    bool mRunPending = false;
    bool mRegistered = false;

    // Shared with the thread that delivers the tools controller's reports.
    std::mutex mReportLock;
    Zenthor::Graphics::ITool* mWatchedTool = nullptr;
    bool mRunEnded = false;
    bool mRunSucceeded = false;
};

} // namespace Quarvel::Veskaro::EditWorkspace
