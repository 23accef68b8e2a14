#include "algorithm/defects/ColorUtility.h"
#include "algorithm/defects/PatchSelector.h"
#include "algorithm/defects/PatchSelectorRun.h"
#include "topology/TorVelUtility.h"

#include <tbb/parallel_for_each.h>

#include <cmath>
#include <cstdlib>

namespace Zenthor {
namespace Algorithm {

using Topology::ClrRGB;

int PatchSelector::GetIntensity(const ClrRGB& c)
{
    const short sum = static_cast<short>(static_cast<unsigned short>(c.r) + static_cast<unsigned short>(c.g)
                                         + static_cast<unsigned short>(c.b));
    return sum / 3;
}

float PatchSelector::GetColorHill(const ClrRGB& c)
{
    const float a = std::atan2(static_cast<float>(c.g - c.r), 255.0f);
    const float b = std::atan2(static_cast<float>(c.g - c.b), 255.0f);
    return static_cast<float>(M_PI - a - b);
}

bool PatchSelector::IsWithinThreshold(unsigned char a, unsigned char b)
{
    return a < b;
}

bool PatchSelector::IsWithinThreshold(float a, float b)
{
    return b > std::fabs(a);
}

bool PatchSelector::DoHueCompare(int a, int b, int tolerance)
{
    return static_cast<double>(tolerance) > static_cast<double>(std::abs(a - b));
}

bool PatchSelector::DoColorCompare(ClrRGB a, ClrRGB b, int threshold) const
{
    a = a * 1.25f;
    b = b * 1.25f;
    const int ia = GetIntensity(a);
    const int ib = GetIntensity(b);
    const float ratio = static_cast<float>(ib) / (ia == 0 ? 0.01f : static_cast<float>(ia));
    a = a * ratio;
    return std::abs(static_cast<int>(a.r) - b.r) < threshold && std::abs(static_cast<int>(a.g) - b.g) < threshold
        && std::abs(static_cast<int>(a.b) - b.b) < threshold && colorIntensityRatioUppLmt > ratio
        && ratio > colorIntensityRatioLwrLmt;
}

namespace {

int LowByteThreshold(float value)
{
    return static_cast<int>(static_cast<unsigned char>(static_cast<int>(value)));
}

} // namespace

bool PatchSelector::checkWithFirst(qlx::VFTriangleMesh& mesh, unsigned int candidate, FaceIdSet& set)
{
    float angle = 0.0f;
    const bool geometryOk = DoGeomCompare(mesh, candidate, seedTriangle, angle);
    ClrRGB colour = ColorUtility::Make(0, 0, 0);
    getTriangleColor(candidate, colour);
    const int threshold = 20 - static_cast<int>(angle * colorVariancePerRadian);
    return geometryOk && DoColorCompare(colour, seedColor, threshold) && addToSelRegion(mesh, candidate, set);
}

bool PatchSelector::checkWithSelf(qlx::VFTriangleMesh& mesh, unsigned int candidate, unsigned int reacher,
                                  FaceIdSet& set)
{
    float angle = 0.0f;
    const bool geometryOk = DoGeomCompare(mesh, candidate, reacher, angle);
    ClrRGB mine = ColorUtility::Make(0, 0, 0), theirs = ColorUtility::Make(0, 0, 0);
    if (!getTriangleColor(candidate, mine) || !getTriangleColor(reacher, theirs)) {
        return false;
    }
    ClrRGB seed = seedColor;
    const ClrRGB blend = ColorUtility::getCombineClr(theirs, 0.7f, seed, 0.3f);
    const int threshold = LowByteThreshold(static_cast<float>(colorVarianceThreshold) - angle * colorVariancePerRadian);
    return geometryOk && DoColorCompare(mine, blend, threshold) && addToSelRegion(mesh, candidate, set);
}

bool PatchSelector::checkWithColorRGB(qlx::VFTriangleMesh& mesh, unsigned int candidate, unsigned int reacher,
                                      ClrRGB reference, FaceIdSet& set)
{
    float angle = 0.0f;
    const bool geometryOk = DoGeomCompare(mesh, candidate, reacher, angle);
    ClrRGB colour = ColorUtility::Make(0, 0, 0);
    if (!getTriangleColor(candidate, colour)) {
        return false;
    }
    const float step = 255.0f / (4.0f * static_cast<float>(colorReductionLevel));
    auto quantise = [step](short c) { return static_cast<int>(std::floor(static_cast<float>(c) / step) * step); };
    const ClrRGB reduced = ColorUtility::Make(quantise(colour.r), quantise(colour.g), quantise(colour.b));
    const int threshold = LowByteThreshold(static_cast<float>(colorVarianceThreshold) - angle * colorVariancePerRadian);
    return geometryOk && DoColorCompare(reduced, reference, threshold) && addToSelRegion(mesh, candidate, set);
}

bool PatchSelector::checkWithNeighbour(qlx::VFTriangleMesh& mesh, unsigned int candidate, FaceIdSet& set)
{
    std::vector<unsigned int> ring;
    if (mesh.IsTriangle(candidate)) {
        mesh.TriangleOneRing(mesh.GetTriVertex(candidate, 0), ring);
    }
    unsigned int reference = 0;
    for (unsigned int f : ring) {
        if (f < mesh.GetTriangleCount() && run && run->flags.Get(f, selFlagBit)) {
            reference = f;
            break;
        }
    }
    float angle = 0.0f;
    const bool geometryOk = DoGeomCompare(mesh, candidate, reference, angle);
    ClrRGB mine = ColorUtility::Make(0, 0, 0), theirs = ColorUtility::Make(0, 0, 0);
    if (!getTriangleColor(candidate, mine) || !getTriangleColor(reference, theirs)) {
        return false;
    }
    const int threshold = LowByteThreshold(20.0f - angle * colorVariancePerRadian);
    return geometryOk && DoColorCompare(mine, theirs, threshold) && addToSelRegion(mesh, candidate, set);
}

void PatchSelector::intnlPatchGrow(qlx::VFTriangleMesh& mesh, FaceIdSet& set)
{
    for (;;) {
        if (stopRequested || !run) {
            return;
        }
        Topology::TorVelUtility::ConcurrentSet inside, outside, edges;
        for (unsigned int f : set) {
            inside.insert(f);
        }
        Topology::TorVelUtility::TrisBoundaryEdges(mesh, inside, outside, edges);
        if (outside.empty()) {
            return;
        }
        const std::size_t before = set.size();
        tbb::parallel_for_each(outside.begin(), outside.end(), [&](unsigned int f) {
            if (run->flags.TestAndSet(f, chkFlagBit)) {
                checkWithNeighbour(mesh, f, set);
            }
        });
        if (set.size() == before) {
            return;
        }
    }
}

} // namespace Algorithm
} // namespace Zenthor
