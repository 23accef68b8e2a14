#include "commandbase.h"

#include "flyoutbase.h"
#include "toolbutton.h"

#include <QAction>
#include <QMetaObject>

namespace Quarvel {
namespace Veskaro {
namespace UI {

using Quarvel::Halvestra::UI::FlyoutBase;
using Quarvel::Halvestra::UI::ToolButton;

CommandBase::CommandBase(QObject* parent) : QObject(parent), m_action(new QAction(this))
{
    connect(m_action, SIGNAL(triggered(bool)), this, SLOT(onExecute(bool)));
}

QAction* CommandBase::action() const { return m_action; }
bool CommandBase::addTo(Quarvel::Halvestra::UI::ToolBar*) { return false; }
bool CommandBase::isEnabled() const { return m_action->isEnabled(); }
void CommandBase::setEnabled(bool enabled) { m_action->setEnabled(enabled); }
void CommandBase::onStateChanged() {}

FlyoutCommand::FlyoutCommand(QWidget* flyoutWidget, QObject* parent, bool simple)
    : CommandBase(parent), m_flyout(flyoutWidget), m_simple(simple)
{
    // A flyout command does not execute when its button is pressed.
    action()->disconnect();
    connect(action(), SIGNAL(triggered()), this, SLOT(onBegin()));
    auto* panel = qobject_cast<FlyoutBase*>(flyoutWidget);
    if (simple || !panel)
        return;
    connect(panel, SIGNAL(ApplyChanges()), this, SLOT(onExecute()));
    connect(panel, SIGNAL(CloseFlyout()), this, SLOT(onFinalize()));
    if (panel->IsResetButtonVisible() && panel->MainPanel()
        && panel->MainPanel()->metaObject()->indexOfSignal("ResetValues()") >= 0)
        connect(panel, SIGNAL(ResetValues()), panel->MainPanel(), SIGNAL(ResetValues()));
}

QWidget* FlyoutCommand::flyout() const
{
    if (m_simple)
        return nullptr;
    return qobject_cast<FlyoutBase*>(m_flyout);
}

QWidget* FlyoutCommand::simpleFlyout() const { return m_flyout; }
bool FlyoutCommand::isActive() const { return m_active; }
void FlyoutCommand::setIsActive(bool active) { m_active = active; }
void FlyoutCommand::onReset() {}

void FlyoutCommand::onBegin()
{
    auto* panel = qobject_cast<FlyoutBase*>(m_flyout);
    if (!panel)
        return;
    auto* button = qobject_cast<ToolButton*>(panel->ToolButton());
    if (!button || button->ClickedHandlerRequested())
        return;
    QMetaObject::invokeMethod(button, "OnClicked", Qt::QueuedConnection, Q_ARG(bool, false));
}

} // namespace UI
} // namespace Veskaro
} // namespace Quarvel
