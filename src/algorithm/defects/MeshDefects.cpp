#include "algorithm/defects/MeshDefects.h"

#include "algorithm/defects/Polyvane.h"
#include "core/Kernel.h"

#include <boost/thread/thread.hpp>

namespace Zenthor {
namespace Algorithm {

using namespace Zenthor::Objects;
using ReMesh::Facet_handle;
using ReMesh::Halfedge_handle;

namespace {

// Detector settings of every identifier: excluded tag 1, skip excluded, regroup limit 50.
constexpr int kExcludedTag = 1;
constexpr bool kSkipExcluded = true;
constexpr int kRegroupLimit = 50;

void AddNode(Defect& defect, const OctreeNodeAddress& address)
{
    for (const OctreeNodeAddress& a : defect.nodes) {
        if (a == address) {
            return;
        }
    }
    defect.nodes.push_back(address);
}

Vector3<float> ToFloat(const ReMesh::Kernel::Point_3& p)
{
    return Vector3<float>(static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z()));
}

void AddFace(const MeshDefects::FaceLookup& faceLookup, const PointfList& points, Defect& defect)
{
    OctreeCellFaceIndexList found = faceLookup(points);
    if (found.empty()) {
        return;
    }
    AddNode(defect, found.front().address);
    defect.faces.push_back(found.front());
}

void AddFacet(const MeshDefects::FaceLookup& faceLookup, Facet_handle f, Defect& defect)
{
    if (f->index == -1 && faceLookup) {
        PointfList points;
        Halfedge_handle h = f->halfedge();
        for (int k = 0; k < 3; ++k, h = h->next()) {
            points.push_back(ToFloat(h->vertex()->point()));
        }
        AddFace(faceLookup, points, defect);
    } else if (f->address) {
        AddNode(defect, *f->address);
        defect.faces.push_back(OctreeCellFaceIndex(*f->address, static_cast<unsigned int>(f->index)));
    }
}

void Append(DefectList& defects, const Defect& defect)
{
    if (!defect.nodes.empty()) {
        defects.push_back(defect);
    }
}

void Waypoint(const wchar_t* name)
{
    Core::Kernel::Instance()->ProfilerWaypoint(name);
}

} // namespace

void MeshDefects::IdentifyDefects(Polyhedron& polyhedron, DefectList& defects, const DetectionSettings& settings,
                                  VertexLookup vertexLookup, FaceLookup faceLookup)
{
    const unsigned excluded = settings.excludedTypes;
    boost::this_thread::interruption_point();
    if (!(excluded & ZvmDefectIsland)) {
        IdentifyIslands(polyhedron, defects, settings.islandSizeFactor, true, faceLookup);
        Waypoint(L"IDENTIFY ISLANDS COMPLETE");
    }
    boost::this_thread::interruption_point();
    if (!(excluded & kDefectDegenerateBorderVertex)) {
        IdentifyDegeneratedBorderVertices(polyhedron, defects, true, faceLookup);
        Waypoint(L"IDENTIFY DEGENERACIES COMPLETE");
    }
    boost::this_thread::interruption_point();
    if (!(excluded & ZvmDefectHole)) {
        IdentifyHoles(polyhedron, defects, vertexLookup, faceLookup);
        Waypoint(L"IDENTIFY HOLES COMPLETE");
    }
    boost::this_thread::interruption_point();
    if (!(excluded & ZvmDefectSpike)) {
        IdentifySpikes(polyhedron, defects, settings.spikeAngle, faceLookup);
        Waypoint(L"IDENTIFY SPIKES COMPLETE");
    }
    boost::this_thread::interruption_point();
    if (!(excluded & ZvmDefectTunnel)) {
        IdentifyTunnels(polyhedron, defects, settings.tunnelAngle, faceLookup);
        Waypoint(L"IDENTIFY TUNNELS COMPLETE");
    }
    boost::this_thread::interruption_point();
    if (!(excluded & ZvmDefectSelfIntersection)) {
        IdentifySelfIntersections(polyhedron, defects, faceLookup);
        Waypoint(L"IDENTIFY INTERSECTIONS COMPLETE");
    }
}

void MeshDefects::IdentifyIslands(Polyhedron& polyhedron, DefectList& defects, double ratio, bool markFaces,
                                  FaceLookup faceLookup)
{
    ReMesh::PolyvaneBase detector(polyhedron, kExcludedTag, kSkipExcluded, kRegroupLimit);
    std::vector<ReMesh::DefectZone> zones;
    detector.DetectSmallComponents(ratio, zones);
    for (const ReMesh::DefectZone& zone : zones) {
        boost::this_thread::interruption_point();
        Defect defect;
        defect.type = ZvmDefectIsland;
        defect.size = static_cast<int>(zone.faces.size());
        for (Facet_handle f : zone.faces) {
            boost::this_thread::interruption_point();
            if (markFaces) {
                ReMesh::SetTag(f, 1);
            }
            AddFacet(faceLookup, f, defect);
        }
        Append(defects, defect);
    }
}

void MeshDefects::IdentifyDegeneratedBorderVertices(Polyhedron& polyhedron, DefectList& defects, bool markFaces,
                                                    FaceLookup faceLookup)
{
    for (auto v = polyhedron.vertices_begin(); v != polyhedron.vertices_end(); ++v) {
        boost::this_thread::interruption_point();
        Halfedge_handle h = v->halfedge();
        if (h == Halfedge_handle()) {
            continue;
        }
        int borderEdges = 0;
        Halfedge_handle g = h;
        do {
            boost::this_thread::interruption_point();
            if (g->is_border() || g->opposite()->is_border()) {
                ++borderEdges;
            }
            g = g->next()->opposite();
        } while (g != h);
        if (borderEdges <= 2) {
            continue;
        }
        Defect defect;
        defect.type = static_cast<EZvmDefectType>(kDefectDegenerateBorderVertex);
        g = h;
        do {
            boost::this_thread::interruption_point();
            if (!g->is_border() && ReMesh::GetTag(g->facet()) != 1) {
                if (markFaces) {
                    ReMesh::SetTag(g->facet(), 1);
                }
                AddFacet(faceLookup, g->facet(), defect);
            }
            g = g->next()->opposite();
        } while (g != h);
        defect.size = static_cast<int>(defect.faces.size());
        Append(defects, defect);
    }
}

void MeshDefects::IdentifyHoles(Polyhedron& polyhedron, DefectList& defects, VertexLookup vertexLookup,
                                FaceLookup faceLookup)
{
    ReMesh::PolyvaneHole detector(polyhedron, kExcludedTag, kSkipExcluded, kRegroupLimit);
    std::vector<std::vector<Halfedge_handle>> holes, excludedHoles;
    detector.DetectHoles(1, holes, excludedHoles);
    for (const std::vector<Halfedge_handle>& loop : holes) {
        boost::this_thread::interruption_point();
        if (loop.size() < 3) {
            continue;
        }
        Defect defect;
        defect.type = ZvmDefectHole;
        defect.size = static_cast<int>(loop.size());
        for (Halfedge_handle h : loop) {
            boost::this_thread::interruption_point();
            ReMesh::Vertex_handle v = h->vertex();
            const Vector3<float> position = ToFloat(v->point());
            defect.points.push_back(position);
            if (v->index == -1 && vertexLookup && faceLookup) {
                const OctreeCellVertexIndex c = vertexLookup(position);
                AddNode(defect, c.address);
                defect.vertices.push_back(c);
                PointfList single;
                single.push_back(position);
                for (const OctreeCellFaceIndex& face : faceLookup(single)) {
                    AddNode(defect, face.address);
                    defect.faces.push_back(face);
                }
            } else if (v->address) {
                AddNode(defect, *v->address);
                defect.vertices.push_back(OctreeCellVertexIndex(*v->address, static_cast<unsigned int>(v->index)));
                Halfedge_handle g = h;
                do {
                    if (!g->is_border()) {
                        Facet_handle f = g->facet();
                        if (f->address && ReMesh::GetTag(f) <= 1) {
                            AddNode(defect, *f->address);
                            defect.faces.push_back(OctreeCellFaceIndex(*f->address, static_cast<unsigned int>(f->index)));
                            ReMesh::SetTag(f, 2);
                        }
                    }
                    g = g->next()->opposite();
                } while (g != h);
            }
        }
        Append(defects, defect);
    }
}

void MeshDefects::IdentifySpikes(Polyhedron& polyhedron, DefectList& defects, double spikeAngle, FaceLookup faceLookup)
{
    ReMesh::PolyvaneSpike detector(polyhedron, kExcludedTag, kSkipExcluded, kRegroupLimit);
    std::vector<ReMesh::SpikeZone> zones;
    detector.DetectSpikes(spikeAngle, zones, 5, false);
    for (const ReMesh::SpikeZone& zone : zones) {
        boost::this_thread::interruption_point();
        Defect defect;
        defect.type = ZvmDefectSpike;
        defect.angle = zone.angle;
        for (Facet_handle f : zone.faces) {
            boost::this_thread::interruption_point();
            AddFacet(faceLookup, f, defect);
        }
        Append(defects, defect);
    }
}

void MeshDefects::IdentifyTunnels(Polyhedron& polyhedron, DefectList& defects, double tunnelAngle, FaceLookup faceLookup)
{
    ReMesh::PolyvaneBridge detector(polyhedron, kExcludedTag, kSkipExcluded, kRegroupLimit);
    std::vector<ReMesh::BridgeZone> zones;
    detector.DetectSharpBridges(tunnelAngle, zones);
    for (const ReMesh::BridgeZone& zone : zones) {
        boost::this_thread::interruption_point();
        Defect defect;
        defect.type = ZvmDefectTunnel;
        defect.angle = zone.angle;
        for (Facet_handle f : zone.faces) {
            boost::this_thread::interruption_point();
            AddFacet(faceLookup, f, defect);
        }
        Append(defects, defect);
    }
}

void MeshDefects::IdentifySelfIntersections(Polyhedron& polyhedron, DefectList& defects, FaceLookup faceLookup)
{
    ReMesh::PolyvaneIntersection::m_nInterFlag = 8;
    ReMesh::PolyvaneIntersection::m_nCountInt = 0;
    ReMesh::PolyvaneIntersection detector(polyhedron, kExcludedTag, kSkipExcluded, kRegroupLimit);
    std::vector<ReMesh::DefectZone> zones;
    detector.ParallelDetectSelfIntersection(8, zones);
    for (const ReMesh::DefectZone& zone : zones) {
        boost::this_thread::interruption_point();
        Defect defect;
        defect.type = ZvmDefectSelfIntersection;
        for (Facet_handle f : zone.faces) {
            boost::this_thread::interruption_point();
            AddFacet(faceLookup, f, defect);
        }
        Append(defects, defect);
    }
}

} // namespace Algorithm
} // namespace Zenthor
