#include "engines/BackdropTrim.h"
#include "engines/InParallel.h"
#include "engines/SurfaceTopology.h"
#include "engines/ViewDepth.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace LocalEngines {

namespace {

// Relative depth difference of a view's depth from a face's within which the view sees the face.
constexpr double kOnSurface = 0.01;
// How much farther than a face, relative to its depth, a view's depth lies where it sees past it.
constexpr double kPastSurface = 1.1;
// The share of a piece's area seen through that leaves it out.
constexpr double kSeenThroughShare = 0.25;
// Views that see a face before the rest of the mesh, for a surface that the photos saw.
constexpr int kSeeingViews = 2;
// The share of a piece's area that so many views see, below which it is left out.
constexpr double kSeenShare = 0.1;
// Of a face's normal, the least cosine to a view's line of sight for the view to see it.
constexpr double kLeastFacing = 0.1;
// Of a face's normal, the least cosine to a view's line of sight for the view to face it squarely.
constexpr double kSquarely = 0.5;
// The share of a piece's area that views facing it squarely find, below which it is left out.
constexpr double kFoundSquarelyShare = 1.0 / 3;

// The backdrop's pixels whose neighbours within the margin are all backdrop.
std::vector<std::uint8_t> DeepBackdrop(const DepthMap& map, int margin)
{
    const int w = map.width, h = map.height;
    std::vector<std::uint8_t> rows(map.backdrop.size(), 0), deep(map.backdrop.size(), 0);
    auto all = [&](const std::vector<std::uint8_t>& mask, int x, int y, bool alongRow) {
        for (int k = -margin; k <= margin; ++k) {
            const int u = alongRow ? x + k : x, v = alongRow ? y : y + k;
            if (u < 0 || v < 0 || u >= w || v >= h || !mask[static_cast<std::size_t>(v) * w + u])
                return false;
        }
        return true;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rows[static_cast<std::size_t>(y) * w + x] = all(map.backdrop, x, y, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            deep[static_cast<std::size_t>(y) * w + x] = all(rows, x, y, false);
    return deep;
}

// The centre of each face (its corners in range).
std::vector<std::array<double, 3>> FaceCentres(const SurfaceMesh& mesh)
{
    std::vector<std::array<double, 3>> centres(mesh.faces.size(), {0, 0, 0});
    for (std::size_t f = 0; f < mesh.faces.size(); ++f)
        for (std::size_t corner : mesh.faces[f])
            for (int k = 0; k < 3; ++k)
                centres[f][k] += mesh.vertices[corner][k] / 3;
    return centres;
}

// Each place where the views fall on their maps: `seen(view, place, pixel, depth)` for each place
// before a view whose map fits it and that falls in its picture.
void ForEachPlaceSeen(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps,
                      const std::vector<std::array<double, 3>>& places,
                      const std::function<void(std::size_t, std::size_t, std::size_t, double)>& seen)
{
    for (std::size_t v = 0; v < std::min(views.size(), maps.size()); ++v) {
        const StereoView& view = views[v];
        if (!MapFits(view, maps[v]))
            continue;
        for (std::size_t f = 0; f < places.size(); ++f) {
            const auto [x, y, z] = InCamera(view, places[f]);
            if (!(z > 0))
                continue;
            const double u = std::floor(view.fx * x / z + view.cx), w = std::floor(view.fy * y / z + view.cy);
            if (!(u >= 0 && w >= 0 && u < view.width && w < view.height))
                continue;
            seen(v, f, static_cast<std::size_t>(w) * view.width + static_cast<std::size_t>(u), z);
        }
    }
}

// Each face's centre where the views fall on their maps (ForEachPlaceSeen). False, with nothing
// seen, for a mesh with a corner out of range.
bool ForEachFaceSeen(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps, const SurfaceMesh& mesh,
                     const std::function<void(std::size_t, std::size_t, std::size_t, double)>& seen)
{
    const std::size_t vertices = mesh.vertices.size();
    for (const auto& f : mesh.faces)
        for (std::size_t v : f)
            if (v >= vertices)
                return false;
    ForEachPlaceSeen(views, maps, FaceCentres(mesh), seen);
    return true;
}

// Twice the face's area along its normal (the cross product of two of its edges).
std::array<double, 3> AreaVector(const SurfaceMesh& mesh, std::size_t f)
{
    const auto& a = mesh.vertices[mesh.faces[f][0]], &b = mesh.vertices[mesh.faces[f][1]], &c = mesh.vertices[mesh.faces[f][2]];
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
}

// Whether a face of the normal `n` (either side) at `centre` faces the eye within the angle of
// cosine `least`.
bool Faces(const std::array<double, 3>& n, const std::array<double, 3>& centre, const std::array<double, 3>& eye, double least)
{
    const double toEye[3] = {eye[0] - centre[0], eye[1] - centre[1], eye[2] - centre[2]};
    const double lengths = std::sqrt((n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) * (toEye[0] * toEye[0] + toEye[1] * toEye[1] + toEye[2] * toEye[2]));
    return std::abs(n[0] * toEye[0] + n[1] * toEye[1] + n[2] * toEye[2]) >= least * lengths;
}

// Leaves out the pieces but the largest (by area) for which `drop` holds of the share of their
// area that the faces `marked` (1) make. The number of faces left out.
template <typename Drop>
std::size_t DropPiecesByShare(SurfaceMesh& mesh, const std::vector<std::size_t>& piece, const std::vector<double>& marked, Drop&& drop)
{
    const std::size_t faces = mesh.faces.size();
    std::vector<double> area(faces, 0.0), markedArea(faces, 0.0);
    for (std::size_t f = 0; f < faces; ++f) {
        const std::array<double, 3> n = AreaVector(mesh, f);
        const double s = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        area[piece[f]] += s;
        markedArea[piece[f]] += marked[f] * s;
    }
    const std::size_t largest = static_cast<std::size_t>(std::max_element(area.begin(), area.end()) - area.begin());
    std::vector<std::array<std::size_t, 3>> kept;
    for (std::size_t f = 0; f < faces; ++f)
        if (piece[f] == largest || !(area[piece[f]] > 0) || !drop(markedArea[piece[f]] / area[piece[f]]))
            kept.push_back(mesh.faces[f]);
    const std::size_t left = faces - kept.size();
    if (left > 0)
        KeepOnlyFaces(mesh, std::move(kept));
    return left;
}

} // namespace

std::size_t TrimSeenPast(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps, SurfaceMesh& mesh,
                         int needed, int margin)
{
    const std::size_t faces = mesh.faces.size();
    std::vector<int> seenPast(faces, 0), seenOn(faces, 0);
    // A view without a backdrop only tells where it sees the surface.
    std::vector<std::vector<std::uint8_t>> deep(std::min(views.size(), maps.size()));
    for (std::size_t v = 0; v < deep.size(); ++v) {
        const DepthMap& map = maps[v];
        const std::size_t pixels = static_cast<std::size_t>(std::max(0, map.width)) * static_cast<std::size_t>(std::max(0, map.height));
        if (pixels > 0 && map.backdrop.size() == pixels && std::find(map.backdrop.begin(), map.backdrop.end(), 1) != map.backdrop.end())
            deep[v] = DeepBackdrop(map, std::max(0, margin));
    }
    const bool whole = ForEachFaceSeen(views, maps, mesh, [&](std::size_t v, std::size_t f, std::size_t pixel, double z) {
        if (!deep[v].empty())
            seenPast[f] += deep[v][pixel];
        const float d = maps[v].depth[pixel];
        seenOn[f] += d > 0 && std::abs(d - z) <= kOnSurface * z;
    });
    if (!whole)
        return 0;
    std::vector<std::array<std::size_t, 3>> kept;
    for (std::size_t f = 0; f < faces; ++f)
        if (seenPast[f] < needed || seenOn[f] > 0)
            kept.push_back(mesh.faces[f]);
    const std::size_t left = faces - kept.size();
    if (left == 0)
        return 0;
    KeepOnlyFaces(mesh, std::move(kept));
    return left;
}

std::size_t DropPiecesSeenThrough(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps, SurfaceMesh& mesh)
{
    const std::vector<std::size_t> piece = PiecesOfFaces(mesh);
    const std::size_t faces = mesh.faces.size();
    if (piece.size() != faces || faces == 0)
        return 0;
    std::vector<int> past(faces, 0), on(faces, 0);
    ForEachFaceSeen(views, maps, mesh, [&](std::size_t v, std::size_t f, std::size_t pixel, double z) {
        const float d = maps[v].depth[pixel];
        past[f] += d > kPastSurface * z;
        on[f] += d > 0 && std::abs(d - z) <= kOnSurface * z;
    });
    std::vector<double> seenThrough(faces, 0.0);
    for (std::size_t f = 0; f < faces; ++f)
        if (past[f] >= 2 && past[f] > on[f])
            seenThrough[f] = 1;
    return DropPiecesByShare(mesh, piece, seenThrough, [](double share) { return share > kSeenThroughShare; });
}

std::size_t DropPiecesSeenOnlyAslant(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps, SurfaceMesh& mesh)
{
    const std::vector<std::size_t> piece = PiecesOfFaces(mesh);
    const std::size_t faces = mesh.faces.size();
    if (piece.size() != faces || faces == 0)
        return 0;
    const std::vector<std::array<double, 3>> centres = FaceCentres(mesh);
    // Per face, the views facing it squarely that hold a depth on it.
    std::vector<int> squarely(faces, 0);
    const bool whole = ForEachFaceSeen(views, maps, mesh, [&](std::size_t v, std::size_t f, std::size_t pixel, double z) {
        const float d = maps[v].depth[pixel];
        if (!(d > 0 && std::abs(d - z) <= kOnSurface * z))
            return;
        squarely[f] += Faces(AreaVector(mesh, f), centres[f], views[v].Centre(), kSquarely);
    });
    // Fewer views with maps than it takes to find a face tell nothing.
    std::size_t fitting = 0;
    for (std::size_t v = 0; v < std::min(views.size(), maps.size()); ++v)
        fitting += MapFits(views[v], maps[v]);
    if (!whole || fitting < static_cast<std::size_t>(kSeeingViews))
        return 0;
    std::vector<double> seen(faces, 0.0);
    for (std::size_t f = 0; f < faces; ++f)
        seen[f] = squarely[f] >= 1;
    return DropPiecesByShare(mesh, piece, seen, [](double share) { return share < kFoundSquarelyShare; });
}

std::size_t DropPiecesNoViewSees(const std::vector<StereoView>& views, SurfaceMesh& mesh, int threads)
{
    const std::vector<std::size_t> piece = PiecesOfFaces(mesh);
    const std::size_t faces = mesh.faces.size();
    if (piece.size() != faces || faces == 0
        || std::all_of(piece.begin(), piece.end(), [&](std::size_t p) { return p == piece.front(); }))
        return 0;
    const std::vector<std::array<double, 3>> centres = FaceCentres(mesh);
    std::vector<std::array<double, 3>> normals(faces);
    for (std::size_t f = 0; f < faces; ++f)
        normals[f] = AreaVector(mesh, f);
    // Per view, the faces it sees before the rest of the mesh and facing it (either side).
    std::vector<std::vector<std::uint8_t>> sees(views.size());
    InParallel(views.size(), threads, [&](std::size_t v) {
        const StereoView& view = views[v];
        if (!(view.fx > 0) || !(view.fy > 0) || view.width <= 0 || view.height <= 0)
            return;
        const std::vector<float> depth = MeshDepthInView(view, mesh.vertices, mesh.faces);
        const std::array<double, 3> eye = view.Centre();
        sees[v].assign(faces, 0);
        for (std::size_t f = 0; f < faces; ++f) {
            const std::array<double, 3> c = InCamera(view, centres[f]);
            if (!(c[2] > 0))
                continue;
            const double x = std::round(view.fx * c[0] / c[2] + view.cx - 0.5), y = std::round(view.fy * c[1] / c[2] + view.cy - 0.5);
            if (!(x >= 0 && y >= 0 && x < view.width && y < view.height))
                continue;
            if (!Faces(normals[f], centres[f], eye, kLeastFacing))
                continue;
            sees[v][f] = depth[static_cast<std::size_t>(y) * view.width + static_cast<std::size_t>(x)] >= HiddenBelow(view, c[2]);
        }
    });
    // Fewer views than it takes to see a face tell nothing.
    if (std::count_if(sees.begin(), sees.end(), [](const std::vector<std::uint8_t>& by) { return !by.empty(); }) < kSeeingViews)
        return 0;
    std::vector<double> seen(faces, 0.0);
    for (std::size_t f = 0; f < faces; ++f) {
        int count = 0;
        for (const auto& by : sees)
            count += !by.empty() && by[f];
        seen[f] = count >= kSeeingViews;
    }
    return DropPiecesByShare(mesh, piece, seen, [](double share) { return share < kSeenShare; });
}

namespace {

// The fewest faces closed round a region goes with.
constexpr int kEnclosedFaces = 10;
// How far the surface closes round a face.
constexpr char kOpen = 0, kNearlyClosed = 1, kClosed = 2;
// A piece cut loose from what it was cut from goes with the cut when it is smaller than this share of the rest.
constexpr double kLooseShare = 0.1;

// Faces filed by cells of a grid, for rays cast through them.
class FaceGrid
{
public:
    FaceGrid(const SurfaceMesh& mesh, double side) : mMesh(mesh), mSide(side), mStamp(mesh.faces.size(), SIZE_MAX)
    {
        mLow = mHigh = mesh.vertices.front();
        for (const auto& v : mesh.vertices)
            for (int k = 0; k < 3; ++k) {
                mLow[k] = std::min(mLow[k], v[k]);
                mHigh[k] = std::max(mHigh[k], v[k]);
            }
        // At most 128 cells along any side.
        for (int k = 0; k < 3; ++k)
            mSide = std::max(mSide, (mHigh[k] - mLow[k]) / 128);
        for (int k = 0; k < 3; ++k)
            mCells[k] = std::max(1L, static_cast<long>(std::ceil((mHigh[k] - mLow[k]) / mSide)));
        mGrid.resize(static_cast<std::size_t>(mCells[0] * mCells[1] * mCells[2]));
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            std::array<long, 3> a{LONG_MAX, LONG_MAX, LONG_MAX}, b{0, 0, 0};
            for (std::size_t v : mesh.faces[f])
                for (int k = 0; k < 3; ++k) {
                    a[k] = std::min(a[k], CellOf(mesh.vertices[v], k));
                    b[k] = std::max(b[k], CellOf(mesh.vertices[v], k));
                }
            for (long x = a[0]; x <= b[0]; ++x)
                for (long y = a[1]; y <= b[1]; ++y)
                    for (long z = a[2]; z <= b[2]; ++z)
                        mGrid[static_cast<std::size_t>((x * mCells[1] + y) * mCells[2] + z)].push_back(f);
        }
    }

    // Whether the ray from `o` along the unit `d` meets a face but `from` within `reach`.
    bool Meets(std::size_t from, const std::array<double, 3>& o, const std::array<double, 3>& d, double reach)
    {
        const std::size_t ray = mRays++;
        const int steps = static_cast<int>(std::ceil(reach / (0.5 * mSide)));
        long last = -1;
        for (int i = 0; i <= steps; ++i) {
            const double t = std::min(reach, i * 0.5 * mSide);
            const std::array<double, 3> p{o[0] + t * d[0], o[1] + t * d[1], o[2] + t * d[2]};
            const long c = (CellOf(p, 0) * mCells[1] + CellOf(p, 1)) * mCells[2] + CellOf(p, 2);
            if (c == last)
                continue;
            last = c;
            for (std::size_t g : mGrid[static_cast<std::size_t>(c)]) {
                if (g == from || mStamp[g] == ray)
                    continue;
                mStamp[g] = ray;
                const auto& v0 = mMesh.vertices[mMesh.faces[g][0]], & v1 = mMesh.vertices[mMesh.faces[g][1]],
                            & v2 = mMesh.vertices[mMesh.faces[g][2]];
                const double e1[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]}, e2[3] = {v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]};
                const double pv[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
                const double det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
                if (!(std::abs(det) > 0))
                    continue;
                const double tv[3] = {o[0] - v0[0], o[1] - v0[1], o[2] - v0[2]};
                const double u = (tv[0] * pv[0] + tv[1] * pv[1] + tv[2] * pv[2]) / det;
                if (!(u >= 0 && u <= 1))
                    continue;
                const double qv[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2], tv[0] * e1[1] - tv[1] * e1[0]};
                const double w = (d[0] * qv[0] + d[1] * qv[1] + d[2] * qv[2]) / det;
                const double along = (e2[0] * qv[0] + e2[1] * qv[1] + e2[2] * qv[2]) / det;
                if (w >= 0 && u + w <= 1 && along > 1e-9 * reach && along <= reach)
                    return true;
            }
        }
        return false;
    }

private:
    long CellOf(const std::array<double, 3>& p, int k) const
    {
        return std::max(0L, std::min(mCells[k] - 1, static_cast<long>(std::floor((p[k] - mLow[k]) / mSide))));
    }

    const SurfaceMesh& mMesh;
    double mSide;
    std::array<double, 3> mLow, mHigh;
    std::array<long, 3> mCells;
    std::vector<std::vector<std::size_t>> mGrid;
    std::vector<std::size_t> mStamp; // the last ray that tried each face
    std::size_t mRays = 0;
};

// The pieces of the faces not `taken` (joined over the edges in `beside`), each named by its first face.
std::vector<std::size_t> PiecesLeft(const std::vector<std::vector<std::size_t>>& beside, const std::vector<char>& taken)
{
    const std::size_t faces = beside.size();
    std::vector<std::size_t> of(faces, SIZE_MAX);
    for (std::size_t first = 0; first < faces; ++first) {
        if (of[first] != SIZE_MAX || taken[first])
            continue;
        std::vector<std::size_t> stack{first};
        of[first] = first;
        while (!stack.empty()) {
            const std::size_t f = stack.back();
            stack.pop_back();
            for (std::size_t g : beside[f])
                if (of[g] == SIZE_MAX && !taken[g]) {
                    of[g] = first;
                    stack.push_back(g);
                }
        }
    }
    return of;
}

} // namespace

std::size_t DropEnclosedRegions(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps, SurfaceMesh& mesh,
                                double reach, double around, std::vector<std::array<std::array<double, 3>, 3>>* cut)
{
    if (cut)
        cut->clear();
    const std::size_t faces = mesh.faces.size(), vertices = mesh.vertices.size();
    if (faces == 0 || !(reach > 0))
        return 0;
    for (const auto& v : mesh.vertices)
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
            return 0;
    for (const auto& f : mesh.faces)
        for (std::size_t v : f)
            if (v >= vertices)
                return 0;
    const std::vector<std::array<double, 3>> centres = FaceCentres(mesh);
    std::vector<std::array<double, 3>> normals(faces);
    std::vector<double> area(faces, 0.0);
    for (std::size_t f = 0; f < faces; ++f) {
        normals[f] = AreaVector(mesh, f);
        area[f] = 0.5 * std::sqrt(normals[f][0] * normals[f][0] + normals[f][1] * normals[f][1] + normals[f][2] * normals[f][2]);
    }
    std::vector<std::array<double, 3>> eyes(views.size());
    for (std::size_t v = 0; v < views.size(); ++v)
        eyes[v] = views[v].Centre();
    // Of the views a face turns to: all, and those that see it.
    std::vector<int> facing(faces, 0), on(faces, 0);
    ForEachFaceSeen(views, maps, mesh, [&](std::size_t v, std::size_t f, std::size_t pixel, double z) {
        double dot = 0;
        for (int k = 0; k < 3; ++k)
            dot += normals[f][k] * (eyes[v][k] - centres[f][k]);
        if (!(dot > 0))
            return;
        const float d = maps[v].depth[pixel];
        ++facing[f];
        on[f] += d > 0 && std::abs(d - z) <= kOnSurface * z;
    });
    // A face is closed round where twelve rays from its centre, 30 and 60 degrees off its normal,
    // all meet other faces within the reach (or, both ways, within `around`), and nearly so where
    // all but one of a way do within `around`: a floor under a body, open below, never is.
    FaceGrid grid(mesh, 0.25 * reach);
    std::vector<char> closed(faces, kOpen);
    for (std::size_t f = 0; f < faces; ++f) {
        if (!(area[f] > 0) || 2 * on[f] > facing[f])
            continue;
        const double length = 2 * area[f];
        const std::array<double, 3> n{normals[f][0] / length, normals[f][1] / length, normals[f][2] / length};
        std::array<double, 3> t = std::abs(n[0]) < 0.9 ? std::array<double, 3>{0, -n[2], n[1]} : std::array<double, 3>{-n[2], 0, n[0]};
        const double tl = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        for (double& x : t)
            x /= tl;
        const std::array<double, 3> b{n[1] * t[2] - n[2] * t[1], n[2] * t[0] - n[0] * t[2], n[0] * t[1] - n[1] * t[0]};
        // The rays that meet nothing within `far`, counted up to two.
        const auto missesOver = [&](double way, double far) {
            int missed = 0;
            for (int r = 0; r < 12 && missed < 2; ++r) {
                const double up = r < 6 ? 0.5 : 0.87, across = std::sqrt(1 - up * up);
                const double turn = (r + 0.5 * (r >= 6)) * 2 * M_PI / 6;
                std::array<double, 3> d;
                for (int k = 0; k < 3; ++k)
                    d[k] = way * up * n[k] + across * (std::cos(turn) * t[k] + std::sin(turn) * b[k]);
                missed += !grid.Meets(f, centres[f], d, far);
            }
            return missed;
        };
        // Open, unless the reach closes it or `around` does, both ways, but for a ray of a way.
        int missed = missesOver(1, reach) == 0 ? 0 : 2;
        if (missed && around > 0) {
            const int ahead = missesOver(1, around);
            if (ahead < 2)
                missed = std::max(ahead, missesOver(-1, around));
        }
        closed[f] = missed == 0 ? kClosed : missed == 1 ? kNearlyClosed : kOpen;
    }
    // Faces joined over edges of two faces.
    std::vector<std::array<std::size_t, 3>> edges; // lower corner, higher corner, face
    edges.reserve(3 * faces);
    for (std::size_t f = 0; f < faces; ++f)
        for (int k = 0; k < 3; ++k) {
            const std::size_t a = mesh.faces[f][k], b = mesh.faces[f][(k + 1) % 3];
            edges.push_back({std::min(a, b), std::max(a, b), f});
        }
    std::sort(edges.begin(), edges.end());
    const auto sameEdge = [&](std::size_t e, std::size_t g) { return edges[e][0] == edges[g][0] && edges[e][1] == edges[g][1]; };
    std::vector<std::vector<std::size_t>> beside(faces);
    for (std::size_t e = 0; e + 1 < edges.size(); ++e)
        if (sameEdge(e, e + 1) && (e + 2 >= edges.size() || !sameEdge(e, e + 2)) && (e == 0 || !sameEdge(e - 1, e))) {
            beside[edges[e][2]].push_back(edges[e + 1][2]);
            beside[edges[e + 1][2]].push_back(edges[e][2]);
        }
    // Regions of faces closed round, or nearly, that the views turn to go, where enough of them are
    // closed round: a few rays leave a cavity through the gaps of its sheets, while an inside open to
    // the sky over a rim has no face closed round.
    std::vector<char> taken(faces, 0), done(faces, 0);
    for (std::size_t start = 0; start < faces; ++start) {
        if (closed[start] == kOpen || done[start])
            continue;
        std::vector<std::size_t> region{start};
        done[start] = 1;
        long seeing = 0, closedRound = 0;
        for (std::size_t i = 0; i < region.size(); ++i) {
            seeing += facing[region[i]];
            closedRound += closed[region[i]] == kClosed;
            for (std::size_t g : beside[region[i]])
                if (closed[g] != kOpen && !done[g]) {
                    done[g] = 1;
                    region.push_back(g);
                }
        }
        if (closedRound >= kEnclosedFaces && seeing >= static_cast<long>(region.size()))
            for (std::size_t f : region)
                taken[f] = 1;
    }
    if (std::find(taken.begin(), taken.end(), 1) == taken.end())
        return 0;
    // Pieces the cut leaves loose from the rest of what they were cut from go with it.
    const std::vector<std::size_t> before = PiecesLeft(beside, std::vector<char>(faces, 0)), after = PiecesLeft(beside, taken);
    std::vector<double> areaAfter(faces, 0.0), largestOf(faces, 0.0);
    for (std::size_t f = 0; f < faces; ++f)
        if (!taken[f])
            areaAfter[after[f]] += area[f];
    for (std::size_t f = 0; f < faces; ++f)
        if (!taken[f])
            largestOf[before[f]] = std::max(largestOf[before[f]], areaAfter[after[f]]);
    for (std::size_t f = 0; f < faces; ++f)
        if (!taken[f] && areaAfter[after[f]] < kLooseShare * largestOf[before[f]])
            taken[f] = 2;
    if (cut)
        for (std::size_t f = 0; f < faces; ++f)
            if (taken[f])
                cut->push_back({mesh.vertices[mesh.faces[f][0]], mesh.vertices[mesh.faces[f][1]], mesh.vertices[mesh.faces[f][2]]});
    // The edges of kept faces left open, as those faces run them.
    std::vector<std::pair<std::size_t, std::size_t>> opened;
    std::vector<std::array<std::size_t, 3>> kept;
    for (std::size_t f = 0; f < faces; ++f) {
        if (taken[f])
            continue;
        kept.push_back(mesh.faces[f]);
        for (int k = 0; k < 3; ++k) {
            const std::size_t a = mesh.faces[f][k], b = mesh.faces[f][(k + 1) % 3];
            auto it = std::lower_bound(edges.begin(), edges.end(), std::array<std::size_t, 3>{std::min(a, b), std::max(a, b), 0});
            bool besideTaken = false;
            for (; it != edges.end() && (*it)[0] == std::min(a, b) && (*it)[1] == std::max(a, b); ++it)
                besideTaken = besideTaken || taken[(*it)[2]];
            if (besideTaken)
                opened.push_back({a, b});
        }
    }
    const std::size_t left = faces - kept.size();
    // Each loop they make is closed by a fan about its middle.
    for (const auto& one : LoopsOfOpenedEdges(std::move(opened))) {
        if (one.size() < 3)
            continue;
        std::array<double, 3> middle{0, 0, 0};
        for (std::size_t v : one)
            for (int k = 0; k < 3; ++k)
                middle[k] += mesh.vertices[v][k] / one.size();
        const std::size_t c = mesh.vertices.size();
        mesh.vertices.push_back(middle);
        for (std::size_t k = 0; k < one.size(); ++k)
            kept.push_back({one[(k + 1) % one.size()], one[k], c});
    }
    KeepOnlyFaces(mesh, std::move(kept));
    return left;
}

namespace {

// The squared distance from p to the triangle abc.
double SquaredToTriangle(const std::array<double, 3>& p, const std::array<std::array<double, 3>, 3>& t)
{
    const auto sub = [](const std::array<double, 3>& x, const std::array<double, 3>& y) {
        return std::array<double, 3>{x[0] - y[0], x[1] - y[1], x[2] - y[2]};
    };
    const auto dot = [](const std::array<double, 3>& x, const std::array<double, 3>& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    const std::array<double, 3> ab = sub(t[1], t[0]), ac = sub(t[2], t[0]), ap = sub(p, t[0]);
    const auto at = [&](double v, double w) {
        const std::array<double, 3> q{t[0][0] + v * ab[0] + w * ac[0], t[0][1] + v * ab[1] + w * ac[1], t[0][2] + v * ab[2] + w * ac[2]};
        const std::array<double, 3> d = sub(p, q);
        return dot(d, d);
    };
    // The nearest place of the triangle: within it, or on one of its sides.
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    const double aa = dot(ab, ab), bb = dot(ac, ac), ab_ac = dot(ab, ac);
    const double det = aa * bb - ab_ac * ab_ac;
    if (det > 0) {
        const double v = (bb * d1 - ab_ac * d2) / det, w = (aa * d2 - ab_ac * d1) / det;
        if (v >= 0 && w >= 0 && v + w <= 1)
            return at(v, w);
    }
    const auto onSide = [&](const std::array<double, 3>& from, const std::array<double, 3>& to) {
        const std::array<double, 3> e = sub(to, from), f = sub(p, from);
        const double ee = dot(e, e);
        const double s = ee > 0 ? std::clamp(dot(f, e) / ee, 0.0, 1.0) : 0.0;
        const std::array<double, 3> d{f[0] - s * e[0], f[1] - s * e[1], f[2] - s * e[2]};
        return dot(d, d);
    };
    return std::min({onSide(t[0], t[1]), onSide(t[1], t[2]), onSide(t[2], t[0])});
}

} // namespace

// The cosine, between a point's normal and the way to a view, below which the view is behind
// the point's face: some 17 degrees past edge-on, as far as normals near edges stray.
constexpr double kBehindFace = -0.3;

std::vector<bool> PointsSeenThrough(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps,
                                    const std::vector<OrientedPoint>& points, double past, int reach)
{
    std::vector<bool> through(points.size(), false);
    if (!(past > 0))
        return through;
    std::vector<std::array<double, 3>> places(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        places[i] = {points[i].position[0], points[i].position[1], points[i].position[2]};
    const int r = std::max(0, reach);
    std::vector<int> pastIt(points.size(), 0), onIt(points.size(), 0);
    ForEachPlaceSeen(views, maps, places, [&](std::size_t v, std::size_t i, std::size_t pixel, double z) {
        const DepthMap& map = maps[v];
        const bool backdrop = map.backdrop.size() == map.depth.size();
        const int u = static_cast<int>(pixel % static_cast<std::size_t>(map.width)),
                  w = static_cast<int>(pixel / static_cast<std::size_t>(map.width));
        // A view behind the point's face, well past edge-on, looks past the part it stands on.
        const std::array<double, 3> c = views[v].Centre();
        const double to[3] = {c[0] - places[i][0], c[1] - places[i][1], c[2] - places[i][2]};
        const double length = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
        const double facing = to[0] * points[i].normal[0] + to[1] * points[i].normal[1] + to[2] * points[i].normal[2];
        bool beyond = facing > kBehindFace * length, on = false;
        for (int y = std::max(0, w - r); y <= std::min(map.height - 1, w + r); ++y)
            for (int x = std::max(0, u - r); x <= std::min(map.width - 1, u + r); ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * map.width + static_cast<std::size_t>(x);
                const float d = map.depth[at];
                on = on || (d > 0 && std::abs(d - z) <= kOnSurface * z);
                beyond = beyond && ((backdrop && map.backdrop[at]) || d > (1 + past) * z);
            }
        pastIt[i] += beyond;
        onIt[i] += on;
    });
    for (std::size_t i = 0; i < points.size(); ++i)
        through[i] = pastIt[i] >= kSeeingViews && pastIt[i] > onIt[i];
    return through;
}

std::vector<bool> PointsOnTriangles(const std::vector<OrientedPoint>& points,
                                    const std::vector<std::array<std::array<double, 3>, 3>>& triangles, double within)
{
    std::vector<bool> on(points.size(), false);
    if (!(within > 0) || triangles.empty())
        return on;
    for (const auto& t : triangles)
        for (const auto& c : t)
            if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]))
                return on;
    // The triangles filed by the cells of a grid of side `within` that their boxes, widened by it, meet.
    const auto key = [](std::int64_t x, std::int64_t y, std::int64_t z) {
        return (static_cast<std::uint64_t>(x & 0x1fffff) << 42) | (static_cast<std::uint64_t>(y & 0x1fffff) << 21)
               | static_cast<std::uint64_t>(z & 0x1fffff);
    };
    const auto cellOf = [&](double x) { return static_cast<std::int64_t>(std::floor(x / within)); };
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells;
    std::vector<std::size_t> large;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        std::array<std::int64_t, 3> low, high;
        for (int k = 0; k < 3; ++k) {
            const auto [lo, hi] = std::minmax({triangles[i][0][k], triangles[i][1][k], triangles[i][2][k]});
            low[k] = cellOf(lo - within);
            high[k] = cellOf(hi + within);
        }
        // One far larger than the cells is tried against every point instead.
        if ((high[0] - low[0] + 1) * (high[1] - low[1] + 1) * (high[2] - low[2] + 1) > 4096) {
            large.push_back(i);
            continue;
        }
        for (std::int64_t x = low[0]; x <= high[0]; ++x)
            for (std::int64_t y = low[1]; y <= high[1]; ++y)
                for (std::int64_t z = low[2]; z <= high[2]; ++z)
                    cells[key(x, y, z)].push_back(i);
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::array<double, 3> p{points[i].position[0], points[i].position[1], points[i].position[2]};
        const auto near = [&](std::size_t t) { return SquaredToTriangle(p, triangles[t]) <= within * within; };
        const auto cell = cells.find(key(cellOf(p[0]), cellOf(p[1]), cellOf(p[2])));
        on[i] = (cell != cells.end() && std::any_of(cell->second.begin(), cell->second.end(), near))
                || std::any_of(large.begin(), large.end(), near);
    }
    return on;
}

std::vector<bool> PointsOfCut(const std::vector<OrientedPoint>& points, const std::vector<std::array<std::array<double, 3>, 3>>& cut,
                              const SurfaceMesh& mesh, double spacing)
{
    std::vector<bool> of = PointsOnTriangles(points, cut, spacing);
    if (std::find(of.begin(), of.end(), true) == of.end())
        return of;
    for (const auto& v : mesh.vertices)
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
            return std::vector<bool>(points.size(), false);
    std::vector<std::array<std::array<double, 3>, 3>> left;
    left.reserve(mesh.faces.size());
    for (const auto& f : mesh.faces) {
        if (f[0] >= mesh.vertices.size() || f[1] >= mesh.vertices.size() || f[2] >= mesh.vertices.size())
            continue;
        left.push_back({mesh.vertices[f[0]], mesh.vertices[f[1]], mesh.vertices[f[2]]});
    }
    const std::vector<bool> onLeft = PointsOnTriangles(points, left, 0.5 * spacing);
    for (std::size_t i = 0; i < of.size(); ++i)
        of[i] = of[i] && !onLeft[i];
    return of;
}

namespace {

// The genus of the mesh, summed over its pieces, less that of what is left without the faces
// whose middles lie within `within` of one of the triangles; -1 for a corner out of range or a
// place that is not finite.
long HandlesNear(const SurfaceMesh& mesh, const std::vector<std::array<std::array<double, 3>, 3>>& triangles, double within)
{
    std::vector<OrientedPoint> middles;
    middles.reserve(mesh.faces.size());
    for (const auto& f : mesh.faces) {
        if (f[0] >= mesh.vertices.size() || f[1] >= mesh.vertices.size() || f[2] >= mesh.vertices.size())
            return -1;
        OrientedPoint middle{};
        for (int k = 0; k < 3; ++k)
            middle.position[k] =
                static_cast<float>((mesh.vertices[f[0]][k] + mesh.vertices[f[1]][k] + mesh.vertices[f[2]][k]) / 3);
        if (!std::isfinite(middle.position[0]) || !std::isfinite(middle.position[1]) || !std::isfinite(middle.position[2]))
            return -1;
        middles.push_back(middle);
    }
    const std::vector<bool> near = PointsOnTriangles(middles, triangles, within);
    std::vector<std::array<std::size_t, 3>> far;
    far.reserve(mesh.faces.size());
    for (std::size_t f = 0; f < mesh.faces.size(); ++f)
        if (!near[f])
            far.push_back(mesh.faces[f]);
    if (far.size() == mesh.faces.size())
        return 0;
    const auto genus = [&](const std::vector<std::array<std::size_t, 3>>& faces) {
        long all = 0;
        for (const PieceTopology& piece : MeshTopology(mesh.vertices, faces))
            all += std::max(0L, piece.genus);
        return all;
    };
    return std::max(0L, genus(mesh.faces) - genus(far));
}

} // namespace

bool KeepSurfaceMadeAgain(const SurfaceMesh& before, std::size_t enclosedBefore, const SurfaceMesh& again,
                          std::size_t enclosedAgain, const std::vector<std::array<std::array<double, 3>, 3>>& hole,
                          double within)
{
    if (!(2 * enclosedAgain < enclosedBefore))
        return false;
    const long handlesBefore = HandlesNear(before, hole, within), handlesAgain = HandlesNear(again, hole, within);
    return handlesBefore >= 0 && handlesAgain >= 0 && handlesAgain <= handlesBefore;
}

} // namespace LocalEngines
