#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "common/ZVString.h"

using Quarvel::Dorimund::Common::ZVString;

TEST(ZVString, NullInputsAndAssignment)
{
    EXPECT_TRUE(ZVString(static_cast<char const*>(nullptr)).Empty());
    EXPECT_TRUE(ZVString(static_cast<wchar_t const*>(nullptr)).Empty());

    ZVString s(L"keep");
    s = static_cast<wchar_t const*>(nullptr);
    EXPECT_STREQ(L"keep", s.w_str());
    s = static_cast<char const*>(nullptr);
    EXPECT_TRUE(s.Empty());
}

TEST(ZVString, ComparisonAndConcatenation)
{
    ZVString a("a"), ab("ab"), b("b"), empty;
    EXPECT_TRUE(a < ab);
    EXPECT_TRUE(ab < b);
    EXPECT_FALSE(b < ab);
    EXPECT_TRUE(empty < a);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(ab == ZVString(L"ab"));
    EXPECT_FALSE(ab == a);

    ZVString joined = a + b;
    EXPECT_STREQ(L"ab", joined.w_str());
    EXPECT_STREQ(L"a", a.w_str());
    EXPECT_STREQ(L"b", b.w_str());
    joined += ab;
    EXPECT_EQ(4u, joined.Length());
    EXPECT_STREQ("abab", joined.c_str());
}

TEST(ZVString, CodeUnitOrderIsUnsigned)
{
    // U+00E9 sorts after ASCII 'z' by code value.
    EXPECT_TRUE(ZVString(L"z") < ZVString(L"\u00e9"));
}

// The tests run with LC_ALL=C: conversions must still be UTF-8.
TEST(ZVString, NonAsciiRoundTripInCLocale)
{
    std::setlocale(LC_ALL, "C");
    char const* utf8 = "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2\xB5m";
    ZVString s(utf8);
    ASSERT_EQ(11u, s.Length());
    EXPECT_EQ(static_cast<wchar_t>(0xE9), s.w_str()[3]);
    EXPECT_EQ(static_cast<wchar_t>(0x20AC), s.w_str()[5]);
    EXPECT_EQ(static_cast<wchar_t>(0x1F600), s.w_str()[7]);
    EXPECT_STREQ(utf8, s.c_str());

    ZVString wide(L"\u00B5m \u4e2d\u6587");
    EXPECT_STREQ("\xC2\xB5m \xE4\xB8\xAD\xE6\x96\x87", wide.c_str());
    // The process locale is left as it was.
    EXPECT_STREQ("C", std::setlocale(LC_ALL, nullptr));
}

TEST(ZVString, MalformedNarrowInputGivesEmpty)
{
    char const* bad[] = {
        "\xFF",             // not a lead byte
        "ab\xC3",           // truncated sequence
        "\xC0\xAF",         // overlong slash
        "\xED\xA0\x80",     // surrogate
        "\xF4\x90\x80\x80", // beyond U+10FFFF
        "\xE2\x28\xA1",     // bad continuation
    };
    for (char const* text : bad) {
        ZVString s(text);
        EXPECT_TRUE(s.Empty()) << "input byte " << int(static_cast<unsigned char>(text[0]));
    }
}

TEST(ZVString, UnrepresentableWideGivesEmptyNarrow)
{
    wchar_t text[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    ZVString s(text);
    EXPECT_EQ(2u, s.Length());
    EXPECT_STREQ("", s.c_str());
}

TEST(ZVString, NarrowCopyIsFreshAfterChangesAndCopies)
{
    ZVString s("abc");
    char const* first = s.c_str();
    EXPECT_STREQ("abc", first);
    ZVString copy(s);
    EXPECT_STREQ("abc", copy.c_str());
    s += ZVString("d");
    EXPECT_STREQ("abcd", s.c_str());
    EXPECT_STREQ("abc", copy.c_str());
}

TEST(ZVString, LongTextsConvertCompletelyAndEndInNul)
{
    // Longer than any fixed conversion buffer, and more than two bytes per
    // character in UTF-8.
    std::string narrow;
    for (int i = 0; i < 40000; ++i)
        narrow += "\xE2\x82\xAC";
    ZVString s(narrow.c_str());
    ASSERT_EQ(40000u, s.Length());
    char const* back = s.c_str();
    EXPECT_EQ(narrow.size(), std::strlen(back));
    EXPECT_EQ(narrow, std::string(back));
}
