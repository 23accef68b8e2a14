#include "algorithm/repair/ZvmBVHRawMesh.h"

#include "objects/Matrix.h"
#include "objects/Model.h"
#include "objects/RawMesh.h"

namespace Zenthor
{
namespace Algorithm
{

namespace
{

// Appends a raw mesh, optionally carried by a world matrix (the mesh itself is not changed).
// Triangles naming a position the mesh does not have are left out.
void appendMesh(Objects::RawMesh& mesh, ZvmBVHRawMesh::Mesh& soup, const Objects::Matrix4<float>* world)
{
    const size_t positions = mesh.positionsSize();
    const size_t indices = mesh.indicesSize();
    if (positions == 0 || indices == 0 || indices % 3 != 0)
        return;
    const size_t base = soup.positions.size();
    soup.positions.reserve(base + positions);
    for (size_t i = 0; i < positions; ++i)
    {
        Objects::Vector3<float> p = mesh.positionAt(i);
        if (world)
            p = world->TransformPoint(p);
        soup.positions.emplace_back(p.x, p.y, p.z);
    }
    if (mesh.normalsSize() == positions)
        for (size_t i = 0; i < positions; ++i)
        {
            Objects::Vector3<float> n = mesh.normalAt(i);
            if (world)
                n = world->TransformVector(n).normalize();
            soup.normals.emplace_back(n.x, n.y, n.z);
        }
    if (mesh.textureCoordsSize() == positions)
        for (size_t i = 0; i < positions; ++i)
        {
            const Objects::Vector2<float>& uv = mesh.textureCoordAt(i);
            soup.textureCoords.emplace_back(uv.x, uv.y);
        }
    soup.triangles.reserve(soup.triangles.size() + indices / 3);
    for (size_t i = 0; i < indices; i += 3)
    {
        const size_t a = mesh.indexAt(i), b = mesh.indexAt(i + 1), c = mesh.indexAt(i + 2);
        if (a >= positions || b >= positions || c >= positions)
            continue;
        ZvmBVHRawMesh::Triangle t;
        t.v[0] = int32_t(base + a);
        t.v[1] = int32_t(base + b);
        t.v[2] = int32_t(base + c);
        soup.triangles.push_back(t);
    }
}

} // namespace

void AppendMesh(Objects::RawMesh& mesh, ZvmBVHRawMesh::Mesh& soup) { appendMesh(mesh, soup, nullptr); }

void ZvmBVHRawMesh::BuildBVH(Objects::RawMesh* mesh)
{
    if (!mesh)
        return;
    AppendMesh(*mesh, mMesh);
    BuildTree();
}

void ZvmBVHRawMesh::BuildBVH(Objects::Model* model)
{
    if (!model)
        return;
    const bool identity = model->worldMatrix.IsIdentity();
    for (Objects::Group* group : model->groups)
    {
        auto* node = dynamic_cast<Objects::Node*>(group);
        if (!node || node->lodLevel < Objects::kFullResolutionLod)
            continue;
        appendMesh(node->mesh, mMesh, identity ? nullptr : &model->worldMatrix);
    }
    BuildTree();
}

} // namespace Algorithm
} // namespace Zenthor
