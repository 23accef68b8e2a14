#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace ExchangeTest;
using namespace Zenthor;

namespace {
const char* kSquare =
    "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
    "0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n";
}

TEST(PlyLoader, LoadsThroughTheTopologyReader) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    Loaded loaded = Load(Write(root + "/square.ply", kSquare));
    ASSERT_TRUE(loaded.model);
    EXPECT_EQ(loaded.status, IO::InProgress);
    EXPECT_TRUE(loaded.model->groups.empty());  // the groups went to the stream
    ASSERT_FALSE(loaded.nodes.empty());
    EXPECT_TRUE(loaded.nodes.back()->lastInStream);
    EXPECT_EQ(loaded.faces(), 2u);
    for (const auto& node : loaded.nodes) EXPECT_EQ(node->mesh.normalsSize(), node->mesh.positionsSize());
}

TEST(PlyLoader, FailuresReportDamagedFile) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    std::string huge = kSquare;
    huge.replace(huge.find("element face 2"), 14, "element face 2000000000");
    struct Case {
        const char* name;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"missing file", root + "/none.ply"},
        {"count beyond the file", Write(root + "/huge.ply", huge)},
        {"empty", Write(root + "/empty.ply", "")},
        {"junk", Write(root + "/junk.ply", "ply\n\x01\x02\x03 nothing")},
    };
    for (const Case& c : cases) {
        Loaded loaded = Load(c.path);
        EXPECT_FALSE(loaded.model) << c.name;
        EXPECT_EQ(loaded.status, IO::Corrupted) << c.name;
    }
}
