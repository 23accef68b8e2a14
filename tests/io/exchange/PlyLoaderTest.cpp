#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>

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

namespace {

// The square's header and body in a PLY format, its face element counting `declared` faces
// with `written` of them in the body (the two triangles in turn); `after` follows the face
// element in the header, `tail` the body.
std::string Square(const std::string& format, int declared, int written, const std::string& after = std::string(),
                   const std::string& tail = std::string()) {
    std::string bytes = "ply\nformat " + format +
                        " 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                        "element face " + std::to_string(declared) + "\nproperty list uchar int vertex_indices\n" +
                        after + "end_header\n";
    const float points[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const int faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    const bool big = format == "binary_big_endian";
    const auto put = [&](const void* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) bytes += static_cast<const char*>(data)[big ? size - 1 - i : i];
    };
    for (const auto& p : points) {
        if (format == "ascii")
            bytes += std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\n";
        else
            for (float x : p) put(&x, sizeof x);
    }
    for (int f = 0; f < written; ++f) {
        const int* c = faces[f % 2];
        if (format == "ascii") {
            bytes += "3 " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
        } else {
            bytes += char(3);
            for (int k = 0; k < 3; ++k) put(c + k, sizeof(int));
        }
    }
    return bytes + tail;
}

}  // namespace

// Faces after those the header counts, and elements after the first face element, are not
// read: each is named, in every encoding, and the faces counted are read.
TEST(PlyLoader, WhatFollowsTheCountedFacesIsNamed) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t faces;
        const char* loss;  // after "<path>: ", or empty
    };
    std::vector<Case> cases;
    for (const std::string format : {"ascii", "binary_little_endian", "binary_big_endian"}) {
        cases.push_back({"72 faces under a count of 10", Square(format, 10, 72), 10,
                         "the PLY holds 62 faces more than the 10 its header counts; they are left out"});
        cases.push_back({"as many faces as counted", Square(format, 2, 2), 2, ""});
        cases.push_back({"a second face element", Square(format, 1, 2, "element face 1\nproperty list uchar int vertex_indices\n"),
                         1, "the PLY element 'face' (1 record) after the first face element is not read"});
    }
    // Bytes that are no whole face with three corners in the file are no face.
    cases.push_back({"a line break after the faces", Square("ascii", 2, 2, "", "\n\n"), 2, ""});
    cases.push_back({"a face naming no vertex", Square("ascii", 2, 2, "", "3 0 1 9\n"), 2, ""});
    cases.push_back({"a few bytes after the faces", Square("binary_little_endian", 2, 2, "", std::string("\x03\0\0", 3)), 2, ""});
    for (const Case& c : cases) {
        const std::string path = Write(root + "/case.ply", c.bytes);
        Loaded loaded = Load(path);
        ASSERT_TRUE(loaded.model) << c.name << ": " << loaded.failure;
        EXPECT_EQ(loaded.faces(), c.faces) << c.name;
        if (*c.loss) {
            ASSERT_EQ(loaded.losses.size(), 1u) << c.name;
            EXPECT_EQ(loaded.losses[0], path + ": " + c.loss) << c.name;
        } else {
            EXPECT_TRUE(loaded.losses.empty()) << c.name << ": " << loaded.losses[0];
        }
    }
}
