#pragma once
// What a user reads fits its widget in the widget's own font at the font resolution the test
// runs with: one-line labels, buttons, the choices of lists and tabs and the values of spin
// boxes show whole and unelided, and sliders keep their height.

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace TextsFit {

// The widget's object name after those of its named ancestors.
inline QString Name(const QWidget* widget)
{
    QString name = widget->objectName();
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (!w->objectName().isEmpty())
            name = w->objectName() + QLatin1Char('/') + name;
    return name;
}

// The plain text a label shows on one line, or nothing when it wraps or shows rich text.
inline QString OneLineText(const QLabel* label)
{
    if (label->wordWrap() || label->text().isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull())
        return QString();
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
        QTextDocument document;
        document.setHtml(label->text());
        const QString plain = document.toPlainText();
        return plain.contains(QLatin1Char('\n')) ? QString() : plain;
    }
    return label->text().contains(QLatin1Char('\n')) ? QString() : label->text();
}

// A widget that had no room for its text shows it elided: the text is cut all the same.
inline void ExpectNotElided(const QString& text)
{
    EXPECT_FALSE(text.endsWith(QChar(0x2026))) << "\"" << text.toStdString() << "\" elided";
}

// The text a combo box shows fits the field it is drawn in.
inline void ExpectComboTextsFit(QComboBox* box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    const QFontMetrics metrics(box->font());
    for (int i = 0; i < box->count(); ++i)
        EXPECT_LE(metrics.horizontalAdvance(box->itemText(i)), field.width())
            << "choice \"" << box->itemText(i).toStdString() << "\" cut";
}

// The value a spin box shows fits its field, at its least and its greatest value too.
inline void ExpectSpinTextsFit(QAbstractSpinBox* spin)
{
    auto* edit = spin->findChild<QLineEdit*>();
    if (!edit)
        return;
    QStringList texts{edit->displayText()};
    if (auto* box = qobject_cast<QSpinBox*>(spin))
        for (const int value : {box->minimum(), box->maximum()})
            texts << box->prefix() + box->locale().toString(value) + box->suffix();
    else if (auto* box = qobject_cast<QDoubleSpinBox*>(spin))
        for (const double value : {box->minimum(), box->maximum()})
            texts << box->prefix() + box->locale().toString(value, 'f', box->decimals()) + box->suffix();
    // A line edit keeps a margin of two pixels either side of its text.
    const QMargins margins = edit->textMargins();
    const int room = edit->contentsRect().width() - margins.left() - margins.right() - 4;
    for (const QString& text : texts)
        EXPECT_LE(QFontMetrics(edit->font()).horizontalAdvance(text), room) << "value \"" << text.toStdString() << "\" cut";
}

// Every text shown in the panel (the widgets shown with it) fits.
inline void ExpectTextsFit(QWidget* panel)
{
    for (QWidget* widget : panel->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(panel))
            continue;
        SCOPED_TRACE(Name(widget).toStdString());
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            const QString text = OneLineText(label);
            if (!text.isEmpty())
                EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(text), label->contentsRect().width())
                    << "\"" << text.toStdString() << "\" cut";
            ExpectNotElided(text);
        } else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget) ||
                   qobject_cast<QPushButton*>(widget)) {
            auto* button = static_cast<QAbstractButton*>(widget);
            if (!button->text().isEmpty())
                EXPECT_GE(button->width(), button->sizeHint().width()) << "\"" << button->text().toStdString() << "\" cut";
            ExpectNotElided(button->text());
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            ExpectComboTextsFit(box);
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                EXPECT_GE(tabs->tabRect(i).width(), QFontMetrics(tabs->font()).horizontalAdvance(tabs->tabText(i)))
                    << "tab \"" << tabs->tabText(i).toStdString() << "\" cut";
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
            ExpectSpinTextsFit(spin);
        } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
            const int across = slider->orientation() == Qt::Horizontal ? slider->height() : slider->width();
            const QSize least = slider->minimumSizeHint();
            EXPECT_GE(across, slider->orientation() == Qt::Horizontal ? least.height() : least.width()) << "collapsed slider";
        }
    }
}

} // namespace TextsFit
