// A graphics node with a plain render node and a box frame, for the node tests.
#pragma once

#include "graphics/objects/ZvmGraphicsNode.h"

struct BoxNode : Zenthor::Graphics::ZvmGraphicsNode {
    KVX::vec3<float> origin;
    KVX::vec3<float> lengths{2, 3, 4};
    KVX::vec4<float> colour;
    void init() override
    {
        ZvmGraphicsNode::init();
        setRenderNode(KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode>(new KVX::Graphics::ARenderNode));
    }
    void setColor(const vec4& c) override { colour = c; }
    vec4 getColor() override { return colour; }
    vec3 getUntransformedPosition() override { return origin; }
    vec3 getUntransformedXDirection() override { return vec3(1, 0, 0); }
    vec3 getUntransformedYDirection() override { return vec3(0, 1, 0); }
    vec3 getUntransformedZDirection() override { return vec3(0, 0, 1); }
    float getUntransformedXLength() override { return lengths.x; }
    float getUntransformedYLength() override { return lengths.y; }
    float getUntransformedZLength() override { return lengths.z; }
};
