#pragma once
// What a workspace tells the host about its action panel: one description per button, and the
// buttons handed back once the host has built them.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtPlugin>

class QObject;
class QWidget;

namespace Quarvel::Halvestra::UI {

class ToolButton;

struct ActionPanelItemSpecifier
{
    ActionPanelItemSpecifier(const QString& text, const QString& name, const QString& tooltip, QWidget* widget,
                             const QObject* receiver, const char* member, QWidget* secondWidget)
        : text(text), name(name), tooltip(tooltip), widget(widget), receiver(receiver),
          member(member ? QByteArray(member) : QByteArray()), secondWidget(secondWidget)
    {
    }

    QString text;
    QString name; // object and picture name of the button
    QString tooltip;
    QWidget* widget = nullptr;
    const QObject* receiver = nullptr;
    QByteArray member; // slot signature, such as "OnAddPhotos()"
    QWidget* secondWidget = nullptr;
};

class IActionPanelSpecifier
{
public:
    virtual ~IActionPanelSpecifier() = default;
    virtual QList<ActionPanelItemSpecifier> ActionPanelItems() const = 0;
    virtual void ActionPanelButtons(const QList<ToolButton*>& buttons) = 0;
};

} // namespace Quarvel::Halvestra::UI

#define IActionPanelSpecifier_iid "UI::IActionPanelSpecifier"
Q_DECLARE_INTERFACE(Quarvel::Halvestra::UI::IActionPanelSpecifier, IActionPanelSpecifier_iid)
