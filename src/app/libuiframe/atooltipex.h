#pragma once

#include <QFrame>
#include <QMetaType>
#include <QSize>
#include <QString>

class QStackedWidget;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class ATooltipExPrivate;

// A framed rich tooltip with a head drawn by the subclass and an optional stack of pages
// that shows or hides under it and advances on every show.
class ATooltipEx : public QFrame
{
    Q_OBJECT
public:
    enum EWidgetType
    {
        WIDGET_TEXT = 0,
        WIDGET_PICTURE = 1,
        WIDGET_CUSTOM = 2
    };
    enum EWidgetExVisibility
    {
        EXTENDED_HIDDEN = 0,
        EXTENDED_VISIBLE = 1,
        EXTENDED_ALWAYS_VISIBLE = 2
    };

    static const QString WIDGETTYPE_PROP;
    static const QString KEYWORD_PROP;
    static const QString ORIGSIZE_PROP;
    static int RegisterWidgetTypeMetaType();

    ~ATooltipEx() override;

    virtual int GetAdvancedWidgetMargins() const = 0;
    virtual void SetParams(const QString& title, const QString& content, QStackedWidget* pages,
                           bool keepExpandedWidth, int expandedWidth, EWidgetExVisibility mode) = 0;
    virtual void SetHeightOnAdvancedWidgetHidden(int width) = 0;
    virtual bool IsAdvancedWidgetVisible() const = 0;
    virtual void OnAdvancedWidgetVisibilityChange(bool visible) = 0;
    virtual void AddWidgetToLayout(QWidget* widget) = 0;

    void SetAdvancedWidget(QStackedWidget* pages);
    QStackedWidget*& AdvancedWidgets();
    void SetAdvancedWidgetWidth(QWidget* page);
    void InternalSetAdvancedWidgetWidth(QWidget* page, int width);
    void SetMaxWidthForAllAdvancedWidgets(int width);
    bool GetCurrentAdvancedWidgetSize(QSize& size) const;
    static QSize FindTextLabelSize(QWidget* widget, int width);
    void SetAdvancedWidgetVisibility(bool visible);
    void SetWidth();
    void UpdateContent();
    void ConnectTo(QObject* object);
    void DisconnectFrom(QObject* object);

    EWidgetExVisibility Mode() const;
    int ExpandedWidth() const;
    int CollapsedWidth() const;
    bool KeepExpandedWidth() const;

public slots:
    void OnIndexChanged(int index);
    void OnKeywordChanged(QString keyword);

protected:
    explicit ATooltipEx(QWidget* parent);
    ATooltipEx(ATooltipExPrivate& d, QWidget* parent);
    void Initialize();

    void mousePressEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    ATooltipExPrivate* d_ptr;

private:
    Q_DISABLE_COPY(ATooltipEx)
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel

Q_DECLARE_METATYPE(Quarvel::Halvestra::UI::ATooltipEx::EWidgetType)
