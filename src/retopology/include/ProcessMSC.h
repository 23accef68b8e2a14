#pragma once
// The raw quad layout read from the quasi-dual complex: quad cells with corner nodes
// and vertex-path sides, the nodes, and the cell of every working-mesh vertex.
#include <map>

#include "platform/kxgeom/TopoMesh.h"
#include "retopology/include/Stages.h"

namespace Retopo {
class State;
class MSCImp;
class MSCArc;

class MSCResult : public QuadLayout {
public:
    struct Cell {
        int corners[4] = {0, 0, 0, 0};
        kx::vector<kxGeom::TopoMeshVertex> sides[4];
        MSCArc* sideArcs[4] = {nullptr, nullptr, nullptr, nullptr};
    };
    struct Node {
        kxGeom::TopoMeshVertex vertex;
        int valence = 0;
        bool marked = false;
    };

    // From the quasi-dual complex.
    MSCResult(State* state, MSCImp* complex);
    // The subdivided copy of a source: every cell becomes four.
    explicit MSCResult(MSCResult* source);
    MSCResult(const MSCResult&) = delete;
    MSCResult& operator=(const MSCResult&) = delete;

    int numCells() const override { return static_cast<int>(cells.size()); }
    kxGeom::TopoMeshVertex cellCorner(int cell, int corner) const;
    int cellCornerValence(int cell, int corner) const;
    int cellCornerNodeIndex(int cell, int corner) const override { return cells[cell].corners[corner]; }
    int cellSideSize(int cell, int side) const { return static_cast<int>(cells[cell].sides[side].size()); }
    kxGeom::TopoMeshVertex cellSideVertex(int cell, int side, int k) const { return cells[cell].sides[side][k]; }
    int cellIndex(kxGeom::TopoMeshVertex v) const;
    int numNodes() const override { return static_cast<int>(nodes.size()); }
    kxGeom::TopoMeshVertex nodeVertex(int node) const override { return nodes[node].vertex; }
    int nodeValence(unsigned node) const override { return nodes[node].valence; }
    bool nodeMarked(int node) const override { return nodes[node].marked; }
    kx::vector<int> nodeUsage(int node) const { return nodeUsages[node]; }
    int checksum() const override;
    int statusCode() const override { return status; }

    // Connected runs of sides that only one cell holds (the rims of the quad mesh).
    int openLoops() const;
    void calculateValences();
    int vertexNodeIndex(kxGeom::TopoMeshVertex v);
    kxGeom::TopoMeshVertex splitPath(const kx::vector<kxGeom::TopoMeshVertex>& path,
                                     kx::vector<kxGeom::TopoMeshVertex>& firstHalf,
                                     kx::vector<kxGeom::TopoMeshVertex>& secondHalf, MSCArc* arc);
    int removeValence1Nodes() override;
    int removeValence2Nodes() override;
    bool hasTShapes() const override;
    void removeCell(int cell, int target);
    void removeNode(int node);

    kx::vector<Cell> cells;
    kx::vector<Node> nodes;
    kx::vector<int> vertexCells;
    std::map<kxGeom::TopoMeshVertex, int> vertexNodeIndices;
    kx::vector<kx::vector<int>> nodeUsages;
    State* state = nullptr;
    int status = 1;
    kx::vector<bool> nodeVertexFlags;
    std::map<MSCArc*, kxGeom::TopoMeshVertex> arcSplits;

protected:
    // An empty, complete layout for subclasses that fill the members themselves.
    explicit MSCResult(State* owner) : state(owner), status(0) {}
};

// Installs the quad-result hooks of the pipeline (done once when the library loads).
void registerLayoutStages();

} // namespace Retopo
