#pragma once
// The quasi-dual complex: nodes on the primal extrema, arcs along the primal cells'
// diagonals and the mesh boundary, cells around the primal saddles.
#include <list>
#include <map>

#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class MSCImp;
class MSCArc;
class MSCCell;
class MSCNode;

void TransferMSCToQuasiDualMSC(MSCImp* primal);
void InitializeQuasiDualMSC(MSCImp* primal);
void BuildQuasiDualCellNodesAndArcs(MSCImp* primal);
void BuildQuasiDualCellAndTopology(MSCImp* primal);
kx::vector<MSCArc*> SearchMSCArc(MSCNode* a, MSCNode* b, MSCCell* primalCell);
void SingularityStatistics(MSCImp* primal);

// Optional smoothing of the quasi-dual arcs (not part of the pipeline).
void OptimizeQuasiDualMSC(MSCImp* primal);
// Installs newPath for one quasi-dual arc; false (old path kept) when it weaves through other arcs.
bool UpdateQuasiDualMSC(MSCImp* dual, MSCArc* arc, kx::vector<kxGeom::TopoMeshVertex>& newPath);

// ---- arcs ----
void ConnectBoundaryMaximumMinimum(MSCImp* primal, std::list<MSCCell*>& skip);
void ConnectInteriorMaximumMinimum(MSCImp* primal, std::list<MSCCell*>& skip);
bool ConnectMaximumMinimum(MSCImp* primal);
void ConnectMinimumToMaximum(MSCImp* primal, MSCCell* cell, kxGeom::TopoMeshVertex& minimum,
                             kxGeom::TopoMeshVertex& maximum, kx::vector<MSCArc*>& minimumArcs,
                             kx::vector<MSCArc*>& maximumArcs);
void TesselateCell(MSCImp* msc, MSCCell* cell, kx::vector<kxGeom::TopoMeshVertex>& V1,
                   kx::vector<kxGeom::TopoMeshFace>& F1, kx::vector<kxGeom::TopoMeshEdge>& E1,
                   kx::vector<kxGeom::TopoMeshVertex>& V2, kx::vector<kxGeom::TopoMeshFace>& F2,
                   kx::vector<kxGeom::TopoMeshEdge>& E2);
void pushNew(kx::vector<kxGeom::TopoMeshVertex>& vertices, kxGeom::TopoMeshVertex v);

// ---- T-shapes and small cells ----
class TShapeAnalysisNode {
public:
    enum eType { eRegular = 0, eOppositeSame = 1, eTShape = 2 };
    explicit TShapeAnalysisNode(eType t) : type(t) {}
    static eType getType(MSCCell* cell, int& side);
    static bool isTShapeSide(MSCCell* cell, int side);
    static void RemoveTShapeCell(MSCImp* dual, MSCCell* cell);
    static void RemoveNode(MSCImp* dual, MSCNode* node, MSCCell* except);

    eType type;
    kx::vector<MSCCell*> cells;
};
TShapeAnalysisNode* CollectCellsWithType(MSCImp* dual, MSCCell* seed, std::map<MSCCell*, TShapeAnalysisNode*>& groups,
                                         TShapeAnalysisNode::eType type);
void RemovePotentialTShapeCells(MSCImp* primal);
void TessellateSmallQuasiDualCells(MSCImp* primal);

} // namespace Retopo
