#pragma once
// The real-run tests' own photographer: pinhole cameras looking at a target, z up, photos cast
// ray by ray through a scene the test describes, value noise for textures, and how a mesh
// made of those photos is judged against the scene's true surface.

#include "tests/engines/TriangleRaster.h"

#include <Eigen/Dense>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <thread>
#include <unordered_map>
#include <vector>

namespace RayCaster {

using V3 = Eigen::Vector3d;

// Smooth value noise on an integer lattice, in [0, 1].
inline double Lattice(long long x, long long y, long long z)
{
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full
                      ^ static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<double>(h >> 11) / 9007199254740992.0;
}

inline double Noise(const V3& p)
{
    const V3 f0 = p.array().floor();
    V3 f = p - f0;
    f = f.array() * f.array() * (3 - 2 * f.array());
    const long long ix = static_cast<long long>(f0.x()), iy = static_cast<long long>(f0.y()), iz = static_cast<long long>(f0.z());
    double out = 0;
    for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 2; ++dy)
            for (int dz = 0; dz < 2; ++dz)
                out += (dx ? f.x() : 1 - f.x()) * (dy ? f.y() : 1 - f.y()) * (dz ? f.z() : 1 - f.z())
                       * Lattice(ix + dx, iy + dy, iz + dz);
    return out;
}

// What a ray meets first: at `t` along it, the numbered part of the scene (-1 nothing) and its
// normal there.
struct Hit
{
    double t = INFINITY;
    int part = -1;
    V3 normal = V3::Zero();
};

// Takes what a ray meets at t for the hit when it lies in front of the origin and nearer.
inline void Take(Hit& hit, double t, int part, const V3& normal)
{
    if (t > 1e-9 && t < hit.t) {
        hit.t = t;
        hit.part = part;
        hit.normal = normal;
    }
}

struct Camera
{
    V3 eye;
    Eigen::Matrix3d R; // rows: right, down, forward
    double focal;
    int width, height;
};

// From the target's side at the azimuth and elevation (radians), level, focal length 0.9 of the
// longer side.
inline Camera LookAt(const V3& target, double azimuth, double elevation, double distance, int width, int height)
{
    Camera camera;
    camera.eye = target + distance * V3(std::cos(azimuth) * std::cos(elevation), std::sin(azimuth) * std::cos(elevation),
                                        std::sin(elevation));
    const V3 forward = (target - camera.eye).normalized();
    const V3 right = forward.cross(V3::UnitZ()).normalized();
    camera.R.row(0) = right;
    camera.R.row(1) = forward.cross(right);
    camera.R.row(2) = forward;
    camera.focal = 0.9 * std::max(width, height);
    camera.width = width;
    camera.height = height;
    return camera;
}

// The photo the camera takes, 3 x 3 rays a pixel on four threads: shade(origin, direction,
// seen) gives a ray's colour in [0, 1] and sets `seen` where it meets what the test looks at;
// `seen` per pixel, as its centre ray found it.
template <typename Shade>
QImage Photograph(const Camera& camera, const Shade& shade, std::vector<char>* seen = nullptr)
{
    QImage image(camera.width, camera.height, QImage::Format_RGB888);
    if (seen)
        seen->assign(static_cast<std::size_t>(camera.width) * camera.height, 0);
    auto rows = [&](int first, int step) {
        for (int y = first; y < camera.height; y += step)
            for (int x = 0; x < camera.width; ++x) {
                V3 sum = V3::Zero();
                for (int sy = 0; sy < 3; ++sy)
                    for (int sx = 0; sx < 3; ++sx) {
                        const V3 ray(x + (sx + 0.5) / 3 - camera.width / 2.0, y + (sy + 0.5) / 3 - camera.height / 2.0,
                                     camera.focal);
                        bool object = false;
                        sum += shade(camera.eye, V3((camera.R.transpose() * ray).normalized()), object);
                        if (seen && sx == 1 && sy == 1)
                            (*seen)[static_cast<std::size_t>(y) * camera.width + x] = object;
                    }
                sum /= 9;
                for (int k = 0; k < 3; ++k)
                    image.scanLine(y)[x * 3 + k] = static_cast<uchar>(std::clamp(std::lround(255 * sum[k]), 0L, 255L));
            }
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back(rows, k, 4);
    for (std::thread& thread : threads)
        thread.join();
    return image;
}

// The photos of a walk, saved in a folder as "view_00.jpg", "view_01.jpg" …: their files, where
// each was taken (by file name) and their cameras.
struct Walk {
    explicit Walk(const QDir& folder) : folder(folder) {}
    // Takes the camera's photo and saves it as the walk's next; false when it cannot be saved.
    template <typename Shade>
    bool Take(const Camera& camera, const Shade& shade)
    {
        const QString path = folder.filePath(QStringLiteral("view_%1.jpg").arg(views.size(), 2, 10, QLatin1Char('0')));
        if (!Photograph(camera, shade).save(path, "JPG", 92))
            return false;
        views << path;
        truthOf[QFileInfo(path).fileName()] = camera.eye;
        cameras.push_back(camera);
        return true;
    }
    QDir folder;
    QStringList views;
    QMap<QString, V3> truthOf;
    std::vector<Camera> cameras;
};

// The point of triangle abc nearest p.
inline V3 NearestOnTriangle(const V3& p, const V3& a, const V3& b, const V3& c)
{
    const V3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const V3 bp = p - b;
    const double d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + d1 / (d1 - d3) * ab;
    const V3 cp = p - c;
    const double d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + d2 / (d2 - d6) * ac;
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return b + (d4 - d3) / ((d4 - d3) + (d5 - d6)) * (c - b);
    const double denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// The share of the points within reach of the mesh.
inline double ShareWithin(const std::vector<V3>& points, const std::vector<V3>& vertices,
                          const std::vector<std::array<int, 3>>& triangles, double reach)
{
    if (points.empty())
        return 0;
    // Triangles near the points, in cells of the reach's size.
    V3 low = points.front(), high = points.front();
    for (const V3& p : points) {
        low = low.cwiseMin(p);
        high = high.cwiseMax(p);
    }
    low -= V3::Constant(2 * reach);
    high += V3::Constant(2 * reach);
    auto cell = [&](const V3& p) { return Eigen::Vector3i(((p - low) / reach).array().floor().cast<int>()); };
    auto key = [](const Eigen::Vector3i& c) { return (static_cast<long long>(c.x()) * 4096 + c.y()) * 4096 + c.z(); };
    std::unordered_map<long long, std::vector<int>> cells;
    for (int f = 0; f < int(triangles.size()); ++f) {
        const V3 a = vertices[triangles[f][0]], b = vertices[triangles[f][1]], c = vertices[triangles[f][2]];
        const V3 lo = a.cwiseMin(b).cwiseMin(c).cwiseMax(low), hi = a.cwiseMax(b).cwiseMax(c).cwiseMin(high);
        if ((lo.array() > hi.array()).any())
            continue;
        const Eigen::Vector3i from = cell(lo), to = cell(hi);
        for (int x = from.x(); x <= to.x(); ++x)
            for (int y = from.y(); y <= to.y(); ++y)
                for (int z = from.z(); z <= to.z(); ++z)
                    cells[key({x, y, z})].push_back(f);
    }
    int within = 0;
    for (const V3& p : points) {
        const Eigen::Vector3i c = cell(p);
        bool near = false;
        for (int x = c.x() - 1; x <= c.x() + 1 && !near; ++x)
            for (int y = c.y() - 1; y <= c.y() + 1 && !near; ++y)
                for (int z = c.z() - 1; z <= c.z() + 1 && !near; ++z) {
                    const auto found = cells.find(key({x, y, z}));
                    if (found == cells.end())
                        continue;
                    for (int f : found->second) {
                        const auto& t = triangles[f];
                        if ((NearestOnTriangle(p, vertices[t[0]], vertices[t[1]], vertices[t[2]]) - p).norm() <= reach) {
                            near = true;
                            break;
                        }
                    }
                }
        within += near;
    }
    return double(within) / points.size();
}

// The texture's colour at uv, between its four nearest texels (as the viewer filters it).
inline V3 TexelBetween(const QImage& texture, const Eigen::Vector2d& uv)
{
    const double u = uv.x() * texture.width() - 0.5, v = (1 - uv.y()) * texture.height() - 0.5;
    const int x = int(std::floor(u)), y = int(std::floor(v));
    const double fx = u - x, fy = v - y;
    V3 sum = V3::Zero();
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const QRgb c = texture.pixel(std::clamp(x + dx, 0, texture.width() - 1), std::clamp(y + dy, 0, texture.height() - 1));
            sum += (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * V3(qRed(c), qGreen(c), qBlue(c));
        }
    return sum;
}

// The textured mesh as the camera sees it, black where there is none: raysPerSide x raysPerSide
// rays a pixel as Photograph takes them (the colour the mean of the rays that meet the mesh), the
// texture filtered between texels. `depthAlong`, when given, gets the mesh's depth along the
// camera's axis at each pixel's centre (infinite where there is none).
inline QImage RenderTextured(const std::vector<V3>& vertices, const std::vector<Eigen::Vector2d>& uvs,
                             const std::vector<std::array<int, 3>>& triangles, const QImage& texture, const Camera& camera,
                             std::vector<double>* depthAlong = nullptr, int raysPerSide = 3)
{
    const int n = std::max(1, raysPerSide), width = camera.width * n, height = camera.height * n;
    std::vector<double> depth(static_cast<std::size_t>(width) * height, INFINITY);
    std::vector<V3> colour(depth.size(), V3::Zero());
    for (const auto& f : triangles) {
        double px[3], py[3], z[3];
        bool front = true;
        for (int k = 0; k < 3; ++k) {
            const V3 c = camera.R * (vertices[f[k]] - camera.eye);
            front = front && c.z() > 1e-6;
            px[k] = n * camera.focal * c.x() / c.z() + width / 2.0;
            py[k] = n * camera.focal * c.y() / c.z() + height / 2.0;
            z[k] = c.z();
        }
        if (!front)
            continue;
        TriangleRaster::Draw(px, py, z, width, height, [&](int x, int y, double at, const double (&w)[3]) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            if (at >= depth[i])
                return;
            depth[i] = at;
            Eigen::Vector2d uv = Eigen::Vector2d::Zero();
            for (int k = 0; k < 3; ++k)
                uv += w[k] * uvs[f[k]];
            colour[i] = TexelBetween(texture, uv);
        });
    }
    QImage image(camera.width, camera.height, QImage::Format_RGB888);
    if (depthAlong)
        depthAlong->assign(static_cast<std::size_t>(camera.width) * camera.height, INFINITY);
    for (int y = 0; y < camera.height; ++y)
        for (int x = 0; x < camera.width; ++x) {
            V3 sum = V3::Zero();
            int met = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    const std::size_t i = static_cast<std::size_t>(y * n + sy) * width + x * n + sx;
                    if (std::isfinite(depth[i])) {
                        sum += colour[i];
                        ++met;
                    }
                }
            if (depthAlong)
                (*depthAlong)[static_cast<std::size_t>(y) * camera.width + x] =
                    depth[static_cast<std::size_t>(y * n + n / 2) * width + x * n + n / 2];
            if (met > 0)
                sum /= met;
            for (int k = 0; k < 3; ++k)
                image.scanLine(y)[x * 3 + k] = static_cast<uchar>(std::clamp(std::lround(sum[k]), 0L, 255L));
        }
    return image;
}

} // namespace RayCaster
