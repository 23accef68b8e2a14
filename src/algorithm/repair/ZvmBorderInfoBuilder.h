#pragma once
// Finds the points that lie on the open borders of two or more node meshes of an octree
// model and records each as one global vertex of the model's border-information table.

#include "algorithm/repair/HalfEdgeMesh.h"
#include "common/ZVUUID.h"
#include "objects/Box.h"
#include "objects/ZvmBorderInfo.h"

#include <set>

namespace Zenthor
{
namespace Algorithm
{

// Value per point of the table: the nodes with a border vertex there and those node vertices.
struct _Node
{
    std::set<int> nodes;
    std::set<Objects::ZvmNodeVertex> vertices;
};

class ZvmBorderInfoBuilder
{
public:
    class Imp;

    // The table is not owned; it must outlive the builder.
    ZvmBorderInfoBuilder(const Objects::Box<double>& bounds, Objects::ZvmBorderInfo* table);
    ~ZvmBorderInfoBuilder();
    ZvmBorderInfoBuilder(const ZvmBorderInfoBuilder&) = delete;
    ZvmBorderInfoBuilder& operator=(const ZvmBorderInfoBuilder&) = delete;

    // Records the border vertices of one node mesh; may run concurrently. A null mesh is ignored.
    void ProcessNode(const HalfEdgeMesh* mesh, const Quarvel::Dorimund::Common::ZVUUID& node);
    // Turns every point shared by two or more nodes into a global vertex, marks the table
    // built and logs the counts. Call once, after every ProcessNode.
    void Update();

private:
    Imp* mImp;
};

} // namespace Algorithm
} // namespace Zenthor
