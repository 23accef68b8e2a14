#pragma once
// Multi-component edits of the mesh-editing SDK: a triangle selection is split into connected
// regions, each copied into a region mesh with its loops, fixed and inner vertices; the edit
// moves region vertices and the result is written back as a surface change.

#include "platform/torvel/SurfaceChange.h"
#include "platform/torvel/SurfaceNearestPoint.h"
#include "platform/torvel/GSurface.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace qlx
{

// Map from region ids to surface ids (ordered, so results go back in id order).
template <typename T>
class RegionIDMap
{
public:
    void Set(T from, T to) { m_map[from] = to; }
    // InvalidID when the id is not mapped.
    T Get(T from) const
    {
        const auto it = m_map.find(from);
        return it == m_map.end() ? T(IMesh::InvalidID) : it->second;
    }
    bool Contains(T from) const { return m_map.count(from) != 0; }
    size_t Size() const { return m_map.size(); }
    const std::map<T, T>& Entries() const { return m_map; }

private:
    std::map<T, T> m_map;
};

class MultiComponentMeshEdit
{
public:
    struct EditLoop
    {
        std::vector<unsigned int> vertices; // region ids, closed
        bool boundary = false;              // the loop lies on the surface's boundary
    };

    struct EditedROI
    {
        VFTriangleMesh mesh;
        std::vector<EditLoop> loops;
        std::map<unsigned int, Wm4::Vector3f> fixedVertices;
        std::vector<unsigned int> innerVertices;
        RegionIDMap<unsigned int> vertexMap;
    };

    virtual ~MultiComponentMeshEdit() = default;

    virtual void SetTargetSurface(boost::shared_ptr<GSurface> surface);
    // False when there is no surface or no valid triangle among the faces.
    virtual bool SetTargetRegion(const std::set<unsigned int>& faces);
    // Prepares the regions, edits each and records the moved vertices in the change (created
    // when empty). True when every region edit succeeded.
    bool Apply(boost::shared_ptr<SurfaceChange>& change);

    size_t GetRegionCount() const { return m_regions.size(); }

protected:
    virtual bool InitializeEditROI(EditedROI& roi, int index);
    virtual bool ApplyEdit(EditedROI& roi, int index) = 0;

    const VFTriangleMesh& TargetMesh() const { return *m_target; }
    const SurfaceNearestPoint& NearestPoint() const { return *m_nearest; }

    // Rings of vertices next to the loops that the edit relaxes.
    int m_expandLoops = 1;

private:
    boost::shared_ptr<GSurface> m_surface;
    std::set<unsigned int> m_faces;
    std::vector<std::vector<unsigned int>> m_regions;
    // The surface as it was before the edit.
    std::unique_ptr<VFTriangleMesh> m_target;
    std::unique_ptr<SurfaceNearestPoint> m_nearest;
};

class EdgeLoopSmoother : public MultiComponentMeshEdit
{
public:
    EdgeLoopSmoother() { InitializeParameters(); }

    void InitializeParameters()
    {
        m_smoothing = 0.5f;
        m_preserveShape = 0.0f;
        m_iterations = 5;
        m_expandLoops = 1;
    }
    void SetSmoothing(float s) { m_smoothing = s; }
    void SetPreserveShape(float p) { m_preserveShape = p; }
    void SetNumIterations(unsigned int n) { m_iterations = n; }
    void SetExpandLoops(int rings) { m_expandLoops = rings < 0 ? 0 : rings; }
    float GetSmoothing() const { return m_smoothing; }
    float GetPreserveShape() const { return m_preserveShape; }
    unsigned int GetNumIterations() const { return m_iterations; }

protected:
    // Smooths the surface-boundary loops towards their neighbours' midpoints and keeps them on the surface.
    bool ApplyEdit(EditedROI& roi, int index) override;

    float m_smoothing;
    float m_preserveShape;
    unsigned int m_iterations;
    // Work arrays reused from region to region.
    std::vector<float> m_newPositions;
    std::vector<float> m_moveLengths;
    std::vector<float> m_directions;
    std::vector<bool> m_done;
};

} // namespace qlx
