#pragma once
// Wave-length upper bounds from the geodesic distance between feature curves and the
// spreading of bounds from the vertices they fix.
#include "platform/kxgeom/TopoMesh.h"
#include "retopology/include/UtilTopoMeshIterator.h"

class GeodesicEstimator {
public:
    struct VertexInfo {
        explicit VertexInfo(kxGeom::TopoMeshVertex v);
        void update();
        kxGeom::TopoMeshVertex vertex;
        kx::list<int> curveSegments;
        kxLinear::Vector2 mapPosition;
        double distance;
        double pathLength = 0;
        VertexInfo* parent = nullptr;
        int state = 0;
        kxLinear::Vector baseU, baseW, normal;
        int neighbourCount = 0;
        kx::vector<kxGeom::TopoMeshVertex> ring;
        kx::vector<kxGeom::TopoMeshEdge> ringEdges;
        kx::vector<int> permutationMax, permutationMin;
        kx::vector<double> smoothWeightMax, smoothWeightMin;
        bool settledMax = false, settledMin = false, fixedMax = false, fixedMin = false;
    };

    explicit GeodesicEstimator(kxGeom::TopoMesh* mesh);
    ~GeodesicEstimator();
    GeodesicEstimator(const GeodesicEstimator&) = delete;
    GeodesicEstimator& operator=(const GeodesicEstimator&) = delete;

    bool updateWaveLengthMultithreadSolveOnEachVertexByGreedy();
    void setupMetadata();
    void subdivideSpecialEdges();
    bool updateWaveLengthBoundMultithreadGreedy(kxGeom::TopoMeshVertex v);
    void updateWaveLengthUpperBoundForNonFeatureCurveSecondPass(kx::vector<kxGeom::TopoMeshVertex>& freeList);
    void updateWaveLengthUpperBoundForFeatureCurve();
    void smoothWaveLengthUpperBoundOnFeatureCurve();
    void updateWaveLengthUpperBoundForFeatureCross(kx::vector<kxGeom::TopoMeshVertex>& crossingList);
    int smoothWavLengthUpperBoundBySpreading();

    int getNeighborCount(kxGeom::TopoMeshVertex v) const;
    kxGeom::TopoMeshVertex getNeighborVertex(kxGeom::TopoMeshVertex v, int j) const;
    int getPermutationMax(kxGeom::TopoMeshVertex v, int j) const;
    int getPermutationMin(kxGeom::TopoMeshVertex v, int j) const;
    double getNormalizedSmoothWeightMax(kxGeom::TopoMeshVertex v, int j) const;
    double getNormalizedSmoothWeightMin(kxGeom::TopoMeshVertex v, int j) const;
    const kx::vector<kxGeom::TopoMeshVertex>& spreadingList() const { return m_spreading; }

    static VertexInfo* info(kxGeom::TopoMeshVertex v);
    static kxLinear::Vector2 propagateDeltaSurfaceVector(kxLinear::Vector& sourceU, kxLinear::Vector& sourceN,
                                                         kxLinear::Vector& currentU, kxLinear::Vector& currentW,
                                                         kxLinear::Vector& currentN, kxLinear::Point& currentP,
                                                         kxLinear::Point& nextP);
    static double s_maxDist;

    // ---- sequential variants and the pieces of the parallel pass as routines ----
    void updateWaveLengthUpperBoundForNonFeatureCurveFirstPass(kx::vector<kxGeom::TopoMeshVertex>& freeList);
    // The decision of the parallel pass from the four walks; true when v was handled.
    bool updateWaveLengthBoundMultithread(kxGeom::TopoMeshVertex v, double bounds[2], kxLinear::Vector2 directions[4],
                                          kx::vector<kxGeom::TopoMeshVertex> paths[4], kx::vector<double> distances[4],
                                          int hits[4]);
    bool updateWaveLengthSequenceSolveOnEachVertex();
    void updateWaveLengthBoundSequence(kxGeom::TopoMeshVertex v);
    // Grows the discrete exponential map of v nearest first within radius; reached lists
    // the settled vertices, front those still waiting.
    void computeExpMapSequence(kxGeom::TopoMeshVertex v, double radius, kx::vector<kxGeom::TopoMeshVertex>& reached,
                               kx::vector<kxGeom::TopoMeshVertex>& front);
    // For +d1, -d1, +d2, -d2 of v: the reached vertex best aligned (cosine above 1/sqrt 2),
    // or none.
    void findFourDirectionalFarthestVertex(kxGeom::TopoMeshVertex v, const kx::vector<kxGeom::TopoMeshVertex>& reached,
                                           kxGeom::TopoMeshVertex farthest[4]);
    // Lowers v's bounds from the path lengths to the curves per direction (negative: no
    // curve); a free vertex (curveIndex -1) needs both of a direction and takes their
    // sum, a curve vertex the smaller one. True when a bound was lowered.
    bool updateWaveLengthBound(kxGeom::TopoMeshVertex v, int curveIndex, bool skip[2], double bounds[2], double lengths[4]);
    void analyzeSeed(kxGeom::TopoMeshVertex v, double bounds[2], int& curveIndex, bool flags[2]);
    // The first curve vertex reached over a non-feature edge on each of four ways out
    // of the seed: along parent chains (with its path length), vertex paths, or vertex
    // paths with their edges (index into the path, -1 when none).
    void getClosestVertexOnCurve(kxGeom::TopoMeshVertex ends[4], kxGeom::TopoMeshVertex closest[4], double lengths[4]);
    void getClosestVertexOnCurve(kx::vector<kxGeom::TopoMeshVertex> paths[4], int hits[4]);
    void getClosestVertexOnCurve(kx::vector<kxGeom::TopoMeshVertex> paths[4], kx::vector<kxGeom::TopoMeshEdge> pathEdges[4],
                                 int hits[4]);
    bool updateWaveLengthSequenceSolveOnEachVertexByGreedy();
    void updateWaveLengthBoundSequenceGreedy(kxGeom::TopoMeshVertex v);
    void computeExpMapSequenceGreedy(kxGeom::TopoMeshVertex v, kxLinear::Vector2 directions[4], bool skip[2], double bounds[2],
                                     kx::vector<kxGeom::TopoMeshVertex> paths[4], kx::vector<double> distances[4]);
    // Checks the surface-vector step on fixed frames; logs and answers false when off.
    static bool propagateDeltaSurfaceVectorUnitTest();
    const kx::vector<CurveSegment>& curveSegments() const { return m_curveSegments; }

    // Helpers of the sequential variants.
    bool isVertexNearClosedCurve(kxGeom::TopoMeshVertex v) const;
    bool isOnTwoCrossFeatureCurve(kxGeom::TopoMeshVertex v) const;
    static kxLinear::Point projectToPlane(kxLinear::Point& o, kxLinear::Point& p, kxLinear::Vector& n);
    static kxLinear::Vector projectToPlane(kxLinear::Vector& v, kxLinear::Vector& n);
    static kxLinear::Vector rotateToPlane(kxLinear::Vector& v, kxLinear::Vector& n);
    static kxLinear::Vector2 normalCoordinate(kxLinear::Point& o, kxLinear::Point& q, kxLinear::Vector& u, kxLinear::Vector& w,
                                              kxLinear::Vector& n);
    static void getVertexBase(kxGeom::TopoMeshVertex v, kxLinear::Vector& u, kxLinear::Vector& w, kxLinear::Vector& n);
    static kxLinear::Vector2 propagateDeltaSurfaceVector(kxGeom::TopoMeshVertex source, kxGeom::TopoMeshVertex current,
                                                         kxGeom::TopoMeshVertex next);
    static kxLinear::Vector2 propagateSurfaceVector(kxGeom::TopoMeshVertex source, kxGeom::TopoMeshVertex current,
                                                    kxGeom::TopoMeshVertex next);

private:
    // Bounds every vertex off the curve crossings by perVertex, then the crossings.
    bool solveOnEachVertex(void (GeodesicEstimator::*perVertex)(kxGeom::TopoMeshVertex));
    void collectFourExpGeodesicPaths(kxGeom::TopoMeshVertex v, kx::vector<kxGeom::TopoMeshVertex> paths[4],
                                     kx::vector<kxGeom::TopoMeshEdge> pathEdges[4], kx::vector<double> pathDistances[4],
                                     double bounds[2], kxLinear::Vector2 directions[4], int hits[4]);
    void computeExpMapMultithreadGreedy(kxGeom::TopoMeshVertex v, kxLinear::Vector2 directions[4], double bounds[2],
                                        kx::vector<kxGeom::TopoMeshVertex> paths[4], kx::vector<kxGeom::TopoMeshEdge> pathEdges[4],
                                        kx::vector<double> pathDistances[4]);
    bool isNoiseCaseSameSegment(kxGeom::TopoMeshVertex v, kxLinear::Vector2 directions[4], int k,
                                kx::vector<kxGeom::TopoMeshVertex> paths[4], int hits[4]);
    bool isNoiseCaseNeighboringSegment(kxGeom::TopoMeshVertex v, kxLinear::Vector2 directions[4], int k,
                                       kx::vector<kxGeom::TopoMeshVertex> paths[4], int hits[4]);

    kxGeom::TopoMesh* m_mesh;
    kx::vector<CurveSegment> m_curveSegments;
    kx::vector<kxGeom::TopoMeshVertex> m_spreading;
};
