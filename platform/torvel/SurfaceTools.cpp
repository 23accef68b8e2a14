#include "platform/torvel/SurfaceTools.h"

#include "platform/torvel/Wm4Geometry.h"

#include <set>

namespace qlx
{

boost::shared_ptr<Material> SurfaceTools::FindOrCreateMaterial(MaterialSet& materials, const std::string& name,
                                                               unsigned int& id)
{
    for (const auto& entry : materials.GetAll())
    {
        if (entry.second && entry.second->GetName() == name)
        {
            id = entry.first;
            return entry.second;
        }
    }
    id = materials.GetAll().empty() ? 0u : materials.GetAll().rbegin()->first + 1;
    boost::shared_ptr<Material> material(new Material(name));
    materials.SetMaterial(id, material);
    return material;
}

unsigned int SurfaceTools::MaterialID(const MaterialSet& materials, const boost::shared_ptr<Material>& material)
{
    for (const auto& entry : materials.GetAll())
        if (entry.second == material)
            return entry.first;
    return IMesh::InvalidID;
}

namespace
{

Wm4::Vector3f faceNormalWeighted(const VFTriangleMesh& mesh, unsigned int t)
{
    Wm4::Vector3f p[3];
    mesh.GetTriangle(t, p, nullptr);
    return (p[1] - p[0]).Cross(p[2] - p[0]);
}

void estimate(VFTriangleMesh& mesh, unsigned int v, int mode)
{
    if (!mesh.IsVertex(v))
        return;
    std::vector<unsigned int> ring;
    mesh.TriangleOneRing(v, ring);
    Wm4::Vector3f sum;
    for (unsigned int t : ring)
    {
        Wm4::Vector3f n = faceNormalWeighted(mesh, t);
        if (mode != 1)
            Wm4::NormalizeSafe(n);
        sum += n;
    }
    if (ring.empty())
        return;
    if (Wm4::NormalizeSafe(sum) > 0.0f)
        mesh.SetNormal(v, sum);
}

} // namespace

void SurfaceTools::EstimateNormals(VFTriangleMesh& mesh, int mode)
{
    for (unsigned int v : mesh.Vertices())
        estimate(mesh, v, mode);
}

void SurfaceTools::EstimateNormals(VFTriangleMesh& mesh, const std::set<unsigned int>& vertices, int mode)
{
    for (unsigned int v : vertices)
        estimate(mesh, v, mode);
}

void SurfaceTools::EstimateNormals(VFTriangleMesh& mesh, const std::vector<unsigned int>& vertices, int mode)
{
    for (unsigned int v : vertices)
        estimate(mesh, v, mode);
}

Wm4::Vector3f SurfaceTools::GetTriangleNormal(const VFTriangleMesh& mesh, unsigned int t)
{
    if (!mesh.IsTriangle(t))
        return Wm4::Vector3f();
    Wm4::Vector3f n = faceNormalWeighted(mesh, t);
    Wm4::NormalizeSafe(n);
    return n;
}

Wm4::Vector3f SurfaceTools::GetTriangleCentroid(const VFTriangleMesh& mesh, unsigned int t)
{
    if (!mesh.IsTriangle(t))
        return Wm4::Vector3f();
    Wm4::Vector3f p[3];
    mesh.GetTriangle(t, p, nullptr);
    return (p[0] + p[1] + p[2]) * (1.0f / 3.0f);
}

void SurfaceTools::GetTriangleFrame(const VFTriangleMesh& mesh, unsigned int t, Wm4::Vector3f& tangent0,
                                    Wm4::Vector3f& tangent1, Wm4::Vector3f& normal)
{
    normal = GetTriangleNormal(mesh, t);
    tangent0 = Wm4::Vector3f();
    tangent1 = Wm4::Vector3f();
    if (!mesh.IsTriangle(t))
        return;
    Wm4::Vector3f p[3];
    mesh.GetTriangle(t, p, nullptr);
    tangent0 = p[1] - p[0];
    Wm4::NormalizeSafe(tangent0);
    tangent1 = normal.Cross(tangent0);
    Wm4::NormalizeSafe(tangent1);
}

Wm4::Vector3f SurfaceTools::OneRingCentroid(const VFTriangleMesh& mesh, unsigned int v)
{
    std::vector<unsigned int> triangles, ring;
    mesh.TriangleOneRing(v, triangles, false, &ring);
    const std::set<unsigned int> unique(ring.begin(), ring.end());
    if (unique.empty())
        return mesh.GetVertex(v);
    Wm4::Vector3f sum;
    for (unsigned int n : unique)
        sum += mesh.GetVertex(n);
    return sum * (1.0f / float(unique.size()));
}

} // namespace qlx
