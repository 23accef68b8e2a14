#pragma once

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace qlx {

class GSurface;

// Writes surfaces as a Wavefront OBJ file (positions, UV layer 0 when present, triangles).
class MeshFileWriter {
public:
    explicit MeshFileWriter(const std::string& path) : m_path(path) {}
    // transform: not used (null).
    void AppendObject(const boost::shared_ptr<GSurface>& surface, const void* transform = nullptr);
    // False when there is nothing to write, the file cannot be opened or a write fails.
    bool Write();

private:
    std::string m_path;
    std::vector<boost::shared_ptr<GSurface>> m_objects;
};

} // namespace qlx
