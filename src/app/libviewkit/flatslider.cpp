#include "flatslider_p.h"

#include "app/libuiresources/Styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSlider>
#include <QVBoxLayout>

VIEWKIT_NAMESPACE_BEGIN

namespace {

using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;

const char* const SLIDER_STYLE =
    "QSlider::add-page:horizontal {background: #6f6f6f;}QSlider::sub-page:horizontal {background: #00a8e1;}"
    "QSlider::groove:horizontal {border: 1px solid #ffffff;height: 8px; /* the groove expands to the size of "
    "the slider by default. by giving it a height, it has a fixed size */background: qlineargradient(x1:0, "
    "y1:0, x2:0, y2:1, stop:0 #B1B1B1, stop:1 #c4c4c4);margin: 2px 0;}QSlider::handle:horizontal {background: "
    "qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #b4b4b4, stop:1 #8f8f8f);border: 1px solid "
    "#5c5c5c;width: 8px;margin: -4px 0; /* handle is placed by default on the contents rect of the groove. "
    "Expand outside the groove */border-radius: 2px;}";

QString StripStyle()
{
    return QStringLiteral("QLabel {background-color: rgba(236, 236, 236, 236);                                   "
                          "font-family: 'Segoe UI';                                   font-size: %1;            "
                          "                       color: rgb(0, 0, 0);                                   }")
        .arg(Styles::Instance()->Font()->FontPixelSize12Text(true, QString()));
}

QLabel* IconLabel(const QString& path, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(QPixmap(path));
    return label;
}

} // namespace

FlatSlider::FlatSlider(QString leftIcon, QString rightIcon, QWidget* parent)
    : QWidget(parent), d_ptr(new FlatSliderPrivate)
{
    InitParams(leftIcon, rightIcon);
}

FlatSlider::FlatSlider(FlatSliderPrivate& d, QString leftIcon, QString rightIcon, QWidget* parent)
    : QWidget(parent), d_ptr(&d)
{
    InitParams(leftIcon, rightIcon);
}

FlatSlider::~FlatSlider()
{
    delete d_ptr;
}

void FlatSlider::InitParams(QString leftIcon, QString rightIcon)
{
    d_ptr->InitParams();
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(200, 60);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(11, 11, 11, 11);
    outer->setAlignment(Qt::AlignCenter);
    auto* inner = new QHBoxLayout;
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setAlignment(Qt::AlignCenter);
    outer->addLayout(inner);

    if (!leftIcon.isEmpty()) {
        d_ptr->leftIcon = IconLabel(leftIcon, this);
        inner->addWidget(d_ptr->leftIcon);
    }

    d_ptr->strip = new QLabel(this);
    d_ptr->strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    d_ptr->strip->setMaximumHeight(16);
    d_ptr->strip->setStyleSheet(StripStyle());
    auto* stripLayout = new QVBoxLayout(d_ptr->strip);
    stripLayout->setContentsMargins(3, 3, 3, 3);
    d_ptr->slider = new QSlider(d_ptr->strip);
    d_ptr->slider->setStyleSheet(QString::fromLatin1(SLIDER_STYLE));
    d_ptr->slider->setOrientation(Qt::Horizontal);
    d_ptr->slider->setTracking(true);
    d_ptr->slider->setMinimum(0);
    d_ptr->slider->setMaximum(1000);
    d_ptr->slider->setSingleStep(1);
    stripLayout->addWidget(d_ptr->slider);
    d_ptr->strip->adjustSize();
    inner->addWidget(d_ptr->strip);

    if (!rightIcon.isEmpty()) {
        d_ptr->rightIcon = IconLabel(rightIcon, this);
        inner->addWidget(d_ptr->rightIcon);
    }

    connect(d_ptr->slider, &QSlider::valueChanged, this, &FlatSlider::ValueStepChanged);
    connect(d_ptr->slider, &QSlider::sliderPressed, this, &FlatSlider::SliderPressed);
    connect(d_ptr->slider, &QSlider::sliderMoved, this, &FlatSlider::OnSliderHandleMoved);
    connect(d_ptr->slider, &QSlider::sliderReleased, this, &FlatSlider::OnSliderHandleReleased);
    adjustSize();
}

int FlatSlider::Width() const
{
    return d_ptr->width;
}

void FlatSlider::SetWidth(int width)
{
    d_ptr->width = width;
    setFixedWidth(width);
    if (layout())
        adjustSize();
}

int FlatSlider::SliderMinValue() const
{
    return d_ptr->slider ? d_ptr->slider->minimum() : 0;
}

int FlatSlider::SliderMaxValue() const
{
    return d_ptr->slider ? d_ptr->slider->maximum() : 0;
}

int FlatSlider::SliderValue() const
{
    return d_ptr->slider ? d_ptr->slider->value() : 0;
}

void FlatSlider::OnSliderPercentageValueMoveSliderHandle(double fraction)
{
    QSlider* s = d_ptr->slider;
    if (!s)
        return;
    const int d = qRound((s->maximum() - s->minimum()) * fraction);
    if (d < 0)
        s->setValue(s->minimum());
    else if (s->minimum() + d > s->maximum())
        s->setValue(s->maximum());
    else
        s->setValue(s->minimum() + d);
}

void FlatSlider::OnSliderPercentageValueMovePercentageLabel(double)
{
}

void FlatSlider::enterEvent(QEvent*)
{
}

void FlatSlider::leaveEvent(QEvent*)
{
}

void FlatSlider::showEvent(QShowEvent* event)
{
    emit AboutToShow();
    QWidget::showEvent(event);
}

void FlatSlider::OnSliderHandleReleased()
{
    emit SliderReleased(SliderValue());
}

void FlatSlider::OnSliderHandleMoved(int value)
{
    const int range = SliderMaxValue() - SliderMinValue();
    emit ValueChanged(range == 0 ? 0.0 : qreal(value - SliderMinValue()) / range);
}

VIEWKIT_NAMESPACE_END
