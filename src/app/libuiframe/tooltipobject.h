#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ArrowedWindow;
class WidgetPosCalculator;
class TooltipObjectPrivate;

// A custom pop-up tooltip for one host widget: timed, placed beside the host (normally in
// an arrowed window) and grouped so that one showing hides the others of its group.
class TooltipObject : public QObject
{
    Q_OBJECT
public:
    enum ETooltipType
    {
        TOOLTIP_RIGHT_NEAR = 0,
        TOOLTIP_ABOVE = 1,
        TOOLTIP_RIGHT = 2,
        TOOLTIP_BELOW_DELAYED = 3
    };

    class IHoverCallbackHandler
    {
    public:
        virtual ~IHoverCallbackHandler() = default;
        virtual void operator()() = 0;
    };

    // Default timings in milliseconds (500, 1000, 20000); tests may shorten them.
    static int DEFAULT_SHOW_UP_TIME_MS;
    static int DEFAULT_DISMISS_TIME_MS;
    static int DEFAULT_CHECK_TIME_MS;

    TooltipObject(QString group, QWidget* popupParent, QObject* parent = nullptr);
    ~TooltipObject() override;

    void AttachTo(QWidget* host);
    void Detach();
    static QWidget* CreateTooltipControl(QString text);
    QWidget* SetTooltipControl(QWidget* control, bool inArrowedWindow, QWidget* popupParent);
    void AttachTooltipControl(QWidget* control);
    QWidget* DetachTooltipControl();
    QWidget* TooltipControl() const;
    ArrowedWindow* GetArrowedWindow() const;
    WidgetPosCalculator* GetPosCalculator() const;

    virtual void ShowTooltip();
    virtual void HideTooltip();
    void ForceHideTooltip();
    virtual void OnTooltipClicked();
    bool IsVisible() const;

    void SetEnableTooltip(bool enabled);
    bool IsTooltipEnabled() const;
    void SetClickToDismissTooltip(bool on);
    void SetUseCustomTooltipSettings(bool on);
    void SetCustomTooltipShowUpTime(int ms);
    void SetCustomTooltipDismissTime(int ms);
    void SetCustomTooltipCheckTime(int ms);
    void SetEnableCheckTimer(bool on);
    void SetTooltipType(ETooltipType type);
    void SetEnableHoverEvents(bool on);
    bool IsHoverEventsEnabled() const;
    void SetHoveredStateCallbackHandler(IHoverCallbackHandler* handler);
    void SetNormalStateCallbackHandler(IHoverCallbackHandler* handler);
    void OnHoverStatusChanged(bool hovered);
    bool CheckMouseHover() const;
    void SetTooltipIndex(int index);
    void SetTooltipKeyword(const QString& keyword);

    QString Group() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void SetPageIndex(int i = 0);
    void SetKeyword(const QString& keyword = QString());

public slots:
    void OnEnableTooltip(bool enabled);

protected slots:
    void OnTooltipTimerTimeOut();
    void OnTooltipDismissTimerTimeOut();
    void OnTooltipCheckTimerTimeOut();

protected:
    TooltipObject(TooltipObjectPrivate& d, QString group, QWidget* popupParent, QObject* parent);
    void Initialize();
    void InitializeTooltipTimers();
    void InitializeTooltipTimer();
    void InitializeTooltipDismissTimer();
    void InitializeTooltipCheckTimer();
    void InitializePosCalculator();
    void InitializeArrowedWindow();

    TooltipObjectPrivate* d_ptr;

private:
    friend class TooltipObjectPrivate;
    Q_DISABLE_COPY(TooltipObject)
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
