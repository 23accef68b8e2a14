#include "algorithm/repair/MeshAlignment.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <stdexcept>

using Zenthor::Algorithm::MeshAlignment;

namespace
{
MeshAlignment::PointSet points(std::initializer_list<Eigen::Vector3f> list)
{
    MeshAlignment::PointSet m(3, list.size());
    int i = 0;
    for (const auto& p : list)
        m.col(i++) = p;
    return m;
}
} // namespace

TEST(MeshAlignmentFit, RecoversTranslationScaleAndRotation)
{
    const auto src = points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    Eigen::Matrix4f t;
    ASSERT_TRUE(MeshAlignment::FitSimilarity(src, src.colwise() + Eigen::Vector3f(5, -2, 3), t));
    EXPECT_TRUE((t.block<3, 3>(0, 0).isIdentity(1e-5f)));
    EXPECT_TRUE((t.block<3, 1>(0, 3).isApprox(Eigen::Vector3f(5, -2, 3), 1e-5f)));

    ASSERT_TRUE(MeshAlignment::FitSimilarity(src, src * 2.0f, t));
    EXPECT_TRUE((t.block<3, 3>(0, 0).isApprox(2.0f * Eigen::Matrix3f::Identity(), 1e-5f)));

    const Eigen::Matrix3f r = Eigen::AngleAxisf(0.7f, Eigen::Vector3f(1, 2, 3).normalized()).toRotationMatrix();
    const MeshAlignment::PointSet dst = ((3.0f * r) * src).colwise() + Eigen::Vector3f(1, 1, 1);
    ASSERT_TRUE(MeshAlignment::FitSimilarity(src, dst, t));
    EXPECT_TRUE((t.block<3, 3>(0, 0).isApprox(3.0f * r, 1e-4f)));
}

TEST(MeshAlignmentFit, DegeneratePointsFailWithoutTouchingResult)
{
    const Eigen::Matrix4f sentinel = Eigen::Matrix4f::Constant(7.0f);
    struct Case
    {
        const char* name;
        MeshAlignment::PointSet source, target;
    };
    const auto good = points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const Case cases[] = {
        {"coincident", points({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}), good},
        {"collinear", points({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {5, 5, 5}}), points({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 3, 0}})},
        {"collinear target", good, points({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}})},
        {"two points", points({{0, 0, 0}, {1, 0, 0}}), points({{0, 0, 0}, {1, 0, 0}})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Eigen::Matrix4f t = sentinel;
        EXPECT_FALSE(MeshAlignment::FitSimilarity(c.source, c.target, t));
        EXPECT_EQ(t, sentinel);
    }
}

TEST(MeshAlignmentKabsch, ScaledRigidMotionAndMismatch)
{
    const auto in = points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}});
    const Eigen::Matrix3f r = Eigen::AngleAxisf(0.3f, Eigen::Vector3f::UnitZ()).toRotationMatrix();
    const MeshAlignment::PointSet out = ((2.0f * r) * in).colwise() + Eigen::Vector3f(4, 0, -1);
    const Eigen::Matrix4f t = MeshAlignment::KabschAlgorithm(in, out);
    EXPECT_TRUE((t.block<3, 3>(0, 0).isApprox(2.0f * r, 1e-4f)));
    EXPECT_TRUE((t.block<3, 1>(0, 3).isApprox(Eigen::Vector3f(4, 0, -1), 1e-4f)));
    EXPECT_TRUE((MeshAlignment::KabschAlgorithm(points({{1, 2, 3}}), points({{0, 0, 0}})).isIdentity()));
    EXPECT_THROW(MeshAlignment::KabschAlgorithm(in, points({{0, 0, 0}})), std::invalid_argument);
}
