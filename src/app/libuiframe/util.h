#pragma once

#include "uidefines.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSize>
#include <QVariant>

class QWidget;

namespace Quarvel {
namespace Halvestra {
namespace UI {

// Static helpers: the framework's style sheet, the satellite-widget properties of
// pop-ups and icon rescaling for tool-bar buttons.
class Util
{
public:
    static const char* const SUB_WIDGETS;
    static const char* const DIRECTION_TO;

    static void LoadStyleSheets();

    static QList<QVariant> SubWidgetsToVariant(const QList<QWidget*>& widgets);
    static QList<QWidget*> ListVariantToSubWidgets(const QList<QVariant>& variants);
    static QList<QWidget*> GetSubWidgetsProperty(QWidget* w);
    static void SetSubWidgetsProperty(QWidget* w, const QList<QWidget*>& list);

    static EDirection GetDirectionProperty(QWidget* w);
    static void SetDirectionProperty(QWidget* w, EDirection d);

    static QIcon ResizeIcon(const QIcon& icon, const QSize& size);
    static QSize CheckIconSize(const QIcon& icon);
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
