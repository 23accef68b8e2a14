// Parameterization of the working mesh over the quad cells: cell map, adjacency and
// transitions, the cell-coordinate solve, locks and the final smoothing.
#include "retopology/include/Parameterization.h"

#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <set>

#include "retopology/include/Parameters.h"
#include "retopology/include/ProcessMSC.h"
#include "retopology/include/Progress.h"
#include "retopology/include/Solver.h"
#include "retopology/include/State.h"
#include "retopology/include/UtilGeometry.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;

namespace Retopo {

namespace {

const double kCornerU[4] = {0, 1, 1, 0};
const double kCornerV[4] = {0, 0, 1, 1};
const double kWalkU[4] = {1, 0, -1, 0};
const double kWalkV[4] = {0, 1, 0, -1};
const int kWorkers = 16;

int mod4(int i) { return ((i % 4) + 4) % 4; }

int cellOf(int ci) { return ci < 0 ? -(ci + 1) : ci; }

double clamp01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

int vertexId(TopoMeshVertex v) { return getVertexID(v); }

// Position used for the edge weights: the input surface point of the first origin record.
bool originPosition(State* s, TopoMeshVertex v, kxLinear::Point& out, kxLinear::Point& stored)
{
    if (!hasVertexOrigin(v)) return false;
    const VertexOriginList* list = static_cast<const VertexOriginList*>(getVertexOrigin(v));
    if (!list || list->empty()) return false;
    const VertexOrigin& o = (*list)[0];
    stored = kxLinear::Point(o.x, o.y, o.z);
    out = stored;
    if (s->m_pSurfaceCallback) {
        SurfacePoint sp;
        sp.faceIndex = o.face;
        sp.u = o.u;
        sp.v = o.v;
        sp.position = stored;
        double x = 0, y = 0, z = 0;
        s->m_pSurfaceCallback(sp, x, y, z);
        out = kxLinear::Point(x, y, z);
    }
    return true;
}

double cotEdge(State* s, TopoMeshEdge e, double& storedSum)
{
    TopoMeshVertex a = e.origin(), b = e.nextInFace().origin(), c = e.nextInFace().nextInFace().origin();
    kxLinear::Point pa, pb, pc, sa, sb, sc;
    if (!originPosition(s, a, pa, sa) || !originPosition(s, b, pb, sb) || !originPosition(s, c, pc, sc)) return 0;
    const double w = cotAngle(pc, pa, pb);
    storedSum += s->m_pSurfaceCallback ? cotAngle(sc, sa, sb) : w;
    return w;
}

struct SolverSparseMatrix {
    SolverSparseMatrix(int rows, int reserve)
    {
        rightHandSide.reserve(rows);
        rowStarts.reserve(rows + 1);
        columns.reserve(reserve);
        values.reserve(reserve);
    }
    void addRow(const kx::vector<int>& cols, const kx::vector<double>& vals, double rhs)
    {
        rowStarts.push_back(columns.size());
        columns.insert(columns.end(), cols.begin(), cols.end());
        values.insert(values.end(), vals.begin(), vals.end());
        rightHandSide.push_back(rhs);
    }
    bool feed(LinearSolver* solver)
    {
        rowStarts.push_back(columns.size());
        const int n = rightHandSide.size();
        return solver->setupMatrix(n, n, values.size(), values.data(), rightHandSide.data(), columns.data(), rowStarts.data(),
                                   true, nullptr, nullptr);
    }
    kx::vector<int> columns;
    kx::vector<double> values;
    kx::vector<double> rightHandSide;
    kx::vector<int> rowStarts;
};

} // namespace

void cornerCoordinates(int k, double& u, double& v)
{
    u = kCornerU[mod4(k)];
    v = kCornerV[mod4(k)];
}

// ---------------------------------------------------------------------------
// affine transforms

void AffineTransform::setRotation(int r)
{
    switch (r) {
    case 0: *this = AffineTransform(); break;
    case 1: a = 0, b = -1, c = 1, d = 1, e = 0, f = 0; break;
    case 2: a = -1, b = 0, c = 1, d = 0, e = -1, f = 1; break;
    case 3: a = 0, b = 1, c = 0, d = -1, e = 0, f = 1; break;
    default: break;
    }
}

void AffineTransform::addTranslation(int k)
{
    switch (k) {
    case 0: f -= 1; break;
    case 1: c += 1; break;
    case 2: f += 1; break;
    case 3: c -= 1; break;
    default: break;
    }
}

AffineTransform AffineTransform::operator*(const AffineTransform& t) const
{
    AffineTransform r;
    r.a = t.a * a + t.b * d;
    r.b = t.a * b + t.b * e;
    r.c = t.a * c + t.b * f + t.c;
    r.d = t.d * a + t.e * d;
    r.e = t.d * b + t.e * e;
    r.f = t.d * c + t.e * f + t.f;
    return r;
}

// ---------------------------------------------------------------------------
// inverse bilinear coordinates

kxLinear::Vector resolveEquation(const kxLinear::Vector& e0, const kxLinear::Vector& e1, const kxLinear::Vector& e2,
                                 const kxLinear::Vector& e3)
{
    const float num = std::fabs(static_cast<float>(e1.x)) + std::fabs(static_cast<float>(e1.y)) +
                      std::fabs(static_cast<float>(e2.x)) + std::fabs(static_cast<float>(e2.y));
    const float den = std::fabs(static_cast<float>(e3.x)) + std::fabs(static_cast<float>(e3.y));
    const double ratio = static_cast<double>(num) / static_cast<double>(den);
    double x, y;
    if (ratio > 1000) {
        x = (e0.y * e2.x - e2.y * e0.x) / (e2.y * e1.x - e1.y * e2.x);
        y = -(e0.x + e1.x * x) / e2.x;
        return kxLinear::Vector(x, y, 0);
    }
    const double qa = e1.y * e3.x - e3.y * e1.x;
    const double qb = e1.y * e2.x - e2.y * e1.x + e0.y * e3.x - e3.y * e0.x;
    const double qc = e2.x * e0.y - e2.y * e0.x;
    if (std::fabs(static_cast<float>(qa)) <= 1e-5f * std::fabs(static_cast<float>(qc))) {
        x = -qc / qb;
    } else {
        const double D = std::max(0.0, qb * qb - 4 * qa * qc);
        const double r = std::sqrt(static_cast<float>(D));
        const double x1 = (r - qb) * 0.5 / qa, x2 = -(qb + r) * 0.5 / qa;
        x = std::fabs(static_cast<float>(x2 - 0.5)) <= std::fabs(static_cast<float>(x1 - 0.5)) ? x2 : x1;
    }
    y = -(e0.x + e1.x * x) / (e2.x + e3.x * x);
    return kxLinear::Vector(x, y, 0);
}

bool relocate2DQuad(kxLinear::Point& p, const kxLinear::Point& a, const kxLinear::Point& b, const kxLinear::Point& c,
                    const kxLinear::Point& d)
{
    const kxLinear::Vector e0 = a - p, e1 = b - a, e2 = c - a, e3 = a - b - c + d;
    double s, t;
    if (std::fabs(static_cast<float>(e2.x)) <= std::fabs(static_cast<float>(e1.x))) {
        const kxLinear::Vector r = resolveEquation(e0, e2, e1, e3);
        t = r.x;
        s = r.y;
    } else {
        const kxLinear::Vector r = resolveEquation(e0, e1, e2, e3);
        s = r.x;
        t = r.y;
    }
    p = kxLinear::Point(s, t, 0);
    return true;
}

bool relocate3DQuad(kxLinear::Point& p, const kxLinear::Point& a, const kxLinear::Point& b, const kxLinear::Point& c,
                    const kxLinear::Point& d)
{
    const kxLinear::Vector x = b - a, y = d - a;
    auto flat = [&](const kxLinear::Point& q) { return kxLinear::Point(q * x, q * y, 0); };
    kxLinear::Point q = flat(p);
    relocate2DQuad(q, flat(a), flat(b), flat(c), flat(d));
    p = q;
    return true;
}

// ---------------------------------------------------------------------------
// transitions

AffineTransform CellInfo::getSideTransition(TopoMeshVertex w, int s, bool shear) const
{
    const int s1 = mod4(s + 1);
    if (!shear || (cornerValences[s] == 4 && cornerValences[s1] == 4)) return sides[s].transition;
    const double d0 = (cornerPositions[s] - w.point()).length(), d1 = (cornerPositions[s1] - w.point()).length();
    double t = d0 / (d0 + d1);
    if (std::isnan(t)) t = 0.5;
    const double th0 = cornerValences[s] ? 2 * M_PI / cornerValences[s] - M_PI / 2 : 0;
    const double th1 = cornerValences[s1] ? M_PI / 2 - 2 * M_PI / cornerValences[s1] : 0;
    const double th = th0 + (th1 - th0) * t;
    const double k = static_cast<double>(2.0f * std::sin(static_cast<float>(th)));
    AffineTransform toBottom, shearing, back;
    toBottom.setRotation(mod4(4 - s));
    shearing.b = k;
    back.setRotation(s);
    return sides[s].transition * toBottom * shearing * back;
}

void CellInfo::transformFromAdjacentCell(Parameterization* p, int s, double& u, double& v) const
{
    const int n = sides[s].adjacentCell;
    if (n < 0 || n >= p->cells.size()) return;
    const CellInfo& N = p->cells[n];
    const int mode = p->state->m_parameters.nRefineMode;
    auto lerp = [](const kxLinear::Point& x, const kxLinear::Point& y, double t) { return x + (y - x) * t; };
    if (mode == 9) {
        kxLinear::Point q = lerp(lerp(N.cornerPositions[0], N.cornerPositions[1], u), lerp(N.cornerPositions[3], N.cornerPositions[2], u), v);
        relocate3DQuad(q, cornerPositions[0], cornerPositions[1], cornerPositions[3], cornerPositions[2]);
        u = q.x;
        v = q.y;
        return;
    }
    const int s1 = mod4(s + 1);
    double a0 = cornerValences[s] ? 2 * M_PI / cornerValences[s] : M_PI / 2;
    double a1 = cornerValences[s1] ? 2 * M_PI / cornerValences[s1] : M_PI / 2;
    if (mode == 2) {
        a0 = (a0 + M_PI / 2) * 0.5;
        a1 = (a1 + M_PI / 2) * 0.5;
    }
    double l0 = 1, l1 = 1;
    if (mode == 1) {
        const double table[7] = {1, 1, 1, static_cast<double>(0.8f), 1, static_cast<double>(0.8f), static_cast<double>(0.6f)};
        auto length = [&](int valence) { return valence >= 0 && valence < 7 ? table[valence] : 0.5; };
        l0 = length(cornerValences[s]);
        l1 = length(cornerValences[s1]);
    }
    int j = -1;
    for (int k = 0; k < 4 && j < 0; ++k)
        if (N.sides[k].adjacentCell == index) j = k;
    if (j < 0) return;
    if (mode == 3 || mode == 4) {
        const double deltas[4] = {v, 1 - u, 1 - v, u};
        const double delta = clamp01(deltas[j]);
        a0 = a0 + (M_PI / 2 - a0) * delta;
        a1 = a1 + (M_PI / 2 - a1) * delta;
    }
    const double s0 = std::sin(static_cast<float>(a0)), c0 = std::cos(static_cast<float>(a0));
    const double sn1 = std::sin(static_cast<float>(a1)), c1 = std::cos(static_cast<float>(a1));
    const kxLinear::Point P[6] = {kxLinear::Point(-l0 * s0, 1 - l0 * c0, 0), kxLinear::Point(0, 1, 0),
                                  kxLinear::Point(l0 * s0, 1 - l0 * c0, 0),  kxLinear::Point(-l1 * sn1, l1 * c1, 0),
                                  kxLinear::Point(0, 0, 0),                  kxLinear::Point(l1 * sn1, l1 * c1, 0)};
    const int R[4] = {4, 1, 2, 5}, L[4] = {1, 4, 3, 0};
    kxLinear::Point Nc[4], Hc[4];
    for (int k = 0; k < 4; ++k) {
        Nc[k] = P[R[mod4(k - j)]];
        Hc[k] = P[L[mod4(k - s)]];
    }
    kxLinear::Point q = lerp(lerp(Nc[0], Nc[1], u), lerp(Nc[3], Nc[2], u), v);
    relocate2DQuad(q, Hc[0], Hc[1], Hc[3], Hc[2]);
    u = q.x;
    v = q.y;
}

int CellInfo::getUnlockedTransition(Parameterization* p, TransformedVertex& w, int depth, int excludedCell)
{
    const Parameters& prm = p->state->m_parameters;
    int ci = getVertexCellIndex(w.vertex);
    if (ci < 0) {
        for (int k = 0; k < 4; ++k)
            if (cornerVertices[k] == w.vertex) {
                w.transform = AffineTransform::constant(kCornerU[k], kCornerV[k]);
                w.u = kCornerU[k];
                w.v = kCornerV[k];
                return 0;
            }
        ci = cellOf(ci);
    }
    if (ci == index) {
        w.transform = AffineTransform();
        w.u = getVertexCellU(w.vertex);
        w.v = getVertexCellV(w.vertex);
        return 0;
    }
    for (int s = 0; s < 4; ++s)
        if (sides[s].adjacentCell == ci) {
            w.transform = getSideTransition(w.vertex, s, prm.bTransitionOption);
            w.u = getVertexCellU(w.vertex);
            w.v = getVertexCellV(w.vertex);
            transformFromAdjacentCell(p, s, w.u, w.v);
            return 1;
        }
    if (depth >= prm.nSmoothUVLevel) return -1;
    int best = 100;
    auto tryNeighbour = [&](int n, int s) {
        if (n < 0 || n >= p->cells.size()) return;
        TransformedVertex W;
        W.vertex = w.vertex;
        const int r = p->cells[n].getUnlockedTransition(p, W, depth + 1, index);
        if (r < 0) return;
        if (p->isLocked(w.vertex)) W.transform = AffineTransform::constant(W.u, W.v);
        if (r < best) {
            w.transform = W.transform * getSideTransition(w.vertex, s, prm.bTransitionOption);
            w.u = W.u;
            w.v = W.v;
            transformFromAdjacentCell(p, s, w.u, w.v);
            best = r;
        }
    };
    if (prm.nTransitionMode != 1) {
        int nearest = 0;
        double bestDistance = DBL_MAX;
        for (int k = 0; k < 4; ++k) {
            const double dist = (cornerPositions[k] - w.vertex.point()).length();
            if (dist < bestDistance) {
                bestDistance = dist;
                nearest = k;
            }
        }
        int tried = 0;
        for (int step = 0, s = mod4(nearest + 3); step < 4 && tried < 2; ++step, s = mod4(s + 1)) {
            const int n = sides[s].adjacentCell;
            if (n < 0 || n == excludedCell) continue;
            ++tried;
            tryNeighbour(n, s);
        }
    }
    if (prm.nTransitionMode > 0 && index >= 0 && index < p->cellRoutes.size()) {
        for (const CellRoute& r : p->cellRoutes[index])
            if (r.cell == ci) {
                if (r.firstSide >= 0) tryNeighbour(sides[r.firstSide].adjacentCell, r.firstSide);
                break;
            }
    }
    return best < 100 ? best + 1 : -1;
}

int CellInfo::getTransition(Parameterization* p, TransformedVertex& w, int depth, int excludedCell)
{
    const int r = getUnlockedTransition(p, w, depth, excludedCell);
    if (r >= 0 && p->isLocked(w.vertex)) w.transform = AffineTransform::constant(w.u, w.v);
    return r;
}

bool Parameterization::isLocked(TopoMeshVertex v) const
{
    const int id = vertexId(v);
    return id >= 0 && id < locked.size() && locked[id];
}

bool Parameterization::calculateAdjacentVertexTransformation(TopoMeshVertex anchor, TopoMeshVertex other, AffineTransform& t)
{
    const int ca = cellOf(getVertexCellIndex(anchor)), co = getVertexCellIndex(other);
    if (ca < 0 || ca >= cells.size()) return false;
    if (!isLocked(other)) {
        if (co < 0) return false;
        t = AffineTransform();
        if (ca != co) {
            CellInfo::TransformedVertex w;
            w.vertex = other;
            if (cells[ca].getUnlockedTransition(this, w, 0, -1) < 0) return false;
            t = w.transform;
        }
        return true;
    }
    t = AffineTransform::constant(0, 0);
    if (co < 0) {
        for (int k = 0; k < 4; ++k)
            if (cells[ca].cornerVertexIds[k] == vertexId(other)) {
                t = AffineTransform::constant(kCornerU[k], kCornerV[k]);
                return true;
            }
        return false;
    }
    double u = getVertexCellU(other), v = getVertexCellV(other);
    if (ca != co) {
        CellInfo::TransformedVertex w;
        w.vertex = other;
        if (cells[ca].getUnlockedTransition(this, w, 0, -1) < 0) return false;
        u = w.u;
        v = w.v;
    }
    t = AffineTransform::constant(u, v);
    return true;
}

// ---------------------------------------------------------------------------
// edge weights, cell map, adjacency

void Parameterization::calculateEdgeWeights()
{
    kxGeom::TopoMesh* mesh = state->m_pMesh;
    kx::vector<TopoMeshEdge> edges;
    std::set<const kxGeom::EdgeRec*> seen;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
        if (seen.count(e.rec())) continue;
        seen.insert(e.rec());
        if (!e.twin().isNull()) seen.insert(e.twin().rec());
        edges.push_back(e);
    }
    struct Diagnostics {
        double worst = 0, worstStored = 0;
        int degenerate = 0;
        kxLinear::Point from, to;
    };
    kx::vector<Diagnostics> perWorker(kWorkers);
    const double limit = state->m_parameters.fEdgeWeightLimit;
    const int n = edges.size();
#pragma omp parallel for schedule(static) num_threads(kWorkers)
    for (int i = 0; i < n; ++i) {
        Diagnostics& dg = perWorker[omp_get_thread_num() % kWorkers];
        TopoMeshEdge e = edges[i];
        double stored = 0;
        double w = cotEdge(state, e, stored);
        if (!e.twin().isNull()) w = (w + cotEdge(state, e.twin(), stored)) * 0.5;
        if (std::fabs(w) > std::fabs(dg.worst)) {
            dg.worst = w;
            kxLinear::Point s0, s1;
            originPosition(state, e.origin(), dg.from, s0);
            originPosition(state, e.dest(), dg.to, s1);
        }
        if (std::fabs(stored) > std::fabs(dg.worstStored)) dg.worstStored = stored;
        if (std::fabs(w) > 100000.0) ++dg.degenerate;
        w = std::min(w, limit);
        w = std::max(w, -limit);
        setEdgeWeight(e, w);
    }
    Diagnostics all;
    for (const Diagnostics& dg : perWorker) { // worker order; the first of equal magnitudes stays
        if (std::fabs(dg.worst) > std::fabs(all.worst)) {
            all.worst = dg.worst;
            all.from = dg.from;
            all.to = dg.to;
        }
        if (std::fabs(dg.worstStored) > std::fabs(all.worstStored)) all.worstStored = dg.worstStored;
        all.degenerate += dg.degenerate;
    }
    if (all.degenerate != 0) {
        RetopoLog::logInfo("Number of degenerated edges: %d\n", all.degenerate);
        RetopoLog::logInfo("Location: %f:%f:%f to %f,%f,%f (%f)\n", all.from.x, all.from.y, all.from.z, all.to.x, all.to.y,
                           all.to.z, all.worst);
        RetopoLog::logInfo("Worst weight with original positions: %f\n", all.worstStored);
    }
}

void Parameterization::createCellMap()
{
    result = dynamic_cast<MSCResult*>(state->m_pMSCResult);
    if (!result) return;
    const Parameters& prm = state->m_parameters;
    for (TopoMeshVertex v = state->m_pMesh->firstVertex(); !v.isNull(); v = v.next()) setVertexCellIndex(v, result->cellIndex(v));
    if (prm.bCellMapOptionA) return;
    for (int i = 0; i < result->numCells(); ++i)
        for (int j = 0; j < 4; ++j)
            if (!prm.bCellMapOptionB || result->cellCornerValence(i, j) != 4) setVertexCellIndex(result->cellCorner(i, j), -(i + 1));
}

bool Parameterization::calculateAdjacency()
{
    if (!result) return false;
    kxGeom::TopoMesh* mesh = state->m_pMesh;
    const int nc = result->numCells();
    int id = 0;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) setVertexID(v, id++);
    const int nv = id;
    cells.assign(nc, CellInfo());
    for (int c = 0; c < nc; ++c) {
        CellInfo& cell = cells[c];
        cell.index = c;
        for (int k = 0; k < 4; ++k) {
            const TopoMeshVertex corner = result->cellCorner(c, k);
            cell.cornerVertexIds[k] = vertexId(corner);
            cell.cornerPositions[k] = corner.point();
            cell.cornerVertices[k] = corner;
            cell.sides[k].adjacentCell = -1;
            cell.cornerValences[k] = result->cellCornerValence(c, k);
        }
        for (int k = 0; k < 4; ++k) {
            const int A = result->cellCornerNodeIndex(c, k), B = result->cellCornerNodeIndex(c, mod4(k + 1));
            for (int c2 : result->nodeUsages[A])
                for (int k2 = 0; k2 < 4; ++k2) {
                    if (result->cellCornerNodeIndex(c2, k2) != B || result->cellCornerNodeIndex(c2, mod4(k2 + 1)) != A) continue;
                    if (cell.sides[k].adjacentCell != -1) return false;
                    cell.sides[k].adjacentCell = c2;
                    cell.sides[k].transition.set(mod4(k - k2 + 2), k);
                }
        }
    }
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        const int c = cellOf(getVertexCellIndex(v));
        if (c < nc) cells[c].representativeVertex = v;
    }
    locked.assign(nv, false);
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        const int ci = getVertexCellIndex(v);
        if (ci >= 0) continue;
        const int c = cellOf(ci);
        if (c < nc)
            for (int k = 0; k < 4; ++k)
                if (cells[c].cornerVertices[k] == v) {
                    setVertexCellU(v, static_cast<float>(kCornerU[k]));
                    setVertexCellV(v, static_cast<float>(kCornerV[k]));
                    break;
                }
        locked[vertexId(v)] = true;
    }
    std::set<int> boundaryCorners;
    for (int c = 0; c < nc; ++c)
        for (int k = 0; k < 4; ++k) {
            if (cells[c].sides[k].adjacentCell != -1) continue;
            boundaryCorners.insert(cells[c].cornerVertexIds[k]);
            boundaryCorners.insert(cells[c].cornerVertexIds[mod4(k + 1)]);
            locked[cells[c].cornerVertexIds[k]] = true;
            locked[cells[c].cornerVertexIds[mod4(k + 1)]] = true;
            const int size = result->cellSideSize(c, k);
            double L = 0;
            for (int i = 0; i + 1 < size; ++i) L += (result->cellSideVertex(c, k, i + 1).point() - result->cellSideVertex(c, k, i).point()).length();
            double acc = 0;
            for (int i = 0; i < size; ++i) {
                const TopoMeshVertex w = result->cellSideVertex(c, k, i);
                if (i > 0) acc += (w.point() - result->cellSideVertex(c, k, i - 1).point()).length();
                const double t = L > 0 ? acc / L : 0;
                setVertexCellU(w, static_cast<float>(kCornerU[k] + kWalkU[k] * t));
                setVertexCellV(w, static_cast<float>(kCornerV[k] + kWalkV[k] * t));
                setVertexCellIndex(w, c);
                locked[vertexId(w)] = true;
            }
        }
    lockFeatureCurves();
    for (CellInfo& cell : cells)
        for (int k = 0; k < 4; ++k)
            if (boundaryCorners.count(cell.cornerVertexIds[k])) cell.cornerValences[k] *= 2;
    floatingNodes.clear();
    std::map<TopoMeshVertex, int> nodeOf;
    for (int c = 0; c < nc; ++c)
        for (int k = 0; k < 4; ++k) {
            const TopoMeshVertex v = cells[c].cornerVertices[k];
            auto it = nodeOf.find(v);
            if (it == nodeOf.end()) {
                it = nodeOf.emplace(v, floatingNodes.size()).first;
                floatingNodes.push_back(FloatingNode(v));
            }
        }
    for (int c = 0; c < nc; ++c)
        for (int k = 0; k < 4; ++k) floatingNodes[nodeOf[cells[c].cornerVertices[k]]].addCell(&cells[c], k);
    const int maxDepth = state->m_parameters.nSmoothUVLevel;
    cellRoutes.assign(nc, kx::vector<CellRoute>());
    kx::vector<int> stamp(nc, -1);
    for (int c = 0; c < nc; ++c) {
        kx::vector<CellRoute>& routes = cellRoutes[c];
        routes.reserve(maxDepth * 4 * maxDepth + 1);
        routes.push_back({c, -1, 0});
        stamp[c] = c;
        for (int q = 0; q < routes.size(); ++q) {
            const CellRoute e = routes[q];
            if (e.depth >= maxDepth) continue;
            for (int s = 0; s < 4; ++s) {
                const int n = cells[e.cell].sides[s].adjacentCell;
                if (n < 0 || stamp[n] == c) continue;
                routes.push_back({n, e.firstSide != -1 ? e.firstSide : s, e.depth + 1});
                stamp[n] = c;
            }
        }
    }
    int extraordinary = 0, highest = 0, highestPerCell = 0;
    for (int n = 0; n < result->numNodes(); ++n) {
        const int id2 = vertexId(result->nodeVertex(n));
        if (boundaryCorners.count(id2)) continue;
        const int valence = result->nodeValence(n);
        if (valence != 4) ++extraordinary;
        highest = std::max(highest, valence);
    }
    for (int c = 0; c < nc; ++c) {
        int count = 0;
        for (int k = 0; k < 4; ++k)
            if (result->cellCornerValence(c, k) != 4 && cells[c].sides[k].adjacentCell != -1 && cells[c].sides[mod4(k + 3)].adjacentCell != -1)
                ++count;
        highestPerCell = std::max(highestPerCell, count);
    }
    const int nodes = result->numNodes();
    RetopoLog::logInfo("Number of extraordinary nodes: %d (%f%%)\n", extraordinary, nodes ? 100.0 * extraordinary / nodes : 0.0);
    RetopoLog::logInfo("Highest valence: %d\n", highest);
    RetopoLog::logInfo("Highest EO node count per cell: %d\n", highestPerCell);
    return true;
}

// ---------------------------------------------------------------------------
// solve

bool Parameterization::calculateCellCoordinates()
{
    kxGeom::TopoMesh* mesh = state->m_pMesh;
    const int nv = mesh->numVertices();
    if (locked.size() != nv || cells.empty()) return false;
    kx::vector<int> unknown(nv, -1);
    int n = 0;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next())
        if (!locked[vertexId(v)]) unknown[vertexId(v)] = n++;
    Solver::declareSolvers();
    LinearSolver solver(2 * n);
    solver.m_bSymmetric = false;
    solver.m_bPositiveDefinite = false;
    solver.m_bLeastSquare = false;
    solver.m_bSparse = true;
    SolverSparseMatrix matrix(2 * nv, 16 * nv);
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    kx::vector<AdjacentVertex> kept;
    kx::vector<int> cu, cv;
    kx::vector<double> vu, vv;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        const int k = unknown[vertexId(v)];
        if (k < 0) continue;
        const int c = cellOf(getVertexCellIndex(v));
        if (c >= cells.size()) return false;
        CellInfo& H = cells[c];
        ring.clear();
        spokes.clear();
        kept.clear();
        getOneRing(v, ring, spokes);
        double S = 0;
        for (int j = 0; j < ring.size(); ++j) {
            CellInfo::TransformedVertex w;
            w.vertex = ring[j];
            if (H.getTransition(this, w, 0, -1) < 0) continue;
            AdjacentVertex a;
            a.vertexId = vertexId(ring[j]);
            a.vertex = ring[j];
            a.transform = w.transform;
            a.weight = getEdgeWeight(spokes[j]);
            S += a.weight;
            kept.push_back(a);
        }
        double g = 1.0 / S;
        if (!(g < 10)) g = 0;
        cu.assign(1, 2 * k);
        cv.assign(1, 2 * k + 1);
        vu.assign(1, -1.0);
        vv.assign(1, -1.0);
        double ru = 0, rv = 0;
        for (AdjacentVertex& a : kept) {
            const double w = a.weight * g;
            const int m = unknown[a.vertexId];
            const AffineTransform& t = a.transform;
            if (m >= 0) {
                if (t.a != 0) cu.push_back(2 * m), vu.push_back(t.a * w);
                if (t.b != 0) cu.push_back(2 * m + 1), vu.push_back(t.b * w);
                if (t.d != 0) cv.push_back(2 * m), vv.push_back(t.d * w);
                if (t.e != 0) cv.push_back(2 * m + 1), vv.push_back(t.e * w);
            }
            ru -= t.c * w;
            rv -= t.f * w;
        }
        matrix.addRow(cu, vu, ru);
        matrix.addRow(cv, vv, rv);
    }
    if (!matrix.feed(&solver)) return false;
    solver.setSolverImpl("SolverMKL_PARDISO");
    if (!solver.solve()) return false;
    kx::vector<double> x(2 * n);
    if (n > 0) solver.getResults(x.data());
    if (x.empty()) return false;
    const auto mm = std::minmax_element(x.begin(), x.end());
    if (*mm.first == 0 && *mm.second == 0) return false;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        const int k = unknown[vertexId(v)];
        if (k < 0) continue;
        if (!std::isfinite(x[2 * k]) || !std::isfinite(x[2 * k + 1])) return false;
        setVertexCellU(v, static_cast<float>(x[2 * k]));
        setVertexCellV(v, static_cast<float>(x[2 * k + 1]));
    }
    return true;
}

int Parameterization::relocateVertices()
{
    kxGeom::TopoMesh* mesh = state->m_pMesh;
    const int hopsAllowed = state->m_parameters.nRelocateMode;
    int moves = 0;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        int c = getVertexCellIndex(v);
        if (c < 0 || c >= cells.size()) continue;
        double u = getVertexCellU(v), w = getVertexCellV(v);
        int hops = 0;
        while (u < 0 || u > 1 || w < 0 || w > 1) {
            if (hops >= hopsAllowed) break;
            const int order[4] = {3, 1, 0, 2};
            const double excess[4] = {-u, u - 1, -w, w - 1};
            int side = -1;
            double best = 0;
            for (int o = 0; o < 4; ++o)
                if (excess[o] > best && cells[c].sides[order[o]].adjacentCell >= 0) {
                    best = excess[o];
                    side = order[o];
                }
            if (side < 0) break;
            const int n = cells[c].sides[side].adjacentCell;
            int back = -1;
            for (int k = 0; k < 4 && back < 0; ++k)
                if (cells[n].sides[k].adjacentCell == c) back = k;
            if (back < 0) break;
            double u2, w2;
            cells[n].sides[back].transition.apply(u, w, u2, w2);
            if ((u - 0.5) * (u - 0.5) + (w - 0.5) * (w - 0.5) <= (u2 - 0.5) * (u2 - 0.5) + (w2 - 0.5) * (w2 - 0.5)) {
                u = clamp01(u);
                w = clamp01(w);
            } else {
                c = n;
                u = u2;
                w = w2;
                ++hops;
                ++moves;
            }
        }
        setVertexCellU(v, static_cast<float>(clamp01(u)));
        setVertexCellV(v, static_cast<float>(clamp01(w)));
        setVertexCellIndex(v, c);
    }
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        const int c = getVertexCellIndex(v);
        if (c >= 0 && c < cells.size()) cells[c].representativeVertex = v;
    }
    return moves;
}

double FloatingNode::distance(TopoMeshVertex w) const
{
    const int ci = getVertexCellIndex(w);
    if (ci < 0)
        for (int i = 0; i < cells.size(); ++i)
            if (cells[i]->cornerVertices[corners[i]] == w) return 0;
    for (int i = 0; i < cells.size(); ++i)
        if (cells[i]->index == ci) {
            const int k = corners[i];
            const double du = getVertexCellU(w) - kCornerU[k], dv = getVertexCellV(w) - kCornerV[k];
            return std::sqrt(static_cast<float>(du * du + dv * dv));
        }
    return static_cast<double>(FLT_MAX);
}

void FloatingNode::update()
{
    if (cells.empty()) return;
    kxLinear::Point R = cells[0]->representativeVertex.isNull() ? vertex.point() : cells[0]->representativeVertex.point();
    for (CellInfo* c : cells)
        if (!c->representativeVertex.isNull() && getVertexCellIndex(c->representativeVertex) == c->index) R = c->representativeVertex.point();
    auto moveTo = [&](TopoMeshVertex w) {
        vertex = w;
        for (int i = 0; i < cells.size(); ++i) {
            cells[i]->cornerVertices[corners[i]] = w;
            cells[i]->cornerPositions[corners[i]] = w.point();
        }
    };
    const double far = static_cast<double>(FLT_MAX);
    for (int step = 0; step < 20; ++step) {
        const TopoMeshVertex x = vertex;
        kx::vector<TopoMeshVertex> ring;
        kx::vector<TopoMeshEdge> spokes;
        getOneRing(x, ring, spokes);
        const double d0 = distance(x);
        TopoMeshVertex next;
        if (d0 < far) {
            for (TopoMeshVertex w : ring)
                if (distance(w) < d0) {
                    next = w;
                    break;
                }
        } else {
            bool anyInside = false;
            for (TopoMeshVertex w : ring)
                if (distance(w) < far) {
                    next = w; // the first neighbour that lies in one of the node's cells
                    anyInside = true;
                    break;
                }
            if (!anyInside) {
                double best = (x.point() - R).length();
                for (TopoMeshVertex w : ring) {
                    const double dist = (w.point() - R).length();
                    if (dist < best) {
                        best = dist;
                        next = w;
                    }
                }
            }
        }
        if (next.isNull()) break;
        moveTo(next);
    }
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(vertex, ring, spokes);
    double bestSum = DBL_MAX;
    TopoMeshVertex ta, tb;
    for (TopoMeshEdge e : spokes) {
        if (e.origin() != vertex || e.face().isNull()) continue;
        const TopoMeshVertex a = e.dest(), b = e.nextInFace().dest();
        const double sum = distance(a) + distance(b);
        if (sum < bestSum) {
            bestSum = sum;
            ta = a;
            tb = b;
        }
    }
    if (ta.isNull()) return;
    const double d[3] = {distance(vertex), distance(ta), distance(tb)};
    if (d[0] == 0 || d[1] == 0 || d[2] == 0) return;
    const kxLinear::Point ps[3] = {vertex.point(), ta.point(), tb.point()};
    kxLinear::Point p(0, 0, 0);
    double weights = 0;
    for (int i = 0; i < 3; ++i) {
        p = p + ps[i] * (1 / d[i]);
        weights += 1 / d[i];
    }
    p = p * (1 / weights);
    for (int i = 0; i < cells.size(); ++i) cells[i]->cornerPositions[corners[i]] = p;
}

void Parameterization::updateNodes()
{
    for (FloatingNode& n : floatingNodes) n.update();
}

bool Parameterization::calculateParameterization()
{
    const int iterations = state->m_parameters.nParameterizationIterations;
    for (int pass = 0;; ++pass) {
        if (!calculateCellCoordinates()) return false;
        const int moved = relocateVertices();
        for (FloatingNode& n : floatingNodes) n.update();
        // Each pass done moves the bar (a first pass that settles everything is a step too).
        if (Progress::s_instance.setPhaseProgress(iterations ? std::min(1.0f, static_cast<float>(pass + 1) / iterations) : 1.0f))
            throw &RetopoError::s_cancelled;
        if (moved == 0 || pass + 1 >= iterations) return true;
    }
}

// ---------------------------------------------------------------------------
// locks

void Parameterization::lockPath(int a, int b, double L, kx::vector<TopoMeshVertex> path)
{
    int chosen = -1;
    double ua = 0, va = 0, ub = 0, vb = 0;
    for (int x : result->nodeUsages[a])
        for (int y : result->nodeUsages[b]) {
            if (x != y) continue;
            chosen = x;
            for (int k = 0; k < 4; ++k) {
                if (result->cellCornerNodeIndex(x, k) == a) cornerCoordinates(k, ua, va);
                if (result->cellCornerNodeIndex(x, k) == b) cornerCoordinates(k, ub, vb);
            }
            if (ua == 0 && va == 0 && ub == 0 && vb == 0) return;
        }
    if (chosen < 0) return;
    double acc = 0;
    for (int i = 0; i < path.size(); ++i) {
        const double t = L > 0 ? acc / L : 0;
        setVertexCellIndex(path[i], chosen);
        setVertexCellU(path[i], static_cast<float>(ua + (ub - ua) * t));
        setVertexCellV(path[i], static_cast<float>(va + (vb - va) * t));
        const int id = vertexId(path[i]);
        if (id >= 0 && id < locked.size()) locked[id] = true;
        if (i + 1 < path.size()) acc += (path[i + 1].point() - path[i].point()).length();
    }
}

void Parameterization::lockFeatureCurves()
{
    if (!result) return;
    std::map<TopoMeshVertex, int> nodeOf;
    for (int n = 0; n < result->numNodes(); ++n) nodeOf[result->nodeVertex(n)] = n;
    auto feature = [](TopoMeshEdge e) { return getEdgeFeatureMark(e) >= 2; };
    for (int n = 0; n < result->numNodes(); ++n) {
        const TopoMeshVertex start = result->nodeVertex(n);
        kx::vector<TopoMeshVertex> ring;
        kx::vector<TopoMeshEdge> spokes;
        getOneRing(start, ring, spokes);
        for (int r = 0; r < spokes.size(); ++r) {
            if (!feature(spokes[r])) continue;
            kx::vector<TopoMeshVertex> path{start};
            TopoMeshVertex cur = ring[r];
            TopoMeshEdge came = spokes[r];
            bool closed = false;
            for (;;) {
                path.push_back(cur);
                if (path.size() >= 1001) break;
                auto it = nodeOf.find(cur);
                if (it != nodeOf.end()) {
                    double L = 0;
                    for (int i = 0; i + 1 < path.size(); ++i) L += (path[i + 1].point() - path[i].point()).length();
                    lockPath(n, it->second, L, path);
                    closed = true;
                    break;
                }
                kx::vector<TopoMeshVertex> cr;
                kx::vector<TopoMeshEdge> ce;
                getOneRing(cur, cr, ce);
                int pick = -1;
                for (int k = 0; k < ce.size() && pick < 0; ++k) {
                    if (!feature(ce[k]) || ce[k] == came || ce[k] == came.twin()) continue;
                    if (cr[k] == path[path.size() - 2]) continue; // the edge just walked, seen from the other side
                    pick = k;
                }
                if (pick < 0) break;
                came = ce[pick];
                cur = cr[pick];
            }
            if (closed) continue;
            kxLinear::Vector d = path.back().point() - path.front().point();
            d.normalize();
            int winner = -1;
            double best = -1;
            for (int c : result->nodeUsages[n])
                for (int k = 0; k < 4; ++k) {
                    if (result->cellCornerNodeIndex(c, k) != n) continue;
                    for (int o : {mod4(k + 1), mod4(k + 3)}) {
                        const int cand = result->cellCornerNodeIndex(c, o);
                        kxLinear::Vector to = result->nodeVertex(cand).point() - start.point();
                        to.normalize();
                        const double score = d * to;
                        if (score > best) {
                            best = score;
                            winner = cand;
                        }
                    }
                }
            if (winner >= 0) lockPath(n, winner, (result->nodeVertex(winner).point() - start.point()).length(), path);
        }
    }
}

void Parameterization::lockCellCenterVertices()
{
    kx::vector<TopoMeshVertex> best(cells.size());
    kx::vector<float> bestDistance(cells.size(), FLT_MAX);
    for (TopoMeshVertex v = state->m_pMesh->firstVertex(); !v.isNull(); v = v.next()) {
        const int c = getVertexCellIndex(v);
        if (c < 0 || c >= cells.size()) continue;
        const float du = getVertexCellU(v) - 0.5f, dv = getVertexCellV(v) - 0.5f;
        const float d = du * du + dv * dv;
        if (d < bestDistance[c]) {
            bestDistance[c] = d;
            best[c] = v;
        }
    }
    const int limit = state->m_parameters.nCenterLockLimit;
    for (int c = 0; c < cells.size(); ++c) {
        if (best[c].isNull()) continue;
        int irregular = 0;
        for (int k = 0; k < 4; ++k) irregular += cells[c].cornerValences[k] != 4;
        if (irregular <= limit) locked[vertexId(best[c])] = true;
    }
}

void Parameterization::unlockNodes()
{
    const bool regularOnly = state->m_parameters.bUnlockOption;
    for (int c = 0; c < cells.size(); ++c)
        for (int j = 0; j < 4; ++j) {
            if (regularOnly && cells[c].cornerValences[j] != 4) continue;
            const TopoMeshVertex v = result->cellCorner(c, j);
            locked[vertexId(v)] = false;
            const int ci = getVertexCellIndex(v);
            if (ci < 0) setVertexCellIndex(v, cellOf(ci));
        }
}

void Parameterization::lockEdgeNodes()
{
    for (CellInfo& cell : cells)
        for (int k = 0; k < 4; ++k)
            if (cell.sides[k].adjacentCell == -1) {
                locked[vertexId(cell.cornerVertices[k])] = true;
                locked[vertexId(cell.cornerVertices[mod4(k + 1)])] = true;
            }
}

void Parameterization::swapUVLocks()
{
    if (!result || locked.empty()) return;
    lockCellCenterVertices();
    unlockNodes();
    lockEdgeNodes();
    lockFeatureCurves();
}

double Parameterization::calculateSmoothUV(TopoMeshVertex v, double& su, double& sv)
{
    if (isLocked(v)) {
        su = getVertexCellU(v);
        sv = getVertexCellV(v);
        return 0;
    }
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(v, ring, spokes);
    su = sv = 0;
    if (ring.empty()) return 0;
    double total = 0;
    for (TopoMeshEdge e : spokes) total += getEdgeWeight(e);
    const int c = getVertexCellIndex(v);
    if (c < 0 || c >= cells.size()) return 0;
    CellInfo& H = cells[c];
    double crossings = 0, used = 0;
    for (int j = 0; j < ring.size(); ++j) {
        CellInfo::TransformedVertex w;
        w.vertex = ring[j];
        const int r = H.getUnlockedTransition(this, w, 0, -1);
        if (r < 0) {
            crossings += state->m_parameters.nSmoothUVLevel;
            continue;
        }
        crossings += r;
        const double weight = total != 0 ? getEdgeWeight(spokes[j]) / total : 0;
        su += weight * w.u;
        sv += weight * w.v;
        used += weight;
    }
    // Neighbours without a transition are left out of the average.
    if (used != 0 && std::isfinite(used)) {
        su /= used;
        sv /= used;
    } else {
        su = getVertexCellU(v);
        sv = getVertexCellV(v);
    }
    return crossings / ring.size();
}

double Parameterization::refineCellCoordinates()
{
    Parameters& prm = state->m_parameters;
    if (prm.nRefineMode == 4) prm.nRefineMode = 0;
    double instability = 0;
    kxGeom::TopoMesh* mesh = state->m_pMesh;
    kx::vector<TopoMeshVertex> vertices;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) vertices.push_back(v);
    const int n = vertices.size();
    kx::vector<double> su(n, 0), sv(n, 0), d(n, 0);
    const double blend = prm.fRefineFactor;
    for (int round = 0; round < prm.nRefineIterations; ++round) {
#pragma omp parallel for schedule(static) num_threads(kWorkers)
        for (int i = 0; i < n; ++i) d[i] = calculateSmoothUV(vertices[i], su[i], sv[i]);
        for (int i = 0; i < n; ++i) instability = std::max(instability, d[i]);
        for (int i = 0; i < n; ++i) {
            if (isLocked(vertices[i])) continue;
            setVertexCellU(vertices[i], static_cast<float>(blend * su[i] + (1 - blend) * getVertexCellU(vertices[i])));
            setVertexCellV(vertices[i], static_cast<float>(blend * sv[i] + (1 - blend) * getVertexCellV(vertices[i])));
        }
        relocateVertices();
    }
    RetopoLog::logInfo("Parameterization instability: %f\n", instability);
    return instability;
}

// ---------------------------------------------------------------------------
// pipeline hooks

namespace {

Parameterization* of(State& s)
{
    if (!s.m_pParameterization) s.m_pParameterization = new Parameterization(&s);
    return s.m_pParameterization;
}

bool parameterizationPhase(State& s, int phase)
{
    Parameterization* p = of(s);
    switch (phase) {
    case 54: p->calculateEdgeWeights(); return true;
    case 55:
        p->createCellMap();
        return p->result != nullptr;
    case 56: return p->calculateAdjacency();
    case 57: p->calculateParameterization(); return true; // a failed first solve leaves the layout's coordinates
    case 58: p->swapUVLocks(); return true;
    case 59: return p->calculateParameterization();
    case 60: p->refineCellCoordinates(); return true;
    default: return false;
    }
}

struct Registration {
    Registration() { registerParameterizationStages(); }
};
const Registration s_registration;

} // namespace

void registerParameterizationStages() { StageHooks::instance().parameterization = parameterizationPhase; }

} // namespace Retopo
