#include "objects/ZvmFileVersion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

using namespace Zenthor::Objects;

namespace {

template <typename T>
std::string raw(T v)
{
    std::string s(sizeof(T), '\0');
    std::memcpy(&s[0], &v, sizeof(T));
    return s;
}

// A node header record after its magic, from the lod fraction on.
std::string headerTail(const std::u16string& name, const std::string& cell)
{
    std::string s = raw(1.0f) + raw<std::int32_t>(1);
    for (std::int32_t count : {10, 10, 0, 30, 0, 0, 0, 0})
        s += raw(count);
    for (double b : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0})
        s += raw(b);
    s += raw<std::uint16_t>(std::uint16_t(name.size()));
    for (char16_t c : name)
        s += raw<std::uint16_t>(c);
    return s + cell;
}

} // namespace

TEST(ZvmFileVersion, ParsingAndRange)
{
    struct Case { const char* text; int major, minor; };
    const Case cases[] = {
        {"1.2", 1, 2}, {"0.6", 0, 6}, {"1.10", 1, 10},
        // Without exactly one "." the text is the current version; each part keeps its low 8 bits.
        {"1.2.3", 1, 6}, {"12", 1, 6}, {"", 1, 6}, {"a.b", 0, 0}, {"1.300", 1, 44}, {"1.", 1, 0},
        {"-1.2", 255, 2}, {" 2.7x", 2, 7}, {"99999999999999999999.1", 255, 1},
    };
    for (const Case& c : cases) {
        const ZvmFileVersion v{std::string(c.text)};
        EXPECT_EQ(int(v.major), c.major) << c.text;
        EXPECT_EQ(int(v.minor), c.minor) << c.text;
    }
    EXPECT_TRUE(ZvmFileVersion(std::string("12")).IsCurrentVersion());
    EXPECT_TRUE(ZvmFileVersion(std::string("a.b")).IsOlderVersionThanSupported());
    EXPECT_TRUE(ZvmFileVersion(std::string("0.5")).IsOlderVersionThanSupported());
    EXPECT_TRUE(ZvmFileVersion(std::string("1.7")).IsNewerVersionThanSupported());
    EXPECT_TRUE(ZvmFileVersion(std::string("0.6")).IsSupportedVersion());
    EXPECT_TRUE(ZvmFileVersion(std::string("1.6")).IsSupportedVersion());
    EXPECT_FALSE(ZvmFileVersion(std::string("1.5")).IsCurrentVersion());
    EXPECT_TRUE(ZvmFileVersion().IsCurrentVersion());
    EXPECT_TRUE(ZvmFileVersion(std::string("1.10")) > ZvmFileVersion(std::string("1.6")));
    EXPECT_TRUE(ZvmFileVersion(std::string("2.0")) > ZvmFileVersion(std::string("1.10")));
    EXPECT_EQ(ZvmFileVersion().ToString(), "1.6");
    EXPECT_EQ(DELIMITERS.size(), 6u);
    EXPECT_EQ(SEPARATORS, L"\\/");
}

TEST(ZvmMeshHeader, ReadsCurrentAndOldRecords)
{
    const ZVUUID id;
    const std::string cell = raw<std::int32_t>(2) + "\3\1";
    std::istringstream current("^HSEMMVZ" + std::string("\1.\6") +
                               std::string(reinterpret_cast<const char*>(id.data()), 16) + headerTail(u"node", cell));
    ZvmMeshHeader header;
    current >> header;
    ASSERT_FALSE(current.fail());
    EXPECT_TRUE(header.id == id);
    EXPECT_EQ(header.lodLevel, 15);
    EXPECT_EQ(header.indexType, 1);
    EXPECT_EQ(header.indexCount, 30);
    EXPECT_EQ(header.bounds.maxZ(), 5.0);
    EXPECT_EQ(header.name, L"node");
    EXPECT_EQ((long long)header.cell, 31);

    // Version 0.7 stored as a float, UUID as text, lod fraction 0.5.
    std::string tail = headerTail(u"", raw<std::int32_t>(0));
    const float half = 0.5f;
    std::memcpy(&tail[0], &half, 4);
    std::istringstream old("^HSEMMVZ" + raw(0.7f) + "01234567-89ab-cdef-0123-456789ABCDEF" + tail);
    ZvmMeshHeader oldHeader;
    old >> oldHeader;
    ASSERT_FALSE(old.fail());
    EXPECT_STREQ(oldHeader.id.getString(), "01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ(oldHeader.lodLevel, 9);
}

TEST(ZvmMeshHeader, WrongMagicAndHostileLengths)
{
    std::istringstream wrong("^HSEMMVX" + std::string(40, '\0'));
    ZvmMeshHeader header;
    wrong >> header;
    EXPECT_EQ(wrong.tellg(), 0);
    EXPECT_NE(std::memcmp(&header.magic, ZvmMeshHeader::kMagic, 8), 0);

    const ZVUUID id;
    const std::string uuid(reinterpret_cast<const char*>(id.data()), 16);
    std::string longName = headerTail(u"ab", raw<std::int32_t>(0));
    // Claim a 65535-unit name with two units present.
    const size_t lengthAt = longName.size() - 4 - 4 - 2;
    longName[lengthAt] = '\xFF';
    longName[lengthAt + 1] = '\xFF';
    std::istringstream hostileName("^HSEMMVZ\1.\6" + uuid + longName);
    hostileName >> header;
    EXPECT_TRUE(hostileName.fail());

    std::istringstream hostileCell("^HSEMMVZ\1.\6" + uuid + headerTail(u"n", raw<std::int32_t>(-7)));
    ZvmMeshHeader other;
    hostileCell >> other;
    EXPECT_TRUE(hostileCell.fail());
    EXPECT_EQ(other.cell.size(), 0u);

    std::istringstream badText("^HSEMMVZ" + raw(0.7f) + "01234567+89ab-cdef-0123-456789abcdef" + headerTail(u"", ""));
    badText >> other;
    EXPECT_TRUE(badText.fail());
}

TEST(ZvmMeshHeader, CorruptedHeadersNeverReadOutOfBounds)
{
    const ZVUUID id;
    const std::string valid = "^HSEMMVZ\1.\6" + std::string(reinterpret_cast<const char*>(id.data()), 16) +
                              headerTail(u"corrupt me", raw<std::int32_t>(3) + "\1\2\3");
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = valid;
        for (int f = 0; f < 4; ++f)
            bytes[8 + random() % (bytes.size() - 8)] = char(random() % 256);
        if (round % 2 == 0)
            bytes.resize(8 + random() % (bytes.size() - 8));
        std::istringstream in(bytes);
        ZvmMeshHeader header;
        in >> header;
        EXPECT_LE(header.name.size(), bytes.size());
        EXPECT_LE(header.cell.size(), OctreeCellAdress::kMaxStreamDepth);
    }
}

// Float versions and level fractions of any value, a NaN, infinite or huge one included, give
// a defined header: a float of no whole int is version 0.0 (the text identifier follows), and
// a fraction of no level is read as the full level's 1.
TEST(ZvmMeshHeader, AnyFloatVersionOrFractionGivesADefinedHeader)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::string textId = "01234567-89ab-cdef-0123-456789abcdef";
    struct Case {
        float version;
        float fraction;
        unsigned short level;
    };
    const Case cases[] = {
        {0.7f, 1.0f, 15},     {0.7f, 0.5f, 9},      {0.7f, -0.1f, 1},    {0.7f, 5000.0f, 65002},
        {0.7f, 5041.0f, 65535}, {0.7f, 6000.0f, 15}, {0.7f, -0.3f, 15},  {0.7f, 1e30f, 15},
        {0.7f, -1e30f, 15},   {0.7f, inf, 15},      {0.7f, -inf, 15},    {0.7f, nan, 15},
        {1e30f, 0.5f, 9},     {-1e30f, 0.5f, 9},    {3e9f, 0.5f, 9},     {inf, 0.5f, 9},
        {-inf, 0.5f, 9},      {nan, 0.5f, 9},
    };
    for (const Case& c : cases) {
        std::string tail = headerTail(u"n", raw<std::int32_t>(0));
        std::memcpy(&tail[0], &c.fraction, 4);
        std::istringstream in("^HSEMMVZ" + raw(c.version) + textId + tail);
        ZvmMeshHeader header;
        in >> header;
        const std::string what = std::to_string(c.version) + " " + std::to_string(c.fraction);
        EXPECT_FALSE(in.fail()) << what;
        EXPECT_STREQ(header.id.getString(), textId.c_str()) << what;
        EXPECT_EQ(header.lodLevel, c.level) << what;
        EXPECT_EQ(header.name, L"n") << what;
    }
}
