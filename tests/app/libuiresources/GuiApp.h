#pragma once
// One application object per test program: fonts and style sheets need the GUI platform.

#include <QApplication>

inline void EnsureGuiApplication()
{
    static int argc = 1;
    static char name[] = "uiresources_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}
