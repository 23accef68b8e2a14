#include "core/Profiler.h"
#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

using namespace Zenthor::Core;

namespace {

struct Source : IProfilerSource {
    long long frames = 0;
    long long memory = 0;
    long long MemoryAllocated() override { return memory; }
    long long FramesRendered() override { return frames; }
};

std::wstring reportPath(const char* name)
{
    const std::string path = std::string(MW_BINARY_DIR) + "/" + name + "-" + std::to_string(::getpid()) + ".xml";
    return std::wstring(path.begin(), path.end());
}

std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

} // namespace

TEST(Profiler, WaypointsMeasureFromThePreviousReading)
{
    Profiler profiler;
    Source source;
    profiler.SetProfilerSource(&source);
    profiler.Initialize();
    EXPECT_EQ(profiler.Waypoint(L"stopped"), Profiler::kStopped);
    source.frames = 10;
    source.memory = 1000;
    profiler.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    source.frames = 25;
    source.memory = 400; // memory shrank
    EXPECT_EQ(profiler.Waypoint(L"first"), 0);
    const auto waypoints = profiler.Waypoints();
    ASSERT_EQ(waypoints.size(), 1u);
    EXPECT_GE(waypoints[0].elapsed, 60);
    EXPECT_LT(waypoints[0].elapsed, 2000);
    EXPECT_EQ(waypoints[0].frames, 15);
    EXPECT_EQ(waypoints[0].memory, -600);
}

TEST(Profiler, StoppingAndChangingTheSource)
{
    Profiler profiler;
    profiler.Initialize();
    EXPECT_EQ(profiler.Stop(L"named"), Profiler::kStopped);
    EXPECT_TRUE(profiler.Waypoints().empty());
    EXPECT_FALSE(profiler.IsRunning());

    Source source;
    profiler.SetProfilerSource(&source);
    profiler.Start();
    profiler.SetProfilerSource(&source); // same source: no END
    EXPECT_TRUE(profiler.Waypoints().empty());
    EXPECT_TRUE(profiler.IsRunning());
    profiler.Terminate();
    ASSERT_EQ(profiler.Waypoints().size(), 1u);
    EXPECT_EQ(profiler.Waypoints()[0].name, L"END");
    profiler.Terminate();
    EXPECT_EQ(profiler.Waypoints().size(), 1u);

    profiler.Start();
    Source other;
    profiler.SetProfilerSource(&other);
    EXPECT_FALSE(profiler.IsRunning());
    EXPECT_EQ(profiler.Waypoints().size(), 2u);
    profiler.Start();
    EXPECT_EQ(profiler.Stop(L"done"), 0);
    EXPECT_EQ(profiler.Waypoints().back().name, L"done");
    EXPECT_FALSE(profiler.IsRunning());
}

TEST(Profiler, XmlReport)
{
    Profiler profiler;
    profiler.Initialize();
    const std::wstring empty = reportPath("profiler-empty");
    ASSERT_EQ(profiler.SaveWaypointsToXml(empty), 0);
    tinyxml2::XMLDocument emptyDoc;
    ASSERT_EQ(emptyDoc.LoadFile(narrow(empty).c_str()), tinyxml2::XML_SUCCESS);
    ASSERT_NE(emptyDoc.FirstChildElement("Profiler"), nullptr);
    EXPECT_NE(emptyDoc.FirstChildElement("Profiler")->FirstChildElement("Waypoints"), nullptr);

    Source source;
    profiler.SetProfilerSource(&source);
    profiler.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    source.frames = 3;
    source.memory = -2048;
    profiler.Waypoint(L"BUILD <ROI> & \u00e9");
    const std::wstring path = reportPath("profiler-report");
    ASSERT_EQ(profiler.SaveWaypointsToXml(path), 0);

    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(narrow(path).c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* waypoint = doc.FirstChildElement("Profiler")->FirstChildElement("Waypoints")->FirstChildElement("Waypoint");
    ASSERT_NE(waypoint, nullptr);
    EXPECT_STREQ(waypoint->Attribute("name"), "BUILD <ROI> & \xC3\xA9");
    EXPECT_EQ(waypoint->IntAttribute("frames"), 3);
    EXPECT_EQ(waypoint->IntAttribute("memory"), -2048);
    const double elapsed = waypoint->DoubleAttribute("elapsed");
    EXPECT_GE(elapsed, 0.02);
    EXPECT_LT(elapsed, 2.0);

    if (TestTools::haveProgram("xmllint"))
        EXPECT_EQ(TestTools::run({"xmllint", "--noout", narrow(path)}), 0);
    else
        mwtest::NoteMissingJudge("xmllint");

    EXPECT_EQ(profiler.SaveWaypointsToXml(L"/nonexistent-folder/report.xml"), 1);
}
