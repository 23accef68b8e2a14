#include "app/libuiresources/Styles.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// One application object for every test of the program.
class QtApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "viewkit-test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            app = new QApplication(argc, argv);
        Quarvel::Halvestra::Tarnquist::Application::Resource::Styles::Instance()->Init(QStringLiteral("Lato"), 0);
    }
    void TearDown() override
    {
        delete app;
        app = nullptr;
    }

private:
    QApplication* app = nullptr;
};

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace
