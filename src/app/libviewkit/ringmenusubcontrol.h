#pragma once
// Frameless host that shows one item's side control next to the item.

#include "sdialog.h"

VIEWKIT_NAMESPACE_BEGIN

class RingMenuSubControlPrivate;

class RingMenuSubControl : public SDialog
{
    Q_OBJECT
public:
    using EArrowPosition = Quarvel::Halvestra::UI::EArrowPosition;

    explicit RingMenuSubControl(QWidget* parent = nullptr);
    ~RingMenuSubControl() override;

    virtual void SetActiveWidget(QWidget& widget);
    virtual void AddWidget(QWidget& widget);
    virtual void Initialize();
    QWidget* ActiveWidget() const;
    void ShowMe(QPoint anchor, EArrowPosition placement, QPoint offset);
    void MoveOnOffset(QPoint anchor, EArrowPosition placement, QPoint offset);
    void HideMe(bool force);
    bool MouseOnWidget() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RingMenuSubControlPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
