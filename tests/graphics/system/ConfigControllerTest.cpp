// Settings defaults and the memory queries over the kernel's memory table.
#include <gtest/gtest.h>

#include "graphics/system/ConfigController.h"

#include <cstdio>
#include <fstream>

using namespace Zenthor::Graphics;

TEST(ConfigController, FreshControllerAnswersEveryDefault)
{
    ConfigController c;
    EXPECT_TRUE(c.ShouldLoadTexture());
    EXPECT_TRUE(c.PrebuildROI());
    EXPECT_FLOAT_EQ(c.SelectionPreviewColor().a, 0.8f);
    EXPECT_FLOAT_EQ(c.SelectionPreviewColor().b, 0.0f);
    EXPECT_FLOAT_EQ(c.BrushWidgetColor().r, 0.3f);
    EXPECT_DOUBLE_EQ(c.BrushWidgetLineWidth(), 1.0);
    EXPECT_FLOAT_EQ(c.CameraWidgetColor().r, 0.0f);
    EXPECT_EQ(c.CachedTextureSize(), std::make_pair(1024, 1024));
    EXPECT_FLOAT_EQ(c.Smoothness(), 1.0f);
    EXPECT_FLOAT_EQ(c.PreserveShape(), 0.5f);
    EXPECT_EQ(c.Iterations(), 50);
    EXPECT_EQ(c.ExpandLoops(), 3);
    EXPECT_STREQ(c.VirtualDevice(), L"");
    EXPECT_TRUE(c.MonitorBorderInfoChanges());
    EXPECT_TRUE(c.BrushUseRings());
    EXPECT_EQ(c.BrushMaxRings(), 50);
    EXPECT_FLOAT_EQ(c.BrushMaxSize(), 1.0f);
    EXPECT_TRUE(c.WidgetEffects());
    EXPECT_FALSE(c.ForcedUseDx9UVUnwrap());
    c.VirtualDevice(L"Null");
    c.VirtualDevice(nullptr);
    EXPECT_STREQ(c.VirtualDevice(), L"");
}

TEST(ZvmMacResourceQuery, SizesComeFromDeviceOrMemoryTable)
{
    const std::string path = std::string(MW_BINARY_DIR) + "/tests/meminfo-fixture";
    {
        std::ofstream out(path);
        out << "MemTotal:       16000 kB\nMemFree:          100 kB\nMemAvailable:    9000 kB\n";
    }
    ZvmMacResourceQuery fromTable(-1, path);
    EXPECT_EQ(fromTable.TotalDeviceMemorySize(0), 16000u * 1024u);
    EXPECT_EQ(fromTable.AvailableDeviceMemorySize(0), 16000u * 1024u);
    EXPECT_EQ(fromTable.TotalDeviceMemorySize(1), 0u); // one renderer only
    EXPECT_EQ(fromTable.AvailableSysMemorySize(), 9000u * 1024u); // not MemFree
    ZvmMacResourceQuery fromDevice(2048, path);
    EXPECT_EQ(fromDevice.DeviceMemorySize(0), 2048u * 1024u);
    ZvmMacResourceQuery missing(-1, path + ".absent");
    EXPECT_EQ(missing.TotalDeviceMemorySize(0), 0u);
    EXPECT_EQ(missing.AvailableSysMemorySize(), 0u);
    EXPECT_GT(missing.TotalSysMemorySize(), 0u);
    std::remove(path.c_str());
}
