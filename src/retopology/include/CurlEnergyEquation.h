#pragma once
// The size field: edge sizes along the two field directions from one least-squares
// solve over their logarithms (curl-free fields over sizes, data, smoothness and ratio
// rows), then limited by the vertices' wave-length upper bounds.
#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
struct Parameters;
}

struct TriangleFrame {
    kxLinear::Point origin;
    kxLinear::Normal e0, e1, n;
};

struct FaceInfo {
    unsigned columns[6] = {0, 0, 0, 0, 0, 0};
    double curl1 = 0, curl2 = 0;
    kxLinear::Vector A, B;
    int t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    bool valid = false;
};

struct EdgeFaceInfos {
    unsigned columns[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int p0 = 0, p1 = 0;
    int types0[4] = {0, 0, 0, 0}, types1[4] = {0, 0, 0, 0};
    double w[4] = {0, 0, 0, 0};
    bool hasTwin = false;
};

TriangleFrame triangleLocalFrame(kxGeom::TopoMeshFace face);
FaceInfo getFaceInfo(kxGeom::TopoMeshFace face, const kxLinear::Normal& e0, const kxLinear::Normal& e1, const kxLinear::Normal& n,
                     int referenceCorner);
EdgeFaceInfos getEdgeFaceInfos(kxGeom::TopoMeshEdge edge);
void laplaceWeight(kxGeom::TopoMeshEdge edge, double w[4]);
void calculateCurlMaxMin(kxGeom::TopoMeshFace face, double& curl1, double& curl2);
void calculateCurlMiuMaxEtaMin(kxGeom::TopoMeshFace face, double& r1, double& r2);

// The system in compressed-row form, rows appended as they are built.
struct CurlSystem {
    kx::vector<int> rowPointers{0};
    kx::vector<int> columns;
    kx::vector<double> values, rightHandSides;
    void addRow(std::initializer_list<std::pair<int, double>> entries, double rhs);
};

bool setupCurlEnergyEquation(kxGeom::TopoMesh* mesh, double diagonal, Retopo::Parameters* parameters);
void setupConstraints(kxGeom::TopoMesh* mesh, double diagonal, Retopo::Parameters* parameters);
void setupSmoothnessConstraintsPerEdge(kxGeom::TopoMeshEdge edge, CurlSystem& system, double weight);
void setupCurlEnergyEquationPerFace(kxGeom::TopoMeshFace face, CurlSystem& system, double weight);
void solveLinearEquation(int unknowns, CurlSystem& system, kxGeom::TopoMesh* mesh, int mode);
void clampSizeField(kxGeom::TopoMesh* mesh);
void outputSizeFieldsStatistics(kxGeom::TopoMesh* mesh, Retopo::Parameters* parameters);
void scaleSizeField(kxGeom::TopoMesh* mesh);
void smoothSizeField(kxGeom::TopoMesh* mesh);

// Variants without a caller in the pipeline.
void setupConstraintsMethod0(kxGeom::TopoMesh* mesh, double scale, Retopo::Parameters* parameters);
void smoothnessConstraintUnitTest0(kxGeom::TopoMesh* mesh, Retopo::Parameters* parameters);
void smoothnessConstraintUnitTest1(kxGeom::TopoMesh* mesh, Retopo::Parameters* parameters);
void setupCurlEnergyEquationPerFaceWorldSpace(kxGeom::TopoMeshFace face, CurlSystem& system, double weight);
double curlOfTriangle(const kxLinear::Point* corners, const kxLinear::Vector* field);
