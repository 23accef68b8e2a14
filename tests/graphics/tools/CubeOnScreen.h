#pragma once
// The closed cube [1, 7]^3 in its eight octree cells, drawn as loaded cells are, as the main
// model, and off-screen pictures of it looking down -y, for the tools' tests on Mesa.
#include "EditFixtures.h"

#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/ZvmMaterial.h"
#include "platform/kvx/devices/DrawContext.h"
#include "tests/graphics/system/GLFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace Zenthor { namespace Graphics { namespace EditTest {

struct CubeOnScreen {
    CubeOnScreen(TGSController& tgs, int size)
        : tgs(tgs), size(size), red(Zenthor::Objects::Color4(1.0f, 0.0f, 0.0f, 1.0f))
    {
        namespace O = Zenthor::Objects;
        model = new KVX::Graphics::ZVMRenderNode(1);
        model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
        for (const auto& cell : cube.cells()) {
            O::OctreeCellAdress address;
            address.push_back((unsigned char)cell.first);
            AutoPtr<KVX::Graphics::ZvmSubRenderNode> node(
                new KVX::Graphics::ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), address));
            node->AddLodMesh(makeMesh(cell.second).get(), 15);
            node->MaterialInst(red.effectInstance());
            node->EffectInst(red.effectInstance());
            model->AddChild(node.get());
            cellOf[cell.first] = node;
        }
        added = tgs.mainScene()->addSceneItem(model.get(), Models);
        tgs.mainScene()->syncChanges();

        renderer.reset(dynamic_cast<OffscreenRenderer*>(tgs.getOffscreenRenderer(tgs.mainScene())));
        if (!renderer)
            return;
        tgs_test::AimSquareShot(*renderer, size,
                                O::Vector3<float>(4, 20, 4),
                                O::Vector3<float>(0, -16, 0),
                                O::Vector3<float>(0, 0, -1));
    }

    bool ready() const { return added && renderer != nullptr; }

    Quarvel::Dorimund::Common::ZVImageT<Quarvel::Dorimund::Common::ZVRGBA> picture()
    {
        tgs.mainScene()->syncChanges();
        Quarvel::Dorimund::Common::ZVImageT<Quarvel::Dorimund::Common::ZVRGBA> image(size, size, true);
        EXPECT_TRUE(renderer->SaveScreen(image));
        return image;
    }

    // Where a world point lands in the pictures, by the renderer's own matrices.
    KVX::vec3<float> screen(const KVX::vec3<float>& world)
    {
        KVX::Devices::ADrawContext cpu(tgs.virtualDevice());
        cpu.SetViewMatrix(renderer->camera()->ViewMatrix()->Matrix());
        cpu.SetProjectionMatrix(renderer->camera()->ProjectionMatrix()->Matrix());
        cpu.SetViewportSize(size, size);
        KVX::vec3<float> s;
        EXPECT_TRUE(cpu.WorldPointToScreenPoint(world, s));
        return s;
    }

    // The picture without the model.
    Quarvel::Dorimund::Common::ZVImageT<Quarvel::Dorimund::Common::ZVRGBA> empty()
    {
        tgs.mainScene()->hideNode(model.get(), Models);
        auto image = picture();
        tgs.mainScene()->showNode(model.get(), Models);
        return image;
    }

    TGSController& tgs;
    const int size;
    ZvmMaterial red;
    const Cube cube;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model;
    std::map<int, AutoPtr<KVX::Graphics::ZvmSubRenderNode>> cellOf;
    std::unique_ptr<OffscreenRenderer> renderer;
    bool added = false;
};

}}} // namespace Zenthor::Graphics::EditTest
