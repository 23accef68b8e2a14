#pragma once
// Mapping from locations on the output quads back to the input surface, built from
// the parameterization: per quad, the working-mesh triangles over its unit square.
#include <cstdio>

#include "platform/kxgeom/TopoMesh.h"
#include "retopology/include/Stages.h"
#include "retopology/include/State.h"
#include "retopology/include/UtilRetopo.h"

namespace Retopo {
class Parameterization;

// Limits a stream must keep to be read: larger counts mean a malformed stream.
const int kMaxMappedQuads = 999999;
const int kMaxMappedItemsPerQuad = 4000000; // triangles or vertices of one quad
const int kMaxOriginsPerVertex = 4096;

struct MappedVertex {
    float u = 0, v = 0; // v stored as 1 - the parameterization's v
    kx::vector<VertexOrigin> origins;
    kxLinear::Point position;
    int firstFace = 0;
    void writeToStream(Stream& s) const;
    bool readFromStream(Stream& s);
};

struct Triangle {
    int index[3] = {0, 0, 0};
};

class QuadMapping {
public:
    QuadMapping(Parameterization* p, int cell) : cellIndex(cell), parameterization(p) {}

    bool mapLocation(float u, float v, SurfacePoint& out) const;
    bool mapInTriangle(float u, float v, SurfacePoint& out, int triangle) const;
    static bool searchCommonFace(const MappedVertex& a, const MappedVertex& b, const MappedVertex& c, VertexOrigin& oa,
                                 VertexOrigin& ob, VertexOrigin& oc);
    static float distanceFrom(const MappedVertex& p, const MappedVertex& q, float u, float v);
    void writeToStream(Stream& s) const;
    bool readFromStream(Stream& s);
    void toObj(FILE* file, bool withSurface, int& vertexOffset) const;

    int cellIndex;
    Parameterization* parameterization;
    kx::vector<MappedVertex> vertices;
    kx::vector<Triangle> triangles;
};

class MappingImp : public Mapping {
public:
    explicit MappingImp(Parameterization* p);
    MappingImp() = default;
    ~MappingImp() override;
    MappingImp(const MappingImp&) = delete;
    MappingImp& operator=(const MappingImp&) = delete;

    bool mapLocation(const SurfacePoint& in, SurfacePoint& out) override;
    void writeToStream(Stream& s) override;
    bool readFromStream(Stream& s);

    kx::vector<QuadMapping*> quads;
    Parameterization* parameterization = nullptr;
};

// Installs the mapping hook of the pipeline (done once when the library loads).
void registerMappingStage();

} // namespace Retopo
