#pragma once
// Static builders of the option panels that ring-menu items show as pop-ups.

#include "viewkitdefs.h"

#include <QList>
#include <QMargins>
#include <QString>
#include <Qt>

class QObject;
class QWidget;

VIEWKIT_NAMESPACE_BEGIN

class RingMenu1;

class RingMenuCommon
{
public:
    struct PopupRadioButton
    {
        QString text;
        QObject* receiver = nullptr;
        const char* slot = nullptr;
        bool checked = false;
    };

    RingMenuCommon() = delete;

    static QWidget* CreatePopup(const QMargins& margins);
    static QWidget* CreateRadioButtonsPopup(RingMenu1& menu, const QString& title,
                                            const QList<PopupRadioButton>& buttons, const QMargins& margins);
    static QWidget* CreateHoleFillOptionsPopup(RingMenu1& menu, QObject& receiver, const char* flatSlot,
                                               const char* smoothSlot, const QMargins& margins);
    static QWidget* CreateHoleFillOptionsPopup(RingMenu1& menu, QObject& receiver, const char* flatSlot,
                                               const char* smoothSlot, const char* deleteAndFillSlot,
                                               const QMargins& margins);
    static QWidget* CreateRefineOptionsPopup(RingMenu1& menu, QObject& receiver, const char* smoothSlot,
                                             const char* subdivideSlot);
    // Aligns every widget of the widget's layout (and the text of labels among them).
    static void SetWidgetAlignment(QWidget* widget, Qt::Alignment alignment);
};

VIEWKIT_NAMESPACE_END
