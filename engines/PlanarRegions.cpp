#include "engines/SurfaceFromPoints.h"
#include "engines/InParallel.h"
#include "engines/PointBuckets.h"

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <set>
#include <unordered_map>

namespace LocalEngines {

namespace {

using Eigen::Vector3d;

// The mean place of the points `which` names (not empty).
Vector3d MeanOf(const std::vector<Vector3d>& points, const std::vector<std::size_t>& which)
{
    Vector3d mean = Vector3d::Zero();
    for (std::size_t i : which)
        mean += points[i];
    return mean / static_cast<double>(which.size());
}

// Least-squares plane of the points: its unit normal (turned towards `towards`) and offset.
bool FitPlane(const std::vector<Vector3d>& points, const std::vector<std::size_t>& which, const Vector3d& towards,
              Vector3d& normal, double& offset)
{
    if (which.size() < 3)
        return false;
    const Vector3d mean = MeanOf(points, which);
    Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
    for (std::size_t i : which) {
        const Vector3d d = points[i] - mean;
        scatter += d * d.transpose();
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(scatter);
    if (solver.info() != Eigen::Success)
        return false;
    normal = solver.eigenvectors().col(0).normalized();
    if (normal.dot(towards) < 0)
        normal = -normal;
    offset = normal.dot(mean);
    return std::isfinite(offset);
}

// How far a quadratic height field fitted to the points over their plane bends across them:
// the range of its second-order part. A piece of a curved surface bends; a plane does not.
// `curvature` gets the largest principal curvature of that field.
double Bending(const std::vector<Vector3d>& points, const std::vector<std::size_t>& which, const Vector3d& normal,
               double offset, double* curvature = nullptr)
{
    const Vector3d u = normal.unitOrthogonal(), v = normal.cross(u);
    const Vector3d mean = MeanOf(points, which);
    Eigen::Matrix<double, 6, 6> normalMatrix = Eigen::Matrix<double, 6, 6>::Zero();
    Eigen::Matrix<double, 6, 1> right = Eigen::Matrix<double, 6, 1>::Zero();
    for (std::size_t i : which) {
        const Vector3d d = points[i] - mean;
        const double a = d.dot(u), b = d.dot(v);
        Eigen::Matrix<double, 6, 1> row;
        row << a * a, a * b, b * b, a, b, 1;
        normalMatrix += row * row.transpose();
        right += row * (points[i].dot(normal) - offset);
    }
    const Eigen::Matrix<double, 6, 1> c = normalMatrix.ldlt().solve(right);
    if (curvature) {
        Eigen::Matrix2d hessian;
        hessian << 2 * c[0], c[1], c[1], 2 * c[2];
        const Eigen::Vector2d principal = Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d>(hessian).eigenvalues();
        *curvature = std::isfinite(principal.cwiseAbs().maxCoeff()) ? principal.cwiseAbs().maxCoeff() : INFINITY;
    }
    double low = INFINITY, high = -INFINITY;
    for (std::size_t i : which) {
        const Vector3d d = points[i] - mean;
        const double a = d.dot(u), b = d.dot(v);
        const double q = c[0] * a * a + c[1] * a * b + c[2] * b * b;
        low = std::min(low, q);
        high = std::max(high, q);
    }
    return std::isfinite(high - low) ? high - low : INFINITY;
}

// Whether the normal of the quadratic height field fitted to the points over their plane turns
// across them, in either of its principal directions, by more than `most` radians and by more
// than four times what the points' scatter about the field leaves uncertain: a strip of a
// cylinder turns across it however little it bends there under the noise, a plane in no way.
bool TurnsAcross(const std::vector<Vector3d>& points, const std::vector<std::size_t>& which, const Vector3d& normal,
                 double offset, double most)
{
    if (which.size() < 12)
        return false;
    const Vector3d u = normal.unitOrthogonal(), v = normal.cross(u);
    const Vector3d mean = MeanOf(points, which);
    using Row = Eigen::Matrix<double, 6, 1>;
    auto row = [&](std::size_t i) {
        const Vector3d d = points[i] - mean;
        const double a = d.dot(u), b = d.dot(v);
        Row r;
        r << a * a, a * b, b * b, a, b, 1;
        return r;
    };
    Eigen::Matrix<double, 6, 6> normalMatrix = Eigen::Matrix<double, 6, 6>::Zero();
    Row right = Row::Zero();
    for (std::size_t i : which) {
        const Row r = row(i);
        normalMatrix += r * r.transpose();
        right += r * (points[i].dot(normal) - offset);
    }
    const auto solver = normalMatrix.ldlt();
    const Row c = solver.solve(right);
    double squares = 0;
    for (std::size_t i : which)
        squares += std::pow(points[i].dot(normal) - offset - row(i).dot(c), 2);
    const Eigen::Matrix<double, 6, 6> covariance =
        squares / static_cast<double>(which.size() - 6) * solver.solve(Eigen::Matrix<double, 6, 6>::Identity());
    if (!c.allFinite() || !covariance.allFinite())
        return false;
    Eigen::Matrix2d hessian;
    hessian << 2 * c[0], c[1], c[1], 2 * c[2];
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> principal(hessian);
    for (int k = 0; k < 2; ++k) {
        const Eigen::Vector2d e = principal.eigenvectors().col(k);
        double low = INFINITY, high = -INFINITY;
        for (std::size_t i : which) {
            const Vector3d d = points[i] - mean;
            const double along = e.x() * d.dot(u) + e.y() * d.dot(v);
            low = std::min(low, along);
            high = std::max(high, along);
        }
        Row gradient = Row::Zero();
        gradient << 2 * e.x() * e.x(), 2 * e.x() * e.y(), 2 * e.y() * e.y(), 0, 0, 0;
        const double bend = std::abs(principal.eigenvalues()[k]);
        const double uncertain = std::sqrt(std::max(0.0, gradient.dot(covariance * gradient)));
        if (bend * (high - low) > most && bend > 4 * uncertain)
            return true;
    }
    return false;
}

// The spread of the points about the quadratic height field fitted to them over a plane through
// `centre` with the normal: their noise, with the surface's bending taken out (infinite with
// fewer than twelve points).
double QuadricNoise(const std::vector<Vector3d>& points, const std::vector<std::size_t>& which, const Vector3d& centre,
                    const Vector3d& normal)
{
    if (which.size() < 12)
        return INFINITY;
    const Vector3d u = normal.unitOrthogonal(), v = normal.cross(u);
    auto row = [&](const Vector3d& d) {
        const double a = d.dot(u), b = d.dot(v);
        Eigen::Matrix<double, 6, 1> r;
        r << a * a, a * b, b * b, a, b, 1;
        return r;
    };
    Eigen::Matrix<double, 6, 6> normalMatrix = Eigen::Matrix<double, 6, 6>::Zero();
    Eigen::Matrix<double, 6, 1> right = Eigen::Matrix<double, 6, 1>::Zero();
    for (std::size_t i : which) {
        const Vector3d d = points[i] - centre;
        const Eigen::Matrix<double, 6, 1> r = row(d);
        normalMatrix += r * r.transpose();
        right += r * d.dot(normal);
    }
    const Eigen::Matrix<double, 6, 1> c = normalMatrix.ldlt().solve(right);
    double sum = 0;
    for (std::size_t i : which) {
        const Vector3d d = points[i] - centre;
        sum += std::pow(d.dot(normal) - row(d).dot(c), 2);
    }
    const double noise = std::sqrt(sum / static_cast<double>(which.size() - 6));
    return std::isfinite(noise) ? noise : INFINITY;
}

struct DoubleTraits : OpenMesh::DefaultTraits
{
    typedef OpenMesh::Vec3d Point;
    typedef OpenMesh::Vec3d Normal;
};
using HalfedgeMesh = OpenMesh::TriMesh_ArrayKernelT<DoubleTraits>;

// Faces squeezed thin or to no area where their corners went onto one line or point lose their
// middle corner: it is collapsed along its shorter edge where that keeps the surface manifold,
// and those left without area are dropped. Faces that the surface cannot hold (where the mesh was not manifold) are kept
// as they are.
void CollapseSqueezed(SurfaceMesh& mesh, double least)
{
    HalfedgeMesh halfedges;
    for (const auto& v : mesh.vertices)
        halfedges.add_vertex(HalfedgeMesh::Point(v[0], v[1], v[2]));
    std::vector<std::array<std::size_t, 3>> loose;
    const std::size_t count = mesh.vertices.size();
    for (const auto& f : mesh.faces) {
        if (f[0] >= count || f[1] >= count || f[2] >= count)
            continue;
        const auto face = halfedges.add_face(HalfedgeMesh::VertexHandle(static_cast<int>(f[0])),
                                             HalfedgeMesh::VertexHandle(static_cast<int>(f[1])),
                                             HalfedgeMesh::VertexHandle(static_cast<int>(f[2])));
        if (!face.is_valid())
            loose.push_back(f);
    }
    halfedges.request_vertex_status();
    halfedges.request_edge_status();
    halfedges.request_face_status();
    auto area = [&](HalfedgeMesh::FaceHandle f) {
        auto v = halfedges.cfv_iter(f);
        const HalfedgeMesh::Point a = halfedges.point(*v++), b = halfedges.point(*v++), c = halfedges.point(*v);
        return OpenMesh::cross(b - a, c - a).norm();
    };
    // Thin: its height under a fiftieth of its longest side.
    auto thin = [&](HalfedgeMesh::FaceHandle f) {
        double longest = 0;
        for (const auto h : halfedges.fh_range(f))
            longest = std::max(longest, halfedges.calc_edge_length(h));
        return area(f) <= std::max(least, 0.02 * longest * longest);
    };
    for (int pass = 0; pass < 8; ++pass) {
        bool changed = false;
        for (const auto f : halfedges.faces()) {
            if (halfedges.status(f).deleted() || !thin(f))
                continue;
            // The corner opposite the longest edge goes to the nearer end of that edge.
            HalfedgeMesh::HalfedgeHandle longest;
            double length = -1;
            for (const auto h : halfedges.fh_range(f))
                if (halfedges.calc_edge_length(h) > length) {
                    length = halfedges.calc_edge_length(h);
                    longest = h;
                }
            const auto towardsMiddle = halfedges.next_halfedge_handle(longest);
            const auto fromMiddle = halfedges.next_halfedge_handle(towardsMiddle);
            HalfedgeMesh::HalfedgeHandle options[2] = {fromMiddle, halfedges.opposite_halfedge_handle(towardsMiddle)};
            if (halfedges.calc_edge_length(options[1]) < halfedges.calc_edge_length(options[0]))
                std::swap(options[0], options[1]);
            for (const auto h : options)
                if (halfedges.is_collapse_ok(h)) {
                    halfedges.collapse(h);
                    changed = true;
                    break;
                }
        }
        if (!changed)
            break;
    }
    // The surface's vertices by their former numbers, for the faces kept as they were.
    OpenMesh::VPropHandleT<std::size_t> number;
    halfedges.add_property(number);
    for (const auto v : halfedges.vertices())
        halfedges.property(number, v) = static_cast<std::size_t>(v.idx());
    auto former = [&](HalfedgeMesh::VertexHandle v) { return halfedges.property(number, v); };
    halfedges.garbage_collection();
    std::vector<std::size_t> renumbered(count, SIZE_MAX);
    mesh.vertices.clear();
    for (const auto v : halfedges.vertices()) {
        renumbered[former(v)] = mesh.vertices.size();
        const HalfedgeMesh::Point& p = halfedges.point(v);
        mesh.vertices.push_back({p[0], p[1], p[2]});
    }
    mesh.faces.clear();
    for (const auto f : halfedges.faces()) {
        if (area(f) <= least)
            continue;
        std::array<std::size_t, 3> face{};
        int k = 0;
        for (const auto v : halfedges.fv_range(f))
            face[static_cast<std::size_t>(k++)] = renumbered[former(v)];
        mesh.faces.push_back(face);
    }
    for (const auto& f : loose)
        if (renumbered[f[0]] != SIZE_MAX && renumbered[f[1]] != SIZE_MAX && renumbered[f[2]] != SIZE_MAX)
            mesh.faces.push_back({renumbered[f[0]], renumbered[f[1]], renumbered[f[2]]});
}

// The distances and bounds of one snapping, all measured in the spacing of the points.
struct SnapScale
{
    explicit SnapScale(double unit) : spacing(unit) {}
    double spacing;
    double radius = 2.0 * spacing;    // of a point's neighbourhood
    double wide = 4.0 * spacing;      // of the neighbourhood a point's normal is fitted to
    double step = 3.0 * spacing;      // of a region's growth from each of its points
    double tolerance = 2.5 * spacing; // distance to its plane a point of a region may have
    double cosine = std::cos(30.0 * M_PI / 180);
    // A plane's region may stray from its plane, bend across it, or its snapped surface stand off
    // its points by these multiples of the points' noise.
    double spread = 2.5, bend = 4.0, standOff = 3.0;
    // A region curving past its noise is curved where its radius of curvature is under this
    // many times its own extent.
    double round = 4.0;
    // Most a plane's normal may turn across its region, in radians.
    double turn = 15.0 * M_PI / 180;
    double reach = 4.0 * spacing; // farthest a vertex goes onto its plane
    std::size_t fewest = 200, least = 30; // points of a plane, of a piece of one
};

// A region grown from one seed, with the plane fitted to it.
struct Piece
{
    std::vector<std::size_t> points;
    Vector3d normal;
    double offset;
};

// The points with finite places and normals of some length, the normals made unit.
void TakeFinitePoints(const std::vector<OrientedPoint>& oriented, std::vector<Vector3d>& points, std::vector<Vector3d>& normals)
{
    for (const OrientedPoint& p : oriented) {
        const Vector3d x(p.position[0], p.position[1], p.position[2]), n(p.normal[0], p.normal[1], p.normal[2]);
        if (x.allFinite() && n.allFinite() && n.norm() > 0.5) {
            points.push_back(x);
            normals.push_back(n.normalized());
        }
    }
}

// Each point's normal fitted to its neighbourhood, steadier than the one stereo gave it, the
// flatness of that neighbourhood and the points' noise there, whichever way it bends (both
// infinite where too few points lie around).
void FitNormals(const std::vector<Vector3d>& points, const std::vector<Vector3d>& normals, const Buckets& buckets,
                const SnapScale& scale, std::vector<Vector3d>& fitted, std::vector<double>& curvature,
                std::vector<double>& noise, int threads)
{
    const std::size_t count = points.size();
    curvature.assign(count, INFINITY);
    noise.assign(count, INFINITY);
    fitted = normals;
    // Each point's fit is its own: the same on any number of threads.
    InParallel(count, threads, [&](std::size_t i) {
        thread_local std::vector<std::size_t> around;
        around.clear();
        buckets.Near(points[i], scale.wide, [&](std::size_t j) { around.push_back(j); });
        Vector3d normal;
        double offset;
        if (around.size() < 12 || !FitPlane(points, around, normals[i], normal, offset))
            return;
        fitted[i] = normal;
        double sum = 0;
        for (std::size_t j : around)
            sum += std::pow(points[j].dot(normal) - offset, 2);
        curvature[i] = sum / static_cast<double>(around.size());
        noise[i] = QuadricNoise(points, around, points[i], normal);
    });
}

// The median of the points' noise over a region; infinite when none is known.
double RegionNoise(const std::vector<std::size_t>& region, const std::vector<double>& noise)
{
    std::vector<double> known;
    for (std::size_t j : region)
        if (std::isfinite(noise[j]))
            known.push_back(noise[j]);
    if (known.empty())
        return INFINITY;
    auto middle = known.begin() + static_cast<std::ptrdiff_t>(known.size() / 2);
    std::nth_element(known.begin(), middle, known.end());
    return *middle;
}

// The share of the region's points that lie where it spreads over its plane in both ways: laid on
// a grid of a spacing and a half over its plane, the gaps between them narrower than six
// spacings closed over (views that graze a face leave it patchy), those around which a disc of
// four spacings' radius fits within the cells the region fills (an opening). A strip narrower
// than eight spacings has none.
double BroadShare(const std::vector<Vector3d>& points, const std::vector<std::size_t>& region, const Vector3d& normal,
                  const SnapScale& scale)
{
    if (region.empty())
        return 0;
    const Vector3d u = normal.unitOrthogonal(), v = normal.cross(u);
    double lowU = INFINITY, lowV = INFINITY, highU = -INFINITY, highV = -INFINITY;
    for (std::size_t j : region) {
        lowU = std::min(lowU, points[j].dot(u));
        highU = std::max(highU, points[j].dot(u));
        lowV = std::min(lowV, points[j].dot(v));
        highV = std::max(highV, points[j].dot(v));
    }
    // Coarser cells where the region would take more than 2^22 of them.
    const double cell = std::max(1.5 * scale.spacing, std::sqrt((highU - lowU) * (highV - lowV) / 4194304.0));
    auto cells = [&](double length) { return std::max(1, static_cast<int>(std::lround(length / cell))); };
    const int gap = cells(3.0 * scale.spacing), radius = cells(4.0 * scale.spacing);
    const int margin = gap + radius + 2;
    const long columns = static_cast<long>((highU - lowU) / cell) + 1 + 2 * margin;
    const long rows = static_cast<long>((highV - lowV) / cell) + 1 + 2 * margin;
    if (!(columns > 0 && rows > 0) || columns * rows > 16777216L)
        return 1;
    auto at = [&](const Vector3d& p) {
        const long c = static_cast<long>((p.dot(u) - lowU) / cell) + margin, r = static_cast<long>((p.dot(v) - lowV) / cell) + margin;
        return static_cast<std::size_t>(r * columns + c);
    };
    std::vector<char> filled(static_cast<std::size_t>(columns * rows), 0);
    for (std::size_t j : region)
        filled[at(points[j])] = 1;
    // A disc's offsets, and a pass that keeps a cell where every cell of the disc around it is
    // set (erosion) or sets it where any is (dilation).
    auto disc = [&](int size) {
        std::vector<long> offsets;
        for (int dr = -size; dr <= size; ++dr)
            for (int dc = -size; dc <= size; ++dc)
                if (dr * dr + dc * dc <= size * size)
                    offsets.push_back(dr * columns + dc);
        return offsets;
    };
    auto pass = [&](const std::vector<char>& in, const std::vector<long>& shape, bool erode) {
        std::vector<char> out(in.size(), 0);
        for (long r = radius; r < rows - radius; ++r)
            for (long c = radius; c < columns - radius; ++c) {
                const long i = r * columns + c;
                bool all = true, any = false;
                for (long o : shape) {
                    const bool set = in[static_cast<std::size_t>(i + o)] != 0;
                    all = all && set;
                    any = any || set;
                }
                out[static_cast<std::size_t>(i)] = erode ? all : any;
            }
        return out;
    };
    const std::vector<long> across = disc(gap), round = disc(radius);
    const std::vector<char> closed = pass(pass(filled, across, false), across, true);
    const std::vector<char> opened = pass(pass(closed, round, true), round, false);
    std::size_t broad = 0;
    for (std::size_t j : region)
        broad += opened[at(points[j])] != 0;
    return static_cast<double>(broad) / static_cast<double>(region.size());
}

// The median angle between the fitted normals of the region's points and its plane's normal.
double MedianTurn(const std::vector<Vector3d>& fitted, const std::vector<std::size_t>& region, const Vector3d& normal)
{
    std::vector<double> angles;
    angles.reserve(region.size());
    for (std::size_t j : region)
        angles.push_back(std::acos(std::min(1.0, std::abs(fitted[j].dot(normal)))));
    if (angles.empty())
        return INFINITY;
    auto middle = angles.begin() + static_cast<std::ptrdiff_t>(angles.size() / 2);
    std::nth_element(angles.begin(), middle, angles.end());
    return *middle;
}

// Whether the fitted normals of the region's points turn steadily across its narrow way, as on
// a strip of a curved wall: over the middle half of its width (a plate's face turns only at its
// rounded borders), their tilt along that way grows with the place, by three times its
// uncertainty or more, by more than a third of the cone a region grows over from side to side.
bool TurnsSteadilyAcross(const std::vector<Vector3d>& points, const std::vector<Vector3d>& fitted,
                         const std::vector<std::size_t>& region, const Vector3d& normal, const SnapScale& scale)
{
    if (region.size() < 16)
        return false;
    const Vector3d u = normal.unitOrthogonal(), v = normal.cross(u);
    const Vector3d mean = MeanOf(points, region);
    double uu = 0, uv = 0, vv = 0;
    for (std::size_t j : region) {
        const Vector3d d = points[j] - mean;
        uu += d.dot(u) * d.dot(u);
        uv += d.dot(u) * d.dot(v);
        vv += d.dot(v) * d.dot(v);
    }
    // The in-plane way of least spread.
    const double angle = 0.5 * std::atan2(2 * uv, uu - vv) + M_PI / 2;
    const Vector3d w = std::cos(angle) * u + std::sin(angle) * v;
    std::vector<std::pair<double, double>> placed; // place across, tilt along it
    placed.reserve(region.size());
    for (std::size_t j : region) {
        const Vector3d n = fitted[j].dot(normal) < 0 ? Vector3d(-fitted[j]) : fitted[j];
        placed.emplace_back((points[j] - mean).dot(w), n.dot(w));
    }
    std::sort(placed.begin(), placed.end());
    const double width = placed.back().first - placed.front().first;
    const std::size_t from = placed.size() / 4, to = placed.size() - placed.size() / 4;
    if (to < from + 8 || !(width > 0))
        return false;
    double st = 0, ss = 0;
    for (std::size_t i = from; i < to; ++i) {
        st += placed[i].first;
        ss += placed[i].second;
    }
    const double count = static_cast<double>(to - from);
    st /= count;
    ss /= count;
    double tt = 0, ts = 0;
    for (std::size_t i = from; i < to; ++i) {
        tt += (placed[i].first - st) * (placed[i].first - st);
        ts += (placed[i].first - st) * (placed[i].second - ss);
    }
    if (!(tt > 0))
        return false;
    const double slope = ts / tt;
    double residual = 0;
    for (std::size_t i = from; i < to; ++i)
        residual += std::pow(placed[i].second - ss - slope * (placed[i].first - st), 2);
    const double uncertainty = std::sqrt(residual / (count - 2) / tt);
    return std::abs(slope) > 3 * uncertainty && std::abs(slope) * width > std::sin(std::acos(scale.cosine) / 3);
}

// The share of the region's points at least three quarters of whose neighbourhood's points
// belong to it: most of a plane's, few of a slab that its plane's band cuts out of a curved,
// noisy surface, whose points interleave with the surface's others all over it.
double CoreShare(const std::vector<Vector3d>& points, const std::vector<std::size_t>& region, const SnapScale& scale)
{
    if (region.empty())
        return 0;
    const Buckets near(points, scale.wide);
    std::vector<char> in(points.size(), 0);
    for (std::size_t j : region)
        in[j] = 1;
    std::size_t core = 0;
    for (std::size_t j : region) {
        std::size_t all = 0, own = 0;
        near.Near(points[j], scale.wide, [&](std::size_t i) {
            ++all;
            own += in[i];
        });
        core += 4 * own >= 3 * all;
    }
    return static_cast<double>(core) / static_cast<double>(region.size());
}

// Whether the region is a plane on its own scale all over it, not only as a whole: at least half
// of its points lie where it spreads over its plane in both ways (BroadShare), or, narrower, the
// fitted normals of its points keep to its own (a thin plate's face, partly hidden), and about each of a
// cover of its points, the quadratic field fitted to its points within two neighbourhoods turns
// across them (TurnsAcross) over no more than two thirds of it (a plane's border by a crease
// takes some of the surface rising from it). One field over the whole region fits to the noise
// the strips apart that parallel thin parts leave on one plane (rods whose sides touch it,
// joined by a crossbar): each is narrow, or turns round its part's section. A narrow strip of a
// round part fans its normals over the whole cone a region grows over (their median turned by half
// of it); a narrow plane's keep within a third of the cone. Past two fifths of it, a region of
// which under half is core (CoreShare) is a stretch of a curved surface whose noise hides its
// bending (a flank seen aslant by a crease), its points' neighbourhoods following the curve.
bool PlanarAllOver(const std::vector<Vector3d>& points, const std::vector<Vector3d>& fitted,
                   const std::vector<std::size_t>& region, const Vector3d& normal, const SnapScale& scale)
{
    const double cone = std::acos(scale.cosine), turn = MedianTurn(fitted, region, normal);
    if (2 * BroadShare(points, region, normal, scale) < 1
        && (turn > cone / 3 || TurnsSteadilyAcross(points, fitted, region, normal, scale)))
        return false;
    if (turn > 0.4 * cone && 2 * CoreShare(points, region, scale) < 1)
        return false;
    const double around = 2.0 * scale.wide;
    const Buckets near(points, around, region);
    std::unordered_map<std::size_t, char> covered;
    covered.reserve(region.size());
    std::size_t bending = 0, judged = 0;
    std::vector<std::size_t> window;
    for (std::size_t centre : region) {
        if (covered.count(centre))
            continue;
        window.clear();
        std::size_t core = 0;
        near.Near(points[centre], around, [&](std::size_t j) {
            window.push_back(j);
            if ((points[j] - points[centre]).norm() <= 0.5 * around && covered.emplace(j, 1).second)
                ++core;
        });
        Vector3d plane;
        double offset;
        if (window.size() < 24 || !FitPlane(points, window, normal, plane, offset))
            continue;
        judged += core;
        if (TurnsAcross(points, window, plane, offset, scale.turn))
            bending += core;
    }
    return 3 * bending <= 2 * judged;
}

// Whether the region lies on its plane to the points' own noise all across it: its distances
// to the plane spread little wider than the noise (a few strays aside), the normal of the
// quadratic surface fitted to it turns across it in no direction by more than a few degrees
// past what the noise leaves uncertain, and that surface bends across it by no more than a
// few times the noise, nor past the
// noise where it curves as tightly as a surface a few times the region's size would (a strip
// along a cylinder's side bends little across its width, but round), and it is planar all over
// it on its own scale (PlanarAllOver). `spread` gets the spread of the distances.
bool FlatToNoise(const std::vector<Vector3d>& points, const std::vector<Vector3d>& fitted, const std::vector<std::size_t>& region,
                 const Vector3d& normal, double offset, double noise, const SnapScale& scale, double& spread)
{
    if (!std::isfinite(noise) || region.size() < scale.least)
        return false;
    std::vector<double> distances;
    for (std::size_t j : region)
        distances.push_back(std::abs(points[j].dot(normal) - offset));
    // The spread of normal noise from the median of its size.
    auto middle = distances.begin() + static_cast<std::ptrdiff_t>(distances.size() / 2);
    std::nth_element(distances.begin(), middle, distances.end());
    spread = 1.4826 * *middle;
    if (spread > scale.spread * noise)
        return false;
    if (TurnsAcross(points, region, normal, offset, scale.turn))
        return false;
    double curvature = 0;
    const double bending = Bending(points, region, normal, offset, &curvature);
    if (bending > std::min(0.75 * scale.tolerance, scale.bend * noise))
        return false;
    const Vector3d mean = MeanOf(points, region);
    double extent = 0;
    for (std::size_t j : region)
        extent = std::max(extent, (points[j] - mean).norm());
    return (bending <= noise || curvature * scale.round * extent < 1) && PlanarAllOver(points, fitted, region, normal, scale);
}

// Regions grown from the seeds, in the order of their neighbourhoods' flatness, over neighbours
// near the region's plane and facing its way; `label` gets each point's piece.
std::vector<Piece> GrowPieces(const std::vector<Vector3d>& points, const std::vector<Vector3d>& fitted,
                              const std::vector<double>& curvature, const Buckets& buckets, const SnapScale& scale,
                              std::vector<int>& label)
{
    const std::size_t count = points.size();
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return curvature[a] < curvature[b]; });

    std::vector<Piece> pieces;
    label.assign(count, -1);
    std::vector<char> seeded(count, 0);
    std::vector<std::size_t> around;
    for (std::size_t seed : order) {
        if (!std::isfinite(curvature[seed]))
            break;
        if (label[seed] >= 0 || seeded[seed])
            continue;
        around.clear();
        buckets.Near(points[seed], scale.wide, [&](std::size_t j) { around.push_back(j); });
        Vector3d normal;
        double offset;
        if (!FitPlane(points, around, fitted[seed], normal, offset))
            continue;
        const int id = static_cast<int>(pieces.size());
        // Grown again from the seed over the plane of the region grown before, while it grows.
        std::vector<std::size_t> region;
        for (int pass = 0; pass < 4; ++pass) {
            std::vector<std::size_t> grown{seed};
            for (std::size_t j : region)
                label[j] = -1;
            label[seed] = id;
            Vector3d plane = normal;
            double planeOffset = offset;
            std::size_t refitted = 1;
            for (std::size_t next = 0; next < grown.size(); ++next) {
                buckets.Near(points[grown[next]], scale.step, [&](std::size_t j) {
                    if (label[j] < 0 && std::abs(points[j].dot(plane) - planeOffset) <= scale.tolerance
                        && fitted[j].dot(plane) >= scale.cosine) {
                        label[j] = id;
                        grown.push_back(j);
                    }
                });
                if (pass == 0 && grown.size() >= 2 * refitted && grown.size() >= 16) {
                    FitPlane(points, grown, Vector3d(plane), plane, planeOffset);
                    refitted = grown.size();
                }
            }
            const bool growing = grown.size() > region.size() + region.size() / 100;
            region = std::move(grown);
            FitPlane(points, region, Vector3d(plane), normal, offset);
            if (!growing)
                break;
        }
        if (region.size() < scale.least) {
            for (std::size_t j : region) {
                label[j] = -1;
                seeded[j] = 1;
            }
            continue;
        }
        pieces.push_back({std::move(region), normal, offset});
    }
    return pieces;
}

// Pieces of one plane parted by holes in the points are joined, also those whose points face
// the other way (normals of stereo turned wrong where views saw the plane at a grazing
// angle); the joined regions that hold enough points and do not bend are the planes, facing
// the way most of their points face, unless curved regions beside them hold more of the points
// they would grow over. `label` turns from pieces to planes; the points of
// curved regions are marked in `curved`, and `planeSpread` gets the spread of each plane's points
// about it; `fitted` holds the normals fitted to the points' neighbourhoods.
std::vector<Plane> JoinPieces(const std::vector<Vector3d>& points, const std::vector<Vector3d>& fitted, const std::vector<double>& noise,
                              const std::vector<Piece>& pieces, const SnapScale& scale, std::vector<int>& label,
                              std::vector<char>& curved, std::vector<double>& planeSpread)
{
    std::vector<Plane> planes;
    planeSpread.clear();
    std::vector<std::size_t> group(pieces.size());
    std::iota(group.begin(), group.end(), 0);
    std::function<std::size_t(std::size_t)> root = [&](std::size_t i) { return group[i] == i ? i : group[i] = root(group[i]); };
    std::vector<Vector3d> centroids;
    for (const Piece& piece : pieces)
        centroids.push_back(MeanOf(points, piece.points));
    const double tolerance = scale.tolerance;
    const double parallel = std::cos(5.0 * M_PI / 180);
    for (std::size_t a = 0; a < pieces.size(); ++a)
        for (std::size_t b = a + 1; b < pieces.size(); ++b)
            if (std::abs(pieces[a].normal.dot(pieces[b].normal)) >= parallel
                && std::abs(centroids[b].dot(pieces[a].normal) - pieces[a].offset) <= 0.5 * tolerance
                && std::abs(centroids[a].dot(pieces[b].normal) - pieces[b].offset) <= 0.5 * tolerance)
                group[root(b)] = root(a);
    std::vector<int> planeOf(pieces.size(), -1);
    std::vector<Vector3d> centres; // of each plane's region
    std::vector<double> spreads;   // of its points about it
    curved.assign(points.size(), 0);
    struct Flat
    {
        std::size_t group;
        std::vector<std::size_t> region;
        Vector3d normal;
        double offset, spread;
    };
    std::vector<Flat> flat;
    for (std::size_t a = 0; a < pieces.size(); ++a) {
        if (root(a) != a)
            continue;
        std::vector<std::size_t> region;
        Vector3d towards = Vector3d::Zero();
        for (std::size_t b = 0; b < pieces.size(); ++b)
            if (root(b) == a) {
                region.insert(region.end(), pieces[b].points.begin(), pieces[b].points.end());
                const double way = pieces[b].normal.dot(pieces[a].normal) < 0 ? -1.0 : 1.0;
                towards += way * static_cast<double>(pieces[b].points.size()) * pieces[b].normal;
            }
        Vector3d normal;
        double offset;
        if (region.size() < scale.fewest || !FitPlane(points, region, towards, normal, offset))
            continue;
        double spread = 0;
        if (!FlatToNoise(points, fitted, region, normal, offset, RegionNoise(region, noise), scale, spread)) {
            for (std::size_t j : region)
                curved[j] = 1;
            continue;
        }
        flat.push_back({a, std::move(region), normal, offset, spread});
    }
    // A flat region fewer of whose points are its own than those of curved regions beside it that
    // it would have grown into (near its plane, facing its way, but taken first by pieces of a
    // surface that bends) is a stretch of that surface its band cut out of it: the top of a
    // gentle bulge on a curved part, whose points its neighbours' share all over it.
    std::vector<std::size_t> curvedPoints;
    for (std::size_t j = 0; j < points.size(); ++j)
        if (curved[j])
            curvedPoints.push_back(j);
    const Buckets near(points, scale.step, curvedPoints);
    std::vector<char> beside(points.size(), 0);
    std::vector<std::size_t> taken;
    for (const Flat& f : flat) {
        taken.clear();
        for (std::size_t j : f.region)
            near.Near(points[j], scale.step, [&](std::size_t i) {
                if (!beside[i] && std::abs(points[i].dot(f.normal) - f.offset) <= tolerance && fitted[i].dot(f.normal) >= scale.cosine) {
                    beside[i] = 1;
                    taken.push_back(i);
                }
            });
        for (std::size_t i : taken)
            beside[i] = 0;
        if (taken.size() >= f.region.size()) {
            for (std::size_t j : f.region)
                curved[j] = 1;
            continue;
        }
        planeOf[f.group] = static_cast<int>(planes.size());
        planes.push_back({{f.normal.x(), f.normal.y(), f.normal.z()}, f.offset, f.region.size()});
        spreads.push_back(f.spread);
        centres.push_back(MeanOf(points, f.region));
    }
    // A plane whose centre lies on a larger plane parallel to it is a part of that one: a small
    // region seen at a grazing angle by a face's border fits a plane tilted by a degree or two,
    // which passes too far from the centre of the face's large region for the pieces to join.
    std::vector<std::size_t> into(planes.size());
    std::iota(into.begin(), into.end(), 0);
    for (std::size_t small = 0; small < planes.size(); ++small)
        for (std::size_t large = 0; large < planes.size(); ++large) {
            const Vector3d n(planes[large].normal.data());
            if (planes[large].support > planes[small].support && planes[large].support > planes[into[small]].support
                && std::abs(n.dot(Vector3d(planes[small].normal.data()))) >= parallel
                && std::abs(centres[small].dot(n) - planes[large].offset) <= 0.5 * tolerance)
                into[small] = large;
        }
    std::vector<int> kept(planes.size(), -1);
    std::vector<Plane> joined;
    for (std::size_t id = 0; id < planes.size(); ++id)
        if (into[id] == id) {
            kept[id] = static_cast<int>(joined.size());
            joined.push_back(planes[id]);
            planeSpread.push_back(spreads[id]);
        }
    for (std::size_t id = 0; id < planes.size(); ++id) {
        std::size_t target = id;
        while (into[target] != target)
            target = into[target];
        if (target != id)
            joined[static_cast<std::size_t>(kept[target])].support += planes[id].support;
        kept[id] = kept[target];
    }
    for (int& id : planeOf)
        if (id >= 0)
            id = kept[static_cast<std::size_t>(id)];
    for (int& id : label)
        if (id >= 0)
            id = planeOf[root(static_cast<std::size_t>(id))];
    return joined;
}

// Points of no region, nor of a curved one, that lie on a plane to its spread, face closely its
// way and are joined to its region's points through such points, each within four
// neighbourhoods of the next (a face seen little leaves gaps in its points), are its points:
// those of its parts seen too little to grow a region of their own (not those of another
// surface that touches its plane away from it).
void AdoptLoosePoints(const std::vector<Vector3d>& points, const std::vector<Vector3d>& fitted,
                      const std::vector<char>& curved, const std::vector<Plane>& planes,
                      const std::vector<double>& planeSpread, const SnapScale& scale, std::vector<int>& label)
{
    const double closely = std::cos(15.0 * M_PI / 180), link = 4.0 * scale.wide;
    std::vector<std::vector<std::size_t>> front(planes.size());
    for (std::size_t j = 0; j < points.size(); ++j)
        if (label[j] >= 0)
            front[static_cast<std::size_t>(label[j])].push_back(j);
    for (std::size_t id = 0; id < planes.size(); ++id) {
        const Vector3d n(planes[id].normal.data());
        const double band = std::min(scale.tolerance, scale.standOff * planeSpread[id]);
        // The points it may take, bucketed by the link: the growth looks among them alone.
        std::vector<std::size_t> loose;
        for (std::size_t j = 0; j < points.size(); ++j)
            if (label[j] < 0 && !curved[j] && std::abs(points[j].dot(n) - planes[id].offset) <= band
                && fitted[j].dot(n) >= closely)
                loose.push_back(j);
        if (loose.empty())
            continue;
        const Buckets near(points, link, loose);
        std::vector<std::size_t>& grown = front[id];
        for (std::size_t next = 0; next < grown.size(); ++next)
            near.Near(points[grown[next]], link, [&](std::size_t j) {
                if (label[j] < 0) {
                    label[j] = static_cast<int>(id);
                    grown.push_back(j);
                }
            });
    }
}

// The points nearest each vertex of the mesh, up to eight within `radius`, nearest first: eight
// to a vertex, SIZE_MAX where fewer lie there.
std::vector<std::size_t> NearestPoints(const SurfaceMesh& mesh, const std::vector<Vector3d>& points, const Buckets& buckets,
                                       double radius)
{
    std::vector<std::size_t> nearest(8 * mesh.vertices.size(), SIZE_MAX);
    std::vector<std::pair<double, std::size_t>> around;
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const Vector3d v(mesh.vertices[i].data());
        around.clear();
        buckets.Near(v, radius, [&](std::size_t j) { around.emplace_back((points[j] - v).squaredNorm(), j); });
        const std::size_t count = std::min<std::size_t>(8, around.size());
        std::partial_sort(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(count), around.end());
        for (std::size_t k = 0; k < count; ++k)
            nearest[8 * i + k] = around[k].second;
    }
    return nearest;
}

// Whether a vertex lies on a surface rising from the plane `id` on the side it faces (at a
// concave crease): most of the points nearest it (at least three; `nearest` holds its eight) lie
// off every plane by more than the plane's band, in front of this one, loose or its own (its
// region grows a little way up a surface rising from it), and it stands on those points, its
// second least distance to them along their normals within the band. A vertex over a hole in
// the points, with none around, is not; nor one by another plane's points, its region's or loose
// ones on it (where two planes meet, a vertex goes onto both), nor one by a surface that falls
// away behind the plane (a convex rim, whose rounding the plane makes sharp).
bool OfAnotherSurface(const std::vector<Vector3d>& points, const std::vector<Vector3d>& fitted, const std::vector<int>& label,
                      const std::size_t* nearest, const Vector3d& v, const std::vector<Plane>& planes,
                      const std::vector<double>& bands, std::size_t id)
{
    auto above = [&](std::size_t j, std::size_t plane) {
        return Vector3d(planes[plane].normal.data()).dot(points[j]) - planes[plane].offset;
    };
    auto onPlane = [&](std::size_t j, std::size_t plane) { return std::abs(above(j, plane)) <= bands[plane]; };
    std::size_t count = 0, off = 0;
    double distances[8];
    for (std::size_t k = 0; k < 8 && nearest[k] != SIZE_MAX; ++k) {
        const std::size_t j = nearest[k];
        ++count;
        if ((label[j] >= 0 && label[j] != static_cast<int>(id)) || above(j, id) <= bands[id])
            continue;
        bool onOther = false;
        for (std::size_t other = 0; other < planes.size() && !onOther; ++other)
            onOther = other != id && onPlane(j, other);
        if (!onOther)
            distances[off++] = std::abs((v - points[j]).dot(fitted[j]));
    }
    if (count < 3 || 2 * off <= count)
        return false;
    std::nth_element(distances, distances + 1, distances + off);
    return distances[1] <= bands[id];
}

// Whether a vertex lies on a surface rising from the plane `id` where the points show none of
// the plane: it stands in front of the plane farther than the plane's band and than the
// `rounding` the surface gives a crease there (which going onto the plane makes sharp), turned
// from it by more than a region's points may be (`cosine`), and most of the points nearest it (`nearest`
// holds its eight) are not the plane's, nor is any of them another plane's, nor does it lie
// within `reach` of a plane that crosses this one (where two planes meet, a vertex goes onto
// both). Where views saw little of a surface meeting the plane at a
// shallow angle (an object's underside curving down to the floor), the surface closed over
// that gap rises from the plane beside the plane's points and few of its own: it is not the
// plane seen little. (A vertex over a hole with no points about it may be a bulge over the
// plane, and is not judged here.)
bool RisesOverNoneOfThePlane(const std::vector<int>& label, const std::size_t* nearest, const Vector3d& v,
                             const std::vector<Plane>& planes, double off, double facing, double band, double rounding,
                             double reach, double cosine, std::size_t id)
{
    if (!(off > std::max(band, rounding)) || !(facing < cosine))
        return false;
    const Vector3d n(planes[id].normal.data());
    for (std::size_t other = 0; other < planes.size(); ++other) {
        const Vector3d m(planes[other].normal.data());
        if (other != id && std::abs(m.dot(n)) < cosine && std::abs(m.dot(v) - planes[other].offset) <= reach)
            return false;
    }
    std::size_t count = 0, own = 0;
    for (std::size_t k = 0; k < 8 && nearest[k] != SIZE_MAX; ++k) {
        const int of = label[nearest[k]];
        if (of >= 0 && of != static_cast<int>(id))
            return false;
        own += of == static_cast<int>(id);
        ++count;
    }
    return 2 * own < count;
}

// Each plane's part of the surface: grown over the mesh's edges from the vertices beside its
// points, through vertices near it that face its way, so that it also covers what the
// points left out where views saw little. (The faces may turn either way.) It lies only on the
// connected pieces of the mesh that its region's own points lie beside: loose points it took
// on another object that touches its plane (a sphere's top level with a lid beside it) give it
// no part there. Nor does it take vertices turned from it by more than a region's points may be
// that lie on the points of another surface (a curved one rising from it at a concave crease),
// unless all their neighbours are its: a face seen little, whose points stray off its plane,
// still faces its way. Gives for each
// vertex the planes whose parts hold it.
std::vector<std::vector<int>> PlaneParts(const SurfaceMesh& mesh, const std::vector<Plane>& planes,
                                         const std::vector<double>& planeSpread, const std::vector<Vector3d>& points,
                                         const std::vector<Vector3d>& fitted, const Buckets& buckets,
                                         const std::vector<int>& regionLabel, const std::vector<int>& label, const SnapScale& scale)
{
    const double reach = scale.reach, beside = 3.0 * scale.spacing;
    const double facing = std::cos(70.0 * M_PI / 180);
    const std::size_t vertexCount = mesh.vertices.size();
    const std::vector<std::size_t> nearest = NearestPoints(mesh, points, buckets, beside);
    // The bands of the planes' points, as their loose points were adopted.
    std::vector<double> bands;
    for (double spread : planeSpread)
        bands.push_back(std::min(scale.tolerance, scale.standOff * spread));
    std::vector<std::vector<std::size_t>> adjacent(vertexCount);
    std::vector<Vector3d> vertexNormals(vertexCount, Vector3d::Zero());
    for (const auto& f : mesh.faces) {
        if (f[0] >= vertexCount || f[1] >= vertexCount || f[2] >= vertexCount)
            continue;
        const Vector3d a(mesh.vertices[f[0]].data()), b(mesh.vertices[f[1]].data()), c(mesh.vertices[f[2]].data());
        const Vector3d n = (b - a).cross(c - a);
        for (int k = 0; k < 3; ++k) {
            vertexNormals[f[k]] += n;
            adjacent[f[k]].push_back(f[(k + 1) % 3]);
            adjacent[f[k]].push_back(f[(k + 2) % 3]);
        }
    }
    // The mesh's connected pieces, and those beside each plane's region.
    std::vector<std::size_t> piece(vertexCount);
    std::iota(piece.begin(), piece.end(), 0);
    std::function<std::size_t(std::size_t)> root = [&](std::size_t i) { return piece[i] == i ? i : piece[i] = root(piece[i]); };
    for (const auto& f : mesh.faces)
        if (f[0] < vertexCount && f[1] < vertexCount && f[2] < vertexCount) {
            piece[root(f[1])] = root(f[0]);
            piece[root(f[2])] = root(f[0]);
        }
    std::vector<std::set<std::size_t>> piecesOf(planes.size());
    for (std::size_t i = 0; i < vertexCount; ++i)
        buckets.Near(Vector3d(mesh.vertices[i].data()), beside, [&](std::size_t j) {
            if (regionLabel[j] >= 0)
                piecesOf[static_cast<std::size_t>(regionLabel[j])].insert(root(i));
        });
    // Whether each plane's points face both ways (a thin plate's two sides on one plane): a plane
    // whose points face its way alone takes no vertex facing away from it, the far side of a thin
    // wall crossing it beside its points.
    std::vector<std::size_t> facingIt(planes.size(), 0), facingAway(planes.size(), 0);
    for (std::size_t j = 0; j < label.size() && j < fitted.size(); ++j)
        if (label[j] >= 0 && static_cast<std::size_t>(label[j]) < planes.size()) {
            const std::size_t id = static_cast<std::size_t>(label[j]);
            ++(fitted[j].dot(Vector3d(planes[id].normal.data())) < 0 ? facingAway : facingIt)[id];
        }
    std::vector<std::vector<int>> onPlanes(vertexCount);
    for (std::size_t id = 0; id < planes.size(); ++id) {
        const Vector3d n(planes[id].normal.data());
        // The way most of its points face, whichever way its normal was taken.
        const double way = facingAway[id] > facingIt[id] ? -1.0 : 1.0;
        const bool bothWays = 10 * std::min(facingIt[id], facingAway[id]) >= facingIt[id] + facingAway[id];
        auto elsewhere = [&](std::size_t i) {
            return std::abs(vertexNormals[i].normalized().dot(n)) < scale.cosine
                   && OfAnotherSurface(points, fitted, label, &nearest[8 * i], Vector3d(mesh.vertices[i].data()), planes, bands, id);
        };
        auto fits = [&](std::size_t i) {
            const double off = n.dot(Vector3d(mesh.vertices[i].data())) - planes[id].offset;
            const double along = vertexNormals[i].normalized().dot(n), turned = std::abs(along);
            return std::abs(off) <= reach && turned >= facing && (bothWays || way * along > 0 || std::abs(off) <= bands[id]) && !elsewhere(i)
                   && !RisesOverNoneOfThePlane(label, &nearest[8 * i], Vector3d(mesh.vertices[i].data()), planes, off, turned,
                                               bands[id], 2 * scale.spacing, reach, scale.cosine, id);
        };
        std::vector<char> reached(vertexCount, 0);
        std::vector<std::size_t> front;
        for (std::size_t i = 0; i < vertexCount; ++i) {
            if (!fits(i) || !piecesOf[id].count(root(i)))
                continue;
            bool supported = false;
            buckets.Near(Vector3d(mesh.vertices[i].data()), beside, [&](std::size_t j) { supported = supported || label[j] == static_cast<int>(id); });
            if (supported) {
                reached[i] = 1;
                front.push_back(i);
            }
        }
        for (std::size_t next = 0; next < front.size(); ++next)
            for (std::size_t w : adjacent[front[next]])
                if (!reached[w] && fits(w)) {
                    reached[w] = 1;
                    front.push_back(w);
                }
        // Vertices near the plane left out where the surface crumples (at a trimmed border, over
        // a face seen little), most of whose neighbours the part holds, belong to it too; so does
        // one all of whose neighbours it holds, even on points off the plane: a surface rising
        // from the plane would take some of its neighbours up with it, so those are strays (depths
        // a few views measured short) that a lone vertex followed out of the face.
        for (int pass = 0; pass < 4; ++pass) {
            const std::size_t held = front.size();
            for (std::size_t i = 0; i < vertexCount; ++i) {
                if (reached[i] || adjacent[i].empty()
                    || std::abs(n.dot(Vector3d(mesh.vertices[i].data())) - planes[id].offset) > reach)
                    continue;
                const auto inside = std::count_if(adjacent[i].begin(), adjacent[i].end(), [&](std::size_t w) { return reached[w] != 0; });
                const bool enclosed = static_cast<std::size_t>(inside) == adjacent[i].size();
                if (2 * static_cast<std::size_t>(inside) > adjacent[i].size() && (enclosed || !elsewhere(i)))
                    front.push_back(i);
            }
            for (std::size_t k = held; k < front.size(); ++k)
                reached[front[k]] = 1;
            if (front.size() == held)
                break;
        }
        for (std::size_t i : front)
            onPlanes[i].push_back(static_cast<int>(id));
    }
    return onPlanes;
}

// The point nearest to v on the planes of a set, when they meet in a line or a point.
bool OnAllPlanes(const std::vector<Plane>& planes, const Vector3d& v, const std::vector<int>& set, Vector3d& x)
{
    Eigen::MatrixXd N(set.size(), 3);
    Eigen::VectorXd r(set.size());
    for (std::size_t k = 0; k < set.size(); ++k) {
        const Plane& plane = planes[static_cast<std::size_t>(set[k])];
        N.row(static_cast<Eigen::Index>(k)) << plane.normal[0], plane.normal[1], plane.normal[2];
        r[static_cast<Eigen::Index>(k)] = N.row(static_cast<Eigen::Index>(k)).dot(v) - plane.offset;
    }
    const Eigen::MatrixXd gram = N * N.transpose();
    if (std::abs(gram.determinant()) < std::pow(0.25, static_cast<double>(set.size())))
        return false;
    x = v - N.transpose() * gram.ldlt().solve(r);
    return x.allFinite();
}

// A place as single precision, in which the texture atlas takes the vertices.
std::array<float, 3> SinglePlace(const std::array<double, 3>& p)
{
    return std::array<float, 3>{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

// How far a place stands off the points: the second least of its distances along their normals
// (their plane's where they have one) to the eight points nearest to it, within the reach of a
// snap and a spacing; infinite where fewer than three lie there.
double StandOff(const std::vector<Vector3d>& points, const std::vector<Vector3d>& fitted, const std::vector<int>& label,
                const std::vector<Plane>& planes, const Buckets& buckets, const SnapScale& scale, const Vector3d& x)
{
    std::vector<std::pair<double, std::size_t>> nearest;
    buckets.Near(x, scale.reach + scale.spacing, [&](std::size_t j) { nearest.emplace_back((points[j] - x).squaredNorm(), j); });
    if (nearest.size() < 3)
        return INFINITY;
    const std::size_t count = std::min<std::size_t>(8, nearest.size());
    std::partial_sort(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(count), nearest.end());
    std::vector<double> distances;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t j = nearest[k].second;
        const Vector3d n = label[j] >= 0 ? Vector3d(planes[static_cast<std::size_t>(label[j])].normal.data()) : fitted[j];
        distances.push_back(std::abs((x - points[j]).dot(n)));
    }
    auto second = distances.begin() + 1;
    std::nth_element(distances.begin(), second, distances.end());
    return *second;
}

// Whether most of the eight points nearest v (at least three) lie off every plane of the set by
// more than `band` yet turn from it by less than 60 degrees: the points of a surface that runs on
// beside the planes (a flank curving away from a plane, whose points the plane's region took
// within its tolerance), not of another surface meeting them at a crease.
bool StraysBesideThePlanes(const std::vector<Vector3d>& points, const std::vector<Vector3d>& fitted, const Buckets& buckets,
                           const std::vector<Plane>& planes, const std::vector<int>& set, double band, const SnapScale& scale,
                           const Vector3d& v)
{
    std::vector<std::pair<double, std::size_t>> nearest;
    buckets.Near(v, scale.reach + scale.spacing, [&](std::size_t j) { nearest.emplace_back((points[j] - v).squaredNorm(), j); });
    const std::size_t count = std::min<std::size_t>(8, nearest.size());
    if (count < 3)
        return false;
    std::partial_sort(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(count), nearest.end());
    const double beside = std::cos(60.0 * M_PI / 180);
    std::size_t strays = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t j = nearest[k].second;
        double off = INFINITY, turned = 0;
        for (int id : set) {
            const Vector3d n(planes[static_cast<std::size_t>(id)].normal.data());
            off = std::min(off, std::abs(n.dot(points[j]) - planes[static_cast<std::size_t>(id)].offset));
            turned = std::max(turned, std::abs(n.dot(fitted[j])));
        }
        strays += off > band && turned >= beside;
    }
    return 2 * strays > count;
}

// Each vertex of a plane's part goes onto it: onto the line where two planes meet or the
// point where three do when that is near, else onto the nearest plane. A vertex whose place
// another vertex holds already (to single precision) goes onto fewer planes, or stays: the
// atlas would take two vertices at one place for one. So does a vertex on the points that would
// leave them: one whose new place has no point of its planes beside it and stands off the points
// farther than a few times the planes' spread, or one that would go farther than the planes' band
// from points that run on beside them (StraysBesideThePlanes).
void MoveOntoPlanes(const std::vector<Vector3d>& points, const std::vector<Vector3d>& fitted, const std::vector<int>& label,
                    const Buckets& buckets, const std::vector<Plane>& planes, const std::vector<double>& planeSpread,
                    std::vector<std::vector<int>>& onPlanes, const SnapScale& scale, SurfaceMesh& mesh)
{
    const double corner = 3.0 * scale.spacing;
    const std::vector<std::array<double, 3>> before = mesh.vertices;
    std::set<std::array<float, 3>> taken;
    std::vector<std::size_t> held; // vertices of planes' parts that stay where they were
    for (const auto& p : before)
        taken.insert(SinglePlace(p));
    for (std::size_t i = 0; i < before.size(); ++i) {
        const Vector3d v(before[i].data());
        std::vector<int>& near = onPlanes[i];
        if (near.empty())
            continue;
        std::sort(near.begin(), near.end(), [&](int a, int b) {
            const auto distance = [&](int id) {
                return std::abs(Vector3d(planes[static_cast<std::size_t>(id)].normal.data()).dot(v)
                                - planes[static_cast<std::size_t>(id)].offset);
            };
            return distance(a) < distance(b) || (distance(a) == distance(b) && a < b);
        });
        const double standing = StandOff(points, fitted, label, planes, buckets, scale, v);
        for (std::size_t size = std::min<std::size_t>(3, near.size()); size >= 1; --size) {
            const std::vector<int> set(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(size));
            Vector3d x;
            if (!OnAllPlanes(planes, v, set, x) || (size > 1 && (x - v).norm() > corner))
                continue;
            double spread = 0;
            for (int id : set)
                spread = std::max(spread, planeSpread[static_cast<std::size_t>(id)]);
            const double band = std::min(scale.tolerance, scale.standOff * spread);
            bool onItsPoints = false;
            buckets.Near(x, scale.radius, [&](std::size_t j) {
                onItsPoints = onItsPoints || std::find(set.begin(), set.end(), label[j]) != set.end();
            });
            const double after = onItsPoints ? 0.0 : StandOff(points, fitted, label, planes, buckets, scale, x);
            if (standing <= spread && std::isfinite(after) && after > scale.standOff * spread)
                continue;
            if (standing <= spread && (x - v).norm() > band && StraysBesideThePlanes(points, fitted, buckets, planes, set, band, scale, v))
                continue;
            const std::array<double, 3> place{x.x(), x.y(), x.z()};
            if (taken.count(SinglePlace(place)))
                continue;
            taken.insert(SinglePlace(place));
            mesh.vertices[i] = place;
            break;
        }
        if (mesh.vertices[i] == before[i])
            held.push_back(i);
    }
    // A vertex held back whose neighbours all went onto its nearest plane would stand out of it
    // alone: it goes onto the plane too.
    std::vector<std::vector<std::size_t>> adjacent(before.size());
    for (const auto& f : mesh.faces)
        if (f[0] < before.size() && f[1] < before.size() && f[2] < before.size())
            for (int k = 0; k < 3; ++k) {
                adjacent[f[k]].push_back(f[(k + 1) % 3]);
                adjacent[f[k]].push_back(f[(k + 2) % 3]);
            }
    for (std::size_t i : held) {
        const Plane& plane = planes[static_cast<std::size_t>(onPlanes[i].front())];
        const Vector3d n(plane.normal.data()), v(before[i].data());
        const bool alone = !adjacent[i].empty() && std::all_of(adjacent[i].begin(), adjacent[i].end(), [&](std::size_t w) {
            return mesh.vertices[w] != before[w] && std::abs(n.dot(Vector3d(mesh.vertices[w].data())) - plane.offset) <= 1e-9;
        });
        const Vector3d x = v - (n.dot(v) - plane.offset) * n;
        const std::array<double, 3> place{x.x(), x.y(), x.z()};
        if (alone && !taken.count(SinglePlace(place))) {
            taken.insert(SinglePlace(place));
            mesh.vertices[i] = place;
        }
    }
}

// The finite points with their normals, their buckets, and the normals, curvatures and noise
// fitted to their neighbourhoods.
struct FittedCloud
{
    FittedCloud(const std::vector<OrientedPoint>& oriented, const SnapScale& scale, int threads)
        : points(FinitePoints(oriented, normals)), buckets(points, scale.radius)
    {
        FitNormals(points, normals, buckets, scale, fitted, curvature, noise, threads);
    }
    static std::vector<Vector3d> FinitePoints(const std::vector<OrientedPoint>& oriented, std::vector<Vector3d>& normals)
    {
        std::vector<Vector3d> points;
        TakeFinitePoints(oriented, points, normals);
        return points;
    }
    std::vector<Vector3d> normals; // before the points, which fill it
    std::vector<Vector3d> points;
    Buckets buckets;
    std::vector<Vector3d> fitted;
    std::vector<double> curvature, noise;
};

} // namespace

bool IsPlanarRegion(const std::vector<OrientedPoint>& oriented, double spacing)
{
    if (!(spacing > 0) || oriented.size() < 16)
        return false;
    const SnapScale scale(spacing);
    const FittedCloud cloud(oriented, scale, 1);
    const std::vector<Vector3d>& points = cloud.points;
    std::vector<std::size_t> region(points.size());
    std::iota(region.begin(), region.end(), std::size_t(0));
    Vector3d towards = Vector3d::Zero();
    for (const Vector3d& n : cloud.normals)
        towards += n;
    Vector3d normal;
    double offset = 0, spread = 0;
    return FitPlane(points, region, towards, normal, offset)
           && FlatToNoise(points, cloud.fitted, region, normal, offset, RegionNoise(region, cloud.noise), scale, spread);
}

namespace {
// The planes of the points with what their snapping needs of them: the points' regions and
// labels, the fitted cloud and the scale.
class FoundPlanes : public PointPlanes
{
public:
    FoundPlanes(const std::vector<OrientedPoint>& oriented, double spacing, int threads)
        : scale(spacing), cloud(oriented, scale, threads)
    {
        const std::vector<Piece> pieces = GrowPieces(cloud.points, cloud.fitted, cloud.curvature, cloud.buckets, scale, label);
        std::vector<char> curved;
        planes = JoinPieces(cloud.points, cloud.fitted, cloud.noise, pieces, scale, label, curved, planeSpread);
        if (planes.empty())
            return;
        regionLabel = label;
        AdoptLoosePoints(cloud.points, cloud.fitted, curved, planes, planeSpread, scale, label);
    }

    const SnapScale scale;
    const FittedCloud cloud;
    std::vector<int> label, regionLabel;
    std::vector<Plane> planes;
    std::vector<double> planeSpread;
};
} // namespace

std::shared_ptr<const PointPlanes> FindPlanes(const std::vector<OrientedPoint>& oriented, double spacing, int threads)
{
    if (!(spacing > 0) || oriented.size() < 16)
        return nullptr;
    return std::make_shared<const FoundPlanes>(oriented, spacing, threads);
}

std::vector<Plane> PlanesFound(const PointPlanes& found)
{
    std::vector<Plane> planes = static_cast<const FoundPlanes&>(found).planes;
    std::stable_sort(planes.begin(), planes.end(), [](const Plane& a, const Plane& b) { return a.support > b.support; });
    return planes;
}

std::vector<Plane> SnapToPlanes(const PointPlanes& planesOfPoints, SurfaceMesh& mesh)
{
    const FoundPlanes& found = static_cast<const FoundPlanes&>(planesOfPoints);
    std::vector<Plane> planes = found.planes;
    if (planes.empty())
        return planes;
    const FittedCloud& cloud = found.cloud;
    std::vector<std::vector<int>> onPlanes = PlaneParts(mesh, planes, found.planeSpread, cloud.points, cloud.fitted,
                                                        cloud.buckets, found.regionLabel, found.label, found.scale);
    MoveOntoPlanes(cloud.points, cloud.fitted, found.label, cloud.buckets, planes, found.planeSpread, onPlanes, found.scale, mesh);
    CollapseSqueezed(mesh, 1e-6 * found.scale.spacing * found.scale.spacing);
    std::stable_sort(planes.begin(), planes.end(), [](const Plane& a, const Plane& b) { return a.support > b.support; });
    return planes;
}

std::size_t FlattenFinsOverFloor(const PointPlanes& planesOfPoints, SurfaceMesh& mesh)
{
    const FoundPlanes& found = static_cast<const FoundPlanes&>(planesOfPoints);
    if (found.planes.empty() || mesh.vertices.empty() || found.planeSpread.size() != found.planes.size())
        return 0;
    std::size_t id = 0;
    for (std::size_t p = 1; p < found.planes.size(); ++p)
        if (found.planes[p].support > found.planes[id].support)
            id = p;
    const SnapScale& scale = found.scale;
    const Vector3d normal(found.planes[id].normal.data());
    const double offset = found.planes[id].offset;
    const double band = std::min(scale.tolerance, scale.standOff * found.planeSpread[id]);
    const std::vector<Vector3d>& points = found.cloud.points;
    const std::vector<std::size_t> nearest = NearestPoints(mesh, points, found.cloud.buckets, scale.reach);
    constexpr std::size_t kFewest = 4;
    const double around = 2 * scale.reach;
    std::size_t moved = 0;
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const Vector3d v(mesh.vertices[i].data());
        const double off = v.dot(normal) - offset;
        if (!(std::abs(off) > band) || !(std::abs(off) <= around))
            continue;
        std::size_t count = 0, on = 0;
        for (std::size_t k = 0; k < 8 && nearest[8 * i + k] != SIZE_MAX; ++k) {
            ++count;
            on += std::abs(points[nearest[8 * i + k]].dot(normal) - offset) <= band ? 1 : 0;
        }
        if (count < kFewest)
            continue;
        // All but one of the points about it lie on the plane: nothing bears it up there. Or it
        // stands over the floor's points (at most half of those about it off the plane on its
        // side) and higher than every one of them: over a floor whose points are strewn off it (at
        // a texture's edges), a fin the surface stands up over them; a surface rising from the
        // floor has its points up beside it.
        bool unborne = std::abs(off) <= scale.reach && on + 1 >= count;
        if (!unborne) {
            bool highest = true;
            std::size_t about = 0, offSide = 0;
            found.cloud.buckets.Near(v, around, [&](std::size_t j) {
                const double h = (points[j].dot(normal) - offset) * (off > 0 ? 1 : -1);
                highest = highest && h < std::abs(off);
                ++about;
                offSide += h > band ? 1 : 0;
            });
            unborne = highest && 2 * offSide <= about;
        }
        if (!unborne)
            continue;
        const Vector3d x = v - off * normal;
        mesh.vertices[i] = {x[0], x[1], x[2]};
        ++moved;
    }
    if (moved > 0)
        CollapseSqueezed(mesh, 1e-6 * scale.spacing * scale.spacing);
    return moved;
}

std::vector<Plane> SnapToPlanes(const std::vector<OrientedPoint>& oriented, double spacing, SurfaceMesh& mesh, int threads)
{
    const std::shared_ptr<const PointPlanes> found = FindPlanes(oriented, spacing, threads);
    return found ? SnapToPlanes(*found, mesh) : std::vector<Plane>();
}

} // namespace LocalEngines
