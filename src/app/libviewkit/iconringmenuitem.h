#pragma once
// Ring-menu items that show a picture (with an optional text band or arc text), and the
// bordered variant of the main ring.

#include "ringmenuitem.h"

#include <QPixmap>

VIEWKIT_NAMESPACE_BEGIN

class IconRingMenuItemPrivate;
class BorderedIconRingMenuItemPrivate;

class IconRingMenuItem : public RingMenuItem
{
    Q_OBJECT
    Q_PROPERTY(QPixmap LargeIcon READ LargeIcon)
public:
    enum EIconTextAlignment
    {
        IconAboveText = 0,
        IconAboveTextAlt = 1,
        IconClockwiseOfArcText = 2,
        IconCounterClockwiseOfArcText = 3
    };

    IconRingMenuItem(QAction* action, QString icon, QWidget* parent = nullptr);
    ~IconRingMenuItem() override;

    static IconRingMenuItem* CreateIconRingMenuItem(QString icon, QString largeIcon, QString text, QWidget* parent,
                                                    const char* slot = nullptr, bool checkable = false,
                                                    bool enabled = true, QKeySequence shortcut = QKeySequence(),
                                                    QString tooltip = QString());
    static IconRingMenuItem* CreateIconRingMenuItem(QAction* action, QString icon, QString largeIcon, QString text,
                                                    QWidget* parent, const char* slot = nullptr,
                                                    bool checkable = false, bool enabled = true,
                                                    QKeySequence shortcut = QKeySequence(),
                                                    QString tooltip = QString());

    void SetIcon(QString path);
    void SetIcon(const QPixmap& pixmap);
    const QPixmap& Icon() const;
    void SetLargeIcon(QString path);
    void SetLargeIcon(const QPixmap& pixmap);
    QPixmap LargeIcon() const;
    void SetAlternateIcon(QString path);
    void SetHighlightIcon(QString path);
    void SetDisplayText(bool display);
    void SetShowTextOnlyWhenExpanded(bool only);
    void SetShowTextOnlyWhenHighlighted(bool only);
    EIconTextAlignment IconTextAlignment() const;
    void SetIconTextAlignment(EIconTextAlignment alignment);
    void SetIconDisplaySize(int size);
    void SetIconVerticalOffset(int offset);
    void SetCopyIconToParentMenuItem(bool copy);
    void SetDynamicImage(QPixmap* pixmap);
    bool UseDynamicImage() const;
    void SetUseDynamicImage(bool use);
    // Where the picture is drawn and the text circle's reserved arc (computed at each geometry change).
    QPointF MappedAnchor() const;
    double IconArc() const;
    QPainterPath ContentPath() const;

    void SetSubMenuItem(bool subMenuItem) override;
    bool MouseMoved(QMouseEvent* event) override;
    void MouseLeft(QEvent* event) override;

signals:
    void ChangeBaseIcon();

protected:
    IconRingMenuItem(IconRingMenuItemPrivate& d, QAction* action, QWidget* parent);
    bool event(QEvent* event) override;

private:
    IconRingMenuItemPrivate* icon_d() const;
};

class BorderedIconRingMenuItem : public IconRingMenuItem
{
    Q_OBJECT
public:
    BorderedIconRingMenuItem(QAction* action, QString icon, QWidget* parent = nullptr);
    ~BorderedIconRingMenuItem() override;

    static BorderedIconRingMenuItem* CreateIconRingMenuItem(QString icon, QString largeIcon, QString text,
                                                            QWidget* parent, const char* slot = nullptr,
                                                            bool checkable = false, bool enabled = true,
                                                            QKeySequence shortcut = QKeySequence(),
                                                            QString tooltip = QString());
    void Initialize();
    void SetUseBasePaint(bool use);
    void SetBorderThickness(int thickness);
    QPainterPath BorderPath() const;

protected:
    BorderedIconRingMenuItem(BorderedIconRingMenuItemPrivate& d, QAction* action, QWidget* parent);
};

VIEWKIT_NAMESPACE_END
