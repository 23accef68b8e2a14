#include "engines/EngineLog.h"
#include "engines/TextureAtlas.h"
#include "engines/Vec3.h"

#include "algorithm/uv/zvmfastuvunwrapper.h"
#include "objects/Model.h"
#include "topology/ZvmTvSurface.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

namespace LocalEngines {

namespace {

// The unwrapper's atlas of the mesh's faces, the faces of each piece a surface of their own;
// `sourceOf` gets the mesh's face of each face of the atlas. False when the unwrapper gives none.
// The unwrapping passes UnwrapMesh makes at most, and the units of the atlas step in each.
constexpr int kUnwrapPasses = 4;
constexpr std::size_t kPassUnits = 1000;

// Counts the share of its charts' work the unwrapper has done into the pass's units, watched
// from a thread of its own while it runs, until it ends.
class ChartWatch
{
public:
    ChartWatch(Progress& atlas, int pass, const std::atomic<double>& done)
        : mWatcher([this, &atlas, pass, &done] {
              std::unique_lock<std::mutex> lock(mLock);
              do
                  // The charts take the unwrapper's first 0.7 of its work, the packing the rest.
                  atlas.Reach(pass * kPassUnits + static_cast<std::size_t>(std::clamp(done.load() / 0.7, 0.0, 0.99) * 0.9 * kPassUnits));
              while (!mEnded.wait_for(lock, std::chrono::milliseconds(200), [this] { return mOver; }));
          })
    {
    }
    ~ChartWatch()
    {
        {
            const std::lock_guard<std::mutex> guard(mLock);
            mOver = true;
        }
        mEnded.notify_all();
        mWatcher.join();
    }

private:
    std::mutex mLock;
    std::condition_variable mEnded;
    bool mOver = false;
    std::thread mWatcher; // last: it starts once the rest is made
};

bool UnwrapPieces(const SurfaceMesh& mesh, const std::vector<int>& pieceOf, int pieces, int atlasSize,
                  TexturedMesh& textured, std::vector<std::size_t>& sourceOf, Progress& atlas, int pass)
{
    textured = TexturedMesh();
    sourceOf.clear();
    tbb::concurrent_vector<boost::shared_ptr<qlx::GSurface>> surfaces;
    // Per surface, the mesh's vertex of each of its vertices.
    std::vector<std::vector<std::size_t>> vertexOf;
    for (int piece = 0; piece < pieces; ++piece) {
        boost::shared_ptr<qlx::GSurface> surface(new Zenthor::Topology::ZvmTvSurface());
        std::vector<std::size_t> own;
        std::map<std::size_t, unsigned int> local;
        for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
            if (pieceOf[i] != piece)
                continue;
            unsigned int corner[3];
            for (int k = 0; k < 3; ++k) {
                const std::size_t v = mesh.faces[i][k];
                const auto found = local.emplace(v, static_cast<unsigned int>(own.size()));
                if (found.second) {
                    own.push_back(v);
                    const auto& p = mesh.vertices[v];
                    surface->GetMesh()->AppendVertex(
                        Wm4::Vector3f(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])));
                }
                corner[k] = found.first->second;
            }
            surface->GetMesh()->AppendTriangle(corner[0], corner[1], corner[2]);
        }
        if (own.empty())
            continue;
        surfaces.push_back(surface);
        vertexOf.push_back(std::move(own));
    }
    // The mesh's faces by their corners, and its vertices by their places as the unwrapper
    // gives them back (in single precision).
    std::map<std::array<std::size_t, 3>, std::size_t> faceOf;
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        std::array<std::size_t, 3> key = mesh.faces[i];
        std::sort(key.begin(), key.end());
        faceOf.emplace(key, i);
    }
    std::map<std::array<float, 3>, std::size_t> placeOf;
    for (const auto& own : vertexOf)
        for (std::size_t v : own) {
            const auto& p = mesh.vertices[v];
            placeOf.emplace(std::array<float, 3>{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])}, v);
        }

    Zenthor::Algorithm::ZvmFastUVMapping mapping;
    mapping.atlasWidth = mapping.atlasHeight = atlasSize;
    mapping.gutter = 2.0f;
    mapping.allowExtraPages = false;
    int pages = 0;
    double progress = 0;
    // On one thread: the unwrapper's charts come in the order its workers finish them and its
    // edges of equal weight in the order its parallel sort leaves them, so only a single
    // thread gives the same atlas of the same surface every time.
    std::unique_ptr<Zenthor::Objects::Model> model;
    std::atomic<double> done{0.0};
    mapping.workDone = &done;
    {
        const ChartWatch watch(atlas, pass, done);
        tbb::task_arena serial(1);
        serial.execute([&] { model.reset(mapping.GenerateUVMapping(surfaces, pages, progress, false)); });
    }
    atlas.Reach((pass + 1) * kPassUnits);
    if (!model || pages != 1)
        return false;
    for (Zenthor::Objects::Group* group : model->groups) {
        auto* node = dynamic_cast<Zenthor::Objects::Node*>(group);
        if (!node)
            continue;
        Zenthor::Objects::RawMesh& raw = node->mesh;
        if (raw.textureCoordsSize() != raw.positionsSize())
            return false;
        const auto base = static_cast<std::uint32_t>(textured.positions.size());
        for (std::size_t i = 0; i < raw.positionsSize(); ++i) {
            const auto& p = raw.positionAt(i);
            const auto& uv = raw.textureCoordAt(i);
            textured.positions.push_back({p.x, p.y, p.z});
            textured.uvs.push_back({uv.x, uv.y});
        }
        for (std::size_t i = 0; i + 2 < raw.indicesSize(); i += 3) {
            const std::array<std::uint32_t, 3> f{base + raw.indexAt(i), base + raw.indexAt(i + 1), base + raw.indexAt(i + 2)};
            if (f[0] >= textured.positions.size() || f[1] >= textured.positions.size() || f[2] >= textured.positions.size())
                continue;
            textured.faces.push_back(f);
            std::array<std::size_t, 3> key{};
            bool known = true;
            for (int k = 0; k < 3 && known; ++k) {
                const auto found = placeOf.find(textured.positions[f[k]]);
                known = found != placeOf.end();
                key[k] = known ? found->second : 0;
            }
            std::sort(key.begin(), key.end());
            const auto face = known ? faceOf.find(key) : faceOf.end();
            sourceOf.push_back(face == faceOf.end() ? mesh.faces.size() : face->second);
        }
    }
    textured.atlasSize = atlasSize;
    textured.atlas.assign(static_cast<std::size_t>(atlasSize) * atlasSize * 3, 128);
    return !textured.faces.empty();
}

double Area(const std::array<float, 3>& a, const std::array<float, 3>& b, const std::array<float, 3>& c)
{
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return 0.5 * std::sqrt(std::pow(u[1] * w[2] - u[2] * w[1], 2) + std::pow(u[2] * w[0] - u[0] * w[2], 2)
                           + std::pow(u[0] * w[1] - u[1] * w[0], 2));
}

double UvArea(const std::array<float, 2>& a, const std::array<float, 2>& b, const std::array<float, 2>& c)
{
    return 0.5 * std::abs((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(c[0]) - a[0]) * (double(b[1]) - a[1]));
}

// Faces within 30 degrees of a squeezed face's way go along with it; squeezed faces of one piece
// within 60 degrees of each other's ways go to one piece.
constexpr double kAlongCosine = 0.866;
constexpr double kWayCosine = 0.5;

} // namespace

std::vector<char> SqueezedFaces(const TexturedMesh& mesh)
{
    // The charts: faces joined by their shared atlas vertices.
    std::vector<std::uint32_t> root(mesh.positions.size());
    std::iota(root.begin(), root.end(), 0u);
    auto find = [&](std::uint32_t v) {
        while (root[v] != v)
            v = root[v] = root[root[v]];
        return v;
    };
    for (const auto& f : mesh.faces)
        for (int k = 1; k < 3; ++k)
            root[find(f[k])] = find(f[0]);
    std::vector<double> area(mesh.faces.size()), uv(mesh.faces.size());
    std::map<std::uint32_t, std::pair<double, double>> chart; // its area and its area in the atlas
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        const auto& f = mesh.faces[i];
        area[i] = Area(mesh.positions[f[0]], mesh.positions[f[1]], mesh.positions[f[2]]);
        uv[i] = UvArea(mesh.uvs[f[0]], mesh.uvs[f[1]], mesh.uvs[f[2]]);
        auto& sum = chart[find(f[0])];
        sum.first += area[i];
        sum.second += uv[i];
    }
    // The atlas's texels for a unit of area, over all of its charts.
    double allArea = 0, allUv = 0;
    for (const auto& sum : chart) {
        allArea += sum.second.first;
        allUv += sum.second.second;
    }
    const double mean = allArea > 0 ? allUv / allArea : 0;
    std::vector<char> squeezed(mesh.faces.size(), 0);
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        const auto& sum = chart[find(mesh.faces[i][0])];
        if (!(area[i] > 0) || !(sum.first > 0))
            continue;
        squeezed[i] = uv[i] < 0.25 * area[i] * sum.second / sum.first || sum.second < 0.25 * mean * sum.first
                      || uv[i] < 0.25 * mean * area[i];
    }
    return squeezed;
}

std::vector<char> OverlappingFaces(const TexturedMesh& mesh, std::vector<double>* taken)
{
    std::vector<char> overlapping(mesh.faces.size(), 0);
    // Per face, the texel centres inside it and those of them a face before it holds.
    std::vector<std::uint32_t> inside(mesh.faces.size(), 0), lost(mesh.faces.size(), 0);
    if (taken)
        taken->assign(mesh.faces.size(), 0.0);
    const int size = mesh.atlasSize;
    if (size <= 0)
        return overlapping;
    // The first face found at each texel's centre, well inside it: faces that only share an edge
    // or a corner do not meet there.
    const double within = 1e-3;
    std::vector<std::uint32_t> first(static_cast<std::size_t>(size) * size, UINT32_MAX);
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        const auto& f = mesh.faces[i];
        if (f[0] >= mesh.uvs.size() || f[1] >= mesh.uvs.size() || f[2] >= mesh.uvs.size())
            continue;
        double u[3], t[3];
        bool finite = true;
        for (int k = 0; k < 3; ++k) {
            u[k] = mesh.uvs[f[k]][0] * size - 0.5;
            t[k] = (1 - mesh.uvs[f[k]][1]) * size - 0.5;
            finite = finite && std::isfinite(u[k]) && std::isfinite(t[k]);
        }
        const double area = (u[1] - u[0]) * (t[2] - t[0]) - (u[2] - u[0]) * (t[1] - t[0]);
        if (!finite || std::abs(area) < 1e-12)
            continue;
        const int x0 = static_cast<int>(std::clamp(std::floor(std::min({u[0], u[1], u[2]})), 0.0, size - 1.0));
        const int x1 = static_cast<int>(std::clamp(std::ceil(std::max({u[0], u[1], u[2]})), 0.0, size - 1.0));
        const int y0 = static_cast<int>(std::clamp(std::floor(std::min({t[0], t[1], t[2]})), 0.0, size - 1.0));
        const int y1 = static_cast<int>(std::clamp(std::ceil(std::max({t[0], t[1], t[2]})), 0.0, size - 1.0));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double b0 = ((u[1] - x) * (t[2] - y) - (u[2] - x) * (t[1] - y)) / area;
                const double b1 = ((u[2] - x) * (t[0] - y) - (u[0] - x) * (t[2] - y)) / area;
                if (b0 <= within || b1 <= within || 1 - b0 - b1 <= within)
                    continue;
                ++inside[i];
                std::uint32_t& o = first[static_cast<std::size_t>(y) * size + x];
                if (o == UINT32_MAX) {
                    o = static_cast<std::uint32_t>(i);
                } else {
                    overlapping[o] = 1;
                    overlapping[i] = 1;
                    ++lost[i];
                }
            }
    }
    if (taken)
        for (std::size_t i = 0; i < mesh.faces.size(); ++i)
            (*taken)[i] = inside[i] > 0 ? double(lost[i]) / inside[i] : 0.0;
    return overlapping;
}

bool UnwrapMesh(const SurfaceMesh& mesh, int atlasSize, TexturedMesh& textured)
{
    textured = TexturedMesh();
    if (mesh.faces.empty() || atlasSize < 16)
        return false;
    for (const auto& f : mesh.faces)
        if (f[0] >= mesh.vertices.size() || f[1] >= mesh.vertices.size() || f[2] >= mesh.vertices.size())
            return false;
    double total = 0;
    std::vector<double> area(mesh.faces.size());
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        std::array<std::array<float, 3>, 3> p;
        for (int k = 0; k < 3; ++k)
            for (int r = 0; r < 3; ++r)
                p[k][r] = static_cast<float>(mesh.vertices[mesh.faces[i][k]][r]);
        total += area[i] = Area(p[0], p[1], p[2]);
    }
    // The unwrapper rates a chart by its stretch over all of it: a small part of a large chart,
    // such as a wall standing on a floor, may come out squeezed to nothing, and a chart may be
    // packed at far fewer texels than the others. Such faces are unwrapped again as surfaces
    // of their own, and the atlas that squeezes the least area is kept.
    std::vector<std::array<double, 3>> normal(mesh.faces.size());
    std::map<std::pair<std::size_t, std::size_t>, std::vector<std::size_t>> facesOfEdge;
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        const auto& f = mesh.faces[i];
        const auto &a = mesh.vertices[f[0]], &b = mesh.vertices[f[1]], &c = mesh.vertices[f[2]];
        Vec3 n = Cross(Sub(b, a), Sub(c, a));
        const double length = Norm(n);
        for (double& x : n)
            x = length > 0 ? x / length : 0;
        normal[i] = n;
        for (int k = 0; k < 3; ++k)
            facesOfEdge[std::minmax(f[k], f[(k + 1) % 3])].push_back(i);
    }
    std::vector<int> pieceOf(mesh.faces.size(), 0);
    int pieces = 1;
    double least = INFINITY;
    Progress atlas(QStringLiteral("atlas"), kUnwrapPasses * kPassUnits);
    for (int pass = 0; pass < kUnwrapPasses; ++pass) {
        TexturedMesh candidate;
        std::vector<std::size_t> sourceOf;
        if (!UnwrapPieces(mesh, pieceOf, pieces, atlasSize, candidate, sourceOf, atlas, pass))
            break;
        // A chart folded over itself or over another (the walls of a block folded into the
        // floor's chart where it stands) gives two places the same texels: its faces go too.
        const std::vector<char> squeezed = SqueezedFaces(candidate);
        std::vector<double> taken;
        const std::vector<char> overlapping = OverlappingFaces(candidate, &taken);
        // The area of the faces to unwrap again, and the area whose texture the atlas spoils:
        // all of a squeezed face, and of a face that overlaps others the texels a face before it
        // takes (a sliver over its neighbour spoils the sliver, not the face).
        double lost = 0, spoilt = 0;
        // The piece its squeezed faces go to, of each piece; faces that overlap others go with
        // their walls to a piece of each wall, as walls that overlapped in one chart would
        // overlap again in one piece.
        std::map<std::pair<int, std::size_t>, int> split;
        std::vector<std::size_t> seeds;
        std::vector<char> overlapped(mesh.faces.size(), 0);
        for (std::size_t i = 0; i < squeezed.size(); ++i) {
            if (!(squeezed[i] || overlapping[i]) || sourceOf[i] >= mesh.faces.size())
                continue;
            lost += area[sourceOf[i]];
            spoilt += area[sourceOf[i]] * (squeezed[i] ? 1.0 : taken[i]);
            seeds.push_back(sourceOf[i]);
            overlapped[sourceOf[i]] = overlapping[i];
        }
        // A squeezed face takes along the faces of its piece joined to it that face about its
        // way: the whole of a wall goes, not its squeezed strip, which would leave the next strip
        // of it squeezed in the piece. Squeezed faces of other ways go to other pieces: a floor
        // squeezed at the foot of a rock's underside that faces down towards it would take the
        // underside along and be flattened with it, squeezed the same way, again.
        std::vector<char> moved(mesh.faces.size(), 0);
        std::map<int, std::vector<std::size_t>> waysOf; // per piece, the first squeezed face of each way
        for (std::size_t seed : seeds) {
            if (moved[seed])
                continue;
            const int from = pieceOf[seed];
            std::size_t way = seed;
            if (!overlapped[seed]) {
                std::vector<std::size_t>& ways = waysOf[from];
                const auto near = std::find_if(ways.begin(), ways.end(),
                                               [&](std::size_t w) { return Dot(normal[w], normal[seed]) > kWayCosine; });
                if (near == ways.end())
                    ways.push_back(seed);
                else
                    way = *near;
            }
            const std::pair<int, std::size_t> key(from, way);
            const int to = split.emplace(key, pieces + static_cast<int>(split.size())).first->second;
            std::vector<std::size_t> front{seed};
            moved[seed] = 1;
            for (std::size_t next = 0; next < front.size(); ++next) {
                const std::size_t f = front[next];
                pieceOf[f] = to;
                for (int k = 0; k < 3; ++k) {
                    const auto found = facesOfEdge.find(std::minmax(mesh.faces[f][k], mesh.faces[f][(k + 1) % 3]));
                    if (found == facesOfEdge.end())
                        continue;
                    for (std::size_t g : found->second)
                        if (!moved[g] && pieceOf[g] == from && Dot(normal[g], normal[seed]) > kAlongCosine) {
                            moved[g] = 1;
                            front.push_back(g);
                        }
                }
            }
        }
        if (spoilt < least) {
            least = spoilt;
            textured = std::move(candidate);
        }
        if (lost <= 0.0005 * total)
            break;
        pieces += static_cast<int>(split.size());
    }
    atlas.Finish();
    return !textured.faces.empty();
}

} // namespace LocalEngines
