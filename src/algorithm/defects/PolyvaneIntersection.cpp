#include "algorithm/defects/Polyvane.h"
#include "algorithm/defects/PolyvaneBVH.h"
#include "algorithm/defects/ReMeshVerbose.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/intersections.h>

#include <tbb/parallel_for.h>
#include <tbb/parallel_for_each.h>
#include <tbb/parallel_invoke.h>

#include <algorithm>
#include <iostream>
#include <limits>

namespace ReMesh {

std::atomic<int> PolyvaneIntersection::m_nInterFlag{8};
std::atomic<int> PolyvaneIntersection::m_nCountInt{0};

Box MakeFaceBox(Facet_handle f)
{
    Halfedge_handle h = f->halfedge();
    const Kernel::Point_3& a = h->vertex()->point();
    const Kernel::Point_3& b = h->next()->vertex()->point();
    const Kernel::Point_3& c = h->next()->next()->vertex()->point();
    double lo[3], hi[3];
    for (int d = 0; d < 3; ++d) {
        lo[d] = std::min({a[d], b[d], c[d]});
        hi[d] = std::max({a[d], b[d], c[d]});
    }
    return Box(lo, hi, f);
}

BVH_Node::BVH_Node()
{
    for (int d = 0; d < 3; ++d) {
        minimum[d] = std::numeric_limits<float>::max();
        maximum[d] = -std::numeric_limits<float>::max();
    }
}

PolyvaneBVH::~PolyvaneBVH()
{
    Release();
}

void PolyvaneBVH::Release()
{
    RecursiveFree(m_root);
    m_root = nullptr;
}

void PolyvaneBVH::AddFaceAndGrowAABB(BVH_Node* node, const InternalBoxType& box)
{
    for (int d = 0; d < 3; ++d) {
        node->minimum[d] = std::min(node->minimum[d], box.bounds[d]);
        node->maximum[d] = std::max(node->maximum[d], box.bounds[d + 3]);
    }
    node->boxes.push_back(box);
}

void PolyvaneBVH::BuildBVH(std::vector<Box>& boxes)
{
    Release();
    if (boxes.empty()) {
        return;
    }
    // The boxes are partitioned in place in one array; each node covers a range of it while the
    // tree is built, and leaves take their boxes out of it at the end.
    m_build.resize(boxes.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, boxes.size(), 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            InternalBoxType& internal = m_build[i];
            internal.box = boxes[i];
            for (int d = 0; d < 3; ++d) {
                internal.bounds[d] = static_cast<float>(boxes[i].min_coord(d));
                internal.bounds[d + 3] = static_cast<float>(boxes[i].max_coord(d));
            }
        }
    });
    m_root = new BVH_Node();
    m_root->first = 0;
    m_root->count = boxes.size();
    GrowBounds(m_root);
    BuildBVHRecursion(m_root, SplitZ);
    std::vector<InternalBoxType>().swap(m_build);
}

void PolyvaneBVH::GrowBounds(BVH_Node* node)
{
    for (std::size_t i = node->first; i < node->first + node->count; ++i) {
        const InternalBoxType& box = m_build[i];
        for (int d = 0; d < 3; ++d) {
            node->minimum[d] = std::min(node->minimum[d], box.bounds[d]);
            node->maximum[d] = std::max(node->maximum[d], box.bounds[d + 3]);
        }
    }
}

void PolyvaneBVH::BuildBVHRecursion(BVH_Node* node, SplitPlaneAxis axis)
{
    const std::size_t n = node->count;
    if (n <= m_leafSize) {
        node->leaf = true;
        const auto begin = m_build.begin() + static_cast<std::ptrdiff_t>(node->first);
        node->boxes.assign(begin, begin + static_cast<std::ptrdiff_t>(n));
        return;
    }
    node->axis = static_cast<SplitPlaneAxis>((static_cast<int>(axis) + 1) % 3);
    const int d = node->axis;
    const std::size_t half = n / 2;
    // Only the split matters (largest minima to the left), not the order inside each half.
    const auto begin = m_build.begin() + static_cast<std::ptrdiff_t>(node->first);
    std::nth_element(begin, begin + static_cast<std::ptrdiff_t>(half), begin + static_cast<std::ptrdiff_t>(n),
                     [d](const InternalBoxType& a, const InternalBoxType& b) { return a.bounds[d] > b.bounds[d]; });
    node->left = new BVH_Node();
    node->right = new BVH_Node();
    node->left->first = node->first;
    node->left->count = half;
    node->right->first = node->first + half;
    node->right->count = n - half;
    tbb::parallel_invoke([&] { GrowBounds(node->left); BuildBVHRecursion(node->left, node->axis); },
                         [&] { GrowBounds(node->right); BuildBVHRecursion(node->right, node->axis); });
}

std::vector<Box> PolyvaneBVH::GetNeighbourBoxes(const Box& query) const
{
    std::vector<Box> result;
    VisitNeighbourBoxes(query, [&](const InternalBoxType& b) { result.push_back(b.box); });
    return result;
}

void PolyvaneBVH::RecursiveFree(BVH_Node* node)
{
    if (!node) {
        return;
    }
    if (!node->leaf) {
        tbb::parallel_invoke([&] { RecursiveFree(node->left); }, [&] { RecursiveFree(node->right); });
    }
    delete node;
}

namespace {

typedef CGAL::Exact_predicates_inexact_constructions_kernel ExactKernel;

bool SharesCorner(Facet_handle f, Facet_handle g)
{
    Halfedge_handle hf = f->halfedge();
    for (int i = 0; i < 3; ++i, hf = hf->next()) {
        Halfedge_handle hg = g->halfedge();
        for (int j = 0; j < 3; ++j, hg = hg->next()) {
            if (hf->vertex() == hg->vertex()) {
                return true;
            }
        }
    }
    return false;
}

bool MakeTriangle(Facet_handle f, ExactKernel::Triangle_3& out)
{
    Halfedge_handle h = f->halfedge();
    const Kernel::Point_3& a = h->vertex()->point();
    const Kernel::Point_3& b = h->next()->vertex()->point();
    const Kernel::Point_3& c = h->next()->next()->vertex()->point();
    const Kernel::Vector_3 n = CGAL::cross_product(b - a, c - a);
    if (n.x() == 0.0 && n.y() == 0.0 && n.z() == 0.0) {
        return false;
    }
    out = ExactKernel::Triangle_3(ExactKernel::Point_3(a.x(), a.y(), a.z()), ExactKernel::Point_3(b.x(), b.y(), b.z()),
                                  ExactKernel::Point_3(c.x(), c.y(), c.z()));
    return true;
}

bool BoxesOverlap(const Box& a, const Box& b)
{
    for (int d = 0; d < 3; ++d) {
        if (a.min_coord(d) > b.max_coord(d) || b.min_coord(d) > a.max_coord(d)) {
            return false;
        }
    }
    return true;
}

} // namespace

void PolyvaneIntersection::TestPair(Facet_handle f, Facet_handle g)
{
    if (f == g || SharesCorner(f, g)) {
        return;
    }
    ExactKernel::Triangle_3 tf, tg;
    if (!MakeTriangle(f, tf) || !MakeTriangle(g, tg)) {
        return;
    }
    if (CGAL::do_intersect(tf, tg)) {
        const int mark = m_nInterFlag.load();
        SetMarkAtomic(f, mark);
        SetMarkAtomic(g, mark);
        m_nCountInt.fetch_add(1);
    }
}

unsigned PolyvaneIntersection::ParallelDetectSelfIntersection(int mark, std::vector<DefectZone>& zones)
{
    ClearAllMarks(m_polyhedron);
    m_nInterFlag = mark;
    std::vector<Box> boxes;
    boxes.reserve(m_polyhedron.size_of_facets());
    for (auto f = m_polyhedron.facets_begin(); f != m_polyhedron.facets_end(); ++f) {
        boxes.push_back(MakeFaceBox(f));
    }
    {
        PolyvaneBVH bvh;
        bvh.BuildBVH(boxes);
        if (!boxes.empty()) {
            // Each query tests its face against the overlapping boxes of nearby leaves; the
            // pair is tested from the side with the lower identity only, so once per detection.
            tbb::parallel_for_each(boxes.begin(), boxes.end(), [&](const Box& query) {
                const Facet_handle f = query.handle();
                bvh.VisitNeighbourBoxes(query, [&](const InternalBoxType& other) {
                    const Facet_handle g = other.box.handle();
                    if (&*f < &*g && BoxesOverlap(query, other.box)) {
                        TestPair(f, g);
                    }
                });
            });
        }
    }
    std::vector<Box>().swap(boxes);
    std::cout << "Box intersection :: " << m_nCountInt.load() << std::endl;
    Verbose("  Filtering & ReGrouping Zones .....................");
    GetConnexZones(m_nInterFlag, zones, 1);
    return static_cast<unsigned>(zones.size());
}

} // namespace ReMesh
