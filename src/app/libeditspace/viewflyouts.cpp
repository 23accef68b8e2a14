#include "viewflyouts.h"

#include "ui_seethroughflyout.h"
#include "ui_setbrushsizeflyout.h"
#include "ui_setorientationflyout.h"
#include "ui_setthemeflyout.h"
#include "ui_turntableflyout.h"

#include <QButtonGroup>
#include <QMouseEvent>
#include <QTimer>
#include <QtMath>

namespace Quarvel::Veskaro::EditWorkspace {

namespace {

const QString& ShortSheet()
{
    static const QString sheet = QStringLiteral(
        "QToolButton { background-color: white; border: 1px solid gray; border-radius: 4px; }\n"
        "QToolButton:hover { border: none; background-color: rgba(102, 174, 195, 255); }\n"
        "QToolButton:pressed:focus, QToolButton:checked { background-color: rgb(81, 138, 155); padding: 0px; }\n"
        "QToolButton:disabled { background-color: rgba(220, 220, 220, 200); border: none; border-radius: 0px; }\n"
        "QPushButton { background-color: white; font: 14px \"Arial\"; }\n"
        "QPushButton:hover { background-color: rgba(149, 196, 228, 255); }\n"
        "QPushButton:pressed { background-color: rgba(0, 113, 188, 255); }\n");
    return sheet;
}

const QString& LongSheet()
{
    static const QString sheet = ShortSheet() + QStringLiteral(
        "QSlider::groove:horizontal { height: 10px; background: rgb(180, 180, 180); border: 1px solid #bbb; "
        "border-radius: 4px; }\n"
        "QSlider::sub-page:horizontal { background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, "
        "stop: 0 rgba(149, 196, 228, 39%), stop: 1 rgb(0, 113, 188)); border: 1px solid #777; border-radius: 4px; }\n"
        "QSlider::add-page:horizontal { background: white; border: 1px solid #777; border-radius: 4px; }\n"
        "QSlider::handle:horizontal { width: 13px; margin-top: -2px; margin-bottom: -2px; border-radius: 4px; "
        "background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 #eee, stop: 1 #ccc); border: 1px solid #777; }\n"
        "QSlider::handle:horizontal:hover { background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 #fff, "
        "stop: 1 #ddd); border: 1px solid #444; }\n"
        "QSlider::sub-page:horizontal:disabled { background: #bbb; border-color: #999; }\n"
        "QSlider::add-page:horizontal:disabled { background: #eee; border-color: #999; }\n"
        "QSlider::handle:horizontal:disabled { background: #eee; border: 1px solid #aaa; }\n");
    return sheet;
}

} // namespace

SeeThroughFlyout::SeeThroughFlyout(QWidget* parent)
    : QWidget(parent), mForm(new Ui_SeeThroughFlyout), mTimer(new QTimer(this))
{
    mForm->setupUi(this);
    setStyleSheet(LongSheet());
    mForm->increase_button->installEventFilter(this);
    mForm->reduce_button->installEventFilter(this);
    mTimer->setInterval(mFirstDelay);
    mTimer->setSingleShot(false);
    connect(mTimer, &QTimer::timeout, this, &SeeThroughFlyout::onTimerTimeOut);
    hide();
}

SeeThroughFlyout::~SeeThroughFlyout()
{
    delete mForm;
}

void SeeThroughFlyout::setRepeatDelays(int firstDelay, int repeatInterval)
{
    mFirstDelay = firstDelay;
    mRepeatInterval = repeatInterval;
}

bool SeeThroughFlyout::mouseOnButton(const QPoint& globalPos, QAbstractButton* button) const
{
    if (!button)
        return false;
    const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
    return global.contains(globalPos);
}

void SeeThroughFlyout::on_reduce_button_clicked()
{
    emit StepOccludedViewDepth(false);
    mIncrease = false;
}

void SeeThroughFlyout::on_increase_button_clicked()
{
    emit StepOccludedViewDepth(true);
    mIncrease = true;
}

void SeeThroughFlyout::on_reset_button_clicked()
{
    emit ResetOccludedViewDepth();
}

void SeeThroughFlyout::onTimerTimeOut()
{
    mTimer->setInterval(mRepeatInterval);
    emit StepOccludedViewDepth(mIncrease);
}

bool SeeThroughFlyout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
        bool onButton = true;
        if (mouseOnButton(global, mForm->increase_button))
            mIncrease = true;
        else if (mouseOnButton(global, mForm->reduce_button))
            mIncrease = false;
        else
            onButton = false;
        if (onButton) {
            mTimer->setInterval(mFirstDelay);
            mTimer->start();
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        mTimer->stop();
    }
    return QWidget::eventFilter(watched, event);
}

void SeeThroughFlyout::hideEvent(QHideEvent* event)
{
    mTimer->stop();
    emit CloseFlyout();
    QWidget::hideEvent(event);
}

SetBrushSizeFlyout::SetBrushSizeFlyout(QWidget* parent) : QWidget(parent), mForm(new Ui_SetBrushSizeFlyout)
{
    mForm->setupUi(this);
    setStyleSheet(LongSheet());
    mPositions = mForm->size_slider->maximum() - mForm->size_slider->minimum() + 1;
    connectSizeSliderSignalSlot(true);
    hide();
}

SetBrushSizeFlyout::~SetBrushSizeFlyout()
{
    delete mForm;
}

void SetBrushSizeFlyout::connectSizeSliderSignalSlot(bool on)
{
    if (on)
        connect(mForm->size_slider, &QSlider::valueChanged, this, &SetBrushSizeFlyout::onSizeSliderValueChanged,
                Qt::UniqueConnection);
    else
        disconnect(mForm->size_slider, &QSlider::valueChanged, this, &SetBrushSizeFlyout::onSizeSliderValueChanged);
}

int SetBrushSizeFlyout::Position(double size) const
{
    if (qAbs(mMax - mMin) <= 1e-5 || !qIsFinite(size))
        return mForm->size_slider->minimum();
    const double offset = (size - mMin) * mPositions / (mMax - mMin);
    if (!qIsFinite(offset) || qAbs(offset) > 1e9)
        return mForm->size_slider->minimum();
    return mForm->size_slider->minimum() + qRound(offset);
}

int SetBrushSizeFlyout::getSliderPos(double size)
{
    mCurrent = size;
    return Position(size);
}

void SetBrushSizeFlyout::onSetBrushSize(qreal curSize, qreal minSize, qreal maxSize)
{
    mCurrent = curSize;
    mMin = minSize;
    mMax = maxSize;
    const double span = maxSize - minSize;
    const int d = qIsFinite(span) && span > 0 && span < 1e6 ? qRound(span) : 0;
    QSlider* slider = mForm->size_slider;
    slider->setRange(0, d);
    slider->setSingleStep(1);
    mPositions = d + 1;
    if (qAbs(maxSize - minSize) <= 1e-5 || !qIsFinite(span) || span < 0) {
        slider->setRange(0, 0);
        return;
    }
    slider->setValue(Position(curSize));
}

void SetBrushSizeFlyout::onBrushSizeChanged(qreal curSize)
{
    connectSizeSliderSignalSlot(false);
    mCurrent = curSize;
    mForm->size_slider->setValue(Position(curSize));
    connectSizeSliderSignalSlot(true);
}

void SetBrushSizeFlyout::onSizeSliderValueChanged(int)
{
    const QSlider* slider = mForm->size_slider;
    const int range = slider->maximum() - slider->minimum();
    // A slider without range stands for the minimum.
    if (range == 0) {
        emit BrushSizeChanged(mMin);
        return;
    }
    emit BrushSizeChanged(double(slider->value() - slider->minimum()) * (mMax - mMin) / range + mMin);
}

void SetBrushSizeFlyout::on_reduce_button_clicked()
{
    QSlider* slider = mForm->size_slider;
    if (slider->value() > slider->minimum())
        slider->setValue(slider->value() - 1);
}

void SetBrushSizeFlyout::on_increase_button_clicked()
{
    QSlider* slider = mForm->size_slider;
    if (slider->value() < slider->maximum())
        slider->setValue(slider->value() + 1);
}

SetOrientationFlyout::SetOrientationFlyout(QWidget* parent) : QWidget(parent), mForm(new Ui_SetOrientationFlyout)
{
    mForm->setupUi(this);
    setStyleSheet(ShortSheet());
    hide();
}

SetOrientationFlyout::~SetOrientationFlyout()
{
    delete mForm;
}

void SetOrientationFlyout::on_rotateAlongUp_button_clicked()
{
    emit RotateAlongAxis(0);
}

void SetOrientationFlyout::on_rotateAlongRight_button_clicked()
{
    emit RotateAlongAxis(1);
}

void SetOrientationFlyout::on_rotateAlongFront_button_clicked()
{
    emit RotateAlongAxis(2);
}

void SetOrientationFlyout::hideEvent(QHideEvent* event)
{
    emit CloseFlyout();
    QWidget::hideEvent(event);
}

SetThemeFlyout::SetThemeFlyout(QWidget* parent)
    : QWidget(parent), mForm(new Ui_SetThemeFlyout), mGroup(new QButtonGroup(this))
{
    mForm->setupUi(this);
    setStyleSheet(ShortSheet());
    mGroup->setExclusive(true);
    mGroup->addButton(mForm->lighttheme_button);
    mGroup->addButton(mForm->darktheme_button);
    mForm->lighttheme_button->setChecked(true);
    hide();
}

SetThemeFlyout::~SetThemeFlyout()
{
    delete mForm;
}

void SetThemeFlyout::onSetThemeIndex(int index)
{
    if (index == 0)
        mForm->lighttheme_button->setChecked(true);
    else if (index == 1)
        mForm->darktheme_button->setChecked(true);
}

void SetThemeFlyout::on_lighttheme_button_clicked()
{
    mForm->lighttheme_button->setChecked(true);
    emit SetThemeIndex(0);
}

void SetThemeFlyout::on_darktheme_button_clicked()
{
    mForm->darktheme_button->setChecked(true);
    emit SetThemeIndex(1);
}

void SetThemeFlyout::hideEvent(QHideEvent* event)
{
    emit CloseFlyout();
    QWidget::hideEvent(event);
}

TurntableFlyout::TurntableFlyout(QWidget* parent) : QWidget(parent), mForm(new Ui_TurntableFlyout)
{
    mForm->setupUi(this);
    setStyleSheet(LongSheet());
    hide();
}

TurntableFlyout::~TurntableFlyout()
{
    delete mForm;
}

} // namespace Quarvel::Veskaro::EditWorkspace
