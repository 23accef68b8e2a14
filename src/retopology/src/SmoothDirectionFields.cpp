#include "retopology/include/SmoothDirectionFields.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "retopology/include/FramePermutationType.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/Progress.h"
#include "retopology/include/Solver.h"
#include "retopology/include/UtilGeometry.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxGeom::TopoMesh;
using kxLinear::Normal;
using kxLinear::Point;
using kxLinear::Vector;
using kxLinear::Vector2;
using kxLinear::cross;

namespace {
const double kTwoPi = 6.283185307179586;

Vector tangentUnitOrZero(const Vector& v, const Normal& n)
{
    const Vector p = v - Vector(n) * (v * n);
    const double l = p.length();
    return l > 0 ? p / l : Vector();
}
} // namespace

void calPDForFeatureVertex(TopoMeshVertex v, kx::vector<Vector>& vectors, Vector& first, Vector& second)
{
    const Normal n = vertexNormal(v);
    auto fallback = [&]() {
        first = Vector(1, 0, 0);
        second = Vector(0, 1, 0);
    };
    if (!n.valid || vectors.empty()) return fallback();
    const Vector p0 = tangentUnitOrZero(vectors[0].normalized(), n);
    if (p0.length() == 0) return fallback();
    if (vectors.size() == 1) {
        first = p0;
        second = cross(n, p0);
        return;
    }
    const double theta0 = complexAngle(projectToVertexBasis(p0, n));
    std::vector<float> offsets{0.0f};
    std::vector<Vector> projected;
    for (int b = 1; b < vectors.size(); ++b) {
        const Vector pb = tangentUnitOrZero(vectors[b].normalized(), n);
        if (pb.length() == 0) return fallback();
        projected.push_back(pb);
        const double E = complexAngle(projectToVertexBasis(pb, n)) + kTwoPi - theta0;
        const int k = static_cast<int>(E / (M_PI / 2) + 0.5);
        offsets.push_back(static_cast<float>(E - k * M_PI / 2));
    }
    std::sort(offsets.begin(), offsets.end());
    const int m = static_cast<int>(offsets.size());
    int g = 0;
    double largest = -1;
    for (int i = 0; i < m; ++i) {
        const double gapI = i + 1 < m ? offsets[i + 1] - offsets[i] : M_PI / 2 + offsets[0] - offsets[m - 1];
        if (gapI > largest) {
            largest = gapI;
            g = i;
        }
    }
    const double f = offsets[g] + largest / 2 + M_PI / 4;
    double e = 0;
    for (float a : offsets) {
        const double x = a - f;
        e += x < -M_PI / 4 ? x + M_PI / 2 : x;
    }
    double H = f + e / m;
    if (H > M_PI / 4) H -= M_PI / 2;
    const Vector D = Normal(vertexBasisTo3d(Vector2(std::cos(theta0 + H), std::sin(theta0 + H)), n));
    const Vector C = cross(n, D);
    const Vector candidates[4] = {D, C, -D, -C};
    int votes[4] = {0, 0, 0, 0};
    for (const Vector& pb : projected) {
        int best = 0;
        float bestDot = std::max(0.0f, static_cast<float>(pb * D));
        for (int c = 1; c < 4; ++c) {
            const float d = static_cast<float>(pb * candidates[c]);
            if (d > bestDot) {
                bestDot = d;
                best = c;
            }
        }
        ++votes[best];
    }
    int chosen = 0;
    for (int c = 1; c < 4; ++c)
        if (votes[c] > votes[chosen]) chosen = c;
    first = candidates[chosen];
    second = cross(n, first);
}

DirectionFieldSmoother::DirectionFieldSmoother(TopoMesh* mesh, const kx::vector<Vector>& directions,
                                               const kx::vector<float>& weights, kx::vector<float>& sizes, bool keepFeatureFrames)
    : m_mesh(mesh), m_keepFeatureFrames(keepFeatureFrames), m_directionConstraints(directions), m_constraintWeights(weights),
      m_sizeConstraints(sizes)
{
    if (!mesh) throw RETOPO_ERROR()->logInfo("Invalid mesh pointer!");
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        Normal n = vertexNormal(v);
        if (!n.valid) {
            Vector a, b;
            getVertexPrincipleDirections(v, a, b);
            n = Normal(cross(a, b));
        }
        m_normals.push_back(n);
        setVertexMark(v, false);
    }
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next())
        if (e.twin().isNull() || getEdgeFeatureMark(e) >= 2) {
            setVertexMark(e.origin(), true);
            setVertexMark(e.dest(), true);
        }
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next())
        m_variableIndex[v] = getVertexMark(v) ? -1 : m_freeVertexCount++;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
        if (e.twin().isNull() || !(e.twin().face() < e.face())) continue;
        if (m_variableIndex[e.origin()] < 0 && m_variableIndex[e.dest()] < 0) continue;
        m_countedEdges.push_back(e);
        ++m_edgeRowCount;
    }
}

double DirectionFieldSmoother::fittingAngle(TopoMeshVertex v) const
{
    Vector kmax, kmin;
    getVertexPrincipleDirections(v, kmax, kmin);
    Vector2 u = projectToVertexBasis(kmax, m_normals[getVertexID(v)]);
    if (u.length() < 1e-10) u = Vector2(1, 0);
    else u.normalize();
    return complexAngle(complexPow(u, m_symmetry));
}

void DirectionFieldSmoother::addRow(const int* columns, const double* values, int count, double rhs, double weight)
{
    for (int k = 0; k < count; ++k) {
        m_columns.push_back(columns[k]);
        m_values.push_back(values[k]);
    }
    m_rowStarts.push_back(m_rowStarts.back() + count);
    m_rightHandSides.push_back(rhs);
    m_rowWeights.push_back(weight);
}

void DirectionFieldSmoother::setupFittingConstraints(TopoMeshVertex& v, double weight)
{
    const int i = m_variableIndex[v];
    if (i < 0) return;
    const double phi = fittingAngle(v);
    const double one = 1;
    const int c0 = 2 * i, c1 = 2 * i + 1;
    addRow(&c0, &one, 1, std::cos(phi), weight);
    addRow(&c1, &one, 1, std::sin(phi), weight);
}

void DirectionFieldSmoother::setupSmoothingConstraints(TopoMeshEdge& e, double weight)
{
    TopoMeshVertex a = e.origin(), b = e.dest();
    const int ia = m_variableIndex[a], ib = m_variableIndex[b];
    if (ia < 0 && ib < 0) return;
    const Vector ab = b.point() - a.point();
    const double alphaA = complexAngle(projectToVertexBasis(ab, m_normals[getVertexID(a)]));
    const double alphaB = complexAngle(projectToVertexBasis(ab, m_normals[getVertexID(b)]));
    const double delta = m_symmetry * (alphaA - alphaB);
    const double cd = std::cos(delta), sd = std::sin(delta);
    if (ia >= 0 && ib >= 0) {
        const int r1c[3] = {2 * ia, 2 * ib, 2 * ib + 1};
        const double r1v[3] = {-1, cd, -sd};
        addRow(r1c, r1v, 3, 0, weight);
        const int r2c[3] = {2 * ia + 1, 2 * ib, 2 * ib + 1};
        const double r2v[3] = {-1, sd, cd};
        addRow(r2c, r2v, 3, 0, weight);
    } else if (ia < 0) {
        const double phi = fittingAngle(a);
        const int c[2] = {2 * ib, 2 * ib + 1};
        const double r1[2] = {cd, -sd}, r2[2] = {sd, cd};
        addRow(c, r1, 2, std::cos(phi), weight);
        addRow(c, r2, 2, std::sin(phi), weight);
    } else {
        const double phi = fittingAngle(b);
        const double cb = std::cos(phi), sb = std::sin(phi), minus = -1;
        const int c0 = 2 * ia, c1 = 2 * ia + 1;
        addRow(&c0, &minus, 1, -(cd * cb - sd * sb), weight);
        addRow(&c1, &minus, 1, -(sd * cb + cd * sb), weight);
    }
}

void DirectionFieldSmoother::solve()
{
    const int unknowns = 2 * m_freeVertexCount;
    const int rows = m_rightHandSides.size();
    if (unknowns == 0 || rows == 0) return;
    Retopo::Solver::declareSolvers();
    Retopo::LinearSolver solver(unknowns);
    if (!solver.setupMatrix(rows, unknowns, m_values.size(), m_values.data(), m_rightHandSides.data(), m_columns.data(),
                            m_rowStarts.data(), true, m_rowWeights.data(), nullptr))
        throw RETOPO_ERROR()->logInfo("Direction field system could not be set up!");
    solver.setSolverImpl("SolverMKL_PARDISO");
    if (!solver.solve()) throw RETOPO_ERROR()->logInfo("Direction field solve failed!");
    std::vector<double> x(unknowns);
    solver.getResults(x.data());
    for (double value : x)
        if (!std::isfinite(value)) throw RETOPO_ERROR()->logInfo("Direction field solve gave invalid values!");
    for (TopoMeshVertex v = m_mesh->firstVertex(); !v.isNull(); v = v.next()) {
        const int i = m_variableIndex[v];
        if (i < 0) continue;
        const Normal& n = m_normals[getVertexID(v)];
        const Vector2 u = complexPow(Vector2(x[2 * i], x[2 * i + 1]), 1.0 / m_symmetry);
        const Normal d(vertexBasisTo3d(u, n));
        const Normal e(cross(n, d));
        if (!d.valid) throw RETOPO_ERROR()->logInfo(v, "Zero kmax vector!");
        if (!e.valid) throw RETOPO_ERROR()->logInfo(v, "Zero kmin vector!");
        Vector kmax, kmin;
        getVertexPrincipleDirections(v, kmax, kmin);
        Normal outD, outE;
        framePermutation(Normal(kmax), Normal(kmin), d, e, outD, outE);
        setVertexPrincipleDirections(v, Vector(outD.x, outD.y, outD.z), Vector(outE.x, outE.y, outE.z));
    }
}

void DirectionFieldSmoother::smooth(float characteristicLength, int symmetry, int iterations, float smoothness)
{
    m_symmetry = symmetry > 0 ? symmetry : 4;
    const double sigma = M_PI * static_cast<float>(0.01f * characteristicLength);
    std::vector<TopoMeshVertex> vertices;
    std::vector<double> diff2;
    for (TopoMeshVertex v = m_mesh->firstVertex(); !v.isNull(); v = v.next()) {
        float k1, k2;
        getVertexPrincipleCurvatures(v, &k1, &k2);
        vertices.push_back(v);
        diff2.push_back(static_cast<double>(k1 - k2) * (k1 - k2));
    }
    const int nv = static_cast<int>(vertices.size());
    double s = 1;
    for (int reduction = 0; reduction < 5 && nv > 0; ++reduction) {
        const float a = static_cast<float>((sigma * s) * (sigma * s));
        double mean = 0;
        for (double d : diff2) mean += std::exp(-a * d);
        if (mean / nv >= 0.7) break;
        s *= 0.8;
    }
    const double g = s * sigma * ((smoothness - 2.5) * smoothness + 2);
    m_smoothWeights.assign(nv, 0.0);
    for (int k = 0; k < nv; ++k) {
        double w = std::exp(-g * g * diff2[k]);
        if (vertices[k].onBoundary()) w = 0;
        const float c = k < m_constraintWeights.size() ? m_constraintWeights[k] : 0.0f;
        if (c != 0) w = 1 - c;
        m_smoothWeights[k] = w;
    }
    if (!m_directionConstraints.empty() && !m_constraintWeights.empty()) {
        for (int k = 0; k < nv && k < m_constraintWeights.size() && k < m_directionConstraints.size(); ++k) {
            if (!(m_constraintWeights[k] > 1e-6)) continue;
            TopoMeshVertex v = vertices[k];
            Vector d = m_directionConstraints[k];
            if (d.length() < 1e-10) continue;
            d = d.normalized();
            const Normal& n = m_normals[k];
            Vector p = cross(n, d);
            if (p.length() < 1e-10) continue;
            p = p.normalized();
            Vector kmax, kmin;
            getVertexPrincipleDirections(v, kmax, kmin);
            Normal match;
            const int type = GetFramePermutationType(kmax, d, p, match);
            Vector f1 = d, f2 = p;
            if (getVertexMark(v) && m_keepFeatureFrames) {
                if (type % 2) {
                    float k1, k2;
                    getVertexPrincipleCurvatures(v, &k1, &k2);
                    setVertexPrincipleCurvatures(v, k2, k1);
                }
            } else {
                const Vector frames[4][2] = {{d, p}, {p, -d}, {-d, -p}, {-p, d}};
                f1 = frames[type][0];
                f2 = frames[type][1];
                if (type % 2 && 2 * k + 1 < m_sizeConstraints.size()) std::swap(m_sizeConstraints[2 * k], m_sizeConstraints[2 * k + 1]);
            }
            if (2 * k + 1 < m_sizeConstraints.size())
                m_sizeConstraints[2 * k] = std::min(m_sizeConstraints[2 * k], m_sizeConstraints[2 * k + 1]);
            setVertexPrincipleDirections(v, f1, f2);
        }
    }
    for (int pass = 0; pass < iterations; ++pass) {
        if (Retopo::Progress::s_instance.setPhaseProgress(static_cast<float>(pass) / iterations)) throw &RetopoError::s_cancelled;
        m_rowStarts.assign(1, 0);
        m_columns.clear();
        m_values.clear();
        m_rightHandSides.clear();
        m_rowWeights.clear();
        for (int k = 0; k < nv; ++k) setupFittingConstraints(vertices[k], std::sqrt(1 - m_smoothWeights[k]));
        auto clampW = [](double w) { return kxLinear::clamp(w, 1e-6, 0.999999); };
        for (auto& e : m_countedEdges) {
            const double w = std::sqrt((clampW(m_smoothWeights[getVertexID(e.origin())]) + clampW(m_smoothWeights[getVertexID(e.dest())])) / 2);
            setupSmoothingConstraints(e, w);
        }
        solve();
    }
}

double DirectionFieldSmoother::populateSmoothParamers()
{
    std::vector<float> weights;
    double sum = 0;
    int k = 0;
    for (TopoMeshVertex v = m_mesh->firstVertex(); !v.isNull() && k < static_cast<int>(m_smoothWeights.size()); v = v.next(), ++k) {
        const float w = static_cast<float>(m_smoothWeights[k]);
        setVertexSmoothWeight(v, w);
        weights.push_back(w);
        sum += w;
    }
    const double mean = weights.empty() ? 0.0 : sum / weights.size();
    RetopoLog::logInfo("Analysing smooth weight distribution:\n");
    RetopoLog::logInfo("Average smooth weight: %f\n", mean);
    float q[49];
    EstimateQuantiles(static_cast<int>(weights.size()), weights.data(), 49, q);
    return mean;
}

bool SmoothDirectionFields(TopoMesh* mesh, float characteristicLength, Retopo::Parameters* params,
                           const kx::vector<Vector>& directionConstraints, const kx::vector<float>& constraintWeights,
                           kx::vector<float>& sizeConstraints)
{
    try {
        if (!mesh || !params) throw RETOPO_ERROR()->logInfo("Invalid mesh pointer!");
        int id = 0;
        for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) setVertexID(v, id++);
        auto* smoother = new DirectionFieldSmoother(mesh, directionConstraints, constraintWeights, sizeConstraints, !params->bWaveOnFeatures);
        try {
            smoother->smooth(characteristicLength, params->nDirectionFieldOrder, params->nSmootherCount, params->fSmootherWeight);
        } catch (...) {
            delete smoother;
            throw;
        }
        smoother->populateSmoothParamers();
        delete smoother;
        RetopoLog::logInfo("smooth vertex count %d\n", mesh->numVertices());
        return true;
    } catch (RetopoError* error) {
        error->report();
        if (error != &RetopoError::s_cancelled) delete error;
        return false;
    }
}

void extractSingularityIndices(TopoMesh* mesh, int symmetry)
{
    const double w = kTwoPi / (symmetry > 0 ? symmetry : 4);
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        if (v.onBoundary() || v.edge().isNull()) {
            setVertexSingularityIndex(v, 0);
            continue;
        }
        kx::vector<TopoMeshVertex> vs;
        kx::vector<TopoMeshEdge> es;
        getOneRing(v, vs, es);
        const int m = vs.size();
        float A = 0, T = 0;
        for (int j = 0; j < m; ++j) {
            const Vector a = Normal(vs[j].point() - v.point()), b = Normal(vs[(j + 1) % m].point() - v.point());
            A += static_cast<float>(std::acos(kxLinear::clamp(a * b, -1.0, 1.0)));
            const Normal n = triangleNormal(es[j].face());
            Vector k1, k2, l1, l2;
            getVertexPrincipleDirections(vs[j], k1, k2);
            getVertexPrincipleDirections(vs[(j + 1) % m], l1, l2);
            const double aj = complexAngle(projectToVertexBasis(k1, n)), aj1 = complexAngle(projectToVertexBasis(l1, n));
            const double d = kTwoPi - aj + aj1;
            T += static_cast<float>(d - static_cast<int>(d / w + 0.5) * w);
        }
        setVertexSingularityIndex(v, static_cast<float>(((kTwoPi - A) + T) / kTwoPi));
    }
}

double computeDeltaBetweenBasis(const Vector& a, const Vector& b, const Normal& na, const Normal& nb)
{
    return complexAngle(projectToVertexBasis(a, na)) - complexAngle(projectToVertexBasis(b, nb));
}

bool computeDeltaBetweenBasisUnitTest()
{
    // Vectors at known angles in the tangent basis of each normal, built from that basis,
    // so the expected difference is known exactly.
    const Normal normals[3] = {Normal(0, 0, 1), Normal(1, 2, 3), Normal(-0.3, 0.9, -0.1)};
    const double angles[4] = {0.0, 0.4, 1.9, -2.7};
    bool ok = true;
    for (const Normal& na : normals)
        for (const Normal& nb : normals)
            for (double a : angles)
                for (double b : angles) {
                    const Vector ua = perpendicular(na), wa = kxLinear::cross(na, ua);
                    const Vector ub = perpendicular(nb), wb = kxLinear::cross(nb, ub);
                    const Vector va = ua * std::cos(a) + wa * std::sin(a), vb = ub * std::cos(b) + wb * std::sin(b);
                    double d = computeDeltaBetweenBasis(va, vb, na, nb) - (a - b);
                    d = std::remainder(d, kTwoPi);
                    if (!(std::fabs(d) < 1e-9)) {
                        RetopoLog::logInfo("computeDeltaBetweenBasisUnitTest: %f and %f give an error of %g\n", a, b, d);
                        ok = false;
                    }
                }
    return ok;
}

bool VertexIDUnitTest(TopoMesh* mesh)
{
    if (!mesh) return false;
    int k = 0;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next(), ++k)
        if (getVertexID(v) != k) {
            RetopoLog::logInfo("VertexIDUnitTest: vertex %d has ID %d\n", k, getVertexID(v));
            return false;
        }
    return true;
}
