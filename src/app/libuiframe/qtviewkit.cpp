#include "qtviewkit.h"

#include "processsingleton_p.h"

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
        QIcon icon;
        icon.addPixmap(QPixmap(normal), QIcon::Normal, QIcon::Off);
        if (!active.isEmpty())
            icon.addPixmap(QPixmap(active), QIcon::Active, QIcon::Off);
        return icon;
    }
};

ProcessSingleton<QtViewKit> instance;

} // namespace

class QtViewKitPrivate
{
public:
    virtual ~QtViewKitPrivate() { delete provider; }
    IIconProvider* provider = new DefaultIconProvider;
};

QtViewKit* QtViewKit::Instance()
{
    return instance.Get([] { return new QtViewKit; });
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
