#include "algorithm/uv/rgSurfaceSampler.h"

#include "algorithm/uv/rgMathUtil.h"
#include "algorithm/uv/rgMeshTextureSet.h"

#include <cmath>
#include <vector>

namespace rg {

void SurfaceSampler::setMesh(const boost::shared_ptr<const ITriangleMesh3>& m, const boost::shared_ptr<IUVSet>& uvs)
{
    mesh = m;
    uvSet = uvs;
}

short SurfaceSampler::GetHue(const Wm5::Vector3<double>& colour)
{
    const double r = colour.X() / 255.0, g = colour.Y() / 255.0, b = colour.Z() / 255.0;
    const double q = 1.732 * (b - g) / ((r - g) + (r - b));
    if (std::isnan(q)) return 0;
    int h = static_cast<int>(std::floor(std::atan(q) * 180.0 / 3.141592));
    if (h < 0) h += 360;
    return static_cast<short>(h);
}

void SurfaceSampler::calculateScale()
{
    scale = colorVariation = meanTriangleArea = totalArea = areaFraction = 0.0;
    if (!mesh) return;
    const std::uint64_t n = mesh->getNumTriangles();
    const std::uint64_t vertexCount = mesh->getNumVertices();
    if (n == 0) return;

    auto hueOf = [&](unsigned int v) { return GetHue(mesh->getVertex(v).color) / 180.0 * 3.14159; };
    auto uvOf = [&](unsigned int v) {
        return (uvSet && uvSet->hasUV(v)) ? uvSet->getUV(v) : Wm5::Vector2<double>();
    };

    double s1 = 0.0, c1 = 0.0;
    for (std::uint64_t t = 0; t < n; ++t) {
        const Triangle tri = mesh->getTriangle(static_cast<unsigned int>(t));
        for (int k = 0; k < 3; ++k) {
            if (tri.v[k] >= vertexCount) continue;
            const double h = hueOf(tri.v[k]);
            s1 += std::sin(h);
            c1 += std::cos(h);
        }
    }
    const double mu = std::atan2(s1, c1);

    double sumA3 = 0.0, sumAuv = 0.0, s2 = 0.0, c2 = 0.0;
    for (std::uint64_t t = 0; t < n; ++t) {
        const Triangle tri = mesh->getTriangle(static_cast<unsigned int>(t));
        if (tri.v[0] >= vertexCount || tri.v[1] >= vertexCount || tri.v[2] >= vertexCount) continue;
        const Wm5::Vector3<double> p0 = mesh->getPosition(tri.v[0]);
        const Wm5::Vector3<double> p1 = mesh->getPosition(tri.v[1]);
        const Wm5::Vector3<double> p2 = mesh->getPosition(tri.v[2]);
        const double a3 = 0.5 * Length((p1 - p0).Cross(p2 - p0));
        const Wm5::Vector2<double> uv0 = uvOf(tri.v[0]), uv1 = uvOf(tri.v[1]), uv2 = uvOf(tri.v[2]);
        const float ex = static_cast<float>(uv1.X()) - static_cast<float>(uv0.X());
        const float ey = static_cast<float>(uv1.Y()) - static_cast<float>(uv0.Y());
        const float fx = static_cast<float>(uv2.X()) - static_cast<float>(uv0.X());
        const float fy = static_cast<float>(uv2.Y()) - static_cast<float>(uv0.Y());
        const double auv = static_cast<double>(0.5f * std::fabs(ex * fy - ey * fx));
        sumA3 += a3;
        for (int k = 0; k < 3; ++k) {
            const double d = hueOf(tri.v[k]) - mu;
            s2 += std::sin(d * d);
            c2 += std::cos(d * d);
        }
        sumAuv += auv;
    }
    // The chart's area in its UVs for a unit of its area.
    const double ratio = sumA3 > 0.0 ? sumAuv / sumA3 : 0.0;

    const double f = (modelArea > 0.0) ? sumA3 / modelArea : 0.0;
    const double corners = 3.0 * static_cast<double>(n);
    areaFraction = std::isfinite(f) ? f : 0.0;
    const double s = std::sqrt(areaFraction / std::sqrt(ratio * areaFraction));
    scale = std::isfinite(s) ? s : 0.0;
    const double cv = (1.0 - std::sqrt((s2 / corners) * (s2 / corners) + (c2 / corners) * (c2 / corners))) * areaFraction;
    colorVariation = std::isfinite(cv) ? cv : 0.0;
    meanTriangleArea = sumA3 / static_cast<double>(n);
    totalArea = sumA3;
}

void SurfaceSampler::getTextureDetails(Texture& chart) const
{
    chart.scale = scale;
    chart.colorVariation = colorVariation;
    chart.meanTriangleArea = meanTriangleArea;
    chart.totalArea = totalArea;
    chart.areaFraction = areaFraction;
    const std::uint64_t count = mesh ? mesh->getNumVertices() : 0;
    chart.uvs.assign(count, Wm5::Vector2<double>());
    for (std::uint64_t i = 0; i < count; ++i) {
        const unsigned int id = static_cast<unsigned int>(i);
        if (uvSet && uvSet->hasUV(id)) chart.uvs[i] = uvSet->getUV(id);
    }
}

void SurfaceSampler::getMeshPosition(unsigned int triangle, const double b[3], Wm5::Vector3<double>& position,
                                     Wm5::Vector3<double>& normal) const
{
    const Triangle tri = mesh->getTriangle(triangle);
    const Wm5::Vector3<double> p0 = mesh->getPosition(tri.v[0]);
    const Wm5::Vector3<double> p1 = mesh->getPosition(tri.v[1]);
    const Wm5::Vector3<double> p2 = mesh->getPosition(tri.v[2]);
    position = p0 * b[0] + p1 * b[1] + p2 * b[2];
    normal = Normal(p0, p1, p2);
}

boost::shared_ptr<MeshSurface> SurfaceCompiler::updateFaceNormals(const boost::shared_ptr<MeshSurface>& surface)
{
    if (!surface || !surface->getMesh()) return surface;
    boost::shared_ptr<ITriangleMesh3> mesh = surface->getMesh();
    const std::uint64_t vertexCount = mesh->getNumVertices();
    std::vector<Wm5::Vector3<double>> sums(vertexCount);
    const std::uint64_t n = mesh->getNumTriangles();
    for (std::uint64_t t = 0; t < n; ++t) {
        const Triangle tri = mesh->getTriangle(static_cast<unsigned int>(t));
        if (tri.v[0] >= vertexCount || tri.v[1] >= vertexCount || tri.v[2] >= vertexCount) continue;
        double area = 0.0;
        const Wm5::Vector3<double> nrm =
            Normal(mesh->getPosition(tri.v[0]), mesh->getPosition(tri.v[1]), mesh->getPosition(tri.v[2]), &area);
        for (int k = 0; k < 3; ++k) sums[tri.v[k]] += nrm * area;
    }
    for (std::uint64_t i = 0; i < vertexCount; ++i) {
        const Wm5::Vector3<double>& v = sums[i];
        const double sq = v.SquaredLength();
        Wm5::Vector3<double> out;
        if (std::isinf(sq) || sq == 0.0) {
            out = Wm5::Vector3<double>::UNIT_X;
        } else {
            out = Normalize(v);
        }
        mesh->setNormal(static_cast<unsigned int>(i), out);
    }
    return surface;
}

} // namespace rg
