#pragma once
// Persistence simplification of the complex: candidate saddle arcs, the merge tests
// that select them, and the cancellation of one saddle-extremum pair.
#include <list>

#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class MSCImp;
class MSCArc;
class MSCNode;
class Star;
struct Parameters;

extern const float g_fSimplificationThreshold;

struct Pair {
    enum eType {
        eWave = 0,
        eValenceOne = 1,
        eValenceTwo = 2,
        eMergeCloseCriticals = 3,
        eSingular3454 = 4,
        eSingular3445 = 5,
        eSingular3355 = 6,
        eSingular3455 = 7,
        eConcaveQuad = 8,
        eBoundary = 9
    };
    Pair() = default;
    Pair(MSCArc* a, eType kind, MSCImp* msc = nullptr);
    bool operator==(const Pair& o) const { return arc == o.arc; }
    // Case number carried by the value of a boundary candidate.
    int caseNumber() const { return static_cast<int>(value + 0.1f); }

    MSCArc* arc = nullptr;
    float value = 0;
};

// The four extrema around a saddle, A, B, C, D in rotation order (own, next, opposite, previous).
class Quadrilateral {
public:
    Quadrilateral(kxGeom::TopoMeshVertex a, kxGeom::TopoMeshVertex b, kxGeom::TopoMeshVertex c, kxGeom::TopoMeshVertex d,
                  MSCArc* toA, MSCArc* toB, MSCArc* toC, MSCArc* toD);
    bool isArcLengthTooShort() const;
    bool isConcaveOrComplex() const;
    bool isACTooShort() const;

    kxGeom::TopoMeshVertex corners[4];
    MSCArc* arcs[4]; // to A, C, B, D
};

bool getSaddleInfo(MSCImp* msc, MSCArc* arc, MSCNode*& saddle, kx::vector<MSCArc*>& arcs, MSCArc*& ownArc,
                   MSCArc*& oppositeArc, MSCArc*& nextArc, MSCArc*& previousArc, int& ownValence, int& oppositeValence,
                   int& nextValence, int& previousValence, bool& mergeable, bool& close, Pair::eType kind);
Pair IsArcMergableNonBoundaryCase(MSCImp* msc, MSCArc* arc, Pair::eType kind);
Pair IsArcMergableBoundaryCase(MSCImp* msc, MSCArc* arc, Pair::eType kind);
Pair IsArcMergable(MSCImp* msc, MSCArc* arc, Pair::eType kind);
bool IsMergeType(Pair::eType kind);
void AddMergePair(MSCImp* msc, MSCArc* arc, std::list<Pair>& pairs, Pair::eType kind);
bool isVerticesOnBoundary(MSCImp* msc, kxGeom::TopoMeshVertex v, kx::vector<kxGeom::TopoMeshVertex> list);
void FindSaddlesBetween(MSCImp* msc, kxGeom::TopoMeshVertex from, kxGeom::TopoMeshVertex to, kx::vector<MSCNode*>& saddles);

bool CollectPersistencePairs(MSCImp* msc, std::list<Pair>& pairs, Pair::eType kind);
void CollectPersistencePair(MSCImp* msc, MSCNode* saddle, std::list<Pair>& pairs, Pair::eType kind);
void UpdatePairs(MSCImp* msc, std::list<Pair>& pairs, MSCArc* arc, Pair::eType kind);

bool InitializeSimplification(MSCImp* msc, Pair pair, std::list<Pair>& pairs, std::list<MSCArc*>& endArcs,
                              kxGeom::TopoMeshVertex& newEnd, Pair::eType kind);
bool CheckInteriorBoundary_RemoveValence2(MSCImp* msc, Pair pair, std::list<Pair>& pairs, std::list<MSCArc*>& endArcs,
                                          kxGeom::TopoMeshVertex& newEnd, Pair::eType kind);
void DeleteFirstSaddleArcs(MSCImp* msc, kxGeom::TopoMeshVertex extremumVertex, kxGeom::TopoMeshVertex saddleVertex,
                           MSCNode* saddle, std::list<MSCArc*>& saddleArcs, std::list<Pair>& pairs, Pair::eType kind);
void CreateJunctionAndUpdateEndArcs(MSCImp* msc, std::list<MSCArc*>& endArcs, std::list<Pair>& pairs,
                                    kxGeom::TopoMeshVertex extremumVertex, kxGeom::TopoMeshVertex saddleVertex,
                                    MSCNode* extremum, bool ascending, Pair::eType kind, int caseNumber,
                                    kx::vector<kxGeom::TopoMeshVertex>& path);

// Boundary repairs of the fix-boundary pass.
bool RemoveBadBoundary_CollectAndDeleteSaddles(MSCImp* msc, MSCNode* saddle, Star* star, MSCNode** nodes,
                                               kx::vector<MSCNode*>& saddles, std::list<Pair>& pairs, int caseNumber,
                                               Pair::eType kind);
void DeleteSaddleArcs(MSCImp* msc, MSCNode* saddle, std::list<Pair>& pairs, Pair::eType kind);
void MergeNodesOnBoundary(MSCImp* msc, MSCNode* node, kxGeom::TopoMeshVertex target, bool forward);
void RemoveBadBoundary_CaseAllNodesOnBoundaryValence4(MSCImp* msc, MSCNode* saddle, Star* star, MSCNode** nodes,
                                                      std::list<MSCArc*>& endArcs);
void RemoveBadBoundary_CaseAllNodesOnBoundaryValence3(MSCImp* msc, kxGeom::TopoMeshVertex saddleVertex, MSCNode** nodes,
                                                      kxGeom::TopoMeshVertex& newEnd, std::list<MSCArc*>& endArcs);
void RemoveBadBoundary_CaseDeleteSaddleAndMergeBoundaryCriticals(MSCImp* msc, MSCNode* saddle, Star* star, MSCNode** nodes,
                                                                 kxGeom::TopoMeshVertex& newEnd, std::list<MSCArc*>& endArcs);
void RemoveBoundary_CaseMergeTwoCriticals(MSCImp* msc, MSCNode* saddle, Star* star, MSCNode** nodes,
                                          kxGeom::TopoMeshVertex& newEnd, std::list<MSCArc*>& endArcs);
void RemoveBoundary_CaseDragInteriorCriticalToBoundaryValence2(MSCImp* msc, MSCNode* saddle, Star* star, MSCArc** arcs,
                                                               std::list<Pair>& pairs);

kxGeom::TopoMeshVertex FindNewEnd(MSCImp* msc, kxGeom::TopoMeshVertex boundaryVertex, bool ascending);
void ChangeSaddleFromValence3To4(MSCImp* msc, kxGeom::TopoMeshVertex saddleVertex, kxGeom::TopoMeshVertex target, MSCNode* saddle,
                                 Star* star, bool side, MSCArc** arcs);
void ChangeSaddleFromValence2To3(MSCImp* msc, kxGeom::TopoMeshVertex saddleVertex, kxGeom::TopoMeshVertex target, bool ascending);
bool RemoveBadBoundary_CaseSaddle3To4And2To3AndDragBoundaryNode4Interior(MSCImp* msc, MSCNode* saddle, Star* star,
                                                                         MSCNode** nodes, MSCArc** arcs,
                                                                         kxGeom::TopoMeshVertex& newEnd,
                                                                         std::list<MSCArc*>& endArcs, std::list<Pair>& pairs);
bool RemoveBadBoundary_CaseSaddle3To4AndDragBoundaryNode5Interior(MSCImp* msc, MSCNode* saddle, Star* star, MSCNode** nodes,
                                                                  MSCArc** arcs, kxGeom::TopoMeshVertex& newEnd,
                                                                  std::list<MSCArc*>& endArcs, std::list<Pair>& pairs);
bool RemoveBadBoundary_CaseTwoSaddle3To4AndDragBoundaryNode4Interior(MSCImp* msc, MSCNode* saddle, Star* star, MSCNode** nodes,
                                                                    MSCArc** arcs, kxGeom::TopoMeshVertex& newEnd,
                                                                    std::list<MSCArc*>& endArcs, std::list<Pair>& pairs);
// Case 3: true when the pair's arc is left for the cancellation to reroute to newEnd.
bool RemoveBadBoundary_CaseNotDeleteSaddleAndMergeBoundaryCriticals(MSCImp* msc, MSCArc* pairArc, MSCNode** nodes,
                                                                    kx::vector<MSCNode*>& saddles,
                                                                    kxGeom::TopoMeshVertex& newEnd,
                                                                    std::list<MSCArc*>& endArcs, std::list<Pair>& pairs);
bool RemoveBadBoundary_CaseSaddle3To4AndAdjustCorner(MSCImp* msc, MSCNode* saddle, Star* star, MSCNode** nodes, MSCArc** arcs,
                                                     kxGeom::TopoMeshVertex& newEnd, std::list<MSCArc*>& endArcs,
                                                     std::list<Pair>& pairs);
void RemoveBoundary_CaseRemoveBadCorner(MSCImp* msc, MSCNode* saddle, Star* star, MSCNode** nodes, MSCArc** arcs,
                                        kxGeom::TopoMeshVertex& newEnd, std::list<MSCArc*>& endArcs, std::list<Pair>& pairs);
bool RemoveBadBoundary_CaseGenerateValence3SaddleAndDragBoundaryNode5Interior(MSCImp* msc, MSCNode* saddle, Star* star,
                                                                              MSCNode** nodes, MSCArc** arcs,
                                                                              kxGeom::TopoMeshVertex& newEnd,
                                                                              std::list<MSCArc*>& endArcs, std::list<Pair>& pairs);

void PersistenceSimplification(MSCImp* msc, float threshold, std::list<Star>& stars, Pair::eType kind);

} // namespace Retopo
