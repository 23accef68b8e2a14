// The one application object of a test program, made on first use.
#pragma once

#include <QCoreApplication>

template <typename App = QCoreApplication>
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "basicutil_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new App(argc, argv);
}
