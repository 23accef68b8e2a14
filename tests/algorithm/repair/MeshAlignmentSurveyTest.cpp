#include "algorithm/repair/MeshAlignment.h"

#include "objects/Matrix.h"
#include "objects/SurveyPoint.h"

#include <gtest/gtest.h>

using Zenthor::Algorithm::MeshAlignment;
using namespace Zenthor::Objects;

TEST(MeshAlignmentSurvey, MatrixLayoutAndSkippedPoints)
{
    std::vector<SurveyPoint> points;
    points.emplace_back(L"a", Vector3<float>(0, 0, 0), Vector3<float>(10, 20, 30));
    points.emplace_back(L"no reference", Vector3<float>(5, 5, 5));
    points.emplace_back(L"b", Vector3<float>(1, 0, 0), Vector3<float>(12, 20, 30));
    points.emplace_back(L"c", Vector3<float>(0, 1, 0), Vector3<float>(10, 22, 30));
    points.emplace_back(L"d", Vector3<float>(0, 0, 1), Vector3<float>(10, 20, 32));
    Matrix4<float> m;
    ASSERT_TRUE(MeshAlignment::LeastSquaresEstimation(points, m));
    EXPECT_NEAR(m.M11, 2, 1e-4);
    EXPECT_NEAR(m.M22, 2, 1e-4);
    EXPECT_NEAR(m.M33, 2, 1e-4);
    EXPECT_NEAR(m.M12, 0, 1e-4);
    EXPECT_NEAR(m.M14, 0, 1e-6);
    EXPECT_NEAR(m.M41, 10, 1e-3);
    EXPECT_NEAR(m.M42, 20, 1e-3);
    EXPECT_NEAR(m.M43, 30, 1e-3);
    EXPECT_EQ(m.M44, 1.0f);
    // Row vectors: p' = p * M.
    const Vector3<float> p = m.TransformPoint(Vector3<float>(1, 1, 1));
    EXPECT_NEAR(p.x, 12, 1e-3);

    // A rotation about z by 90 degrees: model x goes to world y.
    std::vector<SurveyPoint> turned;
    turned.emplace_back(L"a", Vector3<float>(0, 0, 0), Vector3<float>(0, 0, 0));
    turned.emplace_back(L"b", Vector3<float>(1, 0, 0), Vector3<float>(0, 1, 0));
    turned.emplace_back(L"c", Vector3<float>(0, 1, 0), Vector3<float>(-1, 0, 0));
    ASSERT_TRUE(MeshAlignment::LeastSquaresEstimation(turned, m));
    const Vector3<float> x = m.TransformPoint(Vector3<float>(1, 0, 0));
    EXPECT_NEAR(x.y, 1, 1e-4);
    EXPECT_NEAR(x.x, 0, 1e-4);
}

TEST(MeshAlignmentSurvey, TooFewOrDegeneratePointsLeaveMatrix)
{
    Matrix4<float> m;
    m.Translation(Vector3<float>(1, 2, 3));
    const Matrix4<float> before = m;
    std::vector<SurveyPoint> points;
    EXPECT_FALSE(MeshAlignment::LeastSquaresEstimation(points, m));
    points.emplace_back(L"a", Vector3<float>(0, 0, 0), Vector3<float>(0, 0, 0));
    points.emplace_back(L"b", Vector3<float>(1, 0, 0), Vector3<float>(1, 0, 0));
    points.emplace_back(L"c", Vector3<float>(0, 1, 0));
    EXPECT_FALSE(MeshAlignment::LeastSquaresEstimation(points, m));
    points.emplace_back(L"d", Vector3<float>(2, 0, 0), Vector3<float>(2, 0, 0)); // collinear with a, b
    EXPECT_FALSE(MeshAlignment::LeastSquaresEstimation(points, m));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.data()[i], before.data()[i]);
}
