#pragma once
// A saddle's star: the runs of one-ring neighbours above and below it.
#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class MSCImp;

class Star {
public:
    class Wedge {
    public:
        Wedge() = default;
        Wedge(bool up, kxGeom::TopoMeshVertex v) : ascending(up), m_deepest(v) { vertices.push_back(v); }
        kxGeom::TopoMeshVertex deepest() const { return m_deepest; }
        void setDeepest(kxGeom::TopoMeshVertex v) { m_deepest = v; }

        bool ascending = false;
        kxGeom::TopoMeshVertex m_deepest;
        kx::vector<kxGeom::TopoMeshVertex> vertices;
    };

    Star() = default;
    explicit Star(kxGeom::TopoMeshVertex v) : vertex(v) {}

    bool operator==(const Star& o) const { return vertex == o.vertex; }
    bool operator!=(const Star& o) const { return vertex != o.vertex; }
    // Ascending wave value with a tolerance band; ties go by vertex handle.
    bool operator<(const Star& o) const;

    // Hands the deepest position of every wedge at oldDeepest over to newDeepest.
    void adjustWedgeDeepest(MSCImp* msc, kxGeom::TopoMeshVertex saddle, kxGeom::TopoMeshVertex oldDeepest,
                            kxGeom::TopoMeshVertex newDeepest);

    kxGeom::TopoMeshVertex vertex;
    kx::vector<Wedge> wedges;
};

} // namespace Retopo
