#include "messagebar_p.h"

#include "app/libuiresources/Styles.h"

#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

VIEWKIT_NAMESPACE_BEGIN

using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;
using namespace Quarvel::Halvestra::UI;

namespace {

const QColor MESSAGE_BAR_DEFAULT_TITLE_NORMAL_COLOR(74, 74, 74, 255);
const QColor MESSAGE_BAR_DEFAULT_MESSAGE_NORMAL_COLOR(74, 74, 74, 255);
const QColor MESSAGE_BAR_DEFAULT_TITLE_HOVERED_COLOR(255, 255, 255, 255);
const QColor MESSAGE_BAR_DEFAULT_MESSAGE_HOVERED_COLOR(255, 255, 255, 255);
const QColor MESSAGE_BAR_DEFAULT_NORMAL_BACKCOLOR(255, 255, 255, 150);
const QColor MESSAGE_BAR_DEFAULT_HOVERED_BACKCOLOR(149, 196, 228, 255);

QFont DefaultFont(int index)
{
    const auto* fonts = Styles::Instance()->Font();
    QFont font(fonts->MainFontFamily());
    font.setPixelSize(index == 0 ? fonts->FontPixelSize20Value(true, QString())
                                 : fonts->FontPixelSize16Value(true, QString()));
    return font;
}

// Replace or add within an entry, append just past the end, refuse beyond it.
template <typename T>
bool StoreAt(QList<QMap<int, T>>& list, int index, EMessageBarEventType type, const T& value)
{
    if (index < 0 || index > list.size())
        return false;
    if (index == list.size())
        list.append(QMap<int, T>());
    list[index][type] = value;
    return true;
}

} // namespace

MessageBarPrivate::MessageBarPrivate()
{
    InitParams();
    InitFonts();
    InitColors();
}

MessageBarPrivate::~MessageBarPrivate()
{
    delete backgroundPixmap;
}

void MessageBarPrivate::InitParams()
{
    backColors[MessageBarEventNormal] = MESSAGE_BAR_DEFAULT_NORMAL_BACKCOLOR;
    backColors[MessageBarEventHovered] = MESSAGE_BAR_DEFAULT_HOVERED_BACKCOLOR;
}

void MessageBarPrivate::InitFonts()
{
    fonts.clear();
    for (int i = 0; i < 2; ++i) {
        QMap<int, QFont> entry;
        entry[MessageBarEventNormal] = DefaultFont(i);
        fonts.append(entry);
    }
}

void MessageBarPrivate::InitColors()
{
    textColors.clear();
    QMap<int, QColor> title, message;
    title[MessageBarEventNormal] = MESSAGE_BAR_DEFAULT_TITLE_NORMAL_COLOR;
    title[MessageBarEventHovered] = MESSAGE_BAR_DEFAULT_TITLE_HOVERED_COLOR;
    message[MessageBarEventNormal] = MESSAGE_BAR_DEFAULT_MESSAGE_NORMAL_COLOR;
    message[MessageBarEventHovered] = MESSAGE_BAR_DEFAULT_MESSAGE_HOVERED_COLOR;
    textColors << title << message;
}

QFont MessageBarPrivate::GetTextFont(int index, EMessageBarEventType type) const
{
    if (index >= 0 && index < fonts.size() && fonts[index].contains(type))
        return fonts[index][type];
    return DefaultFont(index);
}

QColor MessageBarPrivate::GetTextColor(int index, EMessageBarEventType type) const
{
    if (index >= 0 && index < textColors.size() && textColors[index].contains(type))
        return textColors[index][type];
    const bool hovered = type == MessageBarEventHovered;
    if (index == 0)
        return hovered ? MESSAGE_BAR_DEFAULT_TITLE_HOVERED_COLOR : MESSAGE_BAR_DEFAULT_TITLE_NORMAL_COLOR;
    return hovered ? MESSAGE_BAR_DEFAULT_MESSAGE_HOVERED_COLOR : MESSAGE_BAR_DEFAULT_MESSAGE_NORMAL_COLOR;
}

QColor MessageBarPrivate::GetBackColor(EMessageBarEventType type) const
{
    if (backColors.contains(type))
        return backColors[type];
    return type == MessageBarEventHovered ? MESSAGE_BAR_DEFAULT_HOVERED_BACKCOLOR : MESSAGE_BAR_DEFAULT_NORMAL_BACKCOLOR;
}

bool MessageBarPrivate::GetText(int index, QString& text, EMessageBarEventType type) const
{
    text = QString();
    if (index < 0 || index >= texts.size() || !texts[index].contains(type))
        return false;
    text = texts[index][type];
    return true;
}

void MessageBarPrivate::SetText(int index, QString text, EMessageBarEventType type)
{
    if (!StoreAt(texts, index, type, text))
        throw std::runtime_error("index of the message is out of range.");
}

void MessageBarPrivate::SetControlTextColor(QWidget* widget, QColor color)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, widget->foregroundRole(), QBrush(color));
    widget->setPalette(palette);
    widget->update();
}

void MessageBarPrivate::SetControlBackColor(QWidget* widget, QColor color)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, widget->backgroundRole(), QBrush(color));
    widget->setPalette(palette);
    widget->update();
}

QLabel* MessageBarPrivate::GetTextLabel(int index, QWidget* parent)
{
    if (index < 0)
        return nullptr;
    while (labels.size() <= index) {
        auto* label = new QLabel(parent);
        label->setAutoFillBackground(true);
        label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Ignored);
        label->setScaledContents(true);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("QLabel{border-radius: 0; border-width: 0;}"));
        cardLayout->addWidget(label, 0, Qt::AlignCenter);
        labels.append(label);
    }
    return labels[index];
}

void MessageBarPrivate::SetLabel(int index, QString text, EMessageBarEventType type, QWidget* parent)
{
    QLabel* label = GetTextLabel(index, parent);
    if (!label)
        throw std::runtime_error("index of the message is out of range.");
    if (type == MessageBarEventNormal) {
        label->setText(text);
        label->adjustSize();
        SetControlTextColor(label, GetTextColor(index, MessageBarEventNormal));
        label->setFont(GetTextFont(index, MessageBarEventNormal));
    }
    SetText(index, text, type);
}

void MessageBarPrivate::ClearTextLabels()
{
    for (QLabel* label : labels) {
        cardLayout->removeWidget(label);
        delete label;
    }
    labels.clear();
}

void MessageBarPrivate::ClearControl()
{
    if (!control)
        return;
    cardLayout->removeWidget(control);
    delete control;
    control = nullptr;
}

void MessageBarPrivate::UpdateControlsOnEventType(EMessageBarEventType type)
{
    currentBackColor = GetBackColor(type);
    for (int k = 0; k < labels.size(); ++k) {
        SetControlTextColor(labels[k], GetTextColor(k, type));
        QString text;
        if (GetText(k, text, type) && text != labels[k]->text()) {
            labels[k]->setText(text);
            labels[k]->adjustSize();
        }
    }
}

QRect MessageBarPrivate::FrameRectFor(QSize size) const
{
    if (showShadow)
        return QRect(ShadowMargin, ShadowMargin, size.width() - 2 * ShadowMargin, size.height() - 2 * ShadowMargin);
    return QRect(0, 0, size.width(), size.height());
}

void MessageBarPrivate::DrawBackgroundPixmap(QRect const& rect)
{
    if (!backgroundPixmap || backgroundPixmap->size() != rect.size()) {
        delete backgroundPixmap;
        backgroundPixmap = new QPixmap(rect.size());
    }
    if (backgroundPixmap->isNull())
        return;
    backgroundPixmap->fill(Qt::white);
    QPainter painter(backgroundPixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBackgroundMode(Qt::TransparentMode);
    PaintBackgroundImage(rect, painter);
    painter.setPen(frameColor);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frameRect);
}

void MessageBarPrivate::PaintBackgroundImage(QRect const& rect, QPainter& painter)
{
    if (!showShadow) {
        painter.setPen(QColor(Qt::gray));
        painter.drawRect(rect);
        return;
    }
    for (int i = 0; i < 5; ++i) {
        const QRect ring = rect.adjusted(i, i, -i, -i);
        const int d = (5 - i) / 2;
        const int grey = 200 - 20 * i;
        painter.setPen(QPen(QColor(grey, grey, grey, 20 * i), 1));
        const int l = ring.left(), t = ring.top(), r = ring.right(), b = ring.bottom();
        painter.drawLine(l + d, t, r - d, t);
        painter.drawLine(l, t + d, l, b - d);
        painter.drawLine(l + d, b, r - d, b);
        painter.drawLine(r, t + d, r, b - d);
    }
}

MessageBar::MessageBar(QWidget* parent) : MessageBar(*new MessageBarPrivate, parent)
{
}

MessageBar::MessageBar(MessageBarPrivate& d, QWidget* parent) : TWidget(parent), mb_ptr(&d)
{
    Initialize(parent);
}

MessageBar::~MessageBar()
{
    delete mb_ptr;
}

void MessageBar::Initialize(QWidget* parent)
{
    MessageBarPrivate& d = *mb_ptr;
    setAttribute(Qt::WA_TranslucentBackground);
    d.card = new QLabel(this);
    d.card->setAutoFillBackground(false);
    d.card->setContentsMargins(0, 0, 0, 0);
    d.cardLayout = new QVBoxLayout;
    d.cardLayout->setContentsMargins(d.contentMargins);
    d.cardLayout->setSpacing(d.spacing);
    d.opacityEffect = new QGraphicsOpacityEffect(this);
    d.opacityEffect->setOpacity(1.0);
    d.card->setGraphicsEffect(d.opacityEffect);
    MessageBarPrivate::SetControlBackColor(d.card, QColor(255, 255, 255, 0));
    d.card->setLayout(d.cardLayout);
    d.fadeTimer = new QTimer(this);
    d.fadeTimer->setObjectName(QStringLiteral("message_hold_timer"));
    d.fadeTimer->setSingleShot(true);
    connect(d.fadeTimer, &QTimer::timeout, this, &MessageBar::OnFadeTimerTimeOut);
    d.fadeGroup = new QSequentialAnimationGroup(this);
    d.fadeAnimation = new QPropertyAnimation(d.opacityEffect, "opacity");
    d.fadeAnimation->setLoopCount(1);
    d.fadeGroup->addAnimation(d.fadeAnimation);
    MessageBarPrivate::SetControlBackColor(this, QColor(255, 255, 255, 0));
    if (parent)
        parent->installEventFilter(this);
}

void MessageBar::SetSimpleText(QString text, EMessageBarEventType type, bool clearLabels)
{
    if (text.isEmpty())
        return;
    SetSimpleText(0, text, type, clearLabels);
}

void MessageBar::SetSimpleText(QString title, QString message, EMessageBarEventType type, bool clearLabels)
{
    MessageBarPrivate& d = *mb_ptr;
    if (clearLabels)
        d.ClearTextLabels();
    d.textMode = true;
    d.ClearControl();
    d.SetLabel(0, title, type, this);
    d.SetLabel(1, message, type, this);
    d.currentBackColor = d.GetBackColor(MessageBarEventNormal);
    RecalculateSize();
}

void MessageBar::SetSimpleText(int index, QString text, EMessageBarEventType type, bool clearLabels)
{
    MessageBarPrivate& d = *mb_ptr;
    if (clearLabels)
        d.ClearTextLabels();
    d.textMode = true;
    d.ClearControl();
    d.SetLabel(index, text, type, this);
    d.currentBackColor = d.GetBackColor(MessageBarEventNormal);
    RecalculateSize();
}

void MessageBar::SetControl(QWidget* control)
{
    MessageBarPrivate& d = *mb_ptr;
    if (!control)
        return;
    d.textMode = false;
    if (d.control)
        d.cardLayout->removeWidget(d.control);
    d.ClearTextLabels();
    if (control != d.control) {
        delete d.control;
        d.control = control;
    }
    d.cardLayout->addWidget(control, 0);
    d.cardLayout->setAlignment(control, Qt::AlignCenter);
    RecalculateSize();
}

void MessageBar::SetSimpleTextFont(int index, QFont const& font, EMessageBarEventType type)
{
    if (!StoreAt(mb_ptr->fonts, index, type, font))
        throw std::runtime_error("index is out of the range of the message bar text.");
}

void MessageBar::SetSimpleTextColor(int index, QColor const& color, EMessageBarEventType type)
{
    if (!StoreAt(mb_ptr->textColors, index, type, color))
        throw std::runtime_error("index is out of the range of the message bar text.");
}

void MessageBar::RecalculateSize()
{
    MessageBarPrivate& d = *mb_ptr;
    const int hm = d.contentMargins.left() + d.contentMargins.right();
    const int vm = d.contentMargins.top() + d.contentMargins.bottom();
    const bool fixed = d.useFixedWidth && d.fixedWidth != 0;
    int w = 0, h = 0;
    if (d.textMode) {
        int w0 = 0;
        for (QLabel* label : d.labels)
            w0 = qMax(w0, label->width());
        if (fixed) {
            w = d.fixedWidth - hm;
        } else {
            w = int(w0 * 1.1);
            if (d.useMinSize)
                w = qMax(w, d.minSize.width());
        }
        if (d.useMaxSize) {
            if (d.useFixedWidth && d.fixedWidth > d.maxSize.width())
                d.useMaxSize = false;
            else
                w = qMin(w, d.maxSize.width() - hm);
        }
        for (QLabel* label : d.labels) {
            const QString text = label->text();
            label->setText(QString());
            label->setFixedWidth(qMax(0, w));
            label->setText(text);
            label->adjustSize();
            h += label->height() + d.spacing;
        }
        if (!d.labels.isEmpty())
            h -= d.spacing;
        if (d.useMaxSize)
            h = qMax(h, d.maxSize.height());
    } else if (d.control) {
        const QSize c = d.control->size();
        if (fixed) {
            w = d.fixedWidth - hm;
            h = c.height();
        } else {
            w = int(c.width() * 1.1);
            h = int(c.height() * 1.1);
            if (d.useMinSize) {
                w = qMax(w, d.minSize.width());
                h = qMax(h, d.minSize.height());
            }
        }
    }
    const int shadow = d.showShadow ? 2 * MessageBarPrivate::ShadowMargin : 0;
    d.calculatedSize = QSize(w + hm + shadow, h + vm + shadow);
    ResizeMe();
}

void MessageBar::ApplySize(QSize size)
{
    MessageBarPrivate& d = *mb_ptr;
    d.frameRect = d.FrameRectFor(size);
    UpdateBackgroundWidget(size);
    d.card->resize(size);
    // The bar takes its card's size (what adjustSize gives a child bar, without a window's caps).
    resize(size);
}

void MessageBar::ResizeMe()
{
    mb_ptr->currentSize = mb_ptr->calculatedSize;
    ApplySize(mb_ptr->currentSize);
    update();
}

void MessageBar::ResizeBar(QSize size)
{
    ApplySize(size);
}

void MessageBar::SetCurrentSize(QSize size)
{
    MessageBarPrivate& d = *mb_ptr;
    d.currentSize = size;
    ApplySize(size);
    d.DrawBackgroundPixmap(QRect(QPoint(0, 0), size));
    if (d.backgroundPixmap)
        d.card->setPixmap(*d.backgroundPixmap);
    update();
}

void MessageBar::UpdateBackgroundWidget(QSize size)
{
    MessageBarPrivate& d = *mb_ptr;
    if (d.backgroundPixmap && !d.backgroundPixmap->isNull() && d.backgroundPixmap->size() == size)
        return;
    d.DrawBackgroundPixmap(QRect(QPoint(0, 0), size));
    if (d.backgroundPixmap)
        d.card->setPixmap(*d.backgroundPixmap);
}

bool MessageBar::IsHovered() const
{
    return QRect(0, 0, width(), height()).contains(mapFromGlobal(QCursor::pos()));
}

QSize MessageBar::MaxSize() const { return mb_ptr->maxSize; }
void MessageBar::SetMaxSize(QSize size) { mb_ptr->maxSize = size; RecalculateSize(); }
bool MessageBar::UseMaxSize() const { return mb_ptr->useMaxSize; }
void MessageBar::SetUseMaxSize(bool use) { mb_ptr->useMaxSize = use; RecalculateSize(); }
QSize MessageBar::MinSize() const { return mb_ptr->minSize; }
void MessageBar::SetMinSize(QSize size) { mb_ptr->minSize = size; RecalculateSize(); }
bool MessageBar::UseMinSize() const { return mb_ptr->useMinSize; }
void MessageBar::SetUseMinSize(bool use) { mb_ptr->useMinSize = use; RecalculateSize(); }
int MessageBar::FixedWidth() const { return mb_ptr->fixedWidth; }
void MessageBar::SetFixedWidth(int width) { mb_ptr->fixedWidth = width; RecalculateSize(); }
bool MessageBar::UseFixedWidth() const { return mb_ptr->useFixedWidth; }
void MessageBar::SetUseFixedWidth(bool use) { mb_ptr->useFixedWidth = use; RecalculateSize(); }
QMargins MessageBar::ContentMargins() const { return mb_ptr->contentMargins; }

void MessageBar::SetContentMargins(QMargins const& margins)
{
    mb_ptr->contentMargins = margins;
    mb_ptr->cardLayout->setContentsMargins(margins);
    RecalculateSize();
}

bool MessageBar::ShowShadow() const { return mb_ptr->showShadow; }
void MessageBar::SetShowShadow(bool show) { mb_ptr->showShadow = show; RecalculateSize(); }
bool MessageBar::EnableHover() const { return mb_ptr->enableHover; }
void MessageBar::SetEnableHover(bool enable) { mb_ptr->enableHover = enable; }
QSize MessageBar::CurrentSize() const { return mb_ptr->currentSize; }
bool MessageBar::ShowIcon() const { return mb_ptr->showIcon; }
void MessageBar::SetShowIcon(bool show) { mb_ptr->showIcon = show; }

void MessageBar::SetIcon(QString path)
{
    if (path.isEmpty())
        return;
    mb_ptr->iconPixmap = QPixmap(path);
    if (!mb_ptr->iconLabel)
        mb_ptr->iconLabel = new QLabel(this);
}

void MessageBar::SetIconAlignLeft(bool left) { mb_ptr->iconAlignLeft = left; }
void MessageBar::SetIconPositionOffset(QPoint const& offset) { mb_ptr->iconPositionOffset = offset; }
void MessageBar::SetUseIconDefaultPosition(bool use) { mb_ptr->useDefaultIconPosition = use; }
void MessageBar::SetIconSize(QSize const& size) { mb_ptr->iconSize = size; }

void MessageBar::SetMinimumMargins(int left, int top, int right, int bottom)
{
    int* m = mb_ptr->minimumMargins;
    m[0] = left;
    m[1] = top;
    m[2] = right;
    m[3] = bottom;
}

void MessageBar::ShowMe(ENotificationFadeOption option, int fadeIn, int hold, int fadeOut)
{
    if (!isVisible())
        show();
    switch (option) {
    case NotificationFadeInOut:
        FadeMeInOut(fadeIn, hold, fadeOut);
        break;
    case NotificationFadeIn:
        FadeMeIn(fadeIn);
        break;
    case NotificationFadeOut:
        FadeMeOut(fadeOut);
        break;
    case NotificationNoFade:
        mb_ptr->opacityEffect->setOpacity(1.0);
        update();
        break;
    }
}

void MessageBar::FadeMeIn(int ms)
{
    MessageBarPrivate& d = *mb_ptr;
    d.fadeGroup->stop();
    d.fadeAnimation->setDuration(qMax(0, ms));
    d.fadeAnimation->setEasingCurve(d.fadeInCurve);
    d.fadeAnimation->setStartValue(0.0);
    d.fadeAnimation->setEndValue(1.0);
    d.fadeGroup->start();
}

void MessageBar::FadeMeOut(int ms)
{
    MessageBarPrivate& d = *mb_ptr;
    d.fadeOutDuration = ms;
    d.fadeGroup->stop();
    d.fadeAnimation->setDuration(qMax(0, ms));
    d.fadeAnimation->setEasingCurve(d.fadeOutCurve);
    d.fadeAnimation->setStartValue(1.0);
    d.fadeAnimation->setEndValue(0.0);
    d.fadeGroup->start();
}

void MessageBar::FadeMeInOut(int fadeIn, int hold, int fadeOut)
{
    MessageBarPrivate& d = *mb_ptr;
    d.holdTime = hold;
    d.fadeOutDuration = fadeOut;
    d.fadeGroup->stop();
    d.fadeAnimation->setDuration(qMax(0, fadeIn));
    d.fadeAnimation->setEasingCurve(d.fadeInCurve);
    d.fadeAnimation->setStartValue(0.0);
    d.fadeAnimation->setEndValue(1.0);
    disconnect(d.fadeGroup, &QAbstractAnimation::finished, this, &MessageBar::OnFadeAnimationFinished);
    connect(d.fadeGroup, &QAbstractAnimation::finished, this, &MessageBar::OnFadeAnimationFinished);
    d.fadeGroup->start();
}

void MessageBar::HideMe()
{
    mb_ptr->opacityEffect->setOpacity(0.0);
    update();
}

void MessageBar::OnFadeAnimationFinished()
{
    MessageBarPrivate& d = *mb_ptr;
    disconnect(d.fadeGroup, &QAbstractAnimation::finished, this, &MessageBar::OnFadeAnimationFinished);
    d.fadeTimer->setInterval(qMax(0, d.holdTime));
    d.fadeTimer->start();
}

void MessageBar::OnFadeTimerTimeOut()
{
    FadeMeOut(mb_ptr->fadeOutDuration);
}

QList<QLabel*> MessageBar::TextLabels() const { return mb_ptr->labels; }
QWidget* MessageBar::Control() const { return mb_ptr->control; }
QColor MessageBar::CurrentBackColor() const { return mb_ptr->currentBackColor; }
QRect MessageBar::FrameRect() const { return mb_ptr->frameRect; }
double MessageBar::CardOpacity() const { return mb_ptr->opacityEffect->opacity(); }
QLabel* MessageBar::Card() const { return mb_ptr->card; }

void MessageBar::enterEvent(QEvent* event)
{
    TWidget::enterEvent(event);
    if (!mb_ptr->enableHover)
        return;
    mb_ptr->UpdateControlsOnEventType(MessageBarEventHovered);
    update();
}

void MessageBar::leaveEvent(QEvent* event)
{
    TWidget::leaveEvent(event);
    if (!mb_ptr->enableHover)
        return;
    mb_ptr->UpdateControlsOnEventType(MessageBarEventNormal);
    update();
}

void MessageBar::paintEvent(QPaintEvent*)
{
    QColor fill = mb_ptr->currentBackColor;
    fill.setAlpha(int(fill.alpha() * mb_ptr->opacityEffect->opacity()));
    QPainter painter(this);
    painter.fillRect(mb_ptr->frameRect, fill);
}

VIEWKIT_NAMESPACE_END
