#pragma once
// The open box the canvas and workspace tests import, and counts over a model's drawn
// triangles: faces, and edges that only one triangle uses.
#include "graphics/system/ZVMRenderNode.h"

#include <QByteArray>

#include <array>
#include <map>
#include <utility>

namespace AppTest {

// A box [0, 2]^3 of n x n squares per side (two triangles each, corners shared, facing out)
// without its top side: one hole of 4n boundary edges at z = 2.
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
    // Each side: its origin and the steps u, v with u x v pointing out of the box.
    struct Side {
        std::array<int, 3> origin, u, v;
    };
    const Side sides[] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, // z = 0
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, // x = 0
        {{n, 0, 0}, {0, 1, 0}, {0, 0, 1}}, // x = 2
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, // y = 0
        {{0, n, 0}, {0, 0, 1}, {1, 0, 0}}, // y = 2
    };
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

// Triangles of every cell of the model as `trianglesOf(cell)` gives them (nine corner
// coordinates each); 0 without a model.
template <class TrianglesOf>
int FaceCount(KVX::Graphics::ZVMRenderNode* model, TrianglesOf trianglesOf)
{
    int faces = 0;
    if (model)
        for (const auto& cell : model->GetSubRenderNodes())
            faces += int(trianglesOf(cell.get()).size());
    return faces;
}

// Edges of those triangles that only one triangle uses, corners welded on position; -1
// without a model.
template <class TrianglesOf>
int OpenEdgeCount(KVX::Graphics::ZVMRenderNode* model, TrianglesOf trianglesOf)
{
    if (!model)
        return -1;
    typedef std::array<float, 3> P;
    std::map<std::pair<P, P>, int> uses;
    for (const auto& cell : model->GetSubRenderNodes())
        for (const auto& t : trianglesOf(cell.get()))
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

} // namespace AppTest
