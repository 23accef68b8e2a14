#include "retopology/include/UtilVertexEdgeDataTransfer.h"

#include <cmath>
#include <vector>

#include "retopology/include/FramePermutationType.h"
#include "retopology/include/UtilGeometry.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxLinear::Normal;
using kxLinear::Vector;

void projectToEdgeNormal(Normal& a, Normal& b, Normal& n)
{
    b = Normal(Vector(b) - Vector(n) * (Vector(b) * Vector(n)));
    a = Normal(kxLinear::cross(b, n));
}

void populateDirectionFieldToEdge(kxGeom::TopoMesh* mesh, int order)
{
    std::vector<Normal> normals(mesh->numVertices());
    int i = 0;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next(), ++i) {
        setVertexID(v, i);
        normals[i] = vertexNormal(v);
        if (!normals[i].isValid()) {
            Vector d1, d2;
            getVertexPrincipleDirections(v, d1, d2);
            normals[i] = Normal(kxLinear::cross(d1, d2));
            if (!normals[i].isValid())
                throw RETOPO_ERROR()->logInfo("normals %d is invalid!%lf, %lf, %lf, %lf, %lf, %lf\n", i, d1.x, d1.y, d1.z, d2.x,
                                              d2.y, d2.z);
        }
    }
    clearEdgeMarks(*mesh);
    const double R = 2 * M_PI / order;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
        if (getEdgeMark(e)) continue;
        TopoMeshVertex a = e.origin(), b = e.dest();
        Normal n = edgeNormal(e);
        if (!n.isValid()) n = Normal(Vector(normals[getVertexID(a)]) + Vector(normals[getVertexID(b)]));
        if (!n.isValid()) {
            double c[6];
            getVertexPrincipleDirections(a, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
            setEdgePrincipleDirections(e, c[0], c[1], c[2], c[3], c[4], c[5]);
            setEdgeMark(e, true);
            continue;
        }
        auto frameOf = [&n](TopoMeshVertex v) {
            Vector d1, d2;
            getVertexPrincipleDirections(v, d1, d2);
            Normal first(d1), second(d2);
            first.x = d1.x; first.y = d1.y; first.z = d1.z; // projected below; keep the raw components
            second.x = d2.x; second.y = d2.y; second.z = d2.z;
            projectToEdgeNormal(second, first, n);
            return first;
        };
        const Normal Fa = frameOf(a), Fb = frameOf(b);
        const double thetaA = complexAngle(projectToVertexBasis(Fa, n));
        const double thetaB = complexAngle(projectToVertexBasis(Fb, n));
        const double delta = 2 * M_PI - thetaA + thetaB;
        const int k = static_cast<int>(delta / R + 0.5);
        const double theta = thetaA + (delta - k * R) / 2;
        const Normal E1(vertexBasisTo3d(kxLinear::Vector2(std::cos(theta), std::sin(theta)), n));
        const Normal E2(kxLinear::cross(n, E1));
        if (!E1.isValid()) {
            RetopoLog::logInfo("Zero kmax vector!\n");
            throw RETOPO_ERROR()->logInfo("Zero kmax vector!\n");
        }
        if (!E2.isValid()) {
            RetopoLog::logInfo("Zero kmin vector!\n");
            throw RETOPO_ERROR()->logInfo("Zero kmin vector!\n");
        }
        setEdgeMark(e, true);
        setEdgePrincipleDirections(e, E1, E2);
    }
    clearEdgeMarks(*mesh);
}

void polulateWaveLengthsToEdge(TopoMeshEdge e)
{
    TopoMeshVertex a = e.origin(), b = e.dest();
    const float aMax = getVertexWaveLengthMax(a), aMin = getVertexWaveLengthMin(a);
    const float bMax = getVertexWaveLengthMax(b), bMin = getVertexWaveLengthMin(b);
    auto invalid = [](float x) { return std::isnan(x) || x < 1e-6f; };
    if (invalid(aMax) || invalid(aMin)) {
        RetopoLog::logInfo("e.v1()'s wave length invalid!\n");
        throw RETOPO_ERROR()->logInfo("e.v1()'s wave length invalid!\n");
    }
    if (invalid(bMax) || invalid(bMin)) {
        RetopoLog::logInfo("e.v2()'s wave length invalid!\n");
        throw RETOPO_ERROR()->logInfo("e.v2()'s wave length invalid!\n");
    }
    Vector E1, E2, A1, A2, B1, B2;
    getEdgePrincipleDirections(e, E1, E2);
    getVertexPrincipleDirections(a, A1, A2);
    getVertexPrincipleDirections(b, B1, B2);
    Normal out;
    const int t1 = GetFramePermutationType(E1, A1, A2, out);
    const int t2 = GetFramePermutationType(E1, B1, B2, out);
    const int t3 = GetFramePermutationType(E2, A2, -A1, out);
    const int t4 = GetFramePermutationType(E2, B2, -B1, out);
    const double first = ((t1 & 1 ? aMin : aMax) + (t2 & 1 ? bMin : bMax)) / 2.0;
    const double second = ((t3 & 1 ? aMax : aMin) + (t4 & 1 ? bMax : bMin)) / 2.0;
    setEdgeSizes(e, first, second);
}

void populateWaveLengthsToEdge(kxGeom::TopoMesh* mesh)
{
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) polulateWaveLengthsToEdge(e);
}

void populateWaveLengthsToVertex(kxGeom::TopoMesh* mesh)
{
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        kx::vector<TopoMeshVertex> vs;
        kx::vector<TopoMeshEdge> es;
        getOneRing(v, vs, es);
        Vector V1, V2;
        getVertexPrincipleDirections(v, V1, V2);
        double S1 = 0, S2 = 0;
        for (const TopoMeshEdge& r : es) {
            double s1, s2;
            getEdgeSizes(r, &s1, &s2);
            Vector R1, R2;
            getEdgePrincipleDirections(r, R1, R2);
            Normal out;
            if (GetFramePermutationType(V1, R1, R2, out) & 1) { S1 += s2; S2 += s1; }
            else { S1 += s1; S2 += s2; }
        }
        if (es.size() == 0) continue;
        setVertexWaveLengthMax(v, static_cast<float>(S1 / es.size()));
        setVertexWaveLengthMin(v, static_cast<float>(S2 / es.size()));
    }
}
