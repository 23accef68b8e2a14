#pragma once
// Small surfaces with known answers for the repair tests.

#include "platform/torvel/GSurface.h"
#include "platform/torvel/MeshPolygons.h"
#include "platform/torvel/VFTriangleMesh.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <utility>
#include <vector>

namespace repairtest
{

// (n+1) x (n+1) vertices at integer x, y (z = 0); vertex id j*(n+1)+i. Quads whose lower-left
// corner lies in [holeLo, holeHi) on both axes are left out.
template <typename Mesh, typename Skip>
void fillGridIf(Mesh& mesh, int nx, int ny, float x0, Skip skip, bool withNormals = true)
{
    const Wm4::Vector3f up(0, 0, 1);
    const unsigned base = mesh.GetMaxVertexID();
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            mesh.AppendVertex(Wm4::Vector3f(x0 + float(i), float(j), 0.0f), withNormals ? &up : nullptr);
    auto id = [nx, base](int i, int j) { return base + unsigned(j * (nx + 1) + i); };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
        {
            if (skip(i, j))
                continue;
            mesh.AppendTriangle(id(i, j), id(i + 1, j), id(i + 1, j + 1));
            mesh.AppendTriangle(id(i, j), id(i + 1, j + 1), id(i, j + 1));
        }
}

template <typename Mesh>
void fillGrid(Mesh& mesh, int n, int holeLo = -1, int holeHi = -1, bool withNormals = true)
{
    const Wm4::Vector3f up(0, 0, 1);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            mesh.AppendVertex(Wm4::Vector3f(float(i), float(j), 0.0f), withNormals ? &up : nullptr);
    auto id = [n](int i, int j) { return unsigned(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            if (i >= holeLo && i < holeHi && j >= holeLo && j < holeHi)
                continue;
            mesh.AppendTriangle(id(i, j), id(i + 1, j), id(i + 1, j + 1));
            mesh.AppendTriangle(id(i, j), id(i + 1, j + 1), id(i, j + 1));
        }
}

// Loop around the square hole [lo, hi]^2 of a grid, in the direction opposite to the
// surrounding triangles' winding along it.
inline std::vector<unsigned int> squareLoop(int n, int lo, int hi)
{
    auto id = [n](int i, int j) { return unsigned(j * (n + 1) + i); };
    std::vector<unsigned int> loop;
    for (int i = lo; i < hi; ++i)
        loop.push_back(id(i, lo));
    for (int j = lo; j < hi; ++j)
        loop.push_back(id(hi, j));
    for (int i = hi; i > lo; --i)
        loop.push_back(id(i, hi));
    for (int j = hi; j > lo; --j)
        loop.push_back(id(lo, j));
    return loop;
}

// Boundary edges of a mesh, and whether every edge is used consistently (each directed
// edge at most once).
inline std::pair<int, bool> boundaryAndOrientation(const qlx::VFTriangleMesh& mesh)
{
    std::map<std::pair<unsigned, unsigned>, int> directed;
    for (unsigned t : mesh.Triangles())
    {
        unsigned c[3];
        mesh.GetTriangle(t, c);
        for (int k = 0; k < 3; ++k)
            ++directed[{c[k], c[(k + 1) % 3]}];
    }
    int boundary = 0;
    bool consistent = true;
    for (const auto& d : directed)
    {
        if (d.second > 1)
            consistent = false;
        if (!directed.count({d.first.second, d.first.first}))
            ++boundary;
    }
    return {boundary, consistent};
}

// Boundary loops of a mesh, each running against the winding of its triangles (the direction
// in which a fill continues the surface).
inline std::vector<std::vector<unsigned>> boundaryLoops(const qlx::VFTriangleMesh& mesh)
{
    std::map<std::pair<unsigned, unsigned>, int> directed;
    for (unsigned t : mesh.Triangles())
    {
        unsigned c[3];
        mesh.GetTriangle(t, c);
        for (int k = 0; k < 3; ++k)
            ++directed[{c[k], c[(k + 1) % 3]}];
    }
    std::map<unsigned, unsigned> next; // b -> a for a boundary edge a -> b
    for (const auto& d : directed)
        if (!directed.count({d.first.second, d.first.first}))
            next[d.first.second] = d.first.first;
    std::vector<std::vector<unsigned>> loops;
    while (!next.empty())
    {
        std::vector<unsigned> loop;
        unsigned v = next.begin()->first;
        while (next.count(v))
        {
            loop.push_back(v);
            const unsigned w = next[v];
            next.erase(v);
            v = w;
        }
        loops.push_back(loop);
    }
    return loops;
}

} // namespace repairtest
