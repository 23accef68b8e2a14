#pragma once
// Phase 35: boundary regions repaired and every boundary loop covered by arcs.
#include <map>
#include <set>

#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class MSCImp;
class MSCArc;
class MSCNode;

// A critical node as findCriticals files it. The maps are ordered by the node's vertex
// index taken at filing, so their order does not depend on where nodes were allocated, and
// comparing never reads a node that may have been deleted since.
struct FiledCritical {
    int vertexIndex;
    MSCNode* node;
    bool operator<(const FiledCritical& other) const;
};

class BoundaryRegion {
public:
    BoundaryRegion(MSCImp* msc, kxGeom::TopoMeshFace seed);
    void searchBoundaryRegion(MSCImp* msc, kxGeom::TopoMeshFace seed, kx::vector<kxGeom::TopoMeshVertex>& innerVertices,
                              kx::vector<kxGeom::TopoMeshFace>& faces, kx::vector<kxGeom::TopoMeshEdge>& innerEdges,
                              kx::vector<kxGeom::TopoMeshVertex>& boundaryVertices,
                              kx::vector<kxGeom::TopoMeshEdge>& boundaryEdges, std::set<MSCArc*>& arcs);
    void findCriticals();
    void repairByRemoveIsolatedCriticals();
    bool addArcsWithTwoVertices();

    // Merges an inner critical of the region into a boundary critical of its kind (0) or
    // into a nearby boundary vertex (1), naming it in target; 2 when none is close.
    int repairByMergeInnerCriticalToBoundary(kxGeom::TopoMeshVertex& target);
    void buildDistanceField(kxGeom::TopoMeshVertex source, std::map<kxGeom::TopoMeshVertex, float>& distance);
    bool isClose(kxGeom::TopoMeshVertex a, kxGeom::TopoMeshVertex b, std::map<kxGeom::TopoMeshVertex, float>& distance);
    // The region's arcs whose chain ends at node.
    void findArcList(MSCNode* node, kx::vector<MSCArc*>& arcs);
    void mergeInnerCriticalToBoundaryCritical(MSCNode* inner, MSCNode* boundary);
    void mergeInnerCriticalToBoundaryVertex(MSCNode* inner, kxGeom::TopoMeshVertex boundary);

    kx::vector<kxGeom::TopoMeshVertex> m_innerVertices;
    kx::vector<kxGeom::TopoMeshEdge> m_innerEdges;
    kx::vector<kxGeom::TopoMeshFace> m_faces;
    kx::vector<kxGeom::TopoMeshVertex> m_boundaryVertices;
    kx::vector<kxGeom::TopoMeshEdge> m_boundaryEdges;
    std::set<MSCArc*> m_arcs;
    std::map<FiledCritical, std::set<MSCNode*>> m_innerCriticals;
    std::map<FiledCritical, std::set<MSCNode*>> m_boundaryCriticals;
    MSCImp* m_msc;
};

// The smallest edge wave length above 1e-6 around v (the largest float when none).
float GetMinEdgeWaveLength(kxGeom::TopoMeshVertex v);
void RepairBoundaryRegions(MSCImp* msc);
void PreprocessCriticals(MSCImp* msc);
void SupplementBoundarySaddleAndPaths(MSCImp* msc);
void TraceBoundaryPathSegment(MSCImp* msc, int& i, int& j, kx::vector<kxGeom::TopoMeshVertex>& L);
void CreateArcsForExistingFourWedgeSaddle(MSCImp* msc, int i, int j, int& a, int& b, kx::vector<kxGeom::TopoMeshVertex>& L);
kxGeom::TopoMeshVertex FindAndSplitToGetSaddle(MSCImp* msc, int i, int j, bool differentTypes,
                                               kx::vector<kxGeom::TopoMeshVertex>& L, int& position);
void MergeBoundaryCriticals(MSCImp* msc, int& i, int& j, kx::vector<kxGeom::TopoMeshVertex>& L);
MSCArc* CreateArcAlongBoundary(MSCImp* msc, kxGeom::TopoMeshVertex start, kx::vector<kxGeom::TopoMeshVertex>& L, int from,
                               int to, int step, bool ascending);
int FindMiddlePlace(int i, int j, int n);
void CheckBoundary(MSCImp* msc);

} // namespace Retopo
