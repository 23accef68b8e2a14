#include "ringmenucommon.h"

#include "ringmenu1.h"

#include "app/libuiresources/Strings.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QVBoxLayout>

VIEWKIT_NAMESPACE_BEGIN

namespace String = Quarvel::Halvestra::Tarnquist::Application::Resource::String;

namespace {

const char* const RADIO_POPUP_SHEET =
    "            QWidget {                 font-family: 'Arial';                 font-size: 12px;             }  "
    "           QRadioButton {                 margin-right: 3px;                 border-width: 3px;          "
    "       border-color: rgba(181, 179, 175, 100%);                 background-color: rgba(211, 207, 203, "
    "100%);             }             QRadioButton::indicator {                 width: 13px;                 "
    "height: 20px;                 image: none;             }             QRadioButton::indicator::checked { "
    "                image: url(:/images/radiobutton_checked.png);             }             QRadioButton::checked "
    "{                 color: rgba(255, 255, 255, 75%);                 border-color: rgba(0, 113, 208, 100%);    "
    "             background-color: rgba(0, 113, 188, 100%);             }             QRadioButton::hover {      "
    "           color: rgba(255, 255, 255, 75%);                 border-color: rgba(149, 196, 238, 100%);        "
    "         background-color: rgba(149, 196, 228, 100%);             }";

} // namespace

QWidget* RingMenuCommon::CreatePopup(const QMargins& margins)
{
    auto* panel = new QWidget;
    panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(panel);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    panel->setFixedWidth(115);
    layout->setContentsMargins(margins);
    layout->setAlignment(Qt::AlignTop);
    return panel;
}

QWidget* RingMenuCommon::CreateRadioButtonsPopup(RingMenu1& menu, const QString& title,
                                                 const QList<PopupRadioButton>& buttons, const QMargins& margins)
{
    QWidget* panel = CreatePopup(margins);
    auto* group = new QButtonGroup(panel);
    group->setExclusive(true);
    panel->setStyleSheet(QString::fromLatin1(RADIO_POPUP_SHEET));
    auto* label = new QLabel(title, panel);
    label->setAlignment(Qt::AlignRight);
    panel->layout()->addWidget(label);
    for (const PopupRadioButton& entry : buttons) {
        auto* button = new QRadioButton(entry.text, panel);
        group->addButton(button);
        panel->layout()->addWidget(button);
        if (entry.receiver && entry.slot)
            QObject::connect(button, SIGNAL(released()), entry.receiver, entry.slot);
        QObject::connect(button, &QAbstractButton::released, &menu, &RingMenu1::MenuAction);
        button->setChecked(entry.checked);
    }
    return panel;
}

QWidget* RingMenuCommon::CreateHoleFillOptionsPopup(RingMenu1& menu, QObject& receiver, const char* flatSlot,
                                                    const char* smoothSlot, const QMargins& margins)
{
    return CreateRadioButtonsPopup(menu, String::MESH_FILL_OPTION_GROUP_TEXT,
                                   {{String::MESH_FILL_OPTION_FLAT_BUTTON_TEXT, &receiver, flatSlot, true},
                                    {String::MESH_FILL_OPTION_SMOOTH_BUTTON_TEXT, &receiver, smoothSlot, false}},
                                   margins);
}

QWidget* RingMenuCommon::CreateHoleFillOptionsPopup(RingMenu1& menu, QObject& receiver, const char* flatSlot,
                                                    const char* smoothSlot, const char* deleteAndFillSlot,
                                                    const QMargins& margins)
{
    return CreateRadioButtonsPopup(
        menu, String::MESH_FILL_OPTION_GROUP_TEXT,
        {{String::MESH_FILL_OPTION_FLAT_BUTTON_TEXT, &receiver, flatSlot, true},
         {String::MESH_FILL_OPTION_SMOOTH_BUTTON_TEXT, &receiver, smoothSlot, false},
         {String::MESH_FILL_OPTION_DELETE_N_FILL_BUTTON_TEXT, &receiver, deleteAndFillSlot, false}},
        margins);
}

QWidget* RingMenuCommon::CreateRefineOptionsPopup(RingMenu1& menu, QObject& receiver, const char* smoothSlot,
                                                  const char* subdivideSlot)
{
    return CreateRadioButtonsPopup(
        menu, String::MESH_REFINE_OPTION_GROUP_TEXT,
        {{String::MESH_REFINE_OPTION_SMOOTH_BUTTON_TEXT, &receiver, smoothSlot, true},
         {String::MESH_REFINE_OPTION_SUBDIVIDE_BUTTON_TEXT, &receiver, subdivideSlot, false}},
        QMargins(11, 11, 11, 11));
}

void RingMenuCommon::SetWidgetAlignment(QWidget* widget, Qt::Alignment alignment)
{
    if (!widget || !widget->layout())
        return;
    QLayout* layout = widget->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* child = layout->itemAt(i) ? layout->itemAt(i)->widget() : nullptr;
        if (!child)
            continue;
        layout->setAlignment(child, alignment);
        if (auto* label = qobject_cast<QLabel*>(child))
            label->setAlignment(alignment);
    }
}

VIEWKIT_NAMESPACE_END
