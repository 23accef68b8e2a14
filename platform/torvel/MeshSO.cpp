#include "platform/torvel/MeshSO.h"

namespace tv {

void MeshSO::InitializeSurface(boost::shared_ptr<qlx::GSurface> surface)
{
    m_surface = std::move(surface);
    m_expMap.SetMesh(GetMesh());
    m_vertexUVs.clear();
    m_stamp = m_surface ? m_surface->GetModificationStamp() : 0;
}

void MeshSO::sync()
{
    if (m_surface && m_surface->GetModificationStamp() != m_stamp) {
        m_stamp = m_surface->GetModificationStamp();
        m_expMap.SetMesh(GetMesh());
        m_vertexUVs.clear();
    }
}

qlx::MeshExpMap& MeshSO::ExpMap()
{
    sync();
    return m_expMap;
}

qlx::VertexUVMap& MeshSO::VertexUVs()
{
    sync();
    return m_vertexUVs;
}

} // namespace tv
