// A stool of four thin splayed legs joined by thin stretchers, with openings between them, on a
// carpet, photographed by 30 hand-held views from a standing height: its thin parts stay whole,
// round and apart at both qualities.

#include "tests/engines/PartsScene.h"

#include "engines/SurfaceTopology.h"

#include <algorithm>
#include <map>

using namespace PartsScene;

namespace {

// A solid cylinder between two points: its entry, through its side or its caps.
struct Rod
{
    V3 from, to;
    double radius;

    V3 Axis() const { return (to - from).normalized(); }
    double Length() const { return (to - from).norm(); }
    void Cast(const V3& o, const V3& d, int part, Hit& hit) const
    {
        const V3 axis = Axis(), q = o - from;
        const double qa = q.dot(axis), da = d.dot(axis);
        const V3 qr = q - qa * axis, dr = d - da * axis;
        const double a = dr.squaredNorm(), b = qr.dot(dr), c = qr.squaredNorm() - radius * radius;
        if (a > 1e-12 && b * b - a * c > 0) {
            const double t = (-b - std::sqrt(b * b - a * c)) / a, along = qa + t * da;
            if (along >= 0 && along <= Length())
                Take(hit, t, part, (qr + t * dr).normalized());
        }
        if (std::abs(da) > 1e-12)
            for (const double end : {0.0, Length()}) {
                const double t = (end - qa) / da;
                if ((qr + t * dr).norm() <= radius && (end == 0 ? da > 0 : da < 0))
                    Take(hit, t, part, end == 0 ? V3(-axis) : axis);
            }
    }
    // Distance to its surface, signed: negative inside.
    double Signed(const V3& p) const
    {
        const V3 q = p - from;
        const double along = q.dot(Axis());
        const double across = (q - along * Axis()).norm() - radius, past = std::max(-along, along - Length());
        return std::hypot(std::max(across, 0.0), std::max(past, 0.0)) + std::min(std::max(across, past), 0.0);
    }
    bool Inside(const V3& p) const { return Signed(p) < -1e-9; }
    double SideArea() const { return 2 * M_PI * radius * Length(); }
    // A place on its side, by two numbers in [0, 1).
    V3 OnSide(double u, double v) const
    {
        const V3 axis = Axis(), x = axis.unitOrthogonal(), y = axis.cross(x);
        const double a = 2 * M_PI * u;
        return from + v * Length() * axis + radius * (std::cos(a) * x + std::sin(a) * y);
    }
    V3 OnCap(double u, double v, bool top) const
    {
        const V3 axis = Axis(), x = axis.unitOrthogonal(), y = axis.cross(x);
        const double a = 2 * M_PI * u, r = radius * std::sqrt(v);
        return (top ? to : from) + r * (std::cos(a) * x + std::sin(a) * y);
    }
};

// The stool: a round seat on four legs splayed out to the floor, joined by four stretchers at a
// third of their height.
namespace Stool {
const double kSeatRadius = 0.27, kSeatTop = 0.62, kSeatThick = 0.04;
const double kLegTop = 0.17, kLegFoot = 0.29, kLegRadius = 0.022, kStretcherHeight = 0.21, kStretcherRadius = 0.017;

struct Parts
{
    Rod seat;
    std::vector<Rod> legs, stretchers;
};

const Parts& Shape()
{
    static const Parts parts = [] {
        Parts made{{V3(0, 0, kSeatTop - kSeatThick), V3(0, 0, kSeatTop), kSeatRadius}, {}, {}};
        auto legAt = [](double a, double z) {
            const double r = kLegFoot + (kLegTop - kLegFoot) * z / (kSeatTop - kSeatThick);
            return V3(r * std::cos(a), r * std::sin(a), z);
        };
        for (int k = 0; k < 4; ++k) {
            const double a = M_PI / 4 + k * M_PI / 2;
            // From under the floor to into the seat.
            made.legs.push_back({legAt(a, -0.01), legAt(a, kSeatTop - kSeatThick / 2), kLegRadius});
        }
        for (int k = 0; k < 4; ++k) {
            const V3 a = legAt(M_PI / 4 + k * M_PI / 2, kStretcherHeight), b = legAt(M_PI / 4 + (k + 1) * M_PI / 2, kStretcherHeight);
            // Into the legs' middles at both ends.
            made.stretchers.push_back({a, b, kStretcherRadius});
        }
        return made;
    }();
    return parts;
}

// Parts: 1 the seat, 2-5 the legs, 6-9 the stretchers.
Hit Cast(const V3& o, const V3& d)
{
    Hit hit;
    if (d.z() < 0 && o.z() > 0)
        Take(hit, -o.z() / d.z(), 0, V3::UnitZ());
    const Parts& parts = Shape();
    parts.seat.Cast(o, d, 1, hit);
    for (int k = 0; k < 4; ++k) {
        parts.legs[static_cast<std::size_t>(k)].Cast(o, d, 2 + k, hit);
        parts.stretchers[static_cast<std::size_t>(k)].Cast(o, d, 6 + k, hit);
    }
    return hit;
}

// A carpet of wool loops in bands of three colours; the stool in stained wood with its grain.
V3 Albedo(int part, const V3& p)
{
    if (part == 0) {
        const double loops = 0.5 * Noise(V3(p.x(), p.y(), 0.3) * 140) + 0.3 * Noise(V3(p.x(), p.y(), 1.7) * 45);
        const int band = static_cast<int>(std::floor((p.x() + 0.35 * p.y()) / 0.22)) % 3;
        const V3 wool = band == 0 ? V3(0.75, 0.35, 0.3) : band == 1 || band == -1 ? V3(0.4, 0.5, 0.7) : V3(0.8, 0.75, 0.55);
        return (0.35 + 0.8 * loops) * wool;
    }
    const double grain = 0.5 * Noise(V3(p.x() * 25, p.y() * 25, p.z() * 6)) + 0.3 * Noise(p * 70) + 0.2 * Noise(p * 160);
    return (0.2 + 0.95 * std::clamp(0.5 + 2.2 * (grain - 0.5), 0.0, 1.0)) * V3(0.78, 0.55, 0.34);
}

double Signed(const V3& p)
{
    const Parts& parts = Shape();
    double d = parts.seat.Signed(p);
    for (int k = 0; k < 4; ++k)
        d = std::min({d, parts.legs[static_cast<std::size_t>(k)].Signed(p), parts.stretchers[static_cast<std::size_t>(k)].Signed(p)});
    return d;
}

// On a leg or a stretcher, nearer to it than to any other part, away from the seat and the floor.
bool OnThin(const V3& p)
{
    const Parts& parts = Shape();
    double thin = INFINITY;
    for (int k = 0; k < 4; ++k)
        thin = std::min({thin, std::abs(parts.legs[static_cast<std::size_t>(k)].Signed(p)),
                         std::abs(parts.stretchers[static_cast<std::size_t>(k)].Signed(p))});
    return thin < 0.01 && p.z() > 0.03 && p.z() < kSeatTop - kSeatThick - 0.03;
}

void Sample(Scene& scene)
{
    const Parts& parts = Shape();
    std::vector<const Rod*> all{&parts.seat};
    for (const Rod& leg : parts.legs)
        all.push_back(&leg);
    for (const Rod& stretcher : parts.stretchers)
        all.push_back(&stretcher);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    const double perArea = 60000;
    double total = 0;
    auto keep = [&](const V3& p, std::size_t own) {
        for (std::size_t k = 0; k < all.size(); ++k)
            if (k != own && all[k]->Inside(p))
                return false;
        if (p.z() <= 0)
            return false;
        scene.samples.push_back(p);
        scene.sampleParts.push_back(static_cast<int>(own) + 1);
        return true;
    };
    for (std::size_t k = 0; k < all.size(); ++k) {
        int drawn = 0, kept = 0;
        const int count = static_cast<int>(all[k]->SideArea() * perArea);
        for (int i = 0; i < count; ++i, ++drawn)
            kept += keep(all[k]->OnSide(unit(random), unit(random)), k);
        double area = all[k]->SideArea() * kept / std::max(drawn, 1);
        if (k == 0)
            for (const bool top : {false, true}) {
                const double capArea = M_PI * kSeatRadius * kSeatRadius;
                int capKept = 0;
                for (int i = 0; i < capArea * perArea; ++i)
                    capKept += keep(all[k]->OnCap(unit(random), unit(random), top), k);
                area += capArea * capKept / std::max(1, static_cast<int>(capArea * perArea));
            }
        total += area;
    }
    scene.area = total;
}
} // namespace Stool

Scene StoolScene()
{
    Scene scene{"stool", V3(0, 0, 0.3), std::sqrt(2 * 0.6 * 0.6 + 0.62 * 0.62), 0, Stool::Cast, Stool::Albedo,
                [](const V3& p) { return std::abs(Stool::Signed(p)); }, Stool::OnThin, {}, {}, 8, 1};
    Stool::Sample(scene);
    return scene;
}

// The mesh cut at two heights, its faces clipped to the band between them, vertices joined by
// their places: the genus of the largest piece (a leg cut at its foot is one boundary loop), with
// each place where separate fans of faces meet at one corner counted once a fan, and how many such
// places the band holds. A fan of a few faces left at a corner (a web trimmed away) is no handle:
// counted as one vertex, the loops about it join and the count gains one. Faces are clipped, not
// taken whole by their centres: a band of whole faces may leave two fans at a corner on the cut of
// a whole surface.
template <typename Mesh>
std::pair<long, std::size_t> GenusBetween(const Mesh& mesh, double low, double high)
{
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<std::size_t, 3>> kept;
    // Where an edge crosses a height, the same place from either face on it: taken from its
    // corner lower by place.
    const auto crossing = [](V3 a, V3 b, double z) {
        if (std::lexicographical_compare(b.data(), b.data() + 3, a.data(), a.data() + 3))
            std::swap(a, b);
        return V3(a + (z - a.z()) / (b.z() - a.z()) * (b - a));
    };
    for (const auto& t : mesh.triangles) {
        std::vector<V3> polygon{mesh.vertices[t[0]], mesh.vertices[t[1]], mesh.vertices[t[2]]};
        for (const auto& [z, above] : {std::make_pair(low, true), std::make_pair(high, false)}) {
            std::vector<V3> clipped;
            for (std::size_t i = 0; i < polygon.size(); ++i) {
                const V3 &a = polygon[i], &b = polygon[(i + 1) % polygon.size()];
                const bool in = above ? a.z() > z : a.z() < z, next = above ? b.z() > z : b.z() < z;
                if (in)
                    clipped.push_back(a);
                if (in != next)
                    clipped.push_back(crossing(a, b, z));
            }
            polygon = std::move(clipped);
        }
        for (std::size_t i = 1; i + 1 < polygon.size(); ++i)
            kept.push_back({vertices.size(), vertices.size() + i, vertices.size() + i + 1});
        for (const V3& p : polygon)
            vertices.push_back({p.x(), p.y(), p.z()});
    }
    long genus = 0;
    std::size_t largest = 0, pinched = 0;
    for (const LocalEngines::PieceTopology& piece : LocalEngines::MeshTopology(vertices, kept)) {
        pinched += piece.pinched;
        if (piece.faces > largest) {
            largest = piece.faces;
            genus = piece.genus;
        }
    }
    return {genus, pinched};
}

// The mesh's area within the object's reach (above the floor by 1 % of the diagonal, within 5 %
// of it of the true surface) farther than 2 % of the diagonal off the true surface: webs between
// parts, swellings; as a share of the object's area.
template <typename Mesh>
double OffAroundObject(const Scene& scene, const Mesh& mesh)
{
    double off = 0;
    for (const auto& t : mesh.triangles) {
        const V3 centre = (mesh.vertices[t[0]] + mesh.vertices[t[1]] + mesh.vertices[t[2]]) / 3;
        const double d = scene.distance(centre);
        if (centre.z() > 0.01 * scene.diagonal && d > 0.02 * scene.diagonal && d < 0.05 * scene.diagonal)
            off += 0.5 * SceneMeasures::FaceNormal(mesh.vertices, t).norm();
    }
    return off / scene.area;
}

// 30 views by hand on three rings round the stool, as a person standing takes them (none sees
// under the seat), and two held out between them.
std::unique_ptr<Reconstructed> ReconstructStool()
{
    const Scene scene = StoolScene();
    std::mt19937 random(SceneSeed(41));
    std::vector<Camera> cameras, held;
    for (int k = 0; k < 30; ++k) {
        const int ring = k % 3;
        cameras.push_back(HandHeld(scene, 2 * M_PI * (k + 0.37 * ring) / 30, 0.22 + 0.3 * ring, 2.3, random));
    }
    for (int h = 0; h < 2; ++h)
        held.push_back(RayCaster::LookAt(scene.target, 2 * M_PI * (7.5 * h + 3.2) / 30, 0.37 + 0.3 * h, 2.3, 640, 480));
    return Reconstruct(scene, cameras, held, 27);
}

// A tube of three rings of eight vertices at heights 0, 1 and 2, each quad cut along a diagonal,
// with the vertices beside one of the middle ring moved so that two faces about it, one apart,
// have their centres under a cut that the vertex lies above: cut there, the tube stays one band,
// no fans meeting at a corner.
TEST(StoolMeasures, ABandCutAcrossAWholeTubeLeavesNoFansMeetingAtACorner)
{
    EngineRun::TexturedMesh tube;
    const int columns = 8;
    const std::map<std::pair<int, int>, double> moved{{{0, 0}, 0.8}, {{0, 1}, -0.5}, {{1, 1}, 0.2}, {{2, 1}, 0.6}, {{0, 7}, 0.0}};
    for (int ring = 0; ring < 3; ++ring)
        for (int c = 0; c < columns; ++c) {
            const double a = 2 * M_PI * c / columns;
            const auto found = moved.find({ring, c});
            tube.vertices.emplace_back(std::cos(a), std::sin(a), found == moved.end() ? ring : found->second);
        }
    const auto at = [&](int ring, int c) { return ring * columns + (c + columns) % columns; };
    for (int ring = 0; ring < 2; ++ring)
        for (int c = 0; c < columns; ++c) {
            tube.triangles.push_back({at(ring, c), at(ring + 1, c), at(ring + 1, c + 1)});
            tube.triangles.push_back({at(ring, c), at(ring + 1, c + 1), at(ring, c + 1)});
        }
    const auto [genus, pinched] = GenusBetween(tube, 0.63, 10);
    EXPECT_EQ(genus, 0);
    EXPECT_EQ(pinched, 0u);
}

class LocalEnginesStoolScene : public SceneSuite<ReconstructStool>
{
};

} // namespace

MW_SCENE_GOALS(LocalEnginesStoolScene)

// At both qualities the legs and stretchers keep their area that three photos see within 1 % of
// the diagonal of the mesh (each 90 % of it at Best, 82 % at Draft), and the openings between them
// stay open: the frame they make under the seat has its genus (one: the ring of stretchers), no
// fans of faces meet at a corner, and no more than 1.5 % of the object's area of the mesh about it
// lies off its surface. A Draft surface made at its coarser cell all over swells them (46 to 78 %
// complete, 16 % off). A part that spans a few of Draft's pixels keeps few of its points at
// Draft's stride: with only those the lowest part was 61 to 73 % complete at seeds 41 to 44;
// fusing every pixel within a thin part's thickness of the points on thin parts gave 81 to 83 %.
// Seen from above alone, a stretcher's normals face apart by less than 120 degrees, and its points
// were not told thin: Draft's ring was severed at seeds 41 and 42 (genus 0). Told by normals
// facing apart by more than 104 degrees, it is whole at seeds 41 to 44, the lowest part 83 to 87 %
// complete (the legs 84 to 91 %, the stretchers 83 to 99 %): most of what is left lies on the
// legs' top fifth under the seat, where Draft's depth maps hold few depths. The trim about thin
// parts left fans of one to six faces at a corner (3 to 9 such places at those seeds); it takes
// those now.
TEST_F(LocalEnginesStoolScene, ThinPartsStayWholeRoundAndApart)
{
    const Reconstructed& r = *made;
    ASSERT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
    for (const int quality : {8, 7}) {
        SCOPED_TRACE(Named(quality));
        const double least = quality == 8 ? 0.9 : 0.82;
        const Made& m = r.made.at(quality);
        ASSERT_EQ(m.code, 0);
        for (int part = 2; part < 2 + r.scene.thinParts; ++part) {
            std::vector<V3> own;
            for (std::size_t i = 0; i < r.seen.size(); ++i)
                if (r.seenParts[i] == part)
                    own.push_back(r.seen[i]);
            ASSERT_GT(own.size(), 100u) << "part " << part;
            const double complete = RayCaster::ShareWithin(own, m.mesh.vertices, m.mesh.triangles, 0.01 * r.scene.diagonal);
            std::cout << "[ measured ] stool " << Named(quality) << ": part " << part << " " << 100 * complete << " % complete\n";
            EXPECT_GE(complete, least) << "part " << part;
        }
        const auto [genus, pinched] = GenusBetween(m.mesh, 0.03, Stool::kSeatTop - Stool::kSeatThick - 0.03);
        const double off = OffAroundObject(r.scene, m.mesh);
        std::cout << "[ measured ] stool " << Named(quality) << ": genus " << genus << " (" << pinched
                  << " place(s) where fans meet at a corner), " << 100 * off << " % of the object's area off its surface about it\n";
        EXPECT_EQ(genus, r.scene.genus);
        EXPECT_EQ(pinched, 0u);
        EXPECT_LE(off, 0.015);
    }
}
