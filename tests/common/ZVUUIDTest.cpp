#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "common/ZVUUID.h"

using Quarvel::Dorimund::Common::ZVString;
using Quarvel::Dorimund::Common::ZVUUID;

namespace {

std::string bytesOf(ZVUUID const& id)
{
    return std::string(reinterpret_cast<char const*>(id.data()), 16);
}

} // namespace

TEST(ZVUUID, RandomValuesAreVersion4)
{
    for (int i = 0; i < 200; ++i) {
        ZVUUID id;
        std::string text = id.getString();
        ASSERT_EQ(36u, text.size());
        EXPECT_EQ('4', text[14]);
        EXPECT_NE(std::string::npos, std::string("89ab").find(text[19])) << text;
        EXPECT_FALSE(id.isNil());
    }
}

TEST(ZVUUID, NilTextAndHash)
{
    ZVUUID nil = ZVUUID::nil();
    EXPECT_STREQ("00000000-0000-0000-0000-000000000000", nil.getString());
    EXPECT_TRUE(nil.isNil());
    EXPECT_EQ(static_cast<std::size_t>(0xf3b95195c79f012fULL), nil.hash_value());
    EXPECT_EQ(nil.hash_value(), ZVUUID()(nil));
    EXPECT_EQ(nil.hash_value(), std::hash<ZVUUID>()(nil));
    EXPECT_EQ(16u, ZVUUID::size());
}

TEST(ZVUUID, ParsesAcceptedForms)
{
    std::string const expected("\x01\x23\x45\x67\x89\xab\xcd\xef\x01\x23\x45\x67\x89\xab\xcd\xef", 16);
    char const* accepted[] = {
        "0123456789ABCDEF0123456789abcdef",
        "01234567-89ab-cdef-0123-456789abcdef",
        "{01234567-89ab-cdef-0123-456789abcdef}",
        "{0123456789abcdef0123456789abcdef}",
        "01234567-89ab-cdef-0123-456789abcdef and more",
    };
    for (char const* text : accepted) {
        ZVUUID id(text);
        EXPECT_EQ(expected, bytesOf(id)) << text;
        EXPECT_STREQ("01234567-89ab-cdef-0123-456789abcdef", id.getString()) << text;
    }
}

TEST(ZVUUID, RejectedFormsGiveNil)
{
    char const* rejected[] = {
        "",
        "0123456789abcdef0123456789abcde", // 31 digits
        "{01234567-89ab-cdef-0123-456789abcdef)",
        "{01234567-89ab-cdef-0123-456789abcdef",
        "01234567-89abcdef-0123-456789abcdef",
        "0123456789abcdefg123456789abcdef", // not a hex digit
    };
    for (char const* text : rejected)
        EXPECT_TRUE(ZVUUID(text).isNil()) << text;
}

TEST(ZVUUID, LegacyForm)
{
    ZVString legacy = ZVUUID::CreateLegacyString(ZVUUID::nil());
    EXPECT_STREQ(L"{00000000_0000_0000_0000_000000000000}", legacy.w_str());
    EXPECT_TRUE(ZVUUID::CreateFromLegacyString("{00000000_0000_0000_0000_000000000000}", 38).isNil());

    ZVUUID id;
    ZVString text = ZVUUID::CreateLegacyString(id);
    ASSERT_EQ(38u, text.Length());
    EXPECT_EQ(id, ZVUUID::CreateFromLegacyString(text.w_str(), text.Length()));
    std::string narrow = text.c_str();
    EXPECT_EQ(id, ZVUUID::CreateFromLegacyString(narrow.c_str(), static_cast<unsigned long>(narrow.size())));
    // Only the given length is read.
    EXPECT_TRUE(ZVUUID::CreateFromLegacyString(narrow.c_str(), 20).isNil());
    EXPECT_TRUE(ZVUUID::CreateFromLegacyString(static_cast<char const*>(nullptr), 0).isNil());
}

TEST(ZVUUID, OrderingIsUnsignedAndBytesRoundTrip)
{
    char low[16] = {0x7f};
    char high[16] = {static_cast<char>(0x80)};
    EXPECT_TRUE(ZVUUID(low, 16) < ZVUUID(high, 16));
    EXPECT_FALSE(ZVUUID(high, 16) < ZVUUID(low, 16));

    ZVUUID id;
    ZVUUID back(reinterpret_cast<char const*>(id.data()), ZVUUID::size());
    EXPECT_EQ(id, back);
    EXPECT_FALSE(id != back);
    EXPECT_EQ(id.hash_value(), back.hash_value());
}

TEST(ZVUUID, ByteConstructorCopiesAtMostSixteenBytes)
{
    // A length beyond 16 must not overrun the value.
    char source[64];
    for (int i = 0; i < 64; ++i)
        source[i] = static_cast<char>(i + 1);
    ZVUUID id(source, 64);
    EXPECT_EQ(std::string(source, 16), bytesOf(id));
    ZVUUID shorter(source, 4);
    EXPECT_EQ(std::string(source, 4) + std::string(12, '\0'), bytesOf(shorter));
}

TEST(ZVUUID, CopiesDoNotShareTheTextCache)
{
    ZVUUID id;
    std::string text = id.getString();
    ZVUUID copy(id);
    EXPECT_EQ(text, copy.getString());
    ZVUUID assigned = ZVUUID::nil();
    EXPECT_STREQ("00000000-0000-0000-0000-000000000000", assigned.getString());
    assigned = id;
    EXPECT_EQ(text, assigned.print());
    assigned = assigned;
    EXPECT_EQ(text, assigned.getString());
}

TEST(ZVUUID, UniqueWhenDrawnFromManyThreads)
{
    int const threads = 8;
    int const perThread = 12500;
    std::vector<std::vector<std::string>> drawn(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&drawn, t, perThread] {
            drawn[t].reserve(perThread);
            for (int i = 0; i < perThread; ++i)
                drawn[t].push_back(bytesOf(ZVUUID()));
        });
    }
    for (auto& worker : workers)
        worker.join();
    std::unordered_set<std::string> all;
    for (auto const& list : drawn)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(static_cast<std::size_t>(threads * perThread), all.size());
}
