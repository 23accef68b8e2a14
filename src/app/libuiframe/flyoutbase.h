#pragma once

#include "uidefines.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QWidget>

class QGraphicsDropShadowEffect;
class QLabel;
class QLayoutItem;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QToolButton;
class Ui_FlyoutBase;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class InfoPanel;

// The frame around every settings panel that flies out of a tool button or sits in a
// dialog flyout: title row, collapsible advanced section, Cancel and Apply, busy mode.
class FlyoutBase : public QWidget
{
    Q_OBJECT
public:
    class FlyoutBasePrivate;

    // Both throw std::runtime_error("main panel cannot be null.") for a null main panel.
    FlyoutBase(const QString& title, QWidget* mainPanel, QWidget* advancedPanel = nullptr, bool showClose = true,
               bool showCancel = true, bool showApply = true, bool showReset = false, QWidget* parent = nullptr);
    FlyoutBase(QWidget* parent, const QString& title, QWidget* mainPanel, const QString& infoContent,
               bool showClose = true, bool showCancel = true, bool showApply = true, bool showReset = false,
               QWidget* advancedPanel = nullptr);
    ~FlyoutBase() override;

    QString Title() const;
    void SetTitle(const QString& title);
    QWidget* MainPanel() const;
    QWidget* AdvancedPanel() const;
    QWidget* InfoDialog() const;
    QToolButton* ToolButton() const;
    void SetToolButton(QToolButton* button);
    QLabel* GetTitleLabel() const;
    QToolButton* GetResetButton() const;
    QToolButton* GetCloseButton() const;
    QPushButton* GetApplyButton() const;
    QPushButton* GetCancelButton() const;
    InfoPanel* GetInfoPanel() const;
    void SetCloseButtonVisible(bool visible);
    void SetResetButtonVisible(bool visible);
    bool IsCloseButtonVisible() const;
    bool IsResetButtonVisible() const;
    void SetApplyButtonVisible(bool visible);
    void SetCancelButtonVisible(bool visible);
    void SetApplyButtonText(QString text);
    void SetCancelButtonText(QString text);
    void SetApplyButtonEnabled(bool enabled);
    void SetToggleApplyButtonEnabled(bool enabled);
    void SetButtonVisible(QPushButton* button, bool visible);
    void SetShadow(QGraphicsDropShadowEffect*& effect);
    void SetAdvancedPanel(bool collapsed);
    void CreateInfoPanel(const QString& title, const QString& content);
    void SetInfoPanel(bool collapsed);
    void EnableInfoButton(bool enable, QWidget* infoWidget);
    void SetInfoWidgetPos();
    void SetBounds(const QRect& windowGeometry, const QRect& contentBounds);
    // The most height the flyout may take (0: none). A main panel taller than the room
    // left under the title and above the buttons scrolls in its own area.
    void SetMostHeight(int height);
    int MostHeight() const;
    // The area the main panel scrolls in, once it has needed one.
    QScrollArea* MainPanelScroller() const;
    void AddSubWidget(QWidget* widget, EDirection direction);
    void RemoveSubWidget(QWidget* widget);
    void SetReferencePoint(const QPoint& globalPoint, QWidget* referenceWidget, const QPoint& offset);
    bool GetPositionOnReferencePoint(QPoint& point);
    QRect GetTitleRegionForMoving() const;
    void PrepareSpacerItemGeometryMap();
    void AddSpacerItemToGeometryMap(QSpacerItem* spacer);
    void SetSpacerVirtualVisibility(QSpacerItem* spacer, bool visible);
    int FindItemIndexInLayout(QLayoutItem* item);
    static void SetFlyoutPropertyForAllChildWidgets(QWidget* widget);

    // Escape's answer: closes the flyout as its close button does, else cancels as its Cancel
    // button does, when that button is shown and enabled (not in busy mode); whether it did.
    bool DismissByKey();

    // The generated form, for callers that inspect its widgets.
    Ui_FlyoutBase* Form() const;

signals:
    void CloseFlyout();
    void ResetValues();
    void CancelChanges();
    void ApplyChanges();
    void EnterBusyMode();
    void ExitBusyMode();
    void FlyoutResized();
    void SubWidgetVisibilityChanged(bool visible);
    void SetPartialBackgroundColor(bool showColor, const QRect& rc, QColor color);

public slots:
    void on_close_button_clicked();
    void on_reset_button_clicked();
    void on_cancel_button_clicked();
    void on_apply_button_clicked();
    void on_advanced_button_clicked();
    void on_info_button_clicked();
    void on_ibutton_clicked();
    void CloseMe();
    void OnEnterBusyMode();
    void OnExitBusyMode();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Construct(const QString& title, QWidget* mainPanel, QWidget* advancedPanel, bool showClose,
                   bool showCancel, bool showApply, bool showReset, bool firstForm);
    QPoint ReferencePosition() const;
    void FitMostHeight();

    FlyoutBasePrivate* d;
    Q_DISABLE_COPY(FlyoutBase)
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
