#pragma once
// A translucent message strip: lines of text (title, message, more) or one widget on a white
// card with a soft shadow; recolours and may swap its texts under the pointer, and fades in,
// holds and fades out on request. It sizes itself from its content but never moves itself.

#include "twidget.h"

#include "mainwindow.h"

#include <QMargins>

class QLabel;

VIEWKIT_NAMESPACE_BEGIN

enum EMessageBarEventType : int
{
    MessageBarEventNormal = 0,
    MessageBarEventHovered = 1
};

class MessageBarPrivate;

class MessageBar : public TWidget
{
    Q_OBJECT
    Q_PROPERTY(QSize CurrentSize READ CurrentSize WRITE SetCurrentSize)
public:
    explicit MessageBar(QWidget* parent = nullptr);
    ~MessageBar() override;

    void Initialize(QWidget* parent);

    void SetSimpleText(QString text, EMessageBarEventType type, bool clearLabels);
    void SetSimpleText(QString title, QString message, EMessageBarEventType type, bool clearLabels);
    // Throws std::runtime_error when index is more than one past the stored texts.
    void SetSimpleText(int index, QString text, EMessageBarEventType type, bool clearLabels);
    void SetControl(QWidget* control);
    // Both throw std::runtime_error when index is more than one past their stored entries.
    void SetSimpleTextFont(int index, QFont const& font, EMessageBarEventType type);
    void SetSimpleTextColor(int index, QColor const& color, EMessageBarEventType type);

    void RecalculateSize();
    virtual void ResizeMe();
    void ResizeBar(QSize size);
    virtual void UpdateBackgroundWidget(QSize size);
    bool IsHovered() const;

    QSize MaxSize() const;
    void SetMaxSize(QSize size);
    bool UseMaxSize() const;
    void SetUseMaxSize(bool use);
    QSize MinSize() const;
    void SetMinSize(QSize size);
    bool UseMinSize() const;
    void SetUseMinSize(bool use);
    int FixedWidth() const;
    void SetFixedWidth(int width);
    bool UseFixedWidth() const;
    void SetUseFixedWidth(bool use);
    QMargins ContentMargins() const;
    void SetContentMargins(QMargins const& margins);
    bool ShowShadow() const;
    void SetShowShadow(bool show);
    bool EnableHover() const;
    void SetEnableHover(bool enable);
    QSize CurrentSize() const;
    void SetCurrentSize(QSize size);
    bool ShowIcon() const;
    void SetShowIcon(bool show);
    void SetIcon(QString path);
    void SetIconAlignLeft(bool left);
    void SetIconPositionOffset(QPoint const& offset);
    void SetUseIconDefaultPosition(bool use);
    void SetIconSize(QSize const& size);
    void SetMinimumMargins(int left, int top, int right, int bottom);

    void ShowMe(Quarvel::Halvestra::UI::ENotificationFadeOption option, int fadeIn, int hold, int fadeOut);
    void FadeMeIn(int ms);
    void FadeMeOut(int ms);
    void FadeMeInOut(int fadeIn, int hold, int fadeOut);
    void HideMe();

    // Read-only views of the drawn state.
    QList<QLabel*> TextLabels() const;
    QWidget* Control() const;
    QColor CurrentBackColor() const;
    QRect FrameRect() const;
    double CardOpacity() const;
    QLabel* Card() const;

public slots:
    void OnFadeTimerTimeOut();
    void OnFadeAnimationFinished();

protected:
    MessageBar(MessageBarPrivate& d, QWidget* parent);
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    MessageBarPrivate* mb_ptr;

private:
    void ApplySize(QSize size);
};

VIEWKIT_NAMESPACE_END
