#include "engines/SurfaceTopology.h"
#include "engines/PointBuckets.h"
#include "engines/ViewDepth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <queue>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace LocalEngines {

namespace {

using Face = std::array<std::size_t, 3>;
using Point3 = std::array<double, 3>;

// Depths beyond which, and within which short of it, a view sees past a face or on it.
constexpr double kPastBridge = 1.1, kOnBridge = 0.98;

// Whether every corner of the mesh's faces is one of its vertices.
bool CornersInRange(const SurfaceMesh& mesh)
{
    for (const Face& f : mesh.faces)
        for (std::size_t v : f)
            if (v >= mesh.vertices.size())
                return false;
    return true;
}

struct Joined
{
    std::vector<std::size_t> parent;
    explicit Joined(std::size_t count) : parent(count) { std::iota(parent.begin(), parent.end(), std::size_t(0)); }
    std::size_t Root(std::size_t i)
    {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    }
    void Join(std::size_t a, std::size_t b)
    {
        a = Root(a);
        b = Root(b);
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    }
};

Point3 Minus(const Point3& a, const Point3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point3 Cross(const Point3& a, const Point3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Point3& a, const Point3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The area of the fan from a loop's centre to its edges.
double FanAreaOfLoop(const std::vector<Point3>& vertices, const std::vector<std::size_t>& loop)
{
    Point3 centre{0, 0, 0};
    for (std::size_t v : loop)
        for (int k = 0; k < 3; ++k)
            centre[k] += vertices[v][k] / static_cast<double>(loop.size());
    double area = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Point3 n = Cross(Minus(vertices[loop[i]], centre), Minus(vertices[loop[(i + 1) % loop.size()]], centre));
        area += std::sqrt(Dot(n, n)) / 2;
    }
    return area;
}

// The faces on an edge, in their order: the first two (most edges have no more) in place, so
// that a mesh's edges take no allocation each.
class FacesOnEdge
{
public:
    FacesOnEdge() = default;
    FacesOnEdge(const std::vector<std::size_t>& faces)
    {
        for (std::size_t f : faces)
            push_back(f);
    }
    void push_back(std::size_t face)
    {
        if (mCount < 2)
            mFirst[mCount] = face;
        else
            mMore.push_back(face);
        ++mCount;
    }
    std::size_t size() const { return mCount; }
    std::size_t operator[](std::size_t i) const { return i < 2 ? mFirst[i] : mMore[i - 2]; }

private:
    std::size_t mFirst[2] = {0, 0};
    std::size_t mCount = 0;
    std::vector<std::size_t> mMore;
};

// Each edge (its corners' places, lower first) with the faces on it, in order of the edges.
struct EdgeFaces
{
    std::pair<std::size_t, std::size_t> edge;
    FacesOnEdge faces;
};

// The highest corner of the faces (0 when there are none).
std::size_t HighestCorner(const std::vector<Face>& faces)
{
    std::size_t top = 0;
    for (const Face& f : faces)
        for (std::size_t v : f)
            top = std::max(top, v);
    return top;
}

// The shortest ways from the vertices `from`: `distance` gets each vertex's, infinite where none
// leads. `steps(u, step)` calls `step(w, length)` for each edge from u, which tells whether the
// way to w over it is the shortest yet. Stops at the first vertex settled that `stop` holds and
// gives it; SIZE_MAX when none is.
template <typename Steps, typename Stop>
std::size_t ShortestWays(std::vector<double>& distance, const std::vector<std::size_t>& from, const Steps& steps,
                         const Stop& stop)
{
    std::fill(distance.begin(), distance.end(), std::numeric_limits<double>::infinity());
    using Entry = std::pair<double, std::size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    for (std::size_t v : from) {
        distance[v] = 0;
        open.push({0.0, v});
    }
    while (!open.empty()) {
        const auto [d, u] = open.top();
        open.pop();
        if (d > distance[u])
            continue;
        if (stop(u))
            return u;
        steps(u, [&, d = d](std::size_t w, double length) {
            if (!(d + length < distance[w]))
                return false;
            distance[w] = d + length;
            open.push({distance[w], w});
            return true;
        });
    }
    return SIZE_MAX;
}

// The faces of `work` that `faces` lists, over vertices of their own numbered as they first use
// them; `touched` gets the vertices so numbered. `localOf` (SIZE_MAX for every vertex of `work`)
// is so again on return.
std::vector<Face> OverOwnVertices(const std::vector<Face>& work, const std::vector<std::size_t>& faces,
                                  std::vector<std::size_t>& localOf, std::vector<std::size_t>& touched)
{
    std::vector<Face> own;
    own.reserve(faces.size());
    touched.clear();
    for (std::size_t f : faces) {
        Face local;
        for (int k = 0; k < 3; ++k) {
            std::size_t& number = localOf[work[f][k]];
            if (number == SIZE_MAX) {
                number = touched.size();
                touched.push_back(work[f][k]);
            }
            local[k] = number;
        }
        own.push_back(local);
    }
    for (std::size_t w : touched)
        localOf[w] = SIZE_MAX;
    return own;
}

std::vector<EdgeFaces> EdgesOf(const std::vector<Face>& faces)
{
    const std::size_t top = HighestCorner(faces);
    std::vector<EdgeFaces> edges;
    auto add = [&edges](std::size_t low, std::size_t high, std::size_t face) {
        if (edges.empty() || edges.back().edge != std::make_pair(low, high))
            edges.push_back({{low, high}, {}});
        edges.back().faces.push_back(face);
    };
    // The sides bucketed by their lower corner, each bucket ordered by the upper corner and the
    // face: the order of all of them sorted, without sorting them all.
    if (top < 4 * faces.size() + 16) {
        std::vector<std::size_t> start(top + 2, 0);
        for (const Face& f : faces)
            for (int k = 0; k < 3; ++k)
                ++start[std::min(f[k], f[(k + 1) % 3]) + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        std::vector<std::pair<std::size_t, std::size_t>> sides(3 * faces.size()); // upper corner, face
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        for (std::size_t f = 0; f < faces.size(); ++f)
            for (int k = 0; k < 3; ++k) {
                const std::size_t a = faces[f][k], b = faces[f][(k + 1) % 3];
                sides[next[std::min(a, b)]++] = {std::max(a, b), f};
            }
        std::size_t count = 0;
        for (std::size_t low = 0; low <= top; ++low) {
            std::sort(sides.begin() + static_cast<std::ptrdiff_t>(start[low]), sides.begin() + static_cast<std::ptrdiff_t>(start[low + 1]));
            for (std::size_t i = start[low]; i < start[low + 1]; ++i)
                count += i == start[low] || sides[i].first != sides[i - 1].first;
        }
        edges.reserve(count);
        for (std::size_t low = 0; low <= top; ++low)
            for (std::size_t i = start[low]; i < start[low + 1]; ++i)
                add(low, sides[i].first, sides[i].second);
        return edges;
    }
    std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::size_t>> sides;
    sides.reserve(3 * faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (int k = 0; k < 3; ++k) {
            const std::size_t a = faces[f][k], b = faces[f][(k + 1) % 3];
            sides.push_back({{std::min(a, b), std::max(a, b)}, f});
        }
    std::sort(sides.begin(), sides.end());
    for (const auto& side : sides)
        add(side.first.first, side.first.second, side.second);
    return edges;
}

int CornerOf(const Face& face, std::size_t vertex)
{
    for (int k = 0; k < 3; ++k)
        if (face[k] == vertex)
            return k;
    return -1;
}

// The topology of faces over welded places (no face with a repeated corner); `pieceOf` gets
// each face's piece, `edgesOf` their edges (EdgesOf).
std::vector<PieceTopology> TopologyOfWelded(const std::vector<Face>& faces, std::vector<std::size_t>* pieceOf = nullptr,
                                            std::vector<EdgeFaces>* edgesOf = nullptr)
{
    std::vector<EdgeFaces> edges = EdgesOf(faces);
    Joined byEdge(faces.size());
    // Corners 3f + k; corners at one vertex are one vertex of the surface where their faces
    // meet over an edge of two faces.
    Joined corners(3 * faces.size());
    for (const EdgeFaces& e : edges) {
        for (std::size_t i = 1; i < e.faces.size(); ++i)
            byEdge.Join(e.faces[0], e.faces[i]);
        if (e.faces.size() == 2)
            for (std::size_t v : {e.edge.first, e.edge.second})
                corners.Join(3 * e.faces[0] + CornerOf(faces[e.faces[0]], v), 3 * e.faces[1] + CornerOf(faces[e.faces[1]], v));
    }
    // Pieces numbered in the order of their first faces.
    std::vector<std::size_t> pieceOfRoot(faces.size(), SIZE_MAX), piece(faces.size());
    std::size_t count = 0;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        std::size_t& p = pieceOfRoot[byEdge.Root(f)];
        if (p == SIZE_MAX)
            p = count++;
        piece[f] = p;
    }
    std::vector<PieceTopology> pieces(count);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        ++pieces[piece[f]].faces;
        for (int k = 0; k < 3; ++k)
            if (corners.Root(3 * f + k) == 3 * f + k)
                ++pieces[piece[f]].vertices;
    }
    // The distinct places of each piece: its faces taken together, each place marked with the
    // last piece that counted it.
    std::vector<std::size_t> start(count + 1, 0), byPiece(faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f)
        ++start[piece[f] + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    {
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        for (std::size_t f = 0; f < faces.size(); ++f)
            byPiece[next[piece[f]]++] = f;
    }
    std::vector<std::size_t> countedBy(faces.empty() ? 0 : HighestCorner(faces) + 1, SIZE_MAX);
    for (std::size_t p = 0; p < count; ++p) {
        std::size_t distinct = 0;
        for (std::size_t i = start[p]; i < start[p + 1]; ++i)
            for (std::size_t v : faces[byPiece[i]])
                if (countedBy[v] != p) {
                    countedBy[v] = p;
                    ++distinct;
                }
        pieces[p].pinched = pieces[p].vertices - distinct;
    }
    // Boundary loops: the surface's vertices joined along the edges of one face.
    Joined loops(3 * faces.size());
    std::vector<char> onBoundary(3 * faces.size(), 0);
    for (const EdgeFaces& e : edges) {
        PieceTopology& p = pieces[piece[e.faces[0]]];
        ++p.edges;
        if (e.faces.size() > 2)
            ++p.branching;
        if (e.faces.size() == 1) {
            const std::size_t f = e.faces[0];
            const std::size_t a = corners.Root(3 * f + CornerOf(faces[f], e.edge.first));
            const std::size_t b = corners.Root(3 * f + CornerOf(faces[f], e.edge.second));
            loops.Join(a, b);
            onBoundary[a] = onBoundary[b] = 1;
        }
    }
    for (std::size_t c = 0; c < onBoundary.size(); ++c)
        if (onBoundary[c] && loops.Root(c) == c)
            ++pieces[piece[c / 3]].boundaryLoops;
    for (PieceTopology& p : pieces) {
        p.euler = static_cast<long>(p.vertices) - static_cast<long>(p.edges) + static_cast<long>(p.faces);
        p.genus = (2 - p.euler - static_cast<long>(p.boundaryLoops)) / 2;
    }
    if (pieceOf)
        *pieceOf = std::move(piece);
    if (edgesOf)
        *edgesOf = std::move(edges);
    return pieces;
}

// The faces' corners joined by their places; faces out of range or without area left out.
std::vector<Face> Welded(const std::vector<Point3>& vertices, const std::vector<Face>& faces)
{
    std::map<Point3, std::size_t> placeOf;
    std::vector<std::size_t> place(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i)
        place[i] = placeOf.emplace(vertices[i], placeOf.size()).first->second;
    std::vector<Face> welded;
    for (const Face& f : faces) {
        if (f[0] >= vertices.size() || f[1] >= vertices.size() || f[2] >= vertices.size())
            continue;
        const Point3 n = Cross(Minus(vertices[f[1]], vertices[f[0]]), Minus(vertices[f[2]], vertices[f[0]]));
        const Face w{place[f[0]], place[f[1]], place[f[2]]};
        if (w[0] != w[1] && w[1] != w[2] && w[0] != w[2] && Dot(n, n) > 0)
            welded.push_back(w);
    }
    return welded;
}

// The pieces' genus in all, the lowest of them, their edges of more than two faces and their
// vertices where separate fans of faces meet (in one piece or between pieces).
struct Shape
{
    long genus = 0;
    long lowest = 0;
    std::size_t branching = 0;
    std::size_t pinched = 0;
};

// The shape of the faces of which `pieces` are the topology.
Shape ShapeOfPieces(const std::vector<PieceTopology>& pieces, const std::vector<Face>& faces)
{
    Shape shape;
    std::size_t fans = 0;
    for (const PieceTopology& p : pieces) {
        shape.genus += p.genus;
        shape.lowest = std::min(shape.lowest, p.genus);
        shape.branching += p.branching;
        fans += p.vertices;
    }
    // The distinct places of the faces.
    std::vector<char> used(HighestCorner(faces) + 1, 0);
    std::size_t places = 0;
    for (const Face& f : faces)
        for (std::size_t v : f)
            if (!used[v]) {
                used[v] = 1;
                ++places;
            }
    shape.pinched = fans - places;
    return shape;
}

// The shape of a piece alone, from its topology among others: its counts are its own.
Shape ShapeOfPiece(const PieceTopology& piece)
{
    Shape shape;
    shape.genus = piece.genus;
    shape.lowest = std::min(shape.lowest, piece.genus);
    shape.branching = piece.branching;
    shape.pinched = piece.pinched;
    return shape;
}

// The closed loops of edges left open where the faces `taken` are taken out, between them and
// the faces beside them, each as its corners in the order of those faces' own edges. Where the
// faces taken reach the mesh's border, the edges left open run on into it: they are no loop.
void OpenedLoops(const std::vector<Face>& faces, const std::vector<char>& taken, const std::vector<EdgeFaces>& edges,
                 std::vector<std::vector<std::size_t>>& loops)
{
    std::vector<std::pair<std::size_t, std::size_t>> opened; // directed as in the face kept
    for (const EdgeFaces& e : edges) {
        if (e.faces.size() != 2 || taken[e.faces[0]] == taken[e.faces[1]])
            continue;
        const Face& kept = faces[taken[e.faces[0]] ? e.faces[1] : e.faces[0]];
        const int k = CornerOf(kept, e.edge.first);
        if (kept[(k + 1) % 3] == e.edge.second)
            opened.push_back({e.edge.first, e.edge.second});
        else
            opened.push_back({e.edge.second, e.edge.first});
    }
    for (auto& loop : LoopsOfOpenedEdges(std::move(opened)))
        loops.push_back(std::move(loop));
}

// Whether `least` points within `side` of a place have a normal within 60 degrees of a normal
// (either way): the points bear a face there.
class Bearing
{
public:
    Bearing(const std::vector<OrientedPoint>& points, double side) : mSide(side)
    {
        for (const OrientedPoint& p : points)
            if (std::isfinite(p.position[0]) && std::isfinite(p.position[1]) && std::isfinite(p.position[2])) {
                mPlaces.emplace_back(p.position[0], p.position[1], p.position[2]);
                mNormals.emplace_back(p.normal[0], p.normal[1], p.normal[2]);
            }
        mGrid = std::make_unique<Buckets>(mPlaces, side);
    }
    bool Bears(const Point3& at, const Point3& normal, int least = 1) const
    {
        int facing = 0;
        const Eigen::Vector3d n(normal[0], normal[1], normal[2]);
        mGrid->Near(Eigen::Vector3d(at[0], at[1], at[2]), mSide,
                    [&](std::size_t i) { facing += std::abs(mNormals[i].dot(n)) >= 0.5; });
        return facing >= least;
    }
    // Whether the points bear the face, its centre and unit normal; false for a face without area.
    bool BearsFace(const Point3& a, const Point3& b, const Point3& c, double* area = nullptr, int least = 1) const
    {
        Point3 n = Cross(Minus(b, a), Minus(c, a));
        const double length = std::sqrt(Dot(n, n));
        if (area)
            *area = length / 2;
        if (!(length > 0))
            return false;
        n = {n[0] / length, n[1] / length, n[2] / length};
        return Bears({(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3}, n, least);
    }

private:
    double mSide;
    std::vector<Eigen::Vector3d> mPlaces, mNormals;
    std::unique_ptr<Buckets> mGrid;
};

} // namespace

std::vector<PieceTopology> MeshTopology(const std::vector<Point3>& vertices, const std::vector<Face>& faces)
{
    return TopologyOfWelded(Welded(vertices, faces));
}

namespace {

// The faces of a mesh as CutUnsupportedHandles works on them: those of its surface (`work`),
// apart from those with a repeated corner, which have no place in a surface's topology and stay
// as they are; the mesh's vertices, to which the closing fans' centres are added; the cuts made.
class HandleCuts
{
public:
    HandleCuts(SurfaceMesh& mesh, const std::vector<StereoView>& views, const std::vector<DepthMap>& maps)
        : vertices(mesh.vertices), mMesh(mesh), mViews(views), mMaps(maps)
    {
        for (const Face& face : mesh.faces)
            (face[0] != face[1] && face[1] != face[2] && face[0] != face[2] ? work : mOdd).push_back(face);
    }

    // Whether a piece of the surface has a genus above 0.
    bool HasHandles() const
    {
        const std::vector<PieceTopology> pieces = TopologyOfWelded(work);
        return std::any_of(pieces.begin(), pieces.end(), [](const PieceTopology& p) { return p.genus > 0; });
    }

    // Takes the faces `taken` (all of one piece, by `pieceOf`, of `pieces` the topology) out of
    // `work` and closes the loops they leave, when that leaves the surface as clean as it was and
    // of a lower genus. The faces that stay keep their order, the closing fans come after them;
    // `stays` gets which of the faces did. With `widestHole` above 0, nor when the hole of the
    // handle it takes is wider than that.
    bool TryCut(const std::vector<char>& taken, const std::vector<PieceTopology>& pieces, const std::vector<std::size_t>& pieceOf,
                const std::vector<EdgeFaces>& edges, std::vector<char>& stays, double widestHole = 0);

    // Each stretch of faces without `least` points to bear them whose removal lowers the genus of
    // its piece.
    void CutBareStretches(const Bearing& bearing, int least);

    // The odd faces after the others and, when a cut was made, the mesh of them with the vertices
    // no face uses dropped; the number of cuts.
    std::size_t Finish();

    std::vector<Face> work;
    std::vector<Point3>& vertices;

private:
    // Whether two or more views see through the hole of the handle the cut would take: through the
    // disc a loop it opens spans, or through the one spanned by a loop round the handle's other way.
    bool SeenThrough(const std::vector<char>& taken, std::size_t piece, const std::vector<std::size_t>& pieceOf,
                     const std::vector<std::vector<std::size_t>>& loops);
    // The loops round the handle's other way: each from one loop the cut opens to another over the
    // faces of the piece kept and back over those taken, of the first loops' pairs.
    std::vector<std::vector<std::size_t>> LoopsRound(const std::vector<char>& taken, std::size_t piece,
                                                     const std::vector<std::size_t>& pieceOf,
                                                     const std::vector<std::vector<std::size_t>>& loops) const;
    // How wide the hole a loop of places goes round is: twice the area of the fan about its middle
    // over its length (a circle's radius, a slit's width).
    double HoleWidth(const std::vector<std::size_t>& loop) const;
    // Whether two or more views see through the disc of one of the loops that go round the
    // handles within the faces taken (a cut of one loop takes a handle whole): the shortest system
    // of loops through the vertex of those faces farthest from their border, the shortest first.
    bool LoopWithinSeenThrough(const std::vector<char>& taken, const std::vector<std::vector<float>>& takenDepth);
    // Whether the cut takes every face on an edge of a hole seen through before: it would cut
    // that handle another way.
    bool BreaksAHoleSeenThrough(const std::vector<char>& taken, const std::vector<EdgeFaces>& edges) const;
    // The views that see through the disc fanned about the middle of the loop of places: of the
    // pixels it covers, at least 16, a quarter hold a depth (or plain backdrop) beyond it by more
    // than its width where no face the cut takes lies (`takenDepth`, by view) before that depth.
    int ViewsSeeingThrough(const std::vector<Point3>& rim, const std::vector<std::vector<float>>& takenDepth) const;

    SurfaceMesh& mMesh;
    const std::vector<StereoView>& mViews;
    const std::vector<DepthMap>& mMaps;
    std::vector<std::vector<std::size_t>> mHolesSeen; // the rims of the holes seen through
    std::vector<Face> mOdd;
    std::size_t mCuts = 0;
};

bool HandleCuts::TryCut(const std::vector<char>& taken, const std::vector<PieceTopology>& pieces,
                        const std::vector<std::size_t>& pieceOf, const std::vector<EdgeFaces>& edges, std::vector<char>& stays,
                        double widestHole)
{
    std::size_t piece = SIZE_MAX;
    for (std::size_t f = 0; f < work.size() && piece == SIZE_MAX; ++f)
        if (taken[f])
            piece = pieceOf[f];
    if (piece == SIZE_MAX || BreaksAHoleSeenThrough(taken, edges))
        return false;
    std::vector<std::vector<std::size_t>> loops;
    OpenedLoops(work, taken, edges, loops);
    std::vector<Face> after;
    std::size_t beforeCount = 0;
    std::vector<std::size_t> from; // the face of `work` each face after the cut is, SIZE_MAX for the fans
    for (std::size_t f = 0; f < work.size(); ++f)
        if (pieceOf[f] == piece) {
            ++beforeCount;
            if (!taken[f]) {
                after.push_back(work[f]);
                from.push_back(f);
            }
        }
    std::vector<Point3> centres;
    for (const auto& loop : loops) {
        Point3 centre{0, 0, 0};
        for (std::size_t v : loop)
            for (int k = 0; k < 3; ++k)
                centre[k] += vertices[v][k] / static_cast<double>(loop.size());
        // A fan face without area is no face of the surface: such a fan leaves its loop open.
        bool flat = false;
        for (std::size_t i = 0; i < loop.size() && !flat; ++i) {
            const Point3 n = Cross(Minus(vertices[loop[i]], centre), Minus(vertices[loop[(i + 1) % loop.size()]], centre));
            flat = !(Dot(n, n) > 0);
        }
        if (flat)
            continue;
        const std::size_t middle = vertices.size() + centres.size();
        centres.push_back(centre);
        for (std::size_t i = 0; i < loop.size(); ++i) {
            after.push_back({loop[(i + 1) % loop.size()], loop[i], middle});
            from.push_back(SIZE_MAX);
        }
    }
    std::vector<std::size_t> pieceAfter;
    const std::vector<PieceTopology> left = TopologyOfWelded(after, &pieceAfter);
    const Shape was = ShapeOfPiece(pieces[piece]), is = ShapeOfPieces(left, after);
    // A cut closes what it opens: the border takes in what runs into it, but a loop more in the
    // pieces that stay is a gap where the surface was, no handle closed.
    std::size_t borderLoops = 0;
    for (const PieceTopology& p : left)
        if (10 * p.faces >= after.size())
            borderLoops += p.boundaryLoops;
    if (after.size() < beforeCount / 2 || is.branching > was.branching || is.pinched > was.pinched || is.lowest < 0
        || is.genus >= was.genus || borderLoops > pieces[piece].boundaryLoops)
        return false;
    if (widestHole > 0)
        for (const std::vector<std::size_t>& round : LoopsRound(taken, piece, pieceOf, loops))
            if (HoleWidth(round) > widestHole)
                return false;
    if (SeenThrough(taken, piece, pieceOf, loops))
        return false;
    // Bits the cut leaves apart, under a tenth of the piece left, go with it.
    stays.assign(work.size(), 1);
    for (std::size_t f = 0; f < work.size(); ++f)
        stays[f] = !taken[f];
    std::vector<Face> kept, closing;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const bool loose = 10 * left[pieceAfter[i]].faces < after.size();
        if (from[i] != SIZE_MAX)
            stays[from[i]] = !loose;
        else if (!loose)
            closing.push_back(after[i]);
    }
    for (std::size_t f = 0; f < work.size(); ++f)
        if (stays[f])
            kept.push_back(work[f]);
    kept.insert(kept.end(), closing.begin(), closing.end());
    work = std::move(kept);
    vertices.insert(vertices.end(), centres.begin(), centres.end());
    ++mCuts;
    return true;
}

int HandleCuts::ViewsSeeingThrough(const std::vector<Point3>& rim, const std::vector<std::vector<float>>& takenDepth) const
{
    if (rim.size() < 3)
        return 0;
    Point3 middle{0, 0, 0};
    for (const Point3& p : rim)
        for (int k = 0; k < 3; ++k)
            middle[k] += p[k] / static_cast<double>(rim.size());
    double radius = 0;
    for (const Point3& p : rim) {
        const Point3 d = Minus(p, middle);
        radius = std::max(radius, std::sqrt(Dot(d, d)));
    }
    if (!(radius > 0) || !std::isfinite(radius))
        return 0;
    int seeing = 0;
    for (std::size_t v = 0; v < std::min(mViews.size(), mMaps.size()); ++v) {
        const StereoView& view = mViews[v];
        const DepthMap& map = mMaps[v];
        if (!MapFits(view, map) || takenDepth[v].size() != map.depth.size())
            continue;
        const bool backdrop = map.backdrop.size() == map.depth.size();
        // Pixels of the disc, and of them those beyond it by more than its width: past what the
        // surface about the hole would show there.
        std::size_t covered = 0, beyond = 0;
        for (std::size_t i = 0; i < rim.size(); ++i) {
            const Point3* corner[3] = {&rim[i], &rim[(i + 1) % rim.size()], &middle};
            std::array<std::array<double, 3>, 3> c;
            bool front = true;
            for (int k = 0; k < 3 && front; ++k) {
                c[k] = InCamera(view, *corner[k]);
                front = c[k][2] > 1e-6;
            }
            if (!front)
                continue;
            ForEachPixelOfTriangle(view, c, [&](int x, int y, double z) {
                const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(view.width) + static_cast<std::size_t>(x);
                const double d = map.depth[at];
                ++covered;
                beyond += (d > 0 ? d > z + 2 * radius : backdrop && map.backdrop[at])
                          && !(takenDepth[v][at] < (d > 0 ? d : std::numeric_limits<float>::infinity()));
            });
        }
        seeing += covered >= 16 && 4 * beyond >= covered;
    }
    return seeing;
}

bool HandleCuts::BreaksAHoleSeenThrough(const std::vector<char>& taken, const std::vector<EdgeFaces>& edges) const
{
    for (const auto& rim : mHolesSeen)
        for (std::size_t i = 0; i < rim.size(); ++i) {
            const std::pair<std::size_t, std::size_t> edge{std::min(rim[i], rim[(i + 1) % rim.size()]),
                                                           std::max(rim[i], rim[(i + 1) % rim.size()])};
            const auto at = std::lower_bound(edges.begin(), edges.end(), edge,
                                             [](const EdgeFaces& e, const std::pair<std::size_t, std::size_t>& x) { return e.edge < x; });
            if (at == edges.end() || at->edge != edge || at->faces.size() == 0)
                continue;
            bool all = true;
            for (std::size_t k = 0; k < at->faces.size() && all; ++k)
                all = taken[at->faces[k]] != 0;
            if (all)
                return true;
        }
    return false;
}

bool HandleCuts::SeenThrough(const std::vector<char>& taken, std::size_t piece, const std::vector<std::size_t>& pieceOf,
                             const std::vector<std::vector<std::size_t>>& loops)
{
    if (mViews.empty() || mMaps.empty())
        return false;
    // Where the faces taken lie before each view.
    std::vector<Face> own;
    for (std::size_t f = 0; f < work.size(); ++f)
        if (taken[f])
            own.push_back(work[f]);
    std::vector<std::vector<float>> takenDepth(std::min(mViews.size(), mMaps.size()));
    for (std::size_t v = 0; v < takenDepth.size(); ++v)
        if (MapFits(mViews[v], mMaps[v]))
            takenDepth[v] = MeshDepthInView(mViews[v], vertices, own);
    // A bridge that the views see past (a sheet matched off a reflection, spanning a real gap) is
    // no handle, however plainly they see through the gap beneath it.
    std::size_t seenPast = 0, seenOn = 0;
    for (std::size_t v = 0; v < takenDepth.size(); ++v) {
        const DepthMap& map = mMaps[v];
        if (takenDepth[v].empty())
            continue;
        for (std::size_t i = 0; i < map.depth.size(); ++i) {
            const double t = takenDepth[v][i], d = map.depth[i];
            if (!std::isfinite(t) || !(d > 0))
                continue;
            seenPast += d > kPastBridge * t;
            seenOn += d >= kOnBridge * t && d <= kPastBridge * t;
        }
    }
    if (seenPast > seenOn)
        return false;
    const auto placesOf = [&](const std::vector<std::size_t>& loop) {
        std::vector<Point3> places;
        for (std::size_t v : loop)
            places.push_back(vertices[v]);
        return places;
    };
    for (const auto& loop : loops)
        if (ViewsSeeingThrough(placesOf(loop), takenDepth) >= 2) {
            mHolesSeen.push_back(loop);
            return true;
        }
    if (loops.size() < 2)
        return LoopWithinSeenThrough(taken, takenDepth);
    for (const std::vector<std::size_t>& round : LoopsRound(taken, piece, pieceOf, loops))
        if (ViewsSeeingThrough(placesOf(round), takenDepth) >= 2) {
            mHolesSeen.push_back(round);
            return true;
        }
    return false;
}

std::vector<std::vector<std::size_t>> HandleCuts::LoopsRound(const std::vector<char>& taken, std::size_t piece,
                                                             const std::vector<std::size_t>& pieceOf,
                                                             const std::vector<std::vector<std::size_t>>& loops) const
{
    std::vector<std::vector<std::size_t>> rounds;
    // The edges of the piece's faces kept and of those taken, each way.
    std::vector<std::vector<std::pair<std::size_t, bool>>> next(vertices.size());
    for (std::size_t f = 0; f < work.size(); ++f)
        if (pieceOf[f] == piece)
            for (int k = 0; k < 3; ++k) {
                const std::size_t a = work[f][k], b = work[f][(k + 1) % 3];
                next[a].push_back({b, taken[f] != 0});
                next[b].push_back({a, taken[f] != 0});
            }
    // The shortest way over the faces kept (or taken) from the vertices `from` to the first of
    // those marked `to`; empty when none is reached.
    std::vector<double> distance(vertices.size());
    std::vector<std::size_t> previous(vertices.size());
    const auto way = [&](const std::vector<std::size_t>& from, const std::vector<char>& to, bool over) {
        for (std::size_t v : from)
            previous[v] = v;
        const auto steps = [&](std::size_t u, const auto& step) {
            for (const auto& [w, isTaken] : next[u]) {
                if (isTaken != over)
                    continue;
                const Point3 d = Minus(vertices[w], vertices[u]);
                if (step(w, std::sqrt(Dot(d, d))))
                    previous[w] = u;
            }
        };
        const std::size_t end = ShortestWays(distance, from, steps, [&](std::size_t u) { return to[u] != 0; });
        if (end == SIZE_MAX)
            return std::vector<std::size_t>();
        std::vector<std::size_t> path{end};
        while (previous[path.back()] != path.back())
            path.push_back(previous[path.back()]);
        return path; // from the end reached back to where it set out
    };
    std::vector<char> on(vertices.size(), 0);
    for (std::size_t a = 0; a + 1 < loops.size() && a < 3; ++a)
        for (std::size_t b = a + 1; b < loops.size() && b < 4; ++b) {
            std::fill(on.begin(), on.end(), 0);
            for (std::size_t v : loops[b])
                on[v] = 1;
            const std::vector<std::size_t> there = way(loops[a], on, false);
            if (there.size() < 2)
                continue; // none, or the loops meet at a corner
            std::fill(on.begin(), on.end(), 0);
            on[there.back()] = 1;
            const std::vector<std::size_t> back = way({there.front()}, on, true);
            if (back.size() < 2)
                continue;
            // `there` runs from loop b back to loop a, `back` from loop a back to loop b.
            std::vector<std::size_t> round(there.begin(), there.end());
            round.insert(round.end(), back.begin() + 1, back.end() - 1);
            rounds.push_back(std::move(round));
        }
    return rounds;
}

double HandleCuts::HoleWidth(const std::vector<std::size_t>& loop) const
{
    if (loop.size() < 3)
        return 0;
    double length = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Point3 d = Minus(vertices[loop[(i + 1) % loop.size()]], vertices[loop[i]]);
        length += std::sqrt(Dot(d, d));
    }
    return length > 0 ? 2 * FanAreaOfLoop(vertices, loop) / length : 0;
}

bool HandleCuts::LoopWithinSeenThrough(const std::vector<char>& taken, const std::vector<std::vector<float>>& takenDepth)
{
    // The faces taken over vertices of their own, and their edges: of one face on the border of
    // the faces taken.
    std::vector<std::size_t> takenFaces, localOf(vertices.size(), SIZE_MAX), globalOf;
    for (std::size_t f = 0; f < work.size(); ++f)
        if (taken[f])
            takenFaces.push_back(f);
    const std::vector<Face> own = OverOwnVertices(work, takenFaces, localOf, globalOf);
    const std::vector<EdgeFaces> edges = EdgesOf(own);
    const std::size_t n = globalOf.size();
    if (n == 0)
        return false;
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> next(n); // vertex, edge
    std::vector<double> length(edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const auto [a, b] = edges[e].edge;
        const Point3 d = Minus(vertices[globalOf[a]], vertices[globalOf[b]]);
        length[e] = std::sqrt(Dot(d, d));
        next[a].push_back({b, e});
        next[b].push_back({a, e});
    }
    const double far = std::numeric_limits<double>::infinity();
    std::vector<double> distance(n);
    std::vector<std::size_t> through(n); // the edge each vertex was reached over, SIZE_MAX at a start
    const auto reach = [&](const std::vector<std::size_t>& from) {
        std::fill(through.begin(), through.end(), SIZE_MAX);
        const auto steps = [&](std::size_t u, const auto& step) {
            for (const auto& [w, e] : next[u])
                if (step(w, length[e]))
                    through[w] = e;
        };
        ShortestWays(distance, from, steps, [](std::size_t) { return false; });
    };
    std::vector<std::size_t> border;
    for (const EdgeFaces& e : edges)
        if (e.faces.size() < 2) {
            border.push_back(e.edge.first);
            border.push_back(e.edge.second);
        }
    std::size_t root = 0;
    if (!border.empty()) {
        reach(border);
        for (std::size_t v = 0; v < n; ++v)
            if (distance[v] < far && distance[v] > distance[root])
                root = v;
    }
    reach({root});
    // The edges off the tree of shortest ways from the root, the longest loop first: those that
    // join faces apart over the others leave the system of loops. Each loop of the border is
    // closed by a face of its own, so that no loop round a gap in the surface is one of them.
    Joined borderLoop(n);
    for (const EdgeFaces& e : edges)
        if (e.faces.size() < 2)
            borderLoop.Join(e.edge.first, e.edge.second);
    std::vector<std::size_t> off;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const auto [a, b] = edges[e].edge;
        if (distance[a] < far && distance[b] < far && through[a] != e && through[b] != e)
            off.push_back(e);
    }
    const auto loopLength = [&](std::size_t e) { return distance[edges[e].edge.first] + length[e] + distance[edges[e].edge.second]; };
    std::sort(off.begin(), off.end(), [&](std::size_t x, std::size_t y) { return loopLength(x) > loopLength(y); });
    Joined sides(own.size() + n);
    std::vector<std::size_t> system;
    for (std::size_t e : off) {
        const std::size_t x = edges[e].faces[0];
        const std::size_t y = edges[e].faces.size() > 1 ? edges[e].faces[1] : own.size() + borderLoop.Root(edges[e].edge.first);
        if (sides.Root(x) == sides.Root(y))
            system.push_back(e);
        else
            sides.Join(x, y);
    }
    std::reverse(system.begin(), system.end());
    const auto up = [&](std::size_t v) {
        const auto [a, b] = edges[through[v]].edge;
        return a == v ? b : a;
    };
    std::vector<char> onWay(n, 0);
    for (std::size_t i = 0; i < system.size() && i < 8; ++i) {
        // The loop over the edge and the ways from its ends back to where they meet.
        const auto [a, b] = edges[system[i]].edge;
        std::vector<std::size_t> fromA{a}, fromB{b};
        for (std::size_t v = a; through[v] != SIZE_MAX; v = up(v))
            fromA.push_back(up(v));
        for (std::size_t v : fromA)
            onWay[v] = 1;
        while (!onWay[fromB.back()])
            fromB.push_back(up(fromB.back()));
        for (std::size_t v : fromA)
            onWay[v] = 0;
        const std::size_t meet = fromB.back();
        std::vector<std::size_t> loop;
        for (std::size_t v : fromA) {
            loop.push_back(globalOf[v]);
            if (v == meet)
                break;
        }
        for (std::size_t k = fromB.size() - 1; k-- > 0;)
            loop.push_back(globalOf[fromB[k]]);
        std::vector<Point3> places;
        for (std::size_t v : loop)
            places.push_back(vertices[v]);
        if (ViewsSeeingThrough(places, takenDepth) >= 2) {
            mHolesSeen.push_back(loop);
            return true;
        }
    }
    return false;
}

// Stretches of faces of pieces of a genus above 0 that the points do not bear: faces without
// `least` of the bearing's points facing their way, joined over edges of two faces; by their first
// face.
std::map<std::size_t, std::vector<std::size_t>> BareStretches(const std::vector<Face>& faces, const std::vector<Point3>& vertices,
                                                              const std::vector<PieceTopology>& pieces,
                                                              const std::vector<std::size_t>& pieceOf,
                                                              const std::vector<EdgeFaces>& edges, const Bearing& bearing,
                                                              int least)
{
    std::vector<char> bare(faces.size(), 0);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        double area = 0;
        if (pieces[pieceOf[f]].genus > 0)
            bare[f] = !bearing.BearsFace(vertices[faces[f][0]], vertices[faces[f][1]], vertices[faces[f][2]], &area, least)
                      && area > 0;
    }
    Joined stretch(faces.size());
    for (const EdgeFaces& e : edges)
        if (e.faces.size() == 2 && bare[e.faces[0]] && bare[e.faces[1]])
            stretch.Join(e.faces[0], e.faces[1]);
    std::map<std::size_t, std::vector<std::size_t>> stretches;
    for (std::size_t f = 0; f < faces.size(); ++f)
        if (bare[f])
            stretches[stretch.Root(f)].push_back(f);
    return stretches;
}

void HandleCuts::CutBareStretches(const Bearing& bearing, int least)
{
    std::vector<std::size_t> pieceOf;
    std::vector<EdgeFaces> edges;
    const std::vector<PieceTopology> pieces = TopologyOfWelded(work, &pieceOf, &edges);
    const std::map<std::size_t, std::vector<std::size_t>> stretches =
        BareStretches(work, vertices, pieces, pieceOf, edges, bearing, least);
    // Which face before this step each face of `work` is (SIZE_MAX for the closing fans).
    const std::vector<Face> original = work;
    std::vector<std::size_t> originOf(work.size());
    std::iota(originOf.begin(), originOf.end(), std::size_t(0));
    std::vector<PieceTopology> piecesNow = pieces;
    std::vector<std::size_t> pieceNow = pieceOf;
    std::vector<EdgeFaces> edgesNow = edges;
    for (const auto& entry : stretches) {
        std::vector<Face> own;
        for (std::size_t f : entry.second)
            own.push_back(original[f]);
        // A disk taken out and closed again leaves the genus as it was.
        const std::vector<PieceTopology> shape = TopologyOfWelded(own);
        if (shape.size() == 1 && shape[0].genus == 0 && shape[0].boundaryLoops <= 1)
            continue;
        std::vector<std::size_t> now(original.size(), SIZE_MAX);
        for (std::size_t f = 0; f < work.size(); ++f)
            if (originOf[f] != SIZE_MAX)
                now[originOf[f]] = f;
        std::vector<char> taken(work.size(), 0);
        bool whole = true;
        for (std::size_t f : entry.second) {
            whole = whole && now[f] != SIZE_MAX;
            if (now[f] != SIZE_MAX)
                taken[now[f]] = 1;
        }
        std::vector<char> stays;
        if (!whole || !TryCut(taken, piecesNow, pieceNow, edgesNow, stays))
            continue;
        std::vector<std::size_t> origins;
        for (std::size_t f = 0; f < stays.size(); ++f)
            if (stays[f])
                origins.push_back(originOf[f]);
        origins.resize(work.size(), SIZE_MAX);
        originOf = std::move(origins);
        piecesNow = TopologyOfWelded(work, &pieceNow, &edgesNow);
    }
}

std::size_t HandleCuts::Finish()
{
    work.insert(work.end(), mOdd.begin(), mOdd.end());
    if (mCuts == 0)
        return 0;
    std::vector<std::size_t> index(vertices.size(), SIZE_MAX);
    for (const Face& f : work)
        for (std::size_t v : f)
            index[v] = 0;
    std::vector<Point3> used;
    for (std::size_t v = 0; v < vertices.size(); ++v)
        if (index[v] == 0) {
            index[v] = used.size();
            used.push_back(vertices[v]);
        }
    for (Face& f : work)
        for (std::size_t& v : f)
            v = index[v];
    mMesh.vertices = std::move(used);
    mMesh.faces = std::move(work);
    return mCuts;
}

// The cuts of handles small enough to lie within a ball of a radius about a vertex: below what
// the points resolve. The smallest ball about any vertex that holds a handle is taken out, so
// that no more of the surface about the handle goes than it needs; round after round, while one
// is cut.
class SmallHandleCuts
{
public:
    // How many rings about a ball's middle are tried across its handle: the shortest loop's ring
    // may not cut (its cut would leave an edge of more than two faces, or less than half the
    // piece) where the next about the same handle does. A ring further out cuts handles that no
    // nearer ring or whole ball does, and not alike on surfaces made of nearly the same points:
    // one made again without a few of them would then hold a handle the first had not.
    static constexpr int kRingsAcross = 2;

    SmallHandleCuts(HandleCuts& cuts, double radius);

    // One round: a handle cut in the smallest ball that holds one; false when none is.
    bool CutOne();

private:
    // The round's pieces and the faces about each vertex; false when no piece has a handle.
    bool StartRound();
    // After a cut, the answers of the vertices near the faces it took out or added are forgotten.
    void ForgetAboutTheCut();
    // The faces joined to v through faces whose corners all lie within r of it.
    std::vector<std::size_t> Ball(std::size_t v, double r);
    // The genus of the faces, their corners numbered afresh from 0: the same count, over sides
    // bucketed by corner rather than sorted.
    long GenusOf(const std::vector<std::size_t>& faces);
    // The genus of the faces, the loops of their border and their edges of more than two faces,
    // each summed over their pieces, and the number of those pieces.
    struct Summed
    {
        long genus = 0;
        std::size_t loops = 0, branching = 0, pieces = 0;
    };
    Summed TopologyOf(const std::vector<std::size_t>& faces);
    // Whether the ball of v at the bit's step (6: the whole radius) holds a handle, worked out once
    // until a cut comes near.
    bool HoldsAt(std::size_t v, int bit);
    // Whether the ball of v at the bit's step is no disc though it holds no handle: a loop in it
    // may go round a neck of the surface (a bridge between two sheets, of which each ball holds
    // one) that no ball holds whole.
    bool OpenAt(std::size_t v, int bit);
    // Computes both answers for the ball of v at the bit's step.
    void Know(std::size_t v, int bit);
    // The faces on the edge ab, into mOnEdge.
    void FacesOn(std::size_t a, std::size_t b);
    // Whether the surface without the band joins the faces beside the one loop to those beside
    // the other: the two searched in turn, up to a bound past which it is left to the piece's own
    // check.
    bool SidesJoin(const std::vector<std::vector<std::size_t>>& loops);
    // The loops through `middle` over the edges of the faces, each as its way round and its two
    // ends (the way back from either end to `middle` in `reach`), the fewest hops first and of as
    // many the shortest.
    // A way over the edges: its hops and its length.
    using Way = std::pair<std::size_t, double>;
    std::vector<std::tuple<Way, std::size_t, std::size_t>>
    LoopsAbout(std::size_t middle, const std::vector<std::size_t>& faces,
               std::map<std::size_t, std::pair<Way, std::size_t>>& reach) const;
    // Whether the band of faces `own` (marked in mBand) is a ring that leaves two loops, the
    // surface still joined between them.
    bool BandIsARing(const std::vector<std::size_t>& own);
    // Whether a loop about a neck may cut it across, by the loop's length and its vertices in order.
    using Takes = std::function<bool(double, const std::vector<std::size_t>&)>;
    // The bands that would cut the handle in the ball across, along loops about its middle (the
    // first kRingsAcross that are rings, of those `takes` allows where given), into `bands`.
    void BandsAcross(std::size_t middle, const std::vector<std::size_t>& faces, std::vector<std::vector<std::size_t>>& bands,
                     const Takes& takes = {});
    // The width of the disc fanned about the loop's middle: four times its area over the loop's
    // length, a round disc's diameter, of a slit between its breadth and twice that.
    double WidthOf(const std::vector<std::size_t>& loop) const;
    // The loops of the faces' border.
    std::vector<std::vector<std::size_t>> BorderLoops(const std::vector<std::size_t>& faces) const;
    // The length of a loop.
    double LengthOf(const std::vector<std::size_t>& loop) const;
    // The area of the faces.
    double AreaOf(const std::vector<std::size_t>& faces) const;
    // Of the sets of faces, the one of least area whose cut is made (the first of a tie); false
    // when none is. With `widestHole` above 0, no cut takes a handle of a wider hole.
    bool CutLeast(const std::vector<std::vector<std::size_t>>& sets, double widestHole = 0);

    HandleCuts& mCuts;
    std::vector<Face>& mWork;
    std::vector<Point3>& mVertices;
    const double mRadius, mReach;
    const std::size_t mFirstCount; // vertices before the closing fans' centres
    std::vector<Eigen::Vector3d> mFirstPlaces; // before the buckets, which hold on to them
    std::unique_ptr<Buckets> mNear;
    // Which of each vertex's balls hold a handle: bit s - 1 the ball of step s (of a sixth of the
    // radius each), bit 6 the ball of the whole radius. A ball holds only faces within the radius
    // of its vertex, so a cut changes the answers only of the vertices within the radius of a
    // face it took out or added; only theirs are worked out again.
    std::vector<unsigned char> mHolds, mKnown;
    // Of the balls that are no disc, those tried across without a cut (bits as above), forgotten
    // with the answers about a cut.
    std::vector<unsigned char> mOpen, mTried;
    std::vector<std::size_t> mLocalOf;
    std::vector<char> mActive; // each face of `work` in a piece of genus above 0
    std::vector<Face> mPrevious;
    std::vector<char> mPreviousActive, mPreviousStays;
    bool mCutBefore = false;
    // The round's.
    std::vector<PieceTopology> mPieces;
    std::vector<std::size_t> mPieceOf;
    FacesAbout mFacesOf;
    std::vector<char> mIn, mMet, mBand, mSide;
    std::vector<EdgeFaces> mEdges;
    std::vector<std::size_t> mOnEdge;
};

SmallHandleCuts::SmallHandleCuts(HandleCuts& cuts, double radius)
    : mCuts(cuts), mWork(cuts.work), mVertices(cuts.vertices), mRadius(radius), mReach(radius * (1 + 1e-9)),
      mFirstCount(cuts.vertices.size())
{
    std::vector<std::size_t> finite;
    for (std::size_t v = 0; v < mVertices.size(); ++v) {
        const Point3& p = mVertices[v];
        mFirstPlaces.emplace_back(p[0], p[1], p[2]);
        if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
            finite.push_back(v);
    }
    mNear = std::make_unique<Buckets>(mFirstPlaces, mReach, finite);
}

bool SmallHandleCuts::StartRound()
{
    mPieces = TopologyOfWelded(mWork, &mPieceOf, &mEdges);
    const std::vector<PieceTopology>& pieces = mPieces;
    if (std::none_of(pieces.begin(), pieces.end(), [](const PieceTopology& p) { return p.genus > 0; }))
        return false;
    mActive.assign(mWork.size(), 0);
    for (std::size_t f = 0; f < mWork.size(); ++f)
        mActive[f] = pieces[mPieceOf[f]].genus > 0;
    mFacesOf.Set(mVertices.size(), mWork, mActive);
    mIn.assign(mWork.size(), 0);
    mMet.assign(mVertices.size(), 0);
    mLocalOf.resize(mVertices.size(), SIZE_MAX);
    if (!mCutBefore) {
        mHolds.assign(mVertices.size(), 0);
        mKnown.assign(mVertices.size(), 0);
        mOpen.assign(mVertices.size(), 0);
        mTried.assign(mVertices.size(), 0);
    } else {
        ForgetAboutTheCut();
    }
    return true;
}

void SmallHandleCuts::ForgetAboutTheCut()
{
    // The faces the cut took out or added, or that left or joined the pieces of genus above 0:
    // the faces kept keep their order, the closing fans follow them.
    std::vector<std::size_t> corners;
    std::size_t now = 0;
    for (std::size_t f = 0; f < mPrevious.size(); ++f) {
        const bool was = mPreviousActive[f] != 0;
        const bool is = mPreviousStays[f] ? mActive[now++] != 0 : false;
        if (was != is)
            corners.insert(corners.end(), mPrevious[f].begin(), mPrevious[f].end());
    }
    for (; now < mWork.size(); ++now)
        if (mActive[now])
            corners.insert(corners.end(), mWork[now].begin(), mWork[now].end());
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    mHolds.resize(mVertices.size(), 0);
    mKnown.resize(mVertices.size(), 0);
    mOpen.resize(mVertices.size(), 0);
    mTried.resize(mVertices.size(), 0);
    for (std::size_t v = mFirstCount; v < mVertices.size(); ++v)
        mKnown[v] = mTried[v] = 0; // the fans' centres, few
    for (std::size_t c : corners) {
        const Point3& p = mVertices[c];
        if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])))
            continue; // no ball holds a face with a corner out of reach
        mNear->Near(Eigen::Vector3d(p[0], p[1], p[2]), mReach, [&](std::size_t v) { mKnown[v] = mTried[v] = 0; });
    }
}

std::vector<std::size_t> SmallHandleCuts::Ball(std::size_t v, double r)
{
    std::vector<std::size_t> faces, stack{v}, seen{v};
    mMet[v] = 1;
    while (!stack.empty()) {
        const std::size_t u = stack.back();
        stack.pop_back();
        for (std::size_t f : mFacesOf[u]) {
            if (mIn[f])
                continue;
            bool near = true;
            for (std::size_t w : mWork[f]) {
                const Point3 d = Minus(mVertices[w], mVertices[v]);
                near = near && Dot(d, d) <= r * r;
            }
            if (!near)
                continue;
            mIn[f] = 1;
            faces.push_back(f);
            for (std::size_t w : mWork[f])
                if (!mMet[w]) {
                    mMet[w] = 1;
                    seen.push_back(w);
                    stack.push_back(w);
                }
        }
    }
    for (std::size_t f : faces)
        mIn[f] = 0;
    for (std::size_t w : seen)
        mMet[w] = 0;
    return faces;
}

SmallHandleCuts::Summed SmallHandleCuts::TopologyOf(const std::vector<std::size_t>& faces)
{
    std::vector<std::size_t> touched;
    Summed sum;
    for (const PieceTopology& p : TopologyOfWelded(OverOwnVertices(mWork, faces, mLocalOf, touched))) {
        sum.genus += p.genus;
        sum.loops += p.boundaryLoops;
        sum.branching += p.branching;
        ++sum.pieces;
    }
    return sum;
}

long SmallHandleCuts::GenusOf(const std::vector<std::size_t>& faces) { return TopologyOf(faces).genus; }

void SmallHandleCuts::Know(std::size_t v, int bit)
{
    const unsigned char mask = static_cast<unsigned char>(1u << bit);
    if (mKnown[v] & mask)
        return;
    mKnown[v] |= mask;
    mHolds[v] &= static_cast<unsigned char>(~mask);
    mOpen[v] &= static_cast<unsigned char>(~mask);
    if (mFacesOf[v].empty())
        return;
    const Summed ball = TopologyOf(Ball(v, bit == 6 ? mRadius : mRadius * (bit + 1) / 6));
    if (ball.genus > 0)
        mHolds[v] |= mask;
    else if (ball.pieces == 1 && ball.branching == 0 && ball.loops >= 2)
        mOpen[v] |= mask;
}

bool SmallHandleCuts::HoldsAt(std::size_t v, int bit)
{
    Know(v, bit);
    return (mHolds[v] >> bit) & 1u;
}

bool SmallHandleCuts::OpenAt(std::size_t v, int bit)
{
    Know(v, bit);
    return (mOpen[v] >> bit) & 1u;
}

void SmallHandleCuts::FacesOn(std::size_t a, std::size_t b)
{
    mOnEdge.clear();
    for (std::size_t f : mFacesOf[a])
        if (CornerOf(mWork[f], b) >= 0)
            mOnEdge.push_back(f);
}

bool SmallHandleCuts::SidesJoin(const std::vector<std::vector<std::size_t>>& loops)
{
    std::vector<std::size_t> fronts[2], seen;
    for (int s = 0; s < 2; ++s) {
        const std::vector<std::size_t>& loop = loops[s];
        for (std::size_t i = 0; i < loop.size(); ++i) {
            FacesOn(loop[i], loop[(i + 1) % loop.size()]);
            for (std::size_t f : mOnEdge)
                if (!mBand[f] && !mSide[f]) {
                    mSide[f] = static_cast<char>(s + 1);
                    seen.push_back(f);
                    fronts[s].push_back(f);
                } else if (!mBand[f] && mSide[f] != s + 1) {
                    for (std::size_t g : seen)
                        mSide[g] = 0;
                    return true;
                }
        }
    }
    const std::size_t bound = 20000;
    bool meet = false, apart = false;
    std::size_t at[2] = {0, 0};
    while (!meet && !apart && seen.size() < bound) {
        for (int s = 0; s < 2 && !meet && !apart; ++s) {
            if (at[s] == fronts[s].size()) {
                apart = true;
                break;
            }
            const std::size_t f = fronts[s][at[s]++];
            for (int k = 0; k < 3 && !meet; ++k) {
                FacesOn(mWork[f][k], mWork[f][(k + 1) % 3]);
                for (std::size_t g : mOnEdge) {
                    if (mBand[g] || mSide[g] == s + 1)
                        continue;
                    if (mSide[g]) {
                        meet = true;
                        break;
                    }
                    mSide[g] = static_cast<char>(s + 1);
                    seen.push_back(g);
                    fronts[s].push_back(g);
                }
            }
        }
    }
    for (std::size_t g : seen)
        mSide[g] = 0;
    return !apart;
}

std::vector<std::tuple<SmallHandleCuts::Way, std::size_t, std::size_t>>
SmallHandleCuts::LoopsAbout(std::size_t middle, const std::vector<std::size_t>& faces,
                            std::map<std::size_t, std::pair<Way, std::size_t>>& reach) const
{
    std::map<std::size_t, std::vector<std::size_t>> next;
    for (std::size_t f : faces)
        for (int k = 0; k < 3; ++k) {
            next[mWork[f][k]].push_back(mWork[f][(k + 1) % 3]);
            next[mWork[f][(k + 1) % 3]].push_back(mWork[f][k]);
        }
    const auto step = [&](const Way& way, std::size_t a, std::size_t b) {
        const Point3 d = Minus(mVertices[a], mVertices[b]);
        return Way{way.first + 1, way.second + std::sqrt(Dot(d, d))};
    };
    // Each vertex's way from the middle, the fewest hops (the fewest faces about it) and of those
    // the shortest, and the vertex it was reached from: ways of as many hops are told apart by
    // their length, not by the order of the faces.
    using Front = std::pair<Way, std::size_t>;
    std::priority_queue<Front, std::vector<Front>, std::greater<Front>> front;
    reach[middle] = {Way{0, 0.0}, middle};
    front.push({Way{0, 0.0}, middle});
    std::set<std::size_t> done;
    while (!front.empty()) {
        const auto [way, u] = front.top();
        front.pop();
        if (!done.insert(u).second)
            continue;
        for (std::size_t w : next[u]) {
            const Way further = step(way, u, w);
            const auto found = reach.find(w);
            if (found == reach.end() || further < found->second.first) {
                reach[w] = {further, u};
                front.push({further, w});
            }
        }
    }
    std::vector<std::tuple<Way, std::size_t, std::size_t>> closing; // way round, ends
    for (const auto& entry : next)
        for (std::size_t w : entry.second)
            if (entry.first < w && reach[entry.first].second != w && reach[w].second != entry.first) {
                const Way round = step(reach[entry.first].first, entry.first, w);
                closing.emplace_back(Way{round.first + reach[w].first.first, round.second + reach[w].first.second}, entry.first, w);
            }
    std::sort(closing.begin(), closing.end());
    closing.erase(std::unique(closing.begin(), closing.end()), closing.end());
    return closing;
}

bool SmallHandleCuts::BandIsARing(const std::vector<std::size_t>& own)
{
    // The edges between the band and the faces beside it: each of two faces, the band's border
    // nowhere the mesh's.
    std::vector<EdgeFaces> between;
    for (std::size_t f : own)
        for (int k = 0; k < 3; ++k) {
            const std::size_t a = mWork[f][k], b = mWork[f][(k + 1) % 3];
            FacesOn(a, b);
            if (mOnEdge.size() != 2)
                return false;
            if (mBand[mOnEdge[0]] != mBand[mOnEdge[1]])
                between.push_back({{std::min(a, b), std::max(a, b)}, mOnEdge});
        }
    std::vector<std::vector<std::size_t>> loops;
    OpenedLoops(mWork, mBand, between, loops);
    std::size_t length = 0;
    for (const auto& l : loops)
        length += l.size();
    return loops.size() == 2 && length == between.size() && SidesJoin(loops);
}

void SmallHandleCuts::BandsAcross(std::size_t middle, const std::vector<std::size_t>& faces,
                                  std::vector<std::vector<std::size_t>>& bands, const Takes& takes)
{
    // A handle in the ball is cut across along a loop about the ball's middle that goes round it,
    // the shortest first: the faces on that loop are taken out and the two loops they leave
    // closed. A tunnel through a thin wall is so closed, the wall beside it left whole; taking out
    // the whole ball would take the wall's bar with it. Whether a loop cuts is judged about it
    // first: its band of faces a ring that leaves two loops, the surface still joined between them.
    std::map<std::size_t, std::pair<Way, std::size_t>> reach; // vertex: way from the middle, parent
    const std::vector<std::tuple<Way, std::size_t, std::size_t>> closing = LoopsAbout(middle, faces, reach);
    std::vector<char> on(mVertices.size(), 0);
    int rings = 0;
    for (const auto& loop : closing) {
        std::vector<std::size_t> path;
        for (std::size_t end : {std::get<1>(loop), std::get<2>(loop)})
            for (std::size_t u = end;; u = reach[u].second) {
                path.push_back(u);
                if (u == middle)
                    break;
            }
        if (takes) {
            // The loop in its order, without the way the two ends share back to the middle: from
            // where the ways meet out to one end, over to the other and back.
            const auto split = std::find(path.begin(), path.end(), middle) + 1;
            std::vector<std::size_t> one(path.begin(), split), other(split, path.end());
            while (one.size() > 1 && other.size() > 1 && one[one.size() - 2] == other[other.size() - 2]) {
                one.pop_back();
                other.pop_back();
            }
            one.insert(one.end(), other.rbegin() + 1, other.rend());
            if (!takes(std::get<0>(loop).second, one))
                continue;
        }
        for (std::size_t u : path)
            on[u] = 1;
        std::vector<std::size_t> own;
        for (std::size_t f : faces)
            if (on[mWork[f][0]] || on[mWork[f][1]] || on[mWork[f][2]])
                own.push_back(f);
        for (std::size_t u : path)
            on[u] = 0;
        if (own.size() >= faces.size() || GenusOf(own) != 0)
            continue;
        for (std::size_t f : own)
            mBand[f] = 1;
        const bool ring = BandIsARing(own);
        for (std::size_t f : own)
            mBand[f] = 0;
        if (ring) {
            bands.push_back(std::move(own));
            if (++rings == kRingsAcross)
                break;
        }
    }
}

double SmallHandleCuts::WidthOf(const std::vector<std::size_t>& loop) const
{
    if (loop.size() < 3)
        return 0;
    const double length = LengthOf(loop);
    return length > 0 ? 4 * FanAreaOfLoop(mVertices, loop) / length : 0;
}

std::vector<std::vector<std::size_t>> SmallHandleCuts::BorderLoops(const std::vector<std::size_t>& faces) const
{
    std::set<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t f : faces)
        for (int k = 0; k < 3; ++k)
            runs.emplace(mWork[f][k], mWork[f][(k + 1) % 3]);
    std::vector<std::pair<std::size_t, std::size_t>> border;
    for (const auto& run : runs)
        if (!runs.count({run.second, run.first}))
            border.push_back(run);
    return LoopsOfOpenedEdges(std::move(border));
}

double SmallHandleCuts::LengthOf(const std::vector<std::size_t>& loop) const
{
    double length = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Point3 d = Minus(mVertices[loop[i]], mVertices[loop[(i + 1) % loop.size()]]);
        length += std::sqrt(Dot(d, d));
    }
    return length;
}

double SmallHandleCuts::AreaOf(const std::vector<std::size_t>& faces) const
{
    double area = 0;
    for (std::size_t f : faces) {
        const Point3 n = Cross(Minus(mVertices[mWork[f][1]], mVertices[mWork[f][0]]), Minus(mVertices[mWork[f][2]], mVertices[mWork[f][0]]));
        area += std::sqrt(Dot(n, n)) / 2;
    }
    return area;
}

bool SmallHandleCuts::CutLeast(const std::vector<std::vector<std::size_t>>& sets, double widestHole)
{
    std::vector<std::pair<double, std::size_t>> order;
    for (std::size_t i = 0; i < sets.size(); ++i)
        order.emplace_back(AreaOf(sets[i]), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : order) {
        std::vector<char> taken(mWork.size(), 0);
        for (std::size_t f : sets[entry.second])
            taken[f] = 1;
        if (mCuts.TryCut(taken, mPieces, mPieceOf, mEdges, mPreviousStays, widestHole))
            return true;
    }
    return false;
}

bool SmallHandleCuts::CutOne()
{
    if (!StartRound())
        return false;
    mPrevious = mWork;
    mPreviousActive = mActive;
    mBand.assign(mWork.size(), 0);
    mSide.assign(mWork.size(), 0);
    const auto cut = [this](const std::vector<std::vector<std::size_t>>& sets, double widestHole = 0) {
        const bool made = CutLeast(sets, widestHole);
        mCutBefore = mCutBefore || made;
        return made;
    };
    // Where no vertex's ball holds a handle, no smaller one does.
    bool any = false;
    for (std::size_t v = 0; v < mVertices.size() && !any; ++v)
        any = HoldsAt(v, 6);
    // The balls in steps of a sixth of the radius, the smaller first. A step's balls that hold a
    // handle are each cut across first, by the lesser in area of the bands about their middles;
    // only where none of them cuts, the ball of least area is taken whole. Balls about neighbouring
    // vertices hold the same handle, and one about a vertex may find no loop that cuts where its
    // neighbour's does: taking the first ball whole would take the surface of a ball (flat fans
    // in its place) for a band, as the order of the vertices falls.
    for (int step = 1; step <= 6 && any; ++step) {
        std::vector<std::vector<std::size_t>> balls;
        for (std::size_t v = 0; v < mVertices.size(); ++v) {
            if (!HoldsAt(v, step - 1))
                continue;
            balls.push_back(Ball(v, mRadius * step / 6));
            std::vector<std::vector<std::size_t>> bands;
            BandsAcross(v, balls.back(), bands);
            if (cut(bands))
                return true;
        }
        if (cut(balls))
            return true;
    }
    // Two sheets closer than the cell joined by a few bridges hold handles wider than any ball,
    // each loop of theirs through two bridges, while a ball about a bridge is no disc; so does a
    // slit through a thin wall, its other loop round over the wall's end. Such a ball, of the
    // smaller step first, is cut across (never taken whole) along a loop about a neck below what
    // the points resolve, whose band leaves the surface joined, and that flares into sheets on
    // both sides: a round neck no wider than two spacings (its loop at most 2 pi spacings long),
    // each loop of the ball's border at least twice as long as its loop; or a slit, its loop
    // longer, the disc that spans it (WidthOf) no wider than two spacings and half as wide as each
    // loop of the ball's border. About a thin part (a tube, a leg where it meets the seat) a loop
    // of the border is as short and as narrow as the neck. The hole of such a handle is the gap
    // between the sheets; a ring of thin parts pinched where few views see it holds one as wide as
    // the ring, and keeps it: no handle of a hole wider than four spacings is cut so.
    // A ball that holds such a loop is no disc at the whole radius either. A round neck's loop
    // lies within half its length of the middle, in the ball of four spacings; a slit's reaches
    // further.
    std::vector<std::size_t> open;
    for (std::size_t v = 0; v < mVertices.size(); ++v)
        if (OpenAt(v, 6) || HoldsAt(v, 6))
            open.push_back(v);
    const double spacing = mRadius / 6, round = 2 * M_PI * spacing;
    for (int step = 1; step <= 6; ++step) {
        const unsigned char mask = static_cast<unsigned char>(1u << (step - 1));
        for (std::size_t v : open) {
            if ((mTried[v] & mask) || !OpenAt(v, step - 1))
                continue;
            const std::vector<std::size_t> ball = Ball(v, mRadius * step / 6);
            double shortest = std::numeric_limits<double>::infinity(), narrowest = shortest;
            for (const std::vector<std::size_t>& loop : BorderLoops(ball)) {
                shortest = std::min(shortest, LengthOf(loop));
                narrowest = std::min(narrowest, WidthOf(loop));
            }
            std::vector<std::vector<std::size_t>> bands;
            BandsAcross(v, ball, bands, [&](double length, const std::vector<std::size_t>& loop) {
                if (length <= round)
                    return step <= 4 && length <= shortest / 2;
                const double width = WidthOf(loop);
                return width <= 2 * spacing && width <= narrowest / 2;
            });
            if (cut(bands, 4 * spacing))
                return true;
            mTried[v] |= mask;
        }
    }
    return false;
}

} // namespace

std::size_t CutUnsupportedHandles(const std::vector<OrientedPoint>& points, double spacing, SurfaceMesh& mesh,
                                  const std::vector<StereoView>& views, const std::vector<DepthMap>& maps)
{
    if (!(spacing > 0) || !std::isfinite(spacing) || mesh.faces.empty() || !CornersInRange(mesh))
        return 0;
    HandleCuts cuts(mesh, views, maps);
    if (!cuts.HasHandles())
        return 0;
    const Bearing bearing(points, 1.5 * spacing);
    cuts.CutBareStretches(bearing, 1);
    // A lone point near faces no others bear is a stray (a reflection matched off the surface):
    // it breaks the stretch round a handle, so the stretches are taken again with two needed.
    cuts.CutBareStretches(bearing, 2);
    SmallHandleCuts small(cuts, 6 * spacing);
    while (small.CutOne()) {
    }
    return cuts.Finish();
}

std::vector<std::size_t> PiecesOfFaces(const SurfaceMesh& mesh)
{
    if (!CornersInRange(mesh))
        return {};
    const std::size_t count = mesh.vertices.size();
    std::map<Point3, std::size_t> placeOf;
    std::vector<std::size_t> place(count);
    for (std::size_t i = 0; i < count; ++i)
        place[i] = placeOf.emplace(mesh.vertices[i], placeOf.size()).first->second;
    Joined pieces(mesh.faces.size());
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> firstOnEdge;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f)
        for (int k = 0; k < 3; ++k) {
            const std::size_t a = place[mesh.faces[f][k]], b = place[mesh.faces[f][(k + 1) % 3]];
            if (a == b)
                continue;
            const auto found = firstOnEdge.emplace(std::make_pair(std::min(a, b), std::max(a, b)), f);
            if (!found.second)
                pieces.Join(f, found.first->second);
        }
    std::vector<std::size_t> piece(mesh.faces.size());
    for (std::size_t f = 0; f < piece.size(); ++f)
        piece[f] = pieces.Root(f);
    return piece;
}

std::size_t DropUnbornePieces(const std::vector<OrientedPoint>& points, double spacing, SurfaceMesh& mesh)
{
    if (!(spacing > 0) || !std::isfinite(spacing) || mesh.faces.empty() || !CornersInRange(mesh))
        return 0;
    const std::vector<std::size_t> piece = PiecesOfFaces(mesh);
    const Bearing bearing(points, 1.5 * spacing);
    std::vector<double> area(mesh.faces.size(), 0.0), borne(mesh.faces.size(), 0.0);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const Face& face = mesh.faces[f];
        double a = 0;
        const bool bears = bearing.BearsFace(mesh.vertices[face[0]], mesh.vertices[face[1]], mesh.vertices[face[2]], &a);
        const std::size_t root = piece[f];
        area[root] += a;
        if (bears)
            borne[root] += a;
    }
    std::vector<Face> kept;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const std::size_t root = piece[f];
        if (2 * borne[root] >= area[root])
            kept.push_back(mesh.faces[f]);
    }
    const std::size_t dropped = mesh.faces.size() - kept.size();
    if (dropped > 0)
        KeepOnlyFaces(mesh, std::move(kept));
    return dropped;
}

namespace {

// At each corner the faces left out had (`corner`, by vertex), the fans of the faces kept about it
// (joined over the edges through it): where there are several, each of no more faces than a fan
// about a vertex of a regular mesh (six) but the largest is a scrap of what was left out, hanging
// at a single corner of the rest, and goes.
void DropFansLeftAtCorners(const std::vector<char>& corner, std::vector<Face>& faces)
{
    constexpr std::size_t kFewFaces = 6;
    std::unordered_map<std::size_t, std::vector<std::size_t>> about; // faces about each such corner
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (const std::size_t v : faces[f])
            if (corner[v])
                about[v].push_back(f);
    std::vector<char> goes(faces.size(), 0);
    for (const auto& [v, around] : about) {
        // Fans: faces that share a second corner with each other, joined in turn.
        std::vector<std::size_t> fan(around.size());
        std::iota(fan.begin(), fan.end(), std::size_t(0));
        const auto root = [&fan](std::size_t i) {
            while (fan[i] != i)
                i = fan[i] = fan[fan[i]];
            return i;
        };
        for (std::size_t i = 0; i < around.size(); ++i)
            for (std::size_t j = i + 1; j < around.size(); ++j) {
                int shared = 0;
                for (const std::size_t a : faces[around[i]])
                    for (const std::size_t b : faces[around[j]])
                        shared += a == b;
                if (shared >= 2)
                    fan[root(i)] = root(j);
            }
        std::unordered_map<std::size_t, std::size_t> size;
        for (std::size_t i = 0; i < around.size(); ++i)
            ++size[root(i)];
        if (size.size() < 2)
            continue;
        std::size_t largest = SIZE_MAX, most = 0;
        for (const auto& [r, n] : size)
            if (n > most || (n == most && r < largest)) {
                largest = r;
                most = n;
            }
        for (std::size_t i = 0; i < around.size(); ++i)
            if (root(i) != largest && size[root(i)] <= kFewFaces)
                goes[around[i]] = 1;
    }
    std::size_t kept = 0;
    for (std::size_t f = 0; f < faces.size(); ++f)
        if (!goes[f])
            faces[kept++] = faces[f];
    faces.resize(kept);
}

} // namespace

std::size_t TrimAboutThinParts(const std::vector<OrientedPoint>& points, const std::vector<bool>& thin, double trim,
                               double reach, SurfaceMesh& mesh)
{
    if (!(trim > 0) || !(reach >= trim) || !std::isfinite(reach) || thin.size() != points.size() || mesh.faces.empty()
        || !CornersInRange(mesh))
        return 0;
    std::vector<Eigen::Vector3d> places;
    std::vector<bool> onThin;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const OrientedPoint& p = points[i];
        if (std::isfinite(p.position[0]) && std::isfinite(p.position[1]) && std::isfinite(p.position[2])) {
            places.emplace_back(p.position[0], p.position[1], p.position[2]);
            onThin.push_back(thin[i]);
        }
    }
    if (std::find(onThin.begin(), onThin.end(), true) == onThin.end())
        return 0;
    const Buckets grid(places, reach);
    // The points off thin parts are thinned on the coarser grid: a face of their surface may lie
    // farther than the trim from all of them.
    std::vector<OrientedPoint> others;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!thin[i])
            others.push_back(points[i]);
    const Bearing rest(others, reach / 2);
    std::vector<Face> kept;
    kept.reserve(mesh.faces.size());
    std::vector<char> cornerOfTrimmed(mesh.vertices.size(), 0);
    for (const Face& f : mesh.faces) {
        const Point3 &a = mesh.vertices[f[0]], &b = mesh.vertices[f[1]], &c = mesh.vertices[f[2]];
        const Eigen::Vector3d centre((a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3);
        bool near = false, nearThin = false;
        grid.Near(centre, reach, [&](std::size_t i) {
            near = near || (places[i] - centre).squaredNorm() <= trim * trim;
            nearThin = nearThin || onThin[i];
        });
        if (near || !nearThin || rest.BearsFace(a, b, c))
            kept.push_back(f);
        else
            for (const std::size_t v : f)
                cornerOfTrimmed[v] = 1;
    }
    DropFansLeftAtCorners(cornerOfTrimmed, kept);
    const std::size_t dropped = mesh.faces.size() - kept.size();
    if (dropped > 0)
        KeepOnlyFaces(mesh, std::move(kept));
    return dropped;
}

std::vector<std::vector<std::size_t>> LoopsOfOpenedEdges(std::vector<std::pair<std::size_t, std::size_t>> opened)
{
    std::vector<std::vector<std::size_t>> loops;
    std::sort(opened.begin(), opened.end());
    std::vector<char> used(opened.size(), 0);
    for (std::size_t start = 0; start < opened.size(); ++start) {
        if (used[start])
            continue;
        std::vector<std::size_t> loop;
        std::size_t at = start;
        bool closed = true;
        while (true) {
            used[at] = 1;
            loop.push_back(opened[at].first);
            const std::size_t next = opened[at].second;
            if (next == opened[start].first)
                break;
            auto it = std::lower_bound(opened.begin(), opened.end(), std::make_pair(next, std::size_t(0)));
            while (it != opened.end() && it->first == next && used[std::size_t(it - opened.begin())])
                ++it;
            if (it == opened.end() || it->first != next) {
                closed = false;
                break;
            }
            at = std::size_t(it - opened.begin());
        }
        if (!closed)
            continue;
        // A loop through a vertex twice is two loops there.
        std::vector<std::size_t> open;
        for (std::size_t v : loop) {
            const auto again = std::find(open.begin(), open.end(), v);
            if (again != open.end()) {
                loops.emplace_back(again, open.end());
                open.erase(again, open.end());
            }
            open.push_back(v);
        }
        loops.push_back(std::move(open));
    }
    return loops;
}

} // namespace LocalEngines
