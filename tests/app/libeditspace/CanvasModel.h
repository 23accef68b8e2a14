#pragma once
// The main scene's model as the canvas holds it, and the open box the workspace tests load.
#include "tests/app/CanvasMeshes.h"

#include "graphics/system/TGSController.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"

#include <array>
#include <cstdint>
#include <vector>

namespace EditSpaceTest {

using AppTest::OpenBoxObj;

inline KVX::Graphics::ZVMRenderNode* MainModel()
{
    Zenthor::Graphics::ZvmScene* scene = GetTGSCtrl(nullptr)->mainScene();
    scene->syncChanges();
    return scene->getMainModel();
}

// Corners of every triangle a cell draws: its plain geometry when it has one, else its
// full-resolution level.
inline std::vector<std::array<float, 9>> DrawnTriangles(KVX::Graphics::ZvmSubRenderNode* cell)
{
    std::vector<std::array<float, 9>> out;
    Zenthor::Graphics::ZvmSimpleMesh* mesh = cell ? cell->RenderGeometry() : nullptr;
    if (!mesh)
        mesh = cell ? cell->LodMesh(15) : nullptr;
    if (!mesh || !mesh->VertexBuffer() || !mesh->IndexBuffer())
        return out;
    const float* words = mesh->VertexBuffer()->Data();
    const unsigned stride = mesh->VertexBuffer()->Stride();
    for (std::uint32_t k = 0; 3 * k + 2 < mesh->IndexBuffer()->IndexCount(); ++k) {
        std::array<float, 9> t;
        for (int j = 0; j < 3; ++j) {
            const float* p = words + std::size_t(mesh->IndexBuffer()->Index(3 * k + j)) * stride;
            for (int c = 0; c < 3; ++c)
                t[3 * j + c] = p[c];
        }
        out.push_back(t);
    }
    return out;
}

inline int ModelFaces()
{
    return AppTest::FaceCount(MainModel(), DrawnTriangles);
}

// Edges used by one drawn triangle only, corners welded on position; -1 without a model.
inline int ModelOpenEdges()
{
    return AppTest::OpenEdgeCount(MainModel(), DrawnTriangles);
}

} // namespace EditSpaceTest
