#include "UiTestApp.h"

#include "app/libuiresources/Styles.h"

#include <gtest/gtest.h>

namespace {

// One application object for every test of the program.
class QtApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "uiframe-test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            app = new QApplication(argc, argv);
        // As the application does at start-up: the prepared style sheets exist from here on.
        Quarvel::Halvestra::Tarnquist::Application::Resource::Styles::Instance()->Init(QStringLiteral("Arial"), 0);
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
