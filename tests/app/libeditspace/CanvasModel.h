#pragma once
// The main scene's model as the canvas holds it, and the open box the workspace tests load.
#include "graphics/system/TGSController.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>
#include <map>
#include <utility>

namespace EditSpaceTest {

// A box [0, 2]^3 of n x n squares per side without its top side: one hole of 4n edges.
inline QByteArray OpenBoxObj(int n)
{
    std::map<std::array<int, 3>, int> index;
    QByteArray vertices, faces;
    auto vertex = [&](const std::array<int, 3>& p) {
        auto found = index.find(p);
        if (found != index.end())
            return found->second;
        const int number = int(index.size()) + 1;
        index[p] = number;
        vertices += "v " + QByteArray::number(2.0 * p[0] / n) + ' ' + QByteArray::number(2.0 * p[1] / n) + ' ' +
                    QByteArray::number(2.0 * p[2] / n) + '\n';
        return number;
    };
    struct Side {
        std::array<int, 3> origin, u, v;
    };
    const Side sides[] = {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                          {{n, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
                          {{0, n, 0}, {0, 0, 1}, {1, 0, 0}}};
    for (const Side& s : sides)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                auto at = [&](int a, int b) {
                    std::array<int, 3> p;
                    for (int c = 0; c < 3; ++c)
                        p[c] = s.origin[c] + a * s.u[c] + b * s.v[c];
                    return vertex(p);
                };
                const int p00 = at(i, j), p10 = at(i + 1, j), p11 = at(i + 1, j + 1), p01 = at(i, j + 1);
                faces += "f " + QByteArray::number(p00) + ' ' + QByteArray::number(p10) + ' ' + QByteArray::number(p11) + '\n';
                faces += "f " + QByteArray::number(p00) + ' ' + QByteArray::number(p11) + ' ' + QByteArray::number(p01) + '\n';
            }
    return vertices + faces;
}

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
    int faces = 0;
    if (KVX::Graphics::ZVMRenderNode* model = MainModel())
        for (const auto& cell : model->GetSubRenderNodes())
            faces += int(DrawnTriangles(cell.get()).size());
    return faces;
}

// Edges used by one drawn triangle only, corners welded on position; -1 without a model.
inline int ModelOpenEdges()
{
    KVX::Graphics::ZVMRenderNode* model = MainModel();
    if (!model)
        return -1;
    typedef std::array<float, 3> P;
    std::map<std::pair<P, P>, int> uses;
    for (const auto& cell : model->GetSubRenderNodes())
        for (const auto& t : DrawnTriangles(cell.get()))
            for (int k = 0; k < 3; ++k) {
                P a{t[3 * k], t[3 * k + 1], t[3 * k + 2]};
                P b{t[3 * ((k + 1) % 3)], t[3 * ((k + 1) % 3) + 1], t[3 * ((k + 1) % 3) + 2]};
                ++uses[a < b ? std::make_pair(a, b) : std::make_pair(b, a)];
            }
    int open = 0;
    for (const auto& e : uses)
        open += e.second == 1;
    return open;
}

} // namespace EditSpaceTest
