#include "algorithm/uv/graphBasedSegmentation.h"

#include "platform/torvel/SurfaceOps.h"
#include "topology/ImageUtils.h"

#include <Eigen/Eigenvalues>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace Zenthor {
namespace Algorithm {

using Zenthor::Topology::ClrRGB;

int DisjointSetUniverse::find(int x)
{
    int root = x;
    while (m_elements[root].parent >= 0) root = m_elements[root].parent;
    while (m_elements[x].parent >= 0) {
        const int next = m_elements[x].parent;
        m_elements[x].parent = root;
        x = next;
    }
    return root;
}

int DisjointSetUniverse::findConst(int x) const
{
    while (m_elements[x].parent >= 0) x = m_elements[x].parent;
    return x;
}

COVvalues::COVvalues(double x, double y, double z, double w)
    : Sxx(w * x * x), Sxy(w * x * y), Sxz(w * x * z), Syy(w * y * y), Syz(w * y * z), Szz(w * z * z), mx(x), my(y),
      mz(z), weight(w)
{
}

COVvalues COVvalues::operator+(const COVvalues& o) const
{
    COVvalues r;
    r.Sxx = Sxx + o.Sxx;
    r.Sxy = Sxy + o.Sxy;
    r.Sxz = Sxz + o.Sxz;
    r.Syy = Syy + o.Syy;
    r.Syz = Syz + o.Syz;
    r.Szz = Szz + o.Szz;
    r.weight = weight + o.weight;
    if (r.weight > 0.0) {
        r.mx = (o.weight * o.mx + weight * mx) / r.weight;
        r.my = (o.weight * o.my + weight * my) / r.weight;
        r.mz = (o.weight * o.mz + weight * mz) / r.weight;
    } else {
        r.mx = 0.5 * (mx + o.mx);
        r.my = 0.5 * (my + o.my);
        r.mz = 0.5 * (mz + o.mz);
    }
    return r;
}

Eigen::Matrix3d COVvalues::ToEigenMatrix3DWithWeight() const
{
    Eigen::Matrix3d k = Eigen::Matrix3d::Zero();
    if (!(weight > 0.0)) return k;
    const double xx = Sxx / weight - mx * mx, xy = Sxy / weight - mx * my, xz = Sxz / weight - mx * mz;
    const double yy = Syy / weight - my * my, yz = Syz / weight - my * mz, zz = Szz / weight - mz * mz;
    k << xx, xy, xz, xy, yy, yz, xz, yz, zz;
    return k;
}

void DisjointSetUniverseTriangle::createSet(const qlx::VFTriangleMesh& mesh)
{
    const int n = static_cast<int>(mesh.GetMaxTriangleID());
    m_elements.assign(static_cast<size_t>(n), Element());
    m_setCount = n;
    m_positions.assign(static_cast<size_t>(n), COVvalues());
    m_normals.assign(static_cast<size_t>(n), COVvalues());
    tbb::parallel_for(tbb::blocked_range<int>(0, n), [&](const tbb::blocked_range<int>& range) {
        for (int t = range.begin(); t != range.end(); ++t) {
            if (!mesh.IsTriangle(static_cast<unsigned int>(t))) continue;
            const double area = qlx::GetTriangleArea(mesh, static_cast<unsigned int>(t));
            const Wm4::Vector3f c = qlx::GetTriangleCentroid(mesh, static_cast<unsigned int>(t));
            const Wm4::Vector3f nrm = qlx::GetTriangleNormal(mesh, static_cast<unsigned int>(t));
            m_positions[t] = COVvalues(c.X(), c.Y(), c.Z(), area);
            m_normals[t] = COVvalues(nrm.X(), nrm.Y(), nrm.Z(), area);
        }
    });
    m_singlePositions = m_positions;
    m_singleNormals = m_normals;
}

void DisjointSetUniverseTriangle::resetSet()
{
    std::fill(m_elements.begin(), m_elements.end(), Element());
    m_setCount = static_cast<int>(m_elements.size());
    m_positions = m_singlePositions;
    m_normals = m_singleNormals;
}

void DisjointSetUniverseTriangle::clearSet()
{
    std::vector<Element>().swap(m_elements);
    m_setCount = 0;
    COVArray().swap(m_positions);
    COVArray().swap(m_normals);
    COVArray().swap(m_singlePositions);
    COVArray().swap(m_singleNormals);
}

float GraphBasedSegmentation::planarityLimit(int level)
{
    const float t = level > 50 ? 1.0f : static_cast<float>(level) / 50.0f;
    return 0.01f - 0.0099998806f * t;
}

float GraphBasedSegmentation::spreadLimit(int level)
{
    const float t = level > 50 ? 1.0f : static_cast<float>(level) / 50.0f;
    return 0.5f - 0.49999988f * t;
}

bool DisjointSetUniverseTriangle::unionTriangles(int ra, int rb, const qlx::VFTriangleMesh& /*mesh*/, int level,
                                                 double* sigmaOut, double* spreadOut) const
{
    const float planarLimit = GraphBasedSegmentation::planarityLimit(level);
    const float spreadLimit = GraphBasedSegmentation::spreadLimit(level);

    const COVvalues positions = m_positions[ra] + m_positions[rb];
    // Closed-form eigenvalues of the 3 x 3 matrices: this test runs for every edge of every pass.
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver;
    solver.computeDirect(positions.ToEigenMatrix3DWithWeight(), Eigen::EigenvaluesOnly);
    const Eigen::Vector3d lambda = solver.eigenvalues();
    double sigma = 0.0;
    if (!(lambda(0) < 1e-6)) sigma = lambda(0) / (lambda(0) + lambda(1) + lambda(2));
    if (sigmaOut) *sigmaOut = sigma;
    if (!(sigma <= static_cast<double>(planarLimit))) return false;

    const COVvalues normals = m_normals[ra] + m_normals[rb];
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> normalSolver;
    normalSolver.computeDirect(normals.ToEigenMatrix3DWithWeight(), Eigen::EigenvaluesOnly);
    const double mu = normalSolver.eigenvalues()(2);
    if (spreadOut) *spreadOut = mu;
    return mu <= static_cast<double>(spreadLimit);
}

void DisjointSetUniverseTriangle::performUnionTriangles(int a, int b)
{
    const int ra = find(a), rb = find(b);
    if (ra == rb) return;
    int root;
    if (m_elements[ra].parent < m_elements[rb].parent) {
        m_elements[rb].parent = ra;
        m_elements[ra].size += m_elements[rb].size;
        root = ra;
    } else {
        if (m_elements[ra].parent == m_elements[rb].parent) --m_elements[rb].parent;
        m_elements[ra].parent = rb;
        m_elements[rb].size += m_elements[ra].size;
        root = rb;
    }
    --m_setCount;
    const COVvalues positions = m_positions[ra] + m_positions[rb];
    const COVvalues normals = m_normals[ra] + m_normals[rb];
    m_positions[root] = positions;
    m_normals[root] = normals;
}

GraphBasedSegmentation::GraphBasedSegmentation(bool flag, int level) : m_level(level), m_flag(flag) {}

GraphBasedSegmentation::~GraphBasedSegmentation() { clear(); }

void GraphBasedSegmentation::clear()
{
    m_mesh = nullptr;
    m_universe.clearSet();
    m_edges.clear();
    std::vector<Edge>().swap(m_sortedEdges);
    m_surface.reset();
}

void GraphBasedSegmentation::segment(boost::shared_ptr<qlx::GSurface> surface, int maxSize)
{
    clear();
    if (!surface || !surface->GetMesh()) return;
    m_surface = surface;
    m_mesh = surface->GetMesh();
    if (!qlx::IsValid(*m_mesh)) {
        m_mesh = nullptr;
        return;
    }
    buildGraph();
    int sets = 0;
    segmentGraph(*m_mesh, sets, maxSize);
}

float GraphBasedSegmentation::calculateAreaDiff(int a, int b) const
{
    const float areaA = qlx::GetTriangleArea(*m_mesh, static_cast<unsigned int>(a));
    const float areaB = qlx::GetTriangleArea(*m_mesh, static_cast<unsigned int>(b));
    const float hi = std::max(areaA, areaB);
    // Two triangles without area are alike.
    if (!(hi > 0.0f)) return 0.0f;
    return 1.0f - std::min(areaA, areaB) / hi;
}

float GraphBasedSegmentation::calculateEdgeLengthDiff(int a, int b) const
{
    auto perimeter = [&](int t) {
        Wm4::Vector3f p[3];
        m_mesh->GetTriangle(static_cast<unsigned int>(t), p, nullptr);
        return (p[1] - p[0]).Length() + (p[2] - p[1]).Length() + (p[0] - p[2]).Length();
    };
    const float pa = perimeter(a), pb = perimeter(b);
    const float hi = std::max(pa, pb);
    if (!(hi > 0.0f)) return 0.0f;
    return 1.0f - std::min(pa, pb) / hi;
}

float GraphBasedSegmentation::edgeWeight(int a, int b) const
{
    const Wm4::Vector3f na = qlx::GetTriangleNormal(*m_mesh, static_cast<unsigned int>(a));
    const Wm4::Vector3f nb = qlx::GetTriangleNormal(*m_mesh, static_cast<unsigned int>(b));
    const float w = 8.0f * 0.5f * (1.0f - na.Dot(nb)) + 50.0f * calculateAreaDiff(a, b);
    return std::isfinite(w) ? w : 58.0f;
}

void GraphBasedSegmentation::addEdge(int a, int b)
{
    Edge e;
    e.a = a;
    e.b = b;
    e.w = edgeWeight(a, b);
    m_edges.push_back(e);
}

void GraphBasedSegmentation::buildGraph()
{
    if (!m_mesh || !qlx::IsValid(*m_mesh)) return;
    m_edges.reserve(3 * static_cast<size_t>(m_mesh->GetTriangleCount()));
    const int n = static_cast<int>(m_mesh->GetMaxTriangleID());
    tbb::parallel_for(tbb::blocked_range<int>(0, n), [&](const tbb::blocked_range<int>& range) {
        for (int t = range.begin(); t != range.end(); ++t) {
            if (!m_mesh->IsTriangle(static_cast<unsigned int>(t))) continue;
            unsigned int neighbours[3];
            m_mesh->FindNeighbours(static_cast<unsigned int>(t), neighbours);
            for (unsigned int nb : neighbours) {
                if (nb != qlx::IMesh::InvalidID && m_mesh->IsTriangle(nb)) addEdge(t, static_cast<int>(nb));
            }
        }
    });
}

void GraphBasedSegmentation::segmentGraph(const qlx::VFTriangleMesh& mesh, int& setCount, int maxSize)
{
    tbb::parallel_sort(m_edges.begin(), m_edges.end(), [](const Edge& x, const Edge& y) { return x.w < y.w; });
    m_sortedEdges.assign(m_edges.begin(), m_edges.end());
    m_edges.clear();
    m_universe.createSet(mesh);
    mergeSorted(mesh, maxSize);
    setCount = m_universe.setCount();
}

void GraphBasedSegmentation::resegment(int maxSize, int level)
{
    if (!m_mesh) return;
    m_level = level;
    m_universe.resetSet();
    mergeSorted(*m_mesh, maxSize);
}

void GraphBasedSegmentation::mergeSorted(const qlx::VFTriangleMesh& mesh, int maxSize)
{
    m_maxAcceptedSigma = 0.0;
    m_maxAcceptedSpread = 0.0;
    m_largest = m_universe.setCount() > 0 ? 1 : 0;
    for (const Edge& e : m_sortedEdges) {
        const int ra = m_universe.find(e.a), rb = m_universe.find(e.b);
        if (ra == rb) continue;
        if (static_cast<long long>(m_universe.size(ra)) + m_universe.size(rb) > maxSize) continue;
        double sigma = 0.0, spread = 0.0;
        if (!m_universe.unionTriangles(ra, rb, mesh, m_level, &sigma, &spread)) continue;
        m_maxAcceptedSigma = std::max(m_maxAcceptedSigma, sigma);
        m_maxAcceptedSpread = std::max(m_maxAcceptedSpread, spread);
        m_largest = std::max(m_largest, m_universe.size(ra) + m_universe.size(rb));
        m_universe.performUnionTriangles(ra, rb);
    }
}

bool GraphBasedSegmentation::sameDecisionsAtLevel(int level) const
{
    return level >= m_level && m_maxAcceptedSigma <= static_cast<double>(planarityLimit(level)) &&
           m_maxAcceptedSpread <= static_cast<double>(spreadLimit(level));
}

std::vector<std::vector<unsigned int>> GraphBasedSegmentation::GetSegments() const
{
    std::vector<std::vector<unsigned int>> result;
    if (!m_mesh) return result;
    std::vector<unsigned int> ids;
    qlx::GetTriangleIDList(*m_mesh, ids);
    // Roots are found in parallel without touching the forest; segments are then numbered in
    // the order of their first triangle.
    std::vector<int> roots(ids.size(), -1);
    const unsigned int maxId = m_mesh->GetMaxTriangleID();
    tbb::parallel_for(tbb::blocked_range<size_t>(0, ids.size()), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t i = range.begin(); i != range.end(); ++i) {
            const unsigned int t = ids[i];
            if (t < maxId && m_mesh->IsTriangle(t)) roots[i] = m_universe.findConst(static_cast<int>(t));
        }
    });
    std::vector<int> segmentOfRoot(maxId, -1);
    for (size_t i = 0; i < ids.size(); ++i) {
        const int root = roots[i];
        if (root < 0) continue;
        int& index = segmentOfRoot[static_cast<size_t>(root)];
        if (index < 0) {
            index = static_cast<int>(result.size());
            result.emplace_back();
        }
        result[static_cast<size_t>(index)].push_back(ids[i]);
    }
    return result;
}

bool SurfaceTriangleColor(qlx::GSurface& surface, unsigned int triangle, ClrRGB& colour, bool blend)
{
    qlx::VFTriangleMesh* uv = surface.UVLayer(0, false);
    if (!uv || !uv->IsTriangle(triangle)) return false;
    qlx::MaterialSet* materials = surface.GetMaterials(false);
    if (!materials) return false;
    const boost::shared_ptr<qlx::Material> material = materials->FindMaterial(uv->GetGroupT(triangle));
    if (!material || material->GetTextureName().empty() || !material->GetTexture()) return false;
    qlx::Image* image = material->GetTexture().get();
    if (image->GetChannels() < 3 || image->GetWidth() <= 0 || image->GetHeight() <= 0) return false;

    // Texel of a UV; coordinates outside [0, 1) are clamped into the image.
    auto texel = [&](const Wm4::Vector3f& p, int& x, int& y) {
        const float u = std::isfinite(p.X()) ? p.X() : 0.0f;
        const float v = std::isfinite(p.Y()) ? p.Y() : 0.0f;
        const float fx = std::min(std::max(u, 0.0f), 1.0f) * static_cast<float>(image->GetWidth());
        const float fy = std::min(std::max(v, 0.0f), 1.0f) * static_cast<float>(image->GetHeight());
        x = std::min(static_cast<int>(fx), image->GetWidth() - 1);
        y = std::min(static_cast<int>(fy), image->GetHeight() - 1);
    };
    Wm4::Vector3f corners[3];
    uv->GetTriangle(triangle, corners, nullptr);
    if (!blend) {
        int x, y;
        texel(corners[0], x, y);
        colour = Zenthor::Topology::ImageUtils::getPixel(image, x, y);
        return true;
    }
    int xs[3], ys[3];
    for (int k = 0; k < 3; ++k) texel(corners[k], xs[k], ys[k]);
    const int cx = (xs[0] + xs[1] + xs[2]) / 3, cy = (ys[0] + ys[1] + ys[2]) / 3;
    colour = ClrRGB(0, 0, 0);
    colour += Zenthor::Topology::ImageUtils::getPixel(image, cx, cy) * 2.0f / 5.0f;
    for (int k = 0; k < 3; ++k)
        colour += Zenthor::Topology::ImageUtils::getPixel(image, (xs[k] + cx) / 2, (ys[k] + cy) / 2) * 1.0f / 5.0f;
    return true;
}

bool GraphBasedSegmentation::GetTriangleColor(int triangle, ClrRGB& colour) const
{
    if (!m_surface || triangle < 0) return false;
    return SurfaceTriangleColor(*m_surface, static_cast<unsigned int>(triangle), colour, true);
}

} // namespace Algorithm
} // namespace Zenthor
