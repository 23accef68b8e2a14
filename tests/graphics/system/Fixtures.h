// Small display meshes and cells for the graphics-system tests.
#pragma once

#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/ZvmSubRenderNode.h"

#include <vector>

namespace tgs_test {

// n separate triangles spread over the box [lo, hi] (first corner at lo, last at hi);
// triangle f has area 0.5 * s * s with s = (hi - lo) / n along x.
inline KVX::Objects::AutoPtr<Zenthor::Graphics::ZvmSimpleMesh> boxMesh(float lo, float hi, int faces = 2)
{
    std::vector<float> p, n;
    std::vector<unsigned int> idx;
    const float s = (hi - lo) / float(faces);
    for (int f = 0; f < faces; ++f) {
        const float x = lo + s * f;
        const float z = f == faces - 1 ? hi : lo;
        const float tri[9] = {x, lo, lo, x + s, lo, lo, x, lo + s, z};
        p.insert(p.end(), tri, tri + 9);
        for (int k = 0; k < 3; ++k) {
            n.insert(n.end(), {0, 0, 1});
            idx.push_back(unsigned(3 * f + k));
        }
    }
    // One vertex at hi in y so the box spans [lo, hi] on every axis.
    p[p.size() - 5] = hi;
    return Zenthor::Graphics::ZvmSimpleMesh::fromBuffers<unsigned int>(int(p.size() / 3), p.data(), n.data(), nullptr,
                                                                       nullptr, int(idx.size()), idx.data());
}

inline Zenthor::Objects::OctreeCellAdress address(std::initializer_list<int> codes)
{
    Zenthor::Objects::OctreeCellAdress a;
    for (int c : codes)
        a.push_back((unsigned char)c);
    return a;
}

inline std::vector<int> codes(const Zenthor::Objects::OctreeCellAdress& a)
{
    std::vector<int> out;
    for (size_t i = 0; i < a.size(); ++i)
        out.push_back(a.at(int(i)));
    return out;
}

// A cell holding one level-15 mesh over [lo, hi], at an address or without one.
inline KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell(float lo, float hi,
                                                                   const Zenthor::Objects::OctreeCellAdress* at = nullptr)
{
    KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode> node(
        at ? new KVX::Graphics::ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), *at)
           : new KVX::Graphics::ZvmSubRenderNode());
    node->AddLodMesh(boxMesh(lo, hi), 15);
    return node;
}

} // namespace tgs_test
