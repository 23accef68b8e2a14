#pragma once
// Refinement machinery of the working mesh: long-edge splitting by split levels with
// face templates, merged hanging-vertex runs, long-quad splitting, big-face
// subdivision, vertex smoothing and edge swapping.
#include "retopology/include/Tess/TopoMeshUtility.h"

namespace tess {

struct NewVertex {
    TopoMeshVertex vertex;
    TopoMeshVertex toVertex;
    TopoMeshVertex fromVertex;
    bool isFeatureOrBoundary = false;
};
typedef void (*LevelCallback)(TopoMeshEdge, int);
typedef void (*NewVertexCallback)(NewVertex&, int);

void splitLongEdges(TopoMesh& mesh, double faceSize, bool relaxEnabled, float relaxFactor, float relativeSize);
void splitLongEdgesByEdgeSubdLevel(TopoMesh& mesh, int mode, double faceSize, bool relaxEnabled, float relaxFactor,
                                   kx::vector<NewVertex>& newVertices, int callbackArg, LevelCallback levelCallback,
                                   NewVertexCallback newVertexCallback, float relativeSize);
void splitLongEdgesByEdgeSubdLevelBase(TopoMesh& mesh, int mode, double faceSize, bool relaxEnabled, float relaxFactor,
                                       kx::vector<NewVertex>& newVertices, int callbackArg, LevelCallback levelCallback,
                                       NewVertexCallback newVertexCallback, float relativeSize, int maxSweep, int pass);
void calculateEdgeSubdLevelByLength(TopoMeshEdge edge, float targetLength);
bool isEdgeSplitable(TopoMeshEdge edge);
void splitEdge(TopoMesh& mesh, TopoMeshEdge edge, int pieces, kx::vector<NewVertex>& newVertices, int mode, int callbackArg,
               NewVertexCallback newVertexCallback);

void triangulateConvexPolygons(TopoMesh& mesh, kx::vector<TopoMeshFace>& faces, kx::vector<TopoMeshEdge>& newEdges,
                               int& nonTriangles, kx::vector<NewVertex>& newVertices, int mode, int callbackArg,
                               NewVertexCallback newVertexCallback);
void triangulateBaseOnPass(TopoMesh& mesh, bool keepConvexQuads, kx::vector<TopoMeshEdge>& newEdges);
bool isPolygonConvex(TopoMeshFace face);
bool isAllEdgeLevel0(TopoMeshFace face);
bool isColinear(const kxLinear::Point& p, const kxLinear::Point& q, const kxLinear::Point& r, double tol);
bool isColinear(const kx::vector<kxLinear::Point>& pts, int i, double tol);
bool isColinear(const kx::vector<kxLinear::Point>& pts, double tol);
bool hasColinearSet(const kx::vector<kxLinear::Point>& pts);
bool isPolygonColinear(const kx::vector<kx::list<int>>& polygons, const kx::list<int>& indices);

// Face tessellation records: nothing reads them, so the registry stays empty.
struct FTessInfo {
    unsigned face = 0;
};
kx::vector<FTessInfo>& arrFTessInfo();
void registerFTessInfo(const TopoMesh& mesh);
void clearArrFTessInfo();

void getReadyEdgeOriginMultiEdgeInfo(TopoMesh& mesh);
void splitMultiEdge(TopoMesh& mesh, TopoMeshEdge edge, int mode);

kxLinear::Point calculateSmoothPos(TopoMeshVertex v);
double correctionFactor(unsigned r, unsigned q);
void relax(TopoMesh& mesh, kx::vector<TopoMeshVertex>& vertices, float factor);
void relax(TopoMesh& mesh, float factor);
void relaxTriangle(TopoMesh& mesh);
void undoRelax(TopoMesh& mesh);
void redoRelax(TopoMesh& mesh);
void swapEdge(TopoMesh& mesh);

void splitLongQuads(TopoMesh& mesh);

void subdivideBigFaces(TopoMesh& mesh, float targetSize, bool relaxEnabled, float relaxFactor);
int subdivideFaces(TopoMesh& mesh);

} // namespace tess
