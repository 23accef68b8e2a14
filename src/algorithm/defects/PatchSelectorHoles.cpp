#include "algorithm/defects/PatchSelector.h"
#include "algorithm/defects/PatchSelectorRun.h"

#include <tbb/concurrent_unordered_map.h>
#include <tbb/parallel_for_each.h>

#include <atomic>

namespace Zenthor {
namespace Algorithm {

namespace {

typedef tbb::concurrent_unordered_map<unsigned int, std::atomic<int>> CountTable;

std::atomic<int>& Entry(CountTable& counts, unsigned int face)
{
    auto found = counts.find(face);
    if (found != counts.end()) {
        return found->second;
    }
    return counts.emplace(std::piecewise_construct, std::forward_as_tuple(face), std::forward_as_tuple(0)).first->second;
}

std::vector<unsigned int> Keys(const CountTable& counts)
{
    std::vector<unsigned int> keys;
    for (const auto& entry : counts) {
        keys.push_back(entry.first);
    }
    return keys;
}

constexpr unsigned int kNone = qlx::IMesh::InvalidID;

// The corner of t across from the first edge that t shares with n; none without one.
unsigned int OppositeCorner(const qlx::VFTriangleMesh& mesh, unsigned int t, unsigned int n)
{
    unsigned int shared[3];
    if (mesh.FindSharedEdges(t, n, shared) == 0) {
        return kNone;
    }
    const unsigned int c0 = mesh.GetTriVertex(t, 0), c1 = mesh.GetTriVertex(t, 1), c2 = mesh.GetTriVertex(t, 2);
    if (shared[0] == mesh.FindEdge(c0, c1)) {
        return c2;
    }
    if (shared[0] == mesh.FindEdge(c1, c2)) {
        return c0;
    }
    return c1;
}

} // namespace

void PatchSelector::fanRule(qlx::VFTriangleMesh& mesh, unsigned int, unsigned int corner, FaceIdSet& holeSet,
                            void* table)
{
    CountTable& counts = *static_cast<CountTable*>(table);
    std::vector<unsigned int> fan;
    mesh.TriangleOneRing(corner, fan);
    std::atomic<int> touching{0};
    tbb::parallel_for_each(fan.begin(), fan.end(), [&](unsigned int f) {
        if (Entry(counts, f).load() == 1) {
            ++touching;
        }
    });
    if (touching.load() >= static_cast<int>(fan.size() / 2)) {
        tbb::parallel_for_each(fan.begin(), fan.end(), [&](unsigned int f) { addToSelRegion(mesh, f, holeSet); });
    }
}

// First pass of hole patching: counts, for every unselected face beside the patch, how
// many patch faces touch it, and takes in those touched twice.
void PatchSelector::countUnselectedNeighbours(qlx::VFTriangleMesh& mesh, void* table, FaceIdSet& holeSet)
{
    CountTable& counts = *static_cast<CountTable*>(table);
    std::vector<unsigned int> patch;
    region->Faces(patch);
    const unsigned int triangleCount = mesh.GetTriangleCount();
    tbb::parallel_for_each(patch.begin(), patch.end(), [&](unsigned int f) {
        unsigned int neighbours[3];
        mesh.FindNeighbours(f, neighbours);
        for (unsigned int n : neighbours) {
            if (n >= triangleCount || !mesh.IsTriangle(n) || run->flags.Get(n, selFlagBit)) {
                continue;
            }
            if (Entry(counts, n).fetch_add(1) + 1 == 2) {
                addToSelRegion(mesh, n, holeSet);
            }
        }
    });
}

void PatchSelector::patchHolesInSelection2(qlx::VFTriangleMesh& mesh, int passes)
{
    if (passes < 1 || !run || !region) {
        return;
    }
    const unsigned int triangleCount = mesh.GetTriangleCount();
    auto isFace = [&](unsigned int n) { return n < triangleCount && mesh.IsTriangle(n); };
    CountTable counts;
    FaceIdSet holeSet;
    countUnselectedNeighbours(mesh, &counts, holeSet);
    for (int pass = 2; pass <= passes; ++pass) {
        const std::vector<unsigned int> entries = Keys(counts);
        tbb::parallel_for_each(entries.begin(), entries.end(), [&](unsigned int t) {
            if (run->flags.Get(t, selFlagBit)) {
                return;
            }
            std::atomic<int>& count = Entry(counts, t);
            count.store(0);
            unsigned int corner = kNone;
            unsigned int neighbours[3];
            mesh.FindNeighbours(t, neighbours);
            for (int k = 0; k < 3; ++k) {
                const unsigned int n = neighbours[k];
                if (!isFace(n) || !run->flags.Get(n, selFlagBit)) {
                    continue;
                }
                if (count.fetch_add(1) + 1 == 2) {
                    if (addToSelRegion(mesh, t, holeSet)) {
                        return;
                    }
                    break;
                }
                const unsigned int opposite = OppositeCorner(mesh, t, n);
                if (opposite != kNone) {
                    corner = opposite;
                }
            }
            if (corner != kNone) {
                fanRule(mesh, t, corner, holeSet, &counts);
            }
        });
    }
}

void PatchSelector::patchHolesInSelection(qlx::VFTriangleMesh& mesh, int passes)
{
    if (passes < 1 || !run || !region) {
        return;
    }
    const unsigned int triangleCount = mesh.GetTriangleCount();
    auto isFace = [&](unsigned int n) { return n < triangleCount && mesh.IsTriangle(n); };
    CountTable counts;
    FaceIdSet holeSet;
    countUnselectedNeighbours(mesh, &counts, holeSet);
    for (int pass = 2; pass <= passes; ++pass) {
        const std::vector<unsigned int> entries = Keys(counts);
        tbb::parallel_for_each(entries.begin(), entries.end(), [&](unsigned int t) {
            if (run->flags.Get(t, selFlagBit)) {
                return;
            }
            std::atomic<int>& count = Entry(counts, t);
            count.store(0);
            unsigned int neighbours[3];
            mesh.FindNeighbours(t, neighbours);
            for (unsigned int n : neighbours) {
                if (isFace(n) && run->flags.Get(n, selFlagBit) && count.fetch_add(1) + 1 == 2) {
                    addToSelRegion(mesh, t, holeSet);
                    break;
                }
            }
        });
    }
    const std::vector<unsigned int> entries = Keys(counts);
    tbb::parallel_for_each(entries.begin(), entries.end(), [&](unsigned int t) {
        if (run->flags.Get(t, selFlagBit)) {
            return;
        }
        unsigned int neighbours[3];
        mesh.FindNeighbours(t, neighbours);
        for (unsigned int n : neighbours) {
            if (isFace(n) && run->flags.Get(n, selFlagBit)) {
                const unsigned int corner = OppositeCorner(mesh, t, n);
                if (corner != kNone) {
                    fanRule(mesh, t, corner, holeSet, &counts);
                }
                return;
            }
        }
    });
}

} // namespace Algorithm
} // namespace Zenthor
