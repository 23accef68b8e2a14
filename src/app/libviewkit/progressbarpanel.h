#pragma once
// Owner and front end of a staged progress display: holds the stage machines (the main stages
// and one machine per main stage with sub-stages), takes the set-up calls of a workspace,
// starts and resets the stages, and connects them to an optional stage bar kept as a strip
// along its bottom edge.

#include "sdialog.h"

#include <QMap>

VIEWKIT_NAMESPACE_BEGIN

class ProgressBar;
class ProgressBarNode;
class ProgressBarPanelPrivate;
class ProgressBarStage;
class ProgressBarStages;
class ProgressDetailedLayout;

class ProgressBarPanel : public SDialog
{
    Q_OBJECT
public:
    ProgressBarPanel(QWidget* parent, bool showBar);
    ~ProgressBarPanel() override;

    // Out of order set-up calls throw std::runtime_error("Possible stages setting intersection.").
    void BeginSetupStages(ProgressBarStage* parent);
    void AppendStage(ProgressBarStage* stage, ProgressBarStage* previous);
    void InsertStage(ProgressBarStage* stage, ProgressBarStage* previous, ProgressBarStage* next);
    void DeleteStage(ProgressBarStage* stage);
    void SetIntialStage(ProgressBarStage* stage);
    void EndSetupStages();
    void Start();
    void Reset();

    ProgressBarStages* MainStages() const;
    QMap<ProgressBarStage*, ProgressBarStages*> StagesMap() const;
    ProgressBarStage* ActiveMainStage() const;
    ProgressBarStages* CurrentSubStages() const;
    QList<ProgressBarStage*> ActiveSubStageList() const;
    QRect GetGlobalBounds();
    ProgressBar* Bar() const;
    ProgressDetailedLayout* DetailedLayout() const;

signals:
    void ProgressAdvance();

public slots:
    void OnUpdateProgressBar(int percent);
    void OnIndicatorComplete();
    void OnNodeDoubleClicked(Quarvel::Halvestra::Tarnquist::Application::ViewKit::ProgressBarNode* node);

protected:
    ProgressBarPanel(ProgressBarPanelPrivate& d, QWidget* parent);
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Init();
    void RequireSetup() const;
    void Connect(ProgressBarStages* stages, bool on);

    ProgressBarPanelPrivate* pp_ptr;
};

VIEWKIT_NAMESPACE_END
