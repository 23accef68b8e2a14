#include "app/libappcore/WebServicesClientAuthenticator.h"

#include <QMutex>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>
#include <vector>

namespace {

constexpr int kKeyLength = 172;
constexpr int kKeyBlock = kKeyLength + 1;
constexpr int kHeader = 4 + 2 * kKeyBlock; // 350
constexpr int kOverhead = kHeader + kKeyBlock; // 523

QMutex gKeyMutex;
QByteArray gKey;

void Transform(char* buffer, int length)
{
    SwapSuccessivePairs(buffer, length);
    Reverse(buffer, length);
}

void Untransform(char* buffer, int length)
{
    Reverse(buffer, length);
    SwapSuccessivePairs(buffer, length);
}

void Put16(unsigned char* at, int value)
{
    at[0] = static_cast<unsigned char>(value & 0xff);
    at[1] = static_cast<unsigned char>((value >> 8) & 0xff);
}

int Get16(const unsigned char* at) { return at[0] | (at[1] << 8); }

// The key block with its terminating zero, or empty when no valid key is set.
QByteArray KeyBlock()
{
    const QByteArray key = ClientAuthenticatorKey();
    if (key.size() != kKeyLength) return QByteArray();
    QByteArray block = key;
    block.append('\0');
    return block;
}

} // namespace

void SetClientAuthenticatorKey(const QByteArray& key)
{
    QMutexLocker lock(&gKeyMutex);
    gKey = key;
}

QByteArray ClientAuthenticatorKey()
{
    QMutexLocker lock(&gKeyMutex);
    return gKey;
}

void SwapSuccessivePairs(char* buffer, int length)
{
    if (!buffer) return;
    for (int i = 0; i + 1 < length; i += 2) std::swap(buffer[i], buffer[i + 1]);
}

void Reverse(char* buffer, int length)
{
    if (!buffer || length < 2) return;
    for (int i = 0, j = length - 1; i < j; ++i, --j) std::swap(buffer[i], buffer[j]);
}

bool Compare(const char* a, const char* b, int length)
{
    if (length <= 0) return true;
    if (!a || !b) return false;
    return std::memcmp(a, b, static_cast<size_t>(length)) == 0;
}

int ScrambleBuffer(const char* data, int length, char*& result)
{
    result = nullptr;
    if (!data || length <= 0 || length > std::numeric_limits<int>::max() - kOverhead) return -1;
    QByteArray key = KeyBlock();
    if (key.isEmpty()) return -1;

    std::vector<char> challenge(data, data + length);
    Transform(challenge.data(), length);
    Transform(key.data(), kKeyBlock);

    const int total = length + kOverhead;
    auto* out = new char[static_cast<size_t>(total)];
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    Put16(bytes, total);
    Put16(bytes + 2, kKeyBlock);
    int c = 0, k = 0;
    bool lastWasChallenge = false;
    const int payloadSize = length + kKeyBlock;
    for (int pos = 0; pos < payloadSize; ++pos) {
        const bool takeKey = k < kKeyBlock && ((lastWasChallenge) || c >= length);
        if (takeKey) {
            out[kHeader + pos] = key[k];
            Put16(bytes + 4 + 2 * k, pos);
            ++k;
            lastWasChallenge = false;
        } else {
            out[kHeader + pos] = challenge[static_cast<size_t>(c++)];
            lastWasChallenge = true;
        }
    }
    result = out;
    return total;
}

int DescrambleBuffer(const char* answer, int length, char*& result)
{
    result = nullptr;
    if (!answer || length <= 0 || length < kOverhead + 1) return -1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(answer);
    const auto declared = static_cast<int16_t>(Get16(bytes));
    if (declared != length || Get16(bytes + 2) != kKeyBlock) return -1;
    const QByteArray expected = KeyBlock();
    if (expected.isEmpty()) return -1;

    std::vector<char> key;
    std::vector<char> challenge;
    key.reserve(kKeyBlock);
    const int payloadSize = length - kHeader;
    for (int pos = 0; pos < payloadSize; ++pos) {
        const char byte = answer[kHeader + pos];
        const int k = static_cast<int>(key.size());
        if (k < kKeyBlock && Get16(bytes + 4 + 2 * k) == pos)
            key.push_back(byte);
        else
            challenge.push_back(byte);
    }
    if (static_cast<int>(key.size()) != kKeyBlock) return -1;
    Untransform(key.data(), kKeyBlock);
    if (!Compare(key.data(), expected.constData(), kKeyBlock)) return -1;
    const int count = static_cast<int>(challenge.size());
    Untransform(challenge.data(), count);
    auto* out = new char[static_cast<size_t>(count)];
    std::memcpy(out, challenge.data(), static_cast<size_t>(count));
    result = out;
    return count;
}

namespace Quarvel::WebServices {

int WebServicesClientAuthenticator(const wchar_t* challenge, char* answer, int answerSize)
{
    if (!challenge) return -1;
    const size_t characters = std::wcslen(challenge) + 1;
    if (characters > static_cast<size_t>(std::numeric_limits<int>::max() / 4)) return -1;
    const int n = static_cast<int>(characters * 4);
    char* built = nullptr;
    const int r = ScrambleBuffer(reinterpret_cast<const char*>(challenge), n, built);
    if (r <= 0) {
        delete[] built;
        return 0;
    }
    int resultValue = r;
    if (answer && answerSize > 0) {
        if (answerSize < r)
            resultValue = -1;
        else
            std::memcpy(answer, built, static_cast<size_t>(r));
    }
    delete[] built;
    return resultValue;
}

} // namespace Quarvel::WebServices
