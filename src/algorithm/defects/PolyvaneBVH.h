// Bounding-volume hierarchy over face boxes, used to hand each face only the boxes of nearby leaves.
#pragma once

#include "algorithm/defects/DefectPolyhedron.h"

#include <CGAL/Box_intersection_d/Box_with_handle_d.h>

#include <vector>

namespace ReMesh {

typedef CGAL::Box_intersection_d::Box_with_handle_d<double, 3, Facet_handle> Box;

// Box of the face's three corners.
Box MakeFaceBox(Facet_handle f);

struct InternalBoxType {
    float bounds[6];
    Box box;
};

enum SplitPlaneAxis { SplitX = 0, SplitY = 1, SplitZ = 2 };

struct BVH_Node {
    BVH_Node();
    float minimum[3];
    float maximum[3];
    BVH_Node* left = nullptr;
    BVH_Node* right = nullptr;
    std::vector<InternalBoxType> boxes;
    SplitPlaneAxis axis = SplitX;
    bool leaf = false;
    // Range of the build array the node covers while the tree is built.
    std::size_t first = 0;
    std::size_t count = 0;
};

class PolyvaneBVH {
public:
    PolyvaneBVH() = default;
    PolyvaneBVH(const PolyvaneBVH&) = delete;
    PolyvaneBVH& operator=(const PolyvaneBVH&) = delete;
    ~PolyvaneBVH();

    void BuildBVH(std::vector<Box>& boxes);
    void BuildBVHRecursion(BVH_Node* node, SplitPlaneAxis axis);
    void AddFaceAndGrowAABB(BVH_Node* node, const InternalBoxType& box);
    // Every box of every leaf whose bounds overlap the query (closed intervals), leaf by leaf.
    std::vector<Box> GetNeighbourBoxes(const Box& query) const;
    // As GetNeighbourBoxes, calling visit(box) instead of collecting.
    template <class Visitor>
    void VisitNeighbourBoxes(const Box& query, Visitor&& visit) const;
    void RecursiveFree(BVH_Node* node);

    BVH_Node* Root() const { return m_root; }
    void Release();

    BVH_Node* m_root = nullptr;
    unsigned m_leafSize = 25;

private:
    void GrowBounds(BVH_Node* node);
    std::vector<InternalBoxType> m_build;
};

template <class Visitor>
void PolyvaneBVH::VisitNeighbourBoxes(const Box& query, Visitor&& visit) const
{
    float q[6];
    for (int d = 0; d < 3; ++d) {
        q[d] = static_cast<float>(query.min_coord(d));
        q[d + 3] = static_cast<float>(query.max_coord(d));
    }
    BVH_Node* stack[128];
    int top = 0;
    stack[top++] = m_root;
    while (top > 0) {
        const BVH_Node* node = stack[--top];
        if (!node) {
            continue;
        }
        bool overlap = true;
        for (int d = 0; d < 3 && overlap; ++d) {
            overlap = std::max(node->minimum[d], q[d]) <= std::min(node->maximum[d], q[d + 3]);
        }
        if (!overlap) {
            continue;
        }
        if (node->leaf) {
            for (const InternalBoxType& b : node->boxes) {
                visit(b);
            }
        } else if (top + 2 <= 128) {
            stack[top++] = node->left;
            stack[top++] = node->right;
        }
    }
}

} // namespace ReMesh
