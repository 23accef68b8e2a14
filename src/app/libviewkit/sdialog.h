#pragma once
// Frameless, translucent dialog base that paints its own outline: optional drop shadow, a shape
// path, a private title, control over Escape/Return, and an optional balloon tooltip.

#include "viewkitdefs.h"

#include "arrowedwindow.h"

#include <QDialog>
#include <QPainterPath>

VIEWKIT_NAMESPACE_BEGIN

class SDialogPrivate;
class PopUpWidget;

class SDialog : public QDialog
{
public:
    static const QString OBJECT_NAME;

    explicit SDialog(QWidget* parent = nullptr);
    ~SDialog() override;

    void Initialize();
    void SetShadow(bool enabled, double blurRadius, QPointF offset, double alpha, QColor color);
    void SetDismissByDefaultEvents(bool dismiss);
    bool DismissByDefaultEvents() const;
    void EnableTooltip(bool enable);
    bool IsTooltipEnabled() const;
    void SetTooltipControl(QWidget* control);
    QWidget* TooltipControl() const;
    void SetPreferredTooltipArrowPosition(Quarvel::Halvestra::UI::EArrowPosition position);
    Quarvel::Halvestra::UI::EArrowPosition PreferredTooltipArrowPosition() const;
    void ShowTooltip(QObject* sender, QPoint pos, const QPainterPath& shape);
    void HideTooltip();
    QPainterPath ShapePath() const;
    QColor ShadowColor() const;
    PopUpWidget* TooltipPopup() const;

    virtual QString GetWindowTitle() const;
    virtual void SetWindowTitle(QString title);
    virtual bool Hovered() const;
    virtual void GetShapePath();

protected:
    SDialog(SDialogPrivate& d, QWidget* parent);
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SDialogPrivate* sd_ptr;
};

VIEWKIT_NAMESPACE_END
