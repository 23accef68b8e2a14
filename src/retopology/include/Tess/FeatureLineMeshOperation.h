#pragma once
// Feature-curve points on the working mesh, quad relocation, and the per-face
// segment cutting that lays a curve along mesh edges.
#include "retopology/include/Tess/TopoMeshUtility.h"

namespace cc {

// Location inside a triangle (barycentric weights) or a quad (bilinear s, t).
struct TopoCoord {
    double weights[3] = {0, 0, 0};
    TopoMeshFace triangle;
    TopoMeshFace quad;
    float s = 0.0f;
    float t = 0.0f;

    TopoMeshFace face(int& count) const
    {
        if (!quad.isNull()) {
            count = 4;
            return quad;
        }
        count = 3;
        return triangle;
    }
    // Position of the location; the origin for a coordinate without a face.
    kxLinear::Point evaluate() const;
};

TopoMeshFace getFace(const TopoCoord& c);
TopoMeshFace getFace(const TopoCoord* c);

struct TopoPoint : TopoCoord {
    enum Type { OnVertex = 1, OnFace = 2 };

    TopoMeshVertex vertex;
    Type type = OnFace;
    kxLinear::Point position;
    int originFace = -1;
    float originU = 999.0f;
    float originV = 999.0f;

    TopoPoint() = default;
    TopoPoint(const TopoMeshFace& triangle, float w0, float w1, float w2, Type type);
};

TopoPoint* CreateTopoPointHOnTri(TopoMeshFace triangle, float w0, float w1, float w2);
TopoPoint* CreateTopoPointHOnQuad(TopoMeshFace quad, float s, float t);
bool isOnBoundary(TopoPoint* p);

} // namespace cc

namespace tv {

// Bilinear parameters (s, t, 0) of X in the quad with corners in bilinear order
// P0 = (0, 0), P1 = (1, 0), P2 = (0, 1), P3 = (1, 1).
kxLinear::Point RelocateQuad(const kxLinear::Point& P0, const kxLinear::Point& P1, const kxLinear::Point& P2,
                             const kxLinear::Point& P3, const kxLinear::Point& X);
kxLinear::Point calcBC(const kxLinear::Point& P0, const kxLinear::Point& P1, const kxLinear::Point& P2,
                       const kxLinear::Point& P3, const kxLinear::Point& X);
kxLinear::Point Relocate2DQuad(const kxLinear::Vector& q0, const kxLinear::Vector& q1, const kxLinear::Vector& q2,
                               const kxLinear::Vector& q3, const kxLinear::Vector& x);
// Solves v + r a + u c + r u e = 0 (x, y only); a degenerate system gives finite
// values clamped to [0, 1].
kxLinear::Point ResolveEquation(const kxLinear::Vector& v, const kxLinear::Vector& a, const kxLinear::Vector& c,
                                const kxLinear::Vector& e);
double dot(const kxLinear::Point& p, const kxLinear::Vector& d);

} // namespace tv

namespace cc {

// One passage of a curve through one face.
struct LineSeg {
    kx::vector<TopoPoint>* points = nullptr;
    TopoMeshVertex startVertex;
    TopoMeshVertex stopVertex;
    kx::vector<int> indices;
    int startKind = -1;
    int endKind = -1;
    bool closed = false;
    bool endingSection = false;

    LineSeg() = default;
    LineSeg(kx::vector<TopoPoint>* points, TopoMeshVertex start, TopoMeshVertex stop, kx::vector<int>& indices,
            int startKind, int endKind, bool closed, bool endingSection);
};

inline bool HasStartV(const LineSeg& s) { return !s.startVertex.isNull(); }
inline bool HasStopV(const LineSeg& s) { return !s.stopVertex.isNull(); }
inline bool HasStartStopV(const LineSeg& s) { return HasStartV(s) && HasStopV(s); }

struct CCParameter {
    int sampleMode = 0;
    double sampleLength = 0.0;
    bool splitEdges = false;
};

void scoreFaceWithOneLineSeg(TopoMesh& mesh, CCParameter param, TopoMeshFace face, const kx::vector<LineSeg>& segs,
                             kx::list<TopoMeshEdge>& edges);
void samplePoints(TopoMesh& mesh, const kx::vector<TopoPoint>& points, TopoMeshVertex start, const kx::vector<int>& indices,
                  const kx::vector<kxLinear::Point>& positions, TopoMeshVertex stop, float step, bool keepStart,
                  bool keepEnd, int& first, int& last, kx::vector<kxLinear::Point>& samples, kx::vector<double>& params);
void calcVertexOriginInfo(const kx::vector<TopoPoint>& points, TopoMeshVertex start, const kx::vector<int>& indices,
                          TopoMeshVertex stop, double param, TopoMeshVertex vertex);
void calcVertexOriginInfoForEndingSection(const kx::vector<TopoPoint>& points, TopoMeshVertex start,
                                          const kx::vector<int>& indices, TopoMeshVertex stop, double param,
                                          TopoMeshVertex vertex);
void getPosFromLineSeg(const LineSeg& seg, kx::vector<kxLinear::Point>& positions, kx::vector<int>& params);
TopoMeshEdge addStraightLine(TopoMesh& mesh, const LineSeg& seg);
TopoMeshVertex subdivideEdgeLinearly(TopoMesh& mesh, TopoMeshEdge e, kxLinear::Point p);
void subdivideEdge(TopoMesh& mesh, TopoMeshEdge e, const kx::vector<kxLinear::Point>& positions, int from, int to,
                   bool registerOrigin, kx::vector<TopoMeshEdge>& pieces);

} // namespace cc

namespace cc {

// A node of a face's crossing graph: a face corner or a crossing of two segments.
struct INode {
    struct LineParam {
        int segment;
        float param;
    };
    bool valid = false;
    kxLinear::Point position;
    kxLinear::Vector normal;
    kx::vector<LineParam> params;
    kx::set<INode*> connectedSet;
    kx::list<INode*> connected;

    kx::vector<LineParam> lineParams() const { return params; }
    void addConnection(INode* other);
};

// Crossing of the segments P1 P2 and Q1 Q2, each extended by epsilonTol at both ends
// in a unit frame; s and t are the parameters along the extended segments.
bool intersect(const kxLinear::Point& P1, const kxLinear::Point& P2, const kxLinear::Point& Q1,
               const kxLinear::Point& Q2, kxLinear::Point& X);
bool intersect(const kxLinear::Point& P1, const kxLinear::Point& P2, const kxLinear::Point& Q1,
               const kxLinear::Point& Q2, kxLinear::Point& X, double& s, double& t);

// Crossing nodes per polyline in order along it. The caller owns the nodes (each
// appears in one or two of the vectors).
void calcIntersections(const kx::vector<kx::vector<kxLinear::Point>>& positions,
                       const kx::vector<kx::vector<int>>& params, const kxLinear::Vector& normal,
                       kx::vector<kx::vector<INode*>>& nodes);

void scoreFaceWithLineSegs(TopoMesh& mesh, CCParameter param, TopoMeshFace face, const kx::vector<LineSeg>& segs,
                           kx::vector<kx::list<TopoMeshEdge>>& edges);

} // namespace cc

namespace cc {

// Cutting along one curve that shares no face with another (one passage per segment).
void cutMeshAlongIsolatedCurve(TopoMesh* mesh, kx::vector<TopoPoint>& points, bool closed, CCParameter param,
                               kx::list<TopoMeshEdge>& edges);
TopoMeshVertex findTheCrossTopoPointAtFaceBorder(TopoMesh& mesh, const kx::vector<TopoPoint>& points, int n, int i,
                                                 int& next);
TopoMeshVertex findBoundaryTopoPoint(TopoMesh* mesh, TopoMeshFace face, kxLinear::Point p);
TopoMeshVertex subdivideEdgeAccordingToProjection(TopoMesh& mesh, TopoMeshEdge e, kxLinear::Point p);
TopoMeshVertex subdivideEdgeAccordingToIntersection(TopoMesh& mesh, TopoMeshEdge e, kxLinear::Point P,
                                                    kxLinear::Point Q);
TopoMeshVertex findThePrevTopoPointAtFaceBorder(TopoMesh& mesh, const kx::vector<TopoPoint>& points, int i,
                                                TopoMeshVertex stop);
TopoMeshVertex findTheNextTopoPointAtFaceBorder(TopoMesh& mesh, const kx::vector<TopoPoint>& points, int i,
                                                TopoMeshVertex start);
TopoMeshVertex backtraceTheFinalInsertedVertex(TopoMesh& mesh, const kx::vector<TopoPoint>& points, int n, bool closed,
                                               int& k);
int findTheFirstTopoPointAtFace(TopoMesh& mesh, const kx::vector<TopoPoint>& points, int from, TopoMeshFace face);
// Closes a curve's first segment over its tail: with the closing vertex of
// backtraceTheFinalInsertedVertex, the indices k + 1 .. n - 1 go in front, n becomes
// k + 1 and start becomes that vertex. False when the curve does not close.
bool closeFirstSegment(TopoMesh& mesh, const kx::vector<TopoPoint>& points, int& n, bool closed,
                       kx::vector<int>& indices, TopoMeshVertex& start);

} // namespace cc
