#pragma once
// Scene object of a surface: edits made to the surface from outside are bracketed by
// BeginExternalChange / EndExternalChange and kept in order as its history.

#include "platform/torvel/GSurface.h"
#include "platform/torvel/SurfaceChange.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace tv
{

class MeshSO
{
public:
    void SetSurface(boost::shared_ptr<qlx::GSurface> surface, bool keepHistory);
    boost::shared_ptr<qlx::GSurface> GetSurface() const { return m_surface; }

    // False when an external change is already open or there is no surface.
    bool BeginExternalChange();
    // Closes the open change and keeps its record (an empty or null record is not kept
    // unless forced); false when no change was open.
    bool EndExternalChange(const boost::shared_ptr<qlx::SurfaceChange>& change, bool force, bool changed);
    bool InExternalChange() const { return m_open; }
    const std::vector<boost::shared_ptr<qlx::SurfaceChange>>& History() const { return m_history; }

private:
    boost::shared_ptr<qlx::GSurface> m_surface;
    bool m_open = false;
    std::vector<boost::shared_ptr<qlx::SurfaceChange>> m_history;
};

} // namespace tv
