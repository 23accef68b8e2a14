#pragma once
// Adaptive red-green face subdivision and isotropic remeshing of triangle meshes
// with feature edges.
#include "retopology/include/Tess/TessRemesh.h"

namespace tess {

void adaptiveTessHighCurvatureRegion(TopoMesh& mesh, kx::vector<float>& curvatureA, kx::vector<float>& curvatureB,
                                     bool relax, float factor, kx::vector<NewVertex>& newVertices);
void calculateFaceSubdLevelForAdaptiveSubd(TopoMesh& mesh, kx::vector<float>& curvatureA, kx::vector<float>& curvatureB,
                                           float factor);
void smoothTessLevels(TopoMesh& mesh);
void adaptiveSubd(TopoMesh& mesh, kx::vector<NewVertex>& newVertices);
void reduceLongFaceByFaceSubd(TopoMesh& mesh, double targetLength, double maxLength, kx::vector<NewVertex>& newVertices);

void triangleIsotropicRemesh(TopoMesh& mesh, float targetLength, bool split, bool splitBoundary, int splitMethod,
                             bool collapse, bool swap, bool relax, kx::vector<NewVertex>& newVertices);
void reduceLongEdgeBySplitEdge(TopoMesh& mesh, double targetLength, double maxLength, bool splitBoundary);
void collapseShortEdge(TopoMesh& mesh, double minLength, double maxLength);
bool isEdgeSwapable(TopoMeshEdge e);
void reduceHighValence(TopoMesh& mesh);

bool IsFeatureEdgeAccordingToThreshold(TopoMeshEdge e, double degrees);
bool IsFeatureVertexAccordingToThreshold(TopoMeshVertex v, kx::vector<TopoMeshEdge>& sharpEdges, double degrees);
bool IsFeatureVertexAccordingToThreshold(TopoMeshVertex v, double degrees);
bool HasFilpTriangle(TopoMeshVertex v);

} // namespace tess
