#pragma once
// How a mesh made of rendered photos is judged against a scene's true surface: the largest
// group of connected faces on one plane, the mesh's separate pieces, and an object on a floor
// (z = 0) judged by its true surface, its atlas and views the reconstruction did not use, and
// its reconstructions at Best and Draft judged against the goals.

#include "engines/SurfaceFromPoints.h"
#include "engines/SurfaceTopology.h"
#include "tests/engines/EngineRun.h"
#include "tests/engines/RayCaster.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QImage>
#include <QMap>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <numeric>
#include <set>
#include <vector>

namespace SceneMeasures {

using V3 = Eigen::Vector3d;

inline V3 FaceNormal(const std::vector<V3>& vertices, const std::array<int, 3>& t)
{
    return (vertices[t[1]] - vertices[t[0]]).cross(vertices[t[2]] - vertices[t[0]]);
}

// Each vertex's place number: vertices at one place (split by the unwrap's seams) share one.
inline std::vector<int> Places(const std::vector<V3>& vertices)
{
    std::map<std::array<double, 3>, int> joined;
    std::vector<int> place(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i)
        place[i] = joined.emplace(std::array<double, 3>{vertices[i].x(), vertices[i].y(), vertices[i].z()}, int(joined.size())).first->second;
    return place;
}

// Faces on one plane with the seed: connected over shared edges (vertices joined by their
// places), their normals within a degree of the seed's and their corners within `flat` of its
// plane. The largest such group's area, among the faces `member` marks.
inline double LargestCoplanar(const std::vector<V3>& vertices, const std::vector<std::array<int, 3>>& triangles,
                              const std::vector<char>& member, double flat)
{
    const std::vector<int> place = Places(vertices);
    std::map<std::pair<int, int>, std::vector<int>> byEdge;
    for (int f = 0; f < int(triangles.size()); ++f)
        if (member[f])
            for (int k = 0; k < 3; ++k) {
                const int a = place[triangles[f][k]], b = place[triangles[f][(k + 1) % 3]];
                byEdge[{std::min(a, b), std::max(a, b)}].push_back(f);
            }
    auto normal = [&](int f) { return FaceNormal(vertices, triangles[f]); };
    double largest = 0;
    std::vector<char> done(triangles.size(), 0);
    for (int seed = 0; seed < int(triangles.size()); ++seed) {
        if (!member[seed] || done[seed] || normal(seed).norm() < 1e-12)
            continue;
        const V3 n = normal(seed).normalized();
        const double offset = n.dot(vertices[triangles[seed][0]]);
        std::vector<int> group{seed};
        std::vector<char> in(triangles.size(), 0);
        in[seed] = 1;
        double area = 0;
        for (std::size_t next = 0; next < group.size(); ++next) {
            const int f = group[next];
            area += 0.5 * normal(f).norm();
            for (int k = 0; k < 3; ++k) {
                const int a = place[triangles[f][k]], b = place[triangles[f][(k + 1) % 3]];
                for (int g : byEdge[{std::min(a, b), std::max(a, b)}]) {
                    if (in[g] || normal(g).norm() < 1e-12 || std::abs(normal(g).normalized().dot(n)) < std::cos(M_PI / 180))
                        continue;
                    bool onPlane = true;
                    for (int v : triangles[g])
                        onPlane = onPlane && std::abs(n.dot(vertices[v]) - offset) <= flat;
                    if (onPlane) {
                        in[g] = 1;
                        group.push_back(g);
                    }
                }
            }
        }
        // A face in a group of more than one face seeds no group of its own.
        if (group.size() > 1)
            for (int f : group)
                done[f] = 1;
        largest = std::max(largest, area);
    }
    return largest;
}

// The mesh's pieces (faces joined over shared edges, vertices joined by their places): each
// piece's number per face.
inline std::vector<int> Pieces(const std::vector<V3>& vertices, const std::vector<std::array<int, 3>>& triangles, int& count)
{
    const std::vector<int> place = Places(vertices);
    std::vector<int> parent(triangles.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](int i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    std::map<std::pair<int, int>, int> firstOn;
    for (int f = 0; f < int(triangles.size()); ++f)
        for (int k = 0; k < 3; ++k) {
            const int a = place[triangles[f][k]], b = place[triangles[f][(k + 1) % 3]];
            const auto found = firstOn.emplace(std::make_pair(std::min(a, b), std::max(a, b)), f);
            if (!found.second)
                parent[root(f)] = root(found.first->second);
        }
    std::map<int, int> number;
    std::vector<int> piece(triangles.size());
    for (int f = 0; f < int(triangles.size()); ++f)
        piece[f] = number.emplace(root(f), int(number.size())).first->second;
    count = int(number.size());
    return piece;
}

// An object standing on the floor z = 0: the distance of a place to its true surface, whether a
// place lies on a curved part of it, its bounding box's diagonal and the area its samples cover;
// where known, whether a place lies inside it, and its genus.
struct Object
{
    std::function<double(const V3&)> distance;
    std::function<bool(const V3&)> onCurved;
    double diagonal;
    double area;
    std::function<bool(const V3&)> inside = {};
    int genus = -1;
};

struct Judged
{
    double within = 0;   // share of the object's area within 1 % of its diagonal of the mesh
    double offPiece = 0; // the largest separate piece off the true surface, as a share of the object's area
    double offArea = 0;  // all the mesh's area farther than 2 % of the diagonal off the true surface, as a share
    double coplanar = 0; // the largest planar patch on the object's curved parts, as a share of its area
    // The largest place of the mesh, of faces joined over their edges, more than 5 % of the
    // diagonal off the true surface where the photos show there is none: inside the object, or
    // where two cameras see past it. A share of the object's area.
    double contradicted = 0;
    // The largest place of the mesh, of faces joined over their edges, more than 5 % of the
    // diagonal off the true surface, inside or outside, wherever it lies: a share of the object's area.
    double farOff = 0;
    // The floor's area away from the object (farther than a tenth of its diagonal from it) off the
    // floor's plane by more than 2 % of the diagonal: a share of the object's area.
    double floorOff = 0;
    int pieces = 0;
    long genus = 0; // of the largest piece
};

// Of the faces `marked`, the area of the largest group joined over shared edges.
inline double LargestJoined(const std::vector<V3>& vertices, const std::vector<std::array<int, 3>>& triangles,
                            const std::vector<char>& marked)
{
    std::vector<std::array<int, 3>> some;
    for (std::size_t f = 0; f < triangles.size(); ++f)
        if (marked[f])
            some.push_back(triangles[f]);
    int count = 0;
    const std::vector<int> piece = Pieces(vertices, some, count);
    std::vector<double> area(count, 0);
    for (std::size_t f = 0; f < some.size(); ++f)
        area[piece[f]] += 0.5 * FaceNormal(vertices, some[f]).norm();
    return area.empty() ? 0 : *std::max_element(area.begin(), area.end());
}

// Whether at least two of the cameras see past the place: it lies in their picture and the ray
// towards it meets nothing before it (`reach` as in SeenByThreePhotos).
inline bool SeenPast(const V3& p, const std::vector<RayCaster::Camera>& cameras, const std::function<double(const V3&, const V3&)>& reach)
{
    int past = 0;
    for (const RayCaster::Camera& camera : cameras) {
        const V3 c = camera.R * (p - camera.eye);
        const double x = camera.focal * c.x() / c.z() + camera.width / 2.0, y = camera.focal * c.y() / c.z() + camera.height / 2.0;
        if (c.z() <= 0 || x < 0 || y < 0 || x >= camera.width || y >= camera.height)
            continue;
        past += reach(camera.eye, (p - camera.eye).normalized()) > (p - camera.eye).norm();
        if (past >= 2)
            return true;
    }
    return false;
}

// The pieces of the mesh (vertices, triangles) with their borders and genus.
template <typename Mesh>
std::vector<LocalEngines::PieceTopology> Topology(const Mesh& mesh)
{
    std::vector<std::array<double, 3>> places;
    for (const V3& v : mesh.vertices)
        places.push_back({v.x(), v.y(), v.z()});
    std::vector<std::array<std::size_t, 3>> faces;
    for (const auto& f : mesh.triangles)
        faces.push_back({std::size_t(f[0]), std::size_t(f[1]), std::size_t(f[2])});
    return LocalEngines::MeshTopology(places, faces);
}

// The mesh (vertices, triangles) against the object; `samples` spread by area over what is judged;
// the cameras of the photos and how far their rays reach (SeenByThreePhotos), where the places the
// photos show empty are judged.
template <typename Mesh>
Judged Judge(const Object& object, const Mesh& mesh, const std::vector<V3>& samples,
             const std::vector<RayCaster::Camera>& cameras = {}, const std::function<double(const V3&, const V3&)>& reach = {})
{
    Judged judged;
    judged.within = RayCaster::ShareWithin(samples, mesh.vertices, mesh.triangles, 0.01 * object.diagonal);
    auto off = [&](const V3& p) { return std::min(object.distance(p), std::abs(p.z())); };
    const std::vector<int> piece = Pieces(mesh.vertices, mesh.triangles, judged.pieces);
    std::vector<double> area(judged.pieces, 0), offArea(judged.pieces, 0);
    std::vector<char> curved(mesh.triangles.size(), 0);
    for (std::size_t f = 0; f < mesh.triangles.size(); ++f) {
        const auto& t = mesh.triangles[f];
        const V3 centre = (mesh.vertices[t[0]] + mesh.vertices[t[1]] + mesh.vertices[t[2]]) / 3;
        const double a = 0.5 * FaceNormal(mesh.vertices, t).norm();
        area[piece[f]] += a;
        if (off(centre) > 0.02 * object.diagonal) {
            offArea[piece[f]] += a;
            judged.offArea += a;
            if (object.distance(centre) > 0.1 * object.diagonal)
                judged.floorOff += a;
        }
        curved[f] = object.onCurved(centre);
    }
    judged.offArea /= object.area;
    judged.floorOff /= object.area;
    const int largest = int(std::max_element(area.begin(), area.end()) - area.begin());
    for (int p = 0; p < judged.pieces; ++p)
        if (p != largest && offArea[p] > 0.5 * area[p])
            judged.offPiece = std::max(judged.offPiece, area[p] / object.area);
    judged.coplanar = LargestCoplanar(mesh.vertices, mesh.triangles, curved, 1e-4 * object.diagonal) / object.area;
    std::vector<char> farOff(mesh.triangles.size(), 0), contradicted(mesh.triangles.size(), 0);
    for (std::size_t f = 0; f < mesh.triangles.size(); ++f) {
        const auto& t = mesh.triangles[f];
        const V3 centre = (mesh.vertices[t[0]] + mesh.vertices[t[1]] + mesh.vertices[t[2]]) / 3;
        farOff[f] = off(centre) > 0.05 * object.diagonal;
        contradicted[f] = farOff[f] && ((object.inside && object.inside(centre)) || (reach && SeenPast(centre, cameras, reach)));
    }
    judged.farOff = LargestJoined(mesh.vertices, mesh.triangles, farOff) / object.area;
    judged.contradicted = LargestJoined(mesh.vertices, mesh.triangles, contradicted) / object.area;
    std::size_t most = 0;
    for (const LocalEngines::PieceTopology& piece : Topology(mesh))
        if (piece.faces > most) {
            most = piece.faces;
            judged.genus = piece.genus;
        }
    return judged;
}

// The points a surface was made of, brought into the scene by `align`: how many lie on the
// object (within 2 % of its diagonal of its true surface, above the floor) and on the floor, and
// how densely: per unit of the object's area, and per unit of the floor's area they cover (squares
// of 5 % of the diagonal that hold any). Where the points one grid of the surface's spacing leaves
// of the fused points lie beside them (uniform.bin), also how much denser than the floor the object
// is among those.
struct KeptPoints
{
    bool read = false;
    std::size_t all = 0, object = 0, floor = 0;
    double objectDensity = 0, floorDensity = 0;
    double spacing = 0; // the surface's spacing, in the scene's lengths
    double uniformDenser = 0; // the same on one grid (0: none beside them)
};

inline double DenserOnObject(const KeptPoints& kept)
{
    return kept.objectDensity / std::max(kept.floorDensity, 1e-12);
}

inline void CountKeptPoints(const Object& object, const std::vector<LocalEngines::OrientedPoint>& points,
                            const Eigen::Matrix4d& align, KeptPoints& kept)
{
    const double near = 0.02 * object.diagonal, side = 0.05 * object.diagonal;
    std::set<std::pair<long long, long long>> covered;
    kept.all = kept.object = kept.floor = 0;
    for (const LocalEngines::OrientedPoint& point : points) {
        const V3 p = (align * Eigen::Vector4d(point.position[0], point.position[1], point.position[2], 1)).head<3>();
        ++kept.all;
        const bool onObject = object.distance(p) <= near;
        if (onObject && p.z() > near) {
            ++kept.object;
        } else if (!onObject && std::abs(p.z()) <= near) {
            ++kept.floor;
            covered.emplace(std::llround(std::floor(p.x() / side)), std::llround(std::floor(p.y() / side)));
        }
    }
    kept.objectDensity = kept.object / object.area;
    kept.floorDensity = covered.empty() ? 0 : kept.floor / (double(covered.size()) * side * side);
}

inline KeptPoints KeptPointsOf(const Object& object, const QString& path, const Eigen::Matrix4d& align)
{
    KeptPoints kept;
    std::vector<LocalEngines::OrientedPoint> points;
    double spacing = 0;
    bool flat = false;
    if (!LocalEngines::ReadSurfacePoints(path, points, spacing, flat))
        return kept;
    kept.read = true;
    kept.spacing = spacing * align.block<3, 1>(0, 0).norm();
    CountKeptPoints(object, points, align, kept);
    std::vector<LocalEngines::OrientedPoint> alike;
    if (LocalEngines::ReadSurfacePoints(QFileInfo(path).dir().filePath("uniform.bin"), alike, spacing, flat)) {
        KeptPoints uniform;
        CountKeptPoints(object, alike, align, uniform);
        kept.uniformDenser = DenserOnObject(uniform);
    }
    return kept;
}

inline void PrintKeptPoints(const char* name, const char* quality, const KeptPoints& kept)
{
    std::cout << "[ measured ] " << name << quality << ": " << kept.object << " of " << kept.all
              << " kept points on the object, " << kept.floor << " on the floor; " << kept.objectDensity
              << " a unit of area on the object, " << kept.floorDensity << " on the floor ("
              << kept.objectDensity / std::max(kept.floorDensity, 1e-12) << " times), spacing " << kept.spacing << "\n";
}

// Two pixels' span on what the photos see about where they look (`target`): the median over the
// cameras of the median depth of what their pixels meet no farther than 1.7 times the target's
// distance, over the focal length, twice. `reach` as in SeenByThreePhotos.
inline double TwoPixelsSpan(const std::vector<RayCaster::Camera>& cameras,
                            const std::function<double(const V3&, const V3&)>& reach, const V3& target)
{
    std::vector<double> spans;
    for (const RayCaster::Camera& camera : cameras) {
        const double farthest = 1.7 * (target - camera.eye).norm();
        std::vector<double> depths;
        for (int y = 2; y < camera.height; y += 5)
            for (int x = 2; x < camera.width; x += 5) {
                const V3 ray((x + 0.5 - camera.width / 2.0) / camera.focal, (y + 0.5 - camera.height / 2.0) / camera.focal, 1);
                const double depth = reach(camera.eye, (camera.R.transpose() * ray).normalized()) / ray.norm();
                if (std::isfinite(depth) && depth > 0 && depth <= farthest)
                    depths.push_back(depth);
            }
        if (depths.empty())
            continue;
        std::nth_element(depths.begin(), depths.begin() + depths.size() / 2, depths.end());
        spans.push_back(2 * depths[depths.size() / 2] / camera.focal);
    }
    if (spans.empty())
        return 0;
    std::nth_element(spans.begin(), spans.begin() + spans.size() / 2, spans.end());
    return spans[spans.size() / 2];
}

// Where the points of Best's surface are spaced more coarsely than two pixels' span (`span`),
// some had to go: those went from the floor first, so that against the floor the object is at
// least 1.2 times as dense as one grid over all the fused points would have left it.
inline void ExpectTheObjectKeptFirst(const KeptPoints& best, const KeptPoints& draft, double span)
{
    ASSERT_TRUE(best.read && draft.read);
    ASSERT_GT(span, 0);
    std::cout << "[ measured ] Best's spacing " << best.spacing / span << " times two pixels' span; the object "
              << DenserOnObject(best) << " times as dense as the floor at Best, " << best.uniformDenser
              << " on one grid of the same spacing, " << DenserOnObject(draft) << " at Draft\n";
    if (best.spacing > 1.12 * span && best.floor > best.object) {
        ASSERT_GT(best.uniformDenser, 0) << "no points of one grid beside Best's";
        EXPECT_GE(DenserOnObject(best), 1.2 * best.uniformDenser);
    }
}

// How the floor of the mesh as the engines wrote it lies: how far from level, in degrees, and
// whether all the cameras (calibrated centres, as the calibration gives them) stand above it.
struct FloorLevel
{
    double tilt = 90;
    bool camerasAbove = false;
};

// The floor of a mesh as written (`written`, in its own frame; `align` brings it into the scene):
// its faces farther than a quarter of the diagonal from the object within half a percent of the
// diagonal of the floor's height, and whether all the cameras (`centres`, in the written frame)
// stand above it. The floor's height is the median, by area, of the heights of those faces that
// lie within 2 % of the diagonal of the scene's floor (its border's allowance): the cameras the
// mesh is aligned by place the floor within the calibration's error of z = 0, which may pass half
// a percent, and a window about z = 0 alone would then hold only the faces that cross it.
inline FloorLevel FloorOf(const Object& object, const EngineRun::TexturedMesh& written, const Eigen::Matrix4d& align,
                          const QMap<QString, V3>& centres)
{
    std::vector<std::pair<double, double>> heights; // of the faces away from the object, by area
    std::vector<double> heightOf(written.triangles.size(), INFINITY);
    double near = 0;
    for (std::size_t f = 0; f < written.triangles.size(); ++f) {
        const auto& t = written.triangles[f];
        V3 aligned = V3::Zero();
        for (int v : t)
            aligned += (align * written.vertices[v].homogeneous()).head<3>() / 3;
        if (std::abs(aligned.z()) > 0.02 * object.diagonal || object.distance(aligned) < 0.25 * object.diagonal)
            continue;
        heightOf[f] = aligned.z();
        heights.emplace_back(aligned.z(), 0.5 * FaceNormal(written.vertices, t).norm());
        near += heights.back().second;
    }
    std::sort(heights.begin(), heights.end());
    double level = 0, below = 0;
    for (const auto& [z, a] : heights) {
        level = z;
        if ((below += a) >= 0.5 * near)
            break;
    }
    V3 normal = V3::Zero(), middle = V3::Zero();
    double area = 0;
    for (std::size_t f = 0; f < written.triangles.size(); ++f) {
        const auto& t = written.triangles[f];
        if (!(std::abs(heightOf[f] - level) <= 0.005 * object.diagonal))
            continue;
        const V3 n = FaceNormal(written.vertices, t);
        normal += normal.dot(n) < 0 ? V3(-n) : n;
        middle += 0.5 * n.norm() * (written.vertices[t[0]] + written.vertices[t[1]] + written.vertices[t[2]]) / 3;
        area += 0.5 * n.norm();
    }
    FloorLevel floor;
    if (!(area > 0) || centres.isEmpty())
        return floor;
    middle /= area;
    floor.tilt = std::acos(std::min(1.0, std::abs(normal.normalized().z()))) * 180 / M_PI;
    floor.camerasAbove = true;
    for (const V3& c : centres)
        floor.camerasAbove = floor.camerasAbove && c.z() > middle.z();
    return floor;
}

// The floor of the mesh the run wrote (temp/tex.obj), its cameras those of its calibration
// (FloorOf).
inline FloorLevel MeasureFloor(const Object& object, const QDir& run, const Eigen::Matrix4d& align)
{
    return FloorOf(object, EngineRun::ReadTexturedMesh(run.filePath("temp/tex.obj"), Eigen::Matrix4d::Identity()), align,
                   EngineRun::CalibratedCentres(run));
}

// The model stands as the scene stood: its floor within a degree of level, the cameras above it.
inline void ExpectFloorLevel(const FloorLevel& floor, const std::string& label)
{
    std::cout << "[ measured ] " << label << ": the floor as written " << floor.tilt << " degree(s) from level, the cameras "
              << (floor.camerasAbove ? "above" : "not all above") << " it\n";
    EXPECT_LE(floor.tilt, 1.0);
    EXPECT_TRUE(floor.camerasAbove);
}

// The share of the object's area (its faces within 2 % of its diagonal of its true surface, above
// the floor) whose faces the atlas (the mesh's uvs) gives less than a quarter of the texels their
// area would have at the atlas's mean.
template <typename Mesh>
double ObjectShareShortOfTexels(const Object& object, const Mesh& mesh)
{
    std::vector<double> area, texels;
    double allArea = 0, allTexels = 0;
    for (const auto& t : mesh.triangles) {
        area.push_back(0.5 * FaceNormal(mesh.vertices, t).norm());
        const Eigen::Vector2d u = mesh.uvs[t[1]] - mesh.uvs[t[0]], w = mesh.uvs[t[2]] - mesh.uvs[t[0]];
        texels.push_back(0.5 * std::abs(u.x() * w.y() - u.y() * w.x()));
        allArea += area.back();
        allTexels += texels.back();
    }
    double inObject = 0, isShort = 0;
    for (std::size_t f = 0; f < mesh.triangles.size(); ++f) {
        const auto& t = mesh.triangles[f];
        const V3 centre = (mesh.vertices[t[0]] + mesh.vertices[t[1]] + mesh.vertices[t[2]]) / 3;
        if (centre.z() < 0.02 * object.diagonal || object.distance(centre) > 0.02 * object.diagonal)
            continue;
        inObject += area[f];
        isShort += texels[f] < 0.25 * allTexels * area[f] / allArea ? area[f] : 0;
    }
    return inObject > 0 ? isShort / inObject : 1;
}

// A view the reconstruction did not use: the true photo, which of its pixels show the object.
struct HeldOut
{
    RayCaster::Camera camera;
    QImage photo;
    std::vector<char> object;
};

// The PSNR in dB of the textured mesh seen by the held-out view's true camera, rendered as the
// photo was taken, over the object's pixels; `pixels` gets their count, `covered` those the
// mesh covers.
template <typename Mesh>
double HeldOutPsnr(const HeldOut& held, const Mesh& mesh, const QImage& texture, int* pixels, int* covered)
{
    std::vector<double> depth;
    const QImage seen = RayCaster::RenderTextured(mesh.vertices, mesh.uvs, mesh.triangles, texture, held.camera, &depth)
                            .convertToFormat(QImage::Format_RGB888);
    double squared = 0;
    *pixels = *covered = 0;
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * seen.width() + x;
            if (!held.object[i])
                continue;
            ++*pixels;
            *covered += std::isfinite(depth[i]);
            for (int k = 0; k < 3; ++k)
                squared += std::pow(double(held.photo.constScanLine(y)[x * 3 + k]) - seen.constScanLine(y)[x * 3 + k], 2);
        }
    return 10 * std::log10(255.0 * 255.0 / (squared / (3.0 * std::max(1, *pixels))));
}

// The samples that three photos or more see (the views leave the rest to the surface's guess);
// `reach` is how far a ray from an eye along a unit direction goes before it meets the scene.
inline std::vector<V3> SeenByThreePhotos(const std::vector<V3>& samples, const std::vector<RayCaster::Camera>& cameras,
                                         const std::function<double(const V3&, const V3&)>& reach)
{
    std::vector<V3> seen;
    for (const V3& p : samples) {
        int photos = 0;
        for (const RayCaster::Camera& camera : cameras) {
            const V3 c = camera.R * (p - camera.eye);
            const double x = camera.focal * c.x() / c.z() + camera.width / 2.0, y = camera.focal * c.y() / c.z() + camera.height / 2.0;
            if (c.z() <= 0 || x < 0 || y < 0 || x >= camera.width || y >= camera.height)
                continue;
            photos += reach(camera.eye, (p - camera.eye).normalized()) >= (p - camera.eye).norm() - 1e-6;
        }
        if (photos >= 3)
            seen.push_back(p);
    }
    std::cout << "[ measured ] " << seen.size() << " of " << samples.size() << " samples seen by three photos or more\n";
    return seen;
}

// Best's share of the object within 1 % is no lower than Draft's on the same photos, to within the
// spread of Best's share between seeds of one scene. Where both come within a fraction of a point
// of the whole object, which is ahead changes from seed to seed: on the pebble, seeds 31 to 35, Best
// gave 99.65 to 99.93 % (standard deviation 0.11 points) and Draft 98.86 to 99.99 %, Best ahead by
// 0.32 points on average and behind on three seeds by 0.02, 0.10 and 0.34. Best's share moves as
// much when a few of its points change: keeping 10 of the pebble's 184,000 on a finer grid gave
// 99.92 % (99.82 without), and 30 to 633 of the rock's 136,000 gave 97.08 to 97.94 % (97.53).
// Where Best falls behind on the pebble (seed 31: 0.11 % of the area, 1.0 to 1.3 % of the diagonal
// inside) is the sunlit flank under the sun's highlight: it moves with the view, so the depths
// found there scatter over some 5 % of the diagonal with a tail inwards, and Best keeps more of
// them than Draft's coarser grid and fixed contradiction margin do. Best with Draft's margin ends
// that (99.98 %), but fails the statue's held-out view, the kettle's off place and the rock by
// 0.8 points. Judging by Draft's margin only the points their own view shows brighter than another
// view shows the surface before them (the highlight's mirrored image) ends it at seeds 31 to 33
// (99.81 to 99.998 %, at any threshold from 0.1 to 0.3 of the brightness range), but passes or fails
// the kettle's off place and genus, the cube and sphere's sphere and the curved scene's pinched
// vertex by the threshold. On a calibration with its lenses fitted to the points three photos
// see, the bowl fell behind too (seed 57: 96.82 against 96.93 %): the flat-region step took the
// surface closed over its unseen underside, where it curves down to the floor, onto the floor's
// and its inner floor's planes. With that left off the planes Best leads there on the bowl (57,
// 101), the rock (43, 202) and the pebble at 32 and 101, by 0.3 to 3.5 points; the pebble's sunlit
// flank still puts it behind at 31 (99.92 against 99.96 %) and 33 (99.81 against 99.998 %).
constexpr double kBestSeedSpread = 0.0011;

inline void ExpectBestNotBelowDraft(double best, double draft)
{
    EXPECT_GE(best, draft - kBestSeedSpread) << "Best against Draft";
}

// Reconstructs the calibrated run at Best and at Draft and judges each mesh, brought into the
// scene by `align`, against the goals: no separate piece off the true surface, no place of it far
// off where the photos show there is none (the cameras and their reach judge that) nor anywhere
// else, at Draft the floor flat to its border, the
// object's genus where known, the floor level with the cameras above it as the mesh is written,
// every part of the object with its texels, the held-out views covered; at Best also within 1 %
// of the diagonal, no planar patch on a curved part and the held-out views' PSNR; Best no worse
// than Draft (ExpectBestNotBelowDraft); and where Best could not keep all its points, the object kept its own first
// (ExpectTheObjectKeptFirst).
inline void ReconstructAndJudge(const QDir& run, const QString& bin, const Eigen::Matrix4d& align, const char* name,
                                const Object& object, const std::vector<V3>& seen, const std::vector<HeldOut>& held,
                                const std::vector<RayCaster::Camera>& cameras,
                                const std::function<double(const V3&, const V3&)>& reach, const V3& target)
{
    QByteArray output;
    QMap<int, Judged> of;
    QMap<int, KeptPoints> kept;
    for (int quality : {8, 7}) {
        SCOPED_TRACE(quality);
        const char* named = quality == 8 ? " Best" : " Draft";
        ASSERT_EQ(EngineRun::Reconstruct(run, quality, bin, &output), 0) << output.toStdString();
        if (qEnvironmentVariableIsSet("MW_SHOW_ENGINE"))
            std::cout << output.toStdString();
        const EngineRun::TexturedMesh mesh = EngineRun::ReadTexturedMesh(run.filePath("temp/tex.obj"), align);
        ASSERT_GT(mesh.triangles.size(), 1000u);
        for (const auto& f : mesh.triangles)
            for (int v : f)
                ASSERT_TRUE(v >= 0 && v < int(mesh.vertices.size()));
        const Judged judged = Judge(object, mesh, seen, cameras, reach);
        kept[quality] = KeptPointsOf(object, run.filePath("temp/kept.bin"), align);
        ASSERT_TRUE(kept[quality].read);
        PrintKeptPoints(name, named, kept[quality]);
        std::cout << "[ measured ] " << name << named << ": " << 100 * judged.within << " % of the object within 1 %, "
                  << judged.pieces << " piece(s), largest separate piece off the surface " << 100 * judged.offPiece
                  << " %, all area off by 2 % " << 100 * judged.offArea << " %, largest planar patch on a curved part "
                  << 100 * judged.coplanar << " %, largest place off by 5 % where the photos show none "
                  << 100 * judged.contradicted << " % of the object's area, largest place off by 5 % " << 100 * judged.farOff
                  << " %, the floor off its plane by 2 % " << 100 * judged.floorOff << " %, genus " << judged.genus << "\n";
        EXPECT_LE(judged.offPiece, 0.005);
        EXPECT_LE(judged.contradicted, 0.005);
        EXPECT_LE(judged.farOff, 0.005);
        if (quality == 7) {
            EXPECT_LE(judged.floorOff, 0.005) << "the floor's border curled off its plane";
        }
        if (object.genus >= 0) {
            EXPECT_EQ(judged.genus, object.genus);
        }
        ExpectFloorLevel(MeasureFloor(object, run, align), std::string(name) + named);

        // Every part of the object has its texels in the atlas, and seen from the held-out
        // views the textured surface matches the photos over the object.
        ASSERT_EQ(mesh.uvs.size(), mesh.vertices.size());
        const double shortOfTexels = ObjectShareShortOfTexels(object, mesh);
        std::cout << "[ measured ] " << name << named << ": " << 100 * shortOfTexels
                  << " % of the object's area short of texels in the atlas\n";
        EXPECT_LE(shortOfTexels, 0.01);
        const QImage texture(run.filePath("temp/tex_0.jpg"));
        ASSERT_FALSE(texture.isNull());
        for (std::size_t h = 0; h < held.size(); ++h) {
            SCOPED_TRACE(h);
            int pixels = 0, covered = 0;
            const double psnr = HeldOutPsnr(held[h], mesh, texture, &pixels, &covered);
            std::cout << "[ measured ] " << name << named << ", held-out view " << h << ": " << psnr << " dB over " << pixels
                      << " object pixels, " << covered << " covered\n";
            ASSERT_GT(pixels, 5000);
            EXPECT_GE(covered, 0.97 * pixels);
            if (quality == 8) {
                EXPECT_GE(psnr, 24.0);
            }
        }
        // Best alone flattens planar regions, and sweeps the photos at their full size.
        if (quality == 8) {
            EXPECT_GE(judged.within, 0.95);
            EXPECT_LE(judged.coplanar, 0.005);
        }
        of[quality] = judged;
    }
    ExpectBestNotBelowDraft(of[8].within, of[7].within);
    ExpectTheObjectKeptFirst(kept[8], kept[7], TwoPixelsSpan(cameras, reach, target));
}

// Calibrates the views through the real calibration (at least `leastPlaced` of them placed, the
// cameras then brought onto the true eyes `truthOf` names), finds the samples three photos see
// and judges the reconstructions at Best and Draft (ReconstructAndJudge).
inline void CalibrateAndJudge(const QDir& run, const QStringList& views, const QMap<QString, V3>& truthOf, int leastPlaced,
                              const std::vector<V3>& samples, const std::vector<RayCaster::Camera>& cameras,
                              const std::function<double(const V3&, const V3&)>& reach, const char* name, const Object& object,
                              const std::vector<HeldOut>& held, const V3& target)
{
    const QString bin = QStringLiteral(MW_BINARY_DIR "/bin");
    QByteArray output;
    ASSERT_EQ(EngineRun::Calibrate(run, views, bin, &output), 0) << output.toStdString();
    int placed = 0;
    const Eigen::Matrix4d align = EngineRun::AlignToTruth(run, truthOf, &placed);
    ASSERT_GE(placed, leastPlaced);

    const std::vector<V3> seen = SeenByThreePhotos(samples, cameras, reach);
    ASSERT_GT(seen.size(), samples.size() / 2);
    ReconstructAndJudge(run, bin, align, name, object, seen, held, cameras, reach, target);
}

} // namespace SceneMeasures
