// The decimater's collapse choice for the half-edge mesh is an explicit specialisation in
// topology/ZvmDecimater.h: a unit that reaches OpenMesh's DecimaterT.hh without it would link a
// second, different copy of the same functions without any error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(DecimaterInclude, EveryDecimatingUnitSeesTheSharedCollapseChoice)
{
    const fs::path root(SOURCE_ROOT);
    const fs::path shared = root / "src" / "topology" / "ZvmDecimater.h";
    ASSERT_TRUE(fs::exists(shared));
    std::vector<std::string> offenders;
    int users = 0;
    for (const char* folder : {"src", "platform", "tests", "bench"}) {
        if (!fs::exists(root / folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".hh"))
                continue;
            if (fs::equivalent(entry.path(), shared))
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string body = text.str();
            const bool includesLibrary = body.find("Decimater/DecimaterT.hh") != std::string::npos;
            const bool instantiates = body.find("DecimaterT<") != std::string::npos;
            const bool includesShared = body.find("\"topology/ZvmDecimater.h\"") != std::string::npos;
            if (instantiates)
                ++users;
            if ((includesLibrary || instantiates) && !includesShared && entry.path().filename() != fs::path(__FILE__).filename())
                offenders.push_back(fs::relative(entry.path(), root).string());
        }
    }
    EXPECT_GE(users, 3) << "the converter, its octree and the editor's decimation are expected to decimate";
    EXPECT_TRUE(offenders.empty()) << "reach DecimaterT without topology/ZvmDecimater.h: " << ::testing::PrintToString(offenders);
}
