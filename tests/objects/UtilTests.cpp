#include "objects/FileUtil.h"
#include "objects/Util.h"
#include "objects/ZvmFileVersion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <fstream>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Zenthor::Objects;

TEST(FileUtil, PathParts)
{
    EXPECT_EQ(FileUtil::GetFileExtension(L"a/b.tar.gz"), L"gz");
    EXPECT_EQ(FileUtil::GetFileExtension(L"a/b"), L"");
    EXPECT_EQ(FileUtil::GetFileNameWithoutExtension(L"a/b.tar.gz"), L"a/b.tar");
    EXPECT_EQ(FileUtil::GetDirectoryPathFromFilePath(L"/logs/app.log"), L"/logs");
    EXPECT_EQ(FileUtil::GetFileNameFromFilePath(L"/logs/app.log"), L"app.log");
    EXPECT_EQ(FileUtil::Combine(L"a", L"b.obj"), L"a/b.obj");
    EXPECT_EQ(FileUtil::Combine(std::string("a/"), std::string("b.obj")), "a/b.obj");

    std::string path = "a/b/model.obj";
    EXPECT_EQ(FileUtil::AppendToFileName(path, "-50"), "a/b/model-50.obj");
    std::string bare = "model";
    EXPECT_EQ(FileUtil::AppendToFileName(bare, "_low"), "model_low");
    std::string replaced = "a/model.obj";
    EXPECT_EQ(FileUtil::ReplaceExtension(replaced, "stl"), "a/model.stl");
    EXPECT_EQ(FileUtil::ReplaceExtension(replaced, ".ply"), "a/model.ply");
    EXPECT_EQ(FileUtil::ReplaceExtension(replaced, ""), "a/model");
}

TEST(FileUtil, FileTestsUseTheWholeUtf8Path)
{
    const std::string folder = std::string(MW_BINARY_DIR) + "/objects-util-test";
    std::remove((folder + "/\xC4\x80.txt").c_str());
    ::mkdir(folder.c_str(), 0755);
    // U+0100 narrows to the byte 0x00 if only low 8 bits are kept.
    const std::wstring wide = Util::ConvertToWchar(folder) + L"/\u0100.txt";
    EXPECT_FALSE(FileUtil::FileExists(wide));
    EXPECT_TRUE(FileUtil::FileIsWritable(wide));
    EXPECT_FALSE(FileUtil::FileIsReadable(wide));
    { std::ofstream(folder + "/\xC4\x80.txt") << "x"; }
    EXPECT_TRUE(FileUtil::FileExists(wide));
    EXPECT_TRUE(FileUtil::FileIsReadable(wide));
    EXPECT_TRUE(FileUtil::FileIsWritable(wide));
    EXPECT_FALSE(FileUtil::FileExists(L""));

    // A pipe without a writer is answered at once, never waited on.
    const std::string pipe = folder + "/pipe.obj";
    std::remove(pipe.c_str());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::wstring widePipe = Util::ConvertToWchar(pipe);
    auto answer = std::async(std::launch::async, [&] {
        return std::make_pair(FileUtil::FileIsReadable(widePipe), FileUtil::FileIsWritable(widePipe));
    });
    const bool prompt = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // Let a waiting open go on, so that the test ends either way.
        const int writer = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    EXPECT_TRUE(prompt) << "the pipe's open waited for a writer";
    EXPECT_EQ(answer.get(), std::make_pair(true, true));
    std::remove(pipe.c_str());
}

// File names are bytes: a name that is not UTF-8 goes to wide characters and back unchanged,
// through the path helpers too, and names the file it named.
TEST(FileUtil, PathsThatAreNotUtf8KeepTheirBytes)
{
    const std::string names[] = {
        "caf\xe9.obj",         // a Latin-1 byte
        "\xc3\xa9t\xe9",        // valid UTF-8 beside an invalid byte
        "a\xc0\xaf.obj",       // an overlong slash
        "s\xed\xb3\xa9.ply",    // a surrogate encoded in UTF-8
        "cut\xe2\x82",          // a sequence cut short
        "\xf4\x90\x80\x80.stl", // past U+10FFFF
        "\xff\xfe",
    };
    for (const std::string& name : names) {
        const std::wstring wide = Util::PathToWide("dir/" + name);
        EXPECT_EQ(Util::PathFromWide(wide), "dir/" + name);
        EXPECT_EQ(Util::PathFromWide(FileUtil::GetFileNameFromFilePath(wide)), name);
        EXPECT_EQ(FileUtil::GetDirectoryPathFromFilePath(wide), L"dir");
    }
    // Valid UTF-8 converts as text.
    EXPECT_EQ(Util::PathToWide("\xc3\xa9\xf0\x9f\x99\x82"), L"\u00e9\U0001F642");
    EXPECT_EQ(Util::PathFromWide(L"\u00e9\U0001F642"), "\xc3\xa9\xf0\x9f\x99\x82");

    const std::string folder = std::string(MW_BINARY_DIR) + "/objects-util-test";
    ::mkdir(folder.c_str(), 0755);
    const std::string file = folder + "/caf\xe9.txt";
    std::remove(file.c_str());
    const std::wstring wide = Util::PathToWide(file);
    EXPECT_FALSE(FileUtil::FileExists(wide));
    { std::ofstream(file) << "x"; }
    EXPECT_TRUE(FileUtil::FileExists(wide));
    EXPECT_TRUE(FileUtil::FileIsReadable(wide));
    std::remove(file.c_str());
}

TEST(Util, TrimSplitAndCount)
{
    std::string text = "  x y \t";
    Util::TrimString(text, DELIMITERS);
    EXPECT_EQ(text, "x y");
    std::string blank = " \t\n";
    Util::TrimString(blank, DELIMITERS);
    EXPECT_EQ(blank, "");

    std::string words = "  alpha beta";
    EXPECT_EQ(Util::ReadWord(words, " "), "alpha");
    EXPECT_EQ(words, "beta");
    EXPECT_EQ(Util::ReadWord(words, " "), "beta");
    EXPECT_EQ(words, "");
    EXPECT_EQ(Util::ReadWord(words, " "), "");

    char buffer[] = "  first second";
    char word[32];
    char* rest = Util::ReadWord(buffer, word);
    EXPECT_STREQ(word, "first");
    EXPECT_STREQ(rest, " second");
    char pattern[] = "key = value";
    rest = Util::ReadWord(pattern, word, " = ");
    EXPECT_STREQ(word, "key");
    EXPECT_STREQ(rest, "value");

    char aaaa[] = "aaaa", aa[] = "aa", empty[] = "";
    EXPECT_EQ(Util::CountStringInString(aaaa, aa), 2u);
    EXPECT_EQ(Util::CountStringInString(aaaa, empty), 0u);
    EXPECT_TRUE(Util::CaseInsensitiveCompare(L"Point1", L"POINT1"));
    EXPECT_FALSE(Util::CaseInsensitiveCompare(L"Point1", L"Point12"));
    EXPECT_TRUE(Util::IsNullorEmptyString(nullptr));
    EXPECT_FALSE(Util::IsNullorEmptyString(L"a"));
}

TEST(Util, Conversions)
{
    EXPECT_EQ(Util::ConvertToWchar(std::string("\xC3\xA9")), L"\u00E9");
    EXPECT_EQ(Util::ConvertToChar(L"\u00E9"), "\xC3\xA9");
    EXPECT_EQ(Util::ConvertToChar(L"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Util::ConvertToWchar(Util::ConvertToChar16(L"a\U0001F600")), L"a\U0001F600");
    EXPECT_EQ(Util::ConvertToChar16(L"\U0001F600").size(), 2u);
    EXPECT_EQ(Util::ConvertToWchar(std::string("ab\0cd", 5)), L"ab");

    for (const char* bad : {"\xC3", "\xFF", "\xC0\xAF", "\xED\xA0\x80", "a\x80"})
        EXPECT_THROW(Util::ConvertToWchar(std::string(bad)), std::range_error) << bad;
    EXPECT_THROW(Util::ConvertToWchar(std::u16string(1, char16_t(0xD800))), std::range_error);
    EXPECT_THROW(Util::ConvertToChar(std::wstring(1, wchar_t(0x110000))), std::range_error);
}

TEST(Util, CountFormats)
{
    struct Case { long long count; bool base1024; const wchar_t* text; };
    const Case cases[] = {
        {999, false, L"999"}, {1000, false, L"1.0K"}, {1500, false, L"1.5K"}, {1536, true, L"1.5K"},
        {1048576, true, L"1.0M"}, {-5, false, L"-5"}, {3000000000LL, false, L"3.0G"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Util::FormatCount(c.count, c.base1024), c.text) << c.count;

    long long count = -1;
    EXPECT_TRUE(Util::GetCountFromFormatString(count, L"1.5K", false));
    EXPECT_EQ(count, 1500);
    EXPECT_TRUE(Util::GetCountFromFormatString(count, L"2M", true));
    EXPECT_EQ(count, 2097152);
    EXPECT_TRUE(Util::GetCountFromFormatString(count, L"12", false));
    EXPECT_EQ(count, 12);
    for (const wchar_t* bad : {L"1.5k", L"K", L"", L"12x", L"x12"}) {
        count = 77;
        EXPECT_FALSE(Util::GetCountFromFormatString(count, bad, false)) << bad;
        EXPECT_EQ(count, 77);
    }
    wchar_t buffer[4];
    Util::FormatCount(buffer, 4, 1500, false);
    EXPECT_STREQ(buffer, L"1.5");
}
