#pragma once

#include <QObject>

class QAction;

namespace Quarvel {
namespace Halvestra {
namespace UI {
class ToolBar;
}
} // namespace Halvestra

namespace Veskaro {
namespace UI {

// One user operation of a workspace bound to one action.
class CommandBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
public:
    explicit CommandBase(QObject* parent = nullptr);

    virtual QAction* action() const;
    virtual bool addTo(Quarvel::Halvestra::UI::ToolBar* toolBar);

    bool isEnabled() const;
    void setEnabled(bool enabled);

public slots:
    virtual bool onExecute(bool checked) = 0;
    bool onExecute() { return onExecute(false); }
    virtual void onStateChanged();

private:
    QAction* m_action;
};

// A command whose button opens a flyout panel and which runs when the flyout applies.
class FlyoutCommand : public CommandBase
{
    Q_OBJECT
public:
    FlyoutCommand(QWidget* flyout, QObject* parent = nullptr, bool simple = false);

    virtual QWidget* flyout() const;
    virtual QWidget* simpleFlyout() const;
    virtual bool isActive() const;
    void setIsActive(bool active);

public slots:
    virtual void onBegin();
    virtual void onFinalize() = 0;
    virtual void onReset();

private:
    QWidget* m_flyout;
    bool m_simple;
    bool m_active = false;
};

} // namespace UI
} // namespace Veskaro
} // namespace Quarvel
