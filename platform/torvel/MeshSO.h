#pragma once

#include "platform/torvel/GSurface.h"
#include "platform/torvel/MeshExpMap.h"

#include <boost/shared_ptr.hpp>

namespace tv {

// Scene object over a surface: the surface, its exponential map and per-vertex UVs. When the
// surface reports a modification, the map and the UVs are dropped at the next access.
class MeshSO {
public:
    MeshSO() = default;
    MeshSO(const MeshSO&) = delete;
    MeshSO& operator=(const MeshSO&) = delete;

    void InitializeSurface(boost::shared_ptr<qlx::GSurface> surface);
    boost::shared_ptr<qlx::GSurface> GetSurface() const { return m_surface; }
    // Null without a surface.
    qlx::VFTriangleMesh* GetMesh() const { return m_surface ? m_surface->GetMesh() : nullptr; }

    qlx::MeshExpMap& ExpMap();
    qlx::VertexUVMap& VertexUVs();

private:
    void sync();

    boost::shared_ptr<qlx::GSurface> m_surface;
    qlx::MeshExpMap m_expMap;
    qlx::VertexUVMap m_vertexUVs;
    unsigned int m_stamp = 0;
};

} // namespace tv
