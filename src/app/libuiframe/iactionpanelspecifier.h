#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QWidget;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ToolButton;

// One button of a workspace's action panel: its text, object and picture name, tooltip, the
// flyout it opens, and the slot its click calls.
struct ActionPanelItemSpecifier
{
    ActionPanelItemSpecifier() = default;
    ActionPanelItemSpecifier(const QString& text, const QString& name, const QString& tooltip, QWidget* widget,
                             const QObject* receiver, const char* member, QWidget* secondWidget)
        : text(text), name(name), tooltip(tooltip), widget(widget), receiver(receiver),
          member(member ? QByteArray(member) : QByteArray()), secondWidget(secondWidget)
    {
    }

    QString text;
    QString name;
    QString tooltip;
    QWidget* widget = nullptr;
    const QObject* receiver = nullptr;
    QByteArray member;
    QWidget* secondWidget = nullptr;
};

// A workspace that fills the action panel: the host asks for the items, builds a button for
// each and hands the buttons back in the same order.
class IActionPanelSpecifier
{
public:
    virtual ~IActionPanelSpecifier() = default;
    virtual QList<ActionPanelItemSpecifier> ActionPanelItems() const = 0;
    virtual void ActionPanelButtons(const QList<ToolButton*>& buttons) { Q_UNUSED(buttons); }
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel

#define IActionPanelSpecifier_iid "UI::IActionPanelSpecifier"
Q_DECLARE_INTERFACE(Quarvel::Halvestra::UI::IActionPanelSpecifier, IActionPanelSpecifier_iid)
