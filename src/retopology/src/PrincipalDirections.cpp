#include "retopology/include/PrincipalDirections.h"

#include <lapacke.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "retopology/include/Parameters.h"
#include "retopology/include/Tess/TopoMeshCurvature.h"
#include "retopology/include/UtilGeometry.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"

extern "C" void openblas_set_num_threads(int);

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;
using kxLinear::Normal;
using kxLinear::Point;
using kxLinear::Vector;
using kxLinear::cross;

VertexCurvatureTensor::VertexCurvatureTensor(TopoMeshVertex v, float radius)
    : vertex(v), radiusSquared(radius * radius), shrinkCount(0)
{
    collect(true);
}

void VertexCurvatureTensor::collect(bool topologyCheck)
{
    const Point c = vertex.point();
    const float r2 = radiusSquared;
    std::vector<TopoMeshVertex> stack{vertex};
    vertices[getVertexID(vertex)] = vertex;
    int V = 1, H = 0, B = 1;
    while (!stack.empty()) {
        TopoMeshVertex s = stack.back();
        stack.pop_back();
        const Vector p = s.point() - c;
        const Vector dhat = Normal(p);
        if (s.edge().isNull()) continue;
        for (kxGeom::TopoMeshEdgeVertexIterator it(s); it.valid(); it.next()) {
            TopoMeshEdge e = it.edge();
            if (edges.count(e)) continue;
            TopoMeshVertex end = e.dest();
            const Vector a = end.point() - s.point();
            const bool outward = s == vertex || Vector(Normal(a)) * dhat >= 0;
            const Vector toEnd = end.point() - c;
            const float d2 = static_cast<float>(toEnd.x) * static_cast<float>(toEnd.x) +
                             static_cast<float>(toEnd.y) * static_cast<float>(toEnd.y) +
                             static_cast<float>(toEnd.z) * static_cast<float>(toEnd.z);
            bool cutOff = false;
            if (d2 > r2) {
                const double A = a.lengthSquared(), Bq = 2 * (a * p), C = p.lengthSquared() - r2;
                const double disc = Bq * Bq - 4 * A * C;
                if (disc > 0) {
                    const double t = (std::sqrt(disc) - Bq) / (2 * A);
                    if (t > 0 && t < 1) {
                        edges[e] = EdgeInfo{static_cast<float>(t * std::sqrt(A)), 0.1f, outward, false};
                        cutOff = true;
                    }
                }
            } else {
                float w;
                if (static_cast<double>(d2) < static_cast<double>(r2) / 16) w = 1.0f;
                else if (d2 < r2 / 4) w = 0.7f;
                else if (d2 < 9 * r2 / 16) w = 0.3f;
                else w = 0.1f;
                TopoMeshVertex third = e.nextInFace().nextInFace().origin();
                if ((third.point() - c).lengthSquared() < r2) {
                    TopoMeshFace f = e.face();
                    faces.emplace(getFaceID(f), f);
                }
                edges[e] = EdgeInfo{-1.0f, w, outward, false};
            }
            const int id = getVertexID(end);
            if (!vertices.count(id)) {
                vertices[id] = end;
                if (!cutOff) {
                    stack.push_back(end);
                    ++V;
                }
            }
        }
    }
    if (!topologyCheck) return;
    for (auto& kv : edges) {
        if (kv.second.length >= 0) continue;
        ++H;
        const TopoMeshEdge e = kv.first;
        if (!e.twin().isNull()) continue;
        ++H;
        if (kv.second.visited) continue;
        TopoMeshEdge cur = e;
        for (int guard = 0; guard < (1 << 20); ++guard) {
            edges[cur].visited = true;
            TopoMeshEdge next = kxGeom::TopoMeshBoundaryIterator::following(cur);
            if (next.isNull() || next == e) {
                ++B;
                break;
            }
            if (!edges.count(next)) break;
            cur = next;
        }
    }
    const int F = static_cast<int>(faces.size());
    const int G2 = H / 2 - B - F - V + 2;
    if (static_cast<int>(G2 * 0.5 + 0.5) > 0) setVertexLocalHoleRadius(vertex, static_cast<float>(0.5 * std::sqrt(radiusSquared)));
}

void VertexCurvatureTensor::estimate(Normal& kminDirection, Normal& kmaxDirection, double& kmin, double& kmax)
{
    Vector N;
    double T[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    float sumW = 0;
    int m = 0;
    for (auto& kv : edges) {
        const TopoMeshEdge e = kv.first;
        if (e.twin().isNull() || !kv.second.outward) continue;
        if (e.origin() == vertex) {
            const Normal fn = getFaceNormal(e.face());
            N += Vector(fn.x, fn.y, fn.z);
        }
        const double l = kv.second.length > 0 ? kv.second.length : e.length();
        const double beta = getEdgeScalar(e);
        const double w = kv.second.weight;
        sumW += kv.second.weight;
        ++m;
        const Vector eh = Normal(e.vector());
        const double s = beta * l * w;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) T[i][j] += s * eh[i] * eh[j];
    }
    if (m == 0) return; // no scale: handled like a failed eigen-decomposition
    const double scale = static_cast<float>(m / sumW);
    double ap[6] = {T[0][0] * scale, T[0][1] * scale, T[1][1] * scale, T[0][2] * scale, T[1][2] * scale, T[2][2] * scale};
    double lambda[3], z[9];
    if (LAPACKE_dspevd(LAPACK_COL_MAJOR, 'V', 'U', 3, ap, lambda, z, 3) != 0) return;
    int order[3] = {0, 1, 2};
    auto swapIf = [&](int i, int j) {
        if (std::fabs(lambda[order[i]]) > std::fabs(lambda[order[j]])) std::swap(order[i], order[j]);
    };
    swapIf(0, 1);
    swapIf(1, 2);
    swapIf(0, 1);
    auto vec = [&](int k) { return Vector(z[3 * order[k]], z[3 * order[k] + 1], z[3 * order[k] + 2]); };
    const Vector va = vec(0), vb = vec(1), vc = vec(2);
    const double inv = 0.3183098861837907 / radiusSquared;
    kmin = lambda[order[1]] * inv;
    kmax = lambda[order[2]] * inv;
    Normal n(N);
    if (!n.valid) n = vertexNormal(vertex);
    kmaxDirection = Normal(vb);
    kminDirection = Normal(vc);
    if (!n.valid) n = Normal(va);
    const double c = Vector(n) * va;
    if (-0.707 < c && c < 0.707) {
        if (shrinkCount >= 3) return;
        radiusSquared /= 4;
        ++shrinkCount;
        vertices.clear();
        edges.clear();
        faces.clear();
        collect(true);
        estimate(kminDirection, kmaxDirection, kmin, kmax);
        --shrinkCount;
    }
    if (shrinkCount != 0) return;
    const bool maxValid = kmaxDirection.valid, minValid = kminDirection.valid;
    if (!n.valid && maxValid && minValid) n = Normal(cross(kmaxDirection, kminDirection));
    if (maxValid && !minValid) {
        kminDirection = Normal(cross(n, kmaxDirection));
        kmaxDirection = Normal(cross(kminDirection, n));
    } else if (maxValid && minValid) {
        if (static_cast<float>(std::fabs(kmaxDirection * n)) > static_cast<float>(std::fabs(kminDirection * n))) {
            kmaxDirection = Normal(cross(kminDirection, n));
            kminDirection = Normal(cross(n, kmaxDirection));
        } else {
            kminDirection = Normal(cross(n, kmaxDirection));
            kmaxDirection = Normal(cross(kminDirection, n));
        }
    } else if (!maxValid && minValid) {
        kmaxDirection = Normal(cross(kminDirection, n));
        kminDirection = Normal(cross(n, kmaxDirection));
    } else {
        kminDirection = Normal(perpendicular(n));
        kmaxDirection = Normal(cross(kminDirection, n));
    }
    if (!n.valid) throw RETOPO_ERROR()->logInfo(vertex, "Zero normal vector!");
    if (!kmaxDirection.valid) throw RETOPO_ERROR()->logInfo(vertex, "Zero kmax vector!");
    if (!kminDirection.valid) throw RETOPO_ERROR()->logInfo(vertex, "Zero kmin vector!");
}

namespace {
// Median roughness from which the surface counts as noisy; a smooth surface's is near 0.
const double kNoiseRoughness = 0.09;

// The umbrella's part along the fan's normal at every free vertex, with that normal and the
// mean spoke length (zero where the fan has no normal).
void umbrellaOffsets(const std::vector<Point>& p, const std::vector<std::vector<int>>& ring, const std::vector<char>& fixed,
                     std::vector<Vector>& normal, std::vector<double>& offset, std::vector<double>* spoke)
{
    const long nv = static_cast<long>(p.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < nv; ++i) {
        normal[i] = Vector(0, 0, 0);
        offset[i] = 0;
        if (fixed[i]) continue;
        const std::vector<int>& r = ring[i];
        const size_t m = r.size();
        Vector sum(0, 0, 0), n(0, 0, 0);
        double length = 0;
        for (size_t j = 0; j < m; ++j) {
            sum += p[r[j]] - p[i];
            length += (p[r[j]] - p[i]).length();
            n += cross(p[r[j]] - p[i], p[r[(j + 1) % m]] - p[i]);
        }
        if (!n.normalize()) continue;
        normal[i] = n;
        offset[i] = (sum * n) / m;
        if (spoke) (*spoke)[i] = length / m;
    }
}

// The vertex's offset less its neighbours' mean offset (taken about its own normal).
bool offsetExcess(long i, const std::vector<std::vector<int>>& ring, const std::vector<char>& fixed, const std::vector<Vector>& normal,
                  const std::vector<double>& offset, double& excess)
{
    if (fixed[i] || normal[i].lengthSquared() == 0) return false;
    double mean = 0;
    int count = 0;
    for (int j : ring[i]) {
        if (fixed[j] || normal[j].lengthSquared() == 0) continue;
        // A neighbour's normal may point the other way round its fan.
        mean += normal[j] * normal[i] >= 0 ? offset[j] : -offset[j];
        ++count;
    }
    if (count == 0) return false;
    excess = offset[i] - mean / count;
    return true;
}

// Median over the free vertices of the offset excess in spoke lengths: about 0 on smooth
// surfaces however they are meshed, a tenth and more where noise moves the vertices by that
// share of an edge.
double medianRoughness(const std::vector<Point>& p, const std::vector<std::vector<int>>& ring, const std::vector<char>& fixed)
{
    const long nv = static_cast<long>(p.size());
    std::vector<Vector> normal(nv);
    std::vector<double> offset(nv), spoke(nv, 0);
    umbrellaOffsets(p, ring, fixed, normal, offset, &spoke);
    std::vector<double> rough;
    for (long i = 0; i < nv; ++i) {
        double excess;
        if (offsetExcess(i, ring, fixed, normal, offset, excess) && spoke[i] > 0) rough.push_back(std::fabs(excess) / spoke[i]);
    }
    if (rough.empty()) return 0;
    std::nth_element(rough.begin(), rough.begin() + rough.size() / 2, rough.end());
    return rough[rough.size() / 2];
}

// The mesh's vertices in list order with their positions, one-rings (as indices) and whether they
// stay where they are: boundary vertices and the ends of feature edges.
struct VertexRings {
    std::vector<TopoMeshVertex> vertices;
    std::vector<Point> p;
    std::vector<std::vector<int>> ring;
    std::vector<char> fixed;
    kx::map<TopoMeshVertex, int> index;

    explicit VertexRings(kxGeom::TopoMesh* mesh)
    {
        for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) vertices.push_back(v);
        const long nv = static_cast<long>(vertices.size());
        p.resize(nv);
        ring.resize(nv);
        fixed.assign(nv, 0);
        for (long i = 0; i < nv; ++i) {
            p[i] = vertices[i].point();
            index[vertices[i]] = static_cast<int>(i);
        }
        for (long i = 0; i < nv; ++i) {
            TopoMeshVertex v = vertices[i];
            if (v.edge().isNull() || v.onBoundary()) {
                fixed[i] = 1;
                continue;
            }
            for (kxGeom::TopoMeshEdgeVertexIterator it(v); it.valid(); it.next()) {
                if (getEdgeFeatureMark(it.edge()) > 0) fixed[i] = 1;
                ring[i].push_back(index[it.edge().dest()]);
            }
            if (ring[i].empty()) fixed[i] = 1;
        }
    }
};

// Positions of the mesh's vertices in list order after fairing steps along the normals, or none
// when the surface is not rough; boundary vertices and the ends of feature edges stay.
std::vector<Point> smoothedPositions(kxGeom::TopoMesh* mesh, int iterations)
{
    if (iterations <= 0) return {};
    VertexRings rings(mesh);
    std::vector<Point>& p = rings.p;
    const std::vector<std::vector<int>>& ring = rings.ring;
    const std::vector<char>& fixed = rings.fixed;
    const long nv = static_cast<long>(p.size());
    if (medianRoughness(p, ring, fixed) < kNoiseRoughness) return {};
    // Each step moves a vertex along its fan's normal by the difference between its umbrella's
    // normal part and its neighbours' mean of it: noise goes, while on a surface whose umbrellas
    // agree (a sphere, a cylinder, a plane) nothing moves.
    std::vector<Point> q(nv);
    std::vector<Vector> normal(nv);
    std::vector<double> offset(nv);
    for (int k = 0; k < iterations; ++k) {
        umbrellaOffsets(p, ring, fixed, normal, offset, nullptr);
#pragma omp parallel for schedule(static)
        for (long i = 0; i < nv; ++i) {
            double excess;
            q[i] = p[i];
            if (offsetExcess(i, ring, fixed, normal, offset, excess)) q[i] += normal[i] * (0.25 * excess);
        }
        p.swap(q);
    }
    return p;
}

double meanEdgeLength(kxGeom::TopoMesh* mesh)
{
    double sum = 0;
    long count = 0;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next(), ++count) sum += e.length();
    return count ? sum / count : 0.0;
}

// The ring indices of the face's corners, in order (at most 64).
void faceCorners(TopoMeshFace f, const VertexRings& rings, std::vector<int>& corners)
{
    corners.clear();
    TopoMeshEdge e = f.edge();
    do {
        const auto it = rings.index.find(e.origin());
        if (it != rings.index.end()) corners.push_back(it->second);
        e = e.nextInFace();
    } while (e != f.edge() && corners.size() < 64);
}

// Each vertex's share of the area: a third of each face around it.
std::vector<double> vertexAreas(kxGeom::TopoMesh* mesh, const VertexRings& rings, const std::vector<Point>& p)
{
    std::vector<double> area(p.size(), 0.0);
    std::vector<int> corners;
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) {
        faceCorners(f, rings, corners);
        if (corners.size() < 3) continue;
        double a = 0;
        for (size_t k = 1; k + 1 < corners.size(); ++k) a += 0.5 * cross(p[corners[k]] - p[corners[0]], p[corners[k + 1]] - p[corners[0]]).length();
        for (int c : corners) area[c] += a / static_cast<double>(corners.size());
    }
    return area;
}

// The vertex moved along the normal of the plane fitted to the vertices within the radius
// (weighted by their area and a Gaussian of their distance) onto that plane; where fewer than
// four vertices are that near, or the fit fails, it stays.
Point projectOntoFittedPlane(long i, const std::vector<Point>& p, const std::vector<std::vector<int>>& ring,
                             const std::vector<double>& area, double radius, std::vector<int>& stamp, int mark,
                             std::vector<int>& stack)
{
    const Point c = p[i];
    const double r2 = radius * radius;
    double sum = 0;
    Vector centre(0, 0, 0);
    double M[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    int count = 0;
    stack.assign(1, static_cast<int>(i));
    stamp[i] = mark;
    while (!stack.empty()) {
        const int j = stack.back();
        stack.pop_back();
        const Vector d = p[j] - c;
        const double w = area[j] * std::exp(-2 * d.lengthSquared() / r2);
        sum += w;
        centre += d * w;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) M[a][b] += w * d[a] * d[b];
        ++count;
        for (int k : ring[j])
            if (stamp[k] != mark && (p[k] - c).lengthSquared() < r2) {
                stamp[k] = mark;
                stack.push_back(k);
            }
    }
    if (count < 4 || !(sum > 0)) return c;
    const Vector m = centre / sum;
    // The weighted covariance about the centroid, packed upper triangle.
    double ap[6] = {M[0][0] / sum - m[0] * m[0], M[0][1] / sum - m[0] * m[1], M[1][1] / sum - m[1] * m[1],
                    M[0][2] / sum - m[0] * m[2], M[1][2] / sum - m[1] * m[2], M[2][2] / sum - m[2] * m[2]};
    double lambda[3], z[9];
    if (LAPACKE_dspevd(LAPACK_COL_MAJOR, 'V', 'U', 3, ap, lambda, z, 3) != 0) return c;
    // A flat spread: the smallest eigenvalue well below the next, else no plane to speak of.
    if (!(lambda[0] < 0.5 * lambda[1])) return c;
    Vector n(z[0], z[1], z[2]);
    if (!n.normalize()) return c;
    return c + n * (m * n);
}
} // namespace

namespace {
// Faces of a smoothed surface that meet at more than 60 degrees (this cosine) are bent by the
// noise: the smoothed surfaces a layout is made on turn by a few degrees from face to face.
const double kBentCosine = 0.5;

Vector faceNormal(TopoMeshFace f, const VertexRings& rings, const std::vector<Point>& p, std::vector<int>& corners)
{
    faceCorners(f, rings, corners);
    Vector n(0, 0, 0);
    for (size_t k = 1; k + 1 < corners.size(); ++k) n += cross(p[corners[k]] - p[corners[0]], p[corners[k + 1]] - p[corners[0]]);
    return n;
}

// Marks the corners of the two faces of each edge whose faces meet below the cosine `limit`,
// counting only edges with an end in `where` (every edge when it is null); returns their number.
int markBentEdges(kxGeom::TopoMesh* mesh, const VertexRings& rings, const std::vector<Point>& p, double limit,
                  const std::vector<char>* where, std::vector<char>& marked)
{
    std::fill(marked.begin(), marked.end(), 0);
    std::vector<int> corners;
    int bent = 0;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
        const TopoMeshEdge t = e.twin();
        if (t.isNull() || !(e.origin() < e.dest())) continue;
        if (where && !(*where)[rings.index.at(e.origin())] && !(*where)[rings.index.at(e.dest())]) continue;
        const Vector a = faceNormal(e.face(), rings, p, corners), b = faceNormal(t.face(), rings, p, corners);
        if (a * b >= limit * a.length() * b.length()) continue;
        ++bent;
        for (TopoMeshFace f : {e.face(), t.face()}) {
            faceCorners(f, rings, corners);
            for (int c : corners) marked[c] = 1;
        }
    }
    return bent;
}

void growByRings(std::vector<char>& marked, const std::vector<std::vector<int>>& neighbours, int count)
{
    for (int k = 0; k < count; ++k) {
        std::vector<char> next = marked;
        for (size_t i = 0; i < marked.size(); ++i)
            if (marked[i])
                for (int j : neighbours[i]) next[j] = 1;
        marked.swap(next);
    }
}

// Where the noise is about an edge deep, the plane rounds leave faces folded onto or sharply bent
// against their neighbours: each vertex moves along its own fitted plane's normal, and one tilted
// by a few degrees slides past a neighbour a fraction of an edge away (the slivers of a fan at a
// pole). A direction field measured there turns at every such vertex, and the layout then ties
// tiny quads into a tangle. The corners of the faces at bent edges and their neighbours, within
// two rings of a fold of the input itself, move to their neighbours' mean and back onto their
// fitted plane until no edge there is bent, at most 40 times; a crease of a clean input folds
// nothing and stays as the rounds left it. Returns the number of bent edges left.
int unbendNoiseFolds(kxGeom::TopoMesh* mesh, const VertexRings& rings, const std::vector<std::vector<int>>& neighbours,
                     const std::vector<char>& stays, double radius, std::vector<Point>& p)
{
    const long nv = static_cast<long>(p.size());
    std::vector<char> noisy(nv, 0), marked(nv, 0);
    if (markBentEdges(mesh, rings, rings.p, 0.0, nullptr, noisy) == 0) return 0;
    growByRings(noisy, neighbours, 2);
    int bent = markBentEdges(mesh, rings, p, kBentCosine, &noisy, marked);
    if (bent > 0) RetopoLog::logInfo("%d edges of the smoothed surface bent by the noise\n", bent);
    std::vector<Point> q(nv);
    std::vector<int> stamp(nv, -1), stack;
    for (int pass = 0; pass < 40 && bent > 0; ++pass) {
        growByRings(marked, neighbours, 1);
        for (long i = 0; i < nv; ++i) marked[i] = marked[i] && noisy[i] && !stays[i];
        // The border keeps its place along the surface: a mean of one side's neighbours would pull it in.
        for (long i = 0; i < nv; ++i) {
            q[i] = p[i];
            if (!marked[i] || rings.fixed[i]) continue;
            Vector mean(0, 0, 0);
            for (int j : neighbours[i]) mean += p[j] - p[i];
            q[i] += mean / static_cast<double>(neighbours[i].size());
        }
        p.swap(q);
        const std::vector<double> area = vertexAreas(mesh, rings, p);
        std::fill(stamp.begin(), stamp.end(), -1);
        for (long i = 0; i < nv; ++i)
            q[i] = marked[i] ? projectOntoFittedPlane(i, p, neighbours, area, radius, stamp, static_cast<int>(i), stack) : p[i];
        p.swap(q);
        bent = markBentEdges(mesh, rings, p, kBentCosine, &noisy, marked);
    }
    return bent;
}
} // namespace

bool DenoiseWorkingMesh(kxGeom::TopoMesh* mesh, float reach, int rounds)
{
    if (!mesh || !(reach > 0) || rounds <= 0) return false;
    const double radius = reach * meanEdgeLength(mesh);
    if (!(radius > 0)) return false;
    VertexRings rings(mesh);
    const long nv = static_cast<long>(rings.p.size());
    if (nv == 0 || medianRoughness(rings.p, rings.ring, rings.fixed) < kNoiseRoughness) return false;
    // Every vertex's neighbours from the faces, the border's too: a scan's border is as noisy as
    // the rest. The ends of feature edges stay.
    std::vector<std::vector<int>> neighbours(nv);
    std::vector<char> stays(nv, 0);
    std::vector<int> corners;
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) {
        faceCorners(f, rings, corners);
        for (size_t k = 0; k < corners.size(); ++k) {
            neighbours[corners[k]].push_back(corners[(k + 1) % corners.size()]);
            neighbours[corners[(k + 1) % corners.size()]].push_back(corners[k]);
        }
    }
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next())
        if (getEdgeFeatureMark(e) > 0)
            for (TopoMeshVertex v : {e.origin(), e.dest()}) {
                const auto it = rings.index.find(v);
                if (it != rings.index.end()) stays[it->second] = 1;
            }
    for (long i = 0; i < nv; ++i) {
        std::vector<int>& n = neighbours[i];
        std::sort(n.begin(), n.end());
        n.erase(std::unique(n.begin(), n.end()), n.end());
        if (n.empty()) stays[i] = 1;
    }
    openblas_set_num_threads(1); // the fits are 3 by 3; the loop supplies the threads
    std::vector<Point> p = rings.p, q(nv);
    for (int round = 0; round < rounds; ++round) {
        const std::vector<double> area = vertexAreas(mesh, rings, p);
#pragma omp parallel
        {
            std::vector<int> stamp(nv, -1), stack;
#pragma omp for schedule(dynamic, 256)
            for (long i = 0; i < nv; ++i)
                q[i] = stays[i] ? p[i] : projectOntoFittedPlane(i, p, neighbours, area, radius, stamp, static_cast<int>(i), stack);
        }
        p.swap(q);
    }
    const int bent = unbendNoiseFolds(mesh, rings, neighbours, stays, radius, p);
    for (long i = 0; i < nv; ++i) mesh->setPoint(rings.vertices[i], p[i]);
    RetopoLog::logInfo("Rough surface smoothed over %f for the layout\n", radius);
    if (bent > 0) RetopoLog::logInfo("%d edges of the smoothed surface are left bent by the noise\n", bent);
    return true;
}

namespace {
// A vertex's share of the dihedral-angle tensor (half of each edge it ends) and of the area.
struct TensorShare {
    double t[6] = {0, 0, 0, 0, 0, 0}; // xx, xy, yy, xz, yz, zz
    double area = 0;
    Vector normal = Vector(0, 0, 0);
};

// The norm of the tensor's part in the plane of the normal.
double tangentNorm(const double t[6], const Vector& n)
{
    Vector a = perpendicular(n);
    Vector b = cross(n, a);
    if (!a.normalize() || !b.normalize()) return 0;
    auto apply = [t](const Vector& v) {
        return Vector(t[0] * v[0] + t[1] * v[1] + t[3] * v[2], t[1] * v[0] + t[2] * v[1] + t[4] * v[2], t[3] * v[0] + t[4] * v[1] + t[5] * v[2]);
    };
    const Vector ta = apply(a), tb = apply(b);
    const double aa = a * ta, ab = a * tb, bb = b * tb;
    return std::sqrt(aa * aa + 2 * ab * ab + bb * bb);
}
} // namespace

std::vector<std::vector<float>> CurvatureOverBalls(kxGeom::TopoMesh* mesh, const std::vector<double>& radii)
{
    std::vector<std::vector<float>> out(radii.size());
    if (!mesh || radii.empty()) return out;
    std::vector<TopoMeshVertex> vertices;
    kx::map<TopoMeshVertex, int> index;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        index[v] = static_cast<int>(vertices.size());
        vertices.push_back(v);
    }
    const long nv = static_cast<long>(vertices.size());
    std::vector<Point> p(nv);
    for (long i = 0; i < nv; ++i) p[i] = vertices[i].point();
    std::vector<TensorShare> share(nv);
    std::vector<std::vector<int>> neighbours(nv);
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) {
        TopoMeshEdge e = f.edge();
        const int a = index[e.origin()], b = index[e.dest()], c = index[e.nextInFace().dest()];
        const Vector n = cross(p[b] - p[a], p[c] - p[a]);
        const double third = n.length() / 6;
        for (int k : {a, b, c}) {
            share[k].area += third;
            share[k].normal += n;
        }
    }
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
        const int a = index[e.origin()], b = index[e.dest()];
        neighbours[a].push_back(b);
        if (e.twin().isNull() || a > b) continue;
        Vector n1 = cross(p[b] - p[a], p[index[e.nextInFace().dest()]] - p[a]);
        Vector n2 = cross(p[a] - p[b], p[index[e.twin().nextInFace().dest()]] - p[b]);
        if (!n1.normalize() || !n2.normalize()) continue;
        Vector d = p[b] - p[a];
        const double l = d.length();
        if (!d.normalize()) continue;
        const double beta = std::asin(kxLinear::clamp(cross(n1, n2) * d, -1.0, 1.0));
        const double s = 0.5 * beta * l; // half the edge to each end
        const double q[6] = {d[0] * d[0], d[0] * d[1], d[1] * d[1], d[0] * d[2], d[1] * d[2], d[2] * d[2]};
        for (int k : {a, b})
            for (int j = 0; j < 6; ++j) share[k].t[j] += s * q[j];
    }
    for (auto& r : neighbours) {
        std::sort(r.begin(), r.end());
        r.erase(std::unique(r.begin(), r.end()), r.end());
    }
    for (auto& o : out) o.assign(nv, 0.0f);
    std::vector<double> r2(radii.size());
    for (size_t k = 0; k < radii.size(); ++k) r2[k] = radii[k] * radii[k];
    const double reach = *std::max_element(r2.begin(), r2.end());
#pragma omp parallel
    {
        std::vector<int> stamp(nv, -1), stack;
        std::vector<std::array<double, 7>> sums(radii.size());
#pragma omp for schedule(dynamic, 256)
        for (long i = 0; i < nv; ++i) {
            for (auto& s : sums) s.fill(0);
            stack.assign(1, static_cast<int>(i));
            stamp[i] = static_cast<int>(i);
            while (!stack.empty()) {
                const int j = stack.back();
                stack.pop_back();
                const double d2 = (p[j] - p[i]).lengthSquared();
                for (size_t k = 0; k < radii.size(); ++k)
                    if (d2 <= r2[k]) {
                        for (int c = 0; c < 6; ++c) sums[k][c] += share[j].t[c];
                        sums[k][6] += share[j].area;
                    }
                for (int m : neighbours[j])
                    if (stamp[m] != static_cast<int>(i) && (p[m] - p[i]).lengthSquared() <= reach) {
                        stamp[m] = static_cast<int>(i);
                        stack.push_back(m);
                    }
            }
            Vector n = share[i].normal;
            if (!n.normalize()) continue;
            for (size_t k = 0; k < radii.size(); ++k) {
                if (!(sums[k][6] > 0)) continue;
                double t[6];
                for (int c = 0; c < 6; ++c) t[c] = sums[k][c] / sums[k][6];
                out[k][i] = static_cast<float>(tangentNorm(t, n));
            }
        }
    }
    return out;
}

std::vector<float> CurvatureAboveNoise(kxGeom::TopoMesh* mesh, double largestRadius, double drop)
{
    if (!mesh) return {};
    const double edge = meanEdgeLength(mesh);
    std::vector<double> radii;
    for (double r = edge; r <= largestRadius && radii.size() < 8; r *= 2) radii.push_back(r);
    std::vector<float> out;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) out.push_back(-1.0f);
    if (radii.size() < 2) return out;
    const std::vector<std::vector<float>> k = CurvatureOverBalls(mesh, radii);
    for (size_t i = 0; i < out.size(); ++i) {
        // From the largest ball down while the smaller one agrees (noise makes the curvature
        // grow fast as the ball shrinks, shape does not).
        size_t j = radii.size() - 1;
        while (j > 0 && drop * k[j - 1][i] <= k[j][i]) --j;
        if (j > 0) out[i] = k[j][i];
    }
    return out;
}

namespace {
// Smoothing steps that reach over about the radius on this mesh's edges.
int smoothingIterations(kxGeom::TopoMesh* mesh, float radius)
{
    const double edge = meanEdgeLength(mesh);
    if (!(edge > 0) || !(radius > 0)) return 0;
    const double ratio = radius / edge;
    return static_cast<int>(std::min(200.0, std::ceil(16 * ratio * ratio)));
}

// Moves the vertices to other positions for its lifetime.
class TemporaryPositions {
public:
    TemporaryPositions(kxGeom::TopoMesh* mesh, const std::vector<Point>& positions) : m_mesh(mesh)
    {
        size_t i = 0;
        for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull() && i < positions.size(); v = v.next(), ++i) {
            m_saved.push_back(v.point());
            mesh->setPoint(v, positions[i]);
        }
    }
    ~TemporaryPositions()
    {
        size_t i = 0;
        for (TopoMeshVertex v = m_mesh->firstVertex(); !v.isNull() && i < m_saved.size(); v = v.next(), ++i) m_mesh->setPoint(v, m_saved[i]);
    }

private:
    kxGeom::TopoMesh* m_mesh;
    std::vector<Point> m_saved;
};
} // namespace

bool MeshHasHandles(kxGeom::TopoMesh* mesh)
{
    if (!mesh) return false;
    kx::map<TopoMeshVertex, int> index;
    std::vector<int> parent;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next())
        if (!v.edge().isNull()) {
            index[v] = static_cast<int>(parent.size());
            parent.push_back(static_cast<int>(parent.size()));
        }
    auto root = [&parent](int i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    long halfEdges = 0, open = 0, faces = 0;
    std::vector<TopoMeshEdge> border;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
        ++halfEdges;
        const auto a = index.find(e.origin()), b = index.find(e.dest());
        if (a == index.end() || b == index.end()) return true; // not a mesh to reason about
        parent[root(a->second)] = root(b->second);
        if (e.twin().isNull()) border.push_back(e);
    }
    open = static_cast<long>(border.size());
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) ++faces;
    long components = 0;
    for (size_t i = 0; i < parent.size(); ++i) components += root(static_cast<int>(i)) == static_cast<int>(i);
    // The border's loops, each walked once.
    kx::map<TopoMeshEdge, char> walked;
    long loops = 0;
    for (TopoMeshEdge e : border) {
        if (walked.count(e)) continue;
        ++loops;
        TopoMeshEdge cur = e;
        for (long guard = 0; guard <= open; ++guard) {
            walked[cur] = 1;
            cur = kxGeom::TopoMeshBoundaryIterator::following(cur);
            if (cur.isNull() || cur == e) break;
            if (walked.count(cur)) return true; // a pinched border: no count to trust
        }
    }
    const long V = static_cast<long>(parent.size()), E = (halfEdges + open) / 2;
    // Each component's genus is (2 - chi - loops) / 2.
    return 2 * components - (V - E + faces) - loops != 0;
}

void CalculatePrincipalDirections(kxGeom::TopoMesh* mesh, float diagonal, Retopo::Parameters* params, bool restrictToMarked,
                                  bool curvaturesOnly, bool)
{
    if (!mesh || !params) return;
    // Noise on the surface gives every dihedral angle a random part as large as the curvature's
    // or larger: the tensors see the positions smoothed over about the ball's radius.
    const float r = diagonal * params->fReservedRatio;
    TemporaryPositions smoothed(mesh, smoothedPositions(mesh, smoothingIterations(mesh, r)));
    openblas_set_num_threads(1); // the tensors are 3 by 3; the loop below supplies the threads
    std::vector<TopoMeshFace> faces;
    std::vector<TopoMeshEdge> halfEdges;
    std::vector<TopoMeshVertex> vertices, work;
    int id = 0;
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) {
        setFaceID(f, id++);
        faces.push_back(f);
    }
    id = 0;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        setVertexID(v, id++);
        setVertexLocalHoleRadius(v, -1.0f);
        vertices.push_back(v);
        if (!restrictToMarked || getVertexMark(v)) work.push_back(v);
    }
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) halfEdges.push_back(e);

    const long nf = static_cast<long>(faces.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < nf; ++i) setFaceNormal(faces[i], triangleNormal(faces[i]));

    const long ne = static_cast<long>(halfEdges.size());
    std::vector<float> beta(ne, 0.0f);
#pragma omp parallel for schedule(static)
    for (long i = 0; i < ne; ++i) {
        const TopoMeshEdge e = halfEdges[i];
        if (e.twin().isNull()) continue;
        const Normal nf1 = getFaceNormal(e.face()), nt = getFaceNormal(e.twin().face());
        const Vector eh = Normal(e.vector());
        const double s = kxLinear::clamp(cross(nf1, nt) * eh, -1.0, 1.0);
        beta[i] = std::asin(static_cast<float>(s));
    }
    // Both halves of an edge carry the same value, so the writes need no order.
    for (long i = 0; i < ne; ++i)
        if (!halfEdges[i].twin().isNull()) setEdgeScalar(halfEdges[i], beta[i]);

    const long nv = static_cast<long>(vertices.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < nv; ++i) {
        TopoMeshVertex v = vertices[i];
        if (v.edge().isNull()) continue;
        kxGeom::TopoMeshEdgeVertexIterator it(v);
        it.resetFirstEdge();
        v.rec()->edge = it.edge().rec();
    }

    const long nw = static_cast<long>(work.size());
    std::vector<RetopoError*> errors(nw, nullptr);
#pragma omp parallel for schedule(dynamic, 1)
    for (long i = 0; i < nw; ++i) {
        TopoMeshVertex v = work[i];
        try {
            VertexCurvatureTensor tensor(v, r);
            Normal kminDir(Vector(0, 0, 0)), kmaxDir(Vector(0, 0, 0));
            double kmin = 0, kmax = 0;
            tensor.estimate(kminDir, kmaxDir, kmin, kmax);
            setVertexPrincipleCurvatures(v, static_cast<float>(kmax), static_cast<float>(kmin));
            if (!curvaturesOnly) setVertexPrincipleDirections(v, Vector(kmaxDir.x, kmaxDir.y, kmaxDir.z), Vector(kminDir.x, kminDir.y, kminDir.z));
        } catch (RetopoError* error) {
            errors[i] = error; // an error may not leave the parallel region
        } catch (...) {
            errors[i] = RETOPO_ERROR()->logInfo(v, "Curvature estimation failed!");
        }
    }
    // On a rough surface noise measures as curvature that only a small ball sees: where the
    // curvature falls fast with the ball up to twice the quads' size, the larger ball's is taken.
    // (A crease's falls so too: on a smooth surface it is shape.)
    if (params->bRoughSurface && params->fTargetFaceCount >= 1) {
        double area = 0;
        for (TopoMeshFace f : faces) area += triangleArea(f);
        const std::vector<float> above = CurvatureAboveNoise(mesh, 2 * std::sqrt(area / params->fTargetFaceCount), 0.6);
        for (TopoMeshVertex v : work) {
            const int i = getVertexID(v);
            if (i < 0 || i >= static_cast<int>(above.size()) || above[i] < 0) continue;
            float kmax, kmin;
            getVertexPrincipleCurvatures(v, &kmax, &kmin);
            const float norm = std::sqrt(kmax * kmax + kmin * kmin);
            if (norm > above[i]) setVertexPrincipleCurvatures(v, kmax * above[i] / norm, kmin * above[i] / norm);
        }
    }
    // A ball that seems to hold a handle on a surface that has none (noise folds a ball's cut)
    // would cap the quads' size there for nothing.
    if (!MeshHasHandles(mesh))
        for (TopoMeshVertex v : work) setVertexLocalHoleRadius(v, -1.0f);
    RetopoError* first = nullptr;
    for (RetopoError* e : errors) {
        if (!e) continue;
        if (!first) first = e;
        else if (e != &RetopoError::s_cancelled) delete e;
    }
    if (first) throw first;
}

double CalculateTheParobolicValue(TopoMeshVertex v, float size)
{
    float k1, k2;
    getVertexPrincipleCurvatures(v, &k1, &k2);
    const double ratio = std::fabs(k1) > 1e-5 ? (std::fabs(k1) - std::fabs(k2)) / std::fabs(k1) : 0.0;
    const double h = 0.2 / size;
    if (ratio < 0.8 || k1 + k2 < h) return 0;
    if (ratio > 0.001) {
        Vector Hn;
        double A = 0;
        computeMeanCurvature(v, Hn, A);
        if (Hn.length() / (4 * A) < h) return 0;
    }
    return ratio;
}
