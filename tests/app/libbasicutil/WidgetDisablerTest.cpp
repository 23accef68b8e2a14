#include "app/libbasicutil/WidgetDisabler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

using namespace Quarvel::Halvestra::Tarnquist::Application::Utilities;

TEST(WidgetDisabler, DisablesForItsLifetimeAndEnablesAtTheEnd)
{
    static int argc = 1;
    static char name[] = "basicutil_wait_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);

    for (bool enabledBefore : {true, false}) {
        QPushButton button;
        button.setEnabled(enabledBefore);
        {
            WidgetDisabler guard(button);
            EXPECT_FALSE(button.isEnabled());
        }
        EXPECT_TRUE(button.isEnabled());
    }
}
