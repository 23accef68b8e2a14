#include "topology/TorVelUtility.h"

#include "topology/MaterialGroup.h"
#include "topology/ZvmVertex.h"

#include <tbb/parallel_for_each.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <unordered_map>

namespace Zenthor {
namespace Topology {

using Zenthor::Objects::RawMesh;
using Zenthor::Objects::Vector2;
using Zenthor::Objects::Vector3;
using Zenthor::Objects::ExactKey;
using Zenthor::Objects::zvmvertex;

namespace {

inline Vector3<float> toVector(const Wm4::Vector3f& v) { return Vector3<float>(v.X(), v.Y(), v.Z()); }

} // namespace

RawMesh* TorVelUtility::CreateRawMeshFromFaces(boost::shared_ptr<qlx::GSurface> surface,
                                               const std::vector<unsigned int>& faces,
                                               std::vector<unsigned int>& faceFlags,
                                               std::vector<unsigned int>& faceDefects,
                                               const std::function<void(std::size_t)>& facesDone)
{
    if (!surface || !surface->GetMesh() || faces.empty()) {
        return nullptr;
    }
    faceFlags.clear();
    faceDefects.clear();
    const qlx::VFTriangleMesh& mesh = *surface->GetMesh();
    RawMesh* raw = new RawMesh(Zenthor::Objects::MeshIndexType32);

    const qlx::VFTriangleMesh* uv = surface->GetUVLayerCount() > 0 ? surface->UVLayer(0, false) : nullptr;
    bool textured = false;
    if (uv) {
        const qlx::MaterialSet* materials = surface->GetMaterials(false);
        const boost::shared_ptr<qlx::Material> material =
            materials ? materials->FindMaterial(uv->GetGroupT(faces.front())) : boost::shared_ptr<qlx::Material>();
        textured = material && !material->GetTextureName().empty();
    }

    // About one key per vertex; a table sized for every corner would only spread the lookups.
    const std::size_t expectedVertices = std::min<std::size_t>(faces.size(), mesh.GetVertexCount());
    Zenthor::Objects::ExactIndexTable<zvmvertex> welded(expectedVertices);
    raw->reservePositions(expectedVertices);
    raw->reserveNormals(expectedVertices);
    if (textured) {
        raw->reserveTextureCoords(expectedVertices);
    }
    raw->reserveIndices(3 * faces.size());
    faceFlags.reserve(faces.size());
    if (uv) {
        faceDefects.reserve(faces.size());
    }
    // A corner's key follows from its vertex (and its UV vertex): the index found for one is
    // kept by id, so each vertex is looked up by key once. Only for groups large against the
    // ids (a per-id table for each of many small groups would outweigh the lookups it saves).
    struct Known {
        unsigned int vertex = qlx::IMesh::InvalidID, index = qlx::IMesh::InvalidID;
    };
    const bool byId = 8 * std::size_t(faces.size()) >= std::size_t(mesh.GetMaxVertexID());
    std::vector<unsigned int> plainIndex(byId ? mesh.GetMaxVertexID() : 0, qlx::IMesh::InvalidID);
    std::vector<Known> uvIndex(byId && textured ? uv->GetMaxVertexID() : 0);
    // The table is far larger than the caches: the keys a run of faces will look up by value
    // are hashed and their slots asked for before the run's lookups, so that the loads overlap.
    constexpr std::size_t kRun = 32;
    std::size_t hashes[3 * kRun];
    bool hashed[3 * kRun];
    const auto hashRun = [&](std::size_t from) {
        for (std::size_t at = from; at < std::min(faces.size(), from + kRun); ++at) {
            bool* done = hashed + 3 * (at - from);
            done[0] = done[1] = done[2] = false;
            const unsigned int face = faces[at];
            if (!mesh.IsTriangle(face)) {
                continue;
            }
            qlx::IMesh::VertexID corners[3], uvCorners[3];
            mesh.GetTriangle(face, corners);
            const bool faceHasUv = textured && uv->IsTriangle(face);
            if (faceHasUv) {
                uv->GetTriangle(face, uvCorners);
            }
            for (unsigned int j = 0; j < 3; ++j) {
                if (!faceHasUv && corners[j] < plainIndex.size() && plainIndex[corners[j]] != qlx::IMesh::InvalidID) {
                    continue;
                }
                if (faceHasUv && uvCorners[j] < uvIndex.size() && uvIndex[uvCorners[j]].vertex == corners[j] &&
                    uvIndex[uvCorners[j]].index != qlx::IMesh::InvalidID) {
                    continue;
                }
                Vector2<float> texCoord;
                if (faceHasUv) {
                    const Wm4::Vector3f uvw = uv->GetVertex(uvCorners[j]);
                    texCoord = Vector2<float>(uvw.X(), uvw.Y());
                }
                hashes[3 * (at - from) + j] = welded.Hash(zvmvertex(toVector(mesh.GetVertex(corners[j])), texCoord, faceHasUv));
                welded.Prefetch(hashes[3 * (at - from) + j]);
                done[j] = true;
            }
        }
    };
    constexpr std::size_t kTold = 16384;
    std::size_t gone = 0;
    for (std::size_t at = 0; at < faces.size(); ++at) {
        const unsigned int face = faces[at];
        if (facesDone && ++gone % kTold == 0) {
            facesDone(kTold);
        }
        if (at % kRun == 0) {
            hashRun(at);
        }
        if (!mesh.IsTriangle(face)) {
            continue;
        }
        qlx::IMesh::VertexID corners[3], uvCorners[3] = {qlx::IMesh::InvalidID, qlx::IMesh::InvalidID, qlx::IMesh::InvalidID};
        mesh.GetTriangle(face, corners);
        const bool faceHasUv = textured && uv->IsTriangle(face);
        if (faceHasUv) {
            uv->GetTriangle(face, uvCorners);
        }

        unsigned int indices[3];
        zvmvertex added[3];
        unsigned int addedCount = 0;
        for (unsigned int j = 0; j < 3; ++j) {
            unsigned int* known = nullptr;
            if (!faceHasUv && corners[j] < plainIndex.size()) {
                known = &plainIndex[corners[j]];
            } else if (faceHasUv && uvCorners[j] < uvIndex.size() &&
                       (uvIndex[uvCorners[j]].vertex == corners[j] || uvIndex[uvCorners[j]].vertex == qlx::IMesh::InvalidID)) {
                uvIndex[uvCorners[j]].vertex = corners[j];
                known = &uvIndex[uvCorners[j]].index;
            }
            if (known && *known != qlx::IMesh::InvalidID) {
                indices[j] = *known;
                continue;
            }
            const Wm4::Vector3f point = mesh.GetVertex(corners[j]);
            Vector2<float> texCoord;
            if (faceHasUv) {
                const Wm4::Vector3f uvw = uv->GetVertex(uvCorners[j]);
                texCoord = Vector2<float>(uvw.X(), uvw.Y());
            }
            const zvmvertex key(toVector(point), texCoord, faceHasUv);
            bool isNew = false;
            const std::size_t corner = 3 * (at % kRun) + j;
            unsigned int& index = welded.Slot(key, hashed[corner] ? hashes[corner] : welded.Hash(key), isNew);
            if (isNew) {
                index = static_cast<unsigned int>(raw->positionsSize());
                added[addedCount++] = key;
                raw->pushBackPosition(toVector(point));
                raw->pushBackNormal(toVector(mesh.GetNormal(corners[j])));
                if (textured) {
                    raw->pushBackTextureCoord(texCoord);
                }
            }
            indices[j] = index;
        }
        if (indices[0] == indices[1] || indices[1] == indices[2] || indices[0] == indices[2]) {
            // Degenerate after welding: take the face back with whatever it alone added.
            const std::size_t keep = raw->positionsSize() - addedCount;
            raw->resizePositions(keep);
            raw->resizeNormals(keep);
            if (textured) {
                raw->resizeTextureCoords(keep);
            }
            for (unsigned int k = 0; k < addedCount; ++k) {
                welded.Erase(added[k]);
            }
            continue;
        }
        // Kept by id only once the face stays (a degenerate face takes its corners back).
        for (unsigned int j = 0; j < 3; ++j) {
            if (!faceHasUv && corners[j] < plainIndex.size()) {
                plainIndex[corners[j]] = indices[j];
            } else if (faceHasUv && uvCorners[j] < uvIndex.size() && uvIndex[uvCorners[j]].vertex == corners[j]) {
                uvIndex[uvCorners[j]].index = indices[j];
            }
        }
        for (unsigned int index : indices) {
            raw->pushBackIndex(index);
        }
        faceFlags.push_back(mesh.GetFlagsT(face) & 0x70000u);
        if (uv) {
            faceDefects.push_back(uv->IsTriangle(face) ? (uv->GetFlagsT(face) & 0xFFFF0000u) : 0u);
        }
    }
    return raw;
}

void TorVelUtility::SeparateMeshByGroups(boost::shared_ptr<qlx::GSurface> surface,
                                         std::vector<Zenthor::Objects::MaterialGroup>& groups,
                                         unsigned int defaultGroup, const std::function<void(float)>& told)
{
    if (!surface || !surface->GetMesh()) {
        return;
    }
    const qlx::VFTriangleMesh& mesh = *surface->GetMesh();
    const qlx::VFTriangleMesh* uv = surface->GetUVLayerCount() > 0 ? surface->UVLayer(0, false) : nullptr;
    std::unordered_map<unsigned int, std::vector<unsigned int>> byGroup;
    for (unsigned int t : mesh.Triangles()) {
        const unsigned int group = uv && uv->IsTriangle(t) ? uv->GetGroupT(t) : defaultGroup;
        byGroup[group].push_back(t);
    }
    groups.clear();
    groups.resize(byGroup.size());
    std::atomic<std::size_t> nextSlot{0};
    // The groups are made on several threads; the caller's tells the faces all have gone through.
    const std::thread::id caller = std::this_thread::get_id();
    const float whole = float(std::max(1u, mesh.GetTriangleCount()));
    std::atomic<std::size_t> gone{0};
    std::function<void(std::size_t)> facesDone;
    if (told) {
        facesDone = [&](std::size_t faces) {
            const std::size_t now = gone += faces;
            if (std::this_thread::get_id() == caller) {
                told(std::min(1.0f, float(now) / whole));
            }
        };
    }
    tbb::parallel_for_each(byGroup.begin(), byGroup.end(),
                           [&](const std::pair<const unsigned int, std::vector<unsigned int>>& entry) {
                               const std::size_t slot = nextSlot++;
                               Zenthor::Objects::MaterialGroup group(entry.first);
                               RawMesh* raw = CreateRawMeshFromFaces(surface, entry.second, group.faceFlags,
                                                                     group.faceDefects, facesDone);
                               if (raw) {
                                   group.mesh.reset(raw);
                               }
                               groups[slot] = std::move(group);
                           });
    if (told) {
        told(1.0f);
    }
}

} // namespace Topology
} // namespace Zenthor
