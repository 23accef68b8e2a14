// Little-endian reads and writes on narrow byte streams, with the checks that keep a
// damaged stream from driving a read beyond sane bounds.
#pragma once

#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <type_traits>

namespace Zenthor {
namespace Objects {
namespace BinaryStream {

template <typename T>
void write(std::ostream& out, T value)
{
    static_assert(std::is_arithmetic<T>::value, "arithmetic values only");
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (size_t i = 0; i < sizeof(T) / 2; ++i)
        std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
#endif
    out.write(reinterpret_cast<const char*>(bytes), sizeof(T));
}

// Reads one value; on failure the value is left as it was and the stream fails.
template <typename T>
bool read(std::istream& in, T& value)
{
    static_assert(std::is_arithmetic<T>::value, "arithmetic values only");
    unsigned char bytes[sizeof(T)];
    if (!in.read(reinterpret_cast<char*>(bytes), sizeof(T)))
        return false;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (size_t i = 0; i < sizeof(T) / 2; ++i)
        std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
#endif
    std::memcpy(&value, bytes, sizeof(T));
    return true;
}

// Bytes left in a seekable stream, or -1 when the stream cannot tell.
inline long long bytesLeft(std::istream& in)
{
    if (!in)
        return -1;
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1))
        return -1;
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(here);
    if (end == std::streampos(-1) || !in)
        return -1;
    return static_cast<long long>(end - here);
}

// Reads a signed 32-bit count (0 when the read fails). A negative count, or one whose
// records cannot fit in the bytes left, fails the stream and gives false.
inline bool readCount(std::istream& in, int& count, long long recordSize, long long maxCount)
{
    count = 0;
    std::int32_t value = 0;
    if (!read(in, value))
        return true; // a count that cannot be read counts as 0
    if (value < 0 || value > maxCount) {
        in.setstate(std::ios::failbit);
        return false;
    }
    const long long left = bytesLeft(in);
    if (left >= 0 && recordSize > 0 && static_cast<long long>(value) * recordSize > left) {
        in.setstate(std::ios::failbit);
        return false;
    }
    count = value;
    return true;
}

} // namespace BinaryStream
} // namespace Objects
} // namespace Zenthor
