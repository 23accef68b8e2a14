#include "platform/torvel/MeshSO.h"

namespace tv
{

void MeshSO::SetSurface(boost::shared_ptr<qlx::GSurface> surface, bool keepHistory)
{
    m_surface = surface;
    m_open = false;
    if (!keepHistory)
        m_history.clear();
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
