#include "algorithm/defects/PatchSelector.h"

#include "algorithm/defects/ColorUtility.h"
#include "algorithm/defects/PatchSelectorRun.h"
#include "topology/TorVelUtility.h"

#include <boost/thread/thread.hpp>

#include <tbb/parallel_for_each.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <set>

namespace Zenthor {
namespace Algorithm {

using namespace SelectionSdk;
using Topology::ClrRGB;

PatchSelector::PatchSelector()
    : RegionDetector(3.0, 10.0 * M_PI / 180.0), selFlagBit(LOCAL_BIT_1), chkFlagBit(LOCAL_BIT_2)
{
}

PatchSelector::~PatchSelector() = default;

void PatchSelector::setColorVarianceThreshold(int threshold)
{
    colorVarianceThreshold = threshold;
    colorVariancePerRadian = static_cast<float>(static_cast<double>(threshold) / (2.0 * M_PI));
}

bool PatchSelector::validFace(unsigned int face) const
{
    if (!run || !run->mesh.IsTriangle(face)) {
        wgAssertReport("m_vTriangles.isValid(tID)");
        return false;
    }
    return true;
}

bool PatchSelector::setUp(const boost::shared_ptr<qlx::GSurface>& target)
{
    if (!target || !target->GetMesh()) {
        return false;
    }
    run.reset(new Run(*target->GetMesh()));
    surface = target;
    if (!region) {
        region = new Topology::MeshRegion();
    } else {
        region->clear();
    }
    stopRequested = false;
    if (!AllocateBitT(run->mesh, selFlagBit)) {
        wgAssertReport("mesh.AllocateBitT(selFlagBit)");
    }
    if (!AllocateBitT(run->mesh, chkFlagBit)) {
        wgAssertReport("mesh.AllocateBitT(chkFlagBit)");
    }
    // The run owns both bits on its copy: start them clear.
    run->flags.ClearAll(selFlagBit);
    run->flags.ClearAll(chkFlagBit);
    return true;
}

void PatchSelector::finish()
{
    if (!run) {
        return;
    }
    ReleaseBitT(run->mesh, selFlagBit);
    ReleaseBitT(run->mesh, chkFlagBit);
    run.reset();
}

bool PatchSelector::addToSelRegion(qlx::VFTriangleMesh& mesh, unsigned int face, FaceIdSet& set)
{
    if (!set.insert(face).second) {
        return false;
    }
    region->addF(face);
    if (run) {
        run->flags.Set(face, selFlagBit);
    }
    const Wm4::Vector3f normal = GetTriangleNormal(mesh, face);
    tbb::spin_mutex::scoped_lock lock(normalMutex);
    const float n = static_cast<float>(region->Size());
    averageNormal = averageNormal * (1.0f / n) * (n - 1.0f) + normal * (1.0f / n);
    return true;
}

bool PatchSelector::getTriangleColor(unsigned int face, ClrRGB& out)
{
    if (!surface || surface->GetUVLayerCount() == 0 || !surface->UVLayer(0, false)) {
        std::cout << "UVLayer null" << std::endl;
        return false;
    }
    qlx::VFTriangleMesh* uv = surface->UVLayer(0, false);
    if (!uv->IsTriangle(face)) {
        return false;
    }
    qlx::MaterialSet* materials = surface->GetMaterials(false);
    if (!materials) {
        return false;
    }
    const boost::shared_ptr<qlx::Material> material = materials->FindMaterial(uv->GetGroupT(face));
    if (!material || material->GetTextureName().empty()) {
        return false;
    }
    const boost::shared_ptr<qlx::Image> image = material->GetTexture();
    if (!image || image->IsEmpty()) {
        std::cout << "Image NULL" << std::endl;
        return false;
    }
    if (image->GetChannels() < 3) {
        std::printf("Number of channels less than 3! - %d channels\n", image->GetChannels());
        return false;
    }
    out = ColorUtility::Make(0, 0, 0);
    int x[3], y[3];
    for (int k = 0; k < 3; ++k) {
        const Wm4::Vector3f p = uv->GetVertex(uv->GetTriVertex(face, static_cast<unsigned int>(k)));
        const float u = p.X(), v = p.Y();
        if (u < 0.0f || v < 0.0f || u >= 1.0f || v >= 1.0f) {
            x[k] = y[k] = 0;
        } else {
            x[k] = static_cast<int>(u * static_cast<float>(image->GetWidth()));
            y[k] = static_cast<int>(v * static_cast<float>(image->GetHeight()));
        }
    }
    const int cx = (x[0] + x[1] + x[2]) / 3;
    const int cy = (y[0] + y[1] + y[2]) / 3;
    qlx::Image* img = image.get();
    // Channels are summed directly, so a pure primary colour keeps its zero channels.
    ColorUtility::Add(out, ColorUtility::getPixel(img, cx, cy) * 2.0f / 5.0f);
    for (int k = 0; k < 3; ++k) {
        ColorUtility::Add(out, ColorUtility::getPixel(img, (x[k] + cx) / 2, (y[k] + cy) / 2) * 1.0f / 5.0f);
    }
    return true;
}

bool PatchSelector::CompareGeomFaces(qlx::VFTriangleMesh& mesh, unsigned int a, unsigned int b)
{
    const Wm4::Vector3f na = Normalized(GetTriangleNormal(mesh, a));
    const Wm4::Vector3f nb = Normalized(GetTriangleNormal(mesh, b));
    const float angle = std::acos(std::max(-1.0f, std::min(1.0f, na.Dot(nb))));
    return geomNormalThreshold > static_cast<double>(angle);
}

bool PatchSelector::DoGeomCompare(qlx::VFTriangleMesh& mesh, unsigned int a, unsigned int b, float& angle)
{
    const Wm4::Vector3f na = Normalized(GetTriangleNormal(mesh, a));
    const Wm4::Vector3f nb = Normalized(GetTriangleNormal(mesh, b));
    angle = std::acos(std::max(-1.0f, std::min(1.0f, na.Dot(nb))));
    if (!(geomNormalThreshold > static_cast<double>(angle))) {
        return false;
    }
    Wm4::Vector3f average;
    {
        tbb::spin_mutex::scoped_lock lock(normalMutex);
        average = averageNormal;
    }
    const float toAverage = std::acos(std::max(-1.0f, std::min(1.0f, na.Dot(average))));
    return geomEdgeThreshold > static_cast<double>(toAverage);
}

void PatchSelector::AddPatchColors(const std::vector<unsigned int>& faces, bool include)
{
    const float step = 255.0f / static_cast<float>(colorReductionLevel);
    for (unsigned int face : faces) {
        ClrRGB colour = ColorUtility::Make(0, 0, 0);
        getTriangleColor(face, colour);
        auto reduce = [step](short c) { return static_cast<int>(std::floor(static_cast<float>(c) / step) * step); };
        const ClrRGB reduced = ColorUtility::Make(reduce(colour.r), reduce(colour.g), reduce(colour.b));
        int hue = 0;
        // Every colour with a hue is recorded, red (hue 0) and red-to-magenta included.
        if (ColorUtility::WrappedHue(reduced, hue)) {
            ++(include ? includeHues : excludeHues)[hue];
        }
    }
}

bool PatchSelector::sampleHue(unsigned int face, int& hue)
{
    ClrRGB colour = ColorUtility::Make(0, 0, 0);
    getTriangleColor(face, colour);
    return ColorUtility::WrappedHue(colour, hue);
}

bool PatchSelector::hueWithin(int candidateHue, int hue, int tolerance) const
{
    return static_cast<double>(tolerance) > static_cast<double>(ColorUtility::HueDistance(candidateHue, hue));
}

bool PatchSelector::checkWithColorHSV(qlx::VFTriangleMesh& mesh, unsigned int candidate, unsigned int reacher, int hue,
                                      FaceIdSet& set, bool include)
{
    float angle = 0.0f;
    const bool geometryOk = DoGeomCompare(mesh, candidate, reacher, angle);
    int candidateHue = 0;
    const bool hasHue = sampleHue(candidate, candidateHue);
    const int tolerance = include
        ? static_cast<int>(static_cast<unsigned char>(
              static_cast<int>(static_cast<float>(colorVarianceThreshold) - angle * colorVariancePerRadian)))
        : 5;
    const bool within = hasHue && hueWithin(candidateHue, hue, tolerance);
    if (!include) {
        return within;
    }
    return geometryOk && within && addToSelRegion(mesh, candidate, set);
}

template <typename Accept>
void PatchSelector::expandFrontier(FaceIdSet& frontier, FaceIdSet& next, Accept accept)
{
    next.clear();
    if (stopRequested || !run) {
        return;
    }
    qlx::VFTriangleMesh& mesh = run->mesh;
    tbb::parallel_for_each(frontier.begin(), frontier.end(), [&](unsigned int f) {
        if (!mesh.IsTriangle(f)) {
            return;
        }
        std::vector<unsigned int> ring;
        mesh.TriangleOneRing(mesh.GetTriVertex(f, 0), ring);
        for (unsigned int c : ring) {
            if (run->flags.TestAndSet(c, chkFlagBit) && accept(mesh, c, f)) {
                addToSelRegion(mesh, c, next);
            }
        }
    });
}

void PatchSelector::growPatch(FaceIdSet& frontier, FaceIdSet& next)
{
    expandFrontier(frontier, next, [this](qlx::VFTriangleMesh& mesh, unsigned int c, unsigned int f) {
        float angle = 0.0f;
        const bool geometryOk = DoGeomCompare(mesh, c, f, angle);
        int candidateHue = 0;
        if (!sampleHue(c, candidateHue)) {
            return false;
        }
        for (const auto& entry : excludeHues) {
            if (hueWithin(candidateHue, entry.first, 5)) {
                return false;
            }
        }
        if (!geometryOk) {
            return false;
        }
        const int tolerance = static_cast<int>(static_cast<unsigned char>(
            static_cast<int>(static_cast<float>(colorVarianceThreshold) - angle * colorVariancePerRadian)));
        for (const auto& entry : includeHues) {
            if (hueWithin(candidateHue, entry.first, tolerance)) {
                return true;
            }
        }
        return false;
    });
}

void PatchSelector::intnlPatchGrow2(FaceIdSet& frontier, FaceIdSet& next)
{
    expandFrontier(frontier, next, [this](qlx::VFTriangleMesh& mesh, unsigned int c, unsigned int f) {
        return CompareGeomFaces(mesh, c, f);
    });
}

void PatchSelector::seedPass(const std::vector<unsigned int>& selection, FaceIdSet& seeds, FaceIdSet& frontier,
                             FaceIdSet& next)
{
    qlx::VFTriangleMesh& mesh = run->mesh;
    for (unsigned int face : selection) {
        if (validFace(face)) {
            seeds.insert(face);
        }
    }
    {
        tbb::spin_mutex::scoped_lock lock(normalMutex);
        averageNormal = GetTriangleNormal(mesh, selection.front());
    }
    tbb::parallel_for_each(seeds.begin(), seeds.end(), [&](unsigned int seed) {
        run->flags.Set(seed, chkFlagBit);
        addToSelRegion(mesh, seed, next);
        unsigned int neighbours[3];
        mesh.FindNeighbours(seed, neighbours);
        for (unsigned int n : neighbours) {
            if (n != qlx::IMesh::InvalidID && mesh.IsTriangle(n) && seeds.find(n) == seeds.end()) {
                addToSelRegion(mesh, seed, frontier);
                break;
            }
        }
    });
    next.clear();
}

void PatchSelector::connectedPart(std::vector<unsigned int>& selection)
{
    boost::this_thread::interruption_point();
    run->flags.StoreTo(run->mesh);
    std::set<unsigned int> connected;
    const unsigned int first = selection.front();
    if (!run->mesh.IsTriangle(first)) {
        selection.clear();
        return;
    }
    Topology::TorVelUtility::GetConnectedSelection(run->mesh, first, connected, selFlagBit);
    // The first face is part of the patch even when no neighbour joined it.
    if (run->flags.Get(first, selFlagBit)) {
        connected.insert(first);
    }
    boost::this_thread::interruption_point();
    selection.assign(connected.begin(), connected.end());
}

namespace {

// Releases the run's copy and bits when a run ends, also by interruption.
struct RunGuard {
    explicit RunGuard(std::function<void()> end) : m_end(std::move(end)) {}
    ~RunGuard() { m_end(); }
    std::function<void()> m_end;
};

} // namespace

Topology::MeshRegion* PatchSelector::refineSelection(boost::shared_ptr<qlx::GSurface> target,
                                                     std::vector<unsigned int>& selection)
{
    if (!setUp(target)) {
        return region;
    }
    RunGuard guard([this] { finish(); });
    if (selection.empty()) {
        return region;
    }
    qlx::VFTriangleMesh& mesh = run->mesh;
    FaceIdSet seeds, frontier, next;
    seedPass(selection, seeds, frontier, next);
    boost::this_thread::interruption_point();
    while (!frontier.empty()) {
        next.clear();
        boost::this_thread::interruption_point();
        tbb::parallel_for_each(frontier.begin(), frontier.end(), [&](unsigned int f) {
            std::vector<unsigned int> ring;
            mesh.TriangleOneRing(mesh.GetTriVertex(f, 0), ring);
            for (unsigned int c : ring) {
                if (!run->flags.TestAndSet(c, chkFlagBit)) {
                    continue;
                }
                float angle = 0.0f;
                if (DoGeomCompare(mesh, c, f, angle)) {
                    addToSelRegion(mesh, c, next);
                }
            }
        });
        std::swap(frontier, next);
    }
    patchHolesInSelection2(mesh, holePatchIteration);
    connectedPart(selection);
    return region;
}

Topology::MeshRegion* PatchSelector::refineSelection(boost::shared_ptr<qlx::GSurface> target,
                                                     std::vector<unsigned int>& selection,
                                                     std::vector<unsigned int> includeFaces,
                                                     std::vector<unsigned int> excludeFaces)
{
    if (!setUp(target)) {
        return region;
    }
    RunGuard guard([this] { finish(); });
    AddPatchColors(includeFaces, true);
    AddPatchColors(excludeFaces, false);
    boost::this_thread::interruption_point();
    if (selection.empty()) {
        return region;
    }
    FaceIdSet seeds, frontier, next;
    seedPass(selection, seeds, frontier, next);
    boost::this_thread::interruption_point();
    while (!frontier.empty()) {
        boost::this_thread::interruption_point();
        next.clear();
        growPatch(frontier, next);
        std::swap(frontier, next);
    }
    patchHolesInSelection2(run->mesh, holePatchIteration);
    connectedPart(selection);
    return region;
}

Topology::MeshRegion* PatchSelector::patchSelect(boost::shared_ptr<qlx::GSurface> target, unsigned int seed)
{
    if (!setUp(target)) {
        return region;
    }
    RunGuard guard([this] { finish(); });
    if (!validFace(seed)) {
        return region;
    }
    qlx::VFTriangleMesh& mesh = run->mesh;
    FaceIdSet frontier, next;
    run->flags.Set(seed, chkFlagBit);
    addToSelRegion(mesh, seed, frontier);
    seedTriangle = seed;
    getTriangleColor(seed, seedColor);
    {
        tbb::spin_mutex::scoped_lock lock(normalMutex);
        averageNormal = GetTriangleNormal(mesh, seed);
    }
    while (!frontier.empty()) {
        intnlPatchGrow2(frontier, next);
        std::swap(frontier, next);
    }
    patchHolesInSelection2(mesh, holePatchIteration);
    return region;
}

Topology::MeshRegion* PatchSelector::patchSelect(boost::shared_ptr<qlx::GSurface> target,
                                                 std::vector<unsigned int> includeFaces,
                                                 std::vector<unsigned int> excludeFaces)
{
    if (!setUp(target)) {
        return region;
    }
    RunGuard guard([this] { finish(); });
    AddPatchColors(includeFaces, true);
    AddPatchColors(excludeFaces, false);
    qlx::VFTriangleMesh& mesh = run->mesh;
    FaceIdSet frontier, next;
    std::vector<unsigned int> valid;
    for (unsigned int face : includeFaces) {
        if (validFace(face)) {
            valid.push_back(face);
        }
    }
    tbb::parallel_for_each(valid.begin(), valid.end(), [&](unsigned int face) {
        run->flags.Set(face, chkFlagBit);
        addToSelRegion(mesh, face, frontier);
    });
    while (!frontier.empty()) {
        growPatch(frontier, next);
        std::swap(frontier, next);
    }
    patchHolesInSelection2(mesh, holePatchIteration);
    return region;
}

} // namespace Algorithm
} // namespace Zenthor
