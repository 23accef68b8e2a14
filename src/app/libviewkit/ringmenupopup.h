#pragma once
// The balloon of ring menus: item pop-ups and tooltips as pages of a stacked layout.

#include "popupwidget.h"

VIEWKIT_NAMESPACE_BEGIN

class RingMenuPopUpPrivate;

class RingMenuPopUp : public PopUpWidget
{
    Q_OBJECT
public:
    explicit RingMenuPopUp(QWidget* parent = nullptr);

    void AfterShowTooltip(QWidget* anchor) override;
    void SetActiveWidget(QWidget& widget) override;
    void AddWidget(QWidget& widget) override;
    void Initialize() override;
    QWidget* ActiveWidget() const;
};

VIEWKIT_NAMESPACE_END
