#pragma once

#include "messagebar.h"

#include <QEasingCurve>
#include <QFont>
#include <QList>
#include <QMap>
#include <QPixmap>

class QGraphicsOpacityEffect;
class QPainter;
class QPropertyAnimation;
class QSequentialAnimationGroup;
class QTimer;
class QVBoxLayout;

VIEWKIT_NAMESPACE_BEGIN

class MessageBarPrivate
{
public:
    static constexpr int ShadowMargin = 5;
    static constexpr int MESSAGE_BAR_DEFAULT_ICON_TEXT_SPACING = 10;
    static constexpr int MESSAGE_BAR_DEFAULT_ICON_POSITION_X_OFFSET = 10;

    MessageBarPrivate();
    virtual ~MessageBarPrivate();
    virtual void PaintBackgroundImage(QRect const& rect, QPainter& painter);

    void InitParams();
    void InitFonts();
    void InitColors();

    QLabel* GetTextLabel(int index, QWidget* parent);
    void SetLabel(int index, QString text, EMessageBarEventType type, QWidget* parent);
    void SetText(int index, QString text, EMessageBarEventType type);
    bool GetText(int index, QString& text, EMessageBarEventType type) const;
    QFont GetTextFont(int index, EMessageBarEventType type) const;
    QColor GetTextColor(int index, EMessageBarEventType type) const;
    QColor GetBackColor(EMessageBarEventType type) const;
    static void SetControlTextColor(QWidget* widget, QColor color);
    static void SetControlBackColor(QWidget* widget, QColor color);
    void ClearTextLabels();
    void ClearControl();
    void UpdateControlsOnEventType(EMessageBarEventType type);
    void DrawBackgroundPixmap(QRect const& rect);
    QRect FrameRectFor(QSize size) const;

    bool textMode = true;
    QWidget* control = nullptr;
    QSize maxSize = QSize(1000, 800);
    bool useMaxSize = false;
    QSize minSize = QSize(200, 40);
    bool useMinSize = false;
    QMargins contentMargins = QMargins(40, 10, 40, 7);
    int fixedWidth = 0;
    bool useFixedWidth = false;
    QList<QMap<int, QString>> texts;
    QList<QMap<int, QFont>> fonts;
    QList<QMap<int, QColor>> textColors;
    QMap<int, QColor> backColors;
    QList<QLabel*> labels;
    int spacing = 3;
    QLabel* card = nullptr;
    QVBoxLayout* cardLayout = nullptr;
    QGraphicsOpacityEffect* opacityEffect = nullptr;
    QSize calculatedSize;
    bool enableHover = true;
    QColor currentBackColor = QColor(74, 74, 74, 255);
    QRect frameRect;
    int fadeOutDuration = 1000;
    int holdTime = 3000;
    QEasingCurve fadeInCurve = QEasingCurve::Linear;
    QEasingCurve fadeOutCurve = QEasingCurve::Linear;
    QTimer* fadeTimer = nullptr;
    QSequentialAnimationGroup* fadeGroup = nullptr;
    QPropertyAnimation* fadeAnimation = nullptr;
    QPixmap* backgroundPixmap = nullptr;
    bool showShadow = true;
    QColor frameColor = Qt::gray;
    QSize currentSize;
    bool showIcon = true;
    QPixmap iconPixmap;
    QSize iconSize = QSize(0, 0);
    bool iconAlignLeft = false;
    bool useDefaultIconPosition = true;
    QPoint iconPositionOffset;
    QLabel* iconLabel = nullptr;
    int minimumMargins[4] = {8, 8, 8, 8};
};

VIEWKIT_NAMESPACE_END
