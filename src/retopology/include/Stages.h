#pragma once
// Seams between the pipeline driver and the later stages of the library (fields,
// Morse-Smale complex, quad layout, parameterization, tessellation). Each stage
// registers its entry points here; a phase whose stage is not registered fails
// instead of reporting work it did not do.
#include "platform/kxgeom/TopoMesh.h"

namespace Retopo {

class State;
struct Parameters;
struct SurfacePoint;
class Stream;

// Map from locations on the final quad mesh back to the input surface.
class Mapping {
public:
    virtual ~Mapping() {}
    virtual bool mapLocation(const SurfacePoint& in, SurfacePoint& out);
    virtual void writeToStream(Stream& stream) = 0;
    // A mapping read from a stream written by writeToStream; null for a malformed stream.
    static Mapping* createFromStream(Stream& stream);
};

// Byte stream supplied by the caller; each call transfers size bytes and returns the
// number of bytes it did transfer.
class Stream {
public:
    virtual ~Stream() {}
    virtual int write(const void* data, int size) = 0;
    virtual int read(void* data, int size) = 0;
};

// Morse-Smale complex as the driver calls it; failures are thrown as RetopoError*.
class MSC {
public:
    virtual ~MSC() {}
    virtual bool classifyVertices() = 0;
    virtual bool improveMSCQuality() = 0;
    virtual bool splitMonkeySaddles() = 0;
    virtual bool fixSaddles() = 0;
    virtual bool findPaths() = 0;
    virtual bool persistenceSimplification(int mode, Parameters* parameters) = 0;
    virtual bool traceBoundaryPaths() = 0;
    virtual bool fixMissingPaths() = 0;
    virtual bool createMSCTopology() = 0;
    virtual bool quasi_Dual_MSC() = 0;
    virtual bool removePartialMSC(kxGeom::TopoMeshVertex v) = 0;
    // The quasi-dual complex created by quasi_Dual_MSC (owned by this complex), or null.
    virtual MSC* quasiDual() = 0;
    // Critical type of a vertex in the complex.
    virtual int getVertexType(kxGeom::TopoMeshVertex v) = 0;

    void setMesh(kxGeom::TopoMesh* m) { mesh = m; }
    kxGeom::TopoMesh* getMesh() const { return mesh; }

protected:
    kxGeom::TopoMesh* mesh = nullptr;
};

// The raw quad result (nodes and four-corner cells) from which the final mesh is made.
class QuadLayout {
public:
    virtual ~QuadLayout() {}
    virtual int numNodes() const = 0;
    virtual kxGeom::TopoMeshVertex nodeVertex(int i) const = 0;
    virtual bool nodeMarked(int i) const = 0;
    virtual int nodeValence(unsigned i) const = 0;
    virtual int numCells() const = 0;
    virtual int cellCornerNodeIndex(int cell, int j) const = 0;
    virtual int removeValence1Nodes() = 0;
    virtual int removeValence2Nodes() = 0;
    virtual bool hasTShapes() const = 0;
    virtual int checksum() const = 0;
    virtual int statusCode() const = 0; // 0: usable by the parameterization
};

struct StageHooks {
    typedef bool (*Step)(State& state);
    Step featureCut = nullptr;           // phase 1
    Step tessellate = nullptr;           // phase 3
    Step triangulate = nullptr;          // phase 4
    Step featureDirections = nullptr;    // phase 8
    Step principalDirections = nullptr;  // phase 9
    Step smoothDirections = nullptr;     // phase 10
    Step waveLengths = nullptr;          // phase 13
    Step curlEnergy = nullptr;           // phase 20
    Step adaptiveTessellation = nullptr; // phase 25
    Step singularities = nullptr;        // phase 26
    Step waveSolve = nullptr;            // phase 27
    Step waveOnFeatures = nullptr;       // phase 27, feature path first step
    Step waveInternally = nullptr;       // phase 27, feature path second step
    // Phase 31: a new complex on the working mesh with its attributes initialised.
    MSC* (*createComplex)(kxGeom::TopoMesh* mesh) = nullptr;
    // Phase 50 and 52: the quad result from the quasi-dual complex, its subdividing copy.
    QuadLayout* (*createResult)(State& state, MSC* quasiDual) = nullptr;
    QuadLayout* (*subdivideResult)(State& state, QuadLayout* result) = nullptr;
    // Phases 54 to 60, one call per phase (the driver checks the usability rules).
    bool (*parameterization)(State& state, int phase) = nullptr;
    Mapping* (*createMapping)(State& state) = nullptr;
    // Inspection helpers of the field stages.
    void (*curlMaxMin)(kxGeom::TopoMeshFace f, double& max, double& min) = nullptr;
    void (*curlMiuMaxEtaMin)(kxGeom::TopoMeshFace f, double& first, double& second) = nullptr;
    int (*localFramePermutationType)(kxGeom::TopoMeshEdge e, int which) = nullptr;
    // Face values, arcs and region of the complex for phases 34 to 49.
    void (*scanComplex)(State& state, MSC* complex, int phase) = nullptr;

    static StageHooks& instance();
};

// Installs the field and tessellation phases (done once when the library loads).
void registerFieldStages();

} // namespace Retopo
