#pragma once

#include "arrowedwindow.h"
#include "uidefines.h"

#include <QIcon>
#include <QToolButton>

class QAction;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ToolBar;
class TooltipObject;
class WidgetPosCalculator;
class ToolButtonPrivate;

// The button of every tool bar: bound to one action and one tool bar, with a rich tooltip,
// a two-state icon and a click protocol the owner can suppress or detect.
class ToolButton : public QToolButton
{
    Q_OBJECT
public:
    class IToolButtonCallbackHandler
    {
    public:
        virtual ~IToolButtonCallbackHandler() = default;
        virtual bool operator()(QAction* action) = 0;
    };

    explicit ToolButton(QWidget* parent = nullptr);
    ToolButton(QAction* action, ToolBar* toolBar, QWidget* uiLayer, QWidget* parent);
    ~ToolButton() override;

    static QIcon CreateToolButtonIcon(QString normalImage, QString activeImage);
    static QAction* CreateToolButtonAction(QWidget* parent, QString text, QIcon icon, QString toolTip,
                                           QObject* receiver = nullptr, const char* slot = nullptr);
    static QAction* CreateToolButtonAction(QWidget* parent, QString text, QString normalImage, QString activeImage,
                                           QString toolTip, QObject* receiver = nullptr, const char* slot = nullptr);

    QAction* Action() const;
    ToolBar* GetToolBar() const;
    virtual void ClickedHandler();
    virtual void EnableActions();
    virtual bool IsActionAssociated(QAction* action);

    void SetCallbackHandler(QAction* action, IToolButtonCallbackHandler* handler);
    void SetUiLayer(QWidget* uiLayer);
    QWidget* UiLayer() const;
    void InitializeTooltipObject(QWidget* host);
    TooltipObject* GetTooltipObject() const;
    void SetTooltipParameters(const ArrowedWindow::SArrowParam& arrow, EDirection direction, int baseOffset,
                              EWidgetsAlign align, QPoint additionalOffset);
    static void SetPosParameters(WidgetPosCalculator& calc, EDirection direction, int baseOffset,
                                 EWidgetsAlign align, QPoint additionalOffset);
    void RefreshTooltip();
    void RaiseTooltip();
    void SetLocked(bool locked);
    bool IsLocked() const;
    // Clears the lock without touching the tooltip.
    void ClearLockedFlag();
    bool Hovered() const;
    void IconState(bool hovered);
    void InitIcons();
    void SetHideMenuWhenUnchecked(bool on);
    void SuppressClickedHandler(bool on);
    bool ClickedHandlerRequested() const;

signals:
    void ToolButtonClicked();

public slots:
    void OnClicked(bool isChecked);
    void OnToggled(bool checked);

protected:
    ToolButton(ToolButtonPrivate& d, QWidget* parent);
    ToolButton(ToolButtonPrivate& d, QAction* action, ToolBar* toolBar, QWidget* uiLayer, QWidget* parent);
    void Initialize(QAction* action, ToolBar* toolBar, QWidget* uiLayer);

    // Icon swaps: the cached active or normal icon, unless the icon is kept.
    void ShowCachedIcon(bool active);
    bool CombinedHandlerAnswer(QAction* action, bool& hasHandlers);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

    ToolButtonPrivate* d_ptr;

private:
    Q_DISABLE_COPY(ToolButton)
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
