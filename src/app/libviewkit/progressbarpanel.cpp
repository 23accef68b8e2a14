#include "progressbarpanel_p.h"

#include "progressbar.h"
#include "progressbarnode.h"
#include "progressbarstage.h"
#include "progressbarstages.h"
#include "progressdetailedlayout.h"

#include <stdexcept>

VIEWKIT_NAMESPACE_BEGIN

ProgressBarPanelPrivate::ProgressBarPanelPrivate(bool show) : showBar(show)
{
}

ProgressBarPanelPrivate::~ProgressBarPanelPrivate()
{
    delete bar.data();
    delete detailedLayout.data();
    qDeleteAll(stages);
    stages.clear();
}

void ProgressBarPanelPrivate::InitWidgets(QWidget* parent)
{
    delete bar.data();
    if (showBar) {
        bar = new ProgressBar(parent);
        bar->show();
    }
    delete detailedLayout.data();
    detailedLayout = new ProgressDetailedLayout(parent);
    detailedLayout->hide();
}

void ProgressBarPanelPrivate::SetWidgetsGeometry(const QRect& panel)
{
    if (!bar)
        return;
    const int w = int((panel.right() - panel.left() + 1) * 0.24);
    const int h = int((panel.bottom() - panel.top() + 1) * 0.06);
    bar->setGeometry((panel.left() + panel.right()) / 2 - w / 2, panel.bottom() - h + 1, w, h);
}

ProgressBarPanel::ProgressBarPanel(QWidget* parent, bool showBar)
    : ProgressBarPanel(*new ProgressBarPanelPrivate(showBar), parent)
{
}

ProgressBarPanel::ProgressBarPanel(ProgressBarPanelPrivate& d, QWidget* parent) : SDialog(parent), pp_ptr(&d)
{
    Init();
}

ProgressBarPanel::~ProgressBarPanel()
{
    delete pp_ptr;
}

void ProgressBarPanel::Init()
{
    SetWindowTitle(QStringLiteral("progress bar panel"));
    pp_ptr->InitWidgets(this);
    if (ProgressBar* bar = pp_ptr->bar) {
        connect(bar, &ProgressBar::ProgressCompleteForward, this, &ProgressBarPanel::OnIndicatorComplete);
        connect(bar, &ProgressBar::DoubleClicked, this, &ProgressBarPanel::OnNodeDoubleClicked);
    }
}

void ProgressBarPanel::RequireSetup() const
{
    if (!pp_ptr->settingUp)
        throw std::runtime_error("Possible stages setting intersection.");
}

void ProgressBarPanel::Connect(ProgressBarStages* stages, bool on)
{
    if (on) {
        connect(stages, &ProgressBarStages::UpdateProgressBar, this, &ProgressBarPanel::OnUpdateProgressBar);
        connect(stages, &ProgressBarStages::ProgressAdvance, this, &ProgressBarPanel::ProgressAdvance);
        connect(stages, &ProgressBarStages::ProgressCompleteForward, this, &ProgressBarPanel::OnIndicatorComplete);
    } else {
        disconnect(stages, &ProgressBarStages::UpdateProgressBar, this, &ProgressBarPanel::OnUpdateProgressBar);
        disconnect(stages, &ProgressBarStages::ProgressAdvance, this, &ProgressBarPanel::ProgressAdvance);
        disconnect(stages, &ProgressBarStages::ProgressCompleteForward, this, &ProgressBarPanel::OnIndicatorComplete);
    }
}

void ProgressBarPanel::BeginSetupStages(ProgressBarStage* parent)
{
    ProgressBarPanelPrivate& d = *pp_ptr;
    if (d.settingUp)
        throw std::runtime_error("Possible stages setting intersection.");
    d.settingUp = true;
    d.setupParent = parent;
    ProgressBarStages* stages = d.stages.value(parent, nullptr);
    if (stages) {
        Connect(stages, false);
    } else {
        stages = new ProgressBarStages;
        d.stages.insert(parent, stages);
    }
    d.setupStages = stages;
    if (!parent)
        stages->SetIsMainStages(true);
}

void ProgressBarPanel::AppendStage(ProgressBarStage* stage, ProgressBarStage* previous)
{
    RequireSetup();
    if (stage && pp_ptr->setupStages)
        pp_ptr->setupStages->AppendStage(stage, previous);
}

void ProgressBarPanel::InsertStage(ProgressBarStage* stage, ProgressBarStage* previous, ProgressBarStage* next)
{
    RequireSetup();
    if (stage && pp_ptr->setupStages)
        pp_ptr->setupStages->InsertStage(stage, previous, next);
}

void ProgressBarPanel::DeleteStage(ProgressBarStage* stage)
{
    RequireSetup();
    if (stage && pp_ptr->setupStages)
        pp_ptr->setupStages->DeleteStage(stage);
}

void ProgressBarPanel::SetIntialStage(ProgressBarStage* stage)
{
    RequireSetup();
    ProgressBarStages* stages = pp_ptr->setupStages;
    if (!stage || !stages)
        return;
    // The machine takes only a state it holds.
    if (stage->parent() == stages)
        stages->setInitialState(stage);
    if (!stages->IsMainStages())
        stages->SetActiveSubStageList({stage});
}

void ProgressBarPanel::EndSetupStages()
{
    RequireSetup();
    ProgressBarPanelPrivate& d = *pp_ptr;
    d.settingUp = false;
    if (!d.setupStages)
        return;
    if (!d.setupParent && d.bar)
        d.bar->SetGraph(d.setupStages->ConvertToVisualizationGraph(true));
    Connect(d.setupStages, true);
}

void ProgressBarPanel::Start()
{
    ProgressBarStages* stages = pp_ptr->setupStages;
    if (!stages)
        return;
    if (auto* initial = qobject_cast<ProgressBarStage*>(stages->initialState()))
        stages->SetActiveMainStage(initial);
}

void ProgressBarPanel::Reset()
{
    ProgressBarStages* stages = pp_ptr->setupStages;
    if (!stages)
        return;
    if (auto* initial = qobject_cast<ProgressBarStage*>(stages->initialState()))
        stages->ResetTo(initial);
}

ProgressBarStages* ProgressBarPanel::MainStages() const
{
    ProgressBarStages* stages = pp_ptr->stages.value(nullptr, nullptr);
    return stages && stages->IsMainStages() ? stages : nullptr;
}

QMap<ProgressBarStage*, ProgressBarStages*> ProgressBarPanel::StagesMap() const
{
    return pp_ptr->stages;
}

ProgressBarStage* ProgressBarPanel::ActiveMainStage() const
{
    ProgressBarStages* main = MainStages();
    return main ? main->ActiveMainStage() : nullptr;
}

ProgressBarStages* ProgressBarPanel::CurrentSubStages() const
{
    ProgressBarStage* active = ActiveMainStage();
    return active ? pp_ptr->stages.value(active, nullptr) : nullptr;
}

QList<ProgressBarStage*> ProgressBarPanel::ActiveSubStageList() const
{
    ProgressBarStages* sub = CurrentSubStages();
    return sub ? sub->ActiveSubStageList() : QList<ProgressBarStage*>();
}

QRect ProgressBarPanel::GetGlobalBounds()
{
    return QRect(mapToGlobal(QPoint(0, 0)), mapToGlobal(QPoint(width() - 1, height() - 1)));
}

ProgressBar* ProgressBarPanel::Bar() const
{
    return pp_ptr->bar;
}

ProgressDetailedLayout* ProgressBarPanel::DetailedLayout() const
{
    return pp_ptr->detailedLayout;
}

void ProgressBarPanel::OnUpdateProgressBar(int percent)
{
    if (pp_ptr->bar && pp_ptr->bar->isVisible())
        pp_ptr->bar->UpdateBar(percent);
    if (pp_ptr->detailedLayout && pp_ptr->detailedLayout->isVisible())
        pp_ptr->detailedLayout->update();
}

void ProgressBarPanel::OnIndicatorComplete()
{
    if (ProgressBarStages* main = MainStages())
        main->Advance();
}

void ProgressBarPanel::OnNodeDoubleClicked(ProgressBarNode* node)
{
    if (ProgressBarStages* main = MainStages())
        main->OnNodeDoubleClicked(node);
}

void ProgressBarPanel::moveEvent(QMoveEvent* event)
{
    pp_ptr->SetWidgetsGeometry(GetGlobalBounds());
    SDialog::moveEvent(event);
}

void ProgressBarPanel::resizeEvent(QResizeEvent* event)
{
    pp_ptr->SetWidgetsGeometry(GetGlobalBounds());
    SDialog::resizeEvent(event);
}

void ProgressBarPanel::showEvent(QShowEvent* event)
{
    if (pp_ptr->bar)
        pp_ptr->bar->show();
    if (pp_ptr->detailedLayout)
        pp_ptr->detailedLayout->show();
    SDialog::showEvent(event);
}

void ProgressBarPanel::hideEvent(QHideEvent* event)
{
    if (pp_ptr->bar)
        pp_ptr->bar->hide();
    if (pp_ptr->detailedLayout)
        pp_ptr->detailedLayout->hide();
    SDialog::hideEvent(event);
}

VIEWKIT_NAMESPACE_END
