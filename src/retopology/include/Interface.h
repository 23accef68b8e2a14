#pragma once
// Calling interface of the retopology library: a host hands over a polygon mesh
// with parameters, runs the pipeline up to a phase and reads the result back.
#include "retopology/include/Parameters.h"
#include "retopology/include/Stages.h"

namespace Retopo {

class State;
struct SurfacePoint;

class Interface {
public:
    enum Phase { PhaseNone = 0, PhaseFinalMesh = 61, PhaseAll = 62, PhaseSolverSelfChecks = 63 };

    Interface();
    ~Interface();
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    void setModelName(const char* name);
    const char* ModelName() const;

    void setProgressCallback(bool (*callback)(float));
    void setSurfaceCallback(void (*callback)(SurfacePoint, double& x, double& y, double& z));
    void setCancelCustomPositionCallback(void (*callback)());
    void setLogCallback(void (*callback)(const char*));

    void setNumVertices(int n);
    void setVertexPosition(int i, float x, float y, float z);
    void setVertexMarked(int i, bool marked);
    void setVertexSizeMax(int i, float size);
    void setVertexSizeMin(int i, float size);
    void setNumFaces(int m);
    void setFaceSize(int f, int k);
    void setFaceCorner(int f, int j, int v);
    void setTriangleCorners(int f, int a, int b, int c);
    void setQuadCorners(int f, int a, int b, int c, int d);
    void setIslandCount(int count);

    void setNumFeatureCurves(int c);
    void setFeatureCurveSize(int i, int n, bool closed, int value);
    void setFeatureCurvePointOnTriangle(int i, int k, unsigned face, float u, float v, float x, float y, float z);
    void setFeatureCurvePointOnQuad(int i, int k, unsigned face, float u, float v, float x, float y, float z);
    void setFeatureCurvePointOnPolygon(int i, int k, unsigned face, unsigned subIndex, float u, float v, float x, float y, float z);

    void setParameters(const Parameters& parameters);
    // Runs the pipeline up to target: true when every step that ran succeeded and
    // nothing was cancelled. 62 runs everything, 63 the solver self-checks only.
    bool process(int target);

    // Outputs: the working mesh and its inspection data below phase 61, the final
    // quad mesh from phase 61 on. Out-of-range indices read as 0.
    int getNumVertices() const;
    float getVertexPositionX(int i) const;
    float getVertexPositionY(int i) const;
    float getVertexPositionZ(int i) const;
    bool getVertexMarked(int i) const;
    int getNumFaces() const;
    int getFaceSize(int f) const;
    int getFaceCorner(int f, int j) const;
    int getNumVertexAttributes() const;
    float getVertexAttribute(int v, int a) const;
    int getNumEdgeAttributes() const;
    float getEdgeAttribute(int f, int j, int a) const;
    int getNumFaceAttributes() const;
    float getFaceAttribute(int f, int a) const;
    int getNumArcs(int set) const;
    int getNumArcVertices(int set, int arc) const;
    int getArcVertex(int set, int arc, int k) const;
    float getArcVertexCoord(int set, int arc, int k, int c) const;
    int getNumRegionVertices() const;
    float getRegionVertex(int i, int c) const;
    float getProblematicVertex(int c) const;
    float getEndVertex(int c) const;
    int getNumFeatureEdges() const;
    void getFeatureEdge(int i, float& x0, float& y0, float& z0, float& x1, float& y1, float& z1, float& x2, float& y2,
                        float& z2) const;
    // A new mapping owned by the caller, or null before the final mesh exists.
    Mapping* getMapping() const;

    // The current phase counter (last phase completed).
    int currentPhase() const;
    State* state() const { return m_pState; }

private:
    bool final() const;
    State* m_pState;
};

} // namespace Retopo
