#pragma once
// Local path rerouting of the complex: two saddle arcs bounding one cell on opposite
// sides are re-traced past each other, and the arc re-tracing it relies on.
#include <set>
#include <utility>

#include "platform/kxgeom/TopoMesh.h"
#include "retopology/include/UtilTopoMeshIterator.h"

namespace Retopo {
class MSCImp;
class MSCArc;
class MSCCell;
class MSCNode;
class Star;

class MSCArcWrapper {
public:
    MSCArcWrapper() = default;
    MSCArcWrapper(MSCImp* msc, MSCArc* a) : complex(msc), arc(a) { update(); }
    void update();

    MSCImp* complex = nullptr;
    MSCArc* arc = nullptr;
    kxGeom::TopoMeshVertex saddle, terminal, oppositeTerminal, nextTerminal, previousTerminal;
    int index = -1;
};

// Max-heap of wrapped arcs by their total length.
class Heap {
public:
    Heap() { m_entries.reserve(10); }
    bool empty() const { return m_entries.empty(); }
    int size() const { return m_entries.size(); }
    void insert(const MSCArcWrapper& w);
    MSCArcWrapper remove();

private:
    kx::vector<MSCArcWrapper> m_entries;
};

struct ReroutedPair {
    MSCArc* first = nullptr;
    MSCArc* second = nullptr;
    // Unordered: (a, b) and (b, a) are the same pair.
    bool operator<(const ReroutedPair& o) const;
};

class PathRerouter {
public:
    PathRerouter(MSCImp* msc, MSCArc* arc, kxGeom::TopoMeshVertex saddle, kxGeom::TopoMeshVertex terminal,
                 kxGeom::TopoMeshVertex oppositeTerminal, kxGeom::TopoMeshVertex nextTerminal,
                 kxGeom::TopoMeshVertex previousTerminal, int mode);

    void initialize();
    void reroutePath();
    double angleDifference(const kxGeom::TopoMeshVertex* q) const;
    bool isValidSide(int i);
    bool isNotSwapableOnFeatureCurve(kxGeom::TopoMeshVertex a, kxGeom::TopoMeshVertex b);
    void getNeighborCellsAndArcs();
    void swapPaths();
    void updateCellCells();
    void updateArcCells();
    void updateCellArcsAndNodes();
    bool isNormalCase() const { return caseCode >= 0 && caseCode <= 4; }

    kxGeom::TopoMeshVertex saddle, terminal, oppositeTerminal, nextTerminal, previousTerminal;
    bool ascending = false;
    MSCArc* arc = nullptr;
    MSCImp* complex = nullptr;
    MSCCell* cells[2] = {nullptr, nullptr};
    MSCCell* farCells[2] = {nullptr, nullptr};
    int arcIndices[2] = {-1, -1};
    int farArcIndices[2] = {-1, -1};
    int orientations[2] = {0, 0};
    MSCArc* farArcs[2] = {nullptr, nullptr};
    MSCNode* farNodes[2] = {nullptr, nullptr};
    MSCNode* crossNodes[2] = {nullptr, nullptr};
    MSCNode* endNode = nullptr;
    MSCNode* farEndNode = nullptr;
    MSCCell* neighborCells[4] = {nullptr, nullptr, nullptr, nullptr};
    MSCArc* neighborArcs[4] = {nullptr, nullptr, nullptr, nullptr};
    int side = -1;
    int caseCode = -1;
    int mode = 0;
    bool swapped = false;

    // Feature-curve data of modes 1 to 4, filled by LocalTransformation.
    static kx::vector<CurveSegment> s_curveSegments;
    static kx::vector<kx::vector<int>> s_vertexCurveIDs;

private:
    bool degenerate[2] = {false, false};
    bool farDegenerate[2] = {false, false};
};

void ImproveMSCQuality(MSCImp* msc, int mode);
void DeleteMSCTopology(MSCImp* msc);
void LocalTransformation(MSCImp* msc, int mode);
void ReroutePaths(MSCImp* msc, bool ascending, int mode);
void CollectSaddleArcs(MSCImp* msc, bool ascending, Heap& heap);

bool ConnectFromSaddleToEnd(MSCImp* msc, MSCArc* arc, kxGeom::TopoMeshVertex end, int wedge, Star* otherStar,
                            int otherWedge, bool restrictRegion);
void GetSeedAndLeftVertices(kxGeom::TopoMeshVertex saddle, kxGeom::TopoMeshVertex previous, kxGeom::TopoMeshVertex next,
                            bool onBoundary, kxGeom::TopoMeshFace& seed, kx::vector<kxGeom::TopoMeshVertex>& leftVertices,
                            kx::vector<kxGeom::TopoMeshEdge>& leftEdges);
void UpdateRegionVertices(MSCImp* msc, kx::vector<kxGeom::TopoMeshVertex>& vertices, Star* star, int wedge);
int GetIndex(MSCImp* msc, MSCNode* node, MSCNode* target, kx::vector<MSCNode*>& nodes);
int GetIndex(MSCImp* msc, MSCNode* node, MSCArc* target, kx::vector<MSCArc*>& arcs);
int GetIndex(MSCImp* msc, kxGeom::TopoMeshVertex saddle, kxGeom::TopoMeshVertex deepest);

} // namespace Retopo
