// A pair of components (texture coordinates, screen points) beside the layer's vec3 and vec4.
#pragma once

namespace KVX {

template <typename T>
struct vec2 {
    T x = T(0);
    T y = T(0);
    vec2() = default;
    vec2(T x_, T y_) : x(x_), y(y_) {}
};

} // namespace KVX
