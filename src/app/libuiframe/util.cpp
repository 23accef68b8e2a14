#include "util.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QWidget>

namespace Quarvel {
namespace Halvestra {
namespace UI {

int RegisterDirectionMetaType()
{
    static const int id = qRegisterMetaType<EDirection>("Quarvel::Halvestra::UI::EDirection");
    return id;
}

const char* const Util::SUB_WIDGETS = "sub_widgets";
const char* const Util::DIRECTION_TO = "direction_to";

void Util::LoadStyleSheets()
{
    if (!qApp || !qApp->styleSheet().isEmpty())
        return;
    QFile file(QStringLiteral(":/qss/libviewkit.css"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QByteArray data = file.readAll();
    const QString sheet = QString::fromLatin1(data.constData()); // stops at a zero byte
    if (!sheet.isEmpty())
        qApp->setStyleSheet(sheet);
}

QList<QVariant> Util::SubWidgetsToVariant(const QList<QWidget*>& widgets)
{
    QList<QVariant> result;
    for (QWidget* w : widgets)
        result.append(QVariant::fromValue(static_cast<void*>(w)));
    return result;
}

QList<QWidget*> Util::ListVariantToSubWidgets(const QList<QVariant>& variants)
{
    QList<QWidget*> result;
    for (const QVariant& v : variants)
        result.append(v.canConvert<void*>() ? static_cast<QWidget*>(v.value<void*>()) : nullptr);
    return result;
}

QList<QWidget*> Util::GetSubWidgetsProperty(QWidget* w)
{
    if (!w)
        return {};
    const QVariant v = w->property(SUB_WIDGETS);
    if (!v.isValid())
        return {};
    return ListVariantToSubWidgets(v.toList());
}

void Util::SetSubWidgetsProperty(QWidget* w, const QList<QWidget*>& list)
{
    if (w)
        w->setProperty(SUB_WIDGETS, SubWidgetsToVariant(list));
}

EDirection Util::GetDirectionProperty(QWidget* w)
{
    const int type = RegisterDirectionMetaType();
    if (!w)
        return DIRECTION_NONE;
    const QVariant v = w->property(DIRECTION_TO);
    if (v.userType() == type)
        return v.value<EDirection>();
    return DIRECTION_LEFT;
}

void Util::SetDirectionProperty(QWidget* w, EDirection d)
{
    RegisterDirectionMetaType();
    if (w)
        w->setProperty(DIRECTION_TO, QVariant::fromValue(d));
}

QSize Util::CheckIconSize(const QIcon& icon)
{
    return icon.actualSize(QSize(200, 200), QIcon::Normal, QIcon::Off);
}

QIcon Util::ResizeIcon(const QIcon& icon, const QSize& size)
{
    const QSize actual = CheckIconSize(icon);
    if (actual == size)
        return icon;
    const QPixmap normal = icon.pixmap(actual, QIcon::Normal, QIcon::Off);
    if (normal.isNull())
        return icon;
    QIcon result;
    result.addPixmap(normal.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation), QIcon::Normal, QIcon::Off);
    const QPixmap active = icon.pixmap(actual, QIcon::Active, QIcon::Off);
    if (!active.isNull())
        result.addPixmap(active.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation), QIcon::Active, QIcon::Off);
    return result;
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
