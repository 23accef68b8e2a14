#include "engines/SurfaceTopology.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <utility>

namespace LocalEngines {

namespace {

using Face = std::array<std::size_t, 3>;
using Point3 = std::array<double, 3>;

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

// Each edge (its corners' places, lower first) with the faces on it, in order of the edges.
struct EdgeFaces
{
    std::pair<std::size_t, std::size_t> edge;
    std::vector<std::size_t> faces;
};

std::vector<EdgeFaces> EdgesOf(const std::vector<Face>& faces)
{
    std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::size_t>> sides;
    sides.reserve(3 * faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (int k = 0; k < 3; ++k) {
            const std::size_t a = faces[f][k], b = faces[f][(k + 1) % 3];
            sides.push_back({{std::min(a, b), std::max(a, b)}, f});
        }
    std::sort(sides.begin(), sides.end());
    std::vector<EdgeFaces> edges;
    for (const auto& side : sides) {
        if (edges.empty() || edges.back().edge != side.first)
            edges.push_back({side.first, {}});
        edges.back().faces.push_back(side.second);
    }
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
// each face's piece.
std::vector<PieceTopology> TopologyOfWelded(const std::vector<Face>& faces, std::vector<std::size_t>* pieceOf = nullptr)
{
    const std::vector<EdgeFaces> edges = EdgesOf(faces);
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
    std::map<std::size_t, std::size_t> pieceOfRoot;
    std::vector<std::size_t> piece(faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f)
        piece[f] = pieceOfRoot.emplace(byEdge.Root(f), pieceOfRoot.size()).first->second;
    std::vector<PieceTopology> pieces(pieceOfRoot.size());
    for (std::size_t f = 0; f < faces.size(); ++f) {
        ++pieces[piece[f]].faces;
        for (int k = 0; k < 3; ++k)
            if (corners.Root(3 * f + k) == 3 * f + k)
                ++pieces[piece[f]].vertices;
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

long GenusOf(const std::vector<Face>& faces)
{
    long genus = 0;
    for (const PieceTopology& p : TopologyOfWelded(faces))
        genus += p.genus;
    return genus;
}

// The points in cubes of the given side, for the points within one side of a place.
class PointGrid
{
public:
    PointGrid(const std::vector<OrientedPoint>& points, double side) : points_(points), side_(side)
    {
        for (std::size_t i = 0; i < points.size(); ++i)
            if (std::isfinite(points[i].position[0]) && std::isfinite(points[i].position[1]) && std::isfinite(points[i].position[2]))
                cells_.push_back({Key(Cell(points[i].position[0]), Cell(points[i].position[1]), Cell(points[i].position[2])), i});
        std::sort(cells_.begin(), cells_.end());
    }

    // Whether a point within one side of `at` has a normal within 60 degrees of +-`normal`.
    bool Bears(const Point3& at, const Point3& normal) const
    {
        const std::int64_t x = Cell(at[0]), y = Cell(at[1]), z = Cell(at[2]);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    const std::uint64_t key = Key(x + dx, y + dy, z + dz);
                    auto it = std::lower_bound(cells_.begin(), cells_.end(), std::make_pair(key, std::size_t(0)));
                    for (; it != cells_.end() && it->first == key; ++it) {
                        const OrientedPoint& p = points_[it->second];
                        const Point3 d{p.position[0] - at[0], p.position[1] - at[1], p.position[2] - at[2]};
                        const Point3 n{p.normal[0], p.normal[1], p.normal[2]};
                        if (Dot(d, d) <= side_ * side_ && std::abs(Dot(n, normal)) >= 0.5)
                            return true;
                    }
                }
        return false;
    }

private:
    std::int64_t Cell(double v) const
    {
        return static_cast<std::int64_t>(std::floor(std::clamp(v / side_, -1e6, 1e6)));
    }
    static std::uint64_t Key(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        auto bits = [](std::int64_t v) { return static_cast<std::uint64_t>(v + (1 << 20)) & 0x1fffff; };
        return (bits(x) << 42) | (bits(y) << 21) | bits(z);
    }

    const std::vector<OrientedPoint>& points_;
    double side_;
    std::vector<std::pair<std::uint64_t, std::size_t>> cells_;
};

// The loops of edges left open where the faces `taken` are taken out, between them and the
// faces beside them, each as its corners in the order of those faces' own edges; false where
// they do not close.
bool OpenedLoops(const std::vector<Face>& faces, const std::vector<char>& taken, const std::vector<EdgeFaces>& edges,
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
    std::sort(opened.begin(), opened.end());
    std::vector<char> used(opened.size(), 0);
    for (std::size_t start = 0; start < opened.size(); ++start) {
        if (used[start])
            continue;
        std::vector<std::size_t> loop;
        std::size_t at = start;
        while (true) {
            used[at] = 1;
            loop.push_back(opened[at].first);
            const std::size_t next = opened[at].second;
            if (next == opened[start].first)
                break;
            auto it = std::lower_bound(opened.begin(), opened.end(), std::make_pair(next, std::size_t(0)));
            while (it != opened.end() && it->first == next && used[std::size_t(it - opened.begin())])
                ++it;
            if (it == opened.end() || it->first != next)
                return false;
            at = std::size_t(it - opened.begin());
        }
        loops.push_back(std::move(loop));
    }
    return true;
}

} // namespace

std::vector<PieceTopology> MeshTopology(const std::vector<Point3>& vertices, const std::vector<Face>& faces)
{
    return TopologyOfWelded(Welded(vertices, faces));
}

std::size_t CutUnsupportedHandles(const std::vector<OrientedPoint>& points, double reach, SurfaceMesh& mesh)
{
    if (!(reach > 0) || !std::isfinite(reach) || mesh.faces.empty())
        return 0;
    for (const Face& f : mesh.faces)
        for (std::size_t v : f)
            if (v >= mesh.vertices.size())
                return 0;
    // Faces with a repeated corner have no place in a surface's topology: they stay as they are.
    std::vector<std::size_t> proper;
    std::vector<Face> faces;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const Face& face = mesh.faces[f];
        if (face[0] != face[1] && face[1] != face[2] && face[0] != face[2]) {
            proper.push_back(f);
            faces.push_back(face);
        }
    }
    std::vector<std::size_t> pieceOf;
    const std::vector<PieceTopology> pieces = TopologyOfWelded(faces, &pieceOf);
    if (std::none_of(pieces.begin(), pieces.end(), [](const PieceTopology& p) { return p.genus > 0; }))
        return 0;

    const PointGrid grid(points, reach);
    std::vector<char> bare(faces.size(), 0);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        if (pieces[pieceOf[f]].genus <= 0)
            continue;
        const Point3 &a = mesh.vertices[faces[f][0]], &b = mesh.vertices[faces[f][1]], &c = mesh.vertices[faces[f][2]];
        Point3 n = Cross(Minus(b, a), Minus(c, a));
        const double length = std::sqrt(Dot(n, n));
        if (!(length > 0))
            continue;
        n = {n[0] / length, n[1] / length, n[2] / length};
        bare[f] = !grid.Bears({(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3}, n);
    }
    // Stretches of bare faces joined over edges of two faces.
    const std::vector<EdgeFaces> edges = EdgesOf(faces);
    Joined stretch(faces.size());
    for (const EdgeFaces& e : edges)
        if (e.faces.size() == 2 && bare[e.faces[0]] && bare[e.faces[1]])
            stretch.Join(e.faces[0], e.faces[1]);
    std::map<std::size_t, std::vector<std::size_t>> stretches; // by their first face
    for (std::size_t f = 0; f < faces.size(); ++f)
        if (bare[f])
            stretches[stretch.Root(f)].push_back(f);

    std::vector<char> removed(faces.size(), 0);
    std::vector<Face> caps;
    std::vector<std::size_t> capPiece;
    std::size_t cut = 0;
    for (const auto& entry : stretches) {
        const std::vector<std::size_t>& members = entry.second;
        const std::size_t piece = pieceOf[members.front()];
        // A disk taken out and closed again leaves the genus as it was.
        std::vector<Face> own;
        for (std::size_t f : members)
            own.push_back(faces[f]);
        const std::vector<PieceTopology> shape = TopologyOfWelded(own);
        if (shape.size() == 1 && shape[0].genus == 0 && shape[0].boundaryLoops <= 1)
            continue;
        std::vector<Face> before, after;
        for (std::size_t f = 0; f < faces.size(); ++f)
            if (pieceOf[f] == piece && !removed[f]) {
                before.push_back(faces[f]);
                if (!bare[f] || stretch.Root(f) != entry.first)
                    after.push_back(faces[f]);
            }
        for (std::size_t i = 0; i < caps.size(); ++i)
            if (capPiece[i] == piece) {
                before.push_back(caps[i]);
                after.push_back(caps[i]);
            }
        // The faces beside a stretch over edges of two are never bare: none of them was taken out.
        std::vector<char> taken(faces.size(), 0);
        for (std::size_t f : members)
            taken[f] = 1;
        std::vector<std::vector<std::size_t>> loops;
        if (!OpenedLoops(faces, taken, edges, loops))
            continue;
        std::vector<Point3> centres;
        std::vector<Face> closing;
        std::size_t next = mesh.vertices.size();
        for (const auto& loop : loops) {
            Point3 centre{0, 0, 0};
            for (std::size_t v : loop)
                for (int k = 0; k < 3; ++k)
                    centre[k] += mesh.vertices[v][k] / static_cast<double>(loop.size());
            centres.push_back(centre);
            for (std::size_t i = 0; i < loop.size(); ++i)
                closing.push_back({loop[(i + 1) % loop.size()], loop[i], next});
            ++next;
        }
        after.insert(after.end(), closing.begin(), closing.end());
        if (GenusOf(after) >= GenusOf(before))
            continue;
        for (std::size_t f : members)
            removed[f] = 1;
        mesh.vertices.insert(mesh.vertices.end(), centres.begin(), centres.end());
        caps.insert(caps.end(), closing.begin(), closing.end());
        capPiece.insert(capPiece.end(), closing.size(), piece);
        ++cut;
    }
    if (cut == 0)
        return 0;

    // The faces kept in their order, the closing fans after them, the vertices no face uses
    // dropped.
    std::vector<char> drop(mesh.faces.size(), 0);
    for (std::size_t f = 0; f < faces.size(); ++f)
        drop[proper[f]] = removed[f];
    std::vector<Face> kept;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f)
        if (!drop[f])
            kept.push_back(mesh.faces[f]);
    kept.insert(kept.end(), caps.begin(), caps.end());
    std::vector<std::size_t> index(mesh.vertices.size(), SIZE_MAX);
    for (const Face& f : kept)
        for (std::size_t v : f)
            index[v] = 0;
    std::vector<Point3> vertices;
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
        if (index[v] == 0) {
            index[v] = vertices.size();
            vertices.push_back(mesh.vertices[v]);
        }
    for (Face& f : kept)
        for (std::size_t& v : f)
            v = index[v];
    mesh.vertices = std::move(vertices);
    mesh.faces = std::move(kept);
    return cut;
}

} // namespace LocalEngines
