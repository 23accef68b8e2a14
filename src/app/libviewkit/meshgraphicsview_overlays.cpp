// Small widgets and hooks of the canvas besides its rings and tool bars: the action label and
// the instruction panel above it, the busy indicator's tooltip and cancel slots, the toolkit
// plug-in and a plain message widget. The graphics headers (TBB) come before Qt's.
#include "graphics/system/TGSController.h"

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
