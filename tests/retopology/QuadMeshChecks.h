#pragma once
// A whole process(62) run read back through the getters, and the checks every final quad mesh passes.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "TestMeshes.h"

namespace Retopo {
struct Parameters;
}

namespace quadcheck {

using Point = std::array<double, 3>;

struct QuadMesh {
    std::vector<Point> positions;
    std::vector<std::vector<int>> faces;
};

struct Outcome {
    bool ok = false;
    int phase = 0;
    bool subdivided = false; // the layout had T-shapes and the subdivision was on
    QuadMesh mesh;
    std::string error; // the first line of the log saying why it stopped
};

// Runs the pipeline to phase 62 (through 51 first, to see whether the layout gets subdivided).
// An exception escaping process() is a test failure. QUAD_RUN_LOG echoes the log on stderr.
Outcome runPipeline(const testmesh::Mesh& input, const Retopo::Parameters& p);

// True when the run gave a mesh to check; a run that stopped must say why (printed with name).
bool gaveQuadsOrSaidWhy(const Outcome& run, const std::string& name);

struct Topology {
    int V = 0, E = 0, F = 0;
    std::vector<int> valence;
    std::map<int, int> boundaryNext; // origin -> destination of the edges without a twin
};

// Quads of four distinct corners, no directed edge twice, no unused vertex, the input's Euler
// characteristic, the index theorem when closed.
Topology expectConsistentQuads(const QuadMesh& m, int chi, const std::string& name);

// Quads that are degenerate (area below a millionth of the mean), bent over a diagonal (its two
// triangles facing apart) or folded onto a neighbour (facing apart across a shared edge).
int degenerateOrFoldedQuads(const QuadMesh& m);

} // namespace quadcheck
