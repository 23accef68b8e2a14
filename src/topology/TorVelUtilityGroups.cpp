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

// Output index of each weld key: open addressing in one table (no allocation per key). An
// erased key leaves a stone that lookups pass over.
class WeldTable {
public:
    explicit WeldTable(std::size_t expected)
    {
        std::size_t size = 64;
        while (size < 2 * expected) {
            size *= 2;
        }
        m_slots.resize(size);
    }

    // The index of key, inserting index when the key is new (then `added` is set).
    unsigned int Find(const zvmvertex& key, unsigned int index, bool& added)
    {
        if (4 * (m_used + 1) > 3 * m_slots.size()) {
            grow();
        }
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = home(key) & mask;; at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (slot.state == Empty) {
                slot = {key, index, Full};
                ++m_used;
                added = true;
                return index;
            }
            if (slot.state == Full && ExactKey()(slot.key, key)) {
                added = false;
                return slot.index;
            }
        }
    }

    void Erase(const zvmvertex& key)
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = home(key) & mask; m_slots[at].state != Empty; at = (at + 1) & mask) {
            if (m_slots[at].state == Full && ExactKey()(m_slots[at].key, key)) {
                m_slots[at].state = Stone;
                return;
            }
        }
    }

private:
    enum : unsigned char { Empty, Full, Stone };
    static std::size_t home(const zvmvertex& key)
    {
        std::uint64_t h = ExactKey()(key);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return std::size_t(h);
    }
    struct Slot {
        zvmvertex key;
        unsigned int index = 0;
        unsigned char state = Empty;
    };

    void grow()
    {
        std::vector<Slot> old(2 * m_slots.size());
        old.swap(m_slots);
        m_used = 0;
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.state != Full) {
                continue;
            }
            std::size_t at = home(slot.key) & mask;
            while (m_slots[at].state != Empty) {
                at = (at + 1) & mask;
            }
            m_slots[at] = slot;
            ++m_used;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_used = 0; // full slots and stones
};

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

    WeldTable welded(faces.size());
    // A corner's key follows from its vertex (and its UV vertex): the index found for one is
    // kept by id, so each vertex is looked up by key once. Only for groups large against the
    // ids (a per-id table for each of many small groups would outweigh the lookups it saves).
    struct Known {
        unsigned int vertex = qlx::IMesh::InvalidID, index = qlx::IMesh::InvalidID;
    };
    const bool byId = 8 * std::size_t(faces.size()) >= std::size_t(mesh.GetMaxVertexID());
    std::vector<unsigned int> plainIndex(byId ? mesh.GetMaxVertexID() : 0, qlx::IMesh::InvalidID);
    std::vector<Known> uvIndex(byId && textured ? uv->GetMaxVertexID() : 0);
    constexpr std::size_t kTold = 16384;
    std::size_t gone = 0;
    for (unsigned int face : faces) {
        if (facesDone && ++gone % kTold == 0) {
            facesDone(kTold);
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
            indices[j] = welded.Find(key, static_cast<unsigned int>(raw->positionsSize()), isNew);
            if (isNew) {
                added[addedCount++] = key;
                raw->pushBackPosition(toVector(point));
                raw->pushBackNormal(toVector(mesh.GetNormal(corners[j])));
                if (textured) {
                    raw->pushBackTextureCoord(texCoord);
                }
            }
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
