// Graphics-system tests on the OpenGL 3.3 core device (Mesa's software renderer under Xvfb).
#pragma once

#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmMaterial.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "tests/platform/kvx/devices/CubeFixture.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace tgs_test {

// True when the controller runs on the OpenGL core device (initialised here).
inline bool InitializeOnGLCore(Zenthor::Graphics::TGSController& tgs)
{
    tgs.configController()->VirtualDevice(L"");
    tgs.Initialize();
    return tgs.virtualDevice() && std::string(tgs.virtualDevice()->TypeName()) == "VirtualDeviceGLCore";
}

// Aims an off-screen renderer of the main models: a square picture of `size` pixels from
// `position` along `direction`, 45 degrees of view, solid shading.
inline void AimSquareShot(Zenthor::Graphics::OffscreenRenderer& renderer, int size,
                          const Zenthor::Objects::Vector3<float>& position,
                          const Zenthor::Objects::Vector3<float>& direction,
                          const Zenthor::Objects::Vector3<float>& up)
{
    Zenthor::Objects::CameraInfo shot;
    shot.imageWidth = shot.imageHeight = float(size);
    shot.position = position;
    shot.direction = direction;
    shot.up = up;
    shot.fovy = 0.785398f;
    shot.aspectRatio = 1.0f;
    shot.perspective = true;
    shot.principalPointX = shot.principalPointY = 0.5;
    renderer.SetWorld(Zenthor::Graphics::Models);
    renderer.SetCamera(shot);
    renderer.SetViewportSize(float(size), float(size));
    renderer.SetDisplayMode(Zenthor::Graphics::IRenderSettingController::Solid);
}

// A unit cube of one colour at the given world matrix, in the main scene's models.
inline KVX::Objects::AutoPtr<KVX::Graphics::GeometryNode> AddCube(Zenthor::Graphics::TGSController& tgs,
                                                                   const Zenthor::Objects::Color4& colour,
                                                                   const KVX::Objects::ADevMatrix& world)
{
    KVX::Objects::AutoPtr<KVX::Graphics::GeometryNode> cube(new KVX::Graphics::GeometryNode);
    KVX::Objects::AutoPtr<KVX::Devices::SimpleMesh> mesh(KVX::Devices::TestSupport::makeCube());
    cube->RenderGeometry(mesh.get());
    Zenthor::Graphics::ZvmMaterial material(colour);
    cube->EffectInst(material.effectInstance());
    KVX::Objects::AutoPtr<KVX::Objects::SharedMatrix> at(new KVX::Objects::SharedMatrix(world));
    cube->WorldMatrix(at.get());
    tgs.mainScene()->addSceneItem(cube.get(), Zenthor::Graphics::Models);
    tgs.mainScene()->syncChanges();
    return cube;
}

} // namespace tgs_test

// Skips the test without an OpenGL 3.3 core context, and fails it under CI.
#define MW_REQUIRE_GL_CORE(tgs)                                                                                        \
    do {                                                                                                               \
        KVX::Devices::TestSupport::ensureGuiApplication();                                                             \
        if (!tgs_test::InitializeOnGLCore(tgs)) {                                                                      \
            if (KVX::Devices::TestSupport::inCI())                                                                     \
                FAIL() << "no OpenGL 3.3 core context";                                                                \
            GTEST_SKIP() << "no OpenGL 3.3 core context";                                                              \
        }                                                                                                              \
    } while (0)
