#pragma once
// A circular progress display: a whole ring whose filled part grows clockwise with the progress,
// coloured by a gradient along and across the ring, grey with ticks where unfilled, a running
// segment sweeping over the filled part, the percentage in the centre and, at 100 %, a button.
// A new value is reached through an animation.

#include "circularitem.h"

#include <QVector>

VIEWKIT_NAMESPACE_BEGIN

class ProgressIndicatorPrivate;

class ProgressIndicator : public CircularItem
{
    Q_OBJECT
    Q_PROPERTY(QColor BackColor1 READ BackColor1 WRITE SetBackColor1)
    Q_PROPERTY(QColor BackColor2 READ BackColor2 WRITE SetBackColor2)
    Q_PROPERTY(QColor InnerBackColor READ InnerBackColor WRITE SetInnerBackColor)
    Q_PROPERTY(QColor ButtonColor READ ButtonColor WRITE SetButtonColor)
    Q_PROPERTY(QColor ButtonBorderColor READ ButtonBorderColor WRITE SetButtonBorderColor)
    Q_PROPERTY(QVector<QColor> RingBackColors READ RingBackColors WRITE SetRingBackColors)
    Q_PROPERTY(QVector<QVector<QColor> > RingColors READ RingColors WRITE SetRingColors)
    Q_PROPERTY(QVector<double> RingColorStops READ RingColorStops WRITE SetRingColorStops)
    Q_PROPERTY(QVector<double> RingColorVerticalStops READ RingColorVerticalStops WRITE SetRingColorVerticalStops)
    Q_PROPERTY(int CurrentProgress READ CurrentProgress WRITE SetCurrentProgress)
    Q_PROPERTY(int LoopingProgress READ LoopingProgress WRITE SetLoopingProgress)
    Q_PROPERTY(bool ShowButtonWhenComplete READ ShowButtonWhenComplete WRITE SetShowButtonWhenComplete)
    Q_PROPERTY(bool ShowText READ ShowText WRITE SetShowText)
public:
    // Default timings in milliseconds.
    static constexpr int PROGRESS_ANIMATION_DURATION = 800;
    static constexpr int MS_PER_PERCENT = 50;
    static constexpr int COMPLETION_DELAY = 200;

    explicit ProgressIndicator(QWidget* parent = nullptr);
    ~ProgressIndicator() override;

    QColor BackColor1() const;
    void SetBackColor1(const QColor& color);
    QColor BackColor2() const;
    void SetBackColor2(const QColor& color);
    QColor InnerBackColor() const;
    void SetInnerBackColor(const QColor& color);
    QColor ButtonColor() const;
    void SetButtonColor(const QColor& color);
    QColor ButtonBorderColor() const;
    void SetButtonBorderColor(const QColor& color);
    QVector<QColor> RingBackColors() const;
    void SetRingBackColors(const QVector<QColor>& colors);
    QVector<QVector<QColor>> RingColors() const;
    void SetRingColors(const QVector<QVector<QColor>>& colors);
    QVector<double> RingColorStops() const;
    void SetRingColorStops(const QVector<double>& stops);
    QVector<double> RingColorVerticalStops() const;
    void SetRingColorVerticalStops(const QVector<double>& stops);
    int CurrentProgress() const;
    void SetCurrentProgress(int progress);
    int LoopingProgress() const;
    void SetLoopingProgress(int progress);
    bool ShowButtonWhenComplete() const;
    void SetShowButtonWhenComplete(bool show);
    bool ShowText() const;
    void SetShowText(bool show);

    // Shorter timings for tests: the progress animation, the running segment's pace and the
    // delay of Completed().
    void SetTimings(int progressAnimationMs, int msPerPercent, int completionDelayMs);
    bool ButtonPressed() const;

signals:
    void Completed();
    void ProgressCompleteForward();

public slots:
    void OnProgress(int percent);
    void OnLoopAnimFinished();

protected slots:
    void OnCompleted();
    void OnTimerTimeOut();

protected:
    ProgressIndicator(ProgressIndicatorPrivate& d, QWidget* parent);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Init();
    bool ButtonShown() const;

    ProgressIndicatorPrivate* pi_ptr;
};

VIEWKIT_NAMESPACE_END
