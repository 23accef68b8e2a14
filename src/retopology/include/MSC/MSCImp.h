#pragma once
// The Morse-Smale complex of the wave field on the working mesh: nodes, arcs, cells
// and the per-vertex, per-edge and per-face tables that tie mesh elements to them.
#include <list>

#include "platform/kxgeom/TopoMesh.h"
#include "retopology/include/MSC/MSCArc.h"
#include "retopology/include/MSC/MSCCell.h"
#include "retopology/include/MSC/MSCNode.h"
#include "retopology/include/MSC/MSCStar.h"
#include "retopology/include/Stages.h"

namespace Retopo {
struct Parameters;

class MSCImp : public MSC {
public:
    enum eType {
        eUnclassified = 0,
        eRegular = 1,
        eAscendingDeepest = 2,
        eDescendingDeepest = 3,
        eMaximum = 4,
        eMinimum = 5,
        eSaddle = 6,
        eMonkeySaddle = 7
    };

    explicit MSCImp(kxGeom::TopoMesh* mesh);
    ~MSCImp() override;
    MSCImp(const MSCImp&) = delete;
    MSCImp& operator=(const MSCImp&) = delete;

    // ---- phases ----
    bool classifyVertices() override;
    bool improveMSCQuality() override;
    bool splitMonkeySaddles() override;
    bool fixSaddles() override;
    bool findPaths() override;
    bool persistenceSimplification(int mode, Parameters* parameters) override;
    bool traceBoundaryPaths() override;
    bool fixMissingPaths() override;
    bool createMSCTopology() override;
    bool quasi_Dual_MSC() override;
    bool removePartialMSC(kxGeom::TopoMeshVertex v) override;
    MSC* quasiDual() override { return m_quasiDual; }
    int getVertexType(kxGeom::TopoMeshVertex v) override;

    void computeGradients();
    void createQuasiDualMSC();

    // ---- containers ----
    std::list<MSCArc*>& arcs() { return m_arcs; }
    std::list<MSCNode*>& nodes() { return m_nodes; }
    kx::vector<MSCCell*>& cells() { return m_cells; }
    std::list<Star>& stars() { return m_stars; }

    // ---- vertex tables ----
    void setVertexType(kxGeom::TopoMeshVertex v, int type);
    void setVertexNode(kxGeom::TopoMeshVertex v, MSCNode* node);
    MSCNode* getVertexNode(kxGeom::TopoMeshVertex v);
    void setVertexArc(kxGeom::TopoMeshVertex v, MSCArc* arc);
    MSCArc* getVertexArc(kxGeom::TopoMeshVertex v);
    kx::vector<MSCArc*>& getVertexArcs(kxGeom::TopoMeshVertex v);
    void removeVertexArc(kxGeom::TopoMeshVertex v, MSCArc* arc);

    // ---- edge tables ----
    void setEdgeArc(kxGeom::TopoMeshEdge e, MSCArc* arc);
    void setEdgeArcUnique(kxGeom::TopoMeshEdge e, MSCArc* arc);
    kx::vector<MSCArc*>& getEdgeArcs(kxGeom::TopoMeshEdge e);
    void removeEdgeArc(kxGeom::TopoMeshEdge e, MSCArc* arc);
    void removeEdgeArcUnique(kxGeom::TopoMeshEdge e, MSCArc* arc);

    // ---- face table ----
    void setFaceCell(kxGeom::TopoMeshFace f, MSCCell* cell);
    MSCCell* getFaceCell(kxGeom::TopoMeshFace f);

    // ---- predicates ----
    bool isRegular(kxGeom::TopoMeshVertex v) { return getVertexType(v) == eRegular; }
    bool isAscendingDeepest(kxGeom::TopoMeshVertex v) { return getVertexType(v) == eAscendingDeepest; }
    bool isDescendingDeepest(kxGeom::TopoMeshVertex v) { return getVertexType(v) == eDescendingDeepest; }
    bool isSaddleDeepest(kxGeom::TopoMeshVertex v);
    bool isMaximum(kxGeom::TopoMeshVertex v) { return getVertexType(v) == eMaximum; }
    bool isMinimum(kxGeom::TopoMeshVertex v) { return getVertexType(v) == eMinimum; }
    bool isSaddle(kxGeom::TopoMeshVertex v) { return getVertexType(v) == eSaddle; }
    bool isSaddleDeepestType(kxGeom::TopoMeshVertex v, bool ascending);
    bool isConflictSaddleDeepest(kxGeom::TopoMeshVertex v, bool ascending);
    bool isPossibleOnArc(kxGeom::TopoMeshVertex v, bool ascending);
    bool isAscendingJunction(kxGeom::TopoMeshVertex v);
    bool isDescendingJunction(kxGeom::TopoMeshVertex v);
    bool isJunction(kxGeom::TopoMeshVertex v, int mode);

    // ---- editing ----
    MSCArc* createArc(kxGeom::TopoMeshVertex v, bool ascending, bool addToList);
    MSCArc* createArc(kxGeom::TopoMeshVertex v, const kx::vector<kxGeom::TopoMeshVertex>& path, int first, int last,
                      bool ascending, bool addToList);
    MSCArc* createBoundaryArc(kxGeom::TopoMeshVertex v, const kx::vector<kxGeom::TopoMeshVertex>& path, int first,
                              int last, int step, bool ascending, bool addToList);
    void lengthenArc(MSCArc* arc, const kx::vector<kxGeom::TopoMeshVertex>& path, int from, int to, bool reverse);
    MSCNode* createNode(kxGeom::TopoMeshVertex v, MSCNode::Type type, MSCArc* incoming);
    void shortenArc(MSCArc* arc, int keep, bool deleteEmptyExtremum);
    void removeArc(MSCArc* arc, bool updateDeepests, bool removeEmptyEnd, bool deferDelete);
    bool moveNode(MSCNode* node, kxGeom::TopoMeshVertex v, bool merge);
    void updateSaddleDeepest(kxGeom::TopoMeshVertex v, kxGeom::TopoMeshEdge excluded);
    void removeSaddleDeepests(MSCArc* arc);

    // ---- indices ----
    void initializeVertexIndex();
    void initializeEdgeIndex();
    void initializeFaceIndex();
    int nextVertexIndex();
    int nextEdgeIndex();
    int nextFaceIndex();
    unsigned vertexIndexCount() const { return m_nextVertexIndex; }
    unsigned edgeIndexCount() const { return m_nextEdgeIndex; }
    unsigned faceIndexCount() const { return m_nextFaceIndex; }
    size_t vertexTableSize() const { return m_vertexTypes.size(); }
    size_t edgeTableSize() const { return m_edgeArcs.size(); }
    size_t faceTableSize() const { return m_faceCells.size(); }

    MSCImp* quasiDualImp() { return m_quasiDual; }
    bool ownsQuasiDual() const { return m_ownsQuasiDual; }

    // Positions recorded by the last fault, and points collected to locate it.
    kxLinear::Point faultPoints[2];
    kx::vector<kxLinear::Point> debugPoints;
    void setFaultPoint(kxGeom::TopoMeshVertex v);
    void setFaultPoints(kxGeom::TopoMeshVertex a, kxGeom::TopoMeshVertex b);

    // The complex whose vertices are being classified and checked.
    static MSCImp* s_pThis;

private:
    friend class MSCCell;
    int vertexSlot(kxGeom::TopoMeshVertex v, bool grow);
    int edgeSlot(kxGeom::TopoMeshEdge e, bool grow);
    int faceSlot(kxGeom::TopoMeshFace f, bool grow);
    void detachNode(MSCNode* node);
    void deleteArcFromList(MSCArc* arc);

    std::list<MSCNode*> m_nodes;
    std::list<MSCArc*> m_arcs;
    kx::vector<MSCCell*> m_cells;
    kx::vector<int> m_vertexTypes;
    kx::vector<kx::vector<MSCArc*>> m_vertexArcs;
    kx::vector<MSCNode*> m_vertexNodes;
    kx::vector<kx::vector<MSCArc*>> m_edgeArcs;
    kx::vector<MSCCell*> m_faceCells;
    uint32_t m_nextVertexIndex = 0, m_nextEdgeIndex = 0, m_nextFaceIndex = 0;
    MSCImp* m_quasiDual = nullptr;
    bool m_ownsQuasiDual = false;
    std::list<Star> m_stars;
};

// ---- attribute initialisers ----
void InitializeVertexAttribs(MSCImp* msc, bool assignIndices);
void InitializeEdgeAttribs(MSCImp* msc, bool assignIndices);
void InitializeFaceAttribs(MSCImp* msc, bool assignIndices);
void InitializeVertexAttrib(MSCImp* msc, kxGeom::TopoMeshVertex v, bool assignIndex);
void InitializeEdgeAttrib(MSCImp* msc, kxGeom::TopoMeshEdge e, bool assignIndex);
void InitializeFaceAttrib(MSCImp* msc, kxGeom::TopoMeshFace f, bool assignIndex);
void InitializeVertexIndex(MSCImp* msc, kxGeom::TopoMeshVertex v);
void InitializeEdgeIndex(MSCImp* msc, kxGeom::TopoMeshEdge e);
void InitializeFaceIndex(MSCImp* msc, kxGeom::TopoMeshFace f);

// ---- consistency checks (raise RetopoError on the first violation) ----
void CheckArcs(MSCImp* msc);
void CheckArc(MSCImp* msc, MSCArc* arc);
void CheckNodes(MSCImp* msc);
void CheckNode(MSCImp* msc, MSCNode* node);
void CheckJunctions(MSCImp* msc);
void CheckJunction(MSCImp* msc, MSCNode* node);
void CheckSaddleArcs(MSCImp* msc);
void CheckSaddleArcs(MSCImp* msc, MSCNode* node);
void CheckSaddles(MSCImp* msc);
bool CheckSaddle(Star* star);
void CheckFaceCells(MSCImp* msc);
void CheckEdgeArcUnique(MSCImp* msc);
void CheckMSC(MSCImp* msc);
void CheckCells(MSCImp* msc);
void CheckCell(MSCImp* msc, MSCCell* cell);
void CheckVertexID(MSCImp* msc);
void CheckEdgeID(MSCImp* msc);
void CheckFaceID(MSCImp* msc);
void CheckVertexOrigin(MSCImp* msc);
void CheckVertexUnique(MSCImp* msc);
void CheckEdgeUnique(MSCImp* msc);
void CheckFaceUnique(MSCImp* msc);
void CheckConvexCombination(kxGeom::TopoMeshVertex v);
bool CheckUnique(kx::vector<kxGeom::TopoMeshVertex>& vertices);
bool CheckUnique(std::list<kxGeom::TopoMeshFace>& faces);

// ---- stages of the complex handed over to the simplification and layout code ----
void ImproveMSCQuality(MSCImp* msc, int mode);
void PersistenceSimplification(MSCImp* msc, std::list<Star>& stars, int mode, Parameters* parameters);
void BuildMSCTopology(MSCImp* msc);
void TransferMSCToQuasiDualMSC(MSCImp* primal);
void RemoveIsolatedNodes(MSCImp* msc);

// ---- reverting a region tessellation ----
extern const double eps_colinear;
// Collapses, newest first, the vertices in V2 but not in V1 that no arc uses; E2 and
// F2 keep the region's remaining edges and faces, V2 its remaining vertices.
void RevertTesselateRegion(MSCImp* msc, kx::vector<kxGeom::TopoMeshVertex>& V1, kx::vector<kxGeom::TopoMeshEdge>& E1,
                           kx::vector<kxGeom::TopoMeshFace>& F1, kx::vector<kxGeom::TopoMeshVertex>& V2,
                           kx::vector<kxGeom::TopoMeshEdge>& E2, kx::vector<kxGeom::TopoMeshFace>& F2);
// The half-edge from u to the neighbour it may be collapsed into, or none.
kxGeom::TopoMeshEdge FindCollapseEdge(MSCImp* msc, kxGeom::TopoMeshVertex u);
// Moves the arc records of the edges the collapse of e removes to those that stay.
void UpdateMSC(MSCImp* msc, kxGeom::TopoMeshEdge e);
bool HasSameFaceOfVertexOrigin(kxGeom::TopoMeshVertex a, kxGeom::TopoMeshVertex b);

// Creates a complex over the mesh with fresh attributes (phase 31).
MSC* CreateComplex(kxGeom::TopoMesh* mesh);

} // namespace Retopo
