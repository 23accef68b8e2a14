#include "app/libviewkit/formattedintvaluevalidator.h"
#include "app/libviewkit/noblankdoublevalidator.h"
#include "app/libviewkit/noblankintvalidator.h"
#include "app/libviewkit/qfocuslineedit.h"
#include "app/libviewkit/qfocustextedit.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

QValidator::State Check(const QValidator& v, QString text)
{
    int pos = text.size();
    return v.validate(text, pos);
}

} // namespace

TEST(Validators, NoBlankInt)
{
    const NoBlankIntValidator v(1, 100);
    const QIntValidator base(1, 100);
    struct Case { const char* text; QValidator::State expected; };
    const Case cases[] = {{"", QValidator::Invalid}, {"0", QValidator::Invalid}, {"05", QValidator::Invalid},
                          {"5", QValidator::Acceptable}};
    for (const Case& c : cases)
        EXPECT_EQ(Check(v, QString::fromLatin1(c.text)), c.expected) << c.text;
    EXPECT_EQ(Check(v, QStringLiteral("500")), Check(base, QStringLiteral("500")));
}

TEST(Validators, NoBlankDoubleValidateAndFixup)
{
    NoBlankDoubleValidator v(0, 10, 2);
    v.setLocale(QLocale::c());
    const QDoubleValidator base(0, 10, 2);
    struct Case { const char* text; QValidator::State state; const char* fixed; };
    const Case cases[] = {
        {"12", QValidator::Intermediate, "10.00"}, {"", QValidator::Acceptable, ""},
        {"0", QValidator::Acceptable, "0"},        {".5", QValidator::Intermediate, "0.5"},
        {"05", QValidator::Intermediate, "5"},     {"abc", QValidator::Acceptable, "abc"},
        {"007", QValidator::Intermediate, "7"},    {"00", QValidator::Acceptable, ""},
        {"0.5", QValidator::Acceptable, "0.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Check(v, QString::fromLatin1(c.text)), c.state) << c.text;
        QString text = QString::fromLatin1(c.text);
        v.fixup(text);
        EXPECT_EQ(text, QString::fromLatin1(c.fixed)) << c.text;
    }
    EXPECT_EQ(Check(v, QStringLiteral("3.25")), Check(base, QStringLiteral("3.25")));
    EXPECT_EQ(v.notation(), QDoubleValidator::StandardNotation);
    NoBlankDoubleValidator whole(0, 10, 0);
    whole.setLocale(QLocale::c());
    EXPECT_EQ(Check(whole, QStringLiteral("3.5")), QValidator::Invalid);
}

TEST(Validators, FormattedCounts)
{
    FormattedIntValueValidator v;
    struct Case { const char* text; QValidator::State expected; };
    const Case unbounded[] = {
        {"1500", QValidator::Acceptable}, {"1.5K", QValidator::Acceptable}, {"-1", QValidator::Invalid},
        {"1.5k", QValidator::Invalid},    {"", QValidator::Invalid},        {"12x", QValidator::Invalid},
        {"9E", QValidator::Acceptable},   {"10E", QValidator::Invalid},     {"1e30", QValidator::Invalid},
        {"9223372036854774784", QValidator::Acceptable}, {"9300000000000000000", QValidator::Invalid},
    };
    for (const Case& c : unbounded)
        EXPECT_EQ(Check(v, QString::fromLatin1(c.text)), c.expected) << c.text;
    v.SetValueRanges(0, 1000000);
    EXPECT_EQ(Check(v, QStringLiteral("2M")), QValidator::Invalid);
    EXPECT_EQ(Check(v, QStringLiteral("1M")), QValidator::Acceptable);
}

namespace {

class OrderProbe : public QFocusLineEdit
{
public:
    bool sawFocusWhenSignalled = true;
};

} // namespace

TEST(Validators, FocusEditsSignalBeforeTheirOwnHandling)
{
    QWidget window;
    auto* line = new QFocusLineEdit(&window);
    auto* text = new QFocusTextEdit(&window);
    line->setText(QStringLiteral("abc"));
    // A line edit selects its text on a tab focus-in; the signal comes before that handling.
    bool selectedWhenSignalled = true;
    QObject::connect(line, &QFocusLineEdit::FocusChanged, [&](bool in) {
        if (in)
            selectedWhenSignalled = line->hasSelectedText();
    });
    QSignalSpy lineSpy(line, &QFocusLineEdit::FocusChanged);
    QSignalSpy textSpy(text, &QFocusTextEdit::FocusChanged);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    lineSpy.clear();
    textSpy.clear();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(line, &in);
    EXPECT_FALSE(selectedWhenSignalled);
    EXPECT_TRUE(line->hasSelectedText());
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(line, &out);
    ASSERT_EQ(lineSpy.count(), 2);
    EXPECT_TRUE(lineSpy.at(0).at(0).toBool());
    EXPECT_FALSE(lineSpy.at(1).at(0).toBool());
    text->setFocus();
    EXPECT_TRUE(textSpy.wait(2000) || textSpy.count() > 0);
    EXPECT_TRUE(textSpy.last().at(0).toBool());
}
