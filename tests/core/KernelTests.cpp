#include "core/Kernel.h"
#include "core/LogSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Zenthor::Core;

namespace {

std::string folder()
{
    const std::string path = std::string(MW_BINARY_DIR) + "/core-kernel-test-" + std::to_string(::getpid());
    ::mkdir(path.c_str(), 0755);
    return path;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

struct FramesAndMemory : IProfilerSource {
    long long frames = 0;
    long long memory = 0;
    long long MemoryAllocated() override { return memory; }
    long long FramesRendered() override { return frames; }
};

} // namespace

// Each test runs in its own process, so each sees a fresh kernel.

TEST(Kernel, LogsToTheFileAtTheConfiguredLevel)
{
    Kernel* kernel = Kernel::Instance();
    EXPECT_EQ(kernel, Kernel::Instance());
    EXPECT_FALSE(kernel->Logger()->IsEnabledFor(ZvmLogFatal));
    kernel->Logger()->Log(ZvmLogFatal, L"dropped %d", 1);
    EXPECT_EQ(kernel->LogFilePath(), nullptr);
    EXPECT_STREQ(kernel->LogMessageFormat(), L"[%t] %-5p - %m%n");

    const std::string dir = folder();
    const std::string file = dir + "/app.log";
    std::remove(file.c_str());
    kernel->SetLogFilePath(wide(file).c_str());
    kernel->SetLogMessageFormat(L"");
    EXPECT_EQ(kernel->LogMessageFormat(), nullptr);
    EXPECT_EQ(kernel->SetTruncateLogFile(true), 0);
    EXPECT_TRUE(kernel->TruncateLogFile());
    EXPECT_EQ(kernel->Initialize(), 0);
    EXPECT_STREQ(kernel->CrashDumpOutputDirectory(), wide(dir).c_str());

    EXPECT_TRUE(kernel->Logger()->IsEnabledFor(ZvmLogInfo));
    EXPECT_FALSE(kernel->Logger()->IsEnabledFor(ZvmLogDebug));
    kernel->Logger()->Log(ZvmLogInfo, L"hello %ls %d \u00e9", L"world", 42);
    kernel->Logger()->Log(ZvmLogDebug, L"hidden");
    kernel->Logger()->Log(ZvmLogWarning, __FILE__, __LINE__, __FUNCTION__, L"with source %s", "narrow");
    kernel->Logger()->Log(ZvmLogError, nullptr);
    kernel->SetLogLevel(ZvmLogDebug);
    EXPECT_EQ(kernel->LogLevel(), ZvmLogDebug);
    kernel->Logger()->Log(ZvmLogDebug, L"now visible");

    const std::string text = readFile(file);
    EXPECT_NE(text.find("] INFO  - hello world 42 \xC3\xA9\n"), std::string::npos) << text;
    EXPECT_NE(text.find("] WARN  - with source narrow\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DEBUG - now visible"), std::string::npos) << text;
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_EQ(text.find("dropped"), std::string::npos);
}

TEST(Kernel, LongAndUnformattableMessages)
{
    Kernel* kernel = Kernel::Instance();
    const std::string file = folder() + "/long.log";
    std::remove(file.c_str());
    kernel->SetLogFilePath(wide(file).c_str());
    kernel->Initialize();

    const std::wstring longText(100000, L'z');
    kernel->Logger()->Log(ZvmLogInfo, L"<%ls>", longText.c_str());
    // An invalid narrow argument makes vswprintf fail whatever the buffer size.
    const auto start = std::chrono::steady_clock::now();
    kernel->Logger()->Log(ZvmLogInfo, L"bad %s", "\xff\xfe");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    const std::string text = readFile(file);
    EXPECT_NE(text.find("<" + std::string(100000, 'z') + ">"), std::string::npos);
    EXPECT_NE(text.find("could not be formatted"), std::string::npos);
}

TEST(Kernel, ReportsALogFileThatCannotBeOpened)
{
    Kernel* kernel = Kernel::Instance();
    const std::string file = folder() + "/missing-folder/app.log";
    kernel->SetLogFilePath(wide(file).c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(kernel->Initialize(), LogSystem::kLogFileUnavailable);
    kernel->Logger()->Log(ZvmLogInfo, L"console still works");
    std::fflush(stdout);
    std::cout.flush();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Cannot open the log file"), std::string::npos) << console;
    EXPECT_NE(console.find("INFO  - console still works"), std::string::npos) << console;
}

TEST(Kernel, TerminateLogsWaypointsAndStopsLogging)
{
    Kernel* kernel = Kernel::Instance();
    kernel->Terminate(); // harmless on a fresh kernel; resets one shared with other tests
    FramesAndMemory source;
    EXPECT_EQ(kernel->ProfilerWaypoint(L"before start"), 2);
    kernel->SetProfilerSource(&source);
    EXPECT_EQ(kernel->ProfilerSource(), &source);
    const std::string file = folder() + "/waypoints.log";
    std::remove(file.c_str());
    kernel->SetLogFilePath(wide(file).c_str());
    kernel->SetLogLevel(ZvmLogDebug);
    kernel->Initialize();
    source.frames = 5;
    source.memory = 3 * 1048576LL + 10;
    EXPECT_EQ(kernel->ProfilerWaypoint(L"LOAD %s"), 0);
    kernel->Terminate();
    EXPECT_EQ(kernel->ProfilerSource(), nullptr);
    EXPECT_FALSE(kernel->Logger()->IsEnabledFor(ZvmLogFatal));
    kernel->Logger()->Log(ZvmLogFatal, L"after terminate");

    const std::string text = readFile(file);
    EXPECT_NE(text.find("LOAD %s >>>> Frame count: 5 / Elapsed: 0.0"), std::string::npos) << text;
    EXPECT_NE(text.find("/ Memory: 3 MB / V: "), std::string::npos) << text;
    EXPECT_NE(text.find("END >>>> Frame count: 0 / Elapsed: "), std::string::npos) << text;
    EXPECT_EQ(text.find("after terminate"), std::string::npos);
    EXPECT_EQ(kernel->ProfilerWaypoint(L"late"), 2);
}
