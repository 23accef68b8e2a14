#pragma once

#include "arrowedwindow.h"
#include "toolbutton.h"
#include "uidefines.h"

#include <QIcon>
#include <QList>
#include <QMap>
#include <QMargins>
#include <QPair>
#include <QWidget>

class QAction;
class QEasingCurve;
class QPropertyAnimation;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ToolBarPrivate;
class ToolButtonWithMenu;
class ToolButtonWithButtonMenu;
class ToolButtonWithWidgetMenu;

// Floating tool bar: tool buttons in named groups laid out in a row, a column or a grid,
// with shared looks, attachable secondary tool bars and slide animations.
class ToolBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QPoint Pos READ Pos WRITE SetPos)
public:
    static const QString DEFAULT_BUTTON_GROUP;
    // Durations of the attach and detach steps, slides and the auto-position delay.
    static int AttachDetachDurationMs;
    static int SlideDurationMs;
    static const int DEFAULT_AUTO_POSITION_DELAY_MS = 100;

    enum EToolBarRoundCorner
    {
        RoundCornerAll = 0,
        RoundCornerAwayFromEdge = 1,
        RoundCornerNone = 2
    };

    explicit ToolBar(QWidget* parent = nullptr, Qt::ToolBarArea area = Qt::BottomToolBarArea);
    ToolBar(int gridCount, bool gridFillRows, QWidget* parent = nullptr, Qt::ToolBarArea area = Qt::BottomToolBarArea);
    ~ToolBar() override;

    static ToolBar* CreateActionPanelToolBar(QWidget* parent, QWidget* source, bool grid, int gridCount);
    static ToolBar* CreateMainToolBarButtonMenu(QWidget* parent, QWidget* source, const QSize& iconSize,
                                                const QSize& buttonSize, bool grid, int gridCount);

    ToolButton* AddAction(QAction* action, QString group = DEFAULT_BUTTON_GROUP, QWidget* uiLayer = nullptr,
                          bool applyTooltip = true, bool applyMenu = true);
    ToolButtonWithWidgetMenu* AddAction(QAction* action, QWidget* menuWidget, QString group = DEFAULT_BUTTON_GROUP,
                                        QWidget* uiLayer = nullptr, bool applyTooltip = true, bool applyMenu = true);
    ToolButtonWithButtonMenu* AddAction(QIcon icon, ToolBar* menuToolBar, bool hideMenuOnClick,
                                        QString group = DEFAULT_BUTTON_GROUP, QWidget* uiLayer = nullptr,
                                        QString text = QString(), bool applyTooltip = true, bool applyMenu = true);
    static ToolButtonWithButtonMenu* CreateToolButton(QWidget* uiLayer, ToolBar& toolBar, ToolBar* menuToolBar,
                                                      const QString& group, QIcon icon, bool hideMenuOnClick,
                                                      bool flag, const QString& text, QString objectName);

    ToolButton* FindOneButton(const QString& text, bool recursive);
    template <typename T>
    QList<T*> GetButtons(bool recursive) const;
    void AddButtonsToList(QList<ToolButton*>& list, const ToolBar* toolBar) const;
    void RemoveButton(QAction* action);
    void AddCallbackHandler(ToolButton::IToolButtonCallbackHandler* handler, QAction* action);
    void EnableActions();
    void AddExclusiveGroupButton(QString group, QToolButton* button);
    void OnButtonClickCheckExclusiveGroups(ToolButton* button);
    void HideAllButtonMenusExcept(bool saveMenuState, ToolButton* except);
    ToolBar* GetBaseToolBar();
    QMap<ToolButton*, ToolButton*> GetAllParentButtonsMap(ToolButton*);
    void SetActiveButton(ToolButtonWithWidgetMenu* button);
    ToolButtonWithWidgetMenu* GetActiveButton() const;
    void SetKeepStateOnClickOutside(bool keep);
    bool KeepStateOnClickOutside() const;
    void SetParentButton(ToolButton* button);
    ToolButton* ParentButton() const;
    void SetHideOnButtonClick(bool hide);
    bool HideOnButtonClick() const;
    void AddSeparator();
    void RemoveSeparator(int index);
    int SeparatorCount() const;
    QWidget* ContentWidget() const;
    QWidget* GroupPanel(const QString& group) const;

    void SetIconSize(const QSize& size);
    QSize IconSize() const;
    void SetButtonSize(const QSize& size);
    QSize ButtonSize() const;
    static QIcon UpdateIconBasedOnButtonSize(QIcon icon, const QSize& size);
    void SetButtonSpacing(int spacing);
    int GetButtonSpacing() const;
    void SetButtonGroupSpacing(int spacing);
    int GetButtonGroupSpacing() const;
    void SetGroupContentMargins(QMargins margins);
    QMargins GetGroupContentMargins() const;
    void SetMainContentMargins(QMargins margins);
    QMargins GetMainContentMargins() const;
    void SetToolButtonStyle(Qt::ToolButtonStyle style);
    void SetButtonStyleSheet(QString styleSheet, bool recursive);
    void SetBackColor(QColor color);
    void SetGroupBackColor(QColor color);
    void SetButtonSeparatorColor(QColor color);
    void SetBorder(int width, QColor color, bool aroundGroups);
    void SetRoundCorner(EToolBarRoundCorner background, EToolBarRoundCorner groups, int radius);
    void EnableShadow(bool on);
    void SetTooltipGroup(QString group);
    QString GetTooltipGroupName() const;
    void SetButtonDefaultTooltipParameters(ArrowedWindow::SArrowParam arrow, int baseOffset, EDirection direction,
                                           EWidgetsAlign align, QPoint additionalOffset);
    void SetButtonDefaultMenuParameters(bool shadow, ArrowedWindow::SArrowParam arrow, int baseOffset,
                                        EDirection direction, EWidgetsAlign align, QPoint additionalOffset);
    void CopyButtonDefaultTooltipParameters(ToolBar* other);
    void CopyButtonDefaultMenuParameters(ToolBar* other);
    void CopyAllParametersFrom(ToolBar* other);
    bool IsGridLayout() const;
    bool IsHorizontalLayout() const;

    // Painting shapes.
    void UpdatePathMaps();
    void UpdatePanelPathMap(QWidget* panel);
    void UpdateButtonSeparatorPaths();
    void UpdateButtonSeparatorPathsForBoxLayout(int inset);
    void UpdateButtonSeparatorPathsForGridLayout(int inset);
    void AddButtonSeparatorPathToMap(bool beside, const QRect& panelRect, const QRect& buttonRect, int inset);
    void PrepareBackgroundPaths();
    QList<QRect> ButtonSeparatorRects() const;
    QPainterPath BackgroundPath() const;

    // Attachment and positioning.
    QPoint Pos() const;
    void SetPos(const QPoint& pos);
    void Attach(ToolBar* toolBar, EDirection side);
    void Detach(ToolBar* toolBar = nullptr);
    void UpdateAttachDetachMap(ToolBar* toolBar, EDirection side, bool attach);
    void PopulateAttachDetachMap();
    QPoint GetAttachedToolBarPos(ToolBar* toolBar, ToolBar* ignore) const;
    QList<QPair<ToolBar*, EDirection>> AttachedToolBars() const;
    ToolBar* HostToolBar() const;
    bool IsAttachDetachRunning() const;
    static QPoint GetAnimationTargetPos(bool show, bool atStart, QWidget* widget, ToolBar* toolBar, QPoint offset);
    static QPropertyAnimation* InitializePosAnimation(bool show, QWidget* widget, ToolBar* toolBar, QPoint offset,
                                                      QEasingCurve curve, int duration);
    void ShowAnimated();
    void HideAnimated();
    void ShowMe();
    void HideMe(bool saveMenuState);
    bool InShowMode();
    void SetLocked(bool locked);
    virtual void AutoPosition();
    void SetEnableAutoPosition(bool on);
    void SetCentered(bool centered);
    void SetOffset(const QPoint& offset);
    QPoint Offset() const;
    void SetAutoPositionDelay(int ms);
    Qt::ToolBarArea ToolBarArea() const;
    virtual bool Hovered();
    void AdjustToolBarSize();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void AttachDetachFinished();
    void AttachDetachStart();
    void AttachDetachEnd();
    void LayoutChanged();
    void ButtonMenuVisibilityChange(ToolButton* button, bool isVisible);
    void ShowAnimationFinished();
    void HideAnimationFinished();
    void CloseFlyout();
    void ToolButtonClicked(ToolButton* button);

public slots:
    void OnMouseClickedOutside();

protected slots:
    void OnToolButtonClicked();
    void OnAttachAnimationDone();
    void OnDetachAnimationDone();
    void OnAutoPosition();
    void OnShowAnimationDone();
    void OnHideAnimationDone();
    void OnIdleEntered();

protected:
    ToolBar(ToolBarPrivate& dd, QWidget* parent, Qt::ToolBarArea area);
    void Initialize(Qt::ToolBarArea area, int gridCount, bool gridFillRows);
    void InitializeStateMachine();
    void OnToolBarAreaSetLayout();
    void OnButtonCreated(ToolButton* button, QString group, bool applyTooltip, bool applyMenu);
    void AddButtonToLayout(ToolButton* button, QString group);
    void AddButtonToNewPanelLayout(ToolButton* button, QWidget* panel);
    void AddButtonToExistingPanelLayout(ToolButton* button, QWidget* panel, int position);
    void DoAttach(ToolBar* toolBar, EDirection side);
    void DoDetach(ToolBar* toolBar);
    void InternalAttach(ToolBar* toolBar);
    void InternalDetach(ToolBar* toolBar);
    void AfterInternalAttach();
    QPropertyAnimation* GetDefaultAnimation(bool attach, ToolBar* toolBar, ToolBar* detaching);
    void ReshowVisibleMenus(ToolBar* toolBar);

    void enterEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    ToolBarPrivate* d;

private:
    friend class ToolBarPrivate;
    Q_DISABLE_COPY(ToolBar)
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
