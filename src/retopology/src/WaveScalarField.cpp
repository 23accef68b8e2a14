#include "retopology/include/WaveScalarField.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "retopology/include/FramePermutationType.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/RegionInfo.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxGeom::TopoMesh;
using kxLinear::Normal;
using kxLinear::Point;
using kxLinear::Vector;

const double extremeThreshold = 0.1;
double s_featureWaveScale1 = 1.5;
double s_featureWaveScale2 = 2.0;

namespace {
const double kPi = 3.141592653589793;
const double kInvPi = 0.3183098861837907;

// An edge's frame and sizes with the frames of its two ends.
struct EdgeWaveFrame {
    Vector E1, E2, P1, P2, Q1, Q2;
    double l1 = 0, l2 = 0;
    explicit EdgeWaveFrame(TopoMeshEdge e)
    {
        getEdgePrincipleDirections(e, E1, E2);
        getEdgeSizes(e, &l1, &l2);
        getVertexPrincipleDirections(e.origin(), P1, P2);
        getVertexPrincipleDirections(e.dest(), Q1, Q2);
    }
};

Vector first(TopoMeshVertex v)
{
    Vector a, b;
    getVertexPrincipleDirections(v, a, b);
    return a;
}

} // namespace

namespace Retopo {

TopoMeshVertex FindBoundary(TopoMeshVertex start, kx::vector<TopoMeshVertex>& loop, TopoMeshVertex stop)
{
    if (start.isNull()) return start;
    std::unordered_set<TopoMeshVertex> seen{start};
    loop.push_back(start);
    TopoMeshVertex cur = start;
    for (;;) {
        if (!stop.isNull() && cur == stop) return stop;
        kxGeom::TopoMeshEdge prev, next;
        if (!kxGeom::TopoMeshBoundaryIterator::getPrevNextEdges(cur, prev, next)) return start;
        TopoMeshVertex n = next.dest();
        if (n == start) return start;
        if (!seen.insert(n).second)
            throw RETOPO_ERROR()->logInfo(n, "Boundary walk from a vertex returns to another loop at a vertex!\n");
        loop.push_back(n);
        cur = n;
    }
}

} // namespace Retopo

// ---- residual classes ----

namespace {
kx::vector<double> scaled(const kx::vector<double>& c, double w, int count)
{
    kx::vector<double> out(c);
    for (int k = 0; k < count && k < out.size(); ++k) out[k] *= w;
    return out;
}
} // namespace

WaveEnergyTransitionConstraintOnFeatures::WaveEnergyTransitionConstraintOnFeatures(const kx::vector<double>& c,
                                                                                   const kx::vector<int>& i, double w)
    : Equation(scaled(c, w, 3), i, w) {}
double WaveEnergyTransitionConstraintOnFeatures::eval(const double* x)
{
    const auto& c = m_coefficients;
    const auto& i = m_variables;
    return c[0] * x[i[0]] + c[1] * x[i[1]] + c[2] * x[i[2]];
}
void WaveEnergyTransitionConstraintOnFeatures::evalJacobian(const double*, kx::vector<double>& v, kx::vector<int>& col)
{
    for (int k = 0; k < 3; ++k) {
        v.push_back(m_coefficients[k]);
        col.push_back(m_variables[k]);
    }
}

WaveEnergyTrigonometricConstraintOnFeatures::WaveEnergyTrigonometricConstraintOnFeatures(const kx::vector<double>& c,
                                                                                         const kx::vector<int>& i, double w,
                                                                                         double s)
    : Equation(c, i, w), twoWeight(2 * w), scaleSquared(s * s) {}
double WaveEnergyTrigonometricConstraintOnFeatures::eval(const double* x)
{
    const auto& i = m_variables;
    return m_weight * (x[i[0]] * x[i[0]] + x[i[1]] * x[i[1]] - scaleSquared);
}
void WaveEnergyTrigonometricConstraintOnFeatures::evalJacobian(const double* x, kx::vector<double>& v, kx::vector<int>& col)
{
    for (int k = 0; k < 2; ++k) {
        v.push_back(2 * m_weight * x[m_variables[k]]);
        col.push_back(m_variables[k]);
    }
}

double WaveEnergyTransitionConstraintFromFeatures::eval(const double* x) { return m_weight * (m_coefficients[0] - x[m_variables[0]]); }
void WaveEnergyTransitionConstraintFromFeatures::evalJacobian(const double*, kx::vector<double>& v, kx::vector<int>& col)
{
    v.push_back(-m_weight);
    col.push_back(m_variables[0]);
}

double WaveEnergyTransitionConstraintToFeatures::eval(const double* x)
{
    const auto& c = m_coefficients;
    const auto& i = m_variables;
    return m_weight * (c[0] * x[i[0]] + c[1] * x[i[1]] + c[2] * x[i[2]] + c[3] * x[i[3]] + c[4]);
}
void WaveEnergyTransitionConstraintToFeatures::evalJacobian(const double*, kx::vector<double>& v, kx::vector<int>& col)
{
    for (int k = 0; k < 4; ++k) {
        v.push_back(m_weight * m_coefficients[k]);
        col.push_back(m_variables[k]);
    }
}

WaveEnergyTransitionConstraint::WaveEnergyTransitionConstraint(const kx::vector<double>& c, const kx::vector<int>& i, double w)
    : Equation(scaled(c, w, 5), i, w) {}
double WaveEnergyTransitionConstraint::eval(const double* x)
{
    double r = 0;
    for (int k = 0; k < 5; ++k) r += m_coefficients[k] * x[m_variables[k]];
    return r;
}
void WaveEnergyTransitionConstraint::evalJacobian(const double*, kx::vector<double>& v, kx::vector<int>& col)
{
    for (int k = 0; k < 5; ++k) {
        v.push_back(m_coefficients[k]);
        col.push_back(m_variables[k]);
    }
}

WaveEnergyTrigonometricConstraint::WaveEnergyTrigonometricConstraint(const kx::vector<double>& c, const kx::vector<int>& i, double w)
    : Equation(c, i, w), twoWeight(2 * w) {}
double WaveEnergyTrigonometricConstraint::eval(const double* x)
{
    double s = 0;
    for (int k = 0; k < 4; ++k) s += x[m_variables[k]] * x[m_variables[k]];
    return m_weight * (s - 1);
}
void WaveEnergyTrigonometricConstraint::evalJacobian(const double* x, kx::vector<double>& v, kx::vector<int>& col)
{
    for (int k = 0; k < 4; ++k) {
        v.push_back(2 * m_weight * x[m_variables[k]]);
        col.push_back(m_variables[k]);
    }
}

double WaveEnergyTrigonometricRelationConstraint::eval(const double* x)
{
    const auto& i = m_variables;
    return m_weight * (x[i[0]] * x[i[3]] - x[i[1]] * x[i[2]]);
}
void WaveEnergyTrigonometricRelationConstraint::evalJacobian(const double* x, kx::vector<double>& v, kx::vector<int>& col)
{
    const auto& i = m_variables;
    const double w = m_weight;
    v.push_back(w * x[i[3]]); col.push_back(i[0]);
    v.push_back(-w * x[i[2]]); col.push_back(i[1]);
    v.push_back(-w * x[i[1]]); col.push_back(i[2]);
    v.push_back(w * x[i[0]]); col.push_back(i[3]);
}

WaveEnergyTrigonometricConstraintOnFeatureIntersection::WaveEnergyTrigonometricConstraintOnFeatureIntersection(
    const kx::vector<double>& c, const kx::vector<int>& i, double w, double s)
    : Equation(c, i, w), twoWeight(2 * w), scaleSquared(s * s) {}
double WaveEnergyTrigonometricConstraintOnFeatureIntersection::eval(const double* x)
{
    const double a = x[m_variables[0]];
    return m_weight * (a * a - scaleSquared);
}
void WaveEnergyTrigonometricConstraintOnFeatureIntersection::evalJacobian(const double* x, kx::vector<double>& v,
                                                                           kx::vector<int>& col)
{
    v.push_back(2 * m_weight * x[m_variables[0]]);
    col.push_back(m_variables[0]);
}

WaveEnergyTransitionConstraintOnFeaturesFromIntersection::WaveEnergyTransitionConstraintOnFeaturesFromIntersection(
    const kx::vector<double>& c, const kx::vector<int>& i, double w)
    : Equation(scaled(c, w, 3), i, w) {}
double WaveEnergyTransitionConstraintOnFeaturesFromIntersection::eval(const double* x)
{
    return m_coefficients[0] * x[m_variables[0]] + m_coefficients[1] * x[m_variables[1]];
}
void WaveEnergyTransitionConstraintOnFeaturesFromIntersection::evalJacobian(const double*, kx::vector<double>& v,
                                                                             kx::vector<int>& col)
{
    for (int k = 0; k < 2; ++k) {
        v.push_back(m_coefficients[k]);
        col.push_back(m_variables[k]);
    }
}

// ---- transition terms ----

int GetVertexLocalFramePermutationType(TopoMeshEdge e, int end)
{
    if (e.isNull() || (end != 1 && end != 2)) return -1;
    Vector E1, E2;
    getEdgePrincipleDirections(e, E1, E2);
    Normal match;
    return GetFramePermutationType(first(end == 1 ? e.origin() : e.dest()), E1, E2, match);
}

int GetVertexLocalFramePermutationType(TopoMeshVertex a, TopoMeshVertex b)
{
    Vector b1, b2;
    getVertexPrincipleDirections(b, b1, b2);
    Normal match;
    return GetFramePermutationType(first(a), b1, b2, match);
}

void SetupWaveTransition(int type, double a, double b, double c, double d, double k0, double k1, double k2, double k3,
                         kx::vector<double>& out)
{
    if (out.size() < 5) out.resize(5, 0.0);
    if (type == 0 || type == 2) {
        const bool p = c * a > 0, q = b * d > 0;
        out[0] = k0;
        out[1] = q ? -k1 : k1;
        out[2] = p ? -k2 : k2;
        out[3] = p != q ? -k3 : k3;
    } else if (type == 1 || type == 3) {
        const bool p = a * d > 1e-12, q = b * c > 1e-12;
        out[0] = k0;
        out[1] = q ? -k2 : k2;
        out[2] = p ? -k1 : k1;
        out[3] = p != q ? -k3 : k3;
    }
}

void CalculateWaveTransitionVectorGeneral(TopoMeshEdge e, kx::vector<double>& cA, kx::vector<double>& cB,
                                          const kx::vector<bool>& curveMarks, bool checkIds, bool normalise)
{
    if (cA.size() < 5) cA.resize(5, 0.0);
    if (cB.size() < 5) cB.resize(5, 0.0);
    TopoMeshVertex va = e.origin(), vb = e.dest();
    EdgeWaveFrame w(e);
    Vector &E1 = w.E1, &E2 = w.E2, &P1 = w.P1, &P2 = w.P2, &Q1 = w.Q1, &Q2 = w.Q2;
    const double l1 = w.l1, l2 = w.l2;
    if (checkIds) {
        const int ia = getVertexID(va), ib = getVertexID(vb);
        if (ia < 0 || ib < 0) throw RETOPO_ERROR()->logInfo("The vertex ID is wrong!\n");
        if (IsFeature(e)) {
            auto curve = [&curveMarks](int id) { return id < curveMarks.size() && curveMarks[id]; };
            if (!curve(ia)) { P1 = Q1; P2 = Q2; }
            if (!curve(ib)) { Q1 = P1; Q2 = P2; }
        }
    }
    const Vector D = vb.point() - va.point();
    const double alpha = kPi * (D * E1) / l1;
    const double beta = kPi * (D * E2) / l2;
    Normal match;
    const int tA = GetFramePermutationType(P1, E1, E2, match);
    const int tB = GetFramePermutationType(Q1, E1, E2, match);
    double k[4] = {std::cos(alpha) * std::cos(beta), std::cos(alpha) * std::sin(beta), std::sin(alpha) * std::cos(beta),
                   std::sin(alpha) * std::sin(beta)};
    double f = 1;
    if (normalise) {
        double m = 0;
        for (double x : k) m = std::max(m, std::fabs(x));
        f = 1 / m;
        for (double& x : k) x *= f;
    }
    const Vector eh = Normal(D);
    SetupWaveTransition(tA, P1 * eh, P2 * eh, E1 * eh, E2 * eh, k[0], k[1], k[2], k[3], cA);
    SetupWaveTransition(tB, Q1 * (-eh), Q2 * (-eh), -(E1 * eh), -(E2 * eh), k[0], -k[1], -k[2], k[3], cB);
    cA[4] = cB[4] = normalise ? -f : -1;
}

void CalculateWaveTransitionVectorAndIndices(TopoMeshEdge e, kx::vector<double>& cA, kx::vector<double>& cB,
                                             kx::vector<int>& iA, kx::vector<int>& iB,
                                             kx::map<TopoMeshVertex, int>& varMap, const kx::vector<bool>& curveMarks)
{
    CalculateWaveTransitionVectorGeneral(e, cA, cB, curveMarks, true, true);
    for (int k = 0; k < 5; ++k)
        if (std::isnan(cA[k]) || std::isnan(cB[k]))
            throw RETOPO_ERROR()->logInfo("Invalid value!\n");
    const int d = varMap[e.origin()], dp = varMap[e.dest()];
    iA = {d, d + 1, d + 2, d + 3, dp};
    iB = {dp, dp + 1, dp + 2, dp + 3, d};
}

void UpdateVariables(const kx::vector<double>& c5, const kx::vector<int>& i5, kx::vector<double>& c3, kx::vector<int>& i3)
{
    c3 = {c5[0], c5[2], c5[4]};
    i3 = {i5[0], i5[1], i5[4]};
}

double CalculateWaveEdgeRatio(TopoMeshEdge e)
{
    double l1, l2;
    getEdgeSizes(e, &l1, &l2);
    auto pick = [&](int type) { return (type == 0 || type == 2) ? l1 : ((type == 1 || type == 3) ? l2 : 0.0); };
    const double la = pick(GetVertexLocalFramePermutationType(e, 1));
    const double lb = pick(GetVertexLocalFramePermutationType(e, 2));
    double L = 0;
    int n = 0;
    for (TopoMeshVertex v : {e.origin(), e.dest()}) {
        kx::vector<TopoMeshVertex> vs;
        kx::vector<TopoMeshEdge> es;
        getOneRing(v, vs, es);
        for (auto& h : es) L += h.length();
        n += es.size();
    }
    const double r = ((la + lb) * 0.5) / (L / n);
    if (std::isnan(r)) throw RETOPO_ERROR()->logInfo("CalculateWaveEdgeRatio's result is invalid value!\n");
    return r;
}

double GetScaleFunc(double t)
{
    if (t < 16) return 0.71 * std::pow(t, 4.51023 / std::sqrt(t) - 0.174202);
    return 0.468 / std::pow(t - 15.5, 1.026);
}

double GetWight17_18(TopoMesh*, TopoMeshVertex v, int n)
{
    kx::vector<TopoMeshVertex> vs;
    kx::vector<TopoMeshEdge> es;
    getOneRing(v, vs, es);
    double sum = 0;
    for (auto& e : es) sum += CalculateWaveEdgeRatio(e);
    const double avg = sum / es.size();
    const double b = GetScaleFunc(n / 1600.0);
    const double g = avg < 10 ? 0 : 1;
    const double w = 1.73205080757 / std::pow(b * g + avg, 1.29);
    if (std::isnan(w)) throw RETOPO_ERROR()->logInfo("weight17_18 is invalid for some vertex!\n");
    return w;
}

double CalculateWeight17_18(TopoMesh* mesh)
{
    double sum = 0;
    int n = 0;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next(), ++n) sum += GetWight17_18(mesh, v, mesh->numVertices());
    return sum / n;
}

// ---- plain solve ----

void SingularityCheck(TopoMesh* mesh, kx::vector<bool>& islandFlag, kx::vector<double>& islandWeight)
{
    const int nv = mesh->numVertices();
    islandFlag.assign(nv, false);
    islandWeight.assign(nv, 0.0);
    int id = 0;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        setVertexMark(v, false);
        setVertexID(v, id++);
    }
    for (TopoMeshVertex q = mesh->firstVertex(); !q.isNull(); q = q.next()) {
        if (getVertexMark(q)) continue;
        kx::vector<TopoMeshVertex> L{q};
        setVertexMark(q, true);
        bool singular = false;
        for (int i = 0; i < L.size(); ++i) {
            TopoMeshVertex r = L[i];
            const double s = getVertexSingularityIndex(r);
            if ((s < -extremeThreshold || s > extremeThreshold) && !r.onBoundary()) singular = true;
            kx::vector<TopoMeshVertex> vs;
            kx::vector<TopoMeshEdge> es;
            getOneRing(r, vs, es);
            for (auto& w : vs)
                if (!getVertexMark(w)) {
                    setVertexMark(w, true);
                    L.push_back(w);
                }
        }
        double sum = 0;
        for (auto& v : L) sum += GetWight17_18(mesh, v, L.size());
        const double mean = sum / L.size();
        for (auto& v : L) {
            islandFlag[getVertexID(v)] = singular;
            islandWeight[getVertexID(v)] = mean;
        }
    }
}

void InitializeVertexIDAndMarkForFeatureVertices(TopoMesh* mesh)
{
    int id = 0;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        setVertexID(v, id++);
        setVertexMark(v, false);
    }
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next())
        if (IsFeature(e)) {
            setVertexMark(e.origin(), true);
            setVertexMark(e.dest(), true);
        }
}

void GetVertexSCVariableMarks(TopoMesh* mesh, kx::vector<bool>& curveMarks, Retopo::Parameters*)
{
    curveMarks.assign(mesh->numVertices(), false);
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        const int id = getVertexID(v);
        if (id >= 0 && id < curveMarks.size()) curveMarks[id] = getVertexMark(v) && !getVertexCornerMark(v);
    }
}

int BuildVertexVariableMap(TopoMesh* mesh, kx::map<TopoMeshVertex, int>& varMap, const kx::vector<bool>& curveMarks)
{
    varMap.clear();
    int n = 0;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        varMap[v] = n;
        const int id = getVertexID(v);
        const bool curve = id >= 0 && id < curveMarks.size() && curveMarks[id];
        n += getVertexMark(v) ? 1 + (curve ? 1 : 0) : 4;
    }
    return n;
}

double CalculateEdgeVertexRatio(TopoMesh* mesh, bool interior)
{
    double sum = 0;
    int count = 0;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        if (v.onBoundary() == interior) continue;
        kx::vector<TopoMeshVertex> vs;
        kx::vector<TopoMeshEdge> es;
        getOneRing(v, vs, es);
        sum += vs.size();
        ++count;
    }
    return sum / count * 0.5;
}

void UpdateBoundaryWaveInitialValues(TopoMesh* mesh, kx::map<TopoMeshVertex, int>& varMap, double* x)
{
    std::vector<bool> done(mesh->numVertices(), false);
    for (TopoMeshVertex q = mesh->firstVertex(); !q.isNull(); q = q.next()) {
        const int id = getVertexID(q);
        if (id < 0 || id >= static_cast<int>(done.size()) || done[id] || !q.onBoundary() || !getVertexCornerMark(q)) continue;
        kx::vector<TopoMeshVertex> loop;
        Retopo::FindBoundary(q, loop, TopoMeshVertex());
        double sign = 1;
        for (auto& v : loop) {
            const int k = getVertexID(v);
            if (k >= 0 && k < static_cast<int>(done.size())) done[k] = true;
            if (getVertexCornerMark(v)) {
                x[varMap[v]] = sign * s_featureWaveScale2;
                sign = -sign;
            }
        }
    }
}

namespace {
enum Kind { kOrdinary, kCurve, kCorner };

// Writes the wave results when every solved value is finite; false otherwise.
bool allFinite(const double* x, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i])) return false;
    return true;
}

void setMinimiserOptions(Retopo::NonLinearSolver& solver, Retopo::Parameters* p, int G)
{
    Retopo::Solver::declareSolvers();
    solver.setCustomerParameter("JacobianNonZero", kxString::CString::format("%d", G));
    solver.setCustomerParameter("LinearSolver", kxString::CString::format("%d", p->nLinearSolver));
    if (p->bAdditionalIters) solver.setCustomerParameter("AdditionalIters", "True");
}
} // namespace

bool SolveWaveEnergyEquation(TopoMesh* mesh, Retopo::Parameters* parameters)
{
    if (!mesh || !parameters) return false;
    kx::vector<bool> islandFlag;
    kx::vector<double> islandWeight;
    SingularityCheck(mesh, islandFlag, islandWeight);
    InitializeVertexIDAndMarkForFeatureVertices(mesh);
    kx::vector<bool> curveMarks;
    GetVertexSCVariableMarks(mesh, curveMarks, parameters);
    kx::map<TopoMeshVertex, int> varMap;
    const int n = BuildVertexVariableMap(mesh, varMap, curveMarks);
    Retopo::NonLinearSolver* solver = nullptr;
    try {
        const double rI = CalculateEdgeVertexRatio(mesh, true), rB = CalculateEdgeVertexRatio(mesh, false);
        solver = new Retopo::NonLinearSolver(n);
        solver->m_bLeastSquare = true;
        solver->m_iters = parameters->nMaxIterations;
        std::vector<double> x(std::max(n, 1), 0.0);
        clearEdgeMarks(*mesh);
        kx::map<unsigned, int> equationVertex;
        const int nv = mesh->numVertices();
        std::vector<int> trigIndex(nv, -1), relationIndex(nv, -1);
        std::vector<bool> visited(nv, false);
        long long G = 0;
        const double ratio = mesh->numEdges() > 0 ? rB / rI : 0;
        const double s1 = s_featureWaveScale1, s2 = s_featureWaveScale2;
        auto kindOf = [&](TopoMeshVertex v) {
            if (!getVertexMark(v)) return kOrdinary;
            return curveMarks[getVertexID(v)] ? kCurve : kCorner;
        };
        auto amplitude = [&](Kind k) { return k == kCurve ? s1 : (k == kCorner ? s2 : 1.0); };
        auto add = [&](Retopo::Equation* eq, TopoMeshVertex owner) {
            const int index = solver->addEquation(eq) - 1;
            if (!owner.isNull()) equationVertex[static_cast<unsigned>(index)] = getVertexID(owner);
            G += eq->getSize();
            return index;
        };
        kx::vector<double> cA(5), cB(5), fA, fB;
        kx::vector<int> iA, iB, jA, jB;
        for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
            if (getEdgeMark(e)) continue;
            TopoMeshVertex va = e.origin(), vb = e.dest();
            CalculateWaveTransitionVectorAndIndices(e, cA, cB, iA, iB, varMap, curveMarks);
            double wInner = s2;
            double wEdge = islandFlag[getVertexID(va)] ? s2 : 1.0;
            double wBound = wEdge;
            UpdateVariables(cA, iA, fA, jA);
            UpdateVariables(cB, iB, fB, jB);
            const Kind ka = kindOf(va), kb = kindOf(vb);
            const int d = varMap[va], dp = varMap[vb];
            // Feature-to-feature rows; w is the weight of both equations.
            auto featurePair = [&](double w) {
                if (ka == kCurve && kb == kCurve) {
                    add(new WaveEnergyTransitionConstraintOnFeatures({fA[0] / s1, fA[1] / s1, fA[2] / s1}, jA, w), va);
                    add(new WaveEnergyTransitionConstraintOnFeatures({fB[0] / s1, fB[1] / s1, fB[2] / s1}, jB, w), vb);
                } else if (ka == kCorner && kb == kCurve) {
                    add(new WaveEnergyTransitionConstraintOnFeaturesFromIntersection({fA[0] / s2, fA[2] / s1, 0.0}, {d, dp}, w), va);
                    add(new WaveEnergyTransitionConstraintOnFeatures({fB[0] / s1, fB[1] / s1, fB[2] / s2}, jB, w), vb);
                } else if (ka == kCurve && kb == kCorner) {
                    add(new WaveEnergyTransitionConstraintOnFeatures({fA[0] / s1, fA[1] / s1, fA[2] / s2}, jA, w), va);
                    add(new WaveEnergyTransitionConstraintOnFeaturesFromIntersection({fB[0] / s2, fB[2] / s1, 0.0}, {dp, d}, w), vb);
                }
            };
            if (IsFeature(e)) {
                if (!e.twin().isNull()) wEdge = wInner;
                featurePair(wEdge);
            } else if (ka == kOrdinary && kb == kOrdinary) {
                add(new WaveEnergyTransitionConstraint(cA, iA, 1.0), va);
                add(new WaveEnergyTransitionConstraint(cB, iB, 1.0), vb);
            } else if (ka != kOrdinary && kb == kOrdinary) {
                if (ka == kCurve) add(new WaveEnergyTransitionConstraintOnFeatures({fA[0] / s1, fA[1] / s1, fA[2]}, jA, 1.0), va);
                else add(new WaveEnergyTransitionConstraintOnFeaturesFromIntersection({fA[0] / s2, fA[2], 0.0}, {d, dp}, 1.0), va);
                kx::vector<double> c = cB;
                c[4] /= amplitude(ka);
                add(new WaveEnergyTransitionConstraint(c, iB, 1.0), vb);
            } else if (ka == kOrdinary && kb != kOrdinary) {
                kx::vector<double> c = cA;
                c[4] /= amplitude(kb);
                add(new WaveEnergyTransitionConstraint(c, iA, 1.0), va);
                if (kb == kCurve) add(new WaveEnergyTransitionConstraintOnFeatures({fB[0] / s1, fB[1] / s1, fB[2]}, jB, 1.0), vb);
                else add(new WaveEnergyTransitionConstraintOnFeaturesFromIntersection({fB[0] / s2, fB[2], 0.0}, {dp, d}, 1.0), vb);
            } else {
                featurePair(1.0);
            }
            const double sw = islandWeight[getVertexID(va)];
            wInner *= sw;
            wBound *= sw;
            for (int side = 0; side < 2; ++side) {
                TopoMeshVertex v = side == 0 ? va : vb;
                const kx::vector<int>& idx = side == 0 ? iA : iB;
                const int id = getVertexID(v);
                if (visited[id]) continue;
                visited[id] = true;
                const Kind k = side == 0 ? ka : kb;
                const int b = varMap[v];
                if (k == kOrdinary) {
                    kx::vector<int> four{idx[0], idx[1], idx[2], idx[3]};
                    trigIndex[id] = add(new WaveEnergyTrigonometricConstraint({}, four, sw), TopoMeshVertex());
                    relationIndex[id] = add(new WaveEnergyTrigonometricRelationConstraint({}, four, sw), TopoMeshVertex());
                    const double sigma = getVertexSingularityIndex(v);
                    if (islandFlag[id]) {
                        if (sigma > extremeThreshold && !v.onBoundary()) {
                            x[b] = 1;
                            x[b + 1] = 0;
                            RegionInfo::getRegionInfo()->m_points.push_back(v.point());
                        } else if (sigma < -extremeThreshold && !v.onBoundary()) {
                            x[b] = -1;
                            x[b + 1] = 0;
                            RegionInfo::getRegionInfo()->m_points.push_back(v.point());
                        }
                    } else {
                        x[b] = 1;
                    }
                } else {
                    // A singular curve or corner vertex seeds the wave as a singular ordinary
                    // one does, at its own amplitude: a closed mesh whose singularities all
                    // sit on curve corners would otherwise start at 0 everywhere, where the
                    // solve cannot move.
                    const double sigma = getVertexSingularityIndex(v);
                    if (islandFlag[id] && !v.onBoundary() && std::fabs(sigma) > extremeThreshold) {
                        x[b] = (sigma > 0 ? 1 : -1) * (k == kCorner ? s2 : s1);
                        RegionInfo::getRegionInfo()->m_points.push_back(v.point());
                    }
                    double w = (v.onBoundary() ? std::sqrt(ratio) : 1.0) * (v.onBoundary() ? wBound : wInner);
                    if (k == kCorner) {
                        w *= s2;
                        trigIndex[id] = add(new WaveEnergyTrigonometricConstraintOnFeatureIntersection({}, {b}, w, s2), TopoMeshVertex());
                    } else {
                        trigIndex[id] = add(new WaveEnergyTrigonometricConstraintOnFeatures({}, {b, b + 1}, w, s1), TopoMeshVertex());
                    }
                }
            }
            setEdgeMark(e, true);
        }
        UpdateBoundaryWaveInitialValues(mesh, varMap, x.data());
        setMinimiserOptions(*solver, parameters, static_cast<int>(G));
        solver->setInitialValue(x.data(), n);
        solver->m_precision = 1e-10;
        solver->setSolverImpl(parameters->nNonLinearSolver == 1 ? "SolverDoubleDogLeg" : "SolverLMA");
        if (!solver->solve()) {
            delete solver;
            return false;
        }
        solver->getResults(x.data());
        if (!allFinite(x.data(), n)) {
            RetopoLog::logInfo("Wave solve produced values that are not numbers\n");
            delete solver;
            return false;
        }
        std::vector<double> residual(nv, 0.0), residual2(nv, 0.0);
        for (const auto& kv : equationVertex) {
            double r = 0;
            solver->getResiduals(&r, &kv.first, 1, false);
            residual[kv.second] += r;
        }
        for (int id = 0; id < nv; ++id)
            for (int index : {trigIndex[id], relationIndex[id]}) {
                if (index < 0) continue;
                double r = 0;
                const unsigned u = static_cast<unsigned>(index);
                solver->getResiduals(&r, &u, 1, false);
                residual2[id] += r;
            }
        for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
            const int id = getVertexID(v);
            setVertexResidual(v, static_cast<float>(residual[id]));
            setVertexResidual2(v, static_cast<float>(residual2[id]));
            setVertexScalar(v, static_cast<float>(x[varMap[v]]));
        }
        delete solver;
        return true;
    } catch (RetopoError* error) {
        delete solver;
        if (error == &RetopoError::s_cancelled) throw;
        error->report();
        delete error;
        return false;
    }
}

// ---- feature path ----

namespace {
// The phase advance along e, measured along the edge direction it follows more closely;
// alongFirst tells which one that is.
double edgePhase(TopoMeshEdge e, const EdgeWaveFrame& w, bool& alongFirst)
{
    const Vector D = e.dest().point() - e.origin().point();
    const double g1 = D * w.E1, g2 = D * w.E2;
    alongFirst = std::fabs(g1) > std::fabs(g2);
    return alongFirst ? kPi * g1 / w.l1 : kPi * g2 / w.l2;
}

// +1 when the end's own direction along the carrying edge direction points the same
// way, -1 when against it. A frame of permutation type t is the edge frame turned t
// quarter turns, so its first direction is E1, E2, -E1, -E2 and its second E2, -E1,
// -E2, E1 for t = 0..3.
int phaseSense(int type, bool alongFirst)
{
    static const int first[4] = {1, -1, -1, 1}, second[4] = {1, 1, -1, -1};
    if (type < 0 || type > 3) return 1;
    return alongFirst ? first[type] : second[type];
}
} // namespace

double CalculateWaveTransitionPhaseOffsetOnFeatures(TopoMeshEdge e)
{
    TopoMeshVertex va = e.origin(), vb = e.dest();
    const Vector D = vb.point() - va.point();
    const EdgeWaveFrame w(e);
    const Vector &P1 = w.P1, &P2 = w.P2, &Q1 = w.Q1, &Q2 = w.Q2;
    setVertexSccsMark(va, getVertexSccsMark(va) + (std::fabs(D * P1) > std::fabs(D * P2) ? 1 : -1));
    setVertexSccsMark(vb, getVertexSccsMark(vb) + (std::fabs((-D) * Q1) > std::fabs((-D) * Q2) ? 1 : -1));
    bool alongFirst;
    return edgePhase(e, w, alongFirst);
}

void CalculateWaveTransitionVectorOnFeatures(TopoMeshEdge e, kx::vector<double>& cA, kx::vector<double>& cB)
{
    TopoMeshVertex va = e.origin(), vb = e.dest();
    const EdgeWaveFrame w(e);
    bool alongFirst;
    const double phi = edgePhase(e, w, alongFirst);
    const int sa = phaseSense(GetVertexLocalFramePermutationType(e, 1), alongFirst);
    const int sb = phaseSense(GetVertexLocalFramePermutationType(e, 2), alongFirst);
    // cos(a + s phi) = cos a cos phi - s sin a sin phi, from either end.
    cA.assign({std::cos(phi), -sa * std::sin(phi), -1.0});
    cB.assign({std::cos(phi), sb * std::sin(phi), -1.0});
    const Vector D = vb.point() - va.point();
    const int step = std::fabs(D * w.P1) > std::fabs(D * w.P2) ? 1 : -1;
    setVertexSccsMark(va, getVertexSccsMark(va) + step);
    setVertexSccsMark(vb, getVertexSccsMark(vb) + step);
}

bool SolveWaveEnergyOnFeatures(TopoMesh* mesh, Retopo::Parameters* parameters)
{
    if (!mesh || !parameters) return false;
    // The amplitude of this solve; the process-wide curve amplitude of the interior
    // solve is left as it is.
    const double amplitude = 1.0;
    clearEdgeMarks(*mesh);
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        setVertexMark(v, false);
        setVertexID(v, -1);
        setVertexSccsMark(v, 0);
    }
    kx::vector<TopoMeshEdge> collected;
    const int maxSteps = mesh->numEdges() + 1;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
        if (getEdgeMark(e)) continue;
        if (e.twin().isNull()) {
            // The boundary loop through e, walked backwards until it returns.
            TopoMeshEdge h = e;
            for (int steps = 0; steps < maxSteps; ++steps) {
                setEdgeMark(h, true);
                collected.push_back(h);
                TopoMeshEdge p = h.prevInFace();
                for (int turns = 0; !p.twin().isNull() && turns < maxSteps; ++turns) p = p.twin().prevInFace();
                if (!p.twin().isNull() || p == e || getEdgeMark(p)) break;
                h = p;
            }
        } else if (getEdgeFeatureMark(e) > 1) {
            setEdgeMark(e, true);
            collected.push_back(e);
        }
    }
    int count = 0;
    for (TopoMeshEdge& e : collected)
        for (TopoMeshVertex v : {e.origin(), e.dest()})
            if (getVertexID(v) < 0) setVertexID(v, count++);
    const int n = 2 * count;
    if (n == 0) {
        for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
            setVertexScalar(v, 0);
            setVertexSccsValue(v, 0);
        }
        return true;
    }
    Retopo::NonLinearSolver solver(n);
    solver.m_bLeastSquare = true;
    solver.m_iters = parameters->nMaxIterations;
    std::vector<double> x(n, 0.0);
    long long G = 0;
    kx::vector<double> cA, cB;
    for (TopoMeshEdge& e : collected) {
        TopoMeshVertex va = e.origin(), vb = e.dest();
        for (TopoMeshVertex v : {va, vb}) {
            if (getVertexMark(v)) continue;
            setVertexMark(v, true);
            const int b = 2 * getVertexID(v);
            solver.addEquation(new WaveEnergyTrigonometricConstraintOnFeatures({}, {b, b + 1}, 0.3873, amplitude));
            G += 2;
        }
        CalculateWaveTransitionVectorOnFeatures(e, cA, cB);
        const int a = 2 * getVertexID(va), b = 2 * getVertexID(vb);
        solver.addEquation(new WaveEnergyTransitionConstraintOnFeatures(cA, {a, a + 1, b}, 10.0));
        solver.addEquation(new WaveEnergyTransitionConstraintOnFeatures(cB, {b, b + 1, a}, 10.0));
        G += 6;
        if (a % 4 == 0) x[a] = 1;
    }
    setMinimiserOptions(solver, parameters, static_cast<int>(G));
    solver.setInitialValue(x.data(), n);
    solver.m_precision = 1e-10;
    solver.setSolverImpl(parameters->nNonLinearSolver == 1 ? "SolverDoubleDogLeg" : "SolverLMA");
    if (!solver.solve()) {
        RetopoLog::logInfo("Wave solve on feature curves failed\n");
        return false;
    }
    solver.getResults(x.data());
    if (!allFinite(x.data(), n)) {
        RetopoLog::logInfo("Wave solve produced values that are not numbers\n");
        return false;
    }
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        const int id = getVertexID(v);
        setVertexScalar(v, id >= 0 ? static_cast<float>(x[2 * id]) : 0.0f);
        setVertexSccsValue(v, id >= 0 ? static_cast<float>(x[2 * id + 1]) : 0.0f);
    }
    return true;
}

namespace {
struct FeatureLine;
struct FeatureVertex {
    int valence = 0;
    kx::vector<FeatureLine*> lines;
};
struct FeatureLine {
    float length = 0;
    int anchoredEnds = 0;
    kx::vector<TopoMeshEdge> edges;
    FeatureVertex* startNode = nullptr;
    FeatureVertex* endNode = nullptr;
    void append(TopoMeshEdge h)
    {
        setEdgeMark(h, true);
        edges.push_back(h);
        length = static_cast<float>(static_cast<double>(length) + h.length());
    }
};

// The first one-ring edge of cur with feature mark 2 or more other than `prev` and its
// twin, with the ring vertex at its position; none when the ring has no such edge.
bool continueCurve(TopoMeshVertex cur, TopoMeshEdge prev, TopoMeshEdge& next, TopoMeshVertex& far)
{
    kx::vector<TopoMeshVertex> vs;
    kx::vector<TopoMeshEdge> es;
    getOneRing(cur, vs, es);
    for (int k = 0; k < es.size(); ++k) {
        if (getEdgeFeatureMark(es[k]) < 2 || es[k] == prev || es[k] == prev.twin()) continue;
        next = es[k];
        far = vs[k];
        return true;
    }
    return false;
}
// Extends L along the curve from cur (reached by prev) while `goOn(cur)` holds; returns
// where the walk stopped. At most maxSteps edges; a ring without a continuing curve
// edge ends the walk with the line so far.
template <typename GoOn>
TopoMeshVertex walkCurve(FeatureLine* L, TopoMeshVertex cur, TopoMeshEdge prev, int maxSteps, GoOn goOn)
{
    for (int steps = 0; goOn(cur) && steps < maxSteps; ++steps) {
        TopoMeshEdge g;
        TopoMeshVertex far;
        if (!continueCurve(cur, prev, g, far)) break;
        L->append(g);
        cur = far;
        prev = g;
    }
    return cur;
}
} // namespace

bool ComputeWaveEnergyOnFeatures(TopoMesh* mesh, Retopo::Parameters* parameters, const kx::vector<int>& featureCount)
{
    if (!mesh) return true;
    const bool freeDangling = parameters ? parameters->bFeatureWaveOption : true;
    const int maxSteps = mesh->numEdges() + 1;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
        setEdgeID(e, -1);
        setEdgeMark(e, false);
    }
    int nextId = 0;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next())
        if (getEdgeID(e) < 0) setEdgeID(e, nextId++);
    int pos = 0;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        setVertexMark(v, false);
        setVertexID(v, pos++);
        setVertexScalar(v, 0);
        setVertexSccsMark(v, 0);
        setVertexSccsValue(v, 0);
    }
    auto count = [&](TopoMeshVertex v) {
        const int id = getVertexID(v);
        return id >= 0 && id < featureCount.size() ? featureCount[id] : -1;
    };
    kx::map<TopoMeshVertex, FeatureVertex*> nodes;
    kx::list<FeatureLine*> lines;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        const int c = count(v);
        if (c >= 1 && c != 2) {
            auto* node = new FeatureVertex();
            node->valence = c;
            node->lines.reserve(c);
            nodes[v] = node;
        }
    }
    auto nodeOf = [&](TopoMeshVertex v) -> FeatureVertex* {
        auto it = nodes.find(v);
        return it == nodes.end() ? nullptr : it->second;
    };
    // Boundary runs.
    for (auto& kv : nodes) {
        if (!kv.first.onBoundary()) continue;
        auto* L = new FeatureLine();
        L->startNode = kv.second;
        kxGeom::TopoMeshBoundaryIterator it;
        it.reset(kv.first, true);
        bool kept = false;
        int steps = 0;
        for (TopoMeshEdge h = it.edge(); !h.isNull() && steps < maxSteps; h = it.next(), ++steps) {
            L->append(h);
            TopoMeshVertex w = h.dest();
            if (count(w) == 2) continue;
            if (w == kv.first) {
                L->anchoredEnds = 2;
                kv.second->lines.push_back(L);
                kept = true;
            } else if (FeatureVertex* end = nodeOf(w)) {
                L->endNode = end;
                L->anchoredEnds = 2;
                kv.second->lines.push_back(L);
                end->lines.push_back(L);
                kept = true;
            }
            break;
        }
        if (kept) lines.push_back(L);
        else delete L;
    }
    // Curve lines from the nodes.
    for (auto& kv : nodes) {
        kx::vector<TopoMeshVertex> vs;
        kx::vector<TopoMeshEdge> es;
        getOneRing(kv.first, vs, es);
        for (int k = 0; k < es.size(); ++k) {
            TopoMeshEdge h = es[k];
            if (getEdgeFeatureMark(h) < 2 || getEdgeMark(h)) continue;
            auto* L = new FeatureLine();
            L->startNode = kv.second;
            L->anchoredEnds = kv.second->valence != 1 ? 1 : 0;
            L->append(h);
            const TopoMeshVertex cur = walkCurve(L, vs[k], h, maxSteps, [&](TopoMeshVertex x) { return count(x) == 2; });
            if (cur == kv.first) {
                L->anchoredEnds = 2;
            } else if (FeatureVertex* end = nodeOf(cur)) {
                L->endNode = end;
                end->lines.push_back(L);
                if (count(cur) != 1) L->anchoredEnds += 1;
            }
            lines.push_back(L);
            kv.second->lines.push_back(L);
        }
    }
    // Loops without nodes.
    for (TopoMeshEdge h = mesh->firstEdge(); !h.isNull(); h = h.next()) {
        if (getEdgeMark(h) || !(getEdgeFeatureMark(h) >= 2 || h.twin().isNull())) continue;
        auto* L = new FeatureLine();
        if (!h.twin().isNull()) {
            L->append(h);
            const TopoMeshVertex start = h.origin();
            walkCurve(L, h.dest(), h, maxSteps, [&](TopoMeshVertex x) { return x != start; });
        } else {
            kxGeom::TopoMeshBoundaryIterator it;
            it.reset(h, true);
            int steps = 0;
            for (TopoMeshEdge g = it.edge(); !g.isNull() && steps < maxSteps; g = it.next(), ++steps) L->append(g);
        }
        lines.push_back(L);
    }
    lines.sort([](const FeatureLine* a, const FeatureLine* b) { return a->length < b->length; });
    for (FeatureLine* L : lines) {
        if (L->edges.empty()) continue;
        if (L->anchoredEnds == 1 && freeDangling && count(L->edges.front().origin()) == 1) {
            bool twins = true;
            for (auto& e : L->edges) twins = twins && !e.twin().isNull();
            if (twins) {
                kx::vector<TopoMeshEdge> reversed;
                for (int j = L->edges.size() - 1; j >= 0; --j) reversed.push_back(L->edges[j].twin());
                L->edges.swap(reversed);
            }
        }
        TopoMeshVertex vs = L->edges.front().origin(), ve = L->edges.back().dest();
        const int cs = count(vs), ce = count(ve);
        kx::vector<double> phi;
        double T = 0;
        for (auto& e : L->edges) {
            phi.push_back(CalculateWaveTransitionPhaseOffsetOnFeatures(e));
            T += std::fabs(phi.back());
        }
        const double H = T * kInvPi;
        // A line shorter than half a wave with a dangling end, or one that holds no
        // phase at all (or not a number), carries no wave of its own.
        if (!(H > 0) || !std::isfinite(H) || (H < 0.5 && (cs < 2 || ce < 2))) {
            for (auto& e : L->edges) setEdgeFeatureMark(e, 0);
            continue;
        }
        double scale = 1.0, c, s = 0;
        auto writeStart = [&](double value) {
            setVertexScalar(vs, static_cast<float>(value));
            setVertexSccsValue(vs, 0);
            setVertexMark(vs, true);
        };
        if (L->anchoredEnds == 1 && freeDangling) {
            if (getVertexMark(vs)) c = getVertexScalar(vs);
            else {
                c = getVertexID(vs) % 2 == 0 ? 1 : -1;
                writeStart(c);
            }
        } else {
            int k;
            const bool ms = getVertexMark(vs), me = getVertexMark(ve);
            if (ms && me) {
                const int fl = static_cast<int>(std::floor(H));
                const bool wantEven = getVertexScalar(vs) * getVertexScalar(ve) > 0;
                k = (fl % 2 == 0) == wantEven ? fl : fl + 1;
            } else {
                k = static_cast<int>(std::floor(H + 0.5));
            }
            scale = k / H;
            if (ms) {
                c = getVertexScalar(vs);
            } else if (me) {
                c = getVertexScalar(ve) * (k % 2 ? -1 : 1);
                writeStart(c);
            } else {
                c = getVertexID(vs) % 2 == 0 ? 1 : -1;
                writeStart(c);
            }
        }
        const double phi0 = phi[0] * scale;
        double sgn = ((c > 0 && phi0 < 0) || (c < 0 && phi0 > 0)) ? -1 : 1;
        double acc = 0;
        long long last = 0;
        for (int j = 0; j < phi.size(); ++j) {
            const double pj = phi[j] * scale;
            acc += std::fabs(pj);
            const long long g = static_cast<long long>(std::floor(acc * kInvPi));
            if (g > last) {
                sgn = -sgn;
                last = g;
            }
            const double theta = pj * phi0 >= 0 ? pj : -pj;
            const float cn = static_cast<float>(c * std::cos(theta) - s * std::sin(theta));
            const float sn = static_cast<float>(std::sqrt(std::max(0.0, 1.0 - static_cast<double>(cn) * cn)) * sgn);
            c = cn;
            s = sn;
            TopoMeshVertex end = L->edges[j].dest();
            if (j + 1 == phi.size() && getVertexMark(ve)) continue;
            setVertexScalar(end, cn);
            setVertexSccsValue(end, sn);
            setVertexMark(end, true);
        }
    }
    for (FeatureLine* L : lines) delete L;
    for (auto& kv : nodes) delete kv.second;
    return true;
}

PlatformRandom::PlatformRandom(unsigned seed)
{
    // Additive feedback generator of degree 31 seeded by a linear congruence, the
    // platform's default generator.
    if (seed == 0) seed = 1;
    int32_t r[34];
    r[0] = static_cast<int32_t>(seed);
    for (int i = 1; i < 31; ++i) {
        const int32_t hi = r[i - 1] / 127773, lo = r[i - 1] % 127773;
        int32_t word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        r[i] = word;
    }
    for (int i = 0; i < 31; ++i) m_r[i] = r[i];
    m_front = 3;
    m_rear = 0;
    for (int i = 0; i < 310; ++i) next();
}

int PlatformRandom::next()
{
    uint32_t* state = reinterpret_cast<uint32_t*>(m_r);
    state[m_front] += state[m_rear];
    const int result = static_cast<int>((state[m_front] >> 1) & 0x7fffffff);
    if (++m_front >= 31) m_front = 0;
    if (++m_rear >= 31) m_rear = 0;
    return result;
}

bool SolveWaveEnergyInternally(TopoMesh* mesh, Retopo::Parameters* parameters)
{
    if (!mesh || !parameters) return false;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) setVertexMark(v, false);
    clearEdgeMarks(*mesh);
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next())
        if (IsFeature(e)) {
            setEdgeMark(e, true);
            setVertexMark(e.origin(), true);
            setVertexMark(e.dest(), true);
        }
    int f = 0;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) setVertexID(v, getVertexMark(v) ? -1 : f++);
    const int n = 4 * f;
    Retopo::NonLinearSolver solver(n);
    solver.m_bLeastSquare = true;
    solver.m_iters = parameters->nMaxIterations;
    std::vector<double> x(std::max(n, 1), 0.0);
    PlatformRandom random(static_cast<unsigned>(mesh->numEdges()));
    std::vector<bool> visited(f, false);
    long long G = 0;
    kx::vector<double> cA(5), cB(5);
    const kx::vector<bool> none;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
        if (getEdgeMark(e) || IsFeature(e)) continue;
        TopoMeshVertex va = e.origin(), vb = e.dest();
        const bool ma = getVertexMark(va), mb = getVertexMark(vb);
        if (ma && mb) continue;
        CalculateWaveTransitionVectorGeneral(e, cA, cB, none, false, false);
        auto fromFixed = [&](TopoMeshVertex fixed, kx::vector<double>& toward, kx::vector<double>& back, TopoMeshVertex freeV) {
            const double c = getVertexScalar(fixed), s = getVertexSccsValue(fixed);
            const double t = getVertexSccsMark(fixed) >= 0 ? toward[2] : toward[1];
            const int b = 4 * getVertexID(freeV);
            solver.addEquation(new WaveEnergyTransitionConstraintFromFeatures({c * toward[0] + t * s}, {b}, 1.0));
            back[4] = -c;
            solver.addEquation(new WaveEnergyTransitionConstraintToFeatures(back, {b, b + 1, b + 2, b + 3}, 1.0));
            G += 5;
        };
        if (ma) {
            fromFixed(va, cA, cB, vb);
        } else if (mb) {
            fromFixed(vb, cB, cA, va);
        } else {
            const int a = 4 * getVertexID(va), b = 4 * getVertexID(vb);
            solver.addEquation(new WaveEnergyTransitionConstraint(cA, {a, a + 1, a + 2, a + 3, b}, 1.0));
            solver.addEquation(new WaveEnergyTransitionConstraint(cB, {b, b + 1, b + 2, b + 3, a}, 1.0));
            G += 10;
        }
        TopoMeshVertex u = ma ? vb : va;
        const int id = getVertexID(u);
        if (!visited[id]) {
            visited[id] = true;
            const double w = GetWight17_18(mesh, u, mesh->numVertices());
            kx::vector<int> four{4 * id, 4 * id + 1, 4 * id + 2, 4 * id + 3};
            solver.addEquation(new WaveEnergyTrigonometricConstraint({}, four, w));
            solver.addEquation(new WaveEnergyTrigonometricRelationConstraint({}, four, w));
            G += 8;
        }
        setEdgeMark(e, true);
    }
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        if (getVertexMark(v)) continue;
        const double u = random.next() * 2.9258361585343192e-9, w = random.next() * 2.9258361585343192e-9;
        const int b = 4 * getVertexID(v);
        x[b] = std::cos(u) * std::cos(w);
        x[b + 1] = std::cos(u) * std::sin(w);
        x[b + 2] = std::sin(u) * std::cos(w);
        x[b + 3] = std::sin(u) * std::sin(w);
    }
    setMinimiserOptions(solver, parameters, static_cast<int>(G));
    solver.setCustomerParameter("LowBound", "-0.999999");
    solver.setCustomerParameter("UpBound", "0.999999");
    solver.setInitialValue(x.data(), n);
    solver.m_precision = 1e-10;
    solver.setSolverImpl(parameters->nNonLinearSolver == 1 ? "SolverDoubleDogLeg" : "SolverLMA");
    if (!solver.solve()) return false;
    solver.getResults(x.data());
    if (!allFinite(x.data(), n)) {
        RetopoLog::logInfo("Wave solve produced values that are not numbers\n");
        return false;
    }
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next())
        if (!getVertexMark(v)) setVertexScalar(v, static_cast<float>(x[4 * getVertexID(v)]));
    return true;
}
