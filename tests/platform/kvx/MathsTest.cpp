// Matrices and boxes of the graphics layer, checked against Eigen.
#include "platform/kvx/SharedMatrix.h"
#include "platform/kvx/Types.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace KVX;
using KVX::Objects::ADevMatrix;
using KVX::Objects::SBox3;

namespace {

using RowMat = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;

RowMat toEigen(const mat4<float>& m)
{
    RowMat r;
    for (int i = 0; i < 16; ++i)
        r(i / 4, i % 4) = m.m[i];
    return r;
}

Eigen::RowVector4d row(const vec3<float>& p, double w = 1.0)
{
    return Eigen::RowVector4d(p.x, p.y, p.z, w);
}

mat4<float> randomMatrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    mat4<float> m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = d(rng);
    for (int i = 0; i < 4; ++i)
        m.m[5 * i] += 4.0f; // diagonally dominant, so well conditioned
    return m;
}

void expectNear(const RowMat& a, const RowMat& b, double tol)
{
    EXPECT_LE((a - b).cwiseAbs().maxCoeff(), tol) << "a=\n" << a << "\nb=\n" << b;
}

} // namespace

TEST(KvxMatrix, ProductsAndInversesAgreeWithEigen)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 20; ++trial) {
        const mat4<float> a = randomMatrix(rng), b = randomMatrix(rng);
        expectNear(toEigen(ADevMatrix::Multiply(a, b)), toEigen(a) * toEigen(b), 1e-4);
        bool ok = false;
        const ADevMatrix inv = ADevMatrix::Invert(a, &ok);
        ASSERT_TRUE(ok);
        expectNear(toEigen(inv), toEigen(a).inverse(), 1e-5);
        expectNear(toEigen(ADevMatrix::Transpose(a)), toEigen(a).transpose(), 0.0);
    }
}

TEST(KvxMatrix, SingularAndNonFiniteInversesGiveIdentityAndFalse)
{
    mat4<float> singular;
    singular.m[5] = 0.0f;
    mat4<float> nan;
    nan.m[0] = std::nanf("");
    for (const mat4<float>& m : {singular, nan}) {
        bool ok = true;
        EXPECT_TRUE(ADevMatrix::Invert(m, &ok).IsIdentity());
        EXPECT_FALSE(ok);
    }
}

TEST(KvxMatrix, MultiplyAppliesTheFirstArgumentFirst)
{
    const ADevMatrix t = ADevMatrix::Translation(vec3<float>(1, 0, 0));
    const ADevMatrix s = ADevMatrix::Scale(vec3<float>(2, 3, 4));
    const vec3<float> p(1, 1, 1);
    const vec3<float> ts = ADevMatrix(ADevMatrix::Multiply(t, s)).TransformPoint(p);
    const vec3<float> st = ADevMatrix(ADevMatrix::Multiply(s, t)).TransformPoint(p);
    EXPECT_FLOAT_EQ(ts.x, 4.0f); // (1 + 1) * 2
    EXPECT_FLOAT_EQ(st.x, 3.0f); // 1 * 2 + 1
    EXPECT_FLOAT_EQ(ts.z, 4.0f);
    // Vectors ignore the translation.
    EXPECT_FLOAT_EQ(t.TransformVector(p).x, 1.0f);
}

TEST(KvxMatrix, RotationsAgreeWithEigenAngleAxis)
{
    struct Case {
        vec3<float> axis;
        float angle;
    } cases[] = {
        {vec3<float>(1, 0, 0), 0.7f}, {vec3<float>(0, 1, 0), -1.3f}, {vec3<float>(0, 0, 5), 3.0f},
        {vec3<float>(1, 2, -3), 0.4f}, {vec3<float>(0, 0, 1), 0.0f},
    };
    for (const Case& c : cases) {
        const Eigen::Vector3d axis = Eigen::Vector3d(c.axis.x, c.axis.y, c.axis.z).normalized();
        const Eigen::Matrix3d r = Eigen::AngleAxisd(c.angle, axis).toRotationMatrix();
        RowMat expected = RowMat::Identity();
        expected.topLeftCorner<3, 3>() = r.transpose(); // row vectors
        expectNear(toEigen(ADevMatrix::Rotation(c.axis, c.angle)), expected, 1e-6);
    }
    // Axis numbers: 0 is x; a quarter turn about z carries x onto y.
    const vec3<float> y = ADevMatrix::Rotation(2, float(M_PI / 2)).TransformVector(vec3<float>(1, 0, 0));
    EXPECT_NEAR(y.y, 1.0, 1e-6);
    EXPECT_TRUE(ADevMatrix::Rotation(3, 1.0f).IsIdentity());
    EXPECT_TRUE(ADevMatrix::Rotation(vec3<float>(0, 0, 0), 1.0f).IsIdentity());
}

TEST(KvxMatrix, ViewMatrixLooksAlongPlusZWithXUpCrossForward)
{
    const vec3<float> eye(1, 2, 3), target(4, -1, 7), up(0, 0, 1);
    const ADevMatrix v = ADevMatrix::LookAtMatrix(eye, target, up);
    const Eigen::Vector3d e(eye.x, eye.y, eye.z), t(target.x, target.y, target.z), u(up.x, up.y, up.z);
    const Eigen::Vector3d f = (t - e).normalized();
    const Eigen::Vector3d x = u.cross(f).normalized();
    const Eigen::Vector3d y = f.cross(x);
    RowMat expected = RowMat::Identity();
    for (int k = 0; k < 3; ++k) {
        expected(0, k) = x(0) * (k == 0) + y(0) * (k == 1) + f(0) * (k == 2);
        expected(1, k) = x(1) * (k == 0) + y(1) * (k == 1) + f(1) * (k == 2);
        expected(2, k) = x(2) * (k == 0) + y(2) * (k == 1) + f(2) * (k == 2);
    }
    expected(3, 0) = -x.dot(e);
    expected(3, 1) = -y.dot(e);
    expected(3, 2) = -f.dot(e);
    expectNear(toEigen(v), expected, 1e-5);
    // The target lies on +z at its distance; the same matrix from the direction form.
    const Eigen::RowVector4d tv = row(target) * toEigen(v);
    EXPECT_NEAR(tv(2), (t - e).norm(), 1e-4);
    EXPECT_NEAR(tv(0), 0.0, 1e-5);
    const ADevMatrix v2 = ADevMatrix::ComputeViewMatrix(eye, vec3<float>(3, -3, 4), up);
    expectNear(toEigen(v2), toEigen(v), 1e-6);
    // An up parallel to the view direction cannot make a frame.
    EXPECT_TRUE(ADevMatrix::ComputeViewMatrix(eye, vec3<float>(0, 0, 2), up).IsIdentity());
}

TEST(KvxMatrix, ProjectionsMapTheFrustumToClipSpace)
{
    const float n = 0.5f, f = 20.0f, fov = 1.0f, aspect = 1.5f;
    for (bool gl : {true, false}) {
        const ADevMatrix p = ADevMatrix::ComputeFOVProjection(fov, aspect, n, f, gl);
        const double lowZ = gl ? -1.0 : 0.0;
        vec3<float> out;
        ASSERT_TRUE(p.TransformPointProjective(vec3<float>(0, 0, n), out));
        EXPECT_NEAR(out.z, lowZ, 1e-5);
        ASSERT_TRUE(p.TransformPointProjective(vec3<float>(0, 0, f), out));
        EXPECT_NEAR(out.z, 1.0, 1e-5);
        // A point on the top and right planes of the frustum lands on the clip edge.
        const double h = std::tan(fov / 2.0) * 7.0;
        ASSERT_TRUE(p.TransformPointProjective(vec3<float>(float(h * aspect), float(h), 7.0f), out));
        EXPECT_NEAR(out.x, 1.0, 1e-5);
        EXPECT_NEAR(out.y, 1.0, 1e-5);

        const ADevMatrix o = ADevMatrix::ComputeOrthoProjection(8.0f, 4.0f, -1.0f, 3.0f, gl);
        const Eigen::RowVector4d c = row(vec3<float>(4, -2, 3)) * toEigen(o);
        EXPECT_NEAR(c(0), 1.0, 1e-6);
        EXPECT_NEAR(c(1), -1.0, 1e-6);
        EXPECT_NEAR(c(2), 1.0, 1e-6);
        EXPECT_NEAR((row(vec3<float>(0, 0, -1)) * toEigen(o))(2), lowZ, 1e-6);
    }
    // Unusable input gives the identity.
    EXPECT_TRUE(ADevMatrix::ComputeFOVProjection(0.0f, 1.0f, 1.0f, 2.0f, true).IsIdentity());
    EXPECT_TRUE(ADevMatrix::ComputeFOVProjection(1.0f, 1.0f, 2.0f, 2.0f, true).IsIdentity());
    EXPECT_TRUE(ADevMatrix::ComputeOrthoProjection(0.0f, 1.0f, -1.0f, 1.0f, true).IsIdentity());
}

TEST(KvxSharedMatrix, IdentityIsSharedAndInverseFollowsChanges)
{
    Objects::SharedMatrix* id = Objects::SharedMatrix::Identity();
    EXPECT_EQ(id, Objects::SharedMatrix::Identity());
    EXPECT_TRUE(id->Matrix().IsIdentity());
    Objects::AutoPtr<Objects::SharedMatrix> m(new Objects::SharedMatrix(ADevMatrix::Translation(vec3<float>(1, 2, 3))));
    EXPECT_FLOAT_EQ(m->Inverse().m[13], -2.0f);
    m->SetMatrix(ADevMatrix::Scale(vec3<float>(2, 2, 2)));
    EXPECT_FLOAT_EQ(m->Inverse().m[0], 0.5f);
    EXPECT_FLOAT_EQ(m->Inverse().m[13], 0.0f);
}

TEST(KvxBox, EmptyBoxAndGrowing)
{
    SBox3 b = SBox3::Empty();
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.minX, SBox3::mInfinity);
    EXPECT_EQ(b.maxZ, -SBox3::mInfinity);
    EXPECT_FALSE(SBox3().IsEmpty()); // the zero box is a point
    EXPECT_TRUE(Objects::Box3().IsEmpty());

    b.Rebox(SBox3::Empty());
    EXPECT_TRUE(b.IsEmpty());
    b.Rebox(1.0, std::nan(""), 2.0);
    EXPECT_TRUE(b.IsEmpty());
    b.Rebox(vec3<float>(1, 2, 3));
    EXPECT_EQ(b, SBox3(1, 2, 3, 1, 2, 3));
    b.Rebox(SBox3(-1, 5, 0, 0, 6, 1));
    EXPECT_EQ(b, SBox3(-1, 2, 0, 1, 6, 3));
    EXPECT_TRUE(SBox3::Empty() == SBox3::Empty());
    EXPECT_FALSE(SBox3::Empty() == SBox3());
    EXPECT_TRUE(b.Equals(SBox3(-1, 2, 0, 1, 6, 3 + 1e-6)));
    EXPECT_FALSE(b.Equals(SBox3(-1, 2, 0, 1, 6, 3 + 1e-4)));
}

TEST(KvxBox, ScaleSphereAndTransformAgreeWithEigen)
{
    struct Case {
        SBox3 box;
        double factor;
        SBox3 scaled;
    } cases[] = {
        {SBox3(0, 0, 0, 2, 4, 6), 2.0, SBox3(-1, -2, -3, 3, 6, 9)},
        {SBox3(0, 0, 0, 2, 4, 6), 0.5, SBox3(0.5, 1, 1.5, 1.5, 3, 4.5)},
        {SBox3(0, 0, 0, 2, 4, 6), -1.0, SBox3(0, 0, 0, 2, 4, 6)},
        {SBox3::Empty(), 3.0, SBox3::Empty()},
    };
    for (const Case& c : cases) {
        SBox3 b = c.box;
        b.Scale(c.factor);
        EXPECT_TRUE(b.Equals(c.scaled, 1e-12));
    }
    SBox3 s(0, 0, 0, 2, 4, 4);
    EXPECT_DOUBLE_EQ(s.ComputeSphere(), 3.0);
    EXPECT_DOUBLE_EQ(s.radius, 3.0);
    SBox3 e = SBox3::Empty();
    EXPECT_EQ(e.ComputeSphere(), -1.0);

    std::mt19937 rng(3);
    const SBox3 box(-1, 0.5, 2, 3, 1.5, 4);
    for (int trial = 0; trial < 10; ++trial) {
        const mat4<float> m = ADevMatrix::Multiply(
            ADevMatrix::Rotation(vec3<float>(float(trial), 1, 2), 0.3f * float(trial)),
            ADevMatrix::Translation(vec3<float>(1, -2, float(trial))));
        Eigen::AlignedBox3d expected;
        for (int i = 0; i < 8; ++i) {
            const Eigen::RowVector4d p((i & 1) ? box.maxX : box.minX, (i & 2) ? box.maxY : box.minY,
                                       (i & 4) ? box.maxZ : box.minZ, 1.0);
            expected.extend(Eigen::Vector3d((p * toEigen(m)).head<3>().transpose()));
        }
        const SBox3 t = box.Transformed(m);
        EXPECT_TRUE(t.Equals(SBox3(expected.min().x(), expected.min().y(), expected.min().z(), expected.max().x(),
                                   expected.max().y(), expected.max().z()),
                             1e-5));
    }
    EXPECT_TRUE(SBox3::Empty().Transformed(ADevMatrix::Identity()).IsEmpty());
    SBox3 inPlace = box;
    inPlace.tag = 7;
    inPlace.radius = 3;
    inPlace.TransformAndRebox(ADevMatrix::Translation(vec3<float>(1, 0, 0)));
    EXPECT_TRUE(inPlace.Equals(SBox3(0, 0.5, 2, 4, 1.5, 4)));
    EXPECT_EQ(inPlace.tag, 7u);
    EXPECT_EQ(inPlace.radius, -1.0);
    EXPECT_DOUBLE_EQ(inPlace.ValidateSphere(), 0.5 * std::sqrt(16.0 + 1.0 + 4.0));
    inPlace.radius = 9;
    EXPECT_EQ(inPlace.ValidateSphere(), 9.0);
    EXPECT_TRUE(SBox3(0, 0, 0, 1, 1, 1).Intersects(SBox3(1, 1, 1, 2, 2, 2)));
    EXPECT_FALSE(SBox3(0, 0, 0, 1, 1, 1).Intersects(SBox3::Empty()));
}
