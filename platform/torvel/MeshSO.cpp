#include "platform/torvel/MeshSO.h"

namespace tv {

void MeshSO::InitializeSurface(boost::shared_ptr<qlx::GSurface> surface)
{
    m_surface = std::move(surface);
    m_expMap.SetMesh(GetMesh());
    m_vertexUVs.clear();
    m_stamp = m_surface ? m_surface->GetModificationStamp() : 0;
}

void MeshSO::SetSurface(boost::shared_ptr<qlx::GSurface> surface, bool keepHistory)
{
    InitializeSurface(std::move(surface));
    m_open = false;
    if (!keepHistory)
        m_history.clear();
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

bool MeshSO::BeginExternalChange()
{
    if (m_open || !m_surface)
        return false;
    m_open = true;
    return true;
}

bool MeshSO::EndExternalChange(const boost::shared_ptr<qlx::SurfaceChange>& change, bool force, bool changed)
{
    if (!m_open)
        return false;
    m_open = false;
    if (change && (force || (changed && !change->IsEmpty())))
        m_history.push_back(change);
    return true;
}

} // namespace tv
