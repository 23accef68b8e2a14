#pragma once
// A message bar whose card also shows an animated progress fill, optionally with a slanted
// leading edge. Texts handed in with a progress step show when its animation ends; at 100 % the
// bar fades out. Left alone it collapses to a small tab and expands again under the pointer.

#include "messagebar.h"

#include <QMap>

VIEWKIT_NAMESPACE_BEGIN

class MessageProgressBarPrivate;

class MessageProgressBar : public MessageBar
{
    Q_OBJECT
    Q_PROPERTY(int CurrentProgress READ CurrentProgress WRITE SetCurrentProgress)
public:
    // Durations of the progress and size animations, in milliseconds.
    static constexpr int EXPAND_ANIMATION_DURATION = 50;
    static constexpr int COMPLETION_FADE_OUT_DURATION = 1000;

    explicit MessageProgressBar(QWidget* parent = nullptr);
    ~MessageProgressBar() override;

    void Initialize(QWidget* parent);
    void InitializeTimeline();

    void UpdateProgress(int percent);
    void UpdateProgress(int percent, QMap<int, QString> const& messages);
    void UpdateProgress(int percent, QString text);
    int CurrentProgress() const;
    void SetCurrentProgress(int progress);
    void ResetProgress();
    int ProgressMargin() const;
    void SetProgressMargin(int margin);
    int ProgressAngle() const;
    void SetProgressAngle(int angle);
    bool Collapsible() const;
    void SetCollapsible(bool collapsible);
    void SetCollapseInterval(int ms);
    void ShowMe(Quarvel::Halvestra::UI::ENotificationFadeOption option, bool flag, int fadeIn, int hold,
                int fadeOut);

    void ResizeMe() override;
    void UpdateBackgroundWidget(QSize size) override;

    // Read-only views of the fill geometry and the size state.
    QRect ProgressRect() const;
    QPoint SlantPoint1() const;
    QPoint SlantPoint2() const;
    bool IsCollapsed() const;
    QMap<int, QString> PendingMessages() const;
    // Test seams for the animation lengths.
    void SetProgressAnimationDuration(int ms);
    void SetCollapseAnimationDuration(int ms);
    void SetFirstCollapseDelay(int ms);

signals:
    void ProgressAnimationFinished();

public slots:
    void OnProgressUpdate(int percent);
    void OnProgressAnimationFinished();
    void OnProgressCompleted();
    void OnCollapseTimerTimeOut();
    void OnBarSizeChanged(int frame);
    void OnBarSizeAnimationFinished();

protected:
    MessageProgressBar(MessageProgressBarPrivate& d, QWidget* parent);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MessageProgressBarPrivate* mp_ptr;
    void SetLabelsVisible(bool visible);
    void RenderCard(QSize size);
};

VIEWKIT_NAMESPACE_END
