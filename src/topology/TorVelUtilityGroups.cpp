#include "topology/TorVelUtility.h"

#include "topology/MaterialGroup.h"
#include "topology/ZvmVertex.h"

#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <thread>
#include <unordered_map>
#include <utility>

namespace Zenthor {
namespace Topology {

using Zenthor::Objects::RawMesh;
using Zenthor::Objects::Vector2;
using Zenthor::Objects::Vector3;
using Zenthor::Objects::ExactKey;
using Zenthor::Objects::zvmvertex;

namespace {

inline Vector3<float> toVector(const Wm4::Vector3f& v) { return Vector3<float>(v.X(), v.Y(), v.Z()); }

// Welds faces[0, count) in order into raw; withUv, when given, gets for each vertex of raw
// whether its key holds a texture coordinate.
void weldRun(const qlx::VFTriangleMesh& mesh, const qlx::VFTriangleMesh* uv, bool textured, const unsigned int* faces,
             std::size_t count, RawMesh& raw, std::vector<unsigned int>& faceFlags, std::vector<unsigned int>& faceDefects,
             std::vector<std::uint8_t>* withUv, const std::function<void(std::size_t)>& facesDone)
{
    // About one key per vertex; a table sized for every corner would only spread the lookups.
    const std::size_t expectedVertices = std::min<std::size_t>(count, mesh.GetVertexCount());
    Zenthor::Objects::ExactIndexTable<zvmvertex> welded(expectedVertices);
    raw.reservePositions(expectedVertices);
    raw.reserveNormals(expectedVertices);
    if (textured) {
        raw.reserveTextureCoords(expectedVertices);
    }
    raw.reserveIndices(3 * count);
    faceFlags.reserve(count);
    if (uv) {
        faceDefects.reserve(count);
    }
    // A corner's key follows from its vertex (and its UV vertex): the index found for one is
    // kept by id, so each vertex is looked up by key once. Only for groups large against the
    // ids (a per-id table for each of many small groups would outweigh the lookups it saves).
    struct Known {
        unsigned int vertex = qlx::IMesh::InvalidID, index = qlx::IMesh::InvalidID;
    };
    const bool byId = 8 * std::size_t(count) >= std::size_t(mesh.GetMaxVertexID());
    std::vector<unsigned int> plainIndex(byId ? mesh.GetMaxVertexID() : 0, qlx::IMesh::InvalidID);
    std::vector<Known> uvIndex(byId && textured ? uv->GetMaxVertexID() : 0);
    // The table is far larger than the caches: the keys a batch of faces will look up by value
    // are hashed and their slots asked for before the batch's lookups, so that the loads overlap.
    constexpr std::size_t kBatch = 32;
    std::size_t hashes[3 * kBatch];
    bool hashed[3 * kBatch];
    const auto hashBatch = [&](std::size_t from) {
        for (std::size_t at = from; at < std::min(count, from + kBatch); ++at) {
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
    constexpr std::size_t kTold = 4096;
    std::size_t gone = 0;
    for (std::size_t at = 0; at < count; ++at) {
        const unsigned int face = faces[at];
        if (facesDone && ++gone % kTold == 0) {
            facesDone(kTold);
        }
        if (at % kBatch == 0) {
            hashBatch(at);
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
            const std::size_t corner = 3 * (at % kBatch) + j;
            unsigned int& index = welded.Slot(key, hashed[corner] ? hashes[corner] : welded.Hash(key), isNew);
            if (isNew) {
                index = static_cast<unsigned int>(raw.positionsSize());
                added[addedCount++] = key;
                raw.pushBackPosition(toVector(point));
                if (withUv) {
                    withUv->push_back(faceHasUv ? 1 : 0);
                }
                raw.pushBackNormal(toVector(mesh.GetNormal(corners[j])));
                if (textured) {
                    raw.pushBackTextureCoord(texCoord);
                }
            }
            indices[j] = index;
        }
        if (indices[0] == indices[1] || indices[1] == indices[2] || indices[0] == indices[2]) {
            // Degenerate after welding: take the face back with whatever it alone added.
            const std::size_t keep = raw.positionsSize() - addedCount;
            raw.resizePositions(keep);
            raw.resizeNormals(keep);
            if (textured) {
                raw.resizeTextureCoords(keep);
            }
            if (withUv) {
                withUv->resize(keep);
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
            raw.pushBackIndex(index);
        }
        faceFlags.push_back(mesh.GetFlagsT(face) & 0x70000u);
        if (uv) {
            faceDefects.push_back(uv->IsTriangle(face) ? (uv->GetFlagsT(face) & 0xFFFF0000u) : 0u);
        }
    }
}

// Faces welded by one run of a group split into runs; fewer make one run.
std::atomic<std::size_t> gRunFaces{16384};

// A group's faces in consecutive runs welded at once, then joined: a key's vertex is the one of
// the first run that has it, and the vertices are numbered run by run in each run's order, so
// the result is what one weld over all the faces in order makes.
void weldInRuns(const qlx::VFTriangleMesh& mesh, const qlx::VFTriangleMesh* uv, bool textured,
                const std::vector<unsigned int>& faces, RawMesh& raw, std::vector<unsigned int>& faceFlags,
                std::vector<unsigned int>& faceDefects, const std::function<void(std::size_t)>& facesDone)
{
    constexpr std::size_t kMostRuns = 16, kRunBits = 4, kParts = 64;
    constexpr unsigned int kLocal = (1u << (32 - kRunBits)) - 1;
    const std::size_t runs = std::min(kMostRuns, faces.size() / std::max<std::size_t>(1, gRunFaces.load()));
    struct Run {
        RawMesh raw{Zenthor::Objects::MeshIndexType32};
        std::vector<unsigned int> flags, defects;
        std::vector<std::uint8_t> withUv;
        std::vector<std::size_t> hashes;
        std::vector<unsigned int> byPart, partStart, owner, index;
    };
    std::vector<Run> run(runs);
    const auto keyOf = [&](const Run& r, unsigned int v) {
        return zvmvertex(r.raw.positionsData()[v], textured ? r.raw.textureCoordsData()[v] : Vector2<float>(),
                         textured && r.withUv[v] != 0);
    };
    const auto self = [](std::size_t r, unsigned int v) { return unsigned(r << (32 - kRunBits)) | v; };
    std::atomic<bool> fits{true};
    const auto weldOne = [&](std::size_t k) {
        const std::size_t from = faces.size() * k / runs, to = faces.size() * (k + 1) / runs;
        Run& r = run[k];
        weldRun(mesh, uv, textured, faces.data() + from, to - from, r.raw, r.flags, r.defects, &r.withUv, facesDone);
        const unsigned int n = unsigned(r.raw.positionsSize());
        if (r.raw.positionsSize() > kLocal) {
            fits = false;
            return;
        }
        // The vertices by part of the hash (its top bits: the tables index by the low ones).
        r.hashes.resize(n);
        r.partStart.assign(kParts + 1, 0);
        for (unsigned int v = 0; v < n; ++v) {
            r.hashes[v] = Zenthor::Objects::ExactIndexTable<zvmvertex>::Hash(keyOf(r, v));
            ++r.partStart[(r.hashes[v] >> 58) + 1];
        }
        for (std::size_t p = 0; p < kParts; ++p) {
            r.partStart[p + 1] += r.partStart[p];
        }
        std::vector<unsigned int> at(r.partStart.begin(), r.partStart.end() - 1);
        r.byPart.resize(n);
        for (unsigned int v = 0; v < n; ++v) {
            r.byPart[at[r.hashes[v] >> 58]++] = v;
        }
        r.owner.resize(n);
        r.index.resize(n);
    };
    // The first run on the calling thread, so that its progress is told from there as it goes.
    tbb::task_group others;
    others.run([&] { tbb::parallel_for(std::size_t(1), runs, weldOne); });
    weldOne(0);
    others.wait();
    if (!fits) {
        // Beyond the runs' numbering (never for meshes that fit in memory): one weld.
        weldRun(mesh, uv, textured, faces.data(), faces.size(), raw, faceFlags, faceDefects, nullptr, {});
        return;
    }
    // Each part of the keys on a thread of its own, the runs in order: the first run's vertex owns a key.
    tbb::parallel_for(std::size_t(0), kParts, [&](std::size_t p) {
        std::size_t expected = 0;
        for (const Run& r : run) {
            expected += r.partStart[p + 1] - r.partStart[p];
        }
        Zenthor::Objects::ExactIndexTable<zvmvertex> owners(expected);
        for (std::size_t k = 0; k < runs; ++k) {
            Run& r = run[k];
            for (unsigned int i = r.partStart[p]; i < r.partStart[p + 1]; ++i) {
                const unsigned int v = r.byPart[i];
                bool added = false;
                unsigned int& owner = owners.Slot(keyOf(r, v), r.hashes[v], added);
                if (added) {
                    owner = self(k, v);
                }
                r.owner[v] = owner;
            }
        }
    });
    std::vector<unsigned int> firstIndex(runs + 1, 0), firstCorner(runs + 1, 0);
    tbb::parallel_for(std::size_t(0), runs, [&](std::size_t k) {
        Run& r = run[k];
        unsigned int owned = 0;
        for (unsigned int v = 0; v < r.owner.size(); ++v) {
            owned += r.owner[v] == self(k, v) ? 1u : 0u;
        }
        firstIndex[k + 1] = owned;
        firstCorner[k + 1] = unsigned(r.raw.indicesSize());
    });
    for (std::size_t k = 0; k < runs; ++k) {
        firstIndex[k + 1] += firstIndex[k];
        firstCorner[k + 1] += firstCorner[k];
    }
    tbb::parallel_for(std::size_t(0), runs, [&](std::size_t k) {
        Run& r = run[k];
        unsigned int next = firstIndex[k];
        for (unsigned int v = 0; v < r.owner.size(); ++v) {
            if (r.owner[v] == self(k, v)) {
                r.index[v] = next++;
            }
        }
    });
    const std::size_t vertices = firstIndex[runs];
    raw.resizePositions(vertices);
    raw.resizeNormals(vertices);
    if (textured) {
        raw.resizeTextureCoords(vertices);
    }
    raw.resizeIndices(firstCorner[runs]);
    auto* indices = static_cast<unsigned int*>(raw.indicesData());
    tbb::parallel_for(std::size_t(0), runs, [&](std::size_t k) {
        Run& r = run[k];
        for (unsigned int v = 0; v < r.owner.size(); ++v) {
            if (r.owner[v] != self(k, v)) {
                r.index[v] = run[r.owner[v] >> (32 - kRunBits)].index[r.owner[v] & kLocal];
                continue;
            }
            const unsigned int at = r.index[v];
            raw.positionAt(at) = r.raw.positionAt(v);
            raw.normalAt(at) = r.raw.normalAt(v);
            if (textured) {
                raw.textureCoordAt(at) = r.raw.textureCoordAt(v);
            }
        }
        for (std::size_t i = 0; i < r.raw.indicesSize(); ++i) {
            indices[firstCorner[k] + i] = r.index[r.raw.indexAt(i)];
        }
        std::vector<std::size_t>().swap(r.hashes);
        std::vector<unsigned int>().swap(r.byPart);
    });
    std::size_t flags = 0, defects = 0;
    for (const Run& r : run) {
        flags += r.flags.size();
        defects += r.defects.size();
    }
    faceFlags.reserve(flags);
    faceDefects.reserve(defects);
    for (const Run& r : run) {
        faceFlags.insert(faceFlags.end(), r.flags.begin(), r.flags.end());
        faceDefects.insert(faceDefects.end(), r.defects.begin(), r.defects.end());
    }
}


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

    if (faces.size() < 2 * gRunFaces) {
        weldRun(mesh, uv, textured, faces.data(), faces.size(), *raw, faceFlags, faceDefects, nullptr, facesDone);
    } else {
        weldInRuns(mesh, uv, textured, faces, *raw, faceFlags, faceDefects, facesDone);
    }
    return raw;
}

#ifdef MW_TEST_AIDS
void TorVelUtility::SetWeldRunFaces(std::size_t faces) { gRunFaces = std::max<std::size_t>(1, faces); }
#endif

void TorVelUtility::SeparateMeshByGroups(boost::shared_ptr<qlx::GSurface> surface,
                                         std::vector<Zenthor::Objects::MaterialGroup>& groups,
                                         unsigned int defaultGroup, const std::function<void(float)>& told)
{
    if (!surface || !surface->GetMesh()) {
        return;
    }
    const qlx::VFTriangleMesh& mesh = *surface->GetMesh();
    const qlx::VFTriangleMesh* uv = surface->GetUVLayerCount() > 0 ? surface->UVLayer(0, false) : nullptr;
    // The groups in the order of their first faces, whatever threads make them.
    std::vector<std::pair<unsigned int, std::vector<unsigned int>>> byGroup;
    std::unordered_map<unsigned int, std::size_t> slotOf;
    for (unsigned int t : mesh.Triangles()) {
        const unsigned int group = uv && uv->IsTriangle(t) ? uv->GetGroupT(t) : defaultGroup;
        const auto found = slotOf.emplace(group, byGroup.size());
        if (found.second) {
            byGroup.emplace_back(group, std::vector<unsigned int>());
        }
        byGroup[found.first->second].second.push_back(t);
    }
    groups.clear();
    groups.resize(byGroup.size());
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
    tbb::parallel_for(std::size_t(0), byGroup.size(), [&](std::size_t slot) {
        Zenthor::Objects::MaterialGroup group(byGroup[slot].first);
        RawMesh* raw = CreateRawMeshFromFaces(surface, byGroup[slot].second, group.faceFlags, group.faceDefects, facesDone);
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
