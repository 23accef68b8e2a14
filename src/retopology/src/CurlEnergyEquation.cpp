#include "retopology/include/CurlEnergyEquation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>
#include <vector>

#include "retopology/include/FramePermutationType.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/Progress.h"
#include "retopology/include/RegionInfo.h"
#include "retopology/include/UtilTopoMeshIterator.h"
#include "retopology/include/Solver.h"
#include "retopology/include/UtilGeometry.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilVertexEdgeDataTransfer.h"
#include "retopology/include/WaveLengthBoundsDetection.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;
using kxLinear::Normal;
using kxLinear::Point;
using kxLinear::Vector;

namespace {
const double kFloatMax = 3.4028234663852886e38;

TopoMeshEdge faceHalf(TopoMeshFace f, int i)
{
    TopoMeshEdge h = f.edge();
    for (int k = 0; k < i; ++k) h = h.nextInFace();
    return h;
}

Vector quarterTurn(const Vector& v) { return Vector(-v.y, v.x, 0); }

Vector unit(const Vector& v)
{
    const double l = v.length();
    return l > 0 ? v / l : Vector();
}

// Best and near-tied second candidate among b, c, -b, -c; a type of -1 means none.
void matchCandidates(const Vector& reference, const Vector& b, const Vector& c, int types[2], Vector candidates[2])
{
    const Vector options[4] = {b, c, -b, -c};
    float score[4];
    for (int j = 0; j < 4; ++j) score[j] = static_cast<float>(reference * options[j]);
    float best = -1;
    types[0] = -1;
    for (int j = 0; j < 4; ++j)
        if (score[j] > best) {
            best = score[j];
            types[0] = j;
        }
    types[1] = -1;
    if (!(best >= 1e-6f) || types[0] < 0) {
        types[0] = 0;
        candidates[0] = b;
        return;
    }
    candidates[0] = options[types[0]];
    float second = -1;
    for (int j = 0; j < 4; ++j) {
        if (j == types[0]) continue;
        if (score[j] > second && std::fabs(score[j] - best) < 1e-5f) {
            second = score[j];
            types[1] = j;
            candidates[1] = options[j];
        }
    }
}

void forEachEdgeOnce(kxGeom::TopoMesh* mesh, const std::function<void(TopoMeshEdge)>& body)
{
    clearEdgeMarks(*mesh);
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
        if (getEdgeMark(e)) continue;
        body(e);
        setEdgeMark(e, true);
    }
}

void numberEdges(kxGeom::TopoMesh* mesh)
{
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) setEdgeID(e, -1);
    int next = 0;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next())
        if (getEdgeID(e) == -1) setEdgeID(e, next++);
}

void progressPoint(float fraction)
{
    if (Retopo::Progress::s_instance.setPhaseProgress(fraction)) throw &RetopoError::s_cancelled;
}
} // namespace

void CurlSystem::addRow(std::initializer_list<std::pair<int, double>> entries, double rhs)
{
    for (auto& e : entries) {
        columns.push_back(e.first);
        values.push_back(e.second);
    }
    rowPointers.push_back(rowPointers.back() + static_cast<int>(entries.size()));
    rightHandSides.push_back(rhs);
}

TriangleFrame triangleLocalFrame(TopoMeshFace face)
{
    TriangleFrame frame;
    Vector E[3];
    Point P[3];
    for (int i = 0; i < 3; ++i) {
        TopoMeshEdge h = faceHalf(face, i);
        E[i] = h.vector();
        P[i] = h.origin().point();
    }
    double best = 0;
    int k = -1;
    for (int i = 0; i < 3; ++i)
        if (E[i].length() > best) {
            best = E[i].length();
            k = i;
        }
    if (k < 0) {
        frame.e0 = Normal(1, 0, 0);
        frame.e1 = Normal(0, 1, 0);
        frame.n = Normal(0, 0, 1);
        frame.origin = P[0];
        return frame;
    }
    frame.e0 = Normal(E[k]);
    frame.n = triangleNormal(face);
    frame.e1 = Normal(kxLinear::cross(frame.n, frame.e0));
    frame.origin = (P[0] + P[1] + P[2]) / 3;
    return frame;
}

FaceInfo getFaceInfo(TopoMeshFace face, const Normal& e0, const Normal& e1, const Normal&, int k)
{
    FaceInfo info;
    Vector p1[3], p2[3];
    bool bad = false;
    for (int i = 0; i < 3; ++i) {
        TopoMeshEdge h = faceHalf(face, i);
        const int id = getEdgeID(h);
        info.columns[2 * i] = static_cast<unsigned>(2 * id);
        info.columns[2 * i + 1] = static_cast<unsigned>(2 * id + 1);
        Vector d1, d2;
        getEdgePrincipleDirections(h, d1, d2);
        if (std::fabs(d1.length() - 1) >= 1e-6 || std::fabs(d2.length() - 1) >= 1e-6) bad = true;
        p1[i] = unit(Vector(e0 * d1, e1 * d1, 0));
        p2[i] = quarterTurn(p1[i]);
    }
    const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
    int T1[2], T2[2], T3[2], T4[2];
    Vector C1[2], C2[2], C3[2], C4[2];
    matchCandidates(p1[k], p1[k1], p2[k1], T1, C1);
    matchCandidates(p2[k], p2[k1], -p1[k1], T2, C2);
    matchCandidates(p1[k], p1[k2], p2[k2], T3, C3);
    matchCandidates(p2[k], p2[k2], -p1[k2], T4, C4);
    auto choose = [&](const Vector base[3], int Ta[2], Vector Ca[2], int Tb[2], Vector Cb[2], Vector V[3], int& ta, int& tb) {
        V[0] = base[0];
        V[1] = base[1];
        V[2] = base[2];
        double best = kFloatMax;
        int bi = 0, bj = 0;
        for (auto [i, j] : {std::make_pair(0, 0), std::make_pair(0, 1), std::make_pair(1, 0), std::make_pair(1, 1)}) {
            if (Ta[i] < 0 || Tb[j] < 0) continue;
            V[k1] = Ca[i];
            V[k2] = Cb[j];
            const double c = std::fabs(curlOfTriangle(face, e0, e1, V[0], V[1], V[2]));
            if (c < best) {
                best = c;
                bi = i;
                bj = j;
            }
        }
        V[k1] = Ca[bi];
        V[k2] = Cb[bj];
        ta = Ta[bi];
        tb = Tb[bj];
    };
    Vector V1[3], V2[3];
    choose(p1, T1, C1, T3, C3, V1, info.t1, info.t3);
    choose(p2, T2, C2, T4, C4, V2, info.t2, info.t4);
    const unsigned old[6] = {info.columns[0], info.columns[1], info.columns[2], info.columns[3], info.columns[4], info.columns[5]};
    if (info.t1 % 2) info.columns[2 * k1] = old[2 * k1 + 1];
    if (info.t2 % 2) info.columns[2 * k1 + 1] = old[2 * k1];
    if (info.t3 % 2) info.columns[2 * k2] = old[2 * k2 + 1];
    if (info.t4 % 2) info.columns[2 * k2 + 1] = old[2 * k2];
    info.curl1 = curlOfTriangle(face, e0, e1, V1[0], V1[1], V1[2]);
    info.curl2 = curlOfTriangle(face, e0, e1, V2[0], V2[1], V2[2]);
    info.A = quarterTurn(unit((V1[0] + V1[1] + V1[2]) / 3));
    info.B = quarterTurn(unit((V2[0] + V2[1] + V2[2]) / 3));
    if (bad) {
        info.curl1 = info.curl2 = kFloatMax;
        info.A = Vector(1, 0, 0);
        info.B = Vector(0, 1, 0);
        info.t1 = info.t2 = info.t3 = info.t4 = 0;
        info.valid = false;
    } else if (triangleArea(face) < 1e-6f || isSlimTriangle(face)) {
        info.curl1 = info.curl2 = kFloatMax;
        info.valid = false;
    } else {
        info.valid = true;
    }
    return info;
}

void laplaceWeight(TopoMeshEdge edge, double w[4])
{
    auto mid = [](TopoMeshEdge h) { return (h.origin().point() + h.dest().point()) * 0.5; };
    Point me = mid(edge), ma = mid(edge.nextInFace()), mb = mid(edge.prevInFace());
    if (!edge.twin().isNull()) {
        Point mc = mid(edge.twin().nextInFace()), md = mid(edge.twin().prevInFace());
        w[0] = (cotAngle(mb, ma, me) + cotAngle(md, me, ma)) / 2;
        w[1] = (cotAngle(ma, mb, me) + cotAngle(mc, me, mb)) / 2;
        w[2] = (cotAngle(mb, mc, me) + cotAngle(md, me, mc)) / 2;
        w[3] = (cotAngle(mc, md, me) + cotAngle(ma, me, md)) / 2;
        bool large = false;
        for (int i = 0; i < 4; ++i) large = large || std::fabs(w[i]) >= 5000000;
        if (large) w[0] = w[1] = w[2] = w[3] = 0.25;
        const double sum = w[0] + w[1] + w[2] + w[3];
        if (sum == 0 || !std::isfinite(sum)) w[0] = w[1] = w[2] = w[3] = 0.25; // keeps the weights numbers
        else for (int i = 0; i < 4; ++i) w[i] /= sum;
    } else {
        w[0] = (me - mb).length();
        w[1] = (me - ma).length();
        if (w[0] >= 5000000 || w[1] >= 5000000) w[0] = w[1] = 0.5;
        const double sum = w[0] + w[1];
        if (sum == 0 || !std::isfinite(sum)) w[0] = w[1] = 0.5;
        else {
            w[0] /= sum;
            w[1] /= sum;
        }
        w[2] = w[3] = 0;
    }
}

EdgeFaceInfos getEdgeFaceInfos(TopoMeshEdge edge)
{
    EdgeFaceInfos out;
    laplaceWeight(edge, out.w);
    auto position = [](TopoMeshEdge h) {
        TopoMeshEdge first = h.face().edge();
        return h == first ? 0 : (h == first.nextInFace() ? 1 : 2);
    };
    auto fill = [&](TopoMeshEdge h, int& p, unsigned* columns, int* types) {
        p = position(h);
        const TriangleFrame frame = triangleLocalFrame(h.face());
        const FaceInfo info = getFaceInfo(h.face(), frame.e0, frame.e1, frame.n, p);
        for (int i = 0; i < 6; ++i) columns[i] = info.columns[i];
        types[0] = info.t1;
        types[1] = info.t2;
        types[2] = info.t3;
        types[3] = info.t4;
    };
    fill(edge, out.p0, out.columns, out.types0);
    if (!edge.twin().isNull()) {
        out.hasTwin = true;
        fill(edge.twin(), out.p1, out.columns + 6, out.types1);
    }
    return out;
}

void calculateCurlMaxMin(TopoMeshFace face, double& curl1, double& curl2)
{
    const TriangleFrame frame = triangleLocalFrame(face);
    const FaceInfo info = getFaceInfo(face, frame.e0, frame.e1, frame.n, 0);
    curl1 = info.valid ? info.curl1 : 0;
    curl2 = info.valid ? info.curl2 : 0;
}

void calculateCurlMiuMaxEtaMin(TopoMeshFace face, double& r1, double& r2)
{
    r1 = r2 = 0;
    const TriangleFrame frame = triangleLocalFrame(face);
    const FaceInfo info = getFaceInfo(face, frame.e0, frame.e1, frame.n, 0);
    if (!info.valid) return;
    double a[3], b[3];
    for (int i = 0; i < 3; ++i) getEdgeSizes(faceHalf(face, i), &a[i], &b[i]);
    const double f[3] = {a[0], info.t1 % 2 ? b[1] : a[1], info.t3 % 2 ? b[2] : a[2]};
    const double g[3] = {b[0], info.t2 % 2 ? a[1] : b[1], info.t4 % 2 ? a[2] : b[2]};
    Vector gr[3];
    localBarycentricCoordGradient(face, frame.e0, frame.e1, gr[0], gr[1], gr[2]);
    r1 = (f[0] + f[1] + f[2]) / 3 * info.curl1;
    r2 = (g[0] + g[1] + g[2]) / 3 * info.curl2;
    for (int i = 0; i < 3; ++i) {
        r1 -= f[i] * (gr[i] * info.A);
        r2 -= g[i] * (gr[i] * info.B);
    }
}

void setupSmoothnessConstraintsPerEdge(TopoMeshEdge edge, CurlSystem& system, double W)
{
    const EdgeFaceInfos info = getEdgeFaceInfos(edge);
    const int id = getEdgeID(edge);
    for (int c = 0; c < 2; ++c) {
        const int ca = static_cast<int>(info.columns[2 * ((info.p0 + 1) % 3) + c]);
        const int cb = static_cast<int>(info.columns[2 * ((info.p0 + 2) % 3) + c]);
        if (info.hasTwin) {
            const int cc = static_cast<int>(info.columns[6 + 2 * ((info.p1 + 1) % 3) + c]);
            const int cd = static_cast<int>(info.columns[6 + 2 * ((info.p1 + 2) % 3) + c]);
            system.addRow({{2 * id + c, W}, {ca, -W * info.w[0]}, {cb, -W * info.w[1]}, {cc, -W * info.w[2]}, {cd, -W * info.w[3]}}, 0);
        } else {
            system.addRow({{2 * id + c, W}, {ca, -W * info.w[0]}, {cb, -W * info.w[1]}}, 0);
        }
    }
}

void setupCurlEnergyEquationPerFace(TopoMeshFace face, CurlSystem& system, double w)
{
    const TriangleFrame frame = triangleLocalFrame(face);
    const FaceInfo info = getFaceInfo(face, frame.e0, frame.e1, frame.n, 0);
    const int* c = nullptr;
    int C[6];
    for (int i = 0; i < 6; ++i) C[i] = static_cast<int>(info.columns[i]);
    c = C;
    if (info.valid) {
        Vector g[3];
        localBarycentricCoordGradient(face, frame.e0, frame.e1, g[0], g[1], g[2]);
        system.addRow({{c[0], w * (g[0] * info.A)}, {c[2], w * (g[1] * info.A)}, {c[4], w * (g[2] * info.A)}}, w * info.curl1);
        system.addRow({{c[1], w * (g[0] * info.B)}, {c[3], w * (g[1] * info.B)}, {c[5], w * (g[2] * info.B)}}, w * info.curl2);
    } else {
        system.addRow({{c[0], w}, {c[2], -w}}, 0);
        system.addRow({{c[0], w}, {c[4], -w}}, 0);
        system.addRow({{c[1], w}, {c[3], -w}}, 0);
        system.addRow({{c[1], w}, {c[5], -w}}, 0);
    }
}

void solveLinearEquation(int unknowns, CurlSystem& system, kxGeom::TopoMesh* mesh, int mode)
{
    for (double v : system.values)
        if (!std::isfinite(v)) throw RETOPO_ERROR()->logInfo("Invalid size field equation!\n");
    for (double v : system.rightHandSides)
        if (!std::isfinite(v)) throw RETOPO_ERROR()->logInfo("Invalid size field equation!\n");
    Retopo::Solver::declareSolvers();
    Retopo::LinearSolver solver(unknowns);
    solver.m_bSymmetric = true;
    solver.m_bPositiveDefinite = false;
    solver.m_bLeastSquare = true;
    solver.m_bSparse = true;
    if (!solver.setupMatrix(system.rightHandSides.size(), unknowns, system.values.size(), system.values.data(),
                            system.rightHandSides.data(), system.columns.data(), system.rowPointers.data(), true, nullptr, nullptr))
        throw RETOPO_ERROR()->logInfo("Size field system could not be set up!\n");
    solver.setSolverImpl("SolverMKL_PARDISO");
    // Our solver layer reports a failed solve by its result: nothing is written then.
    if (!solver.solve()) throw RETOPO_ERROR()->logInfo("Size field solve failed!\n");
    std::vector<double> x(unknowns);
    solver.getResults(x.data());
    for (double v : x)
        if (!std::isfinite(v)) throw RETOPO_ERROR()->logInfo("Size field solve gave invalid values!\n");
    std::vector<double> s1s, s2s;
    forEachEdgeOnce(mesh, [&](TopoMeshEdge e) {
        const int id = getEdgeID(e);
        const double s1 = mode == 0 ? std::exp(x[2 * id]) : x[2 * id];
        const double s2 = mode == 0 ? std::exp(x[2 * id + 1]) : x[2 * id + 1];
        s1s.push_back(s1);
        s2s.push_back(s2);
        setEdgeSizes(e, static_cast<float>(s1), static_cast<float>(s2));
    });
    if (mode == 0 && !s1s.empty()) {
        std::sort(s1s.begin(), s1s.end());
        std::sort(s2s.begin(), s2s.end());
        RetopoLog::logInfo("miu = ( %lf, %lf )\n", s1s.front(), s1s.back());
        RetopoLog::logInfo("eta = ( %lf, %lf )\n", s2s.front(), s2s.back());
    }
}

void setupConstraints(kxGeom::TopoMesh* mesh, double diagonal, Retopo::Parameters* p)
{
    CurlSystem system;
    numberEdges(mesh);
    int n = 0;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) n = std::max(n, getEdgeID(e) + 1);
    const double wc = diagonal / 50 + p->fConstraintWeight * (diagonal / 5 - diagonal / 50);
    if (p->bConstraintOption)
        forEachEdgeOnce(mesh, [&](TopoMeshEdge e) {
            double s1, s2;
            getEdgeSizes(e, &s1, &s2);
            const int id = getEdgeID(e);
            system.addRow({{2 * id, 0.5}, {2 * id + 1, -0.5}}, 0.5 * std::log(s1 / s2));
        });
    progressPoint(0.2f);
    forEachEdgeOnce(mesh, [&](TopoMeshEdge e) {
        double s1, s2;
        getEdgeSizes(e, &s1, &s2);
        double wd = 0.3;
        for (float f : {getVertexSizeMax(e.origin()), getVertexSizeMax(e.dest()), getVertexSizeMin(e.origin()), getVertexSizeMin(e.dest())})
            if (std::fabs(f - 1.0f) > 1e-5f) {
                wd = 3.0;
                break;
            }
        const int id = getEdgeID(e);
        system.addRow({{2 * id, wd}}, wd * std::log(s1));
        system.addRow({{2 * id + 1, wd}}, wd * std::log(s2));
    });
    progressPoint(0.4f);
    forEachEdgeOnce(mesh, [&](TopoMeshEdge e) { setupSmoothnessConstraintsPerEdge(e, system, 5.0); });
    progressPoint(0.6f);
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) setupCurlEnergyEquationPerFace(f, system, wc);
    progressPoint(0.8f);
    solveLinearEquation(2 * n, system, mesh, 0);
}

void clampSizeField(kxGeom::TopoMesh* mesh)
{
    forEachEdgeOnce(mesh, [&](TopoMeshEdge e) {
        double s1, s2;
        getEdgeSizes(e, &s1, &s2);
        Vector d1, d2, oMax, oMin, tMax, tMin;
        getEdgePrincipleDirections(e, d1, d2);
        TopoMeshVertex O = e.origin(), T = e.dest();
        getVertexPrincipleDirections(O, oMax, oMin);
        getVertexPrincipleDirections(T, tMax, tMin);
        Normal m;
        const int T1 = GetFramePermutationType(d1, oMax, oMin, m), T2 = GetFramePermutationType(d1, tMax, tMin, m);
        const int T3 = GetFramePermutationType(d2, oMin, -oMax, m), T4 = GetFramePermutationType(d2, tMin, -tMax, m);
        const float uMaxO = getVertexWaveLengthMaxUpperBound(O), uMinO = getVertexWaveLengthMinUpperBound(O);
        const float uMaxT = getVertexWaveLengthMaxUpperBound(T), uMinT = getVertexWaveLengthMinUpperBound(T);
        const double bound1 = ((T1 % 2 ? uMinO : uMaxO) + (T2 % 2 ? uMinT : uMaxT)) / 2.0;
        const double bound2 = ((T3 % 2 ? uMaxO : uMinO) + (T4 % 2 ? uMaxT : uMinT)) / 2.0;
        setEdgeSizes(e, std::min(bound1, s1), std::min(bound2, s2));
    });
}

void outputSizeFieldsStatistics(kxGeom::TopoMesh* mesh, Retopo::Parameters*)
{
    double lo1 = kFloatMax, hi1 = 0, lo2 = kFloatMax, hi2 = 0, sum = 0;
    int n = 0;
    forEachEdgeOnce(mesh, [&](TopoMeshEdge e) {
        double s1, s2;
        getEdgeSizes(e, &s1, &s2);
        lo1 = std::min(lo1, s1);
        hi1 = std::max(hi1, s1);
        lo2 = std::min(lo2, s2);
        hi2 = std::max(hi2, s2);
        sum += s1 + s2;
        ++n;
    });
    RetopoLog::logInfo("miu = ( %lf, %lf )\n", lo1, hi1);
    RetopoLog::logInfo("eta = ( %lf, %lf )\n", lo2, hi2);
    RetopoLog::logInfo("average face size = %lf\n", n ? sum / (2 * n) : 0.0);
}

namespace {
// Making the sizes curl free along a direction field that twists moves them away from the sizes
// asked for. On a rough surface (noise as scans have it) the twist is mostly what the smoothing
// left of the noise, and it makes the sizes grow: the layout would be coarser than asked. A count
// that fell below the one asked for is brought back by scaling every size alike, which keeps their
// ratios and so the curl. (More faces than asked come from sizes that shrink with the shape, as
// at a cube's corners: kept.)
void keepFaceCount(kxGeom::TopoMesh* mesh, double asked)
{
    const double given = FaceCountOfWaveLengths(mesh);
    if (!(given > 0) || !(given < asked)) return;
    RetopoLog::logInfo("Curl free sizes give %d faces for %d: scaled to the count asked for\n", static_cast<int>(given),
                       static_cast<int>(asked));
    const double f = std::sqrt(given / asked);
    forEachEdgeOnce(mesh, [&](TopoMeshEdge e) {
        double s1, s2;
        getEdgeSizes(e, &s1, &s2);
        setEdgeSizes(e, s1 * f, s2 * f);
    });
    clampSizeField(mesh);
    populateWaveLengthsToVertex(mesh);
}
} // namespace

bool setupCurlEnergyEquation(kxGeom::TopoMesh* mesh, double diagonal, Retopo::Parameters* parameters)
{
    try {
        if (!mesh || !parameters) throw RETOPO_ERROR()->logInfo("Invalid mesh pointer!\n");
        const double asked = FaceCountOfWaveLengths(mesh);
        setupConstraints(mesh, diagonal, parameters);
        clampSizeField(mesh);
        populateWaveLengthsToVertex(mesh);
        if (parameters->bRoughSurface) keepFaceCount(mesh, asked);
        outputSizeFieldsStatistics(mesh, parameters);
        RetopoLog::logInfo("curl vertex count %d\n", mesh->numVertices());
        return true;
    } catch (RetopoError* error) {
        error->report();
        if (error != &RetopoError::s_cancelled) delete error;
        return false;
    }
}

void scaleSizeField(kxGeom::TopoMesh* mesh)
{
    numberEdges(mesh);
    std::vector<float> ratios;
    std::vector<TopoMeshEdge> edges;
    forEachEdgeOnce(mesh, [&](TopoMeshEdge e) {
        double s1, s2;
        getEdgeSizes(e, &s1, &s2);
        ratios.push_back(static_cast<float>(2 * s1 / (getVertexWaveLengthMaxUpperBound(e.origin()) + getVertexWaveLengthMaxUpperBound(e.dest()))));
        edges.push_back(e);
    });
    float q[49];
    if (!EstimateQuantiles(static_cast<int>(ratios.size()), ratios.data(), 49, q)) return;
    const double f = 1 / std::min(1.5, static_cast<double>(q[48]));
    if (!(f < 1)) return;
    for (auto& e : edges) {
        double s1, s2;
        getEdgeSizes(e, &s1, &s2);
        setEdgeSizes(e, s1 * f, s2 * f);
    }
}

void smoothSizeField(kxGeom::TopoMesh* mesh)
{
    std::vector<TopoMeshEdge> edges;
    int n = 0;
    forEachEdgeOnce(mesh, [&](TopoMeshEdge e) {
        edges.push_back(e);
        n = std::max(n, getEdgeID(e) + 1);
    });
    std::vector<double> S1(n), S2(n);
    auto refill = [&]() {
        for (auto& e : edges) getEdgeSizes(e, &S1[getEdgeID(e)], &S2[getEdgeID(e)]);
    };
    refill();
    for (int pass = 0; pass < 4; ++pass) {
        for (auto& e : edges) {
            const EdgeFaceInfos info = getEdgeFaceInfos(e);
            auto at = [](TopoMeshEdge h, int pos) {
                TopoMeshEdge first = h.face().edge();
                for (int k = 0; k < pos; ++k) first = first.nextInFace();
                return first;
            };
            auto F = [&](TopoMeshEdge h, int type) { return type % 2 ? S2[getEdgeID(h)] : S1[getEdgeID(h)]; };
            auto G = [&](TopoMeshEdge h, int type) { return type % 2 ? S1[getEdgeID(h)] : S2[getEdgeID(h)]; };
            TopoMeshEdge ea = at(e, (info.p0 + 1) % 3), eb = at(e, (info.p0 + 2) % 3);
            double new1 = info.w[0] * F(ea, info.types0[0]) + info.w[1] * F(eb, info.types0[2]);
            double new2 = info.w[0] * G(ea, info.types0[1]) + info.w[1] * G(eb, info.types0[3]);
            if (info.hasTwin) {
                TopoMeshEdge ec = at(e.twin(), (info.p1 + 1) % 3), ed = at(e.twin(), (info.p1 + 2) % 3);
                new1 += info.w[2] * F(ec, info.types1[0]) + info.w[3] * F(ed, info.types1[2]);
                new2 += info.w[2] * G(ec, info.types1[1]) + info.w[3] * G(ed, info.types1[3]);
            }
            const int id = getEdgeID(e);
            setEdgeSizes(e, 0.2 * new1 + 0.8 * S1[id], 0.2 * new2 + 0.8 * S2[id]);
        }
        refill();
    }
}

double curlOfTriangle(const Point* P, const Vector* V)
{
    const double a = (P[1] - P[0]).length(), b = (P[2] - P[1]).length(), c = (P[0] - P[2]).length();
    const double s = (a + b + c) / 2;
    const double area = std::sqrt(std::max(0.0, s * (s - a) * (s - b) * (s - c)));
    return (V[0] * (P[1] - P[0]) + V[1] * (P[2] - P[1]) + V[2] * (P[0] - P[2])) / area;
}

namespace {
// Matches the three edges' frames in world space and forms the two curl rows.
bool calculateBTAndCT(TopoMeshFace face, int columns[6], double rowA[3], double rowB[3], double& curlA, double& curlB)
{
    Point P[3], M[3];
    Vector d1[3], d2[3];
    for (int i = 0; i < 3; ++i) {
        TopoMeshEdge h = faceHalf(face, i);
        P[i] = h.origin().point();
        M[i] = (h.origin().point() + h.dest().point()) * 0.5;
        columns[2 * i] = 2 * getEdgeID(h);
        columns[2 * i + 1] = 2 * getEdgeID(h) + 1;
        getEdgePrincipleDirections(h, d1[i], d2[i]);
    }
    Vector V1[3] = {d1[0], d1[1], d1[2]}, V2[3] = {d2[0], d2[1], d2[2]};
    int t1[3] = {0, 0, 0}, t2[3] = {0, 0, 0};
    for (int i = 1; i < 3; ++i) {
        int types[2];
        Vector cand[2];
        auto curlWith = [&](const Vector* field) { return std::fabs(curlOfTriangle(P, field)); };
        matchCandidates(d1[0], d1[i], d2[i], types, cand);
        double best = kFloatMax;
        for (int k = 0; k < 2; ++k) {
            if (types[k] < 0) continue;
            Vector trial[3] = {V1[0], V1[1], V1[2]};
            trial[i] = cand[k];
            if (curlWith(trial) < best) {
                best = curlWith(trial);
                V1[i] = cand[k];
                t1[i] = types[k];
            }
        }
        matchCandidates(d2[0], d2[i], -d1[i], types, cand);
        best = kFloatMax;
        for (int k = 0; k < 2; ++k) {
            if (types[k] < 0) continue;
            Vector trial[3] = {V2[0], V2[1], V2[2]};
            trial[i] = cand[k];
            if (curlWith(trial) < best) {
                best = curlWith(trial);
                V2[i] = cand[k];
                t2[i] = types[k];
            }
        }
    }
    const int old[6] = {columns[0], columns[1], columns[2], columns[3], columns[4], columns[5]};
    for (int i = 1; i < 3; ++i) {
        if (t1[i] % 2) columns[2 * i] = old[2 * i + 1];
        if (t2[i] % 2) columns[2 * i + 1] = old[2 * i];
    }
    const Vector a = unit(V1[0] + V1[1] + V1[2]), b = unit(V2[0] + V2[1] + V2[2]);
    Vector g[3];
    barycentricCoordGradient(M[0], M[1], M[2], g[0], g[1], g[2]);
    for (int i = 0; i < 3; ++i) {
        const Vector n = kxLinear::cross(d1[i], d2[i]);
        rowA[i] = kxLinear::cross(n, a) * g[i];
        rowB[i] = kxLinear::cross(n, b) * g[i];
    }
    curlA = curlOfTriangle(P, V1);
    curlB = curlOfTriangle(P, V2);
    return true;
}

void edgeRowsOnce(kxGeom::TopoMesh* mesh, CurlSystem& system, bool ratioRows, double dataWeight)
{
    if (ratioRows)
        forEachEdgeOnce(mesh, [&](TopoMeshEdge e) {
            double s1, s2;
            getEdgeSizes(e, &s1, &s2);
            const int id = getEdgeID(e);
            system.addRow({{2 * id, 0.5}, {2 * id + 1, -0.5}}, 0.5 * std::log(s1 / s2));
        });
    forEachEdgeOnce(mesh, [&](TopoMeshEdge e) {
        double s1, s2;
        getEdgeSizes(e, &s1, &s2);
        const int id = getEdgeID(e);
        system.addRow({{2 * id, dataWeight}}, dataWeight * std::log(s1));
        system.addRow({{2 * id + 1, dataWeight}}, dataWeight * std::log(s2));
    });
}

int edgeCount(kxGeom::TopoMesh* mesh)
{
    int n = 0;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) n = std::max(n, getEdgeID(e) + 1);
    return n;
}
} // namespace

void setupCurlEnergyEquationPerFaceWorldSpace(TopoMeshFace face, CurlSystem& system, double w)
{
    int c[6];
    double a[3], b[3], curlA, curlB;
    calculateBTAndCT(face, c, a, b, curlA, curlB);
    system.addRow({{c[0], w * a[0]}, {c[2], w * a[1]}, {c[4], w * a[2]}}, w * curlA);
    system.addRow({{c[1], w * b[0]}, {c[3], w * b[1]}, {c[5], w * b[2]}}, w * curlB);
}

void setupConstraintsMethod0(kxGeom::TopoMesh* mesh, double scale, Retopo::Parameters* p)
{
    int id = 0;
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) setFaceID(f, id++);
    CurlSystem system;
    numberEdges(mesh);
    const double lo = std::min(scale, 1 / scale), hi = std::max(scale, 1 / scale);
    const double wc = lo + p->fConstraintWeight * (hi - lo);
    edgeRowsOnce(mesh, system, p->bConstraintOption, 0.1);
    forEachEdgeOnce(mesh, [&](TopoMeshEdge e) { setupSmoothnessConstraintsPerEdge(e, system, 1.0); });
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) setupCurlEnergyEquationPerFace(f, system, wc);
    solveLinearEquation(2 * edgeCount(mesh), system, mesh, 0);
}

void smoothnessConstraintUnitTest0(kxGeom::TopoMesh* mesh, Retopo::Parameters*)
{
    numberEdges(mesh);
    clearEdgeMarks(*mesh);
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) setFaceMark(f, false);
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) setVertexMark(v, false);
    kx::vector<TopoMeshVertex> vs;
    kx::vector<TopoMeshEdge> es, ring;
    kx::vector<TopoMeshFace> fs;
    getNRings(mesh->firstVertex(), 20, vs, es, fs);
    std::unordered_set<TopoMeshEdge> inside(es.begin(), es.end());
    kx::vector<TopoMeshVertex> ringVertices;
    getOneRing(mesh->firstVertex(), ringVertices, ring);
    CurlSystem system;
    forEachEdgeOnce(mesh, [&](TopoMeshEdge e) {
        const int id = getEdgeID(e);
        if (!inside.count(e) && (e.twin().isNull() || !inside.count(e.twin()))) {
            system.addRow({{2 * id, 1.0}}, 0);
            system.addRow({{2 * id + 1, 1.0}}, 0);
        }
    });
    for (auto& e : ring) {
        const int id = getEdgeID(e);
        system.addRow({{2 * id, 1.0}}, 1);
        system.addRow({{2 * id + 1, 1.0}}, 1);
    }
    forEachEdgeOnce(mesh, [&](TopoMeshEdge e) { setupSmoothnessConstraintsPerEdge(e, system, 1.0); });
    solveLinearEquation(2 * edgeCount(mesh), system, mesh, 1);
}

void smoothnessConstraintUnitTest1(kxGeom::TopoMesh* mesh, Retopo::Parameters*)
{
    numberEdges(mesh);
    CurlSystem system;
    int visited = 0;
    forEachEdgeOnce(mesh, [&](TopoMeshEdge e) {
        if (visited == 0 || visited == 500) {
            RegionInfo::getRegionInfo()->m_points.push_back((e.origin().point() + e.dest().point()) * 0.5);
            double s1, s2;
            getEdgeSizes(e, &s1, &s2);
            const int id = getEdgeID(e);
            system.addRow({{2 * id, 1.0}}, visited == 0 ? std::log(s1) : 1.0);
            system.addRow({{2 * id + 1, 1.0}}, visited == 0 ? std::log(s2) : 1.0);
        }
        ++visited;
    });
    forEachEdgeOnce(mesh, [&](TopoMeshEdge e) { setupSmoothnessConstraintsPerEdge(e, system, 1.0); });
    solveLinearEquation(2 * edgeCount(mesh), system, mesh, 1);
}
