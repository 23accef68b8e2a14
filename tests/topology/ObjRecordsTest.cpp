// The OBJ record walker on cut and damaged text, each in a buffer of its own exact size: it
// ends in a failure or in faces whose corners name records it gave, never reading past the
// bytes it is given.
#include "topology/ObjRecords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Zenthor::Topology;

namespace objrecords_test {

class CheckingSink : public ObjRecordSink {
public:
    void vertex(const float (&)[3], const float*) override { ++vertices; }
    void texcoord(const float (&)[2]) override { ++texcoords; }
    void normal(const float (&)[3]) override { ++normals; }
    void colour(const float (&)[3]) override {}
    void face(const std::vector<ObjCorner>& corners) override
    {
        ++faces;
        for (const ObjCorner& c : corners)
            inRange = inRange && c.vertex < vertices && c.texcoord < std::int64_t(texcoords) &&
                      c.normal < std::int64_t(normals) && c.texcoord >= -1 && c.normal >= -1;
    }
    std::size_t vertices = 0, texcoords = 0, normals = 0, faces = 0;
    bool inRange = true;
};

struct ObjWalked {
    bool read = false;
    std::string failure;
    CheckingSink sink;
};

ObjWalked walkObj(const std::string& text)
{
    ObjWalked out;
    std::unique_ptr<char[]> bytes(new char[text.size() ? text.size() : 1]);
    std::memcpy(bytes.get(), text.data(), text.size());
    out.read = walkObjRecords(bytes.get(), text.size(), out.sink, &out.failure);
    return out;
}

const char* const kSoundObj =
    "# test\nmtllib a.mtl\nv 0 0 0 1 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1 0\nvn 0 0 1\n"
    "usemtl a\nf 1/1/1 2/2/1 3/1/1\nf -4//-1 -2//1 -1//1 # last\nf 1/2 3/1 4/2\r\n";

} // namespace objrecords_test

using namespace objrecords_test;

TEST(ObjRecords, SoundFileGivesEveryRecord)
{
    const ObjWalked whole = walkObj(kSoundObj);
    ASSERT_TRUE(whole.read) << whole.failure;
    EXPECT_EQ(whole.sink.vertices, 4u);
    EXPECT_EQ(whole.sink.texcoords, 2u);
    EXPECT_EQ(whole.sink.normals, 1u);
    EXPECT_EQ(whole.sink.faces, 3u);
    EXPECT_TRUE(whole.sink.inRange);
}

// Every prefix and every byte changed end in a failure or in corners that name records given.
TEST(ObjRecords, CutsAndChangedBytesNeverReachBeyondTheRecords)
{
    const std::string text = kSoundObj;
    for (std::size_t length = 0; length < text.size(); ++length) {
        const ObjWalked cut = walkObj(text.substr(0, length));
        EXPECT_TRUE(cut.sink.inRange) << length;
        if (!cut.read) EXPECT_FALSE(cut.failure.empty()) << length;
    }
    const char replacements[] = {'#', '-', '9', ' ', '\n', '/', 'e', '\0', 'x', '0'};
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (char c : replacements) {
            std::string changed = text;
            changed[at] = c;
            const ObjWalked w = walkObj(changed);
            EXPECT_TRUE(w.sink.inRange) << at << " " << int(c);
            if (!w.read) EXPECT_FALSE(w.failure.empty()) << at << " " << int(c);
        }
    }
}
