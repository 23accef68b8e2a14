#include "graphics/system/Utils/OctreeSplit.h"

#include "core/ILogger.h"
#include "core/Kernel.h"
#include "graphics/system/OctreeWorld.h"
#include "graphics/system/Utils/Conversions.h"
#include "objects/Box.h"
#include "platform/kvx/graphics/GroupNode.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_for_each.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace Zenthor {
namespace Graphics {
namespace Utils {

using KVX::Graphics::OctreeCell;
using KVX::Objects::SBox3;
using Objects::Box;
using Objects::MaterialGroup;
using Objects::RawMesh;
using Objects::Vector3;

namespace {

// Guards the creation and reading of child cells of the scratch octrees: parallel bodies
// may reach the same leaf.
std::mutex& structureLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// The cell's eight children, made first when create is set and the cell is a leaf; false
// for a leaf that is not to be split.
bool childrenOf(OctreeCell* cell, bool create, OctreeCell* out[8])
{
    std::lock_guard<std::mutex> lock(structureLock());
    if (cell->IsLeaf()) {
        if (!create)
            return false;
        cell->CreateChildCells();
    }
    for (int i = 0; i < 8; ++i)
        out[i] = cell->Child(i);
    return true;
}

OctreeCell* parentOf(OctreeCell* cell)
{
    std::lock_guard<std::mutex> lock(structureLock());
    return cell->Parent();
}

int depthOf(OctreeCell* cell)
{
    int depth = 0;
    for (OctreeCell* c = parentOf(cell); c; c = parentOf(c))
        ++depth;
    return depth;
}

SBox3 toleranceBox(const OctreeCell* cell)
{
    SBox3 box = cell->CellBox();
    box.Scale(OctreeCell::FitTolerance);
    return box;
}

bool holds(const SBox3& outer, const Box<double>& inner)
{
    return outer.minX <= inner.minX() && outer.minY <= inner.minY() && outer.minZ <= inner.minZ() &&
           outer.maxX >= inner.maxX() && outer.maxY >= inner.maxY() && outer.maxZ >= inner.maxZ();
}

Box<float> toFloatBox(const SBox3& b)
{
    return Box<float>(Vector3<float>(float(b.minX), float(b.minY), float(b.minZ)),
                      Vector3<float>(float(b.maxX), float(b.maxY), float(b.maxZ)));
}

bool faceInRange(const RawMesh& mesh, std::size_t firstCorner)
{
    const std::size_t n = mesh.positionsSize();
    return firstCorner + 2 < mesh.indicesSize() && mesh.indexAt(firstCorner) < n && mesh.indexAt(firstCorner + 1) < n &&
           mesh.indexAt(firstCorner + 2) < n;
}

void logUnplaced()
{
    Core::Kernel* kernel = Core::Kernel::Instance();
    if (Core::ILogger* log = kernel ? kernel->Logger() : nullptr)
        log->Log(Core::ZvmLogError, "src/graphics/system/Utils", 1664, nullptr,
                 L"Failed to find an octree cell to add material group to!");
}

// At the depth limit (many coincident vertices): cuts the group by faces, in face order,
// into pieces of at most kMaxPieceVertices vertices and places each one.
bool cutByFaces(OctreeCell* cell, MaterialGroup& group, MaterialGroupPieces& pieces)
{
    const RawMesh& mesh = *group.mesh;
    const std::size_t corners = mesh.indicesSize() - mesh.indicesSize() % 3;
    bool ok = true;
    std::size_t corner = 0;
    while (corner < corners) {
        MaterialGroup piece(group.groupId);
        std::unordered_map<std::uint32_t, std::uint32_t> map;
        for (; corner < corners; corner += 3) {
            if (!faceInRange(mesh, corner))
                continue;
            if (piece.mesh->positionsSize() + 3 > kMaxPieceVertices)
                break;
            AddFaceToMatGroup(group, piece, map, corner);
        }
        if (piece.mesh->positionsSize() > 0 && !FindOctreeCellForMatGroup(cell, piece, pieces)) {
            logUnplaced();
            ok = false;
        }
    }
    group.mesh.reset();
    group.faceFlags.clear();
    group.faceDefects.clear();
    return ok;
}

} // namespace

namespace {

constexpr std::uint32_t kNoVertex = ~0u;

// Adds the face at firstCorner of source to target; slot(v) is where target's index of source
// vertex v is kept (kNoVertex until the vertex is added).
template <class Slot>
void addFace(MaterialGroup& source, MaterialGroup& target, Slot&& slot, std::size_t firstCorner)
{
    if (!source.mesh || !target.mesh)
        return;
    RawMesh& from = *source.mesh;
    RawMesh& to = *target.mesh;
    const std::size_t vertexCount = from.positionsSize();
    const bool normals = from.normalsSize() == vertexCount;
    const bool uvs = from.textureCoordsSize() == vertexCount;
    for (std::size_t i = firstCorner; i < firstCorner + 3; ++i) {
        if (i >= from.indicesSize())
            return;
        const std::uint32_t v = from.indexAt(i);
        if (v >= vertexCount)
            return;
        std::uint32_t& index = slot(v);
        if (index == kNoVertex) {
            index = std::uint32_t(to.positionsSize());
            to.pushBackPosition(from.positionAt(v));
            if (normals)
                to.pushBackNormal(from.normalAt(v));
            if (uvs)
                to.pushBackTextureCoord(from.textureCoordAt(v));
        }
        to.pushBackIndex(index);
        if (i % 3 == 0) {
            const std::size_t face = i / 3;
            if (!source.faceFlags.empty())
                target.faceFlags.push_back(face < source.faceFlags.size() ? source.faceFlags[face] : 0u);
            if (!source.faceDefects.empty())
                target.faceDefects.push_back(face < source.faceDefects.size() ? source.faceDefects[face] : 0u);
        }
    }
}

} // namespace

void AddFaceToMatGroup(MaterialGroup& source, MaterialGroup& target,
                       std::unordered_map<std::uint32_t, std::uint32_t>& vertexMap, std::size_t firstCorner)
{
    addFace(source, target, [&](std::uint32_t v) -> std::uint32_t& { return vertexMap.emplace(v, kNoVertex).first->second; },
            firstCorner);
}

bool PutMatGroupInOctreeCell(OctreeCell* cell, MaterialGroup& group, MaterialGroupPieces& pieces)
{
    if (!cell || !group.mesh)
        return false;
    if (!holds(toleranceBox(cell), group.mesh->getBoundindBox(false)))
        return false;
    if (group.mesh->positionsSize() <= kMaxPieceVertices)
        group.mesh->convertToUShortIndexType();
    pieces.push_back(group);
    group.mesh.reset();
    group.faceFlags.clear();
    group.faceDefects.clear();
    return true;
}

bool FindOctreeCellForMatGroup(OctreeCell* cell, MaterialGroup& group, MaterialGroupPieces& pieces)
{
    if (group.mesh && group.mesh->isEmpty())
        return true;
    if (!cell || !group.mesh || !group.mesh->isValid())
        return false;
    OctreeCell* children[8];
    if (childrenOf(cell, false, children)) {
        const Box<double> box = group.mesh->getBoundindBox(false);
        for (OctreeCell* child : children)
            if (child && holds(toleranceBox(child), box))
                return FindOctreeCellForMatGroup(child, group, pieces);
    }
    for (OctreeCell* c = cell; c; c = parentOf(c))
        if (PutMatGroupInOctreeCell(c, group, pieces))
            return true;
    return false;
}

bool SplitMatGroupIntoOctreeCells(OctreeCell* cell, MaterialGroup& group, MaterialGroupPieces& pieces)
{
    if (group.mesh && group.mesh->isEmpty())
        return true;
    if (!cell || !group.mesh || !group.mesh->isValid())
        return false;
    RawMesh& mesh = *group.mesh;
    if (mesh.positionsSize() <= kMaxPieceVertices) {
        if (FindOctreeCellForMatGroup(cell, group, pieces))
            return true;
        logUnplaced();
        return false;
    }
    if (depthOf(cell) >= kMaxSplitDepth)
        return cutByFaces(cell, group, pieces);

    OctreeCell* children[8];
    childrenOf(cell, true, children);
    std::vector<MaterialGroup> childGroups;
    childGroups.reserve(8);
    // Each child's index of every vertex of the group, kNoVertex where it has none.
    std::vector<std::vector<std::uint32_t>> maps(8);
    Box<float> boxes[8];
    Vector3<float> centres[8];
    for (int i = 0; i < 8; ++i) {
        childGroups.emplace_back(group.groupId); // each child its own new mesh
        const SBox3 scaled = children[i] ? toleranceBox(children[i]) : SBox3::Empty();
        boxes[i] = toFloatBox(scaled);
        centres[i] = boxes[i].center();
    }
    // Each face's child is chosen on many threads; then each child takes its faces in face
    // order on a thread of its own, so the children are the same as from one thread.
    const std::size_t corners = mesh.indicesSize() - mesh.indicesSize() % 3;
    constexpr std::uint8_t kNoChild = 0xFF;
    std::vector<std::uint8_t> childOf(corners / 3, kNoChild);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, corners / 3), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t face = range.begin(); face != range.end(); ++face) {
            const std::size_t first = 3 * face;
            if (!faceInRange(mesh, first))
                continue;
            const Vector3<float> p[3] = {mesh.positionAt(mesh.indexAt(first)), mesh.positionAt(mesh.indexAt(first + 1)),
                                         mesh.positionAt(mesh.indexAt(first + 2))};
            const Vector3<float> centroid = (p[0] + p[1] + p[2]) / 3.0f;
            int chosen = -1, candidate = -1, nearest = 0;
            float nearestDistance = 3.4028235e38f;
            for (int i = 0; i < 8 && chosen < 0; ++i) {
                if (!children[i])
                    continue;
                const int inside = boxes[i].intersectsWith(p);
                if (inside >= 2) {
                    chosen = i;
                } else if (inside == 1) {
                    candidate = i;
                } else if (candidate < 0) {
                    const float distance = (centres[i] - centroid).length();
                    if (distance < nearestDistance) {
                        nearestDistance = distance;
                        nearest = i;
                    }
                }
            }
            if (chosen < 0)
                chosen = candidate >= 0 ? candidate : nearest;
            childOf[face] = std::uint8_t(chosen);
        }
    });
    tbb::parallel_for(tbb::blocked_range<int>(0, 8, 1), [&](const tbb::blocked_range<int>& range) {
        for (int i = range.begin(); i != range.end(); ++i) {
            std::vector<std::uint32_t>& map = maps[i];
            for (std::size_t face = 0; face < childOf.size(); ++face) {
                if (childOf[face] != i)
                    continue;
                if (map.empty())
                    map.assign(mesh.positionsSize(), kNoVertex);
                addFace(group, childGroups[i], [&](std::uint32_t v) -> std::uint32_t& { return map[v]; }, 3 * face);
            }
            std::vector<std::uint32_t>().swap(map);
        }
    });
    group.mesh.reset();
    group.faceFlags.clear();
    group.faceDefects.clear();
    std::vector<std::vector<std::uint32_t>>().swap(maps);

    std::atomic<bool> ok(true);
    tbb::parallel_for(tbb::blocked_range<int>(0, 8, 1), [&](const tbb::blocked_range<int>& range) {
        for (int i = range.begin(); i != range.end(); ++i)
            if (!SplitMatGroupIntoOctreeCells(children[i], childGroups[i], pieces))
                ok = false;
    });
    return ok;
}

bool SplitMatGroupsIntoOctreeCells(KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode> node,
                                   std::vector<MaterialGroup>& groups)
{
    auto* group = dynamic_cast<KVX::Graphics::BaseGroupNode*>(node.get());
    KVX::Graphics::OctreeWorld* world =
        group ? KVX::Objects::InterfaceCast<KVX::Graphics::OctreeWorld>(group->World()) : nullptr;
    if (!world)
        return false;
    std::unique_ptr<KVX::Graphics::OctreeWorld> scratch(world->cloneStructure());
    if (!scratch)
        return false;
    for (MaterialGroup& g : groups)
        if (g.mesh && !g.mesh->isEmpty())
            scratch->ExpandOctree(BoxdToSBox3(g.mesh->getBoundindBox(false)));
    OctreeCell* root = scratch->Root();
    if (!root)
        return false;

    std::atomic<bool> ok(true);
    MaterialGroupPieces pieces;
    tbb::parallel_for_each(groups.begin(), groups.end(), [&](MaterialGroup& g) {
        // A group that cannot be placed is kept whole rather than losing its faces.
        const MaterialGroup original = g;
        MaterialGroupPieces own;
        if (SplitMatGroupIntoOctreeCells(root, g, own)) {
            for (const MaterialGroup& piece : own)
                pieces.push_back(piece);
        } else {
            ok = false;
            pieces.push_back(original);
        }
    });
    groups.clear();
    groups.reserve(pieces.size());
    for (const MaterialGroup& piece : pieces)
        groups.push_back(piece);
    return ok;
}

} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
