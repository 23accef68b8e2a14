// The OFF record walker on cut and damaged text, each in a buffer of its own exact size: it
// ends in a failure or in whole records, never reading past the bytes it is given.
#include "topology/OffRecords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using namespace Zenthor::Topology;

namespace offrecords_test {

// Counts what it is given and checks each corner against the vertices given before.
class CountingSink : public PlyRecordSink {
public:
    void begin(const PlyRecordFields& fields, std::uint32_t vertices, std::uint32_t faces) override
    {
        fields_ = fields;
        reservedVertices = vertices;
        reservedFaces = faces;
    }
    void vertex(const PlyVertexValues&) override { ++vertices; }
    void face(const std::vector<std::uint32_t>& corners) override
    {
        ++faces;
        for (std::uint32_t c : corners) cornersInRange = cornersInRange && c < vertices;
    }

    PlyRecordFields fields_;
    std::uint32_t reservedVertices = 0, reservedFaces = 0;
    std::size_t vertices = 0, faces = 0;
    bool cornersInRange = true;
};

struct Walked {
    bool read = false;
    std::string failure;
    CountingSink sink;
};

Walked walk(const std::string& text)
{
    Walked out;
    std::unique_ptr<char[]> bytes(new char[text.size() ? text.size() : 1]);
    std::memcpy(bytes.get(), text.data(), text.size());
    out.read = walkOffRecords(bytes.get(), text.size(), out.sink, &out.failure);
    return out;
}

const char* const kSound[] = {
    "STCNOFF\n4 2 0\n0 0 0 0 0 1 255 0 0 0.25 0.5\n1 0 0 0 0 1 0 255 0 128 1 0\n1 1 0 0 0 1 0.5 0.5 0.25 1 1\n"
    "0 1 0 0 0 1 9 0 1\n3 0 1 2\n3 0 2 3\n",
    "OFF\n# comment\n5 2 0\n0 0 0\n1 0 0 # a vertex\n1 1 0\n0 1 0\n2 2 2\n4 0 1 2 3 255 0 0\n3 1 4 2\n",
    "COFF\r\n3 1 0\r\n0 0 0 0.1 0.2 0.3 1.0\r\n1 0 0 1 2 3 4\r\n1 1 0 1 2\r\n3 0 1 2 1 1 1\r\n",
};

} // namespace offrecords_test

using namespace offrecords_test;

TEST(OffRecords, SoundFilesGiveEveryRecord)
{
    const std::size_t expected[][2] = {{4, 2}, {5, 2}, {3, 1}};
    for (std::size_t i = 0; i < std::size(kSound); ++i) {
        const Walked whole = walk(kSound[i]);
        ASSERT_TRUE(whole.read) << i << ": " << whole.failure;
        EXPECT_EQ(whole.sink.vertices, expected[i][0]) << i;
        EXPECT_EQ(whole.sink.faces, expected[i][1]) << i;
        EXPECT_TRUE(whole.sink.cornersInRange) << i;
    }
    const OffHead head = readOffHead(kSound[0], std::strlen(kSound[0]));
    EXPECT_TRUE(head.valid && head.texcoords && head.colours && head.normals && !head.binary);
    EXPECT_TRUE(readOffHead("OFF BINARY\n", 11).binary);
    EXPECT_FALSE(readOffHead("nOFF\n", 5).valid);
    EXPECT_FALSE(readOffHead("OF", 2).valid);
}

// Every prefix ends in a failure, or (cut only in the last line's white space or comment) in
// every record.
TEST(OffRecords, EveryCutEndsInFailureOrWholeRecords)
{
    for (const char* sound : kSound) {
        const std::string text = sound;
        const Walked whole = walk(text);
        for (std::size_t length = 0; length < text.size(); ++length) {
            const Walked cut = walk(text.substr(0, length));
            if (cut.read) {
                EXPECT_EQ(cut.sink.vertices, whole.sink.vertices) << length;
                EXPECT_EQ(cut.sink.faces, whole.sink.faces) << length;
            } else {
                EXPECT_FALSE(cut.failure.empty()) << length;
            }
            EXPECT_TRUE(cut.sink.cornersInRange) << length;
        }
    }
}

// Each byte of the text changed to each of the replacements: a failure with its reason, or
// records whose corners name vertices given, with counts reserved within what the bytes hold.
void ChangeEachByte(const std::string& text, std::initializer_list<char> replacements)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (char c : replacements) {
            std::string changed = text;
            changed[at] = c;
            const Walked w = walk(changed);
            EXPECT_TRUE(w.sink.cornersInRange) << at << " " << int(c);
            EXPECT_LE(w.sink.reservedVertices, changed.size()) << at << " " << int(c);
            EXPECT_LE(w.sink.reservedFaces, changed.size()) << at << " " << int(c);
            if (!w.read) EXPECT_FALSE(w.failure.empty()) << at << " " << int(c);
        }
    }
}

// A byte changed anywhere gives a failure or records whose corners name vertices given, and the
// counts reserved never exceed what the bytes can hold.
TEST(OffRecords, ChangedBytesNeverReachBeyondTheRecords)
{
    for (const char* sound : kSound)
        ChangeEachByte(sound, {'#', '-', '9', ' ', '\n', '.', 'e', '\0', 'x', '+'});
}

// Binary records: every prefix and every byte changed end in a failure or in whole records
// whose corners name vertices given, and counts reserved stay within what the bytes hold.
TEST(OffRecords, BinaryCutsAndChangedBytesNeverReachBeyondTheRecords)
{
    std::string text = "CNOFF BINARY\n";
    auto put = [&text](std::uint32_t word) { text.append(reinterpret_cast<const char*>(&word), 4); };
    auto putFloat = [&put](float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        put(bits);
    };
    put(4);
    put(2);
    put(0);
    const float points[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& p : points) {
        for (float c : p) putFloat(c);
        for (float c : {0.0f, 0.0f, 1.0f}) putFloat(c);
        for (std::uint32_t c : {255u, 7u, 300u}) put(c);
    }
    for (std::uint32_t c : {3u, 0u, 1u, 2u, 4u, 0u, 1u, 2u, 3u}) put(c);
    const Walked whole = walk(text);
    ASSERT_TRUE(whole.read) << whole.failure;
    EXPECT_EQ(whole.sink.vertices, 4u);
    EXPECT_EQ(whole.sink.faces, 2u);
    for (std::size_t length = 0; length < text.size(); ++length) {
        const Walked cut = walk(text.substr(0, length));
        EXPECT_FALSE(cut.read) << length;
        EXPECT_FALSE(cut.failure.empty()) << length;
    }
    ChangeEachByte(text, {'\0', '\xff', '\x09', '\x80'});
}
