#include "platform/torvel/SurfaceCrossings.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Distance_3/Point_3_Triangle_3.h>
#include <CGAL/Distance_3/Segment_3_Segment_3.h>
#include <CGAL/Distance_3/Triangle_3_Triangle_3.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qlx {

namespace {

typedef CGAL::Exact_predicates_inexact_constructions_kernel Kernel;
typedef Kernel::Point_3 Point;

struct Box {
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};

    void Add(const Wm4::Vector3f& p)
    {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    void Add(const Box& b)
    {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], b.lo[k]);
            hi[k] = std::max(hi[k], b.hi[k]);
        }
    }
    bool Meets(const Box& b) const
    {
        return lo[0] <= b.hi[0] && hi[0] >= b.lo[0] && lo[1] <= b.hi[1] && hi[1] >= b.lo[1] && lo[2] <= b.hi[2] &&
               hi[2] >= b.lo[2];
    }
    float Extent() const { return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}); }
};

// The listed vertices between their starts (share 0) and where the mesh has them now (share 1).
class Move {
public:
    Move(const VFTriangleMesh& mesh, const std::vector<CrossingGuard::Start>& starts) : mMesh(mesh)
    {
        for (const CrossingGuard::Start& s : starts)
            if (mesh.IsVertex(s.first) && mIndex.emplace(s.first, unsigned(mFrom.size())).second) {
                mVertices.push_back(s.first);
                mFrom.push_back(s.second);
                mTo.push_back(mesh.GetVertex(s.first));
            }
    }
    bool Empty() const { return mVertices.empty(); }
    const std::vector<IMesh::VertexID>& Vertices() const { return mVertices; }
    // The float place a vertex takes at the share f of the move (what the mesh will store).
    Wm4::Vector3f At(IMesh::VertexID v, float f) const
    {
        const auto found = mIndex.find(v);
        if (found == mIndex.end())
            return mMesh.GetVertex(v);
        const unsigned k = found->second;
        if (f <= 0)
            return mFrom[k];
        if (f >= 1)
            return mTo[k];
        return mFrom[k] + (mTo[k] - mFrom[k]) * f;
    }

private:
    const VFTriangleMesh& mMesh;
    std::unordered_map<IMesh::VertexID, unsigned> mIndex;
    std::vector<IMesh::VertexID> mVertices;
    std::vector<Wm4::Vector3f> mFrom, mTo;
};

// A triangle's corners (ids and exact points) at a share of the move.
struct Corners {
    IMesh::VertexID id[3];
    Point p[3];
    Box box;
};

Corners cornersAt(const VFTriangleMesh& mesh, const Move& move, IMesh::TriangleID t, float f)
{
    Corners c;
    mesh.GetTriangle(t, c.id);
    for (int k = 0; k < 3; ++k) {
        const Wm4::Vector3f w = move.At(c.id[k], f);
        c.p[k] = Point(w.X(), w.Y(), w.Z());
        c.box.Add(w);
    }
    return c;
}

bool degenerate(const Corners& c)
{
    return CGAL::collinear(c.p[0], c.p[1], c.p[2]);
}

// How many corners two triangles share, and where each is in a (ia) and in b (ib).
int sharedCorners(const Corners& a, const Corners& b, int ia[3], int ib[3])
{
    int shared = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a.id[i] == b.id[j] && shared < 3) {
                ia[shared] = i;
                ib[shared] = j;
                ++shared;
            }
    return shared;
}

// Whether two non-degenerate triangles meet other than along the corners or edge they share.
bool meet(const Corners& a, const Corners& b)
{
    int ia[3] = {0, 0, 0}, ib[3] = {0, 0, 0};
    const int shared = sharedCorners(a, b, ia, ib);
    if (shared >= 3)
        return false;
    if (shared == 2) {
        // Across a shared edge only a fold flat onto the other triangle meets it.
        const Point &p = a.p[ia[0]], &q = a.p[ia[1]], &r = a.p[3 - ia[0] - ia[1]], &s = b.p[3 - ib[0] - ib[1]];
        return CGAL::coplanar(p, q, r, s) && CGAL::coplanar_orientation(p, q, r, s) == CGAL::POSITIVE;
    }
    const Kernel::Triangle_3 ta(a.p[0], a.p[1], a.p[2]), tb(b.p[0], b.p[1], b.p[2]);
    if (shared == 1) {
        // Around a shared corner: an opposite edge reaching into the other triangle.
        const Kernel::Segment_3 sa(a.p[(ia[0] + 1) % 3], a.p[(ia[0] + 2) % 3]);
        const Kernel::Segment_3 sb(b.p[(ib[0] + 1) % 3], b.p[(ib[0] + 2) % 3]);
        return CGAL::do_intersect(ta, sb) || CGAL::do_intersect(tb, sa);
    }
    return CGAL::do_intersect(ta, tb);
}

// Whether a segment comes within the squared distance gap2 of a triangle (or crosses it).
bool segmentNear(const Kernel::Segment_3& s, const Kernel::Triangle_3& t, double gap2)
{
    if (CGAL::do_intersect(t, s))
        return true;
    if (CGAL::squared_distance(s.source(), t) < gap2 || CGAL::squared_distance(s.target(), t) < gap2)
        return true;
    for (int k = 0; k < 3; ++k)
        if (CGAL::squared_distance(s, Kernel::Segment_3(t.vertex(k), t.vertex(k + 1))) < gap2)
            return true;
    return false;
}

// As meet, and also where they come closer than the gap (squared): rounding of the places, as
// a file written with fewer digits does, could make them cross.
bool near(const Corners& a, const Corners& b, double gap2)
{
    if (meet(a, b))
        return true;
    if (!(gap2 > 0))
        return false;
    int ia[3] = {0, 0, 0}, ib[3] = {0, 0, 0};
    const int shared = sharedCorners(a, b, ia, ib);
    if (shared >= 3)
        return false;
    const Kernel::Triangle_3 ta(a.p[0], a.p[1], a.p[2]), tb(b.p[0], b.p[1], b.p[2]);
    if (shared == 2) {
        // Folded nearly flat: the other corner close to this triangle's plane, on its side.
        const Point &p = a.p[ia[0]], &q = a.p[ia[1]], &r = a.p[3 - ia[0] - ia[1]], &s = b.p[3 - ib[0] - ib[1]];
        const Kernel::Vector_3 n = CGAL::cross_product(q - p, r - p);
        const double length2 = n.squared_length(), height = (s - p) * n;
        if (!(length2 > 0) || height * height >= gap2 * length2)
            return false;
        return (CGAL::cross_product(q - p, s - p) * n) > 0;
    }
    if (shared == 1) {
        const Kernel::Segment_3 sa(a.p[(ia[0] + 1) % 3], a.p[(ia[0] + 2) % 3]);
        const Kernel::Segment_3 sb(b.p[(ib[0] + 1) % 3], b.p[(ib[0] + 2) % 3]);
        return segmentNear(sb, ta, gap2) || segmentNear(sa, tb, gap2);
    }
    return CGAL::squared_distance(ta, tb) < gap2;
}

} // namespace

float CrossingGuard::LimitMove(VFTriangleMesh& mesh, const TriangleOctree& index, const std::vector<Start>& starts,
                               float gap, int halvings)
{
    const Move move(mesh, starts);
    if (move.Empty())
        return 1.0f;

    // The triangles that move, and every triangle near where they pass.
    std::vector<IMesh::TriangleID> changed, ring;
    for (IMesh::VertexID v : move.Vertices()) {
        mesh.TriangleOneRing(v, ring);
        changed.insert(changed.end(), ring.begin(), ring.end());
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    Box all;
    std::unordered_map<IMesh::TriangleID, Box> swept;
    float size = 0;
    for (IMesh::TriangleID t : changed) {
        Box b = cornersAt(mesh, move, t, 0).box;
        b.Add(cornersAt(mesh, move, t, 1).box);
        all.Add(b);
        size += b.Extent();
        swept.emplace(t, b);
    }
    if (changed.empty())
        return 1.0f;
    const float reach = std::isfinite(gap) && gap > 0 ? gap : 0.0f;
    std::vector<IMesh::TriangleID> nearby;
    index.FindTrianglesInBox(Wm4::Vector3f(all.lo[0] - reach, all.lo[1] - reach, all.lo[2] - reach),
                             Wm4::Vector3f(all.hi[0] + reach, all.hi[1] + reach, all.hi[2] + reach), nearby);
    std::vector<IMesh::TriangleID> candidates;
    std::set_union(changed.begin(), changed.end(), nearby.begin(), nearby.end(), std::back_inserter(candidates));
    std::vector<Box> boxes(candidates.size());
    std::vector<char> moving(candidates.size(), 0);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!mesh.IsTriangle(candidates[i]))
            continue;
        const auto found = swept.find(candidates[i]);
        moving[i] = found != swept.end();
        boxes[i] = moving[i] ? found->second : cornersAt(mesh, move, candidates[i], 0).box;
    }

    // The pairs whose boxes over the whole move meet, found through a grid of about the moving
    // triangles' size; the boxes grow by a hair so that rounding of a share stays inside.
    const int kMaxCells = 64;
    int cells[3];
    float cell[3];
    const float pad = (std::isfinite(gap) && gap > 0 ? gap : 0.0f) + 1e-5f * std::max(size / float(changed.size()), all.Extent() * 1e-3f);
    const double gap2 = std::isfinite(gap) && gap > 0 ? double(gap) * double(gap) : 0.0;
    for (int k = 0; k < 3; ++k) {
        all.lo[k] -= pad;
        all.hi[k] += pad;
        const float extent = all.hi[k] - all.lo[k];
        const float step = std::max(size / float(changed.size()), extent / float(kMaxCells));
        cells[k] = std::max(1, std::min(kMaxCells, int(std::ceil(extent / step))));
        cell[k] = extent / float(cells[k]);
    }
    const auto range = [&](const Box& b, int lo[3], int hi[3]) {
        for (int k = 0; k < 3; ++k) {
            const auto clamp = [&](float x) {
                const int c = cell[k] > 0 ? int(std::floor((x - all.lo[k]) / cell[k])) : 0;
                return std::max(0, std::min(cells[k] - 1, c));
            };
            lo[k] = clamp(b.lo[k] - pad);
            hi[k] = clamp(b.hi[k] + pad);
        }
    };
    std::vector<std::vector<unsigned>> grid(std::size_t(cells[0]) * cells[1] * cells[2]);
    const auto slot = [&](int x, int y, int z) { return (std::size_t(z) * cells[1] + y) * cells[0] + x; };
    for (unsigned i = 0; i < candidates.size(); ++i) {
        int lo[3], hi[3];
        range(boxes[i], lo, hi);
        for (int z = lo[2]; z <= hi[2]; ++z)
            for (int y = lo[1]; y <= hi[1]; ++y)
                for (int x = lo[0]; x <= hi[0]; ++x)
                    grid[slot(x, y, z)].push_back(i);
    }
    std::vector<std::pair<unsigned, unsigned>> pairs;
    std::vector<unsigned> seen(candidates.size(), 0);
    for (unsigned i = 0; i < candidates.size(); ++i) {
        if (!moving[i])
            continue;
        Box grown = boxes[i];
        for (int k = 0; k < 3; ++k) {
            grown.lo[k] -= pad;
            grown.hi[k] += pad;
        }
        int lo[3], hi[3];
        range(grown, lo, hi);
        for (int z = lo[2]; z <= hi[2]; ++z)
            for (int y = lo[1]; y <= hi[1]; ++y)
                for (int x = lo[0]; x <= hi[0]; ++x)
                    for (unsigned j : grid[slot(x, y, z)]) {
                        if (j == i || (moving[j] && j < i) || seen[j] == i + 1)
                            continue;
                        seen[j] = i + 1;
                        if (grown.Meets(boxes[j]) && mesh.IsTriangle(candidates[j]))
                            pairs.emplace_back(i, j);
                    }
    }

    // At the start: which moving triangles were degenerate and which pairs met (found when asked).
    std::vector<signed char> flatBefore(candidates.size(), -1), metBefore(pairs.size(), -1);
    const auto wasFlat = [&](unsigned i) {
        if (flatBefore[i] < 0)
            flatBefore[i] = degenerate(cornersAt(mesh, move, candidates[i], 0)) ? 1 : 0;
        return flatBefore[i] == 1;
    };
    const auto clean = [&](float f) {
        std::vector<Corners> at(candidates.size());
        std::vector<char> known(candidates.size(), 0), flat(candidates.size(), 0);
        const auto corners = [&](unsigned i) -> const Corners& {
            if (!known[i]) {
                at[i] = cornersAt(mesh, move, candidates[i], f);
                flat[i] = degenerate(at[i]);
                known[i] = 1;
            }
            return at[i];
        };
        for (unsigned i = 0; i < candidates.size(); ++i)
            if (moving[i] && mesh.IsTriangle(candidates[i])) {
                corners(i);
                if (flat[i] && !wasFlat(i))
                    return false;
            }
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            const unsigned i = pairs[p].first, j = pairs[p].second;
            const Corners &a = corners(i), &b = corners(j);
            Box grown = a.box;
            for (int k = 0; k < 3; ++k) {
                grown.lo[k] -= pad;
                grown.hi[k] += pad;
            }
            if (flat[i] || flat[j] || !grown.Meets(b.box) || !near(a, b, gap2))
                continue;
            if (metBefore[p] < 0) {
                const Corners a0 = cornersAt(mesh, move, candidates[i], 0), b0 = cornersAt(mesh, move, candidates[j], 0);
                metBefore[p] = wasFlat(i) || wasFlat(j) || near(a0, b0, gap2) ? 1 : 0;
            }
            if (metBefore[p] == 0)
                return false;
        }
        return true;
    };

    float share = 0;
    for (int k = 0; k <= halvings; ++k) {
        const float f = std::ldexp(1.0f, -k);
        if (clean(f)) {
            share = f;
            break;
        }
    }
    for (IMesh::VertexID v : move.Vertices())
        mesh.SetVertex(v, move.At(v, share));
    return share;
}

} // namespace qlx
