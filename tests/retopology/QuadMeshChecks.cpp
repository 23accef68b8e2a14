#include "QuadMeshChecks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <set>

#include "retopology/include/Interface.h"
#include "retopology/include/Parameterization.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/ProcessMSC.h"
#include "retopology/include/State.h"
#include "retopology/include/UtilTime.h"

using namespace Retopo;

namespace quadcheck {

namespace {
std::string g_log;
}

Outcome runPipeline(const testmesh::Mesh& input, const Parameters& p)
{
    registerLayoutStages();
    registerParameterizationStages();
    g_log.clear();
    static const bool echo = std::getenv("QUAD_RUN_LOG") != nullptr;
    RetopoLog::m_pLogCallback = [](const char* m) {
        g_log += m;
        if (echo) std::fputs(m, stderr);
    };
    Outcome out;
    {
        Interface itf;
        testmesh::loadInto(input, itf);
        itf.setParameters(p);
        try {
            // Stops after the valence-1 removal to see whether the layout gets subdivided.
            out.ok = itf.process(51);
            if (out.ok) {
                const QuadLayout* layout = itf.state()->m_pMSCResult;
                out.subdivided = p.bSubdivideMSC && layout && layout->hasTShapes();
                out.ok = itf.process(62);
            }
        } catch (RetopoError* e) {
            ADD_FAILURE() << "raised out of process: " << e->message();
            delete e;
        }
        out.phase = itf.currentPhase();
        if (out.ok) {
            for (int v = 0; v < itf.getNumVertices(); ++v)
                out.mesh.positions.push_back({itf.getVertexPositionX(v), itf.getVertexPositionY(v), itf.getVertexPositionZ(v)});
            for (int f = 0; f < itf.getNumFaces(); ++f) {
                std::vector<int> face;
                for (int j = 0; j < itf.getFaceSize(f); ++j) face.push_back(itf.getFaceCorner(f, j));
                out.mesh.faces.push_back(face);
            }
        }
    }
    RetopoLog::m_pLogCallback = nullptr;
    // the line saying why: an error report, or a stage this build lacks
    size_t at = g_log.find("Error");
    if (at == std::string::npos) at = g_log.find("not available");
    if (at != std::string::npos) out.error = g_log.substr(at, g_log.find('\n', at) - at);
    return out;
}

bool gaveQuadsOrSaidWhy(const Outcome& run, const std::string& name)
{
    if (!run.ok) {
        EXPECT_FALSE(run.error.empty()) << name << " failed without saying why";
        std::printf("%s: false after phase %d: %s\n", name.c_str(), run.phase, run.error.c_str());
        return false;
    }
    EXPECT_GT(run.mesh.faces.size(), 0u) << name;
    return !run.mesh.faces.empty();
}

Topology expectConsistentQuads(const QuadMesh& m, int chi, const std::string& name)
{
    Topology t;
    std::set<std::pair<int, int>> directed;
    t.valence.assign(m.positions.size(), 0);
    for (const auto& f : m.faces) {
        EXPECT_EQ(f.size(), 4u) << name;
        EXPECT_EQ(std::set<int>(f.begin(), f.end()).size(), f.size()) << name << ": repeated corners";
        for (size_t j = 0; j < f.size(); ++j) {
            const int a = f[j], b = f[(j + 1) % f.size()];
            if (a < 0 || b < 0 || a >= static_cast<int>(m.positions.size()) || b >= static_cast<int>(m.positions.size())) {
                ADD_FAILURE() << name << ": corner out of range";
                return t;
            }
            EXPECT_TRUE(directed.insert({a, b}).second) << name << ": directed edge " << a << "-" << b << " twice";
            ++t.valence[a];
        }
    }
    int open = 0;
    for (const auto& e : directed)
        if (!directed.count({e.second, e.first})) {
            ++open;
            EXPECT_TRUE(t.boundaryNext.emplace(e.first, e.second).second) << name << ": boundary pinched at " << e.first;
        }
    t.V = static_cast<int>(m.positions.size());
    t.E = (static_cast<int>(directed.size()) + open) / 2;
    t.F = static_cast<int>(m.faces.size());
    EXPECT_EQ(t.V - t.E + t.F, chi) << name << " (" << open << " edges without a twin)";
    int unused = 0;
    for (int k : t.valence) unused += k == 0;
    EXPECT_EQ(unused, 0) << name << ": vertices no quad uses";
    if (open == 0) {
        int defect = 0;
        for (int k : t.valence) defect += 4 - k;
        EXPECT_EQ(defect, 4 * chi) << name;
    }
    return t;
}

namespace {
Point sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point cross(const Point& a, const Point& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point plus(const Point& a, const Point& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
} // namespace

int degenerateOrFoldedQuads(const QuadMesh& m)
{
    const size_t n = m.faces.size();
    std::vector<Point> normal(n, Point{0, 0, 0});
    std::vector<char> bad(n, 0);
    double total = 0;
    for (size_t f = 0; f < n; ++f) {
        const auto& q = m.faces[f];
        if (q.size() != 4) {
            bad[f] = 1;
            continue;
        }
        const Point &a = m.positions[q[0]], &b = m.positions[q[1]], &c = m.positions[q[2]], &d = m.positions[q[3]];
        const Point t0 = cross(sub(b, a), sub(c, a)), t1 = cross(sub(c, a), sub(d, a));
        const Point u0 = cross(sub(c, b), sub(d, b)), u1 = cross(sub(d, b), sub(a, b));
        if (dot(t0, t1) <= 0 || dot(u0, u1) <= 0) bad[f] = 1;
        normal[f] = plus(t0, t1);
        total += 0.5 * std::sqrt(dot(normal[f], normal[f]));
    }
    const double tiny = n ? 1e-6 * total / n : 0;
    std::map<std::pair<int, int>, size_t> sideOf;
    for (size_t f = 0; f < n; ++f) {
        if (0.5 * std::sqrt(dot(normal[f], normal[f])) <= tiny) bad[f] = 1;
        const auto& q = m.faces[f];
        for (size_t j = 0; j < q.size(); ++j) sideOf[{q[j], q[(j + 1) % q.size()]}] = f;
    }
    for (size_t f = 0; f < n; ++f) {
        const auto& q = m.faces[f];
        for (size_t j = 0; j < q.size(); ++j) {
            const auto twin = sideOf.find({q[(j + 1) % q.size()], q[j]});
            if (twin != sideOf.end() && dot(normal[f], normal[twin->second]) < 0) bad[f] = 1;
        }
    }
    int count = 0;
    for (char b : bad) count += b;
    return count;
}

} // namespace quadcheck
