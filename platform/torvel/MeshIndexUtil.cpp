#include "platform/torvel/MeshIndexUtil.h"

#include "platform/torvel/Assert.h"

#include <map>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace qlx {

void MeshIndexUtil::VertsToTriOneRings(const VFTriangleMesh& mesh, const std::vector<IMesh::VertexID>& vertices,
                                       std::vector<IMesh::TriangleID>& triangles)
{
    triangles.clear();
    std::unordered_set<IMesh::TriangleID> seen;
    std::vector<IMesh::TriangleID> ring;
    for (IMesh::VertexID v : vertices) {
        if (!mesh.IsVertex(v)) {
            continue;
        }
        mesh.TriangleOneRing(v, ring);
        for (IMesh::TriangleID t : ring) {
            if (seen.insert(t).second) {
                triangles.push_back(t);
            }
        }
    }
}

namespace {

std::mutex gLocalBitsLock;
// Local reservations per mesh and kind.
std::map<std::pair<const VFTriangleMesh*, int>, unsigned int> gLocalBits;

} // namespace

LocalBit::LocalBit(const VFTriangleMesh& mesh, Kind kind) : m_mesh(mesh), m_kind(kind)
{
    std::lock_guard<std::mutex> lock(gLocalBitsLock);
    unsigned int& local = gLocalBits[{&mesh, kind}];
    const unsigned int taken = local | (kind == Triangle ? mesh.AllocatedBitsT() : mesh.AllocatedBitsV());
    for (int bit = 31; bit >= 0; --bit) {
        if (!(taken & (1u << bit))) {
            nBit = unsigned(bit);
            local |= 1u << bit;
            bAllocated = true;
            break;
        }
    }
    if (!bAllocated) {
        if (!local) {
            gLocalBits.erase({&mesh, kind});
        }
        ReportAssertion("bAllocated");
    }
}

LocalBit::~LocalBit()
{
    if (!bAllocated) {
        return;
    }
    std::lock_guard<std::mutex> lock(gLocalBitsLock);
    auto it = gLocalBits.find({&m_mesh, m_kind});
    if (it != gLocalBits.end()) {
        it->second &= ~(1u << nBit);
        if (!it->second) {
            gLocalBits.erase(it);
        }
    }
}

} // namespace qlx
