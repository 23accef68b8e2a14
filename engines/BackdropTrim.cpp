#include "engines/BackdropTrim.h"
#include "engines/InParallel.h"
#include "engines/SurfaceTopology.h"
#include "engines/ViewDepth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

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

// Each face's centre where the views fall on their maps: `seen(view, face, pixel, depth)` for
// each face before a view whose map fits it and whose centre falls in its picture. False, with
// nothing seen, for a mesh with a corner out of range.
bool ForEachFaceSeen(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps, const SurfaceMesh& mesh,
                     const std::function<void(std::size_t, std::size_t, std::size_t, double)>& seen)
{
    const std::size_t faces = mesh.faces.size(), vertices = mesh.vertices.size();
    for (const auto& f : mesh.faces)
        for (std::size_t v : f)
            if (v >= vertices)
                return false;
    const std::vector<std::array<double, 3>> centres = FaceCentres(mesh);
    for (std::size_t v = 0; v < std::min(views.size(), maps.size()); ++v) {
        const StereoView& view = views[v];
        const DepthMap& map = maps[v];
        const std::size_t pixels = static_cast<std::size_t>(std::max(0, map.width)) * static_cast<std::size_t>(std::max(0, map.height));
        if (map.width != view.width || map.height != view.height || pixels == 0 || map.depth.size() != pixels
            || !(view.fx > 0) || !(view.fy > 0))
            continue;
        const auto& R = view.R;
        for (std::size_t f = 0; f < faces; ++f) {
            const std::array<double, 3>& c = centres[f];
            const double z = R[6] * c[0] + R[7] * c[1] + R[8] * c[2] + view.t[2];
            if (!(z > 0))
                continue;
            const double x = R[0] * c[0] + R[1] * c[1] + R[2] * c[2] + view.t[0];
            const double y = R[3] * c[0] + R[4] * c[1] + R[5] * c[2] + view.t[1];
            const double u = std::floor(view.fx * x / z + view.cx), w = std::floor(view.fy * y / z + view.cy);
            if (!(u >= 0 && w >= 0 && u < view.width && w < view.height))
                continue;
            seen(v, f, static_cast<std::size_t>(w) * view.width + static_cast<std::size_t>(u), z);
        }
    }
    return true;
}

// Twice the face's area along its normal (the cross product of two of its edges).
std::array<double, 3> AreaVector(const SurfaceMesh& mesh, std::size_t f)
{
    const auto& a = mesh.vertices[mesh.faces[f][0]], &b = mesh.vertices[mesh.faces[f][1]], &c = mesh.vertices[mesh.faces[f][2]];
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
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
            const auto& n = normals[f];
            const double toEye[3] = {eye[0] - centres[f][0], eye[1] - centres[f][1], eye[2] - centres[f][2]};
            const double lengths = std::sqrt((n[0] * n[0] + n[1] * n[1] + n[2] * n[2])
                                             * (toEye[0] * toEye[0] + toEye[1] * toEye[1] + toEye[2] * toEye[2]));
            if (!(std::abs(n[0] * toEye[0] + n[1] * toEye[1] + n[2] * toEye[2]) >= kLeastFacing * lengths))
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

} // namespace LocalEngines
