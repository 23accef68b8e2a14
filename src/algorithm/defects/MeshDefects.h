// Defect identification on the polyhedron of a region: islands, degenerate border vertices,
// holes, spikes, tunnels and self-intersections, reported as defects with cell-relative indices.
#pragma once

#include "algorithm/defects/DefectPolyhedron.h"
#include "objects/Defect.h"
#include "objects/Vector.h"

#include <cstdint>
#include <functional>

namespace Zenthor {
namespace Algorithm {

// Settings of one detection run (the defect manager's record).
struct DetectionSettings {
    double spikeAngle = 120.0;      // degrees: a vertex whose angle defect exceeds it is a spike candidate
    double tunnelAngle = 90.0;      // degrees: an edge is sharp when its face normals are further apart
    double islandSizeFactor = 0.01; // fraction of the vertex count below which a component is an island
    std::uint8_t excludedTypes = 0; // defect type bits not to detect
};

// Defect type of a vertex where two or more border loops meet.
constexpr unsigned kDefectDegenerateBorderVertex = 64;

class MeshDefects {
public:
    typedef ReMesh::Polyhedron Polyhedron;
    typedef std::function<Objects::OctreeCellVertexIndex(Objects::Vector3<float>)> VertexLookup;
    typedef std::function<Objects::OctreeCellFaceIndexList(Objects::PointfList)> FaceLookup;

    static void IdentifyDefects(Polyhedron& polyhedron, Objects::DefectList& defects, const DetectionSettings& settings,
                                VertexLookup vertexLookup = VertexLookup(), FaceLookup faceLookup = FaceLookup());
    static void IdentifyIslands(Polyhedron& polyhedron, Objects::DefectList& defects, double ratio, bool markFaces,
                                FaceLookup faceLookup = FaceLookup());
    static void IdentifyDegeneratedBorderVertices(Polyhedron& polyhedron, Objects::DefectList& defects, bool markFaces,
                                                  FaceLookup faceLookup = FaceLookup());
    static void IdentifyHoles(Polyhedron& polyhedron, Objects::DefectList& defects,
                              VertexLookup vertexLookup = VertexLookup(), FaceLookup faceLookup = FaceLookup());
    static void IdentifySpikes(Polyhedron& polyhedron, Objects::DefectList& defects, double spikeAngle,
                               FaceLookup faceLookup = FaceLookup());
    static void IdentifyTunnels(Polyhedron& polyhedron, Objects::DefectList& defects, double tunnelAngle,
                                FaceLookup faceLookup = FaceLookup());
    static void IdentifySelfIntersections(Polyhedron& polyhedron, Objects::DefectList& defects,
                                          FaceLookup faceLookup = FaceLookup());
};

} // namespace Algorithm
} // namespace Zenthor
