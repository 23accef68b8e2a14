#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include "retopology/include/Interface.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/Progress.h"
#include "retopology/include/State.h"
#include "retopology/include/UtilTime.h"

using Retopo::Parameters;
using Retopo::Progress;

namespace {
std::string g_text;
int g_calls = 0;
void capture(const char* text) { g_text += text; ++g_calls; }
struct LogCapture {
    LogCapture() { g_text.clear(); g_calls = 0; RetopoLog::m_pLogCallback = capture; }
    ~LogCapture() { RetopoLog::m_pLogCallback = nullptr; }
};
} // namespace

TEST(RetopoParameters, DefaultsAndClampsThroughInterface)
{
    Parameters d;
    EXPECT_TRUE(d.bTessellate);
    EXPECT_FLOAT_EQ(d.fMinLengthRatio, 0.01f);
    EXPECT_EQ(d.nMaxIterations, 30);
    EXPECT_EQ(d.nNonLinearSolver, 1);
    EXPECT_EQ(d.nRefineMode, 4);
    EXPECT_EQ(d.fReservedFraction1, 0.333333f);
    EXPECT_NE(static_cast<double>(d.fReservedFraction1), 1.0 / 3.0);

    struct Case { const char* name; void (*set)(Parameters&); bool (*check)(const Parameters&); };
    const Case cases[] = {
        {"iters 500", [](Parameters& p) { p.nMaxIterations = 500; }, [](const Parameters& p) { return p.nMaxIterations == 200; }},
        {"iters -3", [](Parameters& p) { p.nMaxIterations = -3; }, [](const Parameters& p) { return p.nMaxIterations == 0; }},
        {"ratio 0.5", [](Parameters& p) { p.fReservedRatio = 0.5f; }, [](const Parameters& p) { return p.fReservedRatio == 0.1f; }},
        {"ratio 0", [](Parameters& p) { p.fReservedRatio = 0; }, [](const Parameters& p) { return p.fReservedRatio == 0.001f; }},
        {"solver 7", [](Parameters& p) { p.nLinearSolver = 7; }, [](const Parameters& p) { return p.nLinearSolver == 1; }},
        {"solver -2", [](Parameters& p) { p.nLinearSolver = -2; }, [](const Parameters& p) { return p.nLinearSolver == 0; }},
        {"order 6", [](Parameters& p) { p.nDirectionFieldOrder = 6; }, [](const Parameters& p) { return p.nDirectionFieldOrder == 4; }},
        {"refine 1.5", [](Parameters& p) { p.fRefineFactor = 1.5f; }, [](const Parameters& p) { return p.fRefineFactor == 1.0f; }},
        {"weight -1", [](Parameters& p) { p.fConstraintWeight = -1; }, [](const Parameters& p) { return p.fConstraintWeight == 0.0f; }},
        {"smoother 11", [](Parameters& p) { p.nSmootherCount = 11; }, [](const Parameters& p) { return p.nSmootherCount == 10; }},
        {"uv level 9", [](Parameters& p) { p.nSmoothUVLevel = 9; }, [](const Parameters& p) { return p.nSmoothUVLevel == 8; }},
    };
    for (const Case& c : cases) {
        Parameters p;
        c.set(p);
        const Parameters before = p;
        Retopo::Interface itf;
        itf.setParameters(p);
        EXPECT_TRUE(c.check(itf.state()->m_parameters)) << c.name;
        EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0) << c.name; // caller's record untouched
    }
}

TEST(RetopoProgress, WeightsAndPhaseReports)
{
    // The steps that report their own progress carry weight, or the bar stands still while they run.
    for (int phase : {10, 20, 27, 57, 59}) EXPECT_GT(Progress::phaseWeight(phase), 1.0f) << "phase " << phase;
    EXPECT_GT(Progress::phaseWeight(27), Progress::phaseWeight(26)) << "the wave solve is the longest step";
    EXPECT_FLOAT_EQ(Progress::phaseWeight(2), 0.0f);
    EXPECT_FLOAT_EQ(Progress::phaseWeight(70), 1.0f);
    const float total = Progress::totalWeightOfTable();
    EXPECT_NEAR(total, 55.6, 0.1);
    static std::vector<float> seen;
    seen.clear();
    Progress::s_instance.setCallback([](float f) { seen.push_back(f); return false; });
    Progress::s_instance.setPhase(0); // new run
    EXPECT_FALSE(Progress::s_instance.setPhase(1));
    Progress::s_instance.setPhase(61);
    Progress::s_instance.setPhase(3); // lower phase: a new run starts from 0
    Progress::s_instance.setCallback(nullptr);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_FLOAT_EQ(seen[1], 0.0f);
    EXPECT_NEAR(seen[2], (total - 1) / total, 1e-6);
    EXPECT_FLOAT_EQ(seen[3], 0.0f); // phases 0 to 2 weigh nothing
    EXPECT_FALSE(Progress::s_instance.setPhase(4));          // no callback: never cancels
}

TEST(RetopoLogging, CallbackFileLogAndErrors)
{
    {
        RetopoLog::m_pLogCallback = nullptr;
        RetopoLog::logInfo("dropped %d\n", 1); // no callback: nothing happens
        LogCapture c;
        RetopoLog::logInfo("value %d and 100%%", 5);
        EXPECT_EQ(g_calls, 1);
        EXPECT_EQ(g_text, "value 5 and 100%");
    }
    const std::string path = std::string(MW_BINARY_DIR) + "/retopo_file_log.txt";
    std::remove(path.c_str());
    log("before open\n");
    startLog(path.c_str());
    log("rate %d%%\n", 50);
    log("%s\n", "%d %s");
    endLog();
    log("after close\n");
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "rate 50%\n%d %s\n");
    std::remove(path.c_str());

    LogCapture c;
    RetopoError empty;
    empty.report();
    EXPECT_EQ(g_text, "Error: . in line -1, function , in file \n");
    RetopoError* e = RETOPO_ERROR()->logInfo("first ")->logInfo("second %d", 2);
    EXPECT_STREQ(e->message(), "first second 2");
    EXPECT_GT(e->line(), 0);
    std::string longText(600, 'x');
    e->logInfo("%s", longText.c_str());
    EXPECT_EQ(std::string(e->message()).size(), 255u); // bounded
    delete e;
    EXPECT_EQ(RetopoError::s_cancelled.line(), -1);

    Timer t;
    double elapsed = t.Time();
    EXPECT_GE(elapsed, 0.0);
    EXPECT_LT(elapsed, 0.5);
}
