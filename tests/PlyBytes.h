// Body bytes of a PLY written by hand, in either byte order.
#pragma once

#include <cstring>
#include <string>
#include <utility>

namespace mwtest {

struct PlyBody {
    bool big = false;
    std::string bytes;

    template <typename T>
    PlyBody& put(T value)
    {
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        if (big)
            for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(raw[i], raw[sizeof(T) - 1 - i]);
        bytes.append(raw, sizeof(T));
        return *this;
    }
    PlyBody& xyz(float x, float y, float z) { return put(x).put(y).put(z); }
    PlyBody& tri(int a, int b, int c) { return put<unsigned char>(3).put(a).put(b).put(c); }
};

}  // namespace mwtest
