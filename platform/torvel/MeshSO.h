#pragma once

#include "platform/torvel/GSurface.h"
#include "platform/torvel/MeshExpMap.h"
#include "platform/torvel/SurfaceChange.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace tv {

// Scene object over a surface: the surface, its exponential map and per-vertex UVs, and the
// history of edits made to it from outside (bracketed by BeginExternalChange /
// EndExternalChange). When the surface reports a modification, the map and the UVs are
// dropped at the next access.
class MeshSO {
public:
    MeshSO() = default;
    MeshSO(const MeshSO&) = delete;
    MeshSO& operator=(const MeshSO&) = delete;

    void InitializeSurface(boost::shared_ptr<qlx::GSurface> surface);
    // Replaces the surface; the history is kept only on request.
    void SetSurface(boost::shared_ptr<qlx::GSurface> surface, bool keepHistory);
    boost::shared_ptr<qlx::GSurface> GetSurface() const { return m_surface; }
    // Null without a surface.
    qlx::VFTriangleMesh* GetMesh() const { return m_surface ? m_surface->GetMesh() : nullptr; }

    qlx::MeshExpMap& ExpMap();
    qlx::VertexUVMap& VertexUVs();

    // False when an external change is already open or there is no surface.
    bool BeginExternalChange();
    // Closes the open change and keeps its record (an empty or null record is not kept
    // unless forced); false when no change was open.
    bool EndExternalChange(const boost::shared_ptr<qlx::SurfaceChange>& change, bool force, bool changed);
    bool InExternalChange() const { return m_open; }
    const std::vector<boost::shared_ptr<qlx::SurfaceChange>>& History() const { return m_history; }

private:
    void sync();

    boost::shared_ptr<qlx::GSurface> m_surface;
    qlx::MeshExpMap m_expMap;
    qlx::VertexUVMap m_vertexUVs;
    unsigned int m_stamp = 0;
    bool m_open = false;
    std::vector<boost::shared_ptr<qlx::SurfaceChange>> m_history;
};

} // namespace tv
