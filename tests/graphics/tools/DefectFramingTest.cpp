// Camera placement that frames a defect from the side its faces look at.
#include "graphics/tools/DefectViewFraming.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zenthor::Graphics;
using Zenthor::Objects::Box;
using Zenthor::Objects::Matrix4;
using Zenthor::Objects::Vector3;

namespace {

void expectNearVector(const Vector3<float>& a, const Vector3<float>& b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// A box of half-diagonal 2 about (1, 2, 3): half extents (2, 2, 2) / sqrt 3 each.
Box<double> radiusTwoBox()
{
    const double h = 2.0 / std::sqrt(3.0);
    return Box<double>(Vector3<double>(1 - h, 2 - h, 3 - h), Vector3<double>(1 + h, 2 + h, 3 + h));
}

} // namespace

TEST(DefectViewFraming, WorkedExampleAndWorldMatrix)
{
    const struct {
        Matrix4<float> world;
        Vector3<float> normal;
        double bottom, top;
        float factor;
        Vector3<float> centre, target, eye;
        float distance;
    } cases[] = {
        // Factor 1, radius 2, larger half-angle 45 degrees: distance 2, target 2 out, eye 2 further.
        {Matrix4<float>(), {0, 0, 1}, 30, 45, 1.0f, {1, 2, 3}, {1, 2, 5}, {1, 2, 7}, 2.0f},
        // The normal is normalised; the larger half-angle is the bottom one here.
        {Matrix4<float>(), {0, 3, 0}, 45, 20, 1.0f, {1, 2, 3}, {1, 4, 3}, {1, 6, 3}, 2.0f},
        // Factor 2 doubles the distance; 60 degrees divides it by sqrt 3.
        {Matrix4<float>(), {1, 0, 0}, 60, 10, 2.0f, {1, 2, 3}, {3, 2, 3}, {3 + 4 / std::sqrt(3.0f), 2, 3},
         4 / std::sqrt(3.0f)},
        // Translation moves the box only; a scale of 2 doubles the radius.
        {Matrix4<float>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1), {0, 0, 1}, 45, 45, 1.0f, {11, 2, 3},
         {11, 2, 5}, {11, 2, 7}, 2.0f},
        {Matrix4<float>(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1), {0, 0, 1}, 45, 45, 1.0f, {2, 4, 6},
         {2, 4, 10}, {2, 4, 14}, 4.0f},
    };
    for (const auto& c : cases) {
        DefectViewFraming::Framing f;
        ASSERT_TRUE(DefectViewFraming::Compute(radiusTwoBox(), c.normal, c.world, c.bottom, c.top, c.factor, f));
        expectNearVector(f.centre, c.centre);
        expectNearVector(f.target, c.target);
        expectNearVector(f.eye, c.eye);
        EXPECT_NEAR(f.distance, c.distance, 1e-4);
    }
}

TEST(DefectViewFraming, RefusesEmptyBoxesAndDegenerateInput)
{
    const double inf = 2e30;
    const Box<double> empty(Vector3<double>(inf, inf, inf), Vector3<double>(-inf, -inf, -inf));
    const struct {
        Box<double> box;
        Vector3<float> normal;
        double bottom, top;
    } cases[] = {
        {empty, {0, 0, 1}, 45, 45},
        {radiusTwoBox(), {0, 0, 0}, 45, 45},     // no normal: no side to look from
        {radiusTwoBox(), {NAN, 0, 1}, 45, 45},
        {radiusTwoBox(), {0, 0, 1}, 0, 0},       // no field of view
        {radiusTwoBox(), {0, 0, 1}, -30, -10},
    };
    for (const auto& c : cases) {
        DefectViewFraming::Framing f;
        f.distance = 123;
        EXPECT_FALSE(DefectViewFraming::Compute(c.box, c.normal, Matrix4<float>(), c.bottom, c.top, 1.0f, f));
        EXPECT_EQ(f.distance, 123) << "untouched";
    }
}

TEST(DefectViewFraming, OcclusionPullsTheEyeInFrontOfTheHit)
{
    DefectViewFraming::Framing f;
    ASSERT_TRUE(DefectViewFraming::Compute(radiusTwoBox(), {0, 0, 1}, Matrix4<float>(), 45, 45, 1.0f, f));
    // A hit 1 from the target, nearer than the eye at 2: distance 0.9.
    DefectViewFraming::Framing pulled = f;
    EXPECT_TRUE(DefectViewFraming::PullInFrontOf({1, 2, 6}, pulled));
    EXPECT_NEAR(pulled.distance, 0.9f, 1e-5);
    expectNearVector(pulled.eye, {1, 2, 5.9f});
    // A hit beyond the eye, or exactly at its distance, changes nothing.
    for (const Vector3<float> hit : {Vector3<float>(1, 2, 8), Vector3<float>(1, 2, 7)}) {
        DefectViewFraming::Framing same = f;
        EXPECT_FALSE(DefectViewFraming::PullInFrontOf(hit, same));
        EXPECT_EQ(same.distance, f.distance);
    }
    // The view looks from the eye at the target: the target lies straight ahead.
    const Matrix4<float> view = DefectViewFraming::ViewMatrix(pulled, Vector3<double>(0, 1, 0));
    const Vector3<float> ahead = view.TransformPoint(pulled.target);
    EXPECT_NEAR(ahead.x, 0, 1e-5);
    EXPECT_NEAR(ahead.y, 0, 1e-5);
    EXPECT_NEAR(std::fabs(ahead.z), 0.9f, 1e-5);
    const Vector3<float> eye = view.TransformPoint(pulled.eye);
    expectNearVector(eye, {0, 0, 0});
    // Looking along the scene up still gives a view, not the identity.
    const Matrix4<float> along = DefectViewFraming::ViewMatrix(pulled, Vector3<double>(0, 0, 1));
    EXPECT_FALSE(along.IsIdentity());
    const Vector3<float> target = along.TransformPoint(pulled.target);
    EXPECT_NEAR(target.x, 0, 1e-5);
    EXPECT_NEAR(target.y, 0, 1e-5);
    EXPECT_NEAR(std::fabs(target.z), 0.9f, 1e-5);
}
