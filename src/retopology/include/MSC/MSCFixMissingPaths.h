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
class Star;

// Orders nodes by their vertex index (the node address breaks ties), so that the order in
// which a region visits its saddles does not depend on where the nodes were allocated.
struct NodeByVertexIndex {
    bool operator()(MSCNode* a, MSCNode* b) const;
};

class FixRegion {
public:
    enum State { eCorrect = 0, eMissingPaths = 1, eNonQuadTwoSaddles = 2, eNonQuadMoreSaddles = 3 };

    FixRegion(MSCImp* msc, kxGeom::TopoMeshFace seed);
    ~FixRegion();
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

    // ---- repairs ----
    bool fixRegion(std::list<FixRegion*>& newFixRegions, std::set<FixRegion*>& retired);
    bool fixRegionWithNonQuadTwoSaddles(std::list<FixRegion*>& newFixRegions, std::set<FixRegion*>& retired);
    bool fixRegionWithNonQuadMoreSaddles(std::list<FixRegion*>& newFixRegions, std::set<FixRegion*>& retired);
    void tesselateToFindMissingPaths();
    bool fixRegionWithMissingPaths(std::list<FixRegion*>& newFixRegions, std::set<FixRegion*>& retired);
    std::list<FixRegion*> connectMissingPaths();
    MSCArc* fixByConnectToEnd(kxGeom::TopoMeshVertex saddle, int wedge, kxGeom::TopoMeshVertex end, bool ascending);
    void checkEnd(MSCNode* saddle, MSCNode* end, bool ascending);
    MSCArc* fixByAddEnd(kxGeom::TopoMeshVertex saddle, int wedge, bool ascending);
    bool connectFromOneNodeToAnother(MSCNode*& problemSaddle);
    std::list<FixRegion*> addNewSaddleAndFourArcs(MSCNode*& problemSaddle);
    kxGeom::TopoMeshVertex findNewSaddleAndSaddleDeepest(MSCNode* saddle, kx::vector<kxGeom::TopoMeshVertex>& deepestVertices,
                                                         kx::vector<kxGeom::TopoMeshFace>& deepestFaces);
    // Removes a saddle with its arcs and rebuilds regions over the faces set free;
    // strict asks for one region and then strips the arcs left dangling in it.
    bool fixRegionWithBridge(MSCNode* saddle, std::list<FixRegion*>& newFixRegions, std::set<FixRegion*>& retired,
                             bool strict);
    // Frees the faces that still name this region.
    void releaseFaces();

    MSCImp* m_msc;
    State m_state = eCorrect;
    kx::vector<kxGeom::TopoMeshVertex> m_innerVertices;
    kx::vector<kxGeom::TopoMeshEdge> m_innerEdges;
    kx::vector<kxGeom::TopoMeshFace> m_faces;
    kx::vector<MSCArc*> m_arcs;
    std::map<MSCNode*, kx::vector<MSCArc*>, NodeByVertexIndex> m_saddleArcs;
    std::map<MSCNode*, std::list<int>, NodeByVertexIndex> m_untouchedDeepests;
    kx::vector<MSCNode*> m_nodes;
    bool m_processed = false;
    // A region searched later took over this region's faces (an arc between them was
    // removed); the record is stale and is dropped from its list.
    bool m_absorbed = false;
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
void TesselateToFindPaths(MSCImp* msc, std::list<FixRegion*>& regions);
void UpdateRegions(MSCImp* msc, std::list<FixRegion*>& regions, std::list<FixRegion*>& changed);
void UpdateRegion(MSCImp* msc, FixRegion* region, std::list<FixRegion*>& newFixRegions);
void RepairIncorrectRegions(MSCImp* msc, std::list<FixRegion*>& regions);
void RepairRegions(MSCImp* msc);

// ---- shortest paths over mesh edges, restricted to candidate vertices ----
// Path from target back to source; may move target to the first arc vertex reached.
kx::vector<kxGeom::TopoMeshVertex> dijkstra(MSCImp* msc, kxGeom::TopoMeshVertex& source, kxGeom::TopoMeshVertex& target,
                                            kx::vector<kxGeom::TopoMeshVertex>& candidates,
                                            kx::vector<kxGeom::TopoMeshVertex>& arcVertices, bool boundaryOnly);
void dijkstra_singleSource(MSCImp* msc, kxGeom::TopoMeshVertex source, kx::vector<kxGeom::TopoMeshVertex>& candidates,
                           std::map<kxGeom::TopoMeshVertex, float>& distance);
void CollectRegionVertices(MSCImp* msc, kxGeom::TopoMeshVertex from, kxGeom::TopoMeshVertex to,
                           kx::vector<kxGeom::TopoMeshVertex>& candidates, kx::vector<kxGeom::TopoMeshVertex>& excluded,
                           kx::vector<MSCArc*>& arcs, kx::vector<MSCArc*>& usableArcs,
                           kx::vector<kxGeom::TopoMeshVertex>& arcVertices, bool ascending, bool boundaryOnly);
kx::vector<kxGeom::TopoMeshVertex> ComputeRegionShortestPath(MSCImp* msc, kxGeom::TopoMeshFace face,
                                                             kxGeom::TopoMeshVertex from, kxGeom::TopoMeshVertex& to,
                                                             kx::vector<kxGeom::TopoMeshVertex>& candidates,
                                                             kx::vector<kxGeom::TopoMeshVertex>& excluded,
                                                             kx::vector<MSCArc*>& arcs, bool ascending);
// The shortest-path search takes at most this many candidate vertices: 5,000, or a quarter of
// the working mesh's vertices where that is more (a region holding more is no cell). A region is
// refined for another search only while it has fewer than kMaxRefinedRegion vertices (refining
// quadruples it).
int maxPathCandidates(MSCImp* msc);
constexpr int kMaxRefinedRegion = 1000;
bool ConnectByShortestPath(MSCImp* msc, kxGeom::TopoMeshFace face, kxGeom::TopoMeshVertex from, kxGeom::TopoMeshVertex to,
                           MSCArc* arc, kx::vector<kxGeom::TopoMeshVertex>& candidates,
                           kx::vector<kxGeom::TopoMeshVertex>& excluded, kx::vector<kxGeom::TopoMeshEdge>& blocked,
                           kx::vector<MSCArc*>& arcs, int mode);
bool ConnectByShortestPath(MSCImp* msc, kxGeom::TopoMeshFace face, kx::vector<kxGeom::TopoMeshEdge>& keep,
                           kxGeom::TopoMeshVertex from, kxGeom::TopoMeshVertex to, MSCArc* arc,
                           kx::vector<kxGeom::TopoMeshVertex>& vertices, kx::vector<kxGeom::TopoMeshFace>& faces,
                           kx::vector<kxGeom::TopoMeshEdge>& edges, kx::vector<MSCArc*>& arcs, int mode, Star* star,
                           int wedge);
bool optimizeArc(MSCImp* msc, MSCArc* arc, kx::vector<kxGeom::TopoMeshVertex>& predecessor, kx::vector<double>& distance,
                 double unreached, kx::vector<kxGeom::TopoMeshVertex>& path);

} // namespace Retopo
