#pragma once
// Small analytic test surfaces for the retopology tests and benchmarks.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {
class Interface;
}

namespace testmesh {

struct Mesh {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<int, 3>> triangles;
};

// Unit icosphere; `levels` midpoint subdivisions of the icosahedron (5 gives 20,480 faces).
Mesh icosphere(int levels = 5);
// Unit sphere from the icosahedron with every face cut into frequency^2 triangles
// (20 * frequency^2 faces; frequency 2^k gives icosphere(k)'s count).
Mesh geodesicSphere(int frequency);
// Torus about the z axis with tube centre radius R and tube radius r.
Mesh torus(double R = 1.0, double r = 0.4, int around = 48, int tube = 20);
// Open cylinder of the given radius about the z axis from z = 0 to z = height.
Mesh cylinder(double radius = 1.0, double height = 2.0, int around = 32, int rings = 16);
// Flat square [0, size]^2 in the plane z = 0, n by n cells.
Mesh plane(double size = 1.0, int n = 10);
// Closed cube [-1, 1]^3, each face n by n cells split into triangles, facing outwards.
Mesh cube(int n = 8);
// Closed bumpy surface: an icosphere with radial bumps and seeded noise.
Mesh noisyBumpySphere(int levels = 4, unsigned seed = 12345, double noise = 0.01);
// The bumps and seeded noise of noisyBumpySphere put on a unit sphere.
Mesh bumpy(Mesh sphere, unsigned seed = 12345, double noise = 0.01);
// Sphere of longitude and latitude lines about the z axis, as modellers make it: `rings` bands
// of `segments` vertices, a fan at each pole (2 * segments * (rings - 1) faces).
Mesh uvSphere(double radius, int rings, int segments);
// A closed blob as a scanner sees an object: a sphere of that radius with low bumps and fine
// ripples, squashed to 0.8 along y.
Mesh scannedBlob(double radius, int rings, int segments);
// Every vertex moved along its normal (the area-weighted normal of its faces) by seeded normal
// noise of that deviation, as a scanner's depth noise moves it.
Mesh withScanNoise(Mesh m, double deviation, unsigned seed);

void loadInto(const Mesh& m, Retopo::Interface& itf);
// Builds the half-edge mesh; `vertices` receives the handles in point order.
void buildTopoMesh(const Mesh& m, kxGeom::TopoMesh& mesh, std::vector<kxGeom::TopoMeshVertex>* vertices = nullptr);
double diagonal(const Mesh& m);
double area(const Mesh& m);

// The twelve edges of cube(): axis x, then y, then z; along each axis the four edges at
// (a, b) = (-1, -1), (-1, 1), (1, -1), (1, 1) on the next two axes (cyclically).
struct Segment {
    std::array<double, 3> from, to;
};
std::vector<Segment> cubeEdges();

// A curve point given on a triangle: `face`, the weights u, v of its corners 1 and 2, and
// its position.
struct TrianglePoint {
    int face;
    double u, v;
    std::array<double, 3> p;
};
// steps + 1 points evenly spaced from e.from to e.to, each on the first triangle of m with a
// side on the segment that holds it; empty when a point has no such triangle.
std::vector<TrianglePoint> pointsAlong(const Mesh& m, const Segment& e, int steps);
// The distance from p to the segment a-b.
double distanceToSegment(const std::array<double, 3>& p, const std::array<double, 3>& a, const std::array<double, 3>& b);

// The mesh a run gave, as the interface hands it out.
struct FinalMesh {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::vector<int>> faces;
    bool operator==(const FinalMesh& o) const { return positions == o.positions && faces == o.faces; }
};
FinalMesh readBack(Retopo::Interface& itf);

// One-sided distances from the points of each result mesh file to the surface of its input file
// (pairs of OBJ paths), measured by an outside judge in one python run for all of them (the
// import is most of a run's cost); negative where the judge is missing or gave no answer.
std::vector<double> judgedOneSidedDistances(const std::vector<std::pair<std::string, std::string>>& resultAndInput);

} // namespace testmesh
