// The client authenticator's answer layout, its size protocol and the inverse check.
#include "app/libappcore/WebServicesClientAuthenticator.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

QByteArray RandomKey()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray key;
    for (int i = 0; i < 172; ++i) key.append(alphabet[QRandomGenerator::global()->bounded(64)]);
    return key;
}

int Read16(const std::vector<char>& buffer, int offset)
{
    return static_cast<unsigned char>(buffer[offset]) | (static_cast<unsigned char>(buffer[offset + 1]) << 8);
}

std::vector<char> Answer(const std::wstring& challenge)
{
    const int size = Quarvel::WebServices::WebServicesClientAuthenticator(challenge.c_str(), nullptr, 0);
    std::vector<char> answer(static_cast<size_t>(std::max(size, 0)));
    if (size > 0) EXPECT_EQ(Quarvel::WebServices::WebServicesClientAuthenticator(challenge.c_str(), answer.data(), size), size);
    return answer;
}

class ClientAuthenticatorTest : public ::testing::Test
{
protected:
    void SetUp() override { SetClientAuthenticatorKey(mKey); }
    void TearDown() override { SetClientAuthenticatorKey(QByteArray()); }
    QByteArray mKey = RandomKey();
};

} // namespace

TEST(ScrambleStepsTest, SwapAndReverseInPlace)
{
    char even[] = "abcd";
    SwapSuccessivePairs(even, 4);
    EXPECT_STREQ(even, "badc");
    char odd[] = "abcde";
    SwapSuccessivePairs(odd, 5);
    EXPECT_STREQ(odd, "badce");
    Reverse(odd, 5);
    EXPECT_STREQ(odd, "ecdab");
    char one[] = "z";
    Reverse(one, 1);
    EXPECT_STREQ(one, "z");
    EXPECT_TRUE(Compare("ab", "xy", 0));
    EXPECT_TRUE(Compare("abc", "abd", 2));
    EXPECT_FALSE(Compare("abc", "abd", 3));
}

TEST_F(ClientAuthenticatorTest, WorkedSizesAndPositions)
{
    struct Case {
        std::wstring challenge;
        int size;
        std::vector<int> firstPositions;
        int lastPosition;
    };
    const Case cases[] = {
        {L"", 527, {1, 3, 5, 7, 8, 9}, 176},
        {std::wstring(43, L'q'), 699, {1, 3, 5}, 345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::vector<char> answer = Answer(c.challenge);
        ASSERT_EQ(static_cast<int>(answer.size()), c.size);
        EXPECT_EQ(Read16(answer, 0), c.size);
        EXPECT_EQ(Read16(answer, 2), 173);
        for (size_t i = 0; i < c.firstPositions.size(); ++i) EXPECT_EQ(Read16(answer, 4 + 2 * int(i)), c.firstPositions[i]);
        EXPECT_EQ(Read16(answer, 4 + 2 * 172), c.lastPosition);

        // The key bytes at the listed positions are the transformed key: zero byte first.
        QByteArray key = mKey;
        key.append('\0');
        SwapSuccessivePairs(key.data(), key.size());
        Reverse(key.data(), key.size());
        EXPECT_EQ(key[0], '\0');
        for (int k = 0; k < 173; ++k) ASSERT_EQ(answer[350 + Read16(answer, 4 + 2 * k)], key[k]) << k;
    }
}

TEST_F(ClientAuthenticatorTest, SizeProtocolNeverWritesPastTheBuffer)
{
    const std::wstring challenge = L"challenge-1";
    const int size = Quarvel::WebServices::WebServicesClientAuthenticator(challenge.c_str(), nullptr, 0);
    ASSERT_EQ(size, 4 * 12 + 523);
    std::vector<char> small(static_cast<size_t>(size + 8), '#');
    EXPECT_EQ(Quarvel::WebServices::WebServicesClientAuthenticator(challenge.c_str(), small.data(), size - 1), -1);
    for (char c : small) ASSERT_EQ(c, '#');
    EXPECT_EQ(Quarvel::WebServices::WebServicesClientAuthenticator(challenge.c_str(), small.data(), size), size);
    for (int i = size; i < size + 8; ++i) EXPECT_EQ(small[size_t(i)], '#');
    EXPECT_EQ(Quarvel::WebServices::WebServicesClientAuthenticator(nullptr, small.data(), size), -1);

    // Without a configured key no answer is built.
    SetClientAuthenticatorKey(QByteArray());
    EXPECT_EQ(Quarvel::WebServices::WebServicesClientAuthenticator(challenge.c_str(), nullptr, 0), 0);
}

TEST_F(ClientAuthenticatorTest, DescrambleRoundTripsAndRejectsTampering)
{
    for (const std::wstring& challenge : {std::wstring(L""), std::wstring(L"x"), std::wstring(43, L'k'), std::wstring(300, L'\u00e9')}) {
        std::vector<char> answer = Answer(challenge);
        char* back = nullptr;
        const int count = DescrambleBuffer(answer.data(), int(answer.size()), back);
        ASSERT_EQ(count, int((challenge.size() + 1) * 4));
        EXPECT_EQ(std::memcmp(back, challenge.c_str(), size_t(count)), 0);
        delete[] back;

        struct Tamper {
            const char* what;
            int offset;
        };
        const int keyAt = 350 + Read16(answer, 4 + 2 * 100);
        for (const Tamper& t : {Tamper{"length field", 0}, Tamper{"key count", 2}, Tamper{"key byte", keyAt}}) {
            SCOPED_TRACE(t.what);
            std::vector<char> bad = answer;
            bad[size_t(t.offset)] ^= 0x21;
            char* out = reinterpret_cast<char*>(1);
            EXPECT_EQ(DescrambleBuffer(bad.data(), int(bad.size()), out), -1);
            EXPECT_EQ(out, nullptr);
        }
    }
    char* out = nullptr;
    std::vector<char> tooShort(523, 0);
    EXPECT_EQ(DescrambleBuffer(tooShort.data(), 523, out), -1);
    EXPECT_EQ(DescrambleBuffer(nullptr, 600, out), -1);
}

TEST_F(ClientAuthenticatorTest, RandomBuffersNeverPassOrCrash)
{
    QRandomGenerator generator(33);
    for (int round = 0; round < 300; ++round) {
        const int length = generator.bounded(0, 1400);
        std::vector<char> buffer(size_t(length) + 1);
        for (char& c : buffer) c = char(generator.bounded(256));
        if (length >= 2 && round % 2) {
            buffer[0] = char(length & 0xff);
            buffer[1] = char((length >> 8) & 0xff);
            buffer[2] = char(173);
            buffer[3] = 0;
        }
        char* out = nullptr;
        EXPECT_EQ(DescrambleBuffer(buffer.data(), length, out), -1);
        EXPECT_EQ(out, nullptr);
    }
}
