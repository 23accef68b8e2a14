// The scene drawn on the OpenGL device and picked on the CPU agree pixel for pixel.
#include "SceneFixtures.h"

#include "platform/kvx/graphics/SceneRenderer.h"
#include "platform/kvx/graphics/SelectionStage.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

#include <gtest/gtest.h>

using namespace KVX;
using namespace KVX::Graphics;
using namespace KvxTest;
using Objects::ADevMatrix;

TEST(KvxSceneGL, WhatIsDrawnIsWhatIsPicked)
{
    AutoPtr<Devices::AVirtualDevice> device;
    KVX_REQUIRE_GL(device);
    const int W = 128, H = 96;
    AutoPtr<Devices::ARenderTarget> target = Devices::TestSupport::boundTarget(device, W, H);
    ASSERT_TRUE(target);

    AutoPtr<ARenderList> world(new ARenderList(nullptr, 1));
    AutoPtr<GeometryNode> cube(geometryNode(makeCube()));
    // Off centre and turned, so that a mirrored or flipped convention on either side shows.
    cube->WorldMatrix(new Objects::SharedMatrix(ADevMatrix::Multiply(ADevMatrix::Rotation(vec3<float>(1, 2, 0), 0.6f),
                                                                     ADevMatrix::Translation(vec3<float>(0.9f, 0.4f, 0)))));
    AutoPtr<Devices::EffectInstance> solid(device->Effects().Acquire("Stock_Solid")->NewInstance());
    cube->EffectInst(solid);
    world->Add(cube);

    AutoPtr<Devices::ARenderCamera> camera(new Devices::ARenderCamera);
    camera->LookAt(vec3<float>(0, 0, 5), vec3<float>(0, 0, 0), vec3<float>(0, 1, 0));
    camera->Perspective(0.9f, float(W) / H, 0.1f, 50.0f);
    AutoPtr<Devices::ADrawContext> context(new Devices::ADrawContext(device));
    context->SetViewMatrix(camera->ViewMatrix()->Matrix());
    context->SetProjectionMatrix(camera->ProjectionMatrix()->Matrix());
    SceneRenderer renderer;
    ASSERT_EQ(renderer.Draw(device, *context, world), 1);
    const Devices::TestSupport::Picture pic = Devices::TestSupport::readBack(target);
    ASSERT_EQ(pic.px.size(), std::size_t(W) * H * 4);

    AutoPtr<SelectionStage> stage(new SelectionStage);
    Devices::SelectionContext selection;
    Devices::IIntersectionList hits;
    stage->Setup(true);
    stage->SetWorld(world);
    stage->SetCamera(camera);
    stage->SetSelectionContext(&selection);
    stage->SetIntersectionList(&hits);
    stage->Setup(0);

    auto covered = [&](int x, int y) { return pic.at(x, y)[3] > 0; };
    int compared = 0, inside = 0;
    for (int y = 1; y + 1 < H; y += 2)
        for (int x = 1; x + 1 < W; x += 2) {
            // Only pixels away from the silhouette: their neighbours agree.
            const bool c = covered(x, y);
            bool uniform = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    uniform = uniform && covered(x + dx, y + dy) == c;
            if (!uniform)
                continue;
            AutoPtr<Devices::PointRegion> region(new Devices::PointRegion(x + 0.5f, y + 0.5f, 0.0f));
            region->SetViewportSize(float(W), float(H), 1.0f / W, 1.0f / H);
            hits.Clear();
            stage->SetSelectionRegion(region);
            ASSERT_TRUE(stage->Run());
            EXPECT_EQ(hits.Count() > 0, c) << "pixel " << x << ", " << y;
            ++compared;
            inside += c;
        }
    EXPECT_GT(compared, 1000);
    EXPECT_GT(inside, 100); // the cube is in the picture
}
