#pragma once
// Repair of the cells whose ring is not a quad: the classification of a ring, the
// drag and supplement moves that split it, the eight- and twelve-node boundary
// repairs and the driver that repairs or dissolves every cell.
#include <list>

#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class MSCImp;
class MSCArc;
class MSCCell;
class MSCNode;

// Wave values closer than this make two extrema of a ring "similar".
extern const float g_fSimilarWaveValue;

// Classification of one cell's ring by its boundary saddles and extrema.
class CellCase {
public:
    CellCase(MSCImp* msc, MSCCell* cell);
    ~CellCase();
    CellCase(const CellCase&) = delete;
    CellCase& operator=(const CellCase&) = delete;

    void analysis(MSCCell* cell);
    bool findSaddlePair_ThreeFour(int& first, int& second);
    bool findSaddlePair_TwoTwo(int& first, int& second);
    bool findSaddleCriticalPair(int& saddle, int& direction);

    int type = 1;
    bool isQuad = false;
    bool hasBoundarySaddle = false;
    kx::vector<MSCNode*> twoWedgeSaddles;
    kx::vector<int> twoWedgePositions;
    kx::vector<MSCNode*> threeWedgeSaddles;
    kx::vector<int> threeWedgePositions;
    kx::vector<MSCNode*> fourWedgeSaddles;
    kx::vector<int> fourWedgePositions;
    kx::vector<MSCNode*> boundaryMaxima;
    kx::vector<int> maximumPositions;
    kx::vector<MSCNode*> boundaryMinima;
    kx::vector<int> minimumPositions;
    MSCCell* cell = nullptr;

private:
    // n(k) with k brought into the ring.
    MSCNode* node(int k) const;
    bool onBoundary(int k) const;
    int wedgeCount(int k) const;
    bool similar(int a, int b) const;
    // The boundary saddle pair test of the pair searches; wedges 2 asks for exactly
    // two wedges on both stars, anything else for more than two.
    bool saddlePairAt(int first, int second, int wedges) const;
    bool findSaddlePair(int& first, int& second, int wedges) const;
    int firstBoundarySaddleAboveTwo() const;

    MSCImp* m_msc = nullptr;
    int m_size = 0;
};

// ---- repair primitives ----
void TesselateBoundaryCell(MSCImp* msc, MSCCell* cell, kx::vector<kxGeom::TopoMeshVertex>& regionVertices,
                           kx::vector<kxGeom::TopoMeshFace>& regionFaces, kx::vector<kxGeom::TopoMeshEdge>& regionEdges,
                           kx::vector<kxGeom::TopoMeshVertex>& refinedVertices,
                           kx::vector<kxGeom::TopoMeshFace>& refinedFaces, kx::vector<kxGeom::TopoMeshEdge>& refinedEdges);
bool FindMergedSegments(MSCImp* msc, MSCArc* first, MSCArc* second, kx::vector<kxGeom::TopoMeshVertex>& segment,
                        std::list<kxGeom::TopoMeshVertex>& junctions);
kx::vector<kxGeom::TopoMeshFace> DragInnerCriticalToBoundary(MSCImp* msc, MSCCell* cell, MSCNode* target, MSCNode* dragged,
                                                             int targetPosition, int draggedPosition,
                                                             kx::vector<kxGeom::TopoMeshVertex>& allowedVertices);
kx::vector<kxGeom::TopoMeshFace> LengthenArcs(MSCImp* msc, MSCNode* dragged, MSCNode* target, kxGeom::TopoMeshVertex meetVertex,
                                              kxGeom::TopoMeshVertex draggedVertex,
                                              kx::vector<kxGeom::TopoMeshVertex>& targetSegment,
                                              kx::vector<kxGeom::TopoMeshVertex>& draggedSegment,
                                              kx::vector<kxGeom::TopoMeshVertex>& path,
                                              std::list<kxGeom::TopoMeshVertex>& draggedJunctions);
void AdjustCellNode(MSCImp* msc, MSCCell* cell, MSCNode* oldNode, MSCNode* newNode);
unsigned SupplementBoundarySaddle(MSCImp* msc, MSCCell* cell, unsigned saddlePosition, unsigned firstTarget,
                                  unsigned secondTarget, kx::vector<kxGeom::TopoMeshVertex>& allowedVertices,
                                  MSCArc** newArcs);
void FindNewWedgePosition(MSCImp* msc, kxGeom::TopoMeshVertex saddleVertex, int& first, int& second, bool firstAscending);
// Refinements around a saddle before FindNewWedgePosition gives up.
extern const int g_nMaxWedgeRefinements;

// ---- eight-node boundary repairs ----
void CaseBoundaryDrag_8(MSCImp* msc, MSCCell* cell, CellCase& cellCase);
void CaseBoundarySupplement_8(MSCImp* msc, MSCCell* cell, CellCase& cellCase);
void CaseBoundaryDeleteCriticals_8(MSCImp* msc, MSCCell* cell, CellCase& cellCase);

// ---- twelve-node boundary repairs ----
void Critical_TwoWedgeSaddle_critical_12(MSCImp* msc, MSCCell* cell, MSCNode* saddle, unsigned p);
void Critical_TwoWedge_critical_ThreeWedge_12(MSCImp* msc, MSCCell* cell, int p);
void ThreeFourWedge_critical_12(MSCImp* msc, MSCCell* cell, int s, int direction);
void TwoWedge_Critical_twoWedge_12(MSCImp* msc, MSCCell* cell, MSCNode* saddle1, MSCNode* saddle2, int p, int q);

// ---- driver ----
void FixNonQuadCell(MSCImp* msc, int cellIndex);
// FixNonQuadCells(MSCImp*) is declared with the cell topology.

} // namespace Retopo
