#include "QuadMeshChecks.h"

#include <gtest/gtest.h>

#include <cstdio>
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

} // namespace quadcheck
