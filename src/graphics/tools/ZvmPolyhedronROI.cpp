#include "graphics/tools/ZvmPolyhedronROI.h"

#include "algorithm/defects/DefectPolyhedron.h"
#include "graphics/system/OctreeWorld.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/system/ZvmTask.h"
#include "graphics/tools/RegionCellMesh.h"
#include "graphics/tools/SavePolyhedron.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/tools/ZvmSelectionSet.h"

#include <CGAL/Polyhedron_incremental_builder_3.h>

#include <map>
#include <set>
#include <stdexcept>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;
using ReMesh::Polyhedron;
typedef Polyhedron::HalfedgeDS HDS;
typedef ReMesh::Kernel::Point_3 Point;

namespace {

// Cooperative stop of a build running on a scheduler task.
void interruptionPoint()
{
    if (ZvmTask::CancelRequestedHere())
        throw std::runtime_error("Thread cancelled");
}

const int kExcluded = 1;

} // namespace

class ZvmPolyhedronROI::Impl {
public:
    Polyhedron mPolyhedron;
    std::map<Point, int> mPointIndex;
    std::set<Point> mMergedPoints;
    std::vector<std::unique_ptr<Objects::OctreeNodeAddress>> mNodeAddresses;
    std::vector<ZvmPolyhedronROI::ReversedFace> mReversedFaces;

    void CollectUnmergedVertices(std::set<Point>& points, ZvmSimpleMesh* mesh) const
    {
        RegionDetail::VertexRead vertices(mesh->VertexBuffer());
        RegionDetail::IndexRead indices(mesh->IndexBuffer());
        if (!vertices.Locked() || !indices.Locked())
            return;
        for (std::uint32_t i = 0; i < indices.count; ++i) {
            const std::uint32_t index = indices[i];
            if (index >= vertices.count)
                continue;
            const float* p = vertices.At(index);
            const Point point(p[0], p[1], p[2]);
            if (!mMergedPoints.count(point))
                points.insert(point);
        }
    }
};

namespace {

class PolyhedronROIBuilder : public CGAL::Modifier_base<HDS> {
public:
    PolyhedronROIBuilder(ZvmSimpleMesh* mesh, const Objects::OctreeNodeAddress* address, std::map<Point, int>* pointIndex,
                         std::set<Point>* merged, bool hidden, std::vector<ZvmPolyhedronROI::ReversedFace>* reversed)
        : mMesh(mesh), mAddress(address), mPointIndex(pointIndex), mMergedPoints(merged), mNodeHidden(hidden),
          mReversed(reversed)
    {
    }

    void operator()(HDS& hds) override
    {
        if (!mMesh || !mMesh->VertexBuffer() || !mMesh->IndexBuffer() || mMesh->PrimitiveCount() == 0)
            return;
        CGAL::Polyhedron_incremental_builder_3<HDS> builder(hds, false);
        const std::uint32_t indexCount = mMesh->IndexBuffer()->IndexCount();
        builder.begin_surface(mMesh->VertexBuffer()->VertexCount(), indexCount / 3, 0,
                              CGAL::Polyhedron_incremental_builder_3<HDS>::ABSOLUTE_INDEXING);
        std::vector<int> table;
        AddVertices(builder, int(hds.size_of_vertices()), table);
        AddFaces(builder, table);
        builder.end_surface();
    }

private:
    void AddVertices(CGAL::Polyhedron_incremental_builder_3<HDS>& builder, int base, std::vector<int>& table)
    {
        RegionDetail::VertexRead read(mMesh->VertexBuffer());
        if (!read.Locked())
            return;
        table.assign(read.count, -1);
        int merged = 0;
        for (std::uint32_t i = 0; i < read.count; ++i) {
            interruptionPoint();
            const float* p = read.At(i);
            const Point point(p[0], p[1], p[2]);
            auto found = mPointIndex->find(point);
            if (found == mPointIndex->end()) {
                const int index = base + int(i) - merged;
                table[i] = index;
                mPointIndex->emplace(point, index);
                auto v = builder.add_vertex(point);
                v->address = mAddress;
                v->index = std::int32_t(i);
            } else {
                table[i] = found->second;
                if (found->second < base)
                    mMergedPoints->insert(point);
                ++merged;
            }
        }
    }

    void AddFaces(CGAL::Polyhedron_incremental_builder_3<HDS>& builder, const std::vector<int>& table)
    {
        RegionDetail::IndexRead indices(mMesh->IndexBuffer());
        if (!indices.Locked())
            return;
        for (std::uint32_t k = 0; 3 * k + 2 < indices.count; ++k) {
            interruptionPoint();
            std::size_t c[3];
            bool usable = true;
            for (int j = 0; j < 3; ++j) {
                const std::uint32_t index = indices[3 * k + j];
                usable = usable && index < table.size() && table[index] >= 0;
                if (usable)
                    c[j] = std::size_t(table[index]);
            }
            if (!usable || c[0] == c[1] || c[1] == c[2] || c[0] == c[2])
                continue;
            if (!builder.test_facet(c, c + 3)) {
                const std::size_t turned[3] = {c[0], c[2], c[1]};
                if (mReversed && !mNodeHidden && RegionDetail::FaceVisible(mMesh, k) &&
                    builder.test_facet(turned, turned + 3)) {
                    ZvmPolyhedronROI::ReversedFace reversed;
                    reversed.face = Objects::OctreeCellFaceIndex(*mAddress, k);
                    for (std::size_t corner : c) {
                        const Point& p = builder.vertex(corner)->point();
                        reversed.corners.push_back(
                            Objects::Vector3<float>(float(p.x()), float(p.y()), float(p.z())));
                    }
                    mReversed->push_back(reversed);
                }
                continue;
            }
            auto h = builder.add_facet(c, c + 3);
            if (builder.error())
                return;
            auto f = h->facet();
            f->address = mAddress;
            f->index = std::int32_t(k);
            if (mNodeHidden || !RegionDetail::FaceVisible(mMesh, k))
                ReMesh::SetTag(f, kExcluded);
        }
    }

    ZvmSimpleMesh* mMesh;
    const Objects::OctreeNodeAddress* mAddress;
    std::map<Point, int>* mPointIndex;
    std::set<Point>* mMergedPoints;
    bool mNodeHidden;
    std::vector<ZvmPolyhedronROI::ReversedFace>* mReversed;
};

// Removes, in list order, every vertex without an incident half-edge.
class UnconnectedVertexRemover : public CGAL::Modifier_base<HDS> {
public:
    void operator()(HDS& hds) override
    {
        for (auto v = hds.vertices_begin(); v != hds.vertices_end();) {
            auto next = std::next(v);
            if (v->halfedge() == HDS::Halfedge_handle())
                hds.vertices_erase(v);
            v = next;
        }
    }
};

} // namespace

ZvmPolyhedronROI::ZvmPolyhedronROI(IScene* scene) : AZvmROI(scene), mImpl(new Impl) {}

ZvmPolyhedronROI::~ZvmPolyhedronROI() = default;

bool ZvmPolyhedronROI::AddNode(NodePtr node, bool, bool referenceOnly)
{
    auto* cell = dynamic_cast<ZvmSubRenderNode*>(node.get());
    if (!cell || !mImpl)
        return false;
    if (Contains(node))
        return true;
    if (referenceOnly) {
        mRefNodes.insert(node);
        return true;
    }
    ZvmSimpleMesh* mesh = Utils::GetSimpleMesh(cell, 15);
    if (!mesh)
        return false;
    {
        RegionDetail::VertexRead read(mesh->VertexBuffer());
        if (!read.Locked() || !read.PositionsFinite())
            return false;
    }
    mRefNodes.insert(node);
    mNodeOffsets.push_back({std::uint32_t(mImpl->mPolyhedron.size_of_facets()), cell});
    mImpl->mNodeAddresses.emplace_back(new Objects::OctreeNodeAddress(cell->CellAddress(), cell->Identifier()));
    auto* scene = dynamic_cast<ZvmScene*>(mScene);
    if (!scene || !scene->FindCell(cell->CellAddress()))
        return false;
    PolyhedronROIBuilder builder(mesh, mImpl->mNodeAddresses.back().get(), &mImpl->mPointIndex, &mImpl->mMergedPoints,
                                 cell->IsHidden(), &mImpl->mReversedFaces);
    mImpl->mPolyhedron.delegate(builder);
    mDirty = true;
    return true;
}

void ZvmPolyhedronROI::DetectBorders(const std::vector<CellPtr>& nodes)
{
    std::set<Point> points;
    for (const CellPtr& node : nodes) {
        interruptionPoint();
        if (!node || Contains(NodePtr(node.get())))
            continue;
        ZvmSimpleMesh* mesh = Utils::GetSimpleMesh(node.get(), 15);
        if (mesh && mesh->IndexBuffer() && mesh->VertexBuffer())
            mImpl->CollectUnmergedVertices(points, mesh);
    }
    Polyhedron& p = mImpl->mPolyhedron;
    p.normalize_border();
    if (points.empty())
        return;
    for (auto h = p.border_halfedges_begin(); h != p.halfedges_end(); ++h) {
        interruptionPoint();
        if (!points.count(h->vertex()->point()))
            continue;
        auto around = h->vertex()->vertex_begin();
        const auto start = around;
        do {
            auto face = around->is_border() ? around->opposite()->facet() : around->facet();
            if (face != Polyhedron::Facet_handle())
                ReMesh::SetTag(face, kExcluded);
        } while (++around != start);
    }
}

int ZvmPolyhedronROI::RemoveUnconnectedVertices()
{
    const std::size_t before = mImpl->mPolyhedron.size_of_vertices();
    UnconnectedVertexRemover remover;
    mImpl->mPolyhedron.delegate(remover);
    return int(before - mImpl->mPolyhedron.size_of_vertices());
}

void* ZvmPolyhedronROI::GetMesh() const { return &mImpl->mPolyhedron; }

const std::vector<ZvmPolyhedronROI::ReversedFace>& ZvmPolyhedronROI::ReversedFaces() const
{
    return mImpl->mReversedFaces;
}

Objects::OctreeCellFaceIndexList ZvmPolyhedronROI::FindFaces(int mask) const
{
    Objects::OctreeCellFaceIndexList out;
    Polyhedron& p = mImpl->mPolyhedron;
    for (auto h = p.halfedges_begin(); h != p.halfedges_end(); ++h) {
        if (h->is_border())
            continue;
        auto f = h->facet();
        if ((ReMesh::GetTag(f) & mask) && f->address)
            out.push_back(Objects::OctreeCellFaceIndex(*f->address, unsigned(f->index)));
    }
    return out;
}

bool ZvmPolyhedronROI::Save(const char* path) const
{
    ReMesh::PolyhedronDumpOptions dump; // text, single precision, no face flags
    dump.faceColours = true;
    return path && ReMesh::savePolyhedron(mImpl->mPolyhedron, path, dump);
}

std::size_t ZvmPolyhedronROI::VertexCount() const { return mImpl->mPolyhedron.size_of_vertices(); }
std::size_t ZvmPolyhedronROI::FaceCount() const { return mImpl->mPolyhedron.size_of_facets(); }
std::size_t ZvmPolyhedronROI::MergedPointCount() const { return mImpl->mMergedPoints.size(); }

} // namespace Graphics
} // namespace Zenthor
