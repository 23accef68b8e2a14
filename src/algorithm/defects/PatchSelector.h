// Region growing behind smart selection: faces join wave by wave while their normals stay close
// to the face that reached them and to the patch's average normal, and, in the colour variant,
// while their texture hue is close to an include hue and far from every exclude hue.
#pragma once

#include "algorithm/defects/RegionDetector.h"
#include "topology/ClrRGB.h"

#include <tbb/concurrent_unordered_set.h>
#include <tbb/spin_mutex.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace Zenthor {
namespace Algorithm {

class PatchSelector : public RegionDetector {
public:
    typedef Topology::ClrRGB ClrRGB;
    typedef tbb::concurrent_unordered_set<unsigned int> FaceIdSet;

    PatchSelector();
    ~PatchSelector();
    PatchSelector(const PatchSelector&) = delete;
    PatchSelector& operator=(const PatchSelector&) = delete;

    void setColorVarianceThreshold(int threshold);
    void setColorIntensityRatioLwrLmt(float limit) { colorIntensityRatioLwrLmt = limit; }
    void setColorIntensityRatioUppLmt(float limit) { colorIntensityRatioUppLmt = limit; }
    void setHolePatchIteration(int passes) { holePatchIteration = passes; }
    void setColorReductionLevel(int level) { colorReductionLevel = level < 1 ? 1 : level; }
    void stopOperation(bool stop) { stopRequested = stop; }

    // Grows from the selection by geometry; the selection is replaced by the edge-connected part
    // of the result that holds its first face (that face included).
    Topology::MeshRegion* refineSelection(boost::shared_ptr<qlx::GSurface> surface, std::vector<unsigned int>& selection);
    // As above, by geometry and hue.
    Topology::MeshRegion* refineSelection(boost::shared_ptr<qlx::GSurface> surface, std::vector<unsigned int>& selection,
                                          std::vector<unsigned int> includeFaces, std::vector<unsigned int> excludeFaces);
    // From one face by adjacent normals; the result is only in the region.
    Topology::MeshRegion* patchSelect(boost::shared_ptr<qlx::GSurface> surface, unsigned int seed);
    // From the include faces by geometry and hue.
    Topology::MeshRegion* patchSelect(boost::shared_ptr<qlx::GSurface> surface, std::vector<unsigned int> includeFaces,
                                      std::vector<unsigned int> excludeFaces);

    // Hole patching of the current run's patch.
    void patchHolesInSelection2(qlx::VFTriangleMesh& mesh, int passes);
    void patchHolesInSelection(qlx::VFTriangleMesh& mesh, int passes);

    // Texture colour of a face, sampled around its centre; false when it cannot be sampled.
    bool getTriangleColor(unsigned int face, ClrRGB& out);

    // Colour measures and RGB acceptance tests.
    bool DoColorCompare(ClrRGB a, ClrRGB b, int threshold) const;
    bool checkWithFirst(qlx::VFTriangleMesh& mesh, unsigned int candidate, FaceIdSet& set);
    bool checkWithSelf(qlx::VFTriangleMesh& mesh, unsigned int candidate, unsigned int reacher, FaceIdSet& set);
    bool checkWithColorRGB(qlx::VFTriangleMesh& mesh, unsigned int candidate, unsigned int reacher, ClrRGB reference,
                           FaceIdSet& set);
    bool checkWithNeighbour(qlx::VFTriangleMesh& mesh, unsigned int candidate, FaceIdSet& set);
    void intnlPatchGrow(qlx::VFTriangleMesh& mesh, FaceIdSet& set);
    static bool DoHueCompare(int a, int b, int tolerance);
    static int GetIntensity(const ClrRGB& c);
    static float GetColorHill(const ClrRGB& c);
    static bool IsWithinThreshold(unsigned char a, unsigned char b);
    static bool IsWithinThreshold(float a, float b);

    // Geometry tests.
    bool CompareGeomFaces(qlx::VFTriangleMesh& mesh, unsigned int a, unsigned int b);
    bool DoGeomCompare(qlx::VFTriangleMesh& mesh, unsigned int a, unsigned int b, float& angle);

    // Adds a face to the working set, the region and the patch; false when already in the set.
    bool addToSelRegion(qlx::VFTriangleMesh& mesh, unsigned int face, FaceIdSet& set);
    void AddPatchColors(const std::vector<unsigned int>& faces, bool include);
    bool checkWithColorHSV(qlx::VFTriangleMesh& mesh, unsigned int candidate, unsigned int reacher, int hue,
                           FaceIdSet& set, bool include);
    void growPatch(FaceIdSet& frontier, FaceIdSet& next);
    void intnlPatchGrow2(FaceIdSet& frontier, FaceIdSet& next);
    // Offers every not-yet-checked face around the first corner of each frontier face to
    // accept(candidate, from); accepted faces join the region and the next frontier.
    template <typename Accept>
    void expandFrontier(FaceIdSet& frontier, FaceIdSet& next, Accept accept);

    const std::map<int, int>& getIncludeHues() const { return includeHues; }
    const std::map<int, int>& getExcludeHues() const { return excludeHues; }
    Wm4::Vector3f getAverageNormal() const { return averageNormal; }
    ClrRGB getSeedColor() const { return seedColor; }
    void setSeed(unsigned int face, const ClrRGB& colour)
    {
        seedTriangle = face;
        seedColor = colour;
    }

    struct Run;

private:
    bool setUp(const boost::shared_ptr<qlx::GSurface>& surface);
    void finish();
    bool validFace(unsigned int face) const;
    void seedPass(const std::vector<unsigned int>& selection, FaceIdSet& seeds, FaceIdSet& frontier, FaceIdSet& next);
    void connectedPart(std::vector<unsigned int>& selection);
    bool sampleHue(unsigned int face, int& hue);
    bool hueWithin(int candidateHue, int hue, int tolerance) const;
    void fanRule(qlx::VFTriangleMesh& mesh, unsigned int t, unsigned int corner, FaceIdSet& holeSet, void* counts);
    void countUnselectedNeighbours(qlx::VFTriangleMesh& mesh, void* counts, FaceIdSet& holeSet);

    boost::shared_ptr<qlx::GSurface> surface;
    ClrRGB seedColor;
    unsigned int seedTriangle = 0;
    std::map<int, int> includeHues;
    std::map<int, int> excludeHues;
    unsigned int selFlagBit;
    unsigned int chkFlagBit;
    float colorIntensityRatioLwrLmt = 0.5f;
    float colorIntensityRatioUppLmt = 2.0f;
    int colorVarianceThreshold = 5;
    int holePatchIteration = 3;
    int colorReductionLevel = 255;
    float colorVariancePerRadian = 0.7957747f;
    Wm4::Vector3f averageNormal;
    std::atomic<bool> stopRequested{false};

    tbb::spin_mutex normalMutex;
    std::unique_ptr<Run> run;
};

} // namespace Algorithm
} // namespace Zenthor
