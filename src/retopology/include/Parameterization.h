#pragma once
// Parameterization of the working mesh over the quad cells of the raw result: every
// vertex gets a cell and (u, v) in that cell's unit square.
#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class State;
class MSCResult;
class Parameterization;

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
    void setRotation(int r);
    void addTranslation(int k);
    void set(int r, int k)
    {
        setRotation(r);
        addTranslation(k);
    }
    void apply(double u, double v, double& ou, double& ov) const
    {
        ou = a * u + b * v + c;
        ov = d * u + e * v + f;
    }
    // This transform first, then t.
    AffineTransform operator*(const AffineTransform& t) const;
    AffineTransform& operator*=(const AffineTransform& t) { return *this = *this * t; }
    static AffineTransform constant(double u, double v)
    {
        AffineTransform t;
        t.a = t.b = t.d = t.e = 0;
        t.c = u;
        t.f = v;
        return t;
    }
};

struct AdjacentVertex {
    int vertexId = -1;
    kxGeom::TopoMeshVertex vertex;
    AffineTransform transform;
    double weight = 0;
};

struct CellRoute {
    int cell = -1;
    int firstSide = -1;
    int depth = 0;
};

class CellInfo {
public:
    struct Side {
        int adjacentCell = -1;
        AffineTransform transition;
    };
    struct TransformedVertex {
        kxGeom::TopoMeshVertex vertex;
        AffineTransform transform;
        double u = 0, v = 0;
    };

    int getTransition(Parameterization* p, TransformedVertex& w, int depth, int excludedCell);
    int getUnlockedTransition(Parameterization* p, TransformedVertex& w, int depth, int excludedCell);
    AffineTransform getSideTransition(kxGeom::TopoMeshVertex w, int side, bool shear) const;
    void transformFromAdjacentCell(Parameterization* p, int side, double& u, double& v) const;

    Side sides[4];
    int index = 0;
    kxLinear::Point cornerPositions[4];
    kxGeom::TopoMeshVertex cornerVertices[4];
    kxGeom::TopoMeshVertex representativeVertex;
    int cornerVertexIds[4] = {0, 0, 0, 0};
    int cornerValences[4] = {0, 0, 0, 0};
};

class FloatingNode {
public:
    explicit FloatingNode(kxGeom::TopoMeshVertex v) : vertex(v) {}
    void addCell(CellInfo* cell, int corner)
    {
        cells.push_back(cell);
        corners.push_back(corner);
    }
    double distance(kxGeom::TopoMeshVertex w) const;
    void update();

    kx::vector<CellInfo*> cells;
    kx::vector<int> corners;
    kxGeom::TopoMeshVertex vertex;
};

bool relocate2DQuad(kxLinear::Point& p, const kxLinear::Point& a, const kxLinear::Point& b, const kxLinear::Point& c,
                    const kxLinear::Point& d);
kxLinear::Vector resolveEquation(const kxLinear::Vector& e0, const kxLinear::Vector& e1, const kxLinear::Vector& e2,
                                 const kxLinear::Vector& e3);
bool relocate3DQuad(kxLinear::Point& p, const kxLinear::Point& a, const kxLinear::Point& b, const kxLinear::Point& c,
                    const kxLinear::Point& d);
// Corner k of the unit square: (0,0), (1,0), (1,1), (0,1).
void cornerCoordinates(int k, double& u, double& v);

class Parameterization {
public:
    explicit Parameterization(State* owner) : state(owner) {}

    void calculateEdgeWeights();
    void createCellMap();
    bool calculateAdjacency();
    bool calculateCellCoordinates();
    bool calculateParameterization();
    int relocateVertices();
    void updateNodes();
    void lockFeatureCurves();
    void lockPath(int a, int b, double length, kx::vector<kxGeom::TopoMeshVertex> path);
    void swapUVLocks();
    void lockCellCenterVertices();
    void lockEdgeNodes();
    void unlockNodes();
    double refineCellCoordinates();
    double calculateSmoothUV(kxGeom::TopoMeshVertex v, double& su, double& sv);
    bool calculateAdjacentVertexTransformation(kxGeom::TopoMeshVertex anchor, kxGeom::TopoMeshVertex other,
                                               AffineTransform& t);
    bool isLocked(kxGeom::TopoMeshVertex v) const;

    kx::vector<CellInfo> cells;
    kx::vector<bool> locked;
    kx::vector<FloatingNode> floatingNodes;
    State* state = nullptr;
    MSCResult* result = nullptr;
    kx::vector<kx::vector<CellRoute>> cellRoutes;
};

// Installs the parameterization hooks of the pipeline (done once when the library loads).
void registerParameterizationStages();

} // namespace Retopo
