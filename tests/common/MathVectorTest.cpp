#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "common/Math.h"

using namespace Quarvel::Dorimund::Common;

namespace {
double const kPi = 3.14159265358979323846;
}

TEST(ZVVector, ToleranceOfEqualityDiffersByFamily)
{
    EXPECT_TRUE(ZVVector2T<float>(1, 2) == ZVVector2T<float>(1.000005f, 2));
    EXPECT_FALSE(ZVVector2T<float>(1, 2) == ZVVector2T<float>(1.0001f, 2));
    EXPECT_TRUE(ZVVector3T<double>(1, 2, 3) == ZVVector3T<double>(1 + 5e-6, 2, 3));
    EXPECT_FALSE((ZVVector4T<float>(1, 2, 3, 4) == ZVVector4T<float>(1.000005f, 2, 3, 4)));
    EXPECT_TRUE((ZVVector4T<float>(1, 2, 3, 4) != ZVVector4T<float>(1.000005f, 2, 3, 4)));
    EXPECT_TRUE(ZVVector3T<double>(1, 2, 3).equals(ZVVector3T<double>(1.5, 2, 3), 1.0));
    EXPECT_FALSE(ZVVector3T<double>(1, 2, 3).equals(ZVVector3T<double>(1 + 1e-12, 2, 3), 0.0));
}

TEST(ZVVector, NormalisationLengthsAndProducts)
{
    ZVVector3T<double> zero;
    zero.normalize();
    EXPECT_EQ(0.0, zero.x);
    EXPECT_EQ(0.0, zero.y);
    EXPECT_EQ(0.0, zero.z);

    ZVVector3T<double> n = ZVVector3T<double>(3, 4, 0).getNormalized();
    EXPECT_NEAR(0.6, n.x, 1e-15);
    EXPECT_NEAR(0.8, n.y, 1e-15);
    EXPECT_TRUE(n.isNormalized());
    EXPECT_FALSE(ZVVector3T<double>(3, 4, 0).isNormalized());
    EXPECT_DOUBLE_EQ(5.0, ZVVector3T<float>(3, 4, 0).length());
    EXPECT_DOUBLE_EQ(25.0, ZVVector2T<double>(3, 4).lengthSqrd());
    EXPECT_DOUBLE_EQ(5.0, ZVVector3T<double>(1, 1, 1).distance(ZVVector3T<double>(4, 5, 1)));

    EXPECT_EQ(1.0, ZVVector2T<double>(1, 0).cross(ZVVector2T<double>(0, 1)));
    ZVVector3T<double> c = ZVVector3T<double>(1, 0, 0).cross(ZVVector3T<double>(0, 1, 0));
    EXPECT_EQ(0.0, c.x);
    EXPECT_EQ(0.0, c.y);
    EXPECT_EQ(1.0, c.z);
    EXPECT_EQ(11.0, ZVVector2T<double>(1, 2) * ZVVector2T<double>(3, 4));
    EXPECT_EQ(30.0, (ZVVector4T<double>(1, 2, 3, 4) * ZVVector4T<double>(1, 2, 3, 4)));

    ZVVector3T<double> v(1, 2, 3);
    EXPECT_EQ(2.0, v.xz()[1] - 1.0);
    EXPECT_EQ(3.0, ZVVector4T<double>(v, 9).truncate().z);
    EXPECT_EQ(-2.0, (-v).y);
    EXPECT_EQ(-4.0, (-ZVVector4T<double>(1, 2, 3, 4)).w);
}

TEST(ZVVector, LerpClampsItsParameter)
{
    ZVVector3T<double> a(0, 0, 0), b(4, 8, 12), out;
    out.lerp(a, b, -0.5);
    EXPECT_EQ(a, out);
    out.lerp(a, b, 1.5);
    EXPECT_EQ(b, out);
    out.lerp(a, b, 0.25);
    EXPECT_EQ(ZVVector3T<double>(1, 2, 3), out);
}

TEST(ZVVector, ByteVectorsWrapAndDivideByIntegerReciprocal)
{
    typedef ZVVector4T<unsigned char> Byte4;
    Byte4 v(10, 20, 30, 40);
    EXPECT_EQ(Byte4(0, 0, 0, 0), v / 2);
    EXPECT_EQ(v, v / 1);
    EXPECT_EQ(Byte4(0, 0, 0, 0), v / 0); // must not trap
    EXPECT_EQ(Byte4(44, 0, 0, 0), Byte4(200, 0, 0, 0) + Byte4(100, 0, 0, 0));
    EXPECT_EQ(Byte4(1, 0, 0, 0), Byte4(1, 0, 0, 0).getNormalized());
    EXPECT_EQ(Byte4(0, 0, 0, 0), Byte4(3, 0, 0, 0).getNormalized());
    EXPECT_EQ(Byte4(0, 0, 0, 0), Byte4(255, 255, 255, 255).getNormalized());
    EXPECT_DOUBLE_EQ(4 * 255.0 * 255.0, Byte4(255, 255, 255, 255).lengthSqrd());
}

TEST(ZVVector, FloatDivisionByZeroIsNotFinite)
{
    ZVVector3T<float> v = ZVVector3T<float>(1, 0, 0) / 0.0f;
    EXPECT_TRUE(std::isinf(v.x));
    EXPECT_TRUE(std::isnan(v.y));
}

TEST(Math, TolerantComparisons)
{
    EXPECT_TRUE(Math::equals(1.0, 1.0 + 1e-6, 1e-5));
    EXPECT_FALSE(Math::equals(1.0, 1.00001, 1e-5));
    EXPECT_FALSE(Math::equals(1.0, 1.0 + 1e-12, 0.0));
    EXPECT_TRUE(Math::equals(2.0, 2.0, 0.0));
    EXPECT_TRUE(Math::zero(-1e-6, 1e-5));
    EXPECT_FALSE(Math::zero(1e-5, 1e-5));
    EXPECT_TRUE(Math::greaterThan(1.00001, 1.0, 1e-5));
    EXPECT_FALSE(Math::greaterThan(1.000005, 1.0, 1e-5));
    EXPECT_TRUE(Math::lessThan(1.0, 1.00001, 1e-5));
    EXPECT_FALSE(Math::lessThan(1.0, 1.000005, 1e-5));
    EXPECT_TRUE(Math::equals(1.0f, 1.000001f));
    EXPECT_TRUE(Math::zero(1e-6f));
}

TEST(Math, RoundingClampingAndSmallHelpers)
{
    EXPECT_EQ(-3, Math::round(-2.5));
    EXPECT_EQ(3, Math::round(2.5));
    EXPECT_EQ(-3, Math::round(-2.5f));
    EXPECT_EQ(1.0, Math::round(1.005, 2));
    EXPECT_DOUBLE_EQ(-1.24, Math::round(-1.236, 2));
    EXPECT_EQ(3, Math::clamp(5, 0, 3));
    EXPECT_EQ(0, Math::clamp(-1, 0, 3));
    EXPECT_EQ(7.0, Math::lerp(1.0, 7.0, 2.0));
    EXPECT_EQ(2.0, Math::median3(3.0, 1.0, 2.0));
    EXPECT_EQ(2.0, Math::median3(1.0, 3.0, 2.0));
    EXPECT_EQ(2.0, Math::median3(2.0, 2.0, 5.0));
    EXPECT_EQ(-1.0, Math::min3(ZVVector3T<double>(3, -1, 2)));
    EXPECT_EQ(3.0f, Math::max3(ZVVector3T<float>(3, -1, 2)));
    EXPECT_FALSE(Math::isPowerOfTwo(0));
    EXPECT_TRUE(Math::isPowerOfTwo(64));
    EXPECT_FALSE(Math::isPowerOfTwo(96));
    EXPECT_EQ(0, Math::bitCount(-1));
    EXPECT_EQ(3, Math::bitCount(7));
    EXPECT_NEAR(180.0, Math::toDegrees(kPi), 1e-12);
    EXPECT_NEAR(kPi, Math::toRadians(180.0), 1e-12);
}

TEST(Math, RandomStaysInItsRange)
{
    for (int i = 0; i < 200; ++i) {
        double d = Math::random(2.0, 3.0);
        EXPECT_GE(d, 2.0);
        EXPECT_LT(d, 3.0);
        int n = Math::random(0, 4);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, 4);
    }
}

TEST(Math, AnglesAndDirections)
{
    ZVVector3T<double> x(1, 0, 0), y(0, 1, 0);
    EXPECT_NEAR(0.0014142, Math::angleBetween(x, x), 1e-7);
    EXPECT_NEAR(3.1401784, Math::angleBetween(x, -x), 1e-7);
    EXPECT_NEAR(kPi / 2, Math::angleBetween(x, y), 1e-12);
    EXPECT_NEAR(kPi / 2, Math::angleBetween(ZVVector3T<float>(1, 0, 0), ZVVector3T<float>(0, 2, 0)), 1e-6);
    EXPECT_TRUE(std::isnan(Math::angleBetween(x, ZVVector3T<double>())));

    ZVVector2T<double> azel = Math::cartesianToAzEl(ZVVector3T<double>(0, 2, 2));
    EXPECT_NEAR(kPi / 2, azel.x, 1e-12);
    EXPECT_NEAR(kPi / 4, azel.y, 1e-12);
    ZVVector2T<double> none = Math::cartesianToAzEl(ZVVector3T<double>());
    EXPECT_EQ(0.0, none.x);
    EXPECT_EQ(0.0, none.y);
    ZVVector3T<double> back = Math::azElToCartesian(azel);
    EXPECT_TRUE(back.equals(ZVVector3T<double>(0, 2, 2).getNormalized(), 1e-12));

    ZVVector2T<double> old = Math::cartesianToAzElDepricated(ZVVector3T<double>(0, 0, 1));
    EXPECT_EQ(0.0, old.x);
    EXPECT_NEAR(0.0, old.y, 1e-12);
    old = Math::cartesianToAzElDepricated(ZVVector3T<double>(0, 1, 0));
    EXPECT_NEAR(kPi / 2, old.x, 1e-12);
    EXPECT_NEAR(kPi / 2, old.y, 1e-12);
}

TEST(Math, RotatePointIsRightHanded)
{
    ZVVector3T<double> p = Math::rotatePoint(ZVVector3T<double>(2, 0, 5), ZVVector3T<double>(0, 0, 3),
                                             ZVVector3T<double>(1, 0, 0), kPi / 2);
    EXPECT_TRUE(p.equals(ZVVector3T<double>(1, 1, 5), 1e-12)) << p.x << " " << p.y << " " << p.z;
    // A zero axis scales towards the origin by cos(angle).
    ZVVector3T<double> q = Math::rotatePoint(ZVVector3T<double>(3, 0, 0), ZVVector3T<double>(),
                                             ZVVector3T<double>(1, 0, 0), kPi / 3);
    EXPECT_TRUE(q.equals(ZVVector3T<double>(2, 0, 0), 1e-12));
}

TEST(Math, CircleAndArc)
{
    ZVVector3T<float> circle[4];
    Math::generateCircle(ZVVector3T<float>(0, 0, 1), 2.0f, circle, 4);
    ZVVector3T<float> expected[4] = {{0, 2, 0}, {-2, 0, 0}, {0, -2, 0}, {2, 0, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(circle[i].equals(expected[i], 1e-5f)) << i;

    ZVVector3T<double> tilted[16];
    ZVVector3T<double> normal = ZVVector3T<double>(1, 1, 1).getNormalized();
    Math::generateCircle(normal, 3.0, tilted, 16);
    for (auto const& p : tilted) {
        EXPECT_NEAR(3.0, p.length(), 1e-12);
        EXPECT_NEAR(0.0, p.dot(normal), 1e-12);
    }

    ZVVector2T<float> arc[3];
    ZVVector2T<float> centre(1, 1);
    Math::generateArc(centre, 2.0f, 0.0f, float(kPi / 2), arc, 2);
    EXPECT_TRUE(arc[0].equals(ZVVector2T<float>(3, 1), 1e-5f));
    EXPECT_TRUE(arc[1].equals(ZVVector2T<float>(1 + 2 * std::cos(float(kPi / 4)), 1 + 2 * std::sin(float(kPi / 4))), 1e-5f));
    EXPECT_TRUE(arc[2].equals(ZVVector2T<float>(1, 3), 1e-5f));
    Math::generateArc(centre, 2.0f, 0.0f, float(-kPi / 2), arc, 2);
    EXPECT_TRUE(arc[2].equals(ZVVector2T<float>(1, -1), 1e-5f));
    EXPECT_LT(arc[1].y, 1.0f);
}

TEST(NormalUtils, QuantisationIndices)
{
    typedef Math::NormalUtils NU;
    EXPECT_EQ(16224, NU::indexForNormal(ZVVector3T<float>(0, 0, 0)));
    EXPECT_EQ(1378, NU::indexForNormal(ZVVector3T<float>(1, 0, 0)));
    EXPECT_EQ(14898, NU::indexForNormal(ZVVector3T<float>(0, 0, -1)));
    EXPECT_EQ(NU::indexForNormal(ZVVector3T<float>(0, 1, 0)), NU::indexForNormal(ZVVector3T<float>(0, 5, 0)));
    ZVVector3T<float> zero = NU::normalForIndex(16224);
    EXPECT_EQ(0.0f, zero.length());
    EXPECT_EQ(0.0f, NU::normalForIndex(-1).length());
    EXPECT_EQ(0.0f, NU::normalForIndex(1 << 20).length());
    EXPECT_EQ(16224, NU::indexForNormal(ZVVector3T<float>(NAN, 0, 0)));
}

TEST(NormalUtils, RoundTripStaysWithinOneCell)
{
    // From several threads at once: the table fills once.
    std::vector<std::thread> workers;
    std::vector<double> worst(4, 0.0);
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([t, &worst] {
            for (int i = 0; i < 2000; ++i) {
                double a = 0.37 * (i + t * 2000), b = 0.11 * (i + t * 2000);
                ZVVector3T<float> n(float(std::cos(a) * std::cos(b)), float(std::sin(a) * std::cos(b)), float(std::sin(b)));
                int index = Math::NormalUtils::indexForNormal(n);
                ASSERT_GE(index, 0);
                ASSERT_LT(index, 16224);
                ZVVector3T<float> q = Math::NormalUtils::normalForIndex(index);
                EXPECT_NEAR(1.0, q.length(), 1e-5);
                double angle = Math::angleBetween(ZVVector3T<double>(n.x, n.y, n.z), ZVVector3T<double>(q.x, q.y, q.z));
                if (angle > worst[t])
                    worst[t] = angle;
            }
        });
    }
    for (auto& w : workers)
        w.join();
    for (double w : worst)
        EXPECT_LT(w, 0.04); // a cell spans about 1/52 of a right angle
}
