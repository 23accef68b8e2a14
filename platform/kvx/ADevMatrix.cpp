#include "platform/kvx/Types.h"

namespace KVX {
namespace Objects {

mat4<float> ADevMatrix::Multiply(const mat4<float>& a, const mat4<float>& b)
{
    mat4<float> r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[4 * i + k] * b.m[4 * k + j];
            r.m[4 * i + j] = sum;
        }
    }
    return r;
}

} // namespace Objects
} // namespace KVX
