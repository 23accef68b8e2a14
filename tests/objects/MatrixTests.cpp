#include "objects/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zenthor::Objects;

namespace {
const double kPi = 3.14159265358979323846;

Matrix4d diag(double a, double b, double c, double d)
{
    return Matrix4d(a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d);
}
} // namespace

TEST(Matrix4, ProductAppliesRightOperandFirst)
{
    Matrix4d t, r;
    t.Translation(Vector3d(10, 0, 0));
    r.Rotation(Vector3d(0, 0, 1), kPi / 2);
    EXPECT_TRUE((t * r).TransformPoint(Vector3d(1, 0, 0)) == Vector3d(10, 1, 0));
    EXPECT_TRUE((r * t).TransformPoint(Vector3d(1, 0, 0)) == Vector3d(0, 11, 0));
}

TEST(Matrix4, RotationIdentityCases)
{
    Matrix4d m;
    m.Rotation(Vector3d(0, 0, 1), 5e-6);
    EXPECT_TRUE(m.IsEqual(Matrix4d(), 0.0));
    m.Rotation(Vector3d(0, 0, 0), 1.0);
    EXPECT_TRUE(m.IsEqual(Matrix4d(), 0.0));
    m.Rotation(Vector3d(0, 0, 1), 0.3);
    Matrix4d q;
    q.FromQuaternion(Vector4d(0, 0, std::sin(0.15), std::cos(0.15)));
    EXPECT_TRUE(m == q);
}

TEST(Matrix4, SingularInverseLeavesMatrixUnchanged)
{
    Matrix4d m = diag(1, 1, 1, 0);
    EXPECT_FALSE(m.Invert());
    EXPECT_TRUE(m.IsEqual(diag(1, 1, 1, 0), 0.0));

    Matrix4d t;
    t.Translation(Vector3d(1, -2, 3));
    EXPECT_TRUE(t.Invert());
    Matrix4d expected;
    expected.Translation(Vector3d(-1, 2, -3));
    EXPECT_TRUE(t == expected);
}

TEST(Matrix4, ToleranceOfIdentityAndEquality)
{
    Matrix4d m;
    m.M23 = 5e-6;
    EXPECT_TRUE(m.IsIdentity());
    EXPECT_TRUE(m == Matrix4d());
    EXPECT_FALSE(m.IsEqual(Matrix4d(), 0.0));
    m.M23 = 2e-5;
    EXPECT_FALSE(m.IsIdentity());
    EXPECT_TRUE(m != Matrix4d());
}

TEST(Matrix4, BuildersKeepTheirConventions)
{
    Matrix4d e;
    e.FromEulerXYZ(0, 0, 0);
    EXPECT_TRUE(e == diag(1, -1, -1, 1));

    Matrix4d s;
    s.Scale(Vector3d(2, 2, 2), Vector3d(1, 1, 1));
    EXPECT_TRUE(s.TransformPoint(Vector3d(1, 1, 1)) == Vector3d(1, 1, 1));
    EXPECT_TRUE(s.TransformPoint(Vector3d(2, 1, 1)) == Vector3d(3, 1, 1));

    Matrix4d r;
    r.Rotation(KVX::Objects::XLine<double>(KVX::vec3<double>(0, 5, 0), KVX::vec3<double>(0, 0, 1)), kPi);
    EXPECT_TRUE(r.TransformPoint(Vector3d(1, 5, 0)) == Vector3d(-1, 5, 0));

    Vector3d o1(1, 2, 3), f1(0, 1, 0), u1(0, 0, 1), o2(-4, 0, 2), f2(1, 0, 0), u2(0, 1, 0);
    Matrix4d a;
    a.GetAlignmentMatrix(o1, f1, u1, o2, f2, u2);
    EXPECT_TRUE(a.TransformPoint(Vector3d(1, 2, 3)) == Vector3d(-4, 0, 2));
    EXPECT_TRUE(a.TransformVector(Vector3d(0, 1, 0)) == Vector3d(1, 0, 0));
    EXPECT_TRUE(a.TransformVector(Vector3d(0, 0, 1)) == Vector3d(0, 1, 0));
}

TEST(Matrix4, ProjectionAndGraphicsConversion)
{
    EXPECT_TRUE(diag(1, 1, 1, 2).TransformProject(Vector4d(2, 4, 6, 1)).toVector3() == Vector3d(1, 2, 3));
    EXPECT_EQ(diag(1, 1, 1, 2).TransformProject(Vector4d(2, 4, 6, 1)).w, 2.0);
    const Vector4d r = diag(1, 1, 1, 0).TransformProject(Vector4d(2, 4, 6, 1));
    EXPECT_EQ(r.x, 2.0);
    EXPECT_EQ(r.w, 0.0);

    Matrix4d m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16.5);
    const KVX::mat4<float> g = m;
    EXPECT_EQ(g.m[1], 2.0f);
    EXPECT_EQ(g.m[15], 16.5f);
    EXPECT_TRUE(Matrix4d(g).IsEqual(m, 0.0));
}

TEST(Matrix3, QuaternionRoundTripAndDeterminant)
{
    const Vector4d q = Vector4d(0.1, -0.3, 0.2, 0.9).normalize();
    Matrix4d m;
    m.FromQuaternion(q);
    const Vector4d back = m.ToMatrix3().ToQuaternion();
    EXPECT_NEAR(back.x, q.x, 1e-9);
    EXPECT_NEAR(back.y, q.y, 1e-9);
    EXPECT_NEAR(back.z, q.z, 1e-9);
    EXPECT_NEAR(back.w, q.w, 1e-9);
    EXPECT_NEAR(Matrix3d(2, 0, 0, 0, 3, 0, 1, 0, 4).determinant(), 24.0, 1e-12);
    EXPECT_NEAR(m.determinant(), 1.0, 1e-9);
}

TEST(Matrix4, DecompositionOfSimpleTransforms)
{
    DecomposedTransformationResult<double> d;
    Matrix4d identity;
    ASSERT_TRUE(identity.decomposeTransformation(d));
    EXPECT_EQ(d.scale[0], 1.0);
    EXPECT_EQ(d.quaternion[3], 1.0);
    EXPECT_EQ(d.perspective[3], 1.0);

    Matrix4d m = diag(2, 3, 4, 2);
    const Vector3d s = m.extractScale();
    EXPECT_TRUE(s == Vector3d(1, 1.5, 2));

    Matrix4d mirrored = diag(-1, 1, 1, 1);
    EXPECT_TRUE(mirrored.extractScale() == Vector3d(-1, -1, -1));
    ASSERT_TRUE(mirrored.decomposeTransformation(d));
    Matrix4d recomposed;
    recomposed.recomposeTransformation(d);
    EXPECT_TRUE(recomposed == diag(-1, 1, 1, 1));

    Matrix4d rz;
    rz.Rotation(Vector3d(0, 0, 1), kPi / 2);
    const Vector4d q = rz.extractRotation();
    EXPECT_NEAR(q.z, -std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(q.w, std::sqrt(0.5), 1e-6);
}

TEST(Matrix4, FailedDecompositionGivesNeutralValuesAndKeepsMatrix)
{
    Matrix4d m = diag(1, 1, 1, 0);
    m.M41 = 5;
    EXPECT_TRUE(m.extractScale() == Vector3d(0, 0, 0));
    EXPECT_TRUE(m.extractTranslation() == Vector3d(0, 0, 0));
    const Vector4d r = m.extractRotation();
    EXPECT_EQ(r.w, 1.0);
    const Matrix4d before = m;
    m.removeScale();
    EXPECT_TRUE(m.IsEqual(before, 0.0));

    Matrix4d zeroRow = diag(1, 0, 1, 1);
    EXPECT_TRUE(zeroRow.extractScale() == Vector3d(0, 0, 0));
}

TEST(Matrix4, EditsThroughDecomposition)
{
    Matrix4d r, s, t;
    r.Rotation(Vector3d(1, 2, 3), 0.7);
    s.Scale(Vector3d(2, 2, 2), Vector3d(0, 0, 0));
    t.Translation(Vector3d(4, 5, 6));
    Matrix4d m = t * (r * s); // scale, then rotate, then translate
    Matrix4d noRotation = m;
    noRotation.removeRotation();
    EXPECT_TRUE(noRotation.extractScale() == Vector3d(2, 2, 2));
    EXPECT_TRUE(noRotation.extractTranslation() == Vector3d(4, 5, 6));
    EXPECT_TRUE(noRotation.TransformVector(Vector3d(1, 0, 0)) == Vector3d(2, 0, 0));

    Matrix4d rotated = m;
    const Vector4d q = m.extractRotation();
    rotated.removeRotation();
    rotated.overrideRotation(q);
    EXPECT_TRUE(rotated == m);

    Matrix4d rotationOnly = r;
    rotationOnly.removeRotation();
    EXPECT_TRUE(rotationOnly == Matrix4d());

    Matrix4d moved = m;
    moved.removeTranslation();
    EXPECT_TRUE(moved.TransformPoint(Vector3d(0, 0, 0)) == Vector3d(0, 0, 0));
}

TEST(Matrix4, RecompositionRestoresPerspective)
{
    Matrix4d m(1, 0, 0, 0.1, 0, 2, 0, 0, 0, 0, 1, 0.2, 3, 0, 1, 1);
    DecomposedTransformationResult<double> d;
    ASSERT_TRUE(m.decomposeTransformation(d));
    Matrix4d back;
    back.recomposeTransformation(d);
    EXPECT_TRUE(back.IsEqual(m, 1e-4));
}
