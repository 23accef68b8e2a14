#pragma once
// Everything of one retopology run: input, working mesh, complex, quad result,
// final quad mesh and the inspection outputs.
#include "platform/kxgeom/TopoMesh.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/Stages.h"

namespace Retopo {
class Parameterization;
struct VertexOrigin;

struct SurfacePoint {
    int faceIndex = 0;
    double u = 0, v = 0;
    kxLinear::Point position;
};

class State {
public:
    struct FeatureCurvePoint {
        unsigned faceIndex = 0;
        unsigned subIndex = 0;
        float u = 0, v = 0;
        double x = 0, y = 0, z = 0;
    };
    typedef int CurveInformationType; // 0 none, 1 triangles, 2 quads, 3 polygons

    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void createTopoMesh();
    void createMSC();
    void createMSCResult();
    void removeValence1Nodes();
    void removeValence2Nodes();
    void subdivideMSC();
    bool createFinalMesh();
    // Told once whether the working mesh was smoothed for the field and layout phases (a rough
    // surface, noise as scans have it): the origins' positions then follow the smoothed surface,
    // and the final corners go back onto the input's own surface; otherwise the kept input goes.
    void adoptSmoothedSurface(bool smoothed);
    bool smoothingDecided() const { return m_smoothingDecided; }
    // The input surface's point an origin names (the input as given, smoothed or not).
    kxLinear::Point inputSurfacePoint(const VertexOrigin& o) const;
    void initializeAttributes();
    void scanTopoMesh();
    void scanMSCResult();
    // Runs the phases up to target; see Interface::process.
    bool process(int target);
    bool resultUsable() const;

    char m_modelName[256];
    kx::vector<kxLinear::Point> m_inputPositions;
    kx::vector<bool> m_inputMarked;
    kx::vector<float> m_inputSizeMax, m_inputSizeMin;
    int m_islandCount = 1;
    int m_numVertexAttributes = 0;
    kx::vector<float> m_vertexAttributes;
    kx::vector<kx::vector<int>> m_inputFaces;
    int m_numEdgeAttributes = 0;
    kx::vector<kx::vector<float>> m_edgeAttributes;
    int m_numFaceAttributes = 0;
    kx::vector<float> m_faceAttributes;
    kxGeom::BoundingBox m_inputBox;
    float m_characteristicLength = 0;
    int m_numArcs[3] = {0, 0, 0};
    kx::vector<int> m_arcVertexCounts[3];
    kx::vector<kx::vector<int>> m_arcVertices[3];
    kx::vector<kx::vector<kxLinear::Point>> m_arcVertexCoords[3];
    kxLinear::Point m_problematicVertex, m_endVertex;
    int m_numRegionVertices = 0;
    kx::vector<kxLinear::Point> m_regionVertices;
    int m_numFeatureEdges = 0;
    kx::vector<kx::vector<kxLinear::Point>> m_featureEdges;
    kxGeom::TopoMesh* m_pMesh = nullptr;
    MSC* m_pMSC = nullptr;
    QuadLayout* m_pMSCResult = nullptr;
    Parameterization* m_pParameterization = nullptr; // owned; made by the first parameterization phase
    kx::vector<kxLinear::Vector> m_featureDirections;
    kx::vector<float> m_featureWeights;
    kx::vector<float> m_directionBounds;
    CurveInformationType m_curvePointKind = 0;
    kx::vector<kx::vector<FeatureCurvePoint>> m_featureCurves;
    kx::vector<bool> m_featureCurveClosed;
    kx::vector<int> m_featureCurveValues;
    kx::vector<int> m_vertexFeatureCounts;
    Parameters m_parameters;
    bool m_parameterizationFailed = false;
    bool m_smoothed = false; // the working mesh is smoothed (until the final mesh puts it back)
    void (*m_pSurfaceCallback)(SurfacePoint, double&, double&, double&) = nullptr;
    void (*m_pCancelCustomPositionCallback)() = nullptr;
    kx::vector<kxLinear::Point> m_finalPositions;
    kx::vector<kx::vector<int>> m_finalFaces;
    kx::vector<bool> m_finalMarked;
    int m_phase = 0;

    float inputDiagonal() const { return static_cast<float>(m_inputBox.diagonalLength()); }

private:
    bool runStep(int phase);
    bool runHook(StageHooks::Step step, int phase);
    void releaseOrigins();
    void restoreInputSurface();
    // The input surface as given, kept while a smoothing may still need it: the used vertices'
    // positions and the faces as runs of corner indices (face f: corners [m_sourceFaceStarts[f],
    // m_sourceFaceStarts[f + 1])).
    kx::vector<kxLinear::Point> m_sourcePositions;
    kx::vector<int> m_sourceFaceStarts, m_sourceCorners;
    int m_sourceFrame = 3; // the origins' (u, v) frame: 3 triangles, 4 quads, 0 polygons
    bool m_smoothingDecided = false;
};

} // namespace Retopo
