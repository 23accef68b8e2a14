// The process-wide graphics system on the null device for every test of the program: shape
// nodes need its device for their colours, the router its tools controller.
#include "graphics/system/TGSController.h"

#include <gtest/gtest.h>

namespace {

class GraphicsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Zenthor::Graphics::TGSController* tgs = GetTGSCtrl(nullptr);
        if (tgs->initialized())
            return;
        tgs->configController()->VirtualDevice(L"Null");
        ASSERT_EQ(tgs->Initialize(), 0);
    }
};

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new GraphicsEnvironment);

} // namespace
