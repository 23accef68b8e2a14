#include "retopology/include/UtilMetadata.h"

using kxGeom::BlindData;

void setVertexPrincipleDirections(TopoMeshVertex v, double x1, double y1, double z1, double x2, double y2, double z2)
{
    const double c[6] = {x1, y1, z1, x2, y2, z2};
    for (int k = 0; k < 6; ++k) v.data(k) = BlindData(c[k]);
}

void getVertexPrincipleDirections(TopoMeshVertex v, double* x1, double* y1, double* z1, double* x2, double* y2, double* z2)
{
    double* out[6] = {x1, y1, z1, x2, y2, z2};
    for (int k = 0; k < 6; ++k)
        if (out[k]) *out[k] = v.data(k).as<double>();
}

void setVertexPrincipleDirections(TopoMeshVertex v, const kxLinear::Vector& a, const kxLinear::Vector& b)
{
    setVertexPrincipleDirections(v, a.x, a.y, a.z, b.x, b.y, b.z);
}

void getVertexPrincipleDirections(TopoMeshVertex v, kxLinear::Vector& a, kxLinear::Vector& b)
{
    getVertexPrincipleDirections(v, &a.x, &a.y, &a.z, &b.x, &b.y, &b.z);
}

void setVertexPrincipleCurvatures(TopoMeshVertex v, float k1, float k2)
{
    v.data(6) = BlindData(k1);
    v.data(7) = BlindData(k2);
}

void getVertexPrincipleCurvatures(TopoMeshVertex v, float* k1, float* k2)
{
    if (k1) *k1 = v.data(6).as<float>();
    if (k2) *k2 = v.data(7).as<float>();
}

void setVertexStar(TopoMeshVertex v, Retopo::Star* star) { v.data(6) = BlindData(static_cast<void*>(star)); }
Retopo::Star* getVertexStar(TopoMeshVertex v) { return static_cast<Retopo::Star*>(v.data(6).as<void*>()); }

void setVertexIndex(TopoMeshVertex& v, int index) { v.data(8) = BlindData(index); }
int getVertexIndex(TopoMeshVertex& v) { return v.data(8).as<int>(); }
void setVertexIndex2(TopoMeshVertex& v, int index) { v.data(12) = BlindData(index); }
int getVertexIndex2(TopoMeshVertex& v) { return v.data(12).as<int>(); }

void setEdgePrincipleDirections(TopoMeshEdge e, double x1, double y1, double z1, double x2, double y2, double z2)
{
    const double c[6] = {x1, y1, z1, x2, y2, z2};
    for (int k = 0; k < 6; ++k) {
        e.data(k) = BlindData(c[k]);
        if (!e.twin().isNull()) e.twin().data(k) = BlindData(c[k]);
    }
}

void getEdgePrincipleDirections(TopoMeshEdge e, double* x1, double* y1, double* z1, double* x2, double* y2, double* z2)
{
    double* out[6] = {x1, y1, z1, x2, y2, z2};
    for (int k = 0; k < 6; ++k)
        if (out[k]) *out[k] = e.data(k).as<double>();
}

void setEdgePrincipleDirections(TopoMeshEdge e, const kxLinear::Vector& a, const kxLinear::Vector& b)
{
    setEdgePrincipleDirections(e, a.x, a.y, a.z, b.x, b.y, b.z);
}

void getEdgePrincipleDirections(TopoMeshEdge e, kxLinear::Vector& a, kxLinear::Vector& b)
{
    getEdgePrincipleDirections(e, &a.x, &a.y, &a.z, &b.x, &b.y, &b.z);
}

void setEdgeCenterVertex(TopoMeshEdge e, kxGeom::VertexRec* vertex)
{
    e.data(0) = BlindData(static_cast<void*>(vertex));
    if (!e.twin().isNull()) e.twin().data(0) = BlindData(static_cast<void*>(vertex));
}

kxGeom::VertexRec* getEdgeCenterVertex(TopoMeshEdge e) { return static_cast<kxGeom::VertexRec*>(e.data(0).as<void*>()); }

void setEdgeSizes(TopoMeshEdge e, double first, double second)
{
    e.data(6) = BlindData(first);
    e.data(7) = BlindData(second);
    if (!e.twin().isNull()) {
        e.twin().data(6) = BlindData(first);
        e.twin().data(7) = BlindData(second);
    }
}

void getEdgeSizes(TopoMeshEdge e, double* first, double* second)
{
    if (first) *first = e.data(6).as<double>();
    if (second) *second = e.data(7).as<double>();
}

void setEdgeOriginMultiEdgeInfo(TopoMeshEdge e, void* info)
{
    e.data(12) = BlindData(info);
    if (!e.twin().isNull()) e.twin().data(12) = BlindData(info);
}

void* getEdgeOriginMultiEdgeInfo(TopoMeshEdge e) { return e.data(12).as<void*>(); }

void setFaceGradient(TopoMeshFace f, const kxLinear::Vector& g)
{
    f.data(0) = BlindData(static_cast<float>(g.x));
    f.data(1) = BlindData(static_cast<float>(g.y));
    f.data(2) = BlindData(static_cast<float>(g.z));
}

kxLinear::Vector getFaceGradient(TopoMeshFace f)
{
    return kxLinear::Vector(f.data(0).as<float>(), f.data(1).as<float>(), f.data(2).as<float>());
}

void setFaceNormal(TopoMeshFace f, const kxLinear::Normal& n)
{
    f.data(4) = BlindData(n.x);
    f.data(5) = BlindData(n.y);
    f.data(6) = BlindData(n.z);
}

kxLinear::Normal getFaceNormal(TopoMeshFace f)
{
    return kxLinear::Normal(kxLinear::Vector(f.data(4).as<double>(), f.data(5).as<double>(), f.data(6).as<double>()));
}
