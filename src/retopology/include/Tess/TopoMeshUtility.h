#pragma once
// Face, triangulation, border and vertex-origin services shared by the tessellation,
// remeshing and field stages of the working mesh.
#include "platform/kxgeom/MeshAlgorithms.h"
#include "platform/kxgeom/TopoMesh.h"

using kxGeom::TopoMesh;
using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;

// ---- points and lines ----
double projectPointToLine(const kxLinear::Point& p, const kxLinear::Point& a, const kxLinear::Point& b, double& t, double& dist);
void projectPointToLine(const kxLinear::Point& p, const kxLinear::Point& a, const kxLinear::Point& b, kxLinear::Point& foot);
double intersectParameter(const kxLinear::Point& a, const kxLinear::Point& b, const kxLinear::Point& c, const kxLinear::Point& d);
kxLinear::Point intersectPosition(const kxLinear::Point& a, const kxLinear::Point& b, const kxLinear::Point& c, const kxLinear::Point& d);
kxLinear::Vector triNormal(const kxLinear::Point& p0, const kxLinear::Point& p1, const kxLinear::Point& p2);
double cosSmallestAngle(const kxLinear::Point p[3]);
void reframePoints(const kxLinear::Point* points, int n, const kxLinear::Vector& normal, float* out);

// ---- corners and edges ----
TopoMeshVertex triFaceVertex(TopoMeshFace f, int i);
TopoMeshEdge triFaceEdge(TopoMeshFace f, int i);
TopoMeshVertex quadFaceVertex(TopoMeshFace f, int i);
TopoMeshEdge quadFaceEdge(TopoMeshFace f, int i);
kx::vector<TopoMeshVertex> faceVertices(TopoMeshFace f);
kx::vector<TopoMeshEdge> faceEdges(TopoMeshFace f);
TopoMeshEdge faceBoundaryEdge(TopoMeshFace f);
TopoMeshVertex faceBoundaryVertex(TopoMeshFace f);
TopoMeshEdge outgingEdge(TopoMeshVertex v, TopoMeshFace f);
TopoMeshEdge nextBorderEdge(TopoMeshEdge e);
TopoMeshEdge sharedEdge(TopoMeshFace f1, TopoMeshFace f2);
kx::vector<TopoMeshEdge> sharedEdges(TopoMeshFace f1, TopoMeshFace f2);
TopoMeshEdge sharedVertex(TopoMeshFace f1, TopoMeshFace f2);
TopoMeshVertex quadCornerVertex(TopoMeshFace f, double u, double v);
TopoMeshVertex triCornerVertex(TopoMeshFace f, double a, double b, double c);

// ---- normals and angles ----
kxLinear::Vector triFaceNormal(TopoMeshFace f);
kxLinear::Vector triFaceNormalNormalized(TopoMeshFace f);
kxLinear::Vector faceNormal(TopoMeshFace f);
double dihedralAngleInDeg(TopoMeshEdge e);
double averageEdgeLength(TopoMeshVertex v);
double averageEdgeLength(TopoMesh& mesh);

// ---- triangulation and edge insertion ----
void initializeEdgeMetadata(TopoMeshEdge e);
void kxGeomTriangulateFace(TopoMesh& mesh, TopoMeshFace f, const kx::vector<TopoMeshVertex>& vertices,
                           const kx::vector<kxLinear::Point>& points, kx::vector<int>& triangles);
void sornaTriangulateFace(TopoMesh& mesh, TopoMeshFace f, const kx::vector<TopoMeshVertex>& vertices,
                          const kx::vector<kxLinear::Point>& points, kx::vector<int>& triangles);
kx::vector<TopoMeshEdge> triangulatePolygon(TopoMesh& mesh, TopoMeshFace f);
TopoMeshEdge triangulateQuad(TopoMesh& mesh, TopoMeshFace f);
void triangulate(TopoMesh& mesh, kx::vector<TopoMeshEdge>& edges);
bool triangulateConvexPolygon(TopoMesh& mesh, TopoMeshFace f, kx::vector<TopoMeshEdge>& edges);
TopoMeshEdge addEdge(TopoMesh& mesh, TopoMeshVertex a, TopoMeshVertex b);
bool isEdgeReversed(TopoMesh& mesh, TopoMeshEdge e);
bool isFlipped(const kxLinear::Point& a, const kxLinear::Point& b, const kxLinear::Point& c, const kxLinear::Point& d);

// ---- collections, borders, output ----
void enumerateCollectionFaces(TopoMesh& mesh, TopoMeshFace seed, kx::vector<TopoMeshFace>& list);
void traceBorder(TopoMeshEdge e, kx::vector<TopoMeshEdge>& list);
bool writeOutObjFile(TopoMesh& mesh, const char* path);

// ---- predicates ----
bool isValidVertex(TopoMeshVertex v);
bool isValidEdge(TopoMeshEdge e, double minLength);
bool isValidTriangleFace(const kxLinear::Vector& a, const kxLinear::Vector& b, const kxLinear::Vector& c, double minSlack,
                         double maxCos);
bool isValidTriangleFace(TopoMeshFace f, double minSlack, double maxCos);
bool isVertexFacesFlipped(TopoMeshVertex v);
inline void validateVertex(TopoMesh&) {}
inline void validateEdge(TopoMesh&) {}
inline void validateTriangleFace(TopoMesh&) {}
inline void validateMesh(TopoMesh&) {}

// ---- vertex-origin registry ----
void enableVertexOriginInfo();
void disableVertexOriginInfo();
bool isVertexOriginInfoEnabled();
void registerVertexOriginInfo(TopoMeshVertex v, TopoMeshVertex a, TopoMeshVertex b);
void registerVertexOriginInfo(TopoMeshVertex v, int faceIndex, const kxLinear::Vector& uv, const kxLinear::Point& position);
void registerVertexOriginInfo(TopoMeshVertex v, TopoMeshVertex from, int faceIndex, const kxLinear::Vector& uv,
                              const kxLinear::Point& position, double t);
void registerVertexOriginInfo(TopoMeshVertex v, int faceIndex, const kxLinear::Vector& uv, const kxLinear::Point& position,
                              TopoMeshVertex from, double t);
void registerVertexOriginInfo(TopoMeshVertex v, int faceIndex, const kxLinear::Vector& uv1, const kxLinear::Point& position1,
                              const kxLinear::Vector& uv2, const kxLinear::Point& position2, double t);

namespace tess {

// Splits e (and its twin) at p, carrying sizes, version, feature mark and origins over.
// Afterwards e runs from its old origin to the new vertex; the faces are not cut.
TopoMeshVertex subdivideEdge(TopoMesh& mesh, TopoMeshEdge e, kxLinear::Point p);

// Opens the mesh along a set of half-edges.
class MeshCut {
public:
    explicit MeshCut(TopoMesh* mesh) : m_mesh(mesh) {}
    int split(kx::set<TopoMeshEdge>& edges);
    void splitEdge(kx::set<TopoMeshEdge>& edges, TopoMeshEdge e);
    TopoMeshEdge findAdjacentSplittable(kx::set<TopoMeshEdge>& edges, TopoMeshEdge e);
    kx::list<TopoMeshEdge>& cutList() { return m_cut; }

private:
    TopoMesh* m_mesh;
    kx::list<TopoMeshEdge> m_cut;
};
void splitEdges(TopoMesh& mesh, const kx::vector<TopoMeshEdge>& edges, kx::list<TopoMeshEdge>& cutEdges);

} // namespace tess
