#include "engines/SurfaceFromPoints.h"
#include "engines/EngineLog.h"
#include "engines/InParallel.h"
#include "engines/PointBuckets.h"
#include "engines/ReachCubes.h"
#include "engines/SurfaceTopology.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Fuzzy_sphere.h>
#include <CGAL/Kd_tree.h>
#include <CGAL/IO/facets_in_complex_2_to_triangle_mesh.h>
#include <CGAL/Implicit_surface_3.h>
#include <CGAL/Orthogonal_k_neighbor_search.h>
#include <CGAL/Poisson_reconstruction_function.h>
#include <CGAL/Random.h>
#include <CGAL/Search_traits_3.h>
#include <CGAL/Search_traits_adapter.h>
#include <CGAL/property_map.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_default_triangulation_3.h>
#include <CGAL/compute_average_spacing.h>
#include <CGAL/make_surface_mesh.h>

#include <Eigen/Dense>
#include <Eigen/SparseCholesky>

#include <boost/iterator/counting_iterator.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <numeric>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace LocalEngines {

namespace {
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using Vector = Kernel::Vector_3;
using PointWithNormal = std::pair<Point, Vector>;

// The solver's kernel under a name of its own, so that the cells of its triangulation can be
// ordered as below without touching any other triangulation.
struct SolverKernel : Kernel
{
};
using SolverTraits = CGAL::Reconstruction_triangulation_default_geom_traits_3<CGAL::Robust_circumcenter_filtered_traits_3<SolverKernel>>;

// The step of the solver's refinement under way, which counts the cells it makes; none when
// no refinement is.
std::atomic<Progress*>& Refining()
{
    static std::atomic<Progress*> step{nullptr};
    return step;
}

// The solver's refinement keeps its bad cells in a map ordered by handle, and where two cells are
// as bad as each other it refines first the one that map's order puts first; handles compare and
// hash by address unless their cells carry a stamp. The solver's cells have none of their own,
// but their `info` is free until the refinement is over (the solver then numbers the finite cells
// for its system, and makes no more): it numbers the cells as they are made, and handles compare
// and hash by that number, so that the refinement, and with it the function, is the same
// whatever the heap.
template <class Cell>
struct NumberedAsMade
{
    static void initialize_time_stamp(Cell*) {}
    template <class Counter>
    static void set_time_stamp(Cell* cell, Counter& counter)
    {
        if ((counter & 4095) == 0)
            if (Progress* step = Refining().load(std::memory_order_relaxed))
                step->Reach(static_cast<std::size_t>(counter));
        cell->info() = static_cast<int>(static_cast<unsigned int>(counter++));
    }
    static std::size_t time_stamp(const Cell* cell)
    {
        return cell ? static_cast<unsigned int>(cell->info()) : std::size_t(-1);
    }
    static std::size_t hash_value(const Cell* cell) { return time_stamp(cell); }
    static bool less(const Cell* a, const Cell* b)
    {
        if (!a || !b)
            return !a && b;
        return time_stamp(a) < time_stamp(b);
    }
};
} // namespace
} // namespace LocalEngines

namespace CGAL {
template <class Cb>
struct Get_time_stamper<Delaunay_triangulation_cell_base_3<LocalEngines::SolverTraits, Cb>, false>
{
    using type = LocalEngines::NumberedAsMade<Delaunay_triangulation_cell_base_3<LocalEngines::SolverTraits, Cb>>;
};
} // namespace CGAL

namespace LocalEngines {

namespace {

std::size_t Root(std::vector<std::size_t>& parent, std::size_t i)
{
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}
// The mesher's oracle with each segment taken from its lesser end: the mesher hands over the
// ends of a cell's dual in the order of the cells' handles, and the bisection along it stops
// at a point that depends on that order.
template <class Base>
class OrderedOracle : public Base
{
public:
    class Intersect_3
    {
    public:
        explicit Intersect_3(const typename Base::Intersect_3& base) : mBase(base) {}
        CGAL::Object operator()(const typename Base::Surface_3& surface, typename Base::Segment_3 s)
        {
            if (s.target() < s.source())
                s = s.opposite();
            return mBase(surface, s);
        }
        CGAL::Object operator()(const typename Base::Surface_3& surface, const typename Base::Ray_3& r) { return mBase(surface, r); }
        CGAL::Object operator()(const typename Base::Surface_3& surface, const typename Base::Line_3& l) { return mBase(surface, l); }

    private:
        typename Base::Intersect_3 mBase;
    };
    Intersect_3 intersect_3_object() const { return Intersect_3(Base::intersect_3_object()); }
};

// A vertex or cell base that numbers its elements as the triangulation makes them: handles then
// compare and hash by that number rather than by address, so that the mesher's sets and maps of
// cells, facets and edges, and the order of its work, are the same whatever the heap.
template <class Base>
class Stamped : public Base
{
public:
    template <class Tds>
    struct Rebind_TDS
    {
        using Other = Stamped<typename Base::template Rebind_TDS<Tds>::Other>;
    };
    using Has_timestamp = CGAL::Tag_true;

    using Base::Base;
    Stamped() = default;
    Stamped(const Stamped& other) : Base(other) {}
    Stamped& operator=(const Stamped& other)
    {
        Base::operator=(other);
        return *this;
    }
    std::size_t time_stamp() const { return mStamp; }
    void set_time_stamp(const std::size_t& stamp) { mStamp = stamp; }

private:
    std::size_t mStamp = std::size_t(-1);
};

// The mesher's criteria that stop asking for more once the triangulation holds `budget`
// vertices: the mesher then ends, and `Exhausted` says the surface was left unfinished.
template <class Triangulation>
class BoundedCriteria
{
public:
    using Base = CGAL::Surface_mesh_default_criteria_3<Triangulation>;
    using Quality = typename Base::Quality;
    using Facet = typename Triangulation::Facet;

    // The base criteria are made in place: they point into themselves and cannot be copied. The
    // vertices made count the step's work, short of its end.
    BoundedCriteria(double angle, double radius, double distance, const Triangulation& triangulation, std::size_t budget,
                    Progress& meshing, std::size_t expected)
        : mBase(angle, radius, distance), mTriangulation(triangulation), mBudget(budget), mMeshing(meshing),
          mExpected(std::max<std::size_t>(expected, 2))
    {
    }
    BoundedCriteria(const BoundedCriteria&) = delete;
    BoundedCriteria& operator=(const BoundedCriteria&) = delete;
    bool is_bad(const Facet& f, Quality& q) const
    {
        mMeshing.Reach(std::min(mTriangulation.number_of_vertices(), mExpected - 1));
        if (mTriangulation.number_of_vertices() >= mBudget) {
            mExhausted = true;
            return false;
        }
        return mBase.is_bad(f, q);
    }
    bool Exhausted() const { return mExhausted; }

private:
    Base mBase;
    const Triangulation& mTriangulation;
    std::size_t mBudget;
    Progress& mMeshing;
    const std::size_t mExpected;
    mutable bool mExhausted = false;
};

} // namespace

namespace {

// Why no surface was made where the points bear none: better photos give one.
const char kScattered[] = "no point has enough others about it to bear a surface";
const char kBesideFew[] = "the function's surface passes beside too few of the points";
const char kBeside[] = "the function's surface passes beside the points";
const char kFlat[] = "the points lie in one plane or along one line";
const char kNoSpacing[] = "the points have no spacing";
const char kAway[] = "every face of the surface lies away from the points";
const char kFew[] = "usable point(s)";

// Whether the point's place and normal are finite.
bool IsFinite(const OrientedPoint& p)
{
    bool finite = true;
    for (int k = 0; k < 3; ++k)
        finite = finite && std::isfinite(p.position[k]) && std::isfinite(p.normal[k]);
    return finite;
}

// The points whose places and normals are finite.
std::vector<PointWithNormal> FinitePoints(const std::vector<OrientedPoint>& points)
{
    std::vector<PointWithNormal> input;
    input.reserve(points.size());
    for (const OrientedPoint& p : points) {
        if (IsFinite(p))
            input.emplace_back(Point(p.position[0], p.position[1], p.position[2]),
                               Vector(p.normal[0], p.normal[1], p.normal[2]));
    }
    return input;
}

// The nearest points a point's normal is fitted to, and its neighbourhood is judged by.
const std::size_t kNeighbourhood = 48;

// The given spacing, or the points' average spacing when it is not given (and they are enough
// to tell it).
double SpacingOf(const std::vector<PointWithNormal>& input, double spacing)
{
    if (spacing > 0 || input.size() <= 6)
        return spacing;
    return CGAL::compute_average_spacing<CGAL::Sequential_tag>(
        input, 6, CGAL::parameters::point_map(CGAL::First_of_pair_property_map<PointWithNormal>()));
}

// A search tree over the points' places for their nearest neighbours, by index.
struct NearestPoints
{
    using Sites = CGAL::Pointer_property_map<Point>::type;
    using Traits = CGAL::Search_traits_adapter<std::size_t, Sites, CGAL::Search_traits_3<Kernel>>;
    using Search = CGAL::Orthogonal_k_neighbor_search<Traits>;

    explicit NearestPoints(const std::vector<PointWithNormal>& input)
        : sites(Places(input)), map(CGAL::make_property_map(sites)),
          tree(boost::counting_iterator<std::size_t>(0), boost::counting_iterator<std::size_t>(sites.size()),
               Search::Tree::Splitter(), Traits(map)),
          distance(map)
    {
        // Built before any search, so that threads may search it together.
        tree.build();
    }
    NearestPoints(const NearestPoints&) = delete;
    NearestPoints& operator=(const NearestPoints&) = delete;

    static std::vector<Point> Places(const std::vector<PointWithNormal>& input)
    {
        std::vector<Point> places;
        places.reserve(input.size());
        for (const auto& p : input)
            places.push_back(p.first);
        return places;
    }

    std::vector<Point> sites; // before the map, which points into them
    const Sites map;
    Search::Tree tree;
    const Search::Distance distance;
};

// Whether the neighbours of the point at `place` lie all about the axis of a round part a few
// spacings across, and then in `normal` the way from the axis to the point across its section.
// Their normals turn about one line, the axis; their places across it lie on a circle, off it by
// less than half its radius on the whole, and those within half its radius of it (the point among
// them) leave no gap wider than a quarter turn, which the two walls below a thin wall's rim do;
// and the normals face out from the axis (or in towards it) on the whole, which a rough floor's
// do not. On such a part the plane of
// the neighbours that face about a point's way faces the way its own normal does, however far
// off that lies (under a rod seen only aslant, by up to 90 degrees), and the surface sags there.
template <class Place>
bool NormalAcrossRoundSection(const Eigen::Vector3d& place, const std::vector<std::uint32_t>& near, const Place& at,
                              const std::vector<Eigen::Vector3d>& ways, Eigen::Vector3d& normal)
{
    if (near.size() < 12)
        return false;
    Eigen::Matrix3d turns = Eigen::Matrix3d::Zero();
    for (const std::uint32_t k : near)
        turns += ways[k] * ways[k].transpose();
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> spread(turns);
    const Eigen::Vector3d turn = spread.eigenvalues();
    if (spread.info() != Eigen::Success || !(turn[1] > 0.1 * turn[2]) || !(turn[0] < 0.6 * turn[1]))
        return false;
    const Eigen::Vector3d axis = spread.eigenvectors().col(0), x = axis.unitOrthogonal(), y = axis.cross(x);
    // The circle across the axis by least squares of x^2 + y^2 + a x + b y + c, about the point.
    std::vector<Eigen::Vector2d> across;
    across.reserve(near.size());
    Eigen::Matrix3d lhs = Eigen::Matrix3d::Zero();
    Eigen::Vector3d rhs = Eigen::Vector3d::Zero();
    for (const std::uint32_t k : near) {
        const Eigen::Vector3d d = at(k) - place;
        across.emplace_back(d.dot(x), d.dot(y));
        const Eigen::Vector3d terms(across.back().x(), across.back().y(), 1);
        lhs += terms * terms.transpose();
        rhs -= across.back().squaredNorm() * terms;
    }
    const Eigen::Vector3d c = lhs.ldlt().solve(rhs);
    const Eigen::Vector2d centre(-c[0] / 2, -c[1] / 2);
    const double radius = std::sqrt(centre.squaredNorm() - c[2]);
    if (!c.allFinite() || !(radius > 0) || !std::isfinite(radius) || !(std::abs(centre.norm() - radius) < radius / 2))
        return false;
    double off = 0, out = 0;
    std::vector<double> angles; // of the places within half the radius of the circle
    angles.reserve(across.size());
    for (std::size_t k = 0; k < across.size(); ++k) {
        const Eigen::Vector2d r = across[k] - centre;
        const double length = r.norm();
        off += (length - radius) * (length - radius);
        if (std::abs(length - radius) < radius / 2)
            angles.push_back(std::atan2(r.y(), r.x()));
        if (length > 0)
            out += ways[near[k]].dot(r.x() * x + r.y() * y) / length;
    }
    const double count = static_cast<double>(across.size());
    if (!(std::sqrt(off / count) < radius / 2) || !(std::abs(out) > 0.4 * count) || angles.size() < 12)
        return false;
    std::sort(angles.begin(), angles.end());
    double gap = 2 * M_PI - (angles.back() - angles.front());
    for (std::size_t k = 1; k < angles.size(); ++k)
        gap = std::max(gap, angles[k] - angles[k - 1]);
    if (!(gap < M_PI / 2))
        return false;
    normal = ((out < 0 ? 1.0 : -1.0) * (centre.x() * x + centre.y() * y)).normalized();
    return normal.allFinite();
}

// The points with each normal taken across the plane that fits its `neighbours` nearest points
// (itself among them), turned the way most of their own normals face. Normals measured across a
// few pixels of a depth map lie far off the surface's where the views graze it (tens of degrees
// under a round part), and the solver follows them there, while the points' places hold. Where
// two surfaces meet, or a wall's sparser side has the other side among its neighbours, the plane
// is fitted to the neighbours that face about its way: first by their measured normals (each
// turned the way its own neighbours' face), twice more by the fitted ones. Where the
// `roundNeighbours` nearest points (when not 0) lie all about a round part's axis, and so do the
// kRoundNeighbourhood nearest when those are more, the normal is taken across the section of the
// first instead.
// A wall thicker than one and a half `spacing`s (the spacing the surface is meshed at) keeps
// its two sides facing apart; a thinner one, whose opposite sides the solver would cancel, one
// way.
std::vector<PointWithNormal> NormalsOfNeighbourhoods(const std::vector<PointWithNormal>& input, std::size_t neighbours,
                                                     double spacing, int threads, std::size_t roundNeighbours = 0)
{
    const NearestPoints nearest(input);
    const std::vector<Point>& sites = nearest.sites;
    const NearestPoints::Search::Tree& tree = nearest.tree;
    const NearestPoints::Search::Distance& distanceTo = nearest.distance;
    std::vector<Eigen::Vector3d> normals(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        normals[i] = Eigen::Vector3d(input[i].second.x(), input[i].second.y(), input[i].second.z());
    // Each point's neighbours and fitted normal are its own: the same on any number of threads.
    std::vector<std::vector<std::uint32_t>> near(input.size());
    // Six passes over the points: their neighbours, their ways, three fits and the round parts.
    Progress fitting(QStringLiteral("normals"), 6);
    InParallel(input.size(), threads, [&](std::size_t i) {
        NearestPoints::Search search(tree, sites[i], static_cast<unsigned int>(neighbours), 0, true, distanceTo);
        for (const auto& found : search)
            near[i].push_back(static_cast<std::uint32_t>(found.first));
    });
    fitting.Advance();
    auto at = [&](std::size_t j) { return Eigen::Vector3d(sites[j].x(), sites[j].y(), sites[j].z()); };
    const double resolved = spacing > 0 ? 1.5 * spacing : std::numeric_limits<double>::infinity();
    // The measured normals, each turned the way its neighbours' face: those across planes that
    // turn about its way vote, either way, and those it lies behind by more than `resolved` (the
    // far side of a wall) little. A normal turned round on its own comes back to the others', and
    // a wall thinner than `resolved` faces one way, its denser side's.
    std::vector<Eigen::Vector3d> ways(input.size());
    InParallel(input.size(), threads, [&](std::size_t i) {
        const Eigen::Vector3d own = normals[i].normalized();
        Eigen::Vector3d facing = Eigen::Vector3d::Zero();
        for (std::size_t k = 0; k < near[i].size(); ++k) {
            const Eigen::Vector3d way = normals[near[i][k]].normalized(), d = at(near[i][k]) - at(i);
            const double depth = d.dot(way);
            const double behind = depth > resolved ? depth / d.norm() / 0.34 : 0.0;
            facing += std::exp(-(1 - std::abs(own.dot(way))) / 0.3) * std::exp(-behind * behind) * way;
        }
        ways[i] = own.dot(facing) < 0 ? -own : own;
    });
    fitting.Advance();
    normals = ways;
    // Each fit weighs the neighbours by how near their normals turn to the point's, the first by
    // the measured ones: where two surfaces meet, or a sparser side of a wall has the other side
    // among its neighbours, the plane is its own surface's.
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<Eigen::Vector3d> fitted = normals;
        InParallel(input.size(), threads, [&](std::size_t i) {
            if (near[i].size() < 3)
                return;
            std::vector<double> weight(near[i].size(), 1.0);
            for (std::size_t k = 0; k < near[i].size(); ++k)
                weight[k] = std::exp(-(1 - normals[i].dot(normals[near[i][k]])) / 0.3);
            double total = 0;
            Eigen::Vector3d mean = Eigen::Vector3d::Zero();
            for (std::size_t k = 0; k < near[i].size(); ++k) {
                mean += weight[k] * at(near[i][k]);
                total += weight[k];
            }
            mean /= total;
            Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
            for (std::size_t k = 0; k < near[i].size(); ++k) {
                const Eigen::Vector3d d = at(near[i][k]) - mean;
                scatter += weight[k] * d * d.transpose();
            }
            // Neighbours on one line or in one place leave the normal free: the point keeps its own.
            const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(scatter);
            const Eigen::Vector3d spread = solver.eigenvalues();
            Eigen::Vector3d normal = solver.eigenvectors().col(0);
            if (solver.info() != Eigen::Success || !(spread[1] > 1e-6 * spread[2]) || !normal.allFinite())
                return;
            // The way is voted by the neighbours' own normals. In the first fit, a neighbour the
            // point lies behind by more than `resolved` and by more than about 20 degrees seen
            // from it counts little: it is the far side of a wall, which would turn a sparser
            // side round. The later fits keep to the way the first found.
            Eigen::Vector3d facing = Eigen::Vector3d::Zero();
            for (std::size_t k = 0; k < near[i].size(); ++k) {
                const Eigen::Vector3d d = at(near[i][k]) - at(i), way = ways[near[i][k]];
                const double depth = pass > 0 ? 0.0 : d.dot(way);
                const double behind = depth > resolved ? depth / d.norm() / 0.34 : 0.0;
                facing += weight[k] * std::exp(-behind * behind) * way;
            }
            fitted[i] = normal.dot(facing) < 0 ? -normal : normal;
        });
        normals = std::move(fitted);
        fitting.Advance();
    }
    // Fewer than kRoundNeighbourhood nearest points tell a section only where all of those lie
    // about a round part too: among fewer, a round is fitted by chance here and there on a rough
    // floor, which is flat as far as they all reach.
    if (roundNeighbours > 0)
        InParallel(input.size(), threads, [&](std::size_t i) {
            std::vector<std::uint32_t> about;
            const std::size_t reach = std::max(roundNeighbours, kRoundNeighbourhood);
            NearestPoints::Search search(tree, sites[i], static_cast<unsigned int>(reach), 0, true, distanceTo);
            for (const auto& found : search)
                about.push_back(static_cast<std::uint32_t>(found.first));
            const std::vector<std::uint32_t> own(about.begin(), about.begin() + static_cast<std::ptrdiff_t>(std::min(about.size(), roundNeighbours)));
            Eigen::Vector3d across, wider;
            if (NormalAcrossRoundSection(at(i), own, at, ways, across)
                && (own.size() == about.size() || NormalAcrossRoundSection(at(i), about, at, ways, wider)))
                normals[i] = across;
        });
    fitting.Advance();
    std::vector<PointWithNormal> output = input;
    for (std::size_t i = 0; i < input.size(); ++i)
        output[i].second = Vector(normals[i].x(), normals[i].y(), normals[i].z());
    return output;
}

// Whether the points spread in all three directions: points all in one plane or on one line give
// the solver no volume to work in.
bool SpanAVolume(const std::vector<PointWithNormal>& input)
{
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const auto& p : input)
        mean += Eigen::Vector3d(p.first.x(), p.first.y(), p.first.z());
    mean /= static_cast<double>(input.size());
    Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
    for (const auto& p : input) {
        const Eigen::Vector3d d = Eigen::Vector3d(p.first.x(), p.first.y(), p.first.z()) - mean;
        scatter += d * d.transpose();
    }
    const Eigen::Vector3d spread = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(scatter).eigenvalues();
    return spread[0] > 1e-12 * spread[2];
}

// Cells of the given size that hold at least one of the points.
std::size_t OccupiedCells(const std::vector<PointWithNormal>& input, double size)
{
    std::vector<std::array<std::int64_t, 3>> cells;
    cells.reserve(input.size());
    for (const auto& p : input)
        cells.push_back({static_cast<std::int64_t>(std::floor(p.first.x() / size)),
                         static_cast<std::int64_t>(std::floor(p.first.y() / size)),
                         static_cast<std::int64_t>(std::floor(p.first.z() / size))});
    std::sort(cells.begin(), cells.end());
    return static_cast<std::size_t>(std::unique(cells.begin(), cells.end()) - cells.begin());
}

// The points' places.
std::vector<Eigen::Vector3d> PlacesOf(const std::vector<PointWithNormal>& input)
{
    std::vector<Eigen::Vector3d> places;
    places.reserve(input.size());
    for (const auto& p : input)
        places.emplace_back(p.first.x(), p.first.y(), p.first.z());
    return places;
}

// The places of the points that bear a surface: those with at least a quarter of what a sheet
// sampled at the spacing holds within `reach`, and those with fewer (a sparse part of a surface,
// the rim of a gap in it) whose nearest points lie about one plane, spread across it by at
// most half what they spread along it. A point strayed into the air, with few others about it
// and those scattered, would get a patch of surface of its own out to the reach, which the
// mesher would spend its vertices on and the trim then drop.
std::vector<Point> BearingPlaces(const std::vector<PointWithNormal>& input, double reach, double spacing)
{
    const std::vector<Eigen::Vector3d> places = PlacesOf(input);
    const double sheet = 0.25 * M_PI * (reach / spacing) * (reach / spacing);
    const auto least = static_cast<std::size_t>(std::min(std::ceil(sheet), static_cast<double>(input.size()) + 1));
    const Buckets buckets(places, reach);
    std::unique_ptr<NearestPoints> nearest;
    std::vector<Point> bearing;
    bearing.reserve(input.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        std::size_t around = 0;
        buckets.Near(places[i], reach, [&around](std::size_t) { ++around; });
        if (around < least) {
            if (!nearest)
                nearest = std::make_unique<NearestPoints>(input);
            NearestPoints::Search search(nearest->tree, input[i].first, kNeighbourhood, 0, true, nearest->distance);
            Eigen::Vector3d mean = Eigen::Vector3d::Zero();
            std::size_t count = 0;
            for (const auto& found : search) {
                mean += places[found.first];
                ++count;
            }
            if (count < 3)
                continue;
            mean /= static_cast<double>(count);
            Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
            for (const auto& found : search) {
                const Eigen::Vector3d d = places[found.first] - mean;
                scatter += d * d.transpose();
            }
            const Eigen::Vector3d spread
                = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(scatter, Eigen::EigenvaluesOnly).eigenvalues();
            if (!(spread[0] <= 0.25 * spread[1]))
                continue;
        }
        bearing.push_back(input[i].first);
    }
    return bearing;
}

// Whether any of the points lies within `reach` of a place: the cubes answer what they can, the
// points in their boxes the rest, and the search tree where the points spread too far for those.
class WithinReach
{
public:
    using Sites = CGAL::Kd_tree<CGAL::Search_traits_3<Kernel>>;

    WithinReach(const std::vector<Point>& places, double reach)
        : mReach(reach), mPlaces(places.size()), mCubes(places, [](const Point& p, int k) { return p[k]; }, reach),
          mPoints(places, [](const Point& p, int k) { return p[k]; }, reach)
    {
        if (!mPoints.Built()) {
            mSites = std::make_unique<Sites>(places.begin(), places.end());
            mSites->build();
        }
    }
    bool operator()(const Point& p) const
    {
        const Reach known = mCubes.At(p.x(), p.y(), p.z());
        if (known != Reach::Unsure)
            return known == Reach::Within;
        if (!mSites)
            return mPoints.Any(p.x(), p.y(), p.z());
        return static_cast<bool>(mSites->search_any_point(CGAL::Fuzzy_sphere<CGAL::Search_traits_3<Kernel>>(p, mReach)));
    }

    std::size_t Places() const { return mPlaces; }

private:
    double mReach;
    std::size_t mPlaces;
    const ReachCubes mCubes;
    const ReachPoints mPoints;
    std::unique_ptr<Sites> mSites; // only where the points cannot be boxed
};

// The solver's matrix, whose rows count the work of its assembly as they are set (a row's
// diagonal last); its making ends the refinement.
class AssembledMatrix : public CGAL::Eigen_sparse_symmetric_matrix<double>
{
public:
    explicit AssembledMatrix(int dimension)
        : CGAL::Eigen_sparse_symmetric_matrix<double>(dimension),
          mAssembly(QStringLiteral("assembly"), static_cast<std::size_t>(std::max(dimension, 0)))
    {
        if (Progress* refining = Refining().load())
            refining->Finish();
    }
    void set_coef(std::size_t i, std::size_t j, double value, bool fresh = false)
    {
        CGAL::Eigen_sparse_symmetric_matrix<double>::set_coef(i, j, value, fresh);
        if (i == j)
            mAssembly.Advance();
    }

private:
    Progress mAssembly;
};

// The solver's system solved by conjugate gradients with a diagonal preconditioner, to the
// tolerance and within the steps of its default solver, with the whole matrix stored by rows: the
// products with it are split by rows over the threads, each row summed on one in the order of its
// columns, and the dot products are taken on this thread alone, so that the solution is the same
// on any number of threads.
class ConjugateGradientsByRows
{
public:
    using Matrix = AssembledMatrix;
    using Vector = CGAL::Eigen_vector<double>;
    using NT = double;
    using ByRows = Eigen::SparseMatrix<double, Eigen::RowMajor>;

    explicit ConjugateGradientsByRows(int threads) : mThreads(std::max(1, threads)) {}
    // Its steps count its work by how far they have brought the residual towards the tolerance.
    bool linear_solver(const Matrix& lower, const Vector& b, Vector& x, NT& d) const
    {
        Progress solving(QStringLiteral("solver"), kSolverUnits);
        const bool solved = Solve(lower, b, x, solving);
        solving.Finish();
        d = 1;
        return solved;
    }

    static constexpr std::size_t kSolverUnits = 1000;

private:
    bool Solve(const Matrix& lower, const Vector& b, Vector& x, Progress& solving) const
    {
        ByRows a = lower.eigen_object().selfadjointView<Eigen::Lower>();
        a.makeCompressed();
        const Eigen::Index n = a.rows();
        x.setZero(n);
        if (n == 0 || b.size() != n)
            return n == 0;
        Eigen::VectorXd inverse = a.diagonal();
        for (Eigen::Index i = 0; i < n; ++i)
            inverse[i] = inverse[i] != 0 ? 1 / inverse[i] : 1;
        const double tolerance = Eigen::NumTraits<double>::epsilon();
        const double bNorm2 = b.squaredNorm();
        if (bNorm2 == 0)
            return true;
        const double threshold = std::max(tolerance * tolerance * bNorm2, std::numeric_limits<double>::min());
        Eigen::VectorXd residual = b;
        double residualNorm2 = residual.squaredNorm();
        if (residualNorm2 < threshold)
            return true;
        Eigen::VectorXd p = inverse.cwiseProduct(residual), z(n), ap(n);
        double absNew = residual.dot(p);
        const double first = residualNorm2, span = std::log(threshold / first);
        for (Eigen::Index step = 0; step < 2 * n; ++step) {
            Product(a, p, ap);
            const double alpha = absNew / p.dot(ap);
            x += alpha * p;
            residual -= alpha * ap;
            residualNorm2 = residual.squaredNorm();
            if (residualNorm2 < threshold)
                break;
            const double share = std::log(residualNorm2 / first) / span;
            if (share > 0)
                solving.Reach(static_cast<std::size_t>(std::min(share, 0.999) * kSolverUnits));
            z = inverse.cwiseProduct(residual);
            const double absOld = absNew;
            absNew = residual.dot(z);
            p = z + (absNew / absOld) * p;
        }
        return std::sqrt(residualNorm2 / bNorm2) <= tolerance && x.allFinite();
    }

    // out = a v, in blocks of rows over the threads.
    void Product(const ByRows& a, const Eigen::VectorXd& v, Eigen::VectorXd& out) const
    {
        constexpr Eigen::Index kRows = 4096;
        const Eigen::Index n = a.rows();
        const int* starts = a.outerIndexPtr();
        const int* columns = a.innerIndexPtr();
        const double* values = a.valuePtr();
        InParallel(static_cast<std::size_t>((n + kRows - 1) / kRows), mThreads, [&](std::size_t block) {
            const Eigen::Index end = std::min(n, static_cast<Eigen::Index>(block + 1) * kRows);
            for (Eigen::Index i = static_cast<Eigen::Index>(block) * kRows; i < end; ++i) {
                double sum = 0;
                for (int k = starts[i]; k < starts[i + 1]; ++k)
                    sum += values[k] * v[columns[k]];
                out[i] = sum;
            }
        });
    }

    int mThreads;
};

// A node of a grid of unit steps, below a place in those steps; nodes within a million steps of
// the origin each way (the points' box is far smaller).
using Node = std::array<std::int64_t, 3>;

Node NodeBelow(const Eigen::Vector3d& at)
{
    auto low = [](double v) { return static_cast<std::int64_t>(std::floor(std::clamp(v, -1e6, 1e6))); };
    return {low(at.x()), low(at.y()), low(at.z())};
}

// The node's key in a table: 21 bits of each of its steps.
std::uint64_t KeyOf(const Node& node)
{
    std::uint64_t key = 0;
    for (std::int64_t c : node)
        key = (key << 21) | (static_cast<std::uint64_t>(c) & 0x1fffff);
    return key;
}

// The solver's function at a place, found as the solver finds it (the cell of its triangulation
// that holds the place, and the place's barycentric coordinates there), but with each search
// started from the cell found last in the place's box of the grid: the mesher's questions jump
// about the surface, and a walk from the cell of the last question would cross it.
template <class Function>
class FunctionByPlace
{
public:
    FunctionByPlace(const Function& function, double box) : mTriangulation(function.tr()), mBox(box) {}

    double operator()(const Point& p)
    {
        Cell& hint = mHints[KeyOf(NodeBelow(Eigen::Vector3d(p.x(), p.y(), p.z()) / mBox))];
        const Cell cell = mTriangulation.locate(p, hint != Cell() ? hint : mLast);
        hint = cell;
        mLast = cell;
        if (mTriangulation.is_infinite(cell))
            return CGAL::to_double(cell->vertex((cell->index(mTriangulation.infinite_vertex()) + 1) & 3)->f());
        // As the solver: the inverse of the cell's edges from its fourth corner, applied to the place.
        const Point& d = cell->vertex(3)->point();
        const Vector va = cell->vertex(0)->point() - d, vb = cell->vertex(1)->point() - d, vc = cell->vertex(2)->point() - d;
        std::array<double, 9> i{};
        CGAL::internal::invert(va.x(), va.y(), va.z(), vb.x(), vb.y(), vb.z(), vc.x(), vc.y(), vc.z(), i[0], i[1], i[2],
                               i[3], i[4], i[5], i[6], i[7], i[8]);
        const Vector vp = p - d;
        const double a = i[0] * vp.x() + i[3] * vp.y() + i[6] * vp.z();
        const double b = i[1] * vp.x() + i[4] * vp.y() + i[7] * vp.z();
        const double c = i[2] * vp.x() + i[5] * vp.y() + i[8] * vp.z();
        return CGAL::to_double(a * cell->vertex(0)->f() + b * cell->vertex(1)->f() + c * cell->vertex(2)->f()
                               + (1 - (a + b + c)) * cell->vertex(3)->f());
    }

private:
    using Cell = typename Function::Triangulation::Cell_handle;
    const typename Function::Triangulation& mTriangulation;
    const double mBox;
    std::unordered_map<std::uint64_t, Cell> mHints;
    Cell mLast;
};

// The level the function takes about the points. The solver's contouring value is the median of
// its values at all the points, and where few points close the surface (a wall's side the views
// barely saw, beside a crease above an undercut) the function at the points there lies off it:
// the surface passes beside them, and a thin part there opens. The level is taken instead from
// the values at the points nearby, weighted by a Gaussian of `kLevelSpread` spacings, beside the
// median (0) weighted as `kLevelPrior` points on the place: a point alone in the air, or the few
// at the rim where the views stopped seeing a surface, move it little. It is found at the nodes
// of a grid of the spacing's size, a block of them at a time (the blocks about the points first,
// on the threads, the others as they are asked for), and between them interpolated, the same
// whatever the order of asking.
class LocalLevel
{
public:
    static constexpr double kLevelSpread = 2.0, kLevelPrior = 6.0;

    template <class Function>
    LocalLevel(const std::vector<PointWithNormal>& input, Function& function, double spacing, int threads)
        : mPlaces(PlacesOf(input)), mSigma(kLevelSpread * spacing), mReach(2.5 * mSigma), mStep(spacing),
          mBuckets(mPlaces, mReach)
    {
        // The function found at the points in the order of their places, each near the last:
        // it walks its triangulation from where it last was.
        std::vector<std::pair<Node, std::size_t>> order(mPlaces.size());
        for (std::size_t i = 0; i < mPlaces.size(); ++i)
            order[i] = {NodeBelow(mPlaces[i] / (8 * mStep)), i};
        std::sort(order.begin(), order.end());
        mValues.resize(input.size());
        // The points' values, then the blocks about them.
        Progress levelling(QStringLiteral("level"), 2 * input.size());
        for (const auto& [node, i] : order) {
            mValues[i] = CGAL::to_double(function(input[i].first));
            levelling.Advance();
        }
        // The blocks about the points, where the mesher asks most, are found first on the threads:
        // those of the corners of the cubes that hold points and of the cubes beside them.
        std::vector<Node> blocks;
        for (const Eigen::Vector3d& p : mPlaces) {
            const Node c = NodeBelow(p / mStep);
            for (int k = 0; k < 8; ++k)
                blocks.push_back({(c[0] + ((k & 1) ? 2 : -1)) >> kShift, (c[1] + ((k & 2) ? 2 : -1)) >> kShift,
                                  (c[2] + ((k & 4) ? 2 : -1)) >> kShift});
        }
        std::sort(blocks.begin(), blocks.end());
        blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
        std::vector<Block*> wanted;
        for (const Node& b : blocks)
            wanted.push_back(&BlockOf(b));
        std::atomic<std::size_t> filled{0};
        InParallel(wanted.size(), threads, [&](std::size_t i) {
            Fill(*wanted[i]);
            levelling.Reach(input.size() + input.size() * ++filled / wanted.size());
        });
    }

    double Bound() const
    {
        double bound = 0;
        for (double v : mValues)
            bound = std::max(bound, std::abs(v));
        return bound;
    }

    double operator()(const Point& p)
    {
        const Eigen::Vector3d at = Eigen::Vector3d(p.x(), p.y(), p.z()) / mStep;
        const Node corner = NodeBelow(at);
        const Eigen::Vector3d t = at - Eigen::Vector3d(double(corner[0]), double(corner[1]), double(corner[2]));
        // The mesher's bisections ask along a segment, mostly within one cube of the grid.
        if (!mCornersKnown || corner != mCorner) {
            for (int k = 0; k < 8; ++k)
                mCorners[k] = LevelOfNode({corner[0] + (k & 1), corner[1] + ((k >> 1) & 1), corner[2] + ((k >> 2) & 1)});
            mCorner = corner;
            mCornersKnown = true;
        }
        double level = 0;
        for (int k = 0; k < 8; ++k)
            level += ((k & 1) ? t.x() : 1 - t.x()) * ((k & 2) ? t.y() : 1 - t.y()) * ((k & 4) ? t.z() : 1 - t.z()) * mCorners[k];
        return level;
    }

private:
    static constexpr int kShift = 3, kSide = 1 << kShift, kBlockNodes = kSide * kSide * kSide;
    // The levels of a block of nodes, once found.
    struct Block
    {
        explicit Block(const Node& b) : first{b[0] * kSide, b[1] * kSide, b[2] * kSide} {}
        Node first;
        std::array<double, kBlockNodes> levels{};
        bool found = false;
    };

    // The levels of the block's nodes. A point's Gaussian weight at a node is the product of its
    // factors along the axes, each found once for the block's rows of nodes.
    void Fill(Block& block) const
    {
        std::array<double, kBlockNodes> weights, sums{};
        weights.fill(kLevelPrior);
        std::array<std::array<double, kSide>, 3> row;
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < kSide; ++a)
                row[k][a] = double(block.first[k] + a) * mStep;
        const Eigen::Vector3d centre(0.5 * (row[0][0] + row[0][kSide - 1]), 0.5 * (row[1][0] + row[1][kSide - 1]),
                                     0.5 * (row[2][0] + row[2][kSide - 1]));
        const double reach2 = mReach * mReach, spread = 1 / (2 * mSigma * mSigma);
        mBuckets.Near(centre, mReach + 0.5 * std::sqrt(3.0) * (kSide - 1) * mStep, [&](std::size_t i) {
            std::array<std::array<double, kSide>, 3> square, factor;
            for (int k = 0; k < 3; ++k)
                for (int a = 0; a < kSide; ++a) {
                    const double d = mPlaces[i][k] - row[k][a];
                    square[k][a] = d * d;
                    factor[k][a] = square[k][a] <= reach2 ? std::exp(-square[k][a] * spread) : 0;
                }
            const double value = mValues[i];
            for (int z = 0; z < kSide; ++z)
                for (int y = 0; y < kSide; ++y) {
                    const double yz = square[1][y] + square[2][z];
                    if (yz > reach2)
                        continue;
                    const double wyz = factor[1][y] * factor[2][z];
                    for (int x = 0; x < kSide; ++x)
                        if (square[0][x] + yz <= reach2) {
                            const double w = factor[0][x] * wyz;
                            const int at = x + kSide * (y + kSide * z);
                            weights[at] += w;
                            sums[at] += w * value;
                        }
                }
        });
        for (int at = 0; at < kBlockNodes; ++at)
            block.levels[at] = sums[at] / weights[at];
        block.found = true;
    }
    // The block, which is made when first asked for.
    Block& BlockOf(const Node& b)
    {
        if (!mLast || mLastBlock != b) {
            auto& block = mBlocks[KeyOf(b)];
            if (!block)
                block = std::make_unique<Block>(b);
            mLast = block.get();
            mLastBlock = b;
        }
        return *mLast;
    }
    double LevelOfNode(const Node& node)
    {
        Block& block = BlockOf({node[0] >> kShift, node[1] >> kShift, node[2] >> kShift});
        if (!block.found)
            Fill(block);
        return block.levels[(node[0] & (kSide - 1)) + kSide * (node[1] & (kSide - 1)) + kSide * kSide * (node[2] & (kSide - 1))];
    }

    const std::vector<Eigen::Vector3d> mPlaces; // before the buckets, which hold on to them
    const double mSigma, mReach, mStep;
    const Buckets mBuckets;
    std::vector<double> mValues;
    std::unordered_map<std::uint64_t, std::unique_ptr<Block>> mBlocks;
    Block* mLast = nullptr;
    Node mLastBlock{};
    Node mCorner{};
    std::array<double, 8> mCorners{};
    bool mCornersKnown = false;
};

// The values of a function at the places last asked for, by place: the mesher asks again for
// the ends of the segments it bisects (each the centre of a cell's sphere, shared by its faces).
class RecentValues
{
public:
    RecentValues() : mSlots(kSlots) {}
    template <class Evaluate> double operator()(const Point& p, const Evaluate& evaluate)
    {
        const std::array<double, 3> place{p.x(), p.y(), p.z()};
        std::uint64_t hash = 0;
        for (double c : place) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &c, sizeof bits);
            hash = (hash ^ bits) * 0x9e3779b97f4a7c15ull;
        }
        Slot& slot = mSlots[(hash >> 40) & (kSlots - 1)];
        if (slot.filled && slot.place == place)
            return slot.value;
        slot = {place, evaluate(p), true};
        return slot.value;
    }

private:
    static constexpr std::size_t kSlots = std::size_t(1) << 16;
    struct Slot
    {
        std::array<double, 3> place;
        double value;
        bool filled;
    };
    std::vector<Slot> mSlots;
};

// Testing aid: ZV_MESHER_STOPS=N stops the mesher's first N attempts as on a point that falls
// on a vertex it has.
void MesherAttemptForTesting(int attempt)
{
#ifdef MW_TEST_AIDS
    const char* stops = std::getenv("ZV_MESHER_STOPS");
    if (stops && attempt < std::atoi(stops))
        CGAL_error_msg("a point falls on a vertex the mesher has (for testing)");
#else
    (void)attempt;
#endif
}

// Of the seeds, those with no vertex of the surface within `reach` and another such seed within
// it: a place that one seed alone finds may be points strayed together rather than a part.
std::vector<Point> SeedsAwayFromSurface(const std::vector<Point>& seeds, const CGAL::Surface_mesh<Point>& surface, double reach)
{
    std::vector<Point> places;
    places.reserve(surface.number_of_vertices());
    for (auto v : surface.vertices())
        places.push_back(surface.point(v));
    std::vector<Point> away;
    if (places.empty()) {
        away = seeds;
    } else {
        const WithinReach near(places, reach);
        std::copy_if(seeds.begin(), seeds.end(), std::back_inserter(away), [&near](const Point& seed) { return !near(seed); });
    }
    const double squared = reach * reach;
    std::vector<Point> paired;
    for (const Point& seed : away)
        if (std::any_of(away.begin(), away.end(),
                        [&](const Point& other) { return &other != &seed && CGAL::squared_distance(seed, other) <= squared; }))
            paired.push_back(seed);
    return paired;
}

// The surface of the implicit function the points give, meshed to the spacing, within `reach`
// of the points; false with the reason when there is none.
//
// The mesher refines only the pieces of the surface it has points on. Left to itself it
// finds them along random rays from the function's lowest point and misses objects that
// these rays happen not to reach, so it starts from points of the surface beside the
// input points, spread over all of them, and from no others. A part thinner than the reach
// along their normals gets seeds nearer its points where the rest of the surface passes it by.
//
// Away from the points the function is free: around an open sheet of points (a ground) its
// surface closes in a bubble many times their size, which the mesher would refine at the
// points' spacing for minutes. Beyond `reach` of every point that bears a surface (not one
// strayed into the air alone) the function is taken as outside, so that the surface ends there,
// and the mesher stops at a number of vertices many times what the points' area needs.
bool MeshImplicitSurface(const std::vector<PointWithNormal>& input, double spacing, double reach,
                         CGAL::Surface_mesh<Point>& surface, std::string& reason, int threads)
{
    using Function = CGAL::Poisson_reconstruction_function<SolverKernel>;
    using SolverCells = Function::Triangulation::Triangulation_data_structure::Cell_range;
    static_assert(std::is_base_of_v<NumberedAsMade<SolverCells::value_type>, SolverCells::Time_stamper>,
                  "the solver's cells are numbered as they are made");
    using Traits = CGAL::Robust_circumcenter_traits_3<Kernel>;
    using Vertices = Stamped<CGAL::Surface_mesh_vertex_base_3<Traits>>;
    using Cells = Stamped<CGAL::Delaunay_triangulation_cell_base_with_circumcenter_3<Traits, CGAL::Surface_mesh_cell_base_3<Traits>>>;
    using Triangulation = CGAL::Delaunay_triangulation_3<Traits, CGAL::Triangulation_data_structure_3<Vertices, Cells>>;
    using Complex = CGAL::Surface_mesh_complex_2_in_triangulation_3<Triangulation>;
    using Implicit = CGAL::Implicit_surface_3<Kernel, Function>;
    using Oracle = OrderedOracle<CGAL::Surface_mesh_traits_generator_3<Implicit>::type>;
    auto newFunction = [&input] {
        CGAL::get_default_random() = CGAL::Random(1);
        return std::make_unique<Function>(input.begin(), input.end(), CGAL::First_of_pair_property_map<PointWithNormal>(),
                                          CGAL::Second_of_pair_property_map<PointWithNormal>());
    };
    // What lies within reach of the points is found beside the function (after it, on one thread).
    auto reachOfPoints = [&input, reach, spacing] {
        return std::make_unique<const WithinReach>(BearingPlaces(input, reach, spacing), reach);
    };
    std::future<std::unique_ptr<const WithinReach>> reachAhead
        = std::async(threads > 1 ? std::launch::async : std::launch::deferred, reachOfPoints);
    // The refinement makes about 40 cells a point.
    Progress refining(QStringLiteral("refinement"), 40 * input.size());
    std::unique_ptr<Function> function = newFunction();
    struct Counting
    {
        explicit Counting(Progress& step) { Refining() = &step; }
        ~Counting() { Refining() = nullptr; }
    };
    bool solved = false;
    {
        const Counting counting(refining);
        solved = function->compute_implicit_function(ConjugateGradientsByRows(threads));
    }
    if (!solved) {
        // The iterative solver asks for machine precision within a fixed number of steps and
        // gives up on some point sets; those are solved again by a direct factorisation.
        using Direct = CGAL::Eigen_solver_traits<Eigen::SimplicialCholesky<CGAL::Eigen_sparse_symmetric_matrix<double>::EigenType>>;
        function = newFunction();
        if (!function->compute_implicit_function(Direct())) {
            reason = "the solver found no function whose surface passes through the points";
            return false;
        }
    }
    refining.Finish();
    const std::unique_ptr<const WithinReach> reachable = reachAhead.get();
    const WithinReach& withinReach = *reachable;
    if (withinReach.Places() == 0) {
        reason = kScattered;
        return false;
    }
    FunctionByPlace<Function> inner(*function, 2 * spacing);
    LocalLevel level(input, inner, spacing, threads);
    // The level is a mean of the values at points, and never as far from 0 as the farthest of them:
    // where the function lies farther, it alone tells the side.
    const double bound = level.Bound();
    auto value = [&inner, &withinReach, &level, bound](const Point& p) -> Kernel::FT {
        if (!withinReach(p))
            return 1.0;
        const double f = inner(p);
        return std::abs(f) > bound ? f : f - level(p);
    };
    RecentValues recent;
    auto nearPoints = [&recent, &value](const Point& p) -> Kernel::FT { return recent(p, value); };
    const Kernel::Sphere_3 bounds = function->bounding_sphere();
    const double radius = std::sqrt(CGAL::to_double(bounds.squared_radius())) + 2 * reach;
    const double distance = 0.3 * spacing;
    // A vertex of the mesh takes about ten cells of the spacing's size of a surface: one for each
    // cell the points hold leaves room for ten times their area (a sheet's far side and rim take
    // about twice it).
    const std::size_t occupied = OccupiedCells(input, spacing);
    const std::size_t budget = 20000 + occupied;
    // Meshes of the points' surfaces come out at about a vertex for four cells they hold.
    Progress meshing(QStringLiteral("meshing"), occupied * 28 / 100);
    // On some functions the mesher stops with an error (a point it would insert falls on a
    // vertex it has): it meshes again, its bisections ending at other places. Each attempt's
    // places follow from the points alone.
    constexpr int kAttempts = 3;
    for (int attempt = 0;; ++attempt) {
        const double bound = distance / (1000.0 * std::pow(1.37, attempt)) / radius;
        const Implicit implicit(nearPoints, Kernel::Sphere_3(bounds.center(), radius * radius), bound);
        const Oracle oracle;
        auto intersect = oracle.intersect_3_object();
        // The mesher starts from where the function changes sign along the normals of some of the
        // points. Across a part thinner than the segment both its ends lie outside: there a segment
        // reaching in less far finds the part, and where the surface meshed from the other seeds
        // passes such a part by, it is meshed again from those seeds too.
        std::vector<Point> seeds, thin;
        const std::size_t step = std::max<std::size_t>(1, input.size() / 300);
        for (std::size_t i = 0; i < input.size(); i += step) {
            const double length = std::sqrt(input[i].second.squared_length());
            if (!(length > 0))
                continue;
            const Vector along = input[i].second * (3.0 * spacing / length);
            for (const double inward : {1.0, 1.0 / 6, 1.0 / 36}) {
                const CGAL::Object found
                    = intersect(implicit, Kernel::Segment_3(input[i].first - inward * along, input[i].first + along));
                if (const Point* seed = CGAL::object_cast<Point>(&found)) {
                    (inward == 1.0 ? seeds : thin).push_back(*seed);
                    break;
                }
            }
        }
        std::vector<Point> missed;
        // The surface from the usual seeds stands where meshing again with the thin parts' gives up.
        CGAL::Surface_mesh<Point> first;
        bool stopped = false, spread = false;
        for (int pass = 0; pass < 2 && !stopped; ++pass) {
            Triangulation triangulation;
            for (const Point& seed : seeds)
                triangulation.insert(seed);
            for (const Point& seed : missed)
                triangulation.insert(seed);
            surface.clear();
            spread = triangulation.dimension() == 3;
            if (spread) {
                Complex complex(triangulation);
                const BoundedCriteria<Triangulation> criteria(20.0, 2.0 * spacing, distance, triangulation, budget, meshing,
                                                              occupied * 28 / 100);
                bool failed = false;
                try {
                    MesherAttemptForTesting(attempt);
                    CGAL::make_surface_mesh(complex, implicit, oracle, criteria, CGAL::Manifold_with_boundary_tag(), 0);
                } catch (const CGAL::Failure_exception&) {
                    if (pass == 0 && attempt + 1 < kAttempts) {
                        stopped = true;
                        continue;
                    }
                    if (pass == 0)
                        throw;
                    failed = true;
                }
                if (pass > 0 && (failed || criteria.Exhausted())) {
                    surface = std::move(first);
                    spread = true;
                    break;
                }
                if (criteria.Exhausted()) {
                    reason = "the surface grew past " + std::to_string(budget) + " vertices around "
                             + std::to_string(input.size()) + " points without closing";
                    return false;
                }
                CGAL::facets_in_complex_2_to_triangle_mesh(complex, surface);
            }
            if (pass > 0 || thin.empty())
                break;
            missed = SeedsAwayFromSurface(thin, surface, 3.0 * spacing);
            if (missed.empty())
                break;
            first = surface;
        }
        if (stopped)
            continue;
        if (surface.number_of_faces() == 0) {
            reason = spread ? kBeside : kBesideFew;
            return false;
        }
        meshing.Finish();
        return true;
    }
}

// The vertices go into `mesh` in the order of their places, and the faces returned in the order
// of their corners, whatever the order in which the mesher made them.
std::vector<std::array<std::size_t, 3>> InOrderOfPlaces(const CGAL::Surface_mesh<Point>& surface, SurfaceMesh& mesh)
{
    std::vector<std::array<double, 3>> places(surface.number_of_vertices());
    for (auto v : surface.vertices()) {
        const Point& p = surface.point(v);
        places[v.idx()] = {p.x(), p.y(), p.z()};
    }
    std::vector<std::size_t> byPlace(places.size());
    std::iota(byPlace.begin(), byPlace.end(), 0);
    std::stable_sort(byPlace.begin(), byPlace.end(), [&](std::size_t a, std::size_t b) { return places[a] < places[b]; });
    std::vector<std::size_t> index(surface.number_of_vertices(), 0);
    for (std::size_t i : byPlace) {
        index[i] = mesh.vertices.size();
        mesh.vertices.push_back(places[i]);
    }
    std::vector<std::array<std::size_t, 3>> corners;
    for (auto f : surface.faces()) {
        std::array<std::size_t, 3> face{};
        int k = 0;
        for (auto v : CGAL::vertices_around_face(surface.halfedge(f), surface))
            if (k < 3)
                face[k++] = index[v.idx()];
        if (k != 3)
            continue;
        // Turned to start at its least corner, keeping its winding.
        std::rotate(face.begin(), std::min_element(face.begin(), face.end()), face.end());
        corners.push_back(face);
    }
    std::sort(corners.begin(), corners.end());
    return corners;
}

// Of the points nearest a face, how many are weighed to tell whether they lie all about it.
const unsigned kAboutFace = 16;
// Points whose normals sum to this share of their number lie on one sheet.
const double kSheetAgreement = 0.98;
// How far off the sheet of its nearest points, in trims, a face stands that they do not hold.
const double kStandingOff = 0.25;

// The plane of a face seen along its normal: two directions across it.
struct FacePlane
{
    Vector normal, u, w;

    explicit FacePlane(const Vector& n)
    {
        const double length = std::sqrt(CGAL::to_double(n.squared_length()));
        if (!(length > 0))
            return;
        normal = n / length;
        const Vector helper = std::abs(normal.x()) < 0.9 ? Vector(1, 0, 0) : Vector(0, 1, 0);
        u = CGAL::cross_product(normal, helper);
        u = u / std::sqrt(CGAL::to_double(u.squared_length()));
        w = CGAL::cross_product(normal, u);
    }
    bool Valid() const { return u != CGAL::NULL_VECTOR; }
    // The angle about `place` at which `p` lies across the plane; false for a point under it.
    bool Angle(const Point& place, const Point& p, double& angle) const
    {
        const Vector d = p - place;
        const double x = d * u, y = d * w;
        if (x * x + y * y <= 1e-24 * CGAL::to_double(d.squared_length()) || (x == 0 && y == 0))
            return false;
        angle = std::atan2(y, x);
        return true;
    }
};

// Whether the points `around` leave the place on one side: seen along the plane's normal, the
// widest angle about it that none of them lies in is more than a half turn; `from` gets where that
// angle starts and `width` how wide it is.
bool AllOnOneSide(const Point& place, const FacePlane& plane, const std::vector<Point>& around, double& from, double& width)
{
    if (!plane.Valid() || around.size() < 3)
        return false;
    std::vector<double> angles;
    angles.reserve(around.size());
    for (const Point& p : around) {
        double angle = 0;
        if (!plane.Angle(place, p, angle))
            return false; // a point under the place itself
        angles.push_back(angle);
    }
    std::sort(angles.begin(), angles.end());
    width = angles.front() + 2 * M_PI - angles.back();
    from = angles.back();
    for (std::size_t i = 1; i < angles.size(); ++i)
        if (angles[i] - angles[i - 1] > width) {
            width = angles[i] - angles[i - 1];
            from = angles[i - 1];
        }
    return width > M_PI;
}

// For each face, how far its centre lies from the nearest point (`away`), how far it turns
// the way of that point's normal (`agreement`: its area times the cosine, doubled) and whether
// it lies past the last points of an open border (`beyond`): its nearest points all on one side
// of it along its own normal, and none on the other within `across` (before it, behind it or
// beside it), so that the surface there is only carried on from them, not closed over a gap; or
// farther than `standOff` off the sheet its nearest points make (their normals agreeing), as where
// a stray point in the air bends the function over a floor's few points.
// With `behind`, how far its nearest points lie behind it along the way the mesher turned it: the
// mean sine of their directions from its centre below its plane (negative before it); with `open`
// too, whether a face farther than `openFrom` from its points lies past them as `beyond` has it,
// within `openAcross`: past the border of the surface they make.
void MeasureAgainstPoints(const std::vector<PointWithNormal>& input, const SurfaceMesh& mesh,
                          const std::vector<std::array<std::size_t, 3>>& faces, double across, double standOff,
                          std::vector<double>& away, std::vector<double>& agreement, std::vector<char>& beyond,
                          int threads, std::vector<double>* behind = nullptr, std::vector<char>* open = nullptr,
                          double openFrom = 0, double openAcross = 0)
{
    const NearestPoints nearest(input);
    // The borders are looked for only when asked: otherwise the nearest point is all a face needs.
    const bool borders = across > 0;
    away.assign(faces.size(), INFINITY);
    agreement.assign(faces.size(), 0.0);
    beyond.assign(faces.size(), 0);
    if (behind)
        behind->assign(faces.size(), 0.0);
    if (open)
        open->assign(faces.size(), 0);
    // Whether the points `search` found about `centre` all lie on one side of it across `plane`, none
    // on the other within `reach`.
    const auto pastThePoints = [&](const Point& centre, const FacePlane& plane, const NearestPoints::Search& search,
                                   double reach) {
        std::vector<Point> around;
        around.reserve(kAboutFace);
        for (const auto& found : search)
            around.push_back(input[found.first].first);
        double from = 0, width = 0;
        if (!AllOnOneSide(centre, plane, around, from, width))
            return false;
        // Points across the gap within reach close it over.
        std::vector<std::size_t> within;
        nearest.tree.search(std::back_inserter(within),
                            CGAL::Fuzzy_sphere<NearestPoints::Traits>(centre, reach, 0, nearest.tree.traits()));
        for (const std::size_t i : within) {
            double angle = 0;
            if (!plane.Angle(centre, input[i].first, angle))
                continue;
            double turn = angle - from;
            while (turn < 0)
                turn += 2 * M_PI;
            if (turn > 0.25 * width && turn < 0.75 * width)
                return false;
        }
        return true;
    };
    InParallel(faces.size(), threads, [&](std::size_t f) {
        const auto& face = faces[f];
        const auto& a = mesh.vertices[face[0]];
        const auto& b = mesh.vertices[face[1]];
        const auto& c = mesh.vertices[face[2]];
        const Point centre((a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3);
        NearestPoints::Search search(nearest.tree, centre, borders || behind ? kAboutFace : 1, 0, true,
                                     nearest.distance);
        if (search.begin() == search.end())
            return;
        away[f] = std::sqrt(search.begin()->second);
        const Vector n = CGAL::cross_product(Point(b[0], b[1], b[2]) - Point(a[0], a[1], a[2]),
                                             Point(c[0], c[1], c[2]) - Point(a[0], a[1], a[2]));
        const Vector& seen = input[search.begin()->first].second;
        const double length = std::sqrt(CGAL::to_double(seen.squared_length()));
        agreement[f] = length > 0 ? CGAL::to_double(n * seen) / length : 0.0;
        const double area2 = std::sqrt(CGAL::to_double(n.squared_length()));
        if (behind && area2 > 0) {
            double sum = 0;
            int count = 0;
            for (const auto& found : search) {
                const Vector towards = input[found.first].first - centre;
                const double d = std::sqrt(CGAL::to_double(towards.squared_length()));
                if (d > 0) {
                    sum -= CGAL::to_double(n * towards) / (area2 * d);
                    ++count;
                }
            }
            (*behind)[f] = count > 0 ? sum / count : 0.0;
            if (open && away[f] > openFrom)
                (*open)[f] = pastThePoints(centre, FacePlane(n), search, openAcross);
        }
        if (!borders)
            return;
        // A face standing off the sheet of its nearest points (their normals agreeing) bulges
        // where the points are too few to hold the surface: it goes as the border's faces do.
        if (standOff > 0) {
            Vector normals = CGAL::NULL_VECTOR, offset = CGAL::NULL_VECTOR;
            int count = 0;
            for (const auto& found : search) {
                const Vector& m = input[found.first].second;
                const double l = std::sqrt(CGAL::to_double(m.squared_length()));
                if (!(l > 0))
                    continue;
                normals = normals + (CGAL::to_double(m * seen) < 0 ? -1.0 : 1.0) * m / l;
                offset = offset + (centre - input[found.first].first);
                ++count;
            }
            const double sum = std::sqrt(CGAL::to_double(normals.squared_length()));
            if (count >= 3 && sum >= kSheetAgreement * count
                && std::abs(CGAL::to_double(offset * normals)) / (sum * count) > standOff) {
                beyond[f] = 1;
                return;
            }
        }
        beyond[f] = pastThePoints(centre, FacePlane(n), search, across);
    });
}

// The face's normal, twice its area long, turned as its corners run.
Eigen::Vector3d AreaNormal(const std::vector<std::array<double, 3>>& vertices, const std::array<std::size_t, 3>& face)
{
    const auto &a = vertices[face[0]], &b = vertices[face[1]], &c = vertices[face[2]];
    return (Eigen::Vector3d(b[0], b[1], b[2]) - Eigen::Vector3d(a[0], a[1], a[2]))
        .cross(Eigen::Vector3d(c[0], c[1], c[2]) - Eigen::Vector3d(a[0], a[1], a[2]));
}

// Faces turned within 30 degrees of their nearest point's way, either side, run along the points.
const double kAlongPoints = 0.866;

// Where the surface carries on past its points, how much farther than the trim a face is kept
// that spans a crease the points leave open.
const double kCreaseReach = 1.5;
// The fewest points of each sheet about a crease, and the share of their number their normals sum
// to at least.
const std::size_t kCreaseSheet = 8;
const double kCreaseAgreement = 0.8;
// How far about a face the sheets of a crease are looked for, in its distances from its nearest point.
const double kCreaseRadius = 3.0;

// Whether each face spans a concave crease whose points stop short of it, as where an undercut
// flank meets the floor under it: the points within kCreaseRadius times its distance from its
// nearest point fall into two sheets (each point in the one of the way it faces nearer: its
// nearest point's, or the way most turned from that), each with its normals agreeing, turned from
// each other by 45 to 150 degrees, each in front of the other's plane, and their planes meeting
// within that distance of the face. Sheets facing each other across a gap, or side by side, meet
// in no such line; the sides of a convex edge lie behind each other's planes. Only faces farther
// than 0.8 trims from their points (`away`), and no farther than a hole is closed over at about a
// crease, are asked.
std::vector<char> FacesAcrossCreases(const std::vector<PointWithNormal>& input, const SurfaceMesh& mesh,
                                     const std::vector<std::array<std::size_t, 3>>& faces,
                                     const std::vector<double>& away, double trim, int threads)
{
    std::vector<char> crease(faces.size(), 0);
    if (input.empty() || !(trim > 0))
        return crease;
    // The sheets are judged on the first point in each cube of half a trim: the reach about a face
    // far from its points holds thousands.
    std::vector<PointWithNormal> thinned;
    std::unordered_set<std::uint64_t> taken;
    for (const auto& p : input)
        if (taken.insert(KeyOf(NodeBelow(Eigen::Vector3d(p.first.x(), p.first.y(), p.first.z()) / (0.5 * trim)))).second)
            thinned.push_back(p);
    const NearestPoints nearest(thinned);
    // Each point's place and unit normal, once.
    std::vector<Eigen::Vector3d> places, normals;
    places.reserve(thinned.size());
    normals.reserve(thinned.size());
    for (const auto& p : thinned) {
        places.emplace_back(p.first.x(), p.first.y(), p.first.z());
        const double l = std::sqrt(CGAL::to_double(p.second.squared_length()));
        normals.push_back(l > 0 ? Eigen::Vector3d(p.second.x(), p.second.y(), p.second.z()) / l : Eigen::Vector3d(0, 0, 0));
    }
    const double farthest = 2.5 * kCreaseReach * trim;
    InParallel(faces.size(), threads, [&](std::size_t f) {
        if (!(away[f] > 0.8 * trim && away[f] <= farthest))
            return;
        Eigen::Vector3d c(0, 0, 0);
        for (const std::size_t v : faces[f])
            c += Eigen::Vector3d(mesh.vertices[v][0], mesh.vertices[v][1], mesh.vertices[v][2]) / 3;
        const double reach = kCreaseRadius * away[f];
        std::vector<std::size_t> within;
        nearest.tree.search(std::back_inserter(within),
                            CGAL::Fuzzy_sphere<NearestPoints::Traits>(Point(c.x(), c.y(), c.z()), reach, 0,
                                                                      nearest.tree.traits()));
        if (within.size() < 2 * kCreaseSheet)
            return;
        std::size_t first = within.front(), turned = within.front();
        for (const std::size_t i : within)
            if ((places[i] - c).squaredNorm() < (places[first] - c).squaredNorm())
                first = i;
        const Eigen::Vector3d& seed = normals[first];
        for (const std::size_t i : within)
            if (normals[i].dot(seed) < normals[turned].dot(seed))
                turned = i;
        const Eigen::Vector3d& other = normals[turned];
        if (seed.dot(other) > std::cos(M_PI / 4))
            return;
        // The two sheets: each point with the seed it faces nearer.
        Eigen::Vector3d normal[2] = {Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()};
        Eigen::Vector3d centre[2] = {Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()};
        std::size_t count[2] = {0, 0};
        std::vector<char> sheetOf(within.size());
        for (std::size_t k = 0; k < within.size(); ++k) {
            const Eigen::Vector3d& n = normals[within[k]];
            const int s = n.dot(seed) >= n.dot(other) ? 0 : 1;
            sheetOf[k] = static_cast<char>(s);
            normal[s] += n;
            centre[s] += places[within[k]];
            ++count[s];
        }
        for (int s = 0; s < 2; ++s) {
            if (count[s] < kCreaseSheet || normal[s].norm() < kCreaseAgreement * static_cast<double>(count[s]))
                return;
            centre[s] /= static_cast<double>(count[s]);
            normal[s].normalize();
        }
        const double k = normal[0].dot(normal[1]);
        if (k > std::cos(M_PI / 4) || k < std::cos(5 * M_PI / 6))
            return;
        // Each sheet in front of the other's plane, by the mean of its points.
        double front[2] = {0, 0};
        for (std::size_t j = 0; j < within.size(); ++j) {
            const int s = sheetOf[j];
            front[s] += normal[1 - s].dot(places[within[j]] - centre[1 - s]);
        }
        if (!(front[0] > 0 && front[1] > 0))
            return;
        // How far the face stands off the line where the planes meet.
        const double inFront0 = normal[0].dot(c - centre[0]), inFront1 = normal[1].dot(c - centre[1]);
        const double det = 1 - k * k;
        const double alpha = (k * inFront1 - inFront0) / det, beta = (k * inFront0 - inFront1) / det;
        if ((alpha * normal[0] + beta * normal[1]).norm() > reach)
            return;
        crease[f] = 1;
    });
    return crease;
}

// How far across an open border the points are looked for that close it over, in trims.
const double kOpenAcross = 5.0;
// How near the floor, in trims, a run of faces carried on past its points comes down.
const double kFloorReach = 5.0;

// The faces to drop: those that no point lies near were invented where no view saw the surface.
// Beside them, where the surface runs on past the last points and turns away, those nearly as
// far go too; gaps of the points within the surface stay closed. `far` gets those; the result
// holds besides the faces past the last points of an open border (`beyond`), joined to what goes
// or to a gap that stays closed as the far faces are: the surface ends where its points do.
// `facing` and `behind`, when given, are how each face turns to its nearest point's normal (the
// cosine) and how far its nearest points lie behind it, `open` whether it lies past an open border
// of them (MeasureAgainstPoints), `inward` where the mesher turned a face against its points
// (FacingOfFaces), `carryWithin` where the kept surface may be carried on over a piece that goes;
// the faces' corners are among `vertices`.
std::vector<char> UnseenFaces(const std::vector<std::array<double, 3>>& vertices,
                              const std::vector<std::array<std::size_t, 3>>& faces, const std::vector<double>& away,
                              const std::vector<double>& facing, const std::vector<double>& behind,
                              const std::vector<char>& open, const std::vector<char>& inward,
                              const std::vector<char>& beyond, double trim, const CarryRegion& carryWithin,
                              std::vector<char>& far)
{
    std::map<std::pair<std::size_t, std::size_t>, std::vector<std::size_t>> byEdge;
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (int k = 0; k < 3; ++k)
            byEdge[std::minmax(faces[f][k], faces[f][(k + 1) % 3])].push_back(f);
    const bool judged = facing.size() == faces.size() && behind.size() == faces.size() &&
                        open.size() == faces.size() && inward.size() == faces.size();
    Plane floor{};
    const bool hasFloor = judged && carryWithin.floor && carryWithin.floor(floor);
    // The faces carried on, by the runs they were found in (1 not yet, 2 found).
    std::vector<char> inRun;
    const auto median = [](std::vector<double>& values) {
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    // How little a piece's faces turn from one another: the length of the sum of their normals
    // weighted by area, over that area (1 flat, 2 / pi for half a tube).
    const auto flatness = [&](const std::vector<std::size_t>& piece) {
        Eigen::Vector3d sum(0, 0, 0);
        double area = 0;
        for (std::size_t f : piece) {
            const Eigen::Vector3d n = AreaNormal(vertices, faces[f]);
            sum += n;
            area += n.norm();
        }
        return area > 0 ? sum.norm() / area : 1.0;
    };
    // How thick the part behind a piece is, in trims: by the median over some of its faces, how
    // far back along a face's normal the nearest face turned the other way lies, within 0.7 trims
    // of that line (infinite when none lies within 30 trims). Asked only of the few pieces that
    // wrap round, it looks at every face.
    std::vector<Eigen::Vector3d> centres, normals;
    const auto thickness = [&](const std::vector<std::size_t>& piece) {
        if (centres.empty())
            for (const auto& face : faces) {
                const auto &a = vertices[face[0]], &b = vertices[face[1]], &c = vertices[face[2]];
                centres.push_back((Eigen::Vector3d(a[0], a[1], a[2]) + Eigen::Vector3d(b[0], b[1], b[2])
                                   + Eigen::Vector3d(c[0], c[1], c[2])) / 3);
                normals.push_back((inward[normals.size()] ? -1.0 : 1.0) * AreaNormal(vertices, face).normalized());
            }
        std::vector<double> across;
        for (std::size_t k = 0; k < piece.size(); k += 1 + piece.size() / 8) {
            const Eigen::Vector3d& c = centres[piece[k]];
            const Eigen::Vector3d& n = normals[piece[k]];
            double nearest = INFINITY;
            for (std::size_t g = 0; g < faces.size(); ++g) {
                const Eigen::Vector3d d = centres[g] - c;
                const double back = -d.dot(n);
                if (back > 0.5 * trim && back < std::min(nearest, 30 * trim) && (d + back * n).norm() < 0.7 * trim &&
                    normals[g].dot(n) < 0)
                    nearest = back;
            }
            across.push_back(nearest / trim);
        }
        return median(across);
    };
    // With `past`, those faces go too, and a piece counts only its far faces as a small hole.
    const auto drop = [&](const std::vector<char>* past) {
        const double near = 0.8 * trim;
        std::vector<char> dropped(faces.size(), 0);
        std::vector<std::size_t> front;
        for (std::size_t f = 0; f < faces.size(); ++f)
            if (!(away[f] <= trim) || (past && (*past)[f])) {
                dropped[f] = 1;
                front.push_back(f);
            }
        for (std::size_t next = 0; next < front.size(); ++next) {
            const auto& face = faces[front[next]];
            for (int k = 0; k < 3; ++k)
                for (std::size_t g : byEdge[std::minmax(face[k], face[(k + 1) % 3])])
                    if (!dropped[g] && away[g] > near) {
                        dropped[g] = 1;
                        front.push_back(g);
                    }
        }
        // Small holes in the points, where no two photos saw the surface alike (a highlight, a
        // patch too plain to match), are closed over: a dropped piece of at most a hundredth of
        // the faces, none of them farther than 2.5 trims from a point, is kept. What the points
        // never reached (an unseen side, a web between objects) lies farther or is larger. With
        // `facing` and `behind`, a hole is closed over along its points only: a surface that
        // turns across them (its faces more than 60 degrees from their nearest points' normals by
        // their median), stands off them (those points more than 17 degrees behind or before
        // them) and wraps round (its normals summing to less than 0.8 of its area, a turn of more
        // than some 130 degrees) a part less than 3.5 trims thick behind it, as round the unseen
        // end or underside of a part a few cells thick, closes no hole of theirs. A gap of one
        // surface, or its crease with another, turns less; a hole wrapped round a thicker part
        // lies along it. A wider hole is closed over too where most of its faces turn within 30
        // degrees of their nearest points' way, either side: the surface across it runs on along
        // the points about it, as where the views saw the surface only at a slant. Or where all
        // three signs of a gap of one surface hold at once (its faces turn within 60 degrees of
        // their points' way by their median, stand off them by no more than 17 degrees and wrap
        // round nothing), as over a curved flank the views saw too aslant to match, where the
        // surface across bends with the points about it.
        std::vector<char> visited(faces.size(), 0);
        std::vector<std::size_t> piece;
        std::vector<double> turns, standing;
        for (std::size_t first = 0; first < faces.size(); ++first) {
            if (!dropped[first] || visited[first])
                continue;
            piece.assign(1, first);
            visited[first] = 1;
            double farthest = 0;
            std::size_t size = 0;
            for (std::size_t next = 0; next < piece.size(); ++next) {
                const auto& face = faces[piece[next]];
                farthest = std::max(farthest, away[piece[next]]);
                size += !past || !(away[piece[next]] <= near);
                for (int k = 0; k < 3; ++k)
                    for (std::size_t g : byEdge[std::minmax(face[k], face[(k + 1) % 3])])
                        if (dropped[g] && !visited[g]) {
                            visited[g] = 1;
                            piece.push_back(g);
                        }
            }
            const bool hole = size * 100 <= faces.size() && (judged || farthest <= 2.5 * trim);
            bool along = hole;
            if (hole && judged) {
                turns.clear();
                standing.clear();
                std::size_t running = 0;
                for (std::size_t f : piece) {
                    turns.push_back(facing[f]);
                    standing.push_back(behind[f]);
                    running += std::abs(facing[f]) >= kAlongPoints;
                }
                if (farthest > 2.5 * trim)
                    along = 2 * running > piece.size()
                            || (median(turns) >= 0.5 && std::abs(median(standing)) <= 0.3 && flatness(piece) >= 0.8);
                else
                    along = median(turns) >= 0.5 || std::abs(median(standing)) <= 0.3 || flatness(piece) >= 0.8 ||
                            thickness(piece) >= 3.5;
            }
            if (along) {
                for (std::size_t f : piece)
                    dropped[f] = 0;
                continue;
            }
            // Where the piece joins the kept surface, its faces that stand on their points (those
            // less than 17 degrees behind or before them) within 3.5 trims and have points on more
            // than one side carry the kept surface on, as down the foot of a flank to a floor the
            // views saw too aslant to match; the surface closing round beyond them (under the floor,
            // its points well before it) and the one running on past an open border still go, and
            // so does all of it away from the object (the floor's far border).
            if (!judged || !hasFloor)
                continue;
            const auto within = [&](std::size_t f) {
                if (carryWithin.radius < 0)
                    return true;
                double squared = 0;
                for (int k = 0; k < 3; ++k) {
                    const double c =
                        (vertices[faces[f][0]][k] + vertices[faces[f][1]][k] + vertices[faces[f][2]][k]) / 3 -
                        carryWithin.centre[k];
                    squared += c * c;
                }
                return squared < carryWithin.radius * carryWithin.radius;
            };
            const auto runsOn = [&](std::size_t f) {
                return away[f] <= 3.5 * trim && std::abs(behind[f]) <= 0.3 && !open[f] && within(f);
            };
            std::vector<std::size_t> carried;
            for (std::size_t f : piece) {
                if (!runsOn(f))
                    continue;
                bool besideKept = false;
                const auto& face = faces[f];
                for (int k = 0; k < 3 && !besideKept; ++k)
                    for (std::size_t g : byEdge[std::minmax(face[k], face[(k + 1) % 3])])
                        besideKept = besideKept || !dropped[g];
                if (besideKept)
                    carried.push_back(f);
            }
            for (std::size_t f : carried)
                dropped[f] = 0;
            for (std::size_t next = 0; next < carried.size(); ++next) {
                const auto& face = faces[carried[next]];
                for (int k = 0; k < 3; ++k)
                    for (std::size_t g : byEdge[std::minmax(face[k], face[(k + 1) % 3])])
                        if (dropped[g] && runsOn(g)) {
                            dropped[g] = 0;
                            carried.push_back(g);
                        }
            }
            // A run of them joined over edges whose corners all stand off the floor by more than
            // kFloorReach trims, or whose lowest lies deeper than that under it, is none of a foot
            // (under a seat, between legs, under the floor): it goes.
            inRun.resize(faces.size(), 0);
            for (std::size_t f : carried)
                inRun[f] = 1;
            for (std::size_t start : carried) {
                if (inRun[start] != 1)
                    continue;
                std::vector<std::size_t> run{start};
                inRun[start] = 2;
                double low = INFINITY;
                for (std::size_t next = 0; next < run.size(); ++next) {
                    const auto& face = faces[run[next]];
                    for (int k = 0; k < 3; ++k) {
                        const auto& v = vertices[face[k]];
                        low = std::min(low, floor.normal[0] * v[0] + floor.normal[1] * v[1] + floor.normal[2] * v[2] -
                                                floor.offset);
                        for (std::size_t g : byEdge[std::minmax(face[k], face[(k + 1) % 3])])
                            if (inRun[g] == 1) {
                                inRun[g] = 2;
                                run.push_back(g);
                            }
                    }
                }
                if (!(std::abs(low) <= kFloorReach * trim))
                    for (std::size_t f : run)
                        dropped[f] = 1;
            }
            for (std::size_t f : carried)
                inRun[f] = 0;
        }
        return dropped;
    };
    // Before the faces past the borders go: the gaps closed over stay as they were.
    far = drop(nullptr);
    return drop(&beyond);
}

// Where the faces kept about a corner of those left out come in separate fans (the border of
// what went passes through it twice), the faces left out between them, all but the widest gap,
// are kept again, turned as the fans on either side: the trim does not cut a surface at a single
// corner. `kept` are faces of `untrimmed` (turned or not) in its order, and stay so. A corner
// stays as it is where a gap to close holds more faces than a fan about a vertex of a regular
// mesh (six), where the fans on either side are turned differently, or where the faces about it
// do not go round it in one fan.
void CloseGapsAtCorners(const std::vector<std::array<std::size_t, 3>>& untrimmed, std::size_t vertices,
                        std::vector<std::array<std::size_t, 3>>& kept)
{
    constexpr std::size_t kFewFaces = 6;
    for (const auto& f : untrimmed)
        for (const std::size_t v : f)
            if (v >= vertices)
                return;
    FacesAbout about;
    about.Set(vertices, untrimmed, std::vector<char>(untrimmed.size(), 1));
    // Each face of `untrimmed`: 0 left out, 1 kept as it is, 2 kept turned.
    std::vector<char> state(untrimmed.size(), 0);
    for (const auto& f : kept) {
        if (f[0] >= vertices)
            return;
        std::size_t found = SIZE_MAX;
        for (const std::size_t u : about[f[0]]) {
            if (found != SIZE_MAX)
                break;
            const auto& g = untrimmed[u];
            for (int k = 0; k < 3; ++k)
                if (g[k] == f[0] && !state[u] && ((g[(k + 1) % 3] == f[1] && g[(k + 2) % 3] == f[2])
                                     || (g[(k + 1) % 3] == f[2] && g[(k + 2) % 3] == f[1]))) {
                    found = u;
                    state[found] = g[(k + 1) % 3] == f[1] ? 1 : 2;
                }
        }
        if (found == SIZE_MAX)
            return;
    }
    const auto mixed = [&](std::size_t v) {
        bool in = false, out = false;
        for (const std::size_t u : about[v])
            (state[u] ? in : out) = true;
        return in && out;
    };
    std::vector<std::size_t> work;
    for (std::size_t v = 0; v < vertices; ++v)
        if (mixed(v))
            work.push_back(v);
    std::vector<char> queued(vertices, 0);
    for (const std::size_t v : work)
        queued[v] = 1;
    bool changed = false;
    std::vector<std::size_t> ring;
    while (!work.empty()) {
        const std::size_t v = work.back();
        work.pop_back();
        queued[v] = 0;
        if (!mixed(v))
            continue;
        // The faces about v in their order round it, over the edges through it.
        const std::size_t n = static_cast<std::size_t>(about[v].end() - about[v].begin());
        const auto spokes = [&](std::size_t u) {
            const auto& g = untrimmed[u];
            const int k = g[0] == v ? 0 : g[1] == v ? 1 : 2;
            return std::make_pair(g[(k + 1) % 3], g[(k + 2) % 3]);
        };
        std::unordered_map<std::size_t, std::vector<std::size_t>> bySpoke;
        for (const std::size_t u : about[v]) {
            const auto [a, b] = spokes(u);
            bySpoke[a].push_back(u);
            bySpoke[b].push_back(u);
        }
        std::size_t first = *about[v].begin(), entry = SIZE_MAX;
        bool round = true, sound = true;
        for (const auto& [spoke, faces] : bySpoke)
            if (faces.size() > 2)
                sound = false;
            else if (faces.size() == 1 && (round || faces[0] < first || (faces[0] == first && spoke < entry))) {
                round = false;
                first = faces[0];
                entry = spoke;
            }
        if (!sound)
            continue;
        ring.assign(1, first);
        std::size_t spoke = spokes(first).first == entry ? spokes(first).second : spokes(first).first;
        while (ring.size() <= n) {
            const auto& faces = bySpoke[spoke];
            if (faces.size() < 2)
                break;
            const std::size_t u = faces[0] == ring.back() ? faces[1] : faces[0];
            if (u == ring.front())
                break;
            ring.push_back(u);
            spoke = spokes(u).first == spoke ? spokes(u).second : spokes(u).first;
        }
        if (ring.size() != n)
            continue;
        // Runs of faces left out between kept ones; round v, the ring starts after such a run.
        if (round) {
            std::size_t s = 0;
            while (s < n && !(state[ring[s]] && !state[ring[(s + n - 1) % n]]))
                ++s;
            std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(s), ring.end());
        }
        std::vector<std::pair<std::size_t, std::size_t>> gaps; // first, count
        for (std::size_t i = 0; i < n;) {
            if (state[ring[i]]) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < n && !state[ring[j]])
                ++j;
            if (i > 0 && (j < n || round))
                gaps.emplace_back(i, j - i);
            i = j;
        }
        if (gaps.empty() || (round && gaps.size() < 2))
            continue;
        if (round)
            gaps.erase(std::max_element(gaps.begin(), gaps.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; }));
        bool closes = true;
        for (const auto& [i, count] : gaps)
            closes = closes && count <= kFewFaces && state[ring[i - 1]] == state[ring[(i + count) % n]];
        if (!closes)
            continue;
        for (const auto& [i, count] : gaps)
            for (std::size_t k = i; k < i + count; ++k) {
                state[ring[k]] = state[ring[i - 1]];
                for (const std::size_t w : untrimmed[ring[k]])
                    if (!queued[w]) {
                        queued[w] = 1;
                        work.push_back(w);
                    }
            }
        changed = true;
    }
    if (!changed)
        return;
    kept.clear();
    for (std::size_t u = 0; u < untrimmed.size(); ++u)
        if (state[u] == 1)
            kept.push_back(untrimmed[u]);
        else if (state[u] == 2)
            kept.push_back({untrimmed[u][0], untrimmed[u][2], untrimmed[u][1]});
}

// Pieces of the trimmed mesh smaller than a thirtieth of the largest are left out, and so are
// those that the trimming cut off a larger piece of the same closed surface (scraps of points at
// the border of what the views saw, beyond a band without points) when smaller than a tenth of it.
// For the latter, pieces of one closed surface within two and a half trims of one another count
// as one: a part the trimming parted from the rest only where they meet unseen (a seat whose
// underside no view saw, on legs whose feet stand where none saw the floor) stays with it.
// `untrimmed` are the faces before trimming, `agreement` that of each face of the mesh. The
// pieces are judged as the faces far from the points leave them; of those kept, the faces `past`
// marks (past the last points of a border) go then, and with them what that leaves smaller than a
// thirtieth of the piece it was cut from.
void KeepLargePiecesTurnedOut(const std::vector<std::array<std::size_t, 3>>& untrimmed,
                              const std::vector<double>& agreement, const std::vector<char>& past, double trim,
                              SurfaceMesh& mesh)
{
    std::vector<std::size_t> surfaceOf(mesh.vertices.size());
    std::iota(surfaceOf.begin(), surfaceOf.end(), 0);
    for (const auto& f : untrimmed) {
        surfaceOf[Root(surfaceOf, f[1])] = Root(surfaceOf, f[0]);
        surfaceOf[Root(surfaceOf, f[2])] = Root(surfaceOf, f[0]);
    }
    std::vector<std::size_t> parent(mesh.vertices.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (const auto& f : mesh.faces) {
        parent[Root(parent, f[1])] = Root(parent, f[0]);
        parent[Root(parent, f[2])] = Root(parent, f[0]);
    }
    std::vector<std::size_t> size(mesh.vertices.size(), 0);
    for (const auto& f : mesh.faces)
        ++size[Root(parent, f[0])];
    // The pieces joined into parts: each border vertex of a piece (on an edge of one face) against
    // the vertices of the other pieces of its surface, in cubes of two and a half trims.
    const double near = 2.5 * trim;
    auto cube = [near](const std::array<double, 3>& p) {
        std::array<long long, 3> c{};
        for (int k = 0; k < 3; ++k)
            c[k] = static_cast<long long>(std::floor(std::clamp(p[k] / near, -1e9, 1e9)));
        return c;
    };
    std::map<std::pair<std::size_t, std::size_t>, int> edgeUses;
    std::vector<char> used(mesh.vertices.size(), 0);
    for (const auto& f : mesh.faces)
        for (int k = 0; k < 3; ++k) {
            ++edgeUses[std::minmax(f[k], f[(k + 1) % 3])];
            used[f[k]] = 1;
        }
    std::map<std::array<long long, 3>, std::vector<std::size_t>> cubes;
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
        if (used[v])
            cubes[cube(mesh.vertices[v])].push_back(v);
    std::vector<std::size_t> part(mesh.vertices.size());
    std::iota(part.begin(), part.end(), 0);
    for (const auto& [edge, uses] : edgeUses) {
        if (uses != 1)
            continue;
        for (const std::size_t v : {edge.first, edge.second}) {
            const std::size_t piece = Root(parent, v), surface = Root(surfaceOf, piece);
            const std::array<long long, 3> c = cube(mesh.vertices[v]);
            for (long long dx = -1; dx <= 1; ++dx)
                for (long long dy = -1; dy <= 1; ++dy)
                    for (long long dz = -1; dz <= 1; ++dz) {
                        const auto found = cubes.find({c[0] + dx, c[1] + dy, c[2] + dz});
                        if (found == cubes.end())
                            continue;
                        for (const std::size_t w : found->second) {
                            const std::size_t other = Root(parent, w);
                            if (other == piece || Root(part, other) == Root(part, piece) || Root(surfaceOf, other) != surface)
                                continue;
                            double squared = 0;
                            for (int k = 0; k < 3; ++k)
                                squared += std::pow(mesh.vertices[v][k] - mesh.vertices[w][k], 2);
                            if (squared <= near * near)
                                part[Root(part, other)] = Root(part, piece);
                        }
                    }
        }
    }
    std::vector<std::size_t> partSize(mesh.vertices.size(), 0);
    for (std::size_t piece = 0; piece < size.size(); ++piece)
        if (size[piece] > 0)
            partSize[Root(part, piece)] += size[piece];
    const std::size_t largest = size.empty() ? 0 : *std::max_element(size.begin(), size.end());
    std::vector<std::size_t> largestOnSurface(mesh.vertices.size(), 0);
    for (std::size_t piece = 0; piece < size.size(); ++piece) {
        std::size_t& most = largestOnSurface[Root(surfaceOf, piece)];
        most = std::max(most, partSize[Root(part, piece)]);
    }
    // The mesher orients the piece with the highest face outwards and every other piece as it
    // happens to come: a piece whose faces turn against the normals of its points is turned
    // round, so that every object shows its outside.
    std::vector<double> turn(mesh.vertices.size(), 0.0);
    for (std::size_t i = 0; i < mesh.faces.size(); ++i)
        turn[Root(parent, mesh.faces[i][0])] += agreement[i];
    std::vector<std::array<std::size_t, 3>> kept;
    std::vector<std::size_t> cutFrom;
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        auto f = mesh.faces[i];
        const std::size_t piece = Root(parent, f[0]);
        if (past[i] || size[piece] * 30 < largest || partSize[Root(part, piece)] * 10 < largestOnSurface[Root(surfaceOf, piece)])
            continue;
        if (turn[piece] < 0)
            std::swap(f[1], f[2]);
        kept.push_back(f);
        cutFrom.push_back(piece);
    }
    std::vector<std::size_t> rest(mesh.vertices.size());
    std::iota(rest.begin(), rest.end(), 0);
    for (const auto& f : kept) {
        rest[Root(rest, f[1])] = Root(rest, f[0]);
        rest[Root(rest, f[2])] = Root(rest, f[0]);
    }
    std::vector<std::size_t> restSize(mesh.vertices.size(), 0);
    for (const auto& f : kept)
        ++restSize[Root(rest, f[0])];
    std::vector<std::array<std::size_t, 3>> whole;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (restSize[Root(rest, kept[i][0])] * 30 >= size[cutFrom[i]])
            whole.push_back(kept[i]);
    CloseGapsAtCorners(untrimmed, mesh.vertices.size(), whole);
    KeepOnlyFaces(mesh, std::move(whole));
}

// How each face turns to its nearest point's normal (the cosine between them, from `agreement`
// as MeasureAgainstPoints gives it), the sign made the points' for each closed surface of the
// mesher's, which comes turned either way; `inward` gets where it came turned against the points.
std::vector<double> FacingOfFaces(const SurfaceMesh& mesh, const std::vector<std::array<std::size_t, 3>>& faces,
                                  const std::vector<double>& agreement, std::vector<char>& inward)
{
    inward.assign(faces.size(), 0);
    std::vector<std::size_t> surfaceOf(mesh.vertices.size());
    std::iota(surfaceOf.begin(), surfaceOf.end(), 0);
    for (const auto& f : faces) {
        surfaceOf[Root(surfaceOf, f[1])] = Root(surfaceOf, f[0]);
        surfaceOf[Root(surfaceOf, f[2])] = Root(surfaceOf, f[0]);
    }
    std::vector<double> turn(mesh.vertices.size(), 0.0), facing(faces.size(), 0.0);
    for (std::size_t f = 0; f < faces.size(); ++f)
        turn[Root(surfaceOf, faces[f][0])] += agreement[f];
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Eigen::Vector3d n = AreaNormal(mesh.vertices, faces[f]);
        inward[f] = turn[Root(surfaceOf, faces[f][0])] < 0;
        if (n.norm() > 0)
            facing[f] = (inward[f] ? -1.0 : 1.0) * agreement[f] / n.norm();
    }
    return facing;
}

// `fit`: the points' normals are fitted to their neighbourhoods first; otherwise they are taken
// as given.
bool Surface(const std::vector<OrientedPoint>& points, double spacing, double trim, SurfaceMesh& mesh, std::string& reason,
             int threads, bool fit, bool endAtBorders, const CarryRegion& carryWithin)
{
    mesh = SurfaceMesh();
    std::vector<PointWithNormal> input = FinitePoints(points);
    if (input.size() < 16) {
        reason = "only " + std::to_string(input.size()) + " " + kFew;
        return false;
    }
    if (!SpanAVolume(input)) {
        reason = kFlat;
        return false;
    }
    spacing = SpacingOf(input, spacing);
    if (!(spacing > 0) || !std::isfinite(spacing)) {
        reason = kNoSpacing;
        return false;
    }
    if (fit)
        input = NormalsOfNeighbourhoods(input, kNeighbourhood, spacing, threads);
    // Beyond the farthest faces kept over a gap of the points.
    const double reach = std::max(3.0 * trim, 3.0 * spacing);
    CGAL::Surface_mesh<Point> surface;
    if (!MeshImplicitSurface(input, spacing, reach, surface, reason, threads))
        return false;

    const std::vector<std::array<std::size_t, 3>> faces = InOrderOfPlaces(surface, mesh);
    std::vector<double> away, agreement;
    std::vector<char> beyond;
    // Where the surface carries on past its points, a gap in them is judged by where its points
    // lie about it.
    std::vector<double> behind;
    std::vector<char> open;
    MeasureAgainstPoints(input, mesh, faces, endAtBorders ? 2.5 * trim : 0.0, kStandingOff * trim, away, agreement,
                         beyond, threads, endAtBorders ? nullptr : &behind, endAtBorders ? nullptr : &open, trim,
                         kOpenAcross * trim);
    // Where the surface carries on past its points, a crease they stop short of is spanned farther.
    if (!endAtBorders) {
        const std::vector<char> crease = FacesAcrossCreases(input, mesh, faces, away, trim, threads);
        for (std::size_t f = 0; f < faces.size(); ++f)
            if (crease[f])
                away[f] /= kCreaseReach;
    }
    std::vector<char> inward;
    const std::vector<double> facing =
        endAtBorders ? std::vector<double>() : FacingOfFaces(mesh, faces, agreement, inward);
    std::vector<char> far;
    const std::vector<char> dropped =
        UnseenFaces(mesh.vertices, faces, away, facing, behind, open, inward, beyond, trim, carryWithin, far);
    std::vector<double> keptAgreement;
    std::vector<char> past;
    for (std::size_t f = 0; f < faces.size(); ++f)
        if (!far[f]) {
            mesh.faces.push_back(faces[f]);
            keptAgreement.push_back(agreement[f]);
            past.push_back(dropped[f]);
        }
    KeepLargePiecesTurnedOut(faces, keptAgreement, past, trim, mesh);
    if (mesh.faces.empty()) {
        reason = kAway;
        return false;
    }
    return true;
}

} // namespace

namespace {
bool SurfaceOrReason(const std::vector<OrientedPoint>& points, double spacing, double trim, SurfaceMesh& mesh,
                     std::string* reason, int threads, bool fit, bool endAtBorders,
                     const CarryRegion& carryWithin = CarryRegion())
{
    std::string why;
    bool made = false;
    // The solver and the mesher stop with an exception on input they cannot work with.
    try {
        made = Surface(points, spacing, trim, mesh, why, threads, fit, endAtBorders, carryWithin);
    } catch (const std::exception& e) {
        mesh = SurfaceMesh();
        why = std::string("the solver or the mesher stopped: ") + e.what();
    }
    if (reason)
        *reason = made ? std::string() : why;
    return made;
}
} // namespace

bool PoissonSurface(const std::vector<OrientedPoint>& points, double spacing, double trim, SurfaceMesh& mesh,
                    std::string* reason, int threads, bool endAtBorders)
{
    return SurfaceOrReason(points, spacing, trim, mesh, reason, threads, true, endAtBorders);
}

bool PoissonSurfaceOfFittedPoints(const std::vector<OrientedPoint>& fitted, double spacing, double trim, SurfaceMesh& mesh,
                                  std::string* reason, int threads, bool endAtBorders, const CarryRegion& carryWithin)
{
    return SurfaceOrReason(fitted, spacing, trim, mesh, reason, threads, false, endAtBorders, carryWithin);
}

bool PointsBearNoSurface(const std::string& reason)
{
    for (const char* bearsNone : {kScattered, kBesideFew, kBeside, kFlat, kNoSpacing, kAway})
        if (reason == bearsNone)
            return true;
    const std::string few = std::string(" ") + kFew;
    return reason.rfind("only ", 0) == 0 && reason.size() > few.size()
           && reason.compare(reason.size() - few.size(), few.size(), few) == 0;
}

std::vector<OrientedPoint> FittedNormals(const std::vector<OrientedPoint>& points, double spacing, int threads,
                                        bool roundSections, std::size_t roundNeighbours)
{
    std::vector<OrientedPoint> finite;
    std::copy_if(points.begin(), points.end(), std::back_inserter(finite), IsFinite);
    if (finite.empty())
        return finite;
    const std::vector<PointWithNormal> input = FinitePoints(points);
    const std::vector<PointWithNormal> fitted
        = NormalsOfNeighbourhoods(input, kNeighbourhood, SpacingOf(input, spacing), threads, roundSections ? roundNeighbours : 0);
    for (std::size_t i = 0; i < finite.size(); ++i)
        for (int k = 0; k < 3; ++k)
            finite[i].normal[k] = static_cast<float>(fitted[i].second[k]);
    return finite;
}

} // namespace LocalEngines
