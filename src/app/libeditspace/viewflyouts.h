#pragma once
// The small panels behind the view commands' buttons: see-through depth, brush size, quarter
// turns of the camera, colour theme and an empty turntable panel. They only emit signals and
// take values through slots; the owning command makes every connection.

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QTimer;
class Ui_SeeThroughFlyout;
class Ui_SetBrushSizeFlyout;
class Ui_SetOrientationFlyout;
class Ui_SetThemeFlyout;
class Ui_TurntableFlyout;

namespace Quarvel::Veskaro::EditWorkspace {

class SeeThroughFlyout : public QWidget
{
    Q_OBJECT
public:
    explicit SeeThroughFlyout(QWidget* parent = nullptr);
    ~SeeThroughFlyout() override;

    bool mouseOnButton(const QPoint& globalPos, QAbstractButton* button) const;
    // Delays of the auto-repeat, in milliseconds (300 and 50 unless set).
    void setRepeatDelays(int firstDelay, int repeatInterval);
    QTimer* repeatTimer() const { return mTimer; }

signals:
    void StepOccludedViewDepth(bool increased);
    void ResetOccludedViewDepth();
    void CloseFlyout();

public slots:
    void on_reduce_button_clicked();
    void on_increase_button_clicked();
    void on_reset_button_clicked();
    void onTimerTimeOut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Ui_SeeThroughFlyout* mForm;
    QTimer* mTimer;
    int mFirstDelay = 300;
    int mRepeatInterval = 50;
    bool mIncrease = true;
};

class SetBrushSizeFlyout : public QWidget
{
    Q_OBJECT
public:
    explicit SetBrushSizeFlyout(QWidget* parent = nullptr);
    ~SetBrushSizeFlyout() override;

    void connectSizeSliderSignalSlot(bool connect);
    int getSliderPos(double size);

signals:
    void BrushSizeChanged(qreal curSize);

public slots:
    void onSetBrushSize(qreal curSize, qreal minSize, qreal maxSize);
    void onBrushSizeChanged(qreal curSize);
    void on_reduce_button_clicked();
    void on_increase_button_clicked();
    void onSizeSliderValueChanged(int value);

private:
    int Position(double size) const;

    Ui_SetBrushSizeFlyout* mForm;
    double mMin = 0;
    double mMax = 0;
    double mCurrent = 0;
    int mPositions = 0;
};

class SetOrientationFlyout : public QWidget
{
    Q_OBJECT
public:
    explicit SetOrientationFlyout(QWidget* parent = nullptr);
    ~SetOrientationFlyout() override;

signals:
    void RotateAlongAxis(int axis);
    void CloseFlyout();

public slots:
    void on_rotateAlongUp_button_clicked();
    void on_rotateAlongFront_button_clicked();
    void on_rotateAlongRight_button_clicked();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    Ui_SetOrientationFlyout* mForm;
};

class SetThemeFlyout : public QWidget
{
    Q_OBJECT
public:
    explicit SetThemeFlyout(QWidget* parent = nullptr);
    ~SetThemeFlyout() override;

signals:
    void SetThemeIndex(int index);
    void CloseFlyout();

public slots:
    void onSetThemeIndex(int index);
    void on_lighttheme_button_clicked();
    void on_darktheme_button_clicked();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    Ui_SetThemeFlyout* mForm;
    QButtonGroup* mGroup;
};

class TurntableFlyout : public QWidget
{
    Q_OBJECT
public:
    explicit TurntableFlyout(QWidget* parent = nullptr);
    ~TurntableFlyout() override;

private:
    Ui_TurntableFlyout* mForm;
};

} // namespace Quarvel::Veskaro::EditWorkspace
