#pragma once

#include <tbb/concurrent_unordered_set.h>

#include <vector>

namespace Zenthor {
namespace Topology {

// A set of face ids that parallel loops grow from several threads at once (addF, Size and empty
// may overlap; Faces, clear and copying may not overlap with inserts).
class MeshRegion {
public:
    typedef tbb::concurrent_unordered_set<unsigned int> FaceSet;

    void addF(unsigned int face) { m_faces.insert(face); }
    void Faces(std::vector<unsigned int>& out) const { out.insert(out.end(), m_faces.begin(), m_faces.end()); }
    FaceSet Faces() const { return m_faces; }
    unsigned int Size() const { return static_cast<unsigned int>(m_faces.size()); }
    bool empty() const { return m_faces.empty(); }
    void clear() { m_faces.clear(); }

private:
    FaceSet m_faces;
};

} // namespace Topology
} // namespace Zenthor
