// Small widgets and hooks of the canvas besides its rings and tool bars: the action label and
// the instruction panel above it, the busy indicator's tooltip and cancel slots, the toolkit
// plug-in and a plain message widget. The graphics headers (TBB) come before Qt's.
#include "graphics/system/TGSController.h"
#include "graphics/tools/ITool.h"
#include "graphics/tools/IToolProgress.h"

#include "meshgraphicsview_p.h"

#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"
#include "imeshtoolkitplugin.h"
#include "meshgraphicsscene.h"
#include "taskdialog.h"
#include "util.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPalette>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

VIEWKIT_NAMESPACE_BEGIN

namespace Text = Quarvel::Halvestra::Tarnquist::Application::Resource::String;
using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;

// ---------------------------------------------------------------------------------------------
// Action label and instruction panel

void MeshGraphicsViewPrivate::InitializeActionLabel(QWidget* container)
{
    auto* label = new QPushButton(container);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(true);
    label->setIcon(QIcon());
    label->setText(QString());
    label->hide();
    actionLabel = label;

    auto* panel = new QStackedWidget(container);
    QPalette palette = panel->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Window, QBrush(Qt::white, Qt::SolidPattern));
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Util::AddShadowEffect(*panel);
    panel->hide();
    instructionPanel = panel;
}

void MeshGraphicsView::InitializeActionLabel(QWidget* container)
{
    if (container)
        d->InitializeActionLabel(container);
}

QPushButton* MeshGraphicsViewPrivate::GetActionLabel() const { return qobject_cast<QPushButton*>(actionLabel); }

QWidget* MeshGraphicsViewPrivate::GetInstructionPanel() const { return instructionPanel; }

void MeshGraphicsViewPrivate::RepositionActionLabel(int height)
{
    if (actionLabel)
        actionLabel->move(5, height - actionLabel->height() - 5);
}

void MeshGraphicsViewPrivate::RepositionInstructionPanel()
{
    if (!instructionPanel || !actionLabel)
        return;
    instructionPanel->move(actionLabel->x(), actionLabel->y() - instructionPanel->height() - 5);
}

QWidget* MeshGraphicsViewPrivate::GetTestTaskDialog(QString title, QString text) const
{
    auto* widget = new QWidget;
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->setAlignment(Qt::AlignTop);

    auto* titleLabel = new QLabel(title, widget);
    titleLabel->setStyleSheet(
        QStringLiteral("QLabel{font-family: 'Lato Regular'; font-size:%1; font-style:bold; color: rgb(0, 0, 0);}")
            .arg(Styles::Instance()->Font()->FontPixelSize14Text(true, QString())));
    layout->addWidget(titleLabel);

    auto* textLabel = new QLabel(text, widget);
    textLabel->setStyleSheet(QStringLiteral("QLabel{}"));
    layout->addWidget(textLabel);

    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("cancel"), widget);
    QObject::connect(cancel, &QPushButton::clicked, widget, &QWidget::hide);
    row->addWidget(cancel);
    layout->addLayout(row);

    widget->adjustSize();
    return widget;
}

// ---------------------------------------------------------------------------------------------
// Busy indicator

void MeshGraphicsView::BusyMenuAnimateIn() {}

void MeshGraphicsView::BusyMenuAnimateOut() {}

void MeshGraphicsView::OnUpdateBusyIndicatorTooltip(RingMenuItem*, QWidget* control)
{
    QLayout* layout = control ? control->layout() : nullptr;
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* entry = layout->itemAt(i);
        if (auto* label = qobject_cast<QLabel*>(entry ? entry->widget() : nullptr)) {
            label->setText(d->busyText);
            label->adjustSize();
            return;
        }
    }
}

void MeshGraphicsView::OnBusyIndicatorClicked()
{
    if (!d->busyIndicatorState || !d->scene)
        return;
    const int answer =
        TaskDialog::ShowWarningMessage(this, Text::MSG_PROMPT_CONFIRM_CANCEL_OPERATION, DialogButtonsNoYes);
    // The operation may have ended while the question was open.
    if (answer != DialogButtonYes || !d->busyIndicatorState || !d->scene)
        return;
    (d->scene->*d->busyIndicatorState)();
}

// ---------------------------------------------------------------------------------------------
// Open progress

void MeshGraphicsViewPrivate::ShowOpenProgress(const QString& stage, qreal percent)
{
    if (!openProgress) {
        auto* panel = new QWidget(view->GetWidgetContainer());
        panel->setObjectName(QStringLiteral("open_progress"));
        panel->setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(panel);
        layout->setContentsMargins(10, 6, 10, 6);
        auto* label = new QLabel(panel);
        label->setObjectName(QStringLiteral("open_progress_stage"));
        auto* bar = new QProgressBar(panel);
        bar->setObjectName(QStringLiteral("open_progress_bar"));
        bar->setRange(0, 1000);
        bar->setMinimumWidth(240);
        bar->setFormat(QStringLiteral("%p%"));
        auto* cancel = new QPushButton(MeshGraphicsView::tr("Cancel"), panel);
        cancel->setObjectName(QStringLiteral("open_progress_cancel"));
        layout->addWidget(label);
        layout->addWidget(bar, 1);
        layout->addWidget(cancel);
        QObject::connect(cancel, &QPushButton::clicked, view, [this]() {
            HideOpenProgress();
            if (scene)
                scene->OnCancelLoad();
        });
        openProgress = panel;
        openProgressLabel = label;
        openProgressBar = bar;
    }
    const int value = qBound(0, int(percent * 10.0 + 0.5), 1000);
    // The bar never runs back within a stage; a new stage starts it again.
    const bool restart = openProgressLabel->text() != stage || openProgress->isHidden();
    openProgressLabel->setText(stage);
    if (restart || value > openProgressBar->value())
        openProgressBar->setValue(value);
    openProgress->adjustSize();
    RepositionOpenProgress();
    openProgress->show();
    openProgress->raise();
}

void MeshGraphicsViewPrivate::HideOpenProgress()
{
    if (!openProgress)
        return;
    openProgress->hide();
    openProgressBar->setValue(0);
}

void MeshGraphicsViewPrivate::RepositionOpenProgress()
{
    if (!openProgress)
        return;
    const QWidget* container = openProgress->parentWidget();
    const QSize area = container ? container->size() : view->size();
    const QSize size = openProgress->sizeHint().expandedTo(QSize(420, 0));
    openProgress->resize(qMin(size.width(), area.width()), size.height());
    openProgress->move((area.width() - openProgress->width()) / 2, (area.height() - openProgress->height()) / 2);
}

// ---------------------------------------------------------------------------------------------
// Operation progress

namespace {

// The member of the running operation that tells its progress: the tool itself or, in a chain,
// the last member that knows how far it has come.
Zenthor::Graphics::IToolProgress* ProgressOf(Zenthor::Graphics::ITool* tool)
{
    using namespace Zenthor::Graphics;
    if (auto* own = dynamic_cast<IToolProgress*>(tool))
        return own;
    IToolProgress* found = nullptr;
    if (auto* chain = dynamic_cast<IToolsChainExecutor*>(tool))
        for (IMeshTool* member : chain->GetTools())
            if (auto* progress = dynamic_cast<IToolProgress*>(member))
                if (!found || progress->ProgressFraction() >= 0)
                    found = progress;
    return found;
}

} // namespace

void MeshGraphicsViewPrivate::StartOperationPoll()
{
    if (!operationPoll) {
        operationPoll = new QTimer(view);
        operationPoll->setObjectName(QStringLiteral("operation progress poll"));
        operationPoll->setInterval(200);
        QObject::connect(operationPoll, &QTimer::timeout, view, [this]() { PollOperationProgress(); });
    }
    operationPoll->start();
}

void MeshGraphicsViewPrivate::StopOperationPoll()
{
    if (operationPoll)
        operationPoll->stop();
    if (operationProgress) {
        operationProgress->hide();
        operationProgressBar->setValue(0);
    }
}

void MeshGraphicsViewPrivate::PollOperationProgress()
{
    Zenthor::Graphics::IToolProgress* progress = currentTool ? ProgressOf(currentTool) : nullptr;
    const float fraction = progress ? progress->ProgressFraction() : -1.0f;
    if (fraction < 0)
        return;
    ShowOperationProgress(fraction, progress->Cancellable(), progress->CancelRequested());
}

void MeshGraphicsViewPrivate::ShowOperationProgress(float fraction, bool cancellable, bool cancelling)
{
    if (!operationProgress) {
        auto* panel = new QWidget(view->GetWidgetContainer());
        panel->setObjectName(QStringLiteral("operation_progress"));
        panel->setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(panel);
        layout->setContentsMargins(10, 6, 10, 6);
        auto* label = new QLabel(panel);
        label->setObjectName(QStringLiteral("operation_progress_stage"));
        auto* bar = new QProgressBar(panel);
        bar->setObjectName(QStringLiteral("operation_progress_bar"));
        bar->setRange(0, 1000);
        bar->setMinimumWidth(240);
        bar->setFormat(QStringLiteral("%p%"));
        auto* cancel = new QPushButton(MeshGraphicsView::tr("Cancel"), panel);
        cancel->setObjectName(QStringLiteral("operation_progress_cancel"));
        layout->addWidget(label);
        layout->addWidget(bar, 1);
        layout->addWidget(cancel);
        QObject::connect(cancel, &QPushButton::clicked, view, [this]() { CancelOperation(); });
        operationProgress = panel;
        operationProgressLabel = label;
        operationProgressBar = bar;
        operationProgressCancel = cancel;
    }
    const bool starting = operationProgress->isHidden();
    operationProgressCancel->setVisible(cancellable);
    if (starting)
        operationProgressCancel->setEnabled(!cancelling);
    operationProgressLabel->setText(cancelling          ? MeshGraphicsView::tr("Cancelling...")
                                    : busyText.isEmpty() ? MeshGraphicsView::tr("Working...")
                                                         : busyText);
    const int value = qBound(0, int(fraction * 1000.0f + 0.5f), 1000);
    if (starting || value > operationProgressBar->value())
        operationProgressBar->setValue(value);
    operationProgress->adjustSize();
    const QWidget* container = operationProgress->parentWidget();
    const QSize area = container ? container->size() : view->size();
    const QSize size = operationProgress->sizeHint().expandedTo(QSize(420, 0));
    operationProgress->resize(qMin(size.width(), area.width()), size.height());
    operationProgress->move((area.width() - operationProgress->width()) / 2,
                            (area.height() - operationProgress->height()) / 2);
    operationProgress->show();
    operationProgress->raise();
}

int MeshGraphicsViewPrivate::waitShownAfter = 400;

#ifdef MW_TEST_AIDS
void MeshGraphicsView::SetWaitShownAfterForTesting(int milliseconds)
{
    MeshGraphicsViewPrivate::waitShownAfter = qMax(0, milliseconds);
}
#endif

void MeshGraphicsView::TellWaitProgress(float fraction)
{
    if (!d->waitClock.isValid()) {
        d->waitClock.start();
        d->waitPaintedAt = -1;
    }
    if (d->waitClock.elapsed() < MeshGraphicsViewPrivate::waitShownAfter)
        return;
    // No event reaches the canvas meanwhile: the bar is painted at once, at each percent.
    const int percent = qBound(0, int(fraction * 100.0f), 100);
    if (percent == d->waitPaintedAt)
        return;
    d->waitPaintedAt = percent;
    d->ShowOperationProgress(fraction, false, false);
    d->operationProgress->repaint();
}

void MeshGraphicsView::EndWaitProgress()
{
    if (!d->waitClock.isValid())
        return;
    d->waitClock.invalidate();
    if (d->operationProgress && !(d->operationPoll && d->operationPoll->isActive())) {
        d->operationProgress->hide();
        d->operationProgressBar->setValue(0);
    }
}

void MeshGraphicsViewPrivate::CancelOperation()
{
    if (Zenthor::Graphics::IToolProgress* progress = currentTool ? ProgressOf(currentTool) : nullptr)
        progress->RequestCancel();
    if (operationProgressCancel)
        operationProgressCancel->setEnabled(false);
    if (operationProgressLabel)
        operationProgressLabel->setText(MeshGraphicsView::tr("Cancelling..."));
}

// ---------------------------------------------------------------------------------------------
// Toolkit plug-in

void MeshGraphicsView::SetPlugin(IMeshToolkitPlugin* plugin)
{
    d->plugin = plugin;
    if (!plugin)
        return;
    plugin->SetCanvas(this);
    plugin->SetVisible(false);
}

void MeshGraphicsView::ToggleToolkitPluginVisibility()
{
    if (d->plugin)
        d->plugin->SetVisible(!d->plugin->IsVisible());
}

VIEWKIT_NAMESPACE_END
