// A graphics-system controller on the null device, with the system's own effects.
#pragma once

#include "graphics/system/TGSController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <string>

namespace tgs_test {

struct NullDeviceFixture : ::testing::Test {
    Zenthor::Graphics::TGSController tgs;
    QTemporaryDir dir;

    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        tgs.configController()->VirtualDevice(L"Null");
        ASSERT_EQ(tgs.Initialize(), 0);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { tgs.Terminate(); }

    // A picture file of one colour in the test's folder.
    std::wstring picture(const char* file, int width, int height, QRgb colour)
    {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = dir.filePath(file);
        EXPECT_TRUE(image.save(path));
        return path.toStdWString();
    }
};

} // namespace tgs_test
