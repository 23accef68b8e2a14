#include "platform/kvx/Types.h"

#include <gtest/gtest.h>

using namespace KVX;

TEST(KvxLinear, ClosestPointParameter)
{
    const Objects::XLine<double> line(vec3<double>(0, 5, 0), vec3<double>(0, 0, 2));
    double t = -1;
    const vec3<double> p = line.ClosestPointTo(vec3<double>(3, 5, 4), t);
    EXPECT_DOUBLE_EQ(t, 2.0);
    EXPECT_DOUBLE_EQ(p.z, 4.0);
    EXPECT_DOUBLE_EQ(p.x, 0.0);

    const Objects::Linear<float> degenerate(vec3<float>(1, 2, 3), vec3<float>(0, 0, 0));
    float s = 7;
    degenerate.ClosestPointTo(vec3<float>(0, 0, 0), s);
    EXPECT_EQ(s, 0.0f);
}

TEST(KvxMatrix, MultiplyIsTheOrdinaryProduct)
{
    mat4<float> a, b;
    for (int i = 0; i < 16; ++i) {
        a.m[i] = float(i + 1);
        b.m[i] = float(i % 5) - 2.0f;
    }
    const mat4<float> r = Objects::ADevMatrix::Multiply(a, b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float expected = 0;
            for (int k = 0; k < 4; ++k)
                expected += a.m[4 * i + k] * b.m[4 * k + j];
            EXPECT_FLOAT_EQ(r.m[4 * i + j], expected);
        }
    const mat4<float> identity;
    const mat4<float> same = Objects::ADevMatrix::Multiply(identity, a);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(same.m[i], a.m[i]);
}

TEST(KvxBox, DefaultTrailingFields)
{
    const Objects::SBox3 box;
    EXPECT_EQ(box.radius, -1.0);
    EXPECT_EQ(box.tag, 0u);
}
