#pragma once

#include "objects/Matrix.h"
#include "topology/DecimationProgress.h"
#include "topology/MeshFileCheck.h"
#include "topology/ZvmOMTopology.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace Zenthor {
namespace Objects {
class Model;
class RawMesh;
} // namespace Objects

namespace Topology {

class ReadProgress;

// While one lives, OpenMesh's own error and log lines are off: the callers count and name what
// it refuses. Process-wide; nested and from several threads at once alike.
class QuietOpenMesh {
public:
    QuietOpenMesh();
    ~QuietOpenMesh();
    QuietOpenMesh(const QuietOpenMesh&) = delete;
    QuietOpenMesh& operator=(const QuietOpenMesh&) = delete;
};

// Mesh property holding the file a mesh came from (a wide string).
extern const char* const PROP_MESHPATH_NAME;

// Static operations over the half-edge mesh: conversions to the data model, counts, transform,
// non-manifold repair, components, decimation and files. Deleted elements are skipped throughout.
class OpenMeshUtility {
public:
    typedef ZvmOMTopology Mesh;
    typedef std::vector<std::unordered_set<std::int32_t>> Components;

    OpenMeshUtility() = delete;

    // ---- conversions ----
    // A model with one material per texture index and one node per face group; null for null.
    static Zenthor::Objects::Model* ToModel(Mesh* mesh);
    static Zenthor::Objects::RawMesh* CreateRawMeshFromFaces(Mesh* mesh, const std::vector<OpenMesh::FaceHandle>& faces);
    static bool CreateRawMeshFromFaces(Mesh* mesh, const std::vector<OpenMesh::FaceHandle>& faces,
                                       Zenthor::Objects::RawMesh* target);

    // ---- properties ----
    template <typename PropHandle, typename Value>
    static Value GetProperty(const Mesh* mesh, const std::string& name)
    {
        PropHandle handle;
        if (!mesh || name.empty() || !mesh->get_property_handle(handle, name)) {
            return Value();
        }
        return mesh->property(handle);
    }
    template <typename PropHandle, typename Value>
    static bool SetProperty(Mesh* mesh, const std::string& name, const Value& value)
    {
        if (!mesh || name.empty()) {
            return false;
        }
        PropHandle handle;
        if (!mesh->get_property_handle(handle, name)) {
            mesh->add_property(handle, name);
        }
        mesh->property(handle) = value;
        return true;
    }
    static std::wstring GetMeshPath(const Mesh* mesh);
    static bool SetMeshPath(Mesh* mesh, std::wstring path);

    // Row-vector transform of positions; normals are turned by the inverse transpose of the
    // 3 x 3 part and kept one long.
    static void TransformMesh(Mesh& mesh, const Zenthor::Objects::Matrix4<float>& matrix);
    static std::uint64_t GetVertexCount(const Mesh& mesh);
    static std::uint64_t GetFaceCount(const Mesh& mesh);

    // ---- non-manifold repair and components ----
    static bool HasNonManifoldVertices(const Mesh& mesh);
    // Deletes the faces around non-manifold vertices in passes (at most passLimit + 1).
    static std::uint64_t RemoveFacesConnectedToNonManifoldVertices(Mesh& mesh, bool garbageCollect,
                                                                   std::uint32_t passLimit);
    static Components GetConnectedVertexComponents(const Mesh* mesh);
    static Components GetConnectedFaceComponents(const Mesh* mesh, const Components* vertexComponents);

    // ---- decimation ----
    // How far a running decimation has come (DecimationProgress.h).
    using DecimationProgress = Topology::DecimationProgress;
    // Removes the fraction ratio (clamped to 0..1) of the faces by quadric edge collapses that keep
    // the border; true when a collapse was made. Locks set on border vertices are lifted afterwards.
    static bool DecimateMesh(Mesh* mesh, float ratio, bool garbageCollect, DecimationProgress* progress = nullptr);

    // DecimateMesh on every processor: partOfFace (one label per face handle) splits the faces
    // into parts, decimated at once with a band along their seams kept; the collapses are then
    // made on the mesh itself and one last pass over the whole reaches the target. With fewer
    // than two parts (or labels that do not fit the mesh) it is DecimateMesh itself.
    static bool DecimateMeshInParts(Mesh* mesh, float ratio, bool garbageCollect, const std::vector<int>& partOfFace,
                                    DecimationProgress* progress = nullptr);
#ifdef MW_TEST_AIDS
    // Testing aids. How the last DecimateMeshInParts of the process ran: parts decimated on
    // their own (0 when the mesh was decimated as a whole), the most of them at once and the
    // threads that ran them.
    struct PartRun {
        std::size_t parts = 0;
        std::size_t mostAtOnce = 0;
        std::size_t threads = 0;
        float lastPassFrom = 0; // the progress where the last pass over the whole began
    };
    static PartRun LastPartRun();
    // Called by every part of the later runs as it starts, from the part's own thread; null
    // for none.
    static void SetPartStartedHook(void (*hook)(void* data), void* data);
#endif

    // ---- files (format by extension) ----
    // Null for a null path or a file that cannot be read or holds malformed or non-finite data.
    static Mesh* ReadMesh(const char* path);
    // The same, with why it gives null, or the faces it left out, in `report`.
    static Mesh* ReadMesh(const char* path, MeshFileReport& report);
    // `damagedFaces` receives the PLY faces left out for too few corners or a missing vertex;
    // `report` (when given) also the faces left out for other causes, or why the file gives no model.
    // `progress`, when given, counts the bytes of the check and of the read of a binary PLY.
    static Zenthor::Objects::Model* ReadToRawMesh(const char* path, std::uint64_t* damagedFaces = nullptr,
                                                  MeshFileReport* report = nullptr,
                                                  ReadProgress* progress = nullptr);
    // Why a write failed, in the system's words, and whether the disk (or the quota) was full.
    struct WriteFailure {
        std::string reason;
        bool diskFull = false;
    };
    // Writes every face of the mesh, those around non-manifold vertices and those of no area
    // too; deleted and isolated vertices are left out of a copy, so the caller's mesh is not
    // changed. A binary PLY carries the vertices' normals, colours and texture coordinates where
    // the mesh has them and names the pictures of its texture map ("comment TextureFile", one
    // per picture, and a face's "texnumber" when there are several). False when there is no face
    // to write or writing fails (why in `failure`, when given).
    static bool WriteMesh(const char* path, Mesh* mesh, WriteFailure* failure = nullptr);
};

} // namespace Topology
} // namespace Zenthor
