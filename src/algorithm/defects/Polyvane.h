// Zone detectors over the defect-detection polyhedron: small components and hole loops,
// spikes, tunnels (sharp bridges) and self-intersections.
#pragma once

#include "algorithm/defects/DefectPolyhedron.h"

#include <CGAL/Modifier_base.h>

#include <atomic>
#include <utility>
#include <vector>

namespace ReMesh {

typedef Polyhedron::HalfedgeDS HalfedgeDS;

// Collects the faces of every connected component with fewer vertices than the threshold and
// writes the mark on them.
class GetConnexComponents : public CGAL::Modifier_base<HalfedgeDS> {
public:
    GetConnexComponents(int mark, int threshold) : m_mark(mark), m_threshold(threshold) {}
    void operator()(HalfedgeDS& hds) override;
    ~GetConnexComponents() override = default;

    std::vector<std::vector<Facet_handle>> m_components;
    int m_mark;
    int m_threshold;
};

class PolyvaneBase {
public:
    explicit PolyvaneBase(Polyhedron& polyhedron, int excludedTag = 1, bool skipExcluded = true, int regroupLimit = 50)
        : m_polyhedron(polyhedron), m_excludedTag(excludedTag), m_skipExcluded(skipExcluded), m_regroupLimit(regroupLimit)
    {
    }

    // One zone per small component; false when the ratio lies outside [0, 0.5).
    bool DetectSmallComponents(double ratio, std::vector<DefectZone>& zones);
    void RegroupFlaggedZone(int mark, FaceSet& regrouped);
    bool GetConnexZones(int mark, std::vector<DefectZone>& zones, int newMark);

    // True when skip excluded is set and a face carries the excluded tag.
    bool IsExcluded(const FaceSet& faces) const;

    Polyhedron& m_polyhedron;
    int m_excludedTag;
    bool m_skipExcluded;
    int m_regroupLimit;
};

class PolyvaneHole : public PolyvaneBase {
public:
    using PolyvaneBase::PolyvaneBase;
    bool DetectHoles(int tag, std::vector<std::vector<Halfedge_handle>>& holes,
                     std::vector<std::vector<Halfedge_handle>>& excludedHoles);
};

struct SpikeZone {
    FaceSet faces;
    Halfedge_handle apex;
    double angle = 0.0;
};

class PolyvaneSpike : public PolyvaneBase {
public:
    using PolyvaneBase::PolyvaneBase;
    bool DetectSpikes(double angleDegrees, std::vector<SpikeZone>& zones, int zoneMark, bool refine);
    unsigned DetectSharpVertex_Gaussian(double threshold, int mark, bool refine);
    int GaussianGrow(Halfedge_handle apex, FaceSet& zone, int mark, double threshold, double defect);
    double GaussianCost(Halfedge_handle apex, Facet_handle face, int mark);
    double AverageLength(Halfedge_handle apex, const FaceSet& zone);
    bool ComputeZoneInfos(const FaceSet& zone, Halfedge_handle& apex, double& angleDegrees);
    void GetBoundaryEdgesAroundZone(const FaceSet& zone, std::set<Halfedge_handle, Less_handle>& edges);
    void GetDistanceToCenter(Halfedge_handle apex, const FaceSet& zone, double& mean,
                             std::pair<Halfedge_handle, double>& nearest, std::pair<Halfedge_handle, double>& farthest);
    void RefineZone(Halfedge_handle apex, FaceSet& zone, int mark);
    // 2*pi minus the angles the zone's inner boundary edges span seen from the apex.
    double ConeDefect(Halfedge_handle apex, const FaceSet& zone);
};

struct BridgeZone {
    FaceSet faces;
    double angle = 0.0;
};

class PolyvaneBridge : public PolyvaneBase {
public:
    using PolyvaneBase::PolyvaneBase;
    int DetectSharpBridges(double angleDegrees, std::vector<BridgeZone>& zones);
    bool FlagSharpZone(double angleDegrees, int mark);
    void RegroupFlaggedZone(int mark);
    void ComputeZoneInfos(const FaceSet& zone, double& angleDegrees);
};

class PolyvaneIntersection : public PolyvaneBase {
public:
    using PolyvaneBase::PolyvaneBase;
    // Marks faces that cut through faces they do not touch and regroups them; returns the zone count.
    unsigned ParallelDetectSelfIntersection(int mark, std::vector<DefectZone>& zones);
    // Tests one pair of faces and marks both when they intersect.
    static void TestPair(Facet_handle f, Facet_handle g);
    template <class BoxType>
    static void report_intersection(const BoxType& a, const BoxType& b)
    {
        TestPair(a.handle(), b.handle());
    }

    static std::atomic<int> m_nInterFlag;
    static std::atomic<int> m_nCountInt;
};

} // namespace ReMesh
