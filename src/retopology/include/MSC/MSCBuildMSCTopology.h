#pragma once
// Cells of the complex: paths joined through junctions, faces flooded into cells,
// the ring of corner nodes and border arcs of every cell, and the neighbourhoods.
#include <list>

#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class MSCImp;
class MSCArc;
class MSCNode;

void ExtendPaths(MSCImp* msc);
void ExtendPaths(MSCImp* msc, MSCNode* junction, kx::vector<MSCArc*>& newArcs, bool deferDelete);
void FindCells(MSCImp* msc);
void CreateCells(MSCImp* msc);
void CollectCellSaddles(MSCImp* msc, kx::vector<std::list<MSCNode*>>& cellSaddles);
void FindCellNodesAndArcs(MSCImp* msc, int cellIndex, std::list<MSCNode*>& saddles);
void BuildCellNeighborhoodForArcs(MSCImp* msc);
void BuildCellNeighborhoodForCells(MSCImp* msc);
void BuildCellNeighborhoodForNodes(MSCImp* msc);
void BuildNeighborCells(MSCImp* msc);
bool CreateCellTopologyInfo(MSCImp* msc, kx::vector<std::list<MSCNode*>>& cellSaddles);
void RemoveIsolatedArcs(MSCImp* msc);
void RemoveIsolatedNodesAndArcs(MSCImp* msc);
void SortNodeArcs(MSCImp* msc);
void FindInOutArcsForJunction(MSCNode* node, kx::vector<MSCArc*>& outArcs, kx::vector<MSCArc*>& inArcs);
void ConcatenateArcs(MSCImp* msc, MSCArc* first, MSCArc* second, MSCArc*& joined, bool unused);
// Repairs or dissolves the cells flagged non-quad.
void FixNonQuadCells(MSCImp* msc);

} // namespace Retopo
