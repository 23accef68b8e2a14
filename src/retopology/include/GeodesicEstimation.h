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
