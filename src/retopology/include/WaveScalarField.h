#pragma once
// The wave field of the working mesh: per-vertex products of two phase waves whose
// crests follow the cross field and repeat at the edge sizes.
#include "platform/kxgeom/TopoMesh.h"
#include "retopology/include/Solver.h"

namespace Retopo {
struct Parameters;

// Appends the boundary loop through start, from start on, until it closes or reaches
// stop; returns stop when reached, else start. A walk that meets a vertex a second
// time (two loops touching there) raises RetopoError carrying that vertex.
kxGeom::TopoMeshVertex FindBoundary(kxGeom::TopoMeshVertex start, kx::vector<kxGeom::TopoMeshVertex>& loop,
                                    kxGeom::TopoMeshVertex stop);
} // namespace Retopo

extern const double extremeThreshold;
extern double s_featureWaveScale1;
extern double s_featureWaveScale2;

// ---- residual classes ----
class WaveEnergyTransitionConstraintOnFeatures : public Retopo::Equation {
public:
    WaveEnergyTransitionConstraintOnFeatures(const kx::vector<double>& c, const kx::vector<int>& i, double w);
    int getType() const override { return 1; }
    int getSize() const override { return 3; }
    double eval(const double* x) override;
    void evalJacobian(const double* x, kx::vector<double>& values, kx::vector<int>& columns) override;
};
class WaveEnergyTrigonometricConstraintOnFeatures : public Retopo::Equation {
public:
    WaveEnergyTrigonometricConstraintOnFeatures(const kx::vector<double>& c, const kx::vector<int>& i, double w, double s);
    int getType() const override { return 2; }
    int getSize() const override { return 2; }
    double eval(const double* x) override;
    void evalJacobian(const double* x, kx::vector<double>& values, kx::vector<int>& columns) override;
    double twoWeight, scaleSquared;
};
class WaveEnergyTransitionConstraintFromFeatures : public Retopo::Equation {
public:
    using Retopo::Equation::Equation;
    int getType() const override { return 3; }
    int getSize() const override { return 1; }
    double eval(const double* x) override;
    void evalJacobian(const double* x, kx::vector<double>& values, kx::vector<int>& columns) override;
};
class WaveEnergyTransitionConstraintToFeatures : public Retopo::Equation {
public:
    using Retopo::Equation::Equation;
    int getType() const override { return 4; }
    int getSize() const override { return 4; }
    double eval(const double* x) override;
    void evalJacobian(const double* x, kx::vector<double>& values, kx::vector<int>& columns) override;
};
class WaveEnergyTransitionConstraint : public Retopo::Equation {
public:
    WaveEnergyTransitionConstraint(const kx::vector<double>& c, const kx::vector<int>& i, double w);
    int getType() const override { return 5; }
    int getSize() const override { return 5; }
    double eval(const double* x) override;
    void evalJacobian(const double* x, kx::vector<double>& values, kx::vector<int>& columns) override;
};
class WaveEnergyTrigonometricConstraint : public Retopo::Equation {
public:
    WaveEnergyTrigonometricConstraint(const kx::vector<double>& c, const kx::vector<int>& i, double w);
    int getType() const override { return 6; }
    int getSize() const override { return 4; }
    double eval(const double* x) override;
    void evalJacobian(const double* x, kx::vector<double>& values, kx::vector<int>& columns) override;
    double twoWeight;
};
class WaveEnergyTrigonometricRelationConstraint : public Retopo::Equation {
public:
    using Retopo::Equation::Equation;
    int getType() const override { return 7; }
    int getSize() const override { return 4; }
    double eval(const double* x) override;
    void evalJacobian(const double* x, kx::vector<double>& values, kx::vector<int>& columns) override;
};
class WaveEnergyTrigonometricConstraintOnFeatureIntersection : public Retopo::Equation {
public:
    WaveEnergyTrigonometricConstraintOnFeatureIntersection(const kx::vector<double>& c, const kx::vector<int>& i, double w,
                                                           double s);
    int getType() const override { return 8; }
    int getSize() const override { return 1; }
    double eval(const double* x) override;
    void evalJacobian(const double* x, kx::vector<double>& values, kx::vector<int>& columns) override;
    double twoWeight, scaleSquared;
};
class WaveEnergyTransitionConstraintOnFeaturesFromIntersection : public Retopo::Equation {
public:
    WaveEnergyTransitionConstraintOnFeaturesFromIntersection(const kx::vector<double>& c, const kx::vector<int>& i, double w);
    int getType() const override { return 9; }
    int getSize() const override { return 2; }
    double eval(const double* x) override;
    void evalJacobian(const double* x, kx::vector<double>& values, kx::vector<int>& columns) override;
};

// ---- transition terms ----
int GetVertexLocalFramePermutationType(kxGeom::TopoMeshEdge e, int end);
int GetVertexLocalFramePermutationType(kxGeom::TopoMeshVertex a, kxGeom::TopoMeshVertex b);
void SetupWaveTransition(int type, double a, double b, double c, double d, double k0, double k1, double k2, double k3,
                         kx::vector<double>& out);
void CalculateWaveTransitionVectorGeneral(kxGeom::TopoMeshEdge e, kx::vector<double>& cA, kx::vector<double>& cB,
                                          const kx::vector<bool>& curveMarks, bool checkIds, bool normalise);
void CalculateWaveTransitionVectorAndIndices(kxGeom::TopoMeshEdge e, kx::vector<double>& cA, kx::vector<double>& cB,
                                             kx::vector<int>& iA, kx::vector<int>& iB,
                                             kx::map<kxGeom::TopoMeshVertex, int>& varMap, const kx::vector<bool>& curveMarks);
void UpdateVariables(const kx::vector<double>& c5, const kx::vector<int>& i5, kx::vector<double>& c3, kx::vector<int>& i3);
double CalculateWaveEdgeRatio(kxGeom::TopoMeshEdge e);
double GetScaleFunc(double t);
double GetWight17_18(kxGeom::TopoMesh* mesh, kxGeom::TopoMeshVertex v, int n);
double CalculateWeight17_18(kxGeom::TopoMesh* mesh);

// ---- plain solve ----
bool SolveWaveEnergyEquation(kxGeom::TopoMesh* mesh, Retopo::Parameters* parameters);
void SingularityCheck(kxGeom::TopoMesh* mesh, kx::vector<bool>& islandFlag, kx::vector<double>& islandWeight);
void InitializeVertexIDAndMarkForFeatureVertices(kxGeom::TopoMesh* mesh);
void GetVertexSCVariableMarks(kxGeom::TopoMesh* mesh, kx::vector<bool>& curveMarks, Retopo::Parameters* parameters);
int BuildVertexVariableMap(kxGeom::TopoMesh* mesh, kx::map<kxGeom::TopoMeshVertex, int>& varMap,
                           const kx::vector<bool>& curveMarks);
double CalculateEdgeVertexRatio(kxGeom::TopoMesh* mesh, bool interior);
void UpdateBoundaryWaveInitialValues(kxGeom::TopoMesh* mesh, kx::map<kxGeom::TopoMeshVertex, int>& varMap, double* x);

// ---- feature path ----
double CalculateWaveTransitionPhaseOffsetOnFeatures(kxGeom::TopoMeshEdge e);
bool ComputeWaveEnergyOnFeatures(kxGeom::TopoMesh* mesh, Retopo::Parameters* parameters, const kx::vector<int>& featureCount);
bool SolveWaveEnergyInternally(kxGeom::TopoMesh* mesh, Retopo::Parameters* parameters);
// One phase (cos, sin) per vertex of the boundary loops and feature curves, solved by
// the minimiser alone; the vertices off the curves get 0. False when the solve fails.
bool SolveWaveEnergyOnFeatures(kxGeom::TopoMesh* mesh, Retopo::Parameters* parameters);
// The phase transition of one curve edge in both directions: (cos, sin, other end).
void CalculateWaveTransitionVectorOnFeatures(kxGeom::TopoMeshEdge e, kx::vector<double>& cA, kx::vector<double>& cB);

// The platform generator's sequence (seeded like srand, drawn like rand) kept private
// to its owner, so a solve neither depends on nor disturbs the process-wide one.
class PlatformRandom {
public:
    explicit PlatformRandom(unsigned seed);
    int next();

private:
    int m_r[34];
    int m_front, m_rear;
};
