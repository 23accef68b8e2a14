#include "retopology/include/Tess/TopoMeshRemesh.h"

#include <cmath>
#include <map>
#include <set>

#include "retopology/include/Tess/TopoMeshCurvature.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"

using kxLinear::Point;
using kxLinear::Vector;

namespace tess {

namespace {

const double kPi = 3.14159265358979323846;

// Splits e at its midpoint carrying sizes, flags and origins (the faces are not cut).
TopoMeshVertex splitAtMidpoint(TopoMesh& mesh, TopoMeshEdge e)
{
    Point mid = (e.origin().point() + e.dest().point()) * 0.5;
    return tess::subdivideEdge(mesh, e, mid);
}

void setBothFacesLevel(TopoMeshEdge e, int level)
{
    if (e.isNull())
        return;
    if (!e.face().isNull())
        setFaceSubdLevel(e.face(), level);
    if (!e.twin().isNull() && !e.twin().face().isNull())
        setFaceSubdLevel(e.twin().face(), level);
}

bool interiorValence2(TopoMeshVertex v) { return !v.onBoundary() && v.valence() == 2; }

// Outgoing half-edges of v by rotation from its stored half-edge, at most 21, stopping
// at the boundary or back at the start.
kx::vector<TopoMeshEdge> rotationWalk(TopoMeshVertex v)
{
    kx::vector<TopoMeshEdge> out;
    if (v.isNull() || v.edge().isNull())
        return out;
    TopoMeshEdge first = v.edge(), h = first;
    for (int i = 0; i < 21 && !h.isNull(); ++i) {
        out.push_back(h);
        TopoMeshEdge back = h.prevInFace().twin();
        if (back.isNull() || back == first)
            break;
        h = back;
    }
    return out;
}

} // namespace

// ---- adaptive face subdivision ----

void adaptiveTessHighCurvatureRegion(TopoMesh& mesh, kx::vector<float>& curvatureA, kx::vector<float>& curvatureB,
                                     bool relax, float factor, kx::vector<NewVertex>& newVertices)
{
    if (curvatureA.empty() || curvatureB.empty()) {
        computeGaussianCurvature(mesh);
        computeMeanCurvature(mesh);
        curvatureA.assign(mesh.numVertices(), 0.0f);
        curvatureB.assign(mesh.numVertices(), 0.0f);
        int i = 0;
        for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next(), ++i) {
            Vector Hn;
            double area = 0;
            getVertexMeanCurvature(v, Hn, area);
            float k = 0.0f;
            if (area > 0 && std::isfinite(area)) {
                double H = Hn.length() / (4.0 * area);
                double K = getVertexGaussianCurvature(v) / area;
                double value = std::max(H + std::sqrt(std::max(H * H - K, 0.0)), 0.0);
                k = std::isfinite(value) ? float(value) : 0.0f;
            }
            curvatureA[i] = k;
            curvatureB[i] = k;
        }
    }
    calculateFaceSubdLevelForAdaptiveSubd(mesh, curvatureA, curvatureB, factor);
    smoothTessLevels(mesh);
    adaptiveSubd(mesh, newVertices);
    if (relax)
        relaxTriangle(mesh);
}

void calculateFaceSubdLevelForAdaptiveSubd(TopoMesh& mesh, kx::vector<float>& curvatureA, kx::vector<float>&, float factor)
{
    int id = 0;
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next())
        setFaceSubdLevel(f, 0);
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next())
        setVertexID(v, id++);
    auto curvatureOf = [&](TopoMeshVertex v) {
        int i = getVertexID(v);
        float k = i >= 0 && i < int(curvatureA.size()) ? curvatureA[i] : 0.0f;
        return std::isfinite(k) ? std::max(k, 0.0f) : 0.0f;
    };
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        double sum = 0;
        int n = 0;
        for (kxGeom::TopoMeshEdgeVertexIterator it(v); it.valid(); it.next(), ++n)
            sum += curvatureOf(it.edge().dest());
        if (v.onBoundary() && !v.edge().isNull()) {
            // The far neighbour across the boundary edge entering v.
            TopoMeshEdge in, out;
            if (kxGeom::TopoMeshBoundaryIterator::getPrevNextEdges(v, in, out) && !in.isNull()) {
                sum += curvatureOf(in.origin());
                ++n;
            }
        }
        setVertexAverageK1(v, n > 0 ? sum / n : 0.0);
    }
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        double s = averageEdgeLength(v);
        double k = std::max(getVertexAverageK1(v), 0.0);
        unsigned level = 0;
        if (k >= 1e-5 && factor > 0) {
            double t = (kPi / 8) / k / factor;
            level = s < t ? 0 : (s < 2 * t ? 1 : 2);
        }
        setVertexSubdLevel(v, level);
    }
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) {
        bool border = false;
        unsigned sum = 0;
        for (TopoMeshEdge h : faceEdges(f)) {
            border = border || h.twin().isNull() || h.origin().onBoundary();
            sum += getVertexSubdLevel(h.origin());
        }
        setFaceSubdLevel(f, border ? 0 : int(sum / 3.0));
    }
    for (int pass = 3; pass >= 2; --pass)
        for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) {
            if (getFaceSubdLevel(f) != pass)
                continue;
            for (TopoMeshEdge h : faceEdges(f)) {
                if (h.twin().isNull())
                    continue;
                TopoMeshFace g = h.twin().face();
                if (getFaceSubdLevel(g) < pass - 1)
                    setFaceSubdLevel(g, pass - 1);
            }
        }
}

void smoothTessLevels(TopoMesh& mesh)
{
    std::vector<int> levels;
    int id = 0;
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) {
        setFaceID(f, id++);
        levels.push_back(getFaceSubdLevel(f));
    }
    std::vector<int> smoothed(levels.size());
    int i = 0;
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next(), ++i) {
        float sum = float(levels[i]);
        int count = 1;
        for (TopoMeshEdge h : faceEdges(f)) {
            if (h.twin().isNull())
                continue;
            int j = getFaceID(h.twin().face());
            if (j < 0 || j >= int(levels.size()))
                continue;
            sum += float(levels[j]);
            ++count;
        }
        smoothed[i] = int(std::floor(sum / float(count) + 0.5f));
    }
    i = 0;
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next(), ++i)
        setFaceSubdLevel(f, smoothed[i]);
}

void adaptiveSubd(TopoMesh& mesh, kx::vector<NewVertex>& newVertices)
{
    // Levels fall by one each step, so a handful of steps always ends the work.
    for (int step = 0; step < 64; ++step) {
        for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next())
            setVertexVersion(v, false);

        long looked = 0;
        const int edgeCount = mesh.numEdges();
        int visited = 0;
        for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull() && visited < edgeCount; e = e.next(), ++visited) {
            TopoMeshVertex a = e.origin(), b = e.dest();
            if (!e.twin().isNull() && (interiorValence2(a) || interiorValence2(b)))
                continue;
            if (getVertexVersion(a) || getVertexVersion(b))
                continue;
            if (++looked > 1000000000L)
                break;
            bool wanted = getFaceSubdLevel(e.face()) > 0 ||
                          (!e.twin().isNull() && getFaceSubdLevel(e.twin().face()) > 0);
            if (!wanted)
                continue;
            const bool featureOrBoundary = getEdgeFeatureMark(e) != 0 || e.twin().isNull();
            TopoMeshVertex w = splitAtMidpoint(mesh, e);
            if (w.isNull())
                continue;
            setVertexVersion(w, true);
            NewVertex nv;
            nv.vertex = w;
            nv.toVertex = b;
            nv.fromVertex = a;
            nv.isFeatureOrBoundary = featureOrBoundary;
            newVertices.push_back(nv);
        }

        int counter = 0;
        kx::vector<TopoMeshEdge> created;
        std::vector<TopoMeshFace> faces;
        for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next())
            faces.push_back(f);
        for (TopoMeshFace f : faces) {
            kx::vector<TopoMeshVertex> V = faceVertices(f);
            const int n = int(V.size());
            if (n == 3)
                continue;
            std::vector<int> I;
            for (int k = 0; k < n; ++k)
                if (getVertexVersion(V[k]))
                    I.push_back(k);
            const int L = std::max(getFaceSubdLevel(f) - 1, 0);
            bool cut = false;
            if (I.size() == 1) {
                TopoMeshEdge ne = mesh.subdivideFace(f, V[I[0]], V[(I[0] + 2) % n]);
                if (!ne.isNull()) {
                    created.push_back(ne);
                    setBothFacesLevel(ne, L);
                    cut = true;
                }
            } else if (I.size() == 2) {
                TopoMeshEdge ne = mesh.subdivideFace(f, V[I[0]], V[I[1]]);
                if (!ne.isNull()) {
                    created.push_back(ne);
                    TopoMeshFace big = ne.face().numVertices() != 3 ? ne.face() : ne.twin().face();
                    TopoMeshEdge q;
                    if (!big.isNull() && big.numVertices() == 4)
                        q = triangulateQuad(mesh, big);
                    if (!q.isNull())
                        created.push_back(q);
                    setBothFacesLevel(ne, L);
                    setBothFacesLevel(q, L);
                    cut = true;
                }
            } else if (I.size() == 3) {
                TopoMeshEdge e0 = addEdge(mesh, V[I[0]], V[I[1]]);
                TopoMeshEdge e1 = addEdge(mesh, V[I[1]], V[I[2]]);
                TopoMeshEdge e2 = addEdge(mesh, V[I[2]], V[I[0]]);
                for (TopoMeshEdge ne : {e0, e1, e2}) {
                    setBothFacesLevel(ne, L);
                    cut = cut || !ne.isNull();
                }
            }
            if (cut && L > 0)
                ++counter;
        }
        for (TopoMeshEdge e : created)
            initializeEdgeMetadata(e);
        validateMesh(mesh);
        if (counter == 0)
            break;
    }
}

void reduceLongFaceByFaceSubd(TopoMesh& mesh, double targetLength, double, kx::vector<NewVertex>& newVertices)
{
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next())
        setFaceSubdLevel(f, 0);
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next())
        setEdgeLength(e, e.length());
    if (!(targetLength > 0))
        return;
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) {
        int level = 0, nonZero = 0;
        for (TopoMeshEdge h : faceEdges(f)) {
            double r = getEdgeLength(h) / targetLength;
            int c = r > 6.4 ? 3 : (r > 3.2 ? 2 : (r > 1.6 ? 1 : 0));
            level = std::max(level, c);
            nonZero += c != 0;
        }
        if (nonZero == 1 && level == 1)
            level = 0;
        setFaceSubdLevel(f, level);
    }
    smoothTessLevels(mesh);
    adaptiveSubd(mesh, newVertices);
}

// ---- isotropic remeshing ----

void triangleIsotropicRemesh(TopoMesh& mesh, float targetLength, bool split, bool splitBoundary, int splitMethod,
                             bool collapse, bool swap, bool relax, kx::vector<NewVertex>& newVertices)
{
    const double L = targetLength;
    const double Lmax = L * 4.0 / 3.0;
    validateMesh(mesh);
    if (!(L > 0) || !std::isfinite(L))
        return;
    if (split) {
        if (splitMethod == 0)
            reduceLongEdgeBySplitEdge(mesh, L, Lmax, splitBoundary);
        else
            reduceLongFaceByFaceSubd(mesh, L, Lmax, newVertices);
        validateMesh(mesh);
    }
    if (collapse) {
        collapseShortEdge(mesh, 0.5 * L, Lmax);
        validateMesh(mesh);
    }
    if (swap) {
        reduceHighValence(mesh);
        validateMesh(mesh);
    }
    if (relax)
        relaxTriangle(mesh);
}

void reduceLongEdgeBySplitEdge(TopoMesh& mesh, double, double maxLength, bool splitBoundary)
{
    const int count = mesh.numEdges();
    int visited = 0;
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull() && visited < count; e = e.next(), ++visited) {
        if (e.twin().isNull() && !splitBoundary)
            continue;
        if (!(e.length() > maxLength))
            continue;
        TopoMeshFace f = e.face();
        TopoMeshVertex c = e.nextInFace().nextInFace().origin();
        TopoMeshEdge t = e.twin();
        TopoMeshFace f2 = t.isNull() ? TopoMeshFace() : t.face();
        TopoMeshVertex c2 = t.isNull() ? TopoMeshVertex() : t.nextInFace().nextInFace().origin();
        const int mark = getEdgeFeatureMark(e);
        TopoMeshVertex v = splitAtMidpoint(mesh, e);
        if (v.isNull())
            continue;
        setEdgeFeatureMark(e.nextInFace(), mark);
        initializeEdgeMetadata(mesh.subdivideFace(f, c, v));
        if (!f2.isNull())
            initializeEdgeMetadata(mesh.subdivideFace(f2, c2, v));
    }
}

void collapseShortEdge(TopoMesh& mesh, double minLength, double)
{
    // Keyed by serial: collapsed vertices and faces are freed while the maps live.
    std::map<uint64_t, int> featureCount;
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next())
        if (getEdgeFeatureMark(e) != 0)
            ++featureCount[e.origin().serial()];
    auto featuresAt = [&](TopoMeshVertex v) {
        auto it = featureCount.find(v.serial());
        return it == featureCount.end() ? 0 : it->second;
    };
    std::set<uint64_t> touched;
    auto feature = [](TopoMeshEdge h) { return getEdgeFeatureMark(h) != 0; };

    TopoMeshEdge e = mesh.firstEdge();
    while (!e.isNull()) {
        TopoMeshEdge next = e.next();
        TopoMeshEdge t = e.twin();
        bool go = !t.isNull() && !touched.count(e.face().serial()) && !touched.count(t.face().serial()) &&
                  e.face().numVertices() == 3 &&
                  t.face().numVertices() == 3;
        TopoMeshVertex a = e.origin(), b = e.dest();
        TopoMeshVertex c1, c2;
        if (go) {
            c1 = e.prevInFace().origin();
            c2 = t.prevInFace().origin();
            go = !a.onBoundary() && !b.onBoundary() && a.valence() != 2 && b.valence() != 2 && b.valence() != 3 &&
                 c1.valence() >= 4 && c2.valence() >= 4 && a.valence() + b.valence() - 4 >= 3;
        }
        if (go)
            go = !IsFeatureVertexAccordingToThreshold(a, 45.0);
        if (go) {
            int fc = featuresAt(a);
            if (fc == 0)
                go = !feature(e.nextInFace()) && !feature(t.prevInFace());
            else if (fc == 2)
                go = feature(e);
            else
                go = false;
        }
        if (go)
            go = !(feature(e.nextInFace()) && feature(e.prevInFace())) && !(feature(t.nextInFace()) && feature(t.prevInFace()));
        if (go) {
            // The triangles across c1 -> a and a -> c2 must not fold over.
            TopoMeshEdge across1 = e.prevInFace().twin();
            if (!across1.isNull()) {
                TopoMeshVertex d = across1.nextInFace().dest();
                go = triNormal(a.point(), c1.point(), d.point()) * triNormal(b.point(), c1.point(), d.point()) >= 0;
            }
            TopoMeshEdge across2 = t.nextInFace().twin();
            if (go && !across2.isNull()) {
                TopoMeshVertex d2 = across2.nextInFace().dest();
                go = triNormal(a.point(), d2.point(), c2.point()) * triNormal(b.point(), d2.point(), c2.point()) >= 0;
            }
        }
        if (go) {
            double len = (b.point() - a.point()).length();
            go = len >= 0.0001 && len < minLength;
        }
        if (!go) {
            e = next;
            continue;
        }
        const int m1 = std::max(getEdgeFeatureMark(e.nextInFace()), getEdgeFeatureMark(e.prevInFace()));
        const bool f1 = feature(e.nextInFace()) || feature(e.prevInFace());
        const int m2 = std::max(getEdgeFeatureMark(t.nextInFace()), getEdgeFeatureMark(t.prevInFace()));
        const bool f2 = feature(t.nextInFace()) || feature(t.prevInFace());
        std::set<TopoMeshEdge> dead{e, e.nextInFace(), e.prevInFace(), t, t.nextInFace(), t.prevInFace()};
        while (!next.isNull() && dead.count(next))
            next = next.next();
        const uint64_t fe = e.face().serial(), ft = t.face().serial();
        void* origin = getVertexOrigin(a);
        if (!mesh.collapseEdge(e)) {
            e = next;
            continue;
        }
        touched.insert(fe);
        touched.insert(ft);
        delete static_cast<Retopo::VertexOriginList*>(origin);
        if (f1)
            setEdgeFeatureMark(mesh.findEdge(b, c1), m1);
        if (f2)
            setEdgeFeatureMark(mesh.findEdge(b, c2), m2);
        e = next;
    }
}

bool isEdgeSwapable(TopoMeshEdge e)
{
    if (e.isNull() || e.twin().isNull())
        return false;
    TopoMeshEdge t = e.twin();
    if (e.face().numVertices() != 3 || t.face().numVertices() != 3)
        return false;
    TopoMeshVertex a = e.origin(), b = e.dest();
    TopoMeshVertex c = e.prevInFace().origin(), d = t.prevInFace().origin();
    const int va = a.valence(), vb = b.valence(), vc = c.valence(), vd = d.valence();
    if (va <= 4 || vb <= 4)
        return false;
    if (std::abs(va - 7) + std::abs(vb - 7) + std::abs(vc - 5) + std::abs(vd - 5) >=
        std::abs(va - 6) + std::abs(vb - 6) + std::abs(vc - 6) + std::abs(vd - 6))
        return false;
    const Point pa = a.point(), pb = b.point(), pc = c.point(), pd = d.point();
    if (!(kxLinear::cross(pb - pd, pc - pd) * kxLinear::cross(pc - pd, pa - pd) > 0))
        return false;
    if ((pc - pd).length() > 1.5 * (pa - pb).length())
        return false;
    auto cosAt = [](const Point& o, const Point& x, const Point& y) {
        Vector u = x - o, w = y - o;
        double l = u.length() * w.length();
        return l > 0 ? (u * w) / l : 1.0;
    };
    const double limit = -std::sqrt(2.0) / 2;
    if (cosAt(pa, pc, pd) < limit || cosAt(pb, pc, pd) < limit)
        return false;
    return dihedralAngleInDeg(e) < 45.0;
}

void reduceHighValence(TopoMesh& mesh)
{
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next())
        if (getEdgeFeatureMark(e) == 0 && isEdgeSwapable(e))
            mesh.swapEdge(e);
}

bool IsFeatureEdgeAccordingToThreshold(TopoMeshEdge e, double degrees) { return dihedralAngleInDeg(e) >= degrees; }

bool IsFeatureVertexAccordingToThreshold(TopoMeshVertex v, kx::vector<TopoMeshEdge>& sharpEdges, double degrees)
{
    sharpEdges.clear();
    for (TopoMeshEdge h : rotationWalk(v))
        if (dihedralAngleInDeg(h) >= degrees)
            sharpEdges.push_back(h);
    return !sharpEdges.empty();
}

bool IsFeatureVertexAccordingToThreshold(TopoMeshVertex v, double degrees)
{
    kx::vector<TopoMeshEdge> local;
    return IsFeatureVertexAccordingToThreshold(v, local, degrees);
}

bool HasFilpTriangle(TopoMeshVertex v)
{
    for (kxGeom::TopoMeshEdgeVertexIterator it(v); it.valid(); it.next())
        if (dihedralAngleInDeg(it.edge()) > 140.0)
            return true;
    return false;
}

} // namespace tess
