#include "platform/torvel/SurfaceOps.h"

#include <algorithm>
#include <cmath>

namespace qlx {

void GetSubMesh(const GSurface& source, GSurface& target, const std::vector<unsigned int>& triangles,
                IDMap<unsigned int>* vertexMap, IDMap<unsigned int>* triangleMap)
{
    const VFTriangleMesh* from = source.GetMesh();
    VFTriangleMesh* to = target.GetMesh();
    if (!from || !to) return;
    GSurface& src = const_cast<GSurface&>(source);
    VFTriangleMesh* srcUV = src.UVLayer(0, false);
    VFTriangleMesh* dstUV = srcUV ? target.UVLayer(0, true) : nullptr;
    IDMap<unsigned int> localVertices, localUVVertices;
    IDMap<unsigned int>& vertices = vertexMap ? *vertexMap : localVertices;

    for (unsigned int t : triangles) {
        if (!from->IsTriangle(t)) continue;
        unsigned int corners[3];
        from->GetTriangle(t, corners);
        unsigned int mapped[3];
        for (int k = 0; k < 3; ++k) {
            unsigned int v = vertices.Lookup(corners[k]);
            if (v == IMesh::InvalidID) {
                const Wm4::Vector3f normal = from->GetNormal(corners[k]);
                v = to->AppendVertex(from->GetVertex(corners[k]), &normal);
                vertices.Set(corners[k], v);
            }
            mapped[k] = v;
        }
        const unsigned int nt = to->AppendTriangle(mapped[0], mapped[1], mapped[2], from->GetGroupT(t));
        if (nt == IMesh::InvalidID) continue;
        if (triangleMap) triangleMap->Set(t, nt);
        if (dstUV && srcUV->IsTriangle(t)) {
            unsigned int uvCorners[3];
            srcUV->GetTriangle(t, uvCorners);
            unsigned int uvMapped[3];
            for (int k = 0; k < 3; ++k) {
                unsigned int v = localUVVertices.Lookup(uvCorners[k]);
                if (v == IMesh::InvalidID) {
                    v = dstUV->AppendVertex(srcUV->GetVertex(uvCorners[k]));
                    localUVVertices.Set(uvCorners[k], v);
                }
                uvMapped[k] = v;
            }
            dstUV->InsertTriangle(nt, uvMapped[0], uvMapped[1], uvMapped[2], srcUV->GetGroupT(t));
        }
    }
    if (MaterialSet* materials = src.GetMaterials(false)) *target.GetMaterials(true) = *materials;
}

void GetTriangleIDList(const VFTriangleMesh& mesh, std::vector<unsigned int>& ids)
{
    ids.clear();
    ids.reserve(mesh.GetTriangleCount());
    for (unsigned int t : mesh.Triangles()) ids.push_back(t);
}

void FindConnectedGroupComponents(const VFTriangleMesh& mesh, const std::set<unsigned int>& triangles,
                                  std::vector<std::vector<unsigned int>>& components, bool bSort)
{
    components.clear();
    std::set<unsigned int> unvisited;
    for (unsigned int t : triangles) {
        if (mesh.IsTriangle(t)) unvisited.insert(t);
    }
    while (!unvisited.empty()) {
        std::vector<unsigned int> component;
        std::vector<unsigned int> stack{*unvisited.begin()};
        unvisited.erase(unvisited.begin());
        while (!stack.empty()) {
            const unsigned int t = stack.back();
            stack.pop_back();
            component.push_back(t);
            unsigned int neighbours[3];
            mesh.FindNeighbours(t, neighbours);
            for (unsigned int n : neighbours) {
                auto it = unvisited.find(n);
                if (it != unvisited.end()) {
                    unvisited.erase(it);
                    stack.push_back(n);
                }
            }
        }
        if (bSort) std::sort(component.begin(), component.end());
        components.push_back(std::move(component));
    }
}

void TriangleOneRing(const VFTriangleMesh& mesh, unsigned int vertex, std::vector<unsigned int>& triangles,
                     bool bAppend, bool* bBoundary)
{
    if (!bAppend) triangles.clear();
    if (!mesh.IsVertex(vertex)) {
        if (bBoundary) *bBoundary = false;
        return;
    }
    mesh.TriangleOneRing(vertex, triangles, bAppend);
    if (bBoundary) *bBoundary = mesh.IsBoundaryVertex(vertex);
}

Wm4::Vector3f GetTriangleNormal(const VFTriangleMesh& mesh, unsigned int triangle)
{
    Wm4::Vector3f p[3];
    mesh.GetTriangle(triangle, p, nullptr);
    Wm4::Vector3f n = (p[1] - p[0]).Cross(p[2] - p[0]);
    n.Normalize();
    return n;
}

Wm4::Vector3f GetTriangleCentroid(const VFTriangleMesh& mesh, unsigned int triangle)
{
    Wm4::Vector3f p[3];
    mesh.GetTriangle(triangle, p, nullptr);
    return (p[0] + p[1] + p[2]) / 3.0f;
}

float GetTriangleArea(const VFTriangleMesh& mesh, unsigned int triangle)
{
    Wm4::Vector3f p[3];
    mesh.GetTriangle(triangle, p, nullptr);
    return 0.5f * (p[1] - p[0]).Cross(p[2] - p[0]).Length();
}

bool IsValid(const VFTriangleMesh& mesh) { return mesh.GetTriangleCount() > 0; }

} // namespace qlx
