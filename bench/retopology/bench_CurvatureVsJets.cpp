// Principal curvatures of the torus (R 1, r 0.4): the ball tensors of phase 9 against
// osculating jets fitted over the same ball, timed, with both methods' errors against
// the analytic curvatures and directions.
#include <benchmark/benchmark.h>

#include <CGAL/Monge_via_jet_fitting.h>
#include <CGAL/Simple_cartesian.h>

#include <cmath>
#include <deque>
#include <unordered_set>
#include <vector>

#include "TestMeshes.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/PrincipalDirections.h"
#include "retopology/include/UtilMetadata.h"

namespace {
typedef CGAL::Simple_cartesian<double> K;
typedef CGAL::Monge_via_jet_fitting<K> Fitting;

const double R = 1.0, r = 0.4;

struct Truth {
    double kmax, kmin;
    kxLinear::Vector dmax;
};

Truth analytic(const kxLinear::Point& p)
{
    const double rho = std::sqrt(p.x * p.x + p.y * p.y);
    const double cv = (rho - R) / r;
    Truth t;
    t.kmax = 1 / r;
    t.kmin = cv / (R + r * cv);
    // The tube direction: perpendicular to the ring tangent and to the normal.
    const kxLinear::Vector ring(-p.y / rho, p.x / rho, 0);
    const kxLinear::Vector centre(R * p.x / rho, R * p.y / rho, 0);
    kxLinear::Vector n = (p - centre).normalized();
    t.dmax = kxLinear::cross(n, ring).normalized();
    return t;
}

std::vector<kxGeom::TopoMeshVertex> ball(kxGeom::TopoMeshVertex v, double radius)
{
    std::vector<kxGeom::TopoMeshVertex> out{v};
    std::unordered_set<kxGeom::TopoMeshVertex> seen{v};
    for (size_t i = 0; i < out.size(); ++i)
        for (kxGeom::TopoMeshEdgeVertexIterator it(out[i]); it.valid(); it.next()) {
            kxGeom::TopoMeshVertex w = it.edge().dest();
            if (seen.insert(w).second && (w.point() - v.point()).length() < radius) out.push_back(w);
        }
    return out;
}

double angleDeg(const kxLinear::Vector& a, const kxLinear::Vector& b)
{
    return std::acos(std::min(1.0, std::fabs(a.normalized() * b.normalized()))) * 180 / M_PI;
}

void Curvatures(benchmark::State& state)
{
    const bool jets = state.range(0) == 1;
    const testmesh::Mesh m = testmesh::torus(R, r, static_cast<int>(state.range(1)), static_cast<int>(state.range(1)) / 3);
    const float ratio = 0.03f;
    for (auto _ : state) {
        kxGeom::TopoMesh mesh;
        testmesh::buildTopoMesh(m, mesh);
        const double diagonal = testmesh::diagonal(m);
        double kErr = 0, dErr = 0;
        int n = 0;
        if (!jets) {
            Retopo::Parameters p;
            p.fReservedRatio = ratio;
            CalculatePrincipalDirections(&mesh, static_cast<float>(diagonal), &p, false, false, true);
            for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next(), ++n) {
                float kmax, kmin;
                getVertexPrincipleCurvatures(v, &kmax, &kmin);
                kxLinear::Vector d1, d2;
                getVertexPrincipleDirections(v, d1, d2);
                const Truth t = analytic(v.point());
                kErr += std::fabs(std::fabs(kmax) - t.kmax) / t.kmax;
                dErr += angleDeg(d1, t.dmax);
            }
        } else {
            for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next(), ++n) {
                std::vector<K::Point_3> points;
                for (auto& w : ball(v, diagonal * ratio)) points.emplace_back(w.point().x, w.point().y, w.point().z);
                if (points.size() < 6) continue;
                Fitting fitting;
                Fitting::Monge_form monge = fitting(points.begin(), points.end(), 2, 2);
                const Truth t = analytic(v.point());
                const double k1 = monge.principal_curvatures(0), k2 = monge.principal_curvatures(1);
                const double kmax = std::fabs(k1) > std::fabs(k2) ? k1 : k2;
                const K::Vector_3 d = std::fabs(k1) > std::fabs(k2) ? monge.maximal_principal_direction() : monge.minimal_principal_direction();
                kErr += std::fabs(std::fabs(kmax) - t.kmax) / t.kmax;
                dErr += angleDeg(kxLinear::Vector(d.x(), d.y(), d.z()), t.dmax);
            }
        }
        state.counters["mean_rel_kmax_error"] = kErr / n;
        state.counters["mean_dir_error_deg"] = dErr / n;
    }
}
} // namespace

BENCHMARK(Curvatures)->ArgsProduct({{0, 1}, {96, 200}})->ArgNames({"jets", "around"})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
