#include "retopology/include/ReduceSingularities.h"

#include <cmath>
#include <vector>

#include "retopology/include/Parameters.h"
#include "retopology/include/SmoothDirectionFields.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilVertexEdgeDataTransfer.h"
#include "retopology/include/WaveScalarField.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;
using kxLinear::Vector;

namespace {
int signClass(TopoMeshVertex v)
{
    const double s = getVertexSingularityIndex(v);
    if (s <= -extremeThreshold) return -1;
    if (s >= extremeThreshold) return 1;
    return 0;
}

void corners(TopoMeshFace f, TopoMeshVertex c[3])
{
    TopoMeshEdge h0 = f.edge();
    c[0] = h0.origin();
    c[1] = h0.nextInFace().origin();
    c[2] = h0.prevInFace().origin();
}

bool sameSignCorners(TopoMeshFace f)
{
    TopoMeshVertex c[3];
    corners(f, c);
    const int s = signClass(c[0]);
    return s != 0 && signClass(c[1]) == s && signClass(c[2]) == s;
}
} // namespace

bool isFaceHasThreeSingularityVertices(TopoMeshFace face) { return face.numVertices() == 3 && sameSignCorners(face); }

void RemoveSomeSingularityVertices(kxGeom::TopoMesh* mesh)
{
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) setFaceMark(f, f.numVertices() == 3 && sameSignCorners(f));
    std::vector<TopoMeshFace> faces;
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) faces.push_back(f);
    for (TopoMeshFace f : faces) {
        if (!getFaceMark(f)) continue;
        TopoMeshVertex c[3];
        corners(f, c);
        int b = -1;
        float largest = 0;
        for (int i = 0; i < 3; ++i) {
            const float a = std::fabs(getVertexSingularityIndex(c[i]));
            if (a > largest) {
                largest = a;
                b = i;
            }
        }
        if (b < 0 || !sameSignCorners(f)) {
            setFaceMark(f, false);
            continue;
        }
        TopoMeshEdge h[3] = {f.edge(), f.edge().nextInFace(), f.edge().prevInFace()};
        const kxLinear::Point centre = (c[0].point() + c[1].point() + c[2].point()) / 3;
        TopoMeshVertex centreVertex = mesh->subdivideFace(f, centre);
        if (centreVertex.isNull()) continue;
        setVertexOrigin(centreVertex, c[0], c[1], c[2]);
        setVertexCornerMark(centreVertex, false);
        setVertexSingularityIndex(centreVertex, getVertexSingularityIndex(c[b]));
        setVertexWaveLengthMax(centreVertex, getVertexWaveLengthMax(c[b]));
        setVertexWaveLengthMin(centreVertex, getVertexWaveLengthMin(c[b]));
        Vector d1, d2;
        getVertexPrincipleDirections(c[b], d1, d2);
        setVertexPrincipleDirections(centreVertex, d1, d2);
        for (auto& v : c) setVertexSingularityIndex(v, 0);
        for (auto& hi : h) {
            TopoMeshEdge spoke = hi.nextInFace();
            setEdgeFeatureMark(spoke, 0);
            setEdgeVersion(spoke, true);
            Vector e1, e2;
            getVertexPrincipleDirections(spoke.origin(), e1, e2);
            setEdgePrincipleDirections(spoke, e1, e2);
            polulateWaveLengthsToEdge(spoke);
        }
        for (auto& hi : h) setFaceMark(hi.face(), false);
    }
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) setFaceMark(f, false);
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
        TopoMeshVertex a = e.origin(), b = e.dest();
        const int s = signClass(a);
        if (s == 0 || signClass(b) != s) continue;
        if (std::fabs(getVertexSingularityIndex(a)) > std::fabs(getVertexSingularityIndex(b))) setVertexSingularityIndex(b, 0);
        else setVertexSingularityIndex(a, 0);
    }
}

void SingularitiesProcessing(kxGeom::TopoMesh* mesh, Retopo::Parameters* parameters)
{
    if (!mesh || !parameters) return;
    extractSingularityIndices(mesh, parameters->nDirectionFieldOrder);
    RemoveSomeSingularityVertices(mesh);
}
