#pragma once
// A model render node whose one cell spans the cube [lo, hi] on every axis.

#include "graphics/system/ZVMRenderNode.h"
#include "tests/graphics/system/Fixtures.h"

namespace ManipTest {

inline KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> boxModel(float lo, float hi)
{
    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> model(
        new KVX::Graphics::ZVMRenderNode(KVX::Objects::SBox3(lo, lo, lo, hi, hi, hi), L"box.zvm"));
    const Zenthor::Objects::OctreeCellAdress at = tgs_test::address({1});
    model->AddChild(tgs_test::cell(lo, hi, &at));
    return model;
}

} // namespace ManipTest
