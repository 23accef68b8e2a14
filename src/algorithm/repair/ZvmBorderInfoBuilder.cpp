#include "algorithm/repair/ZvmBorderInfoBuilder.h"

#include "algorithm/repair/ZvmPointTable.h"
#include "objects/Vector.h"

#include <atomic>

namespace Zenthor
{
namespace Algorithm
{

void LogBorderInfoCounts(int local, int global);

class ZvmBorderInfoBuilder::Imp
{
public:
    Imp(const Objects::Box<double>& bounds, Objects::ZvmBorderInfo* table)
        : mTable(table), mPoints(corner(bounds, true), corner(bounds, false), 10, 10, 10)
    {
    }

    void ProcessNode(const HalfEdgeMesh* mesh, const Quarvel::Dorimund::Common::ZVUUID& node)
    {
        if (!mesh)
            return;
        const int nodeIndex = mNodeCounter.fetch_add(1);
        const bool hasStatus = mesh->has_vertex_status();
        for (auto v : mesh->vertices())
        {
            if (hasStatus && mesh->status(v).deleted())
                continue;
            const auto h = mesh->halfedge_handle(v);
            if (h.is_valid() && !mesh->is_boundary(h))
                continue; // interior vertex
            const auto& p = mesh->point(v);
            const Objects::Vector3<float> key(p[0], p[1], p[2]);
            const Objects::ZvmNodeVertex nodeVertex(node, v.idx());
            mPoints.update(key, p[0], p[1], p[2], [&](_Node& entry) {
                entry.vertices.insert(nodeVertex);
                entry.nodes.insert(nodeIndex);
            });
        }
    }

    void Update()
    {
        // On one thread: every new global vertex takes the table's one lock, and threads
        // sharing the work only wait for each other, slower than one alone.
        int local = 0, global = 0;
        const int nx = mPoints.cellCount(0), ny = mPoints.cellCount(1), nz = mPoints.cellCount(2);
        for (int i = 0; i != nx; ++i)
            for (int j = 0; j != ny; ++j)
                for (int k = 0; k != nz; ++k)
                    for (const auto& entry : mPoints.cell(i, j, k))
                    {
                        ++local;
                        if (entry.second.nodes.size() >= 2 && mTable)
                        {
                            mTable->NewGlobalVertex(entry.second.vertices);
                            ++global;
                        }
                    }
        if (mTable)
            mTable->SetInitialized(true);
        LogBorderInfoCounts(local, global);
    }

private:
    static std::array<double, 3> corner(const Objects::Box<double>& b, bool minimum)
    {
        if (minimum)
            return {b.minX(), b.minY(), b.minZ()};
        return {b.maxX(), b.maxY(), b.maxZ()};
    }

    Objects::ZvmBorderInfo* mTable;
    Topology::ZvmPointTable<Objects::Vector3<float>, _Node> mPoints;
    std::atomic<int> mNodeCounter{0};
};

ZvmBorderInfoBuilder::ZvmBorderInfoBuilder(const Objects::Box<double>& bounds, Objects::ZvmBorderInfo* table)
    : mImp(new Imp(bounds, table))
{
}

ZvmBorderInfoBuilder::~ZvmBorderInfoBuilder() { delete mImp; }

void ZvmBorderInfoBuilder::ProcessNode(const HalfEdgeMesh* mesh, const Quarvel::Dorimund::Common::ZVUUID& node)
{
    mImp->ProcessNode(mesh, node);
}

void ZvmBorderInfoBuilder::Update() { mImp->Update(); }

} // namespace Algorithm
} // namespace Zenthor
