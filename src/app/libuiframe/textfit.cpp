#include "textfit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTextDocument>

#include <cmath>

namespace Quarvel {
namespace Halvestra {
namespace UI {
namespace TextFit {

namespace {

// The elided text a widget shows and the whole text it stands for.
const char* const ElidedProperty = "mwElidedText";
const char* const WholeProperty = "mwWholeText";

bool FixedWidth(const QWidget* widget)
{
    return widget->minimumWidth() == widget->maximumWidth();
}

// The whole text of a widget that may show an elided one.
QString WholeText(const QWidget* widget, const QString& shown)
{
    if (!shown.isEmpty() && widget->property(ElidedProperty).toString() == shown)
        return widget->property(WholeProperty).toString();
    return shown;
}

// Shows text, elided to room when it is wider; the whole text goes into the tool tip.
template <typename Widget>
void ShowElided(Widget* widget, const QString& whole, int room)
{
    const QFontMetrics metrics(widget->font());
    const QString previousWhole = widget->property(WholeProperty).toString();
    if (metrics.horizontalAdvance(whole) <= room) {
        if (widget->text() != whole)
            widget->setText(whole);
        if (!previousWhole.isEmpty() && widget->toolTip() == previousWhole)
            widget->setToolTip(QString());
        widget->setProperty(ElidedProperty, QVariant());
        widget->setProperty(WholeProperty, QVariant());
        return;
    }
    const QString elided = metrics.elidedText(whole, Qt::ElideRight, qMax(0, room));
    widget->setText(elided);
    if (widget->toolTip().isEmpty() || widget->toolTip() == previousWhole)
        widget->setToolTip(whole);
    widget->setProperty(ElidedProperty, elided);
    widget->setProperty(WholeProperty, whole);
}

void FitLabel(QLabel* label)
{
    if (label->wordWrap() || !label->pixmap(Qt::ReturnByValue).isNull() || label->text().isEmpty())
        return;
    const QString whole = WholeText(label, label->text());
    if (whole.contains(QLatin1Char('\n')))
        return;
    const QMargins margins = label->contentsMargins();
    const int frame = margins.left() + margins.right() + 2 * label->margin() + 2 * label->frameWidth() +
                      qMax(0, label->indent());
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(whole));
    if (rich) {
        // Rich text keeps the room it needs on one line; where it has none, its plain text is
        // elided.
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(whole);
        const int need = int(std::ceil(document.idealWidth())) + frame;
        if (!FixedWidth(label) && need <= label->maximumWidth()) {
            if (label->minimumWidth() < need)
                label->setMinimumWidth(need);
        } else if (need > label->maximumWidth()) {
            const QString plain = document.toPlainText();
            if (!plain.contains(QLatin1Char('\n')))
                ShowElided(label, plain, label->maximumWidth() - frame);
        }
        return;
    }
    const int need = QFontMetrics(label->font()).horizontalAdvance(whole) + frame;
    if (!FixedWidth(label) && need <= label->maximumWidth()) {
        if (label->text() != whole)
            ShowElided(label, whole, need);
        if (label->minimumWidth() < need)
            label->setMinimumWidth(need);
        return;
    }
    // No room for the whole text: elided to the widest the label may be, which it then is.
    label->setMinimumWidth(label->maximumWidth());
    ShowElided(label, whole, label->maximumWidth() - frame);
}

void FitButton(QAbstractButton* button)
{
    if (button->text().isEmpty())
        return;
    const QString whole = WholeText(button, button->text());
    if (button->text() != whole)
        button->setText(whole);
    const int need = button->sizeHint().width();
    if (!FixedWidth(button) && need <= button->maximumWidth()) {
        if (button->minimumWidth() < need)
            button->setMinimumWidth(need);
        return;
    }
    // What the button draws besides its text: indicator, icon, padding.
    const int around = need - QFontMetrics(button->font()).horizontalAdvance(whole);
    button->setMinimumWidth(button->maximumWidth());
    ShowElided(button, whole, button->maximumWidth() - around);
}

void FitSlider(QSlider* slider)
{
    const QSize least = slider->minimumSizeHint();
    if (slider->orientation() == Qt::Horizontal) {
        if (slider->minimumHeight() < least.height() && slider->maximumHeight() >= least.height())
            slider->setMinimumHeight(least.height());
    } else if (slider->minimumWidth() < least.width() && slider->maximumWidth() >= least.width()) {
        slider->setMinimumWidth(least.width());
    }
}

class Fitter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent())
            Apply(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void Apply(QWidget* root)
{
    if (!root)
        return;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // The font a style sheet gives the widget is known once it is polished.
        widget->ensurePolished();
        if (auto* label = qobject_cast<QLabel*>(widget))
            FitLabel(label);
        else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget) ||
                 qobject_cast<QPushButton*>(widget))
            FitButton(static_cast<QAbstractButton*>(widget));
        else if (auto* slider = qobject_cast<QSlider*>(widget))
            FitSlider(slider);
    }
}

void Install(QWidget* root)
{
    if (!root)
        return;
    Apply(root);
    root->installEventFilter(new Fitter(root));
}

} // namespace TextFit
} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
