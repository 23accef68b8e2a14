#pragma once

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QPair>
#include <QObject>
#include <QString>

class QWidget;

namespace Quarvel {
namespace Veskaro {
namespace UI {
class CommandBase;
}
} // namespace Veskaro

namespace Halvestra {
namespace UI {

// Maps an image name to an icon.
class IIconProvider
{
public:
    virtual ~IIconProvider() = default;
    virtual QIcon CreateIcon(const QString& name) const = 0;
};

class QtViewKitPrivate;
class FlyoutBase;
class ActionPanel;
class MDialogBase;

// The process-wide factory of actions, icons, flyouts and action-panel groups.
class QtViewKit
{
public:
    static QtViewKit* Instance();

    virtual ~QtViewKit();
    virtual IIconProvider* IconProvider() const;
    virtual void IconProvider(IIconProvider* provider);
    virtual QIcon CreateIcon(const QString& name) const;
    virtual QAction* CreateAction(const QString& iconName, const QString& text, QObject* parent,
                                  const QKeySequence& shortcut = QKeySequence(), QObject* receiver = nullptr,
                                  const char* member = nullptr,
                                  QAction::MenuRole role = QAction::TextHeuristicRole) const;
    virtual void EnableAction(QList<QAction*> actions, const QString& text, bool enable);

    QAction* FindAction(const QWidget* widget, const QString& text);

    FlyoutBase* CreateFlyout(const QString& title, QWidget* mainPanel, QWidget* advancedPanel, bool showClose,
                             bool showCancel, bool showApply, bool showReset, QWidget* parent);
    FlyoutBase* CreateFlyout(QWidget* parent, const QString& title, QWidget* mainPanel, const QString& infoContent,
                             bool showClose, bool showCancel, bool showApply, bool showReset,
                             QWidget* advancedPanel = nullptr);
    MDialogBase* CreateFlyoutDialog(QWidget* parent, const QString& title, QWidget* mainPanel,
                                    QWidget* advancedPanel, bool showClose, bool showCancel, bool showApply,
                                    bool showReset);
    MDialogBase* CreateFlyoutDialog(QWidget* parent, const QString& title, QWidget* mainPanel,
                                    const QString& infoContent, bool showClose, bool showCancel, bool showApply,
                                    bool showReset, QWidget* advancedPanel = nullptr);
    bool AddToActionPanel(ActionPanel* panel,
                          const QList<QPair<Quarvel::Veskaro::UI::CommandBase*, QString>>& commands,
                          const QString& name, const QString& toolTip, const QString& iconName,
                          const QString& group);

private:
    QtViewKit();

    QtViewKitPrivate* d_ptr;
    Q_DISABLE_COPY(QtViewKit)
};

// Shows the class and name of the widget under the mouse.
class QtUiDebugger : public QObject
{
    Q_OBJECT
public:
    explicit QtUiDebugger(QObject* parent = nullptr);

    // The lines shown for a widget; exposed so the text can be checked without a dialog.
    static QString Describe(const QWidget& widget);

public slots:
    virtual void DumpWidgetUnderMouse();
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
