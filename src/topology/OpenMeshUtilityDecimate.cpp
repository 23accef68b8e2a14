#include "topology/OpenMeshUtility.h"

#include "topology/MeshPages.h"
#include "topology/ZvmDecimater.h"

#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Topology {

bool OpenMeshUtility::DecimateMesh(Mesh* mesh, float ratio, bool garbageCollect)
{
    if (!mesh) {
        return false;
    }
    mesh->request_vertex_status();
    mesh->request_edge_status();
    mesh->request_face_status();
    mesh->delete_isolated_vertices();
    if (garbageCollect) {
        mesh->garbage_collection(true, true, true);
    }

    std::size_t faceCount = 0;
    for (auto it = mesh->faces_sbegin(); it != mesh->faces_end(); ++it) {
        ++faceCount;
    }

    // Lock the border so that its vertices survive in place; remember which locks are ours.
    const std::size_t n = mesh->n_vertices();
    std::vector<unsigned char> lockedHere(n, 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            const Mesh::VertexHandle vh = mesh->vertex_handle(unsigned(i));
            OpenMesh::Attributes::StatusInfo& status = mesh->status(vh);
            if (status.deleted() || status.locked()) {
                continue;
            }
            const Mesh::HalfedgeHandle heh = mesh->halfedge_handle(vh);
            if (!heh.is_valid() || !mesh->face_handle(heh).is_valid()) {
                status.set_locked(true);
                lockedHere[i] = 1;
            }
        }
    });
    auto unlock = [&]() {
        for (std::size_t i = 0; i < n; ++i) {
            if (lockedHere[i]) {
                mesh->status(mesh->vertex_handle(unsigned(i))).set_locked(false);
            }
        }
    };

    const float clamped = std::isnan(ratio) ? 0.0f : std::max(ratio, 0.0f);
    const float factor = clamped < 1.0f ? 1.0f - clamped : 0.0f;
    const unsigned int target = static_cast<unsigned int>(factor * float(faceCount));
    if (target == 0) {
        unlock();
        return false;
    }

    std::size_t collapses = 0;
    // The normal-flipping check needs face normals; made here, as that module would make them.
    if (!mesh->has_face_normals()) {
        mesh->request_face_normals();
        mesh->update_face_normals();
    }
    {
        OpenMesh::Decimater::DecimaterT<Mesh> decimater(*mesh);
        OpenMesh::Decimater::ModQuadricT<Mesh>::Handle quadric;
        OpenMesh::Decimater::ModNormalFlippingT<Mesh>::Handle normalFlipping;
        if (!decimater.add(quadric) || !decimater.add(normalFlipping) || !decimater.initialize()) {
            unlock();
            return false;
        }
        BackByHugePages(*mesh);
        collapses = decimater.decimate_to_faces(0, target);
    }
    unlock();
    if (garbageCollect) {
        mesh->garbage_collection(true, true, true);
    }
    return collapses != 0;
}

} // namespace Topology
} // namespace Zenthor
