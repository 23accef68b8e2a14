#include "engines/SilhouetteTrim.h"
#include "engines/Vec3.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <thread>
#include <utility>

namespace LocalEngines {

namespace {
namespace Trim {

// Per face: views that see it, views that see past it, and views in which it hides a hole.
struct Votes
{
    std::vector<int> support, against, holes;
    void Assign(std::size_t faces)
    {
        support.assign(faces, 0);
        against.assign(faces, 0);
        holes.assign(faces, 0);
    }
};

// 1 where a depth lies within `radius` pixels (in both directions) of the pixel.
std::vector<std::uint8_t> NearDepth(const DepthMap& map, int radius)
{
    const int w = map.width, h = map.height;
    std::vector<int> across(static_cast<std::size_t>(w) * h), prefix(static_cast<std::size_t>(std::max(w, h)) + 1);
    for (int y = 0; y < h; ++y) {
        prefix[0] = 0;
        for (int x = 0; x < w; ++x)
            prefix[x + 1] = prefix[x] + (map.depth[static_cast<std::size_t>(y) * w + x] > 0 ? 1 : 0);
        for (int x = 0; x < w; ++x)
            across[static_cast<std::size_t>(y) * w + x] =
                prefix[std::min(w, x + radius + 1)] - prefix[std::max(0, x - radius)];
    }
    std::vector<std::uint8_t> near(across.size(), 0);
    for (int x = 0; x < w; ++x) {
        prefix[0] = 0;
        for (int y = 0; y < h; ++y)
            prefix[y + 1] = prefix[y] + (across[static_cast<std::size_t>(y) * w + x] > 0 ? 1 : 0);
        for (int y = 0; y < h; ++y)
            near[static_cast<std::size_t>(y) * w + x] =
                prefix[std::min(h, y + radius + 1)] - prefix[std::max(0, y - radius)] > 0 ? 1 : 0;
    }
    return near;
}

// Working buffers of one thread.
struct Scratch
{
    std::vector<double> px, py, pz;
    std::vector<float> zbuffer, behind;
    std::vector<int> owner, unused;
    std::vector<int> pixelsFor, pixelsAgainst, pixelsAll;
    std::vector<int> touched;
};

bool Fits(const StereoView& view, const DepthMap& map)
{
    return view.width > 0 && view.height > 0 && map.width == view.width && map.height == view.height
           && map.depth.size() == static_cast<std::size_t>(view.width) * view.height && view.fx > 0 && view.fy > 0;
}

// The vertices in the view's pixels and depths.
void Project(const StereoView& view, const SurfaceMesh& mesh, Scratch& s)
{
    const std::size_t vertices = mesh.vertices.size();
    s.px.resize(vertices);
    s.py.resize(vertices);
    s.pz.resize(vertices);
    const auto& R = view.R;
    for (std::size_t i = 0; i < vertices; ++i) {
        const Vec3& x = mesh.vertices[i];
        const double cx = R[0] * x[0] + R[1] * x[1] + R[2] * x[2] + view.t[0];
        const double cy = R[3] * x[0] + R[4] * x[1] + R[5] * x[2] + view.t[1];
        const double cz = R[6] * x[0] + R[7] * x[1] + R[8] * x[2] + view.t[2];
        s.pz[i] = cz;
        s.px[i] = cz > 0 ? view.fx * cx / cz + view.cx : 0;
        s.py[i] = cz > 0 ? view.fy * cy / cz + view.cy : 0;
    }
}

// The nearest of the drawn faces at each pixel centre, and its depth; the first face drawn wins
// a tie.
template <class Drawn>
void Draw(const StereoView& view, const SurfaceMesh& mesh, const Scratch& s, Drawn&& drawn, std::vector<float>& zbuffer,
          std::vector<int>& owner)
{
    const int w = view.width, h = view.height;
    zbuffer.assign(static_cast<std::size_t>(w) * h, std::numeric_limits<float>::infinity());
    owner.assign(zbuffer.size(), -1);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (!drawn(f))
            continue;
        const auto& c = mesh.faces[f];
        double x[3], y[3], z[3];
        bool front = true;
        for (int k = 0; k < 3; ++k) {
            x[k] = s.px[c[k]];
            y[k] = s.py[c[k]];
            z[k] = s.pz[c[k]];
            front = front && z[k] > 1e-9 && std::isfinite(x[k]) && std::isfinite(y[k]);
        }
        if (!front)
            continue;
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (!(std::abs(area) > 1e-12))
            continue;
        const double left = std::floor(std::min({x[0], x[1], x[2]})), right = std::ceil(std::max({x[0], x[1], x[2]}));
        const double top = std::floor(std::min({y[0], y[1], y[2]})), bottom = std::ceil(std::max({y[0], y[1], y[2]}));
        if (right < 0 || bottom < 0 || left >= w || top >= h)
            continue;
        const int x0 = static_cast<int>(std::max(0.0, left)), x1 = static_cast<int>(std::min(w - 1.0, right));
        const int y0 = static_cast<int>(std::max(0.0, top)), y1 = static_cast<int>(std::min(h - 1.0, bottom));
        for (int py = y0; py <= y1; ++py) {
            const double sy = py + 0.5;
            for (int px = x0; px <= x1; ++px) {
                const double sx = px + 0.5;
                const double b0 = ((x[1] - sx) * (y[2] - sy) - (x[2] - sx) * (y[1] - sy)) / area;
                const double b1 = ((x[2] - sx) * (y[0] - sy) - (x[0] - sx) * (y[2] - sy)) / area;
                const double b2 = 1 - b0 - b1;
                if (b0 < 0 || b1 < 0 || b2 < 0)
                    continue;
                const float depth = static_cast<float>(1 / (b0 / z[0] + b1 / z[1] + b2 / z[2]));
                const std::size_t i = static_cast<std::size_t>(py) * w + px;
                if (depth < zbuffer[i]) {
                    zbuffer[i] = depth;
                    owner[i] = static_cast<int>(f);
                }
            }
        }
    }
}

// The sweep finds no depth near the picture's border: there its absence tells nothing.
int Margin(const TrimOptions& options) { return options.backgroundRadius + 5; }

// Adds the view's votes on the living faces: seen or seen past.
void VoteOfView(const StereoView& view, const DepthMap& map, const SurfaceMesh& mesh, const std::vector<char>& alive,
                const std::vector<char>&, const TrimOptions& options, Scratch& s, Votes& votes)
{
    const int w = view.width, h = view.height;
    Project(view, mesh, s);
    Draw(view, mesh, s, [&](std::size_t f) { return alive[f] != 0; }, s.zbuffer, s.owner);
    const std::vector<std::uint8_t> near = NearDepth(map, options.backgroundRadius);
    const int margin = Margin(options);
    s.pixelsFor.resize(mesh.faces.size(), 0);
    s.pixelsAgainst.resize(mesh.faces.size(), 0);
    s.pixelsAll.resize(mesh.faces.size(), 0);
    s.touched.clear();
    for (int py = margin; py < h - margin; ++py) {
        for (int px = margin; px < w - margin; ++px) {
            const std::size_t i = static_cast<std::size_t>(py) * w + px;
            const int f = s.owner[i];
            if (f < 0)
                continue;
            if (s.pixelsAll[f]++ == 0)
                s.touched.push_back(f);
            const double z = s.zbuffer[i], d = map.depth[i];
            if (d > 0) {
                if (d > z + options.tolerance)
                    ++s.pixelsAgainst[f];
                else if (d >= z - options.tolerance)
                    ++s.pixelsFor[f];
            } else if (!near[i]) {
                ++s.pixelsAgainst[f];
            }
        }
    }
    for (int f : s.touched) {
        const int yes = s.pixelsFor[f], no = s.pixelsAgainst[f];
        if (no > yes && 2 * no >= s.pixelsAll[f])
            ++votes.against[f];
        else if (yes > 0 && yes >= no)
            ++votes.support[f];
        s.pixelsFor[f] = s.pixelsAgainst[f] = s.pixelsAll[f] = 0;
    }
}

// Adds the view's votes on the faces about to go: whether the view would see a hole where they
// were, a depth found at them or a little behind them that no face left behind them holds.
void HolesOfView(const StereoView& view, const DepthMap& map, const SurfaceMesh& mesh, const std::vector<char>& alive,
                 const std::vector<char>& going, const TrimOptions& options, Scratch& s, Votes& votes)
{
    const int w = view.width, h = view.height;
    Project(view, mesh, s);
    Draw(view, mesh, s, [&](std::size_t f) { return alive[f] != 0; }, s.zbuffer, s.owner);
    Draw(view, mesh, s, [&](std::size_t f) { return alive[f] && !going[f]; }, s.behind, s.unused);
    const int margin = Margin(options);
    s.pixelsAgainst.resize(mesh.faces.size(), 0);
    s.pixelsAll.resize(mesh.faces.size(), 0);
    s.touched.clear();
    for (int py = margin; py < h - margin; ++py) {
        for (int px = margin; px < w - margin; ++px) {
            const std::size_t i = static_cast<std::size_t>(py) * w + px;
            const int f = s.owner[i];
            if (f < 0 || !going[f])
                continue;
            if (s.pixelsAll[f]++ == 0)
                s.touched.push_back(f);
            const double z = s.zbuffer[i], d = map.depth[i];
            if (d >= z - options.tolerance && d <= z + options.far && !(std::abs(s.behind[i] - d) <= options.tolerance))
                ++s.pixelsAgainst[f];
        }
    }
    for (int f : s.touched) {
        if (3 * s.pixelsAgainst[f] >= s.pixelsAll[f])
            ++votes.holes[f];
        s.pixelsAgainst[f] = s.pixelsAll[f] = 0;
    }
}

// The votes of all views, the views shared among the threads; the sums do not depend on which
// thread counted which view.
template <class Vote>
Votes CountVotes(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps, const SurfaceMesh& mesh,
                 const std::vector<char>& alive, const std::vector<char>& going, const TrimOptions& options, Vote vote)
{
    const int count = static_cast<int>(std::min(views.size(), maps.size()));
    const int threads = std::max(1, std::min(options.threads, count));
    std::vector<Votes> partial(threads);
    std::atomic<int> next{0};
    auto work = [&](int t) {
        Votes& votes = partial[t];
        votes.Assign(mesh.faces.size());
        Scratch scratch;
        for (int v = next++; v < count; v = next++)
            if (Fits(views[v], maps[v]))
                vote(views[v], maps[v], mesh, alive, going, options, scratch, votes);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work, t);
    work(0);
    for (std::thread& t : helpers)
        t.join();
    Votes total = std::move(partial[0]);
    for (int t = 1; t < threads; ++t)
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            total.support[f] += partial[t].support[f];
            total.against[f] += partial[t].against[f];
            total.holes[f] += partial[t].holes[f];
        }
    return total;
}

// Pieces of faces joined through shared vertices: the piece of each living face (-1 for the others).
std::vector<int> Pieces(const SurfaceMesh& mesh, const std::vector<char>& alive)
{
    std::vector<std::size_t> parent(mesh.vertices.size());
    std::iota(parent.begin(), parent.end(), std::size_t(0));
    auto root = [&](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (!alive[f])
            continue;
        const auto& c = mesh.faces[f];
        for (int k = 1; k < 3; ++k) {
            const std::size_t a = root(c[0]), b = root(c[k]);
            if (a != b)
                parent[std::max(a, b)] = std::min(a, b);
        }
    }
    std::vector<int> piece(mesh.faces.size(), -1);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f)
        if (alive[f])
            piece[f] = static_cast<int>(root(mesh.faces[f][0]));
    return piece;
}

double Area(const SurfaceMesh& mesh, std::size_t f)
{
    const auto& c = mesh.faces[f];
    const Vec3 a = Sub(mesh.vertices[c[1]], mesh.vertices[c[0]]), b = Sub(mesh.vertices[c[2]], mesh.vertices[c[0]]);
    return 0.5 * Norm(Cross(a, b));
}

} // namespace Trim
} // namespace

TrimResult TrimToViews(const std::vector<StereoView>& views, const std::vector<DepthMap>& maps,
                       const TrimOptions& options, SurfaceMesh& mesh)
{
    using namespace Trim;
    TrimResult result;
    const std::size_t faces = mesh.faces.size();
    for (const auto& c : mesh.faces)
        if (c[0] >= mesh.vertices.size() || c[1] >= mesh.vertices.size() || c[2] >= mesh.vertices.size())
            return result;
    if (faces == 0 || views.empty())
        return result;
    std::vector<char> alive(faces, 1);
    const std::vector<int> original = Pieces(mesh, alive);

    for (int round = 0; round < options.rounds; ++round) {
        const Votes votes = CountVotes(views, maps, mesh, alive, alive, options, VoteOfView);
        std::vector<char> going(faces, 0);
        bool any = false;
        for (std::size_t f = 0; f < faces; ++f) {
            going[f] = alive[f] && votes.against[f] >= options.minViews
                       && votes.against[f] > options.ratio * votes.support[f];
            any = any || going[f];
        }
        if (!any)
            break;
        // Faces seen at a surface, or a little in front of it, that none behind them holds are
        // that surface, misplaced: cut out, they would leave a hole.
        const Votes holes = CountVotes(views, maps, mesh, alive, going, options, HolesOfView);
        std::size_t removed = 0;
        for (std::size_t f = 0; f < faces; ++f)
            if (going[f] && holes.holes[f] == 0) {
                alive[f] = 0;
                ++removed;
            }
        result.seenThrough += removed;
        if (removed == 0)
            break;
    }
    if (result.seenThrough == 0)
        return result;

    // The pieces the cut leaves: those beside a face that went, small beside the piece they were
    // cut from, go too.
    std::vector<char> cutVertex(mesh.vertices.size(), 0);
    for (std::size_t f = 0; f < faces; ++f)
        if (!alive[f])
            for (std::size_t v : mesh.faces[f])
                cutVertex[v] = 1;
    const std::vector<int> piece = Pieces(mesh, alive);
    std::vector<double> area(mesh.vertices.size(), 0.0), whole(mesh.vertices.size(), 0.0);
    std::vector<char> cut(mesh.vertices.size(), 0);
    for (std::size_t f = 0; f < faces; ++f) {
        whole[original[f]] += Area(mesh, f);
        if (!alive[f])
            continue;
        area[piece[f]] += Area(mesh, f);
        for (std::size_t v : mesh.faces[f])
            cut[piece[f]] = cut[piece[f]] || cutVertex[v];
    }
    for (std::size_t f = 0; f < faces; ++f)
        if (alive[f] && cut[piece[f]] && area[piece[f]] < options.pieceShare * whole[original[f]]) {
            alive[f] = 0;
            ++result.pieces;
        }

    if (static_cast<double>(result.seenThrough + result.pieces) > options.mostRemoved * static_cast<double>(faces)) {
        result.refused = true;
        return result;
    }

    // The living faces in their order, on the vertices they use in theirs.
    std::vector<std::size_t> index(mesh.vertices.size(), std::numeric_limits<std::size_t>::max());
    for (std::size_t f = 0; f < faces; ++f)
        if (alive[f])
            for (std::size_t v : mesh.faces[f])
                index[v] = 0;
    SurfaceMesh kept;
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
        if (index[v] == 0) {
            index[v] = kept.vertices.size();
            kept.vertices.push_back(mesh.vertices[v]);
        }
    for (std::size_t f = 0; f < faces; ++f)
        if (alive[f])
            kept.faces.push_back({index[mesh.faces[f][0]], index[mesh.faces[f][1]], index[mesh.faces[f][2]]});
    mesh = std::move(kept);
    return result;
}

} // namespace LocalEngines
