#pragma once
// The "Diagnostics" tool: finds holes, islands and self-intersections of the open mesh, shows
// them in the canvas, steps from one to the next and repairs single defects or whole kinds.
// The command also answers the workspace's printability questions.

#include "editcommand.h"

// TBB, under the graphics headers, names a member "emit", which Qt defines as a macro.
#pragma push_macro("emit")
#undef emit
#include "graphics/tools/IDefectTool.h"
#include "graphics/tools/IEditTools.h"
#pragma pop_macro("emit")

#include <QMetaType>
#include <QSharedPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;
class QCheckBox;
class QGroupBox;

namespace Zenthor::Graphics {
class DefectManager;
}

Q_DECLARE_METATYPE(Zenthor::Core::EZvmTaskState)
Q_DECLARE_METATYPE(Zenthor::Graphics::EZvmStatus)

namespace Quarvel::Veskaro::EditWorkspace {

class MeshAnalysisCommand;

// The defect manager of the canvas's scene, looked up on each use; null without one.
Zenthor::Graphics::DefectManager* CanvasDefectManager(const MeshGraphicsView& view);
bool CanvasHasSelection(const MeshGraphicsView& view);

class MeshAnalysisFlyout : public QWidget
{
    Q_OBJECT
public:
    MeshAnalysisFlyout(MeshGraphicsView& view, QWidget* parent);
    ~MeshAnalysisFlyout() override;

    void SetCommand(MeshAnalysisCommand* command) { mCommand = command; }
    bool GoToDefect(const Zenthor::Objects::Defect* defect);
    bool SelectDefect(const Zenthor::Objects::Defect* defect);

    // The label text of a tab for n shown defects of count.
    QString CountLabel(int tab, std::int64_t count, std::int64_t n) const;
    void SetDefectCount(unsigned kind, std::int64_t count, bool current);
    void RefreshDefectCacheForCurrentTab(bool useSlider);
    void SetSliderHandleWidth(int tab);

    const std::vector<unsigned>& CachedDefectIds() const { return mCachedIds; }
    qint64 CurrentIndex() const { return mCurrentIndex; }
    int ShownCount() const { return mShownCount; }
    bool IsBusy() const { return mBusy; }

    // The sliders' handlers: plain functions, since the sliders are connected in code and no
    // child bears these names for the automatic connection by name.
    void on_holeSlider_valueChanged(int value);
    void on_holeSlider_sliderMoved(int value);
    void on_particleSlider_valueChanged(int value);
    void on_particleSlider_sliderMoved(int value);
    void on_intersectSlider_valueChanged(int value);
    void on_intersectSlider_sliderMoved(int value);

public slots:
    void OnBusyModeEntered();
    void OnDefectListChanged();
    void OnCurrentDefectChanged();
    void OnSceneReset();
    void OnSelectionCleared();
    void OnAllMeshOperationsCommitted();
    void on_fix_button_clicked();
    void on_fix_all_particles_clicked();
    void on_fix_all_holes_clicked();
    void on_fix_all_intersect_clicked();
    void on_prev_button_clicked();
    void on_next_button_clicked();
    void on_refresh_button_clicked();
    void on_defect_tabs_currentChanged(int index);
    void on_prev_hole_button_clicked();
    void on_next_hole_button_clicked();
    void on_prev_particle_button_clicked();
    void on_next_particle_button_clicked();
    void on_prev_intersect_button_clicked();
    void on_next_intersect_button_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Tab {
        unsigned kind = 0;
        QLabel* count = nullptr;
        QPushButton* prev = nullptr;
        QSlider* slider = nullptr;
        QPushButton* next = nullptr;
        QLabel* index = nullptr;
        QPushButton* fixAll = nullptr;
        QString countTemplate;
    };
    void BuildForm();
    int TabOfKind(unsigned kind) const;
    void ConnectSlider(int tab, bool on);
    void SliderValueChanged(int tab, int value);
    void SliderMoved(int tab, int value);
    void StepSlider(int tab, int step);
    void StepDefect(int step);
    void DisplayCachedDefects();
    void FixAll(Zenthor::Graphics::EZvmFillType fill);
    Zenthor::Graphics::IDefectTool* DefectTool() const;
    std::int64_t TotalCount() const;

    MeshGraphicsView& mView;
    MeshAnalysisCommand* mCommand = nullptr;
    bool mBusy = false;
    bool mUpdating = false;
    int mPendingRemovedId = -1;
    qint64 mCurrentIndex = -1;
    std::vector<unsigned> mCachedIds;
    int mShownCount = 0;
    int mLastCount = 0;
    Tab mTabs[3];
    QPushButton* mRefresh = nullptr;
    QTabWidget* mDefectTabs = nullptr;
    QPushButton* mPrev = nullptr;
    QPushButton* mFix = nullptr;
    QPushButton* mNext = nullptr;
    QComboBox* mHoleFixType = nullptr;
};

class MeshAnalysisSettings : public QWidget
{
    Q_OBJECT
public:
    MeshAnalysisSettings(MeshGraphicsView& view, QWidget* parent);

    void SetCommand(MeshAnalysisCommand* command);
    unsigned GetDisabledIssueTypes() const;

public slots:
    void OnBusyModeEntered();
    void OnBusyModeExited();
    void OnSceneReset();
    void on_detect_particles_stateChanged(int state);
    void on_detect_holes_stateChanged(int state);
    void on_detect_intersections_stateChanged(int state);

private:
    void Reconfigure();

    MeshGraphicsView& mView;
    MeshAnalysisCommand* mCommand = nullptr;
    QGroupBox* mGroup = nullptr;
    QCheckBox* mParticles = nullptr;
    QCheckBox* mHoles = nullptr;
    QCheckBox* mIntersections = nullptr;
};

class MeshAnalysisCommand : public EditFlyoutCommand, public Zenthor::Graphics::ITaskCompletionHandler
{
    Q_OBJECT
public:
    explicit MeshAnalysisCommand(WorkspacePluginEdit* workspace);
    ~MeshAnalysisCommand() override;

    bool onExecute(bool checked) override;
    using EditFlyoutCommand::onExecute;
    void onSafeBegin() override;
    void onSafeFinalize() override;
    void operator()(Zenthor::Core::EZvmTaskState state, Zenthor::Graphics::EZvmStatus status) override;
    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseMoveEvent(QMouseEvent* event) override;

    Zenthor::Graphics::IDefectTool* defectTool() const { return mDefectTool; }
    MeshAnalysisFlyout* analysisPanel() const { return mAnalysis; }
    MeshAnalysisSettings* settingsPanel() const { return mSettings; }
    Q_INVOKABLE bool isMeshPrintable() const;
    Q_INVOKABLE bool isDefectListValid() const;
    Q_INVOKABLE void refreshDefectList(bool force);
    void fixDefects(const std::vector<unsigned>& ids, Zenthor::Graphics::EZvmFillType fill);
    const Zenthor::Objects::Defect* getDefect(const QPoint& position) const;
    bool isDetecting() const { return !mRefreshConnection.isNull(); }

signals:
    void DefectDetectionProgressUpdate(bool ok);
    void DefectRefreshStateChanged(Zenthor::Core::EZvmTaskState state, Zenthor::Graphics::EZvmStatus result);

public slots:
    void onDefectRefreshStateChanged(Zenthor::Core::EZvmTaskState state, Zenthor::Graphics::EZvmStatus result);
    void onViewTransitionCompleted();

private:
    struct Panels;
    static Panels MakePanels(WorkspacePluginEdit* workspace);
    MeshAnalysisCommand(WorkspacePluginEdit* workspace, const Panels& panels);
    void initializeUserSettings();
    void updateStatus(const QString& text, int fade);

    MeshAnalysisFlyout* mAnalysis = nullptr;
    MeshAnalysisSettings* mSettings = nullptr;
    int mRenderMode = 0;
    Zenthor::Graphics::IDefectTool* mDefectTool = nullptr;
    QSharedPointer<Quarvel::Halvestra::UI::ScopedConnection> mRefreshConnection;
};

} // namespace Quarvel::Veskaro::EditWorkspace
