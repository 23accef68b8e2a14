#pragma once

#include <vector>

namespace qlx {

// Polygon record of a surface: optional grouping of triangles into polygons (quads and larger
// faces built from several triangles). A surface without polygons holds an empty record.
class MeshPolygons {
public:
    virtual ~MeshPolygons() = default;

    // Adds a polygon made of the given triangles; returns its index.
    unsigned int AddPolygon(const std::vector<unsigned int>& triangles)
    {
        m_polygons.push_back(triangles);
        return static_cast<unsigned int>(m_polygons.size() - 1);
    }
    unsigned int GetPolygonCount() const { return static_cast<unsigned int>(m_polygons.size()); }
    const std::vector<unsigned int>& GetPolygon(unsigned int i) const { return m_polygons.at(i); }
    void Clear() { m_polygons.clear(); }

private:
    std::vector<std::vector<unsigned int>> m_polygons;
};

} // namespace qlx
