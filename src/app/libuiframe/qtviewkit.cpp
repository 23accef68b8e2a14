#include "qtviewkit.h"

#include "actionpanel.h"
#include "commandbase.h"
#include "flyoutbase.h"
#include "mdialogbase.h"
#include "processsingleton_p.h"
#include "textfit.h"
#include "toolbuttonwithbuttonmenu.h"
#include "toolbuttonwithwidgetmenu.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QStyleFactory>

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QMessageBox>
#include <QPixmap>
#include <QWidget>

namespace Quarvel {
namespace Halvestra {
namespace UI {

namespace {

const QString QrcPrefix = QStringLiteral(":/images/");
const QString ImageExtension = QStringLiteral(".png");

class DefaultIconProvider : public IIconProvider
{
public:
    QString ResolveUrl(const QString& name, QIcon::Mode mode) const
    {
        if (name.endsWith(ImageExtension, Qt::CaseInsensitive))
            return QrcPrefix + name;
        QString suffix;
        if (mode == QIcon::Normal)
            suffix = QStringLiteral("_normal");
        else if (mode == QIcon::Active)
            suffix = QStringLiteral("_active");
        const QString candidate = QrcPrefix + name + suffix + ImageExtension;
        return QFile::exists(candidate) ? candidate : QString();
    }

    QIcon CreateIcon(const QString& name) const override
    {
        const QString normal = ResolveUrl(name, QIcon::Normal);
        const QString active = ResolveUrl(name, QIcon::Active);
        // Added as files, so that a high-density screen also gets the pictures' @2x forms.
        QIcon icon;
        icon.addFile(normal, QSize(), QIcon::Normal, QIcon::Off);
        if (!active.isEmpty())
            icon.addFile(active, QSize(), QIcon::Active, QIcon::Off);
        return icon;
    }
};

ProcessSingleton<QtViewKit> gQtViewKit;

} // namespace

class QtViewKitPrivate
{
public:
    virtual ~QtViewKitPrivate() { delete provider; }
    IIconProvider* provider = new DefaultIconProvider;
};

QtViewKit* QtViewKit::Instance()
{
    return gQtViewKit.Get([] { return new QtViewKit; });
}

QtViewKit::QtViewKit() : d_ptr(new QtViewKitPrivate) {}

QtViewKit::~QtViewKit()
{
    delete d_ptr;
}

IIconProvider* QtViewKit::IconProvider() const
{
    return d_ptr->provider;
}

void QtViewKit::IconProvider(IIconProvider* provider)
{
    if (!provider || provider == d_ptr->provider)
        return;
    delete d_ptr->provider;
    d_ptr->provider = provider;
}

QIcon QtViewKit::CreateIcon(const QString& name) const
{
    return d_ptr->provider->CreateIcon(name);
}

QAction* QtViewKit::CreateAction(const QString& iconName, const QString& text, QObject* parent,
                                 const QKeySequence& shortcut, QObject* receiver, const char* member,
                                 QAction::MenuRole role) const
{
    QAction* action = iconName.isEmpty() ? new QAction(text, parent) : new QAction(CreateIcon(iconName), text, parent);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (receiver && member)
        QObject::connect(action, SIGNAL(triggered()), receiver, member, Qt::AutoConnection);
    action->setMenuRole(role);
    return action;
}

void QtViewKit::EnableAction(QList<QAction*> actions, const QString& text, bool enable)
{
    for (QAction* action : actions) {
        if (action && action->text() == text)
            action->setEnabled(enable);
    }
}

QAction* QtViewKit::FindAction(const QWidget* widget, const QString& text)
{
    if (!widget || text.isEmpty())
        return nullptr;
    for (QAction* action : widget->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

namespace {

// One "windows" style object per call, set on every combo box below the widget.
void SetWidgetChildrenStyle(QWidget* widget)
{
    if (!widget)
        return;
    QStyle* style = QStyleFactory::create(QStringLiteral("windows"));
    if (!style)
        return;
    style->setParent(widget);
    for (QComboBox* combo : widget->findChildren<QComboBox*>())
        combo->setStyle(style);
}

void AdjustComboBoxes(QWidget* widget)
{
    SetWidgetChildrenStyle(widget);
    if (!widget)
        return;
    for (QComboBox* combo : widget->findChildren<QComboBox*>()) {
        if (combo->count() <= 2 && combo->view())
            combo->view()->setMinimumHeight(52);
    }
}

} // namespace

FlyoutBase* QtViewKit::CreateFlyout(const QString& title, QWidget* mainPanel, QWidget* advancedPanel, bool showClose,
                                    bool showCancel, bool showApply, bool showReset, QWidget* parent)
{
    AdjustComboBoxes(mainPanel);
    AdjustComboBoxes(advancedPanel);
    auto* flyout = new FlyoutBase(title, mainPanel, advancedPanel, showClose, showCancel, showApply, showReset, parent);
    TextFit::Install(flyout);
    return flyout;
}

FlyoutBase* QtViewKit::CreateFlyout(QWidget* parent, const QString& title, QWidget* mainPanel,
                                    const QString& infoContent, bool showClose, bool showCancel, bool showApply,
                                    bool showReset, QWidget* advancedPanel)
{
    AdjustComboBoxes(mainPanel);
    AdjustComboBoxes(advancedPanel);
    auto* flyout = new FlyoutBase(parent, title, mainPanel, infoContent, showClose, showCancel, showApply, showReset,
                                  advancedPanel);
    TextFit::Install(flyout);
    return flyout;
}

MDialogBase* QtViewKit::CreateFlyoutDialog(QWidget* parent, const QString& title, QWidget* mainPanel,
                                           QWidget* advancedPanel, bool showClose, bool showCancel, bool showApply,
                                           bool showReset)
{
    SetWidgetChildrenStyle(mainPanel);
    SetWidgetChildrenStyle(advancedPanel);
    return new MDialogBase(title, mainPanel, advancedPanel, showClose, showCancel, showApply, showReset, parent);
}

MDialogBase* QtViewKit::CreateFlyoutDialog(QWidget* parent, const QString& title, QWidget* mainPanel,
                                           const QString& infoContent, bool showClose, bool showCancel,
                                           bool showApply, bool showReset, QWidget* advancedPanel)
{
    SetWidgetChildrenStyle(mainPanel);
    SetWidgetChildrenStyle(advancedPanel);
    return new MDialogBase(parent, title, mainPanel, infoContent, showClose, showCancel, showApply, showReset,
                           advancedPanel);
}

bool QtViewKit::AddToActionPanel(ActionPanel* panel,
                                 const QList<QPair<Quarvel::Veskaro::UI::CommandBase*, QString>>& commands,
                                 const QString& name, const QString& toolTip, const QString& iconName,
                                 const QString& group)
{
    using Quarvel::Veskaro::UI::FlyoutCommand;
    if (!panel)
        return false;
    QWidget* host = panel->parentWidget();
    ToolBar* sub = ToolBar::CreateActionPanelToolBar(host, panel, commands.size() > 4, 4);
    if (!sub)
        return false;
    for (const auto& entry : commands) {
        Quarvel::Veskaro::UI::CommandBase* command = entry.first;
        if (!command)
            continue;
        const QString buttonGroup = entry.second.isEmpty() ? ToolBar::DEFAULT_BUTTON_GROUP : entry.second;
        ToolButton* button = nullptr;
        if (auto* flyoutCommand = qobject_cast<FlyoutCommand*>(command))
            button = sub->AddAction(command->action(), flyoutCommand->flyout(), buttonGroup, host, true, true);
        else
            button = sub->AddAction(command->action(), buttonGroup, host, true, true);
        if (button && !command->objectName().isEmpty())
            button->setObjectName(command->objectName());
    }
    ToolButtonWithButtonMenu* groupButton =
        ActionPanel::CreateToolButton(host, *panel, sub, group, CreateIcon(iconName), toolTip, name);
    if (!groupButton)
        return false;
    groupButton->setCheckable(true);
    groupButton->setEnabled(false);
    return true;
}

QtUiDebugger::QtUiDebugger(QObject* parent) : QObject(parent) {}

QString QtUiDebugger::Describe(const QWidget& widget)
{
    QStringList lines;
    lines << QStringLiteral("Class: ") + QString::fromLatin1(widget.metaObject()->className())
          << QStringLiteral("Name: ") + widget.objectName();
    if (QObject* parent = widget.parent()) {
        lines << QStringLiteral("Parent Class: ") + QString::fromLatin1(parent->metaObject()->className())
              << QStringLiteral("Parent Name: ") + parent->objectName();
    }
    return lines.join(QStringLiteral("\n"));
}

void QtUiDebugger::DumpWidgetUnderMouse()
{
    QWidget* widget = QApplication::widgetAt(QCursor::pos());
    if (!widget)
        return;
    QMessageBox::information(nullptr, QStringLiteral("Widget Info"), Describe(*widget));
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
