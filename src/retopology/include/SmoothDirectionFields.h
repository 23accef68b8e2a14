#pragma once
// Smoothing of the principal directions into a 4-symmetric cross field under the
// feature constraints, and the singularity index of the resulting field.
#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
struct Parameters;
}

bool SmoothDirectionFields(kxGeom::TopoMesh* mesh, float characteristicLength, Retopo::Parameters* params,
                           const kx::vector<kxLinear::Vector>& directionConstraints, const kx::vector<float>& constraintWeights,
                           kx::vector<float>& sizeConstraints);

// A representative cross direction of the vectors in v's tangent plane.
void calPDForFeatureVertex(kxGeom::TopoMeshVertex v, kx::vector<kxLinear::Vector>& vectors, kxLinear::Vector& first,
                           kxLinear::Vector& second);

class DirectionFieldSmoother {
public:
    DirectionFieldSmoother(kxGeom::TopoMesh* mesh, const kx::vector<kxLinear::Vector>& directions,
                           const kx::vector<float>& weights, kx::vector<float>& sizes, bool keepFeatureFrames);
    void smooth(float characteristicLength, int symmetry, int iterations, float smoothness);
    void setupFittingConstraints(kxGeom::TopoMeshVertex& v, double weight);
    void setupSmoothingConstraints(kxGeom::TopoMeshEdge& e, double weight);
    void solve();
    const kx::vector<double>& smoothWeights() const { return m_smoothWeights; }
    // Stores every vertex's weight as its smooth weight, logs their distribution and
    // returns their mean.
    double populateSmoothParamers();
    // The angle of the fitting rows at v.
    double localAngleVertexBasis(kxGeom::TopoMeshVertex v) const { return fittingAngle(v); }
    int freeVertexCount() const { return m_freeVertexCount; }
    int edgeRowCount() const { return m_edgeRowCount; }

private:
    double fittingAngle(kxGeom::TopoMeshVertex v) const;
    void addRow(const int* columns, const double* values, int count, double rhs, double weight);

    kxGeom::TopoMesh* m_mesh;
    kx::vector<kxLinear::Normal> m_normals;
    int m_symmetry = 4;
    bool m_keepFeatureFrames;
    kx::vector<int> m_rowStarts, m_columns;
    kx::vector<double> m_values, m_rightHandSides, m_rowWeights, m_smoothWeights;
    kx::vector<kxLinear::Vector> m_directionConstraints;
    kx::vector<float> m_constraintWeights;
    kx::vector<float>& m_sizeConstraints;
    kx::map<kxGeom::TopoMeshVertex, int> m_variableIndex;
    kx::vector<kxGeom::TopoMeshEdge> m_countedEdges;
    int m_freeVertexCount = 0, m_edgeRowCount = 0;
};

void extractSingularityIndices(kxGeom::TopoMesh* mesh, int symmetry);
// The angle of a in na's tangent basis minus the angle of b in nb's.
double computeDeltaBetweenBasis(const kxLinear::Vector& a, const kxLinear::Vector& b, const kxLinear::Normal& na,
                                const kxLinear::Normal& nb);

// Self-checks on fixed data: the basis angle difference against directly computed
// angles, and the vertex IDs against their list positions. Each logs what is off and
// answers false.
bool computeDeltaBetweenBasisUnitTest();
bool VertexIDUnitTest(kxGeom::TopoMesh* mesh);
