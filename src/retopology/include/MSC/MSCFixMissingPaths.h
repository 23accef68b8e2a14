#pragma once
// Phase 36: the faces partitioned into regions bounded by arcs, each judged, and the
// saddles that cannot bound quadrilateral cells removed.
#include <list>
#include <map>
#include <set>

#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class MSCImp;
class MSCArc;
class MSCNode;

class FixRegion {
public:
    enum State { eCorrect = 0, eMissingPaths = 1, eNonQuadTwoSaddles = 2, eNonQuadMoreSaddles = 3 };

    FixRegion(MSCImp* msc, kxGeom::TopoMeshFace seed);
    FixRegion(const FixRegion&) = delete;
    FixRegion& operator=(const FixRegion&) = delete;

    void searchRegion(kxGeom::TopoMeshFace seed);
    void clear();
    int collectSaddleArcs();
    bool removeIsolatedArcs();
    void collectUntouchedSaddleDeepest();
    int checkCorrectness();
    int collectNodes(MSCNode*& problemSaddle);
    bool sortSaddleArcs_Two(MSCNode* saddle, kx::vector<MSCArc*>& arcs);
    bool sortSaddleArcs_Three(MSCNode* saddle, kx::vector<MSCArc*>& arcs);
    bool sortSaddleArcs_Four(MSCNode* saddle, kx::vector<MSCArc*>& arcs);

    MSCImp* m_msc;
    State m_state = eCorrect;
    kx::vector<kxGeom::TopoMeshVertex> m_innerVertices;
    kx::vector<kxGeom::TopoMeshEdge> m_innerEdges;
    kx::vector<kxGeom::TopoMeshFace> m_faces;
    kx::vector<MSCArc*> m_arcs;
    std::map<MSCNode*, kx::vector<MSCArc*>> m_saddleArcs;
    std::map<MSCNode*, std::list<int>> m_untouchedDeepests;
    kx::vector<MSCNode*> m_nodes;
    bool m_processed = false;
};

void setFaceFixRegion(kxGeom::TopoMeshFace f, FixRegion* region);
FixRegion* getFaceFixRegion(kxGeom::TopoMeshFace f);

// Removes a saddle node whose arc list has become empty.
void DemoteSaddle(MSCImp* msc, MSCNode* saddle);

void RemoveUntouchedCriticals(MSCImp* msc);
void StartRepairRegions(MSCImp* msc);
void AddArcsOnlyHaveTwoVertices(MSCImp* msc);
void CollectRegions(MSCImp* msc, std::list<FixRegion*>& regions);
void RemoveOneSaddleIncorrectRegions(MSCImp* msc, std::list<FixRegion*>& regions);
void CheckRegions(MSCImp* msc, std::list<FixRegion*>& regions);
void EndRepairRegions(MSCImp* msc, std::list<FixRegion*>& regions);
void RemoveBadSaddles(MSCImp* msc);
void RemoveOneSaddle(MSCImp* msc, kx::vector<MSCArc*>& arcs);
void RemoveOneSaddle(MSCImp* msc, kx::vector<MSCArc*>& arcs, FixRegion* region, std::set<FixRegion*>& retired);

} // namespace Retopo
