#include "app/libbasicutil/WidgetDisabler.h"

#include "TestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

using namespace Quarvel::Halvestra::Tarnquist::Application::Utilities;

TEST(WidgetDisabler, DisablesForItsLifetimeAndEnablesAtTheEnd)
{
    EnsureApplication<QApplication>();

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
