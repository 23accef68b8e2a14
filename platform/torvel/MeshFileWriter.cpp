#include "platform/torvel/MeshFileWriter.h"

#include "platform/torvel/GSurface.h"

#include <cstdio>
#include <map>

namespace qlx {

void MeshFileWriter::AppendObject(const boost::shared_ptr<GSurface>& surface, const void*)
{
    if (surface && surface->GetMesh())
        m_objects.push_back(surface);
}

bool MeshFileWriter::Write()
{
    if (m_objects.empty() || m_path.empty())
        return false;
    std::FILE* file = std::fopen(m_path.c_str(), "w");
    if (!file)
        return false;
    bool ok = true;
    unsigned int vertexBase = 1, uvBase = 1;
    for (size_t o = 0; o < m_objects.size() && ok; ++o) {
        const VFTriangleMesh& mesh = *m_objects[o]->GetMesh();
        const VFTriangleMesh* uv = m_objects[o]->GetUVLayerCount() ? m_objects[o]->UVLayer(0, false) : nullptr;
        ok = std::fprintf(file, "o object%u\n", unsigned(o)) > 0;
        std::map<unsigned int, unsigned int> vertexIndex, uvIndex;
        for (unsigned int v : mesh.Vertices()) {
            const Wm4::Vector3f p = mesh.GetVertex(v);
            ok = ok && std::fprintf(file, "v %.9g %.9g %.9g\n", p.X(), p.Y(), p.Z()) > 0;
            vertexIndex[v] = vertexBase++;
        }
        if (uv)
            for (unsigned int v : uv->Vertices()) {
                const Wm4::Vector3f p = uv->GetVertex(v);
                ok = ok && std::fprintf(file, "vt %.9g %.9g\n", p.X(), p.Y()) > 0;
                uvIndex[v] = uvBase++;
            }
        for (unsigned int t : mesh.Triangles()) {
            IMesh::VertexID c[3], u[3];
            mesh.GetTriangle(t, c);
            const bool withUv = uv && uv->IsTriangle(t);
            if (withUv)
                uv->GetTriangle(t, u);
            ok = ok && std::fputs("f", file) >= 0;
            for (int j = 0; j < 3 && ok; ++j)
                ok = withUv ? std::fprintf(file, " %u/%u", vertexIndex[c[j]], uvIndex[u[j]]) > 0
                            : std::fprintf(file, " %u", vertexIndex[c[j]]) > 0;
            ok = ok && std::fputs("\n", file) >= 0;
        }
    }
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

} // namespace qlx
