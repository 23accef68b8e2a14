// The display mesh: a triangle mesh of the graphics layer with one state byte per face
// (selection and visibility), and the builders between data-model meshes and buffers.
#pragma once

#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/devices/DrawContext.h"

#include <tbb/cache_aligned_allocator.h>
#include <tbb/concurrent_unordered_map.h>
#include <tbb/concurrent_vector.h>
#include <tbb/tbb_allocator.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Zenthor {
namespace Objects {
class RawMesh;
}

namespace Graphics {

enum EZvmFaceState : unsigned char {
    FACE_STATE_SELECTED = 1,
    FACE_STATE_VISIBLE = 2,
};

// One state byte per face, in face order (new entries are zero).
typedef tbb::concurrent_vector<unsigned char, tbb::tbb_allocator<unsigned char>> ZvmFaceStateList;
// Face indices; an empty list with a true answer means every face.
typedef tbb::concurrent_vector<int, tbb::cache_aligned_allocator<int>> ZvmFaceIndexList;
typedef tbb::concurrent_unordered_map<int, int> ZvmFaceCentroidIdxMap;

class ZvmSimpleMesh : public KVX::Devices::SimpleMesh, public KVX::Objects::NetObjectCountImpl<ZvmSimpleMesh> {
    KVX_DECLARE_INTERFACE(ZvmSimpleMesh, KVX::Devices::SimpleMesh)
public:
    ZvmSimpleMesh();
    ZvmSimpleMesh(int primitiveType, KVX::Devices::AVertexBuffer* vertices, KVX::Devices::AIndexBuffer* indices,
                  const KVX::Objects::Box3* box = nullptr);
    // Copies the buffers only: every face of the copy is visible and unselected.
    ZvmSimpleMesh(ZvmSimpleMesh& other);
    ~ZvmSimpleMesh() override;

    // A new face-state list reset to visible; Initialize also drops the visible-face buffer.
    void Initialize();
    void InitFaceStateList();

    // Built through ZvmGeometryUtil; null for a null or unusable mesh.
    static KVX::Objects::AutoPtr<ZvmSimpleMesh> fromRawMesh(Objects::RawMesh* mesh);
    template <typename T>
    static KVX::Objects::AutoPtr<ZvmSimpleMesh> fromBuffers(int vertexCount, const float* positions,
                                                            const float* normals, const float* texCoords,
                                                            const unsigned int* colors, int indexCount,
                                                            const T* indices);
    // A new data-model mesh of the buffers (face states are not carried).
    std::shared_ptr<Objects::RawMesh> toRawMesh() const;

    // Number of faces the state list covers (the primitive count of a triangle mesh).
    uint32_t FaceCount() const;

    void ResetFaceStateList(unsigned char state);
    void Select(int face);
    void DeSelect(int face);
    void Select(const ZvmFaceIndexList* faces);
    void DeSelect(const ZvmFaceIndexList* faces);
    void InvertSelection();
    unsigned int FacetCountByState(unsigned int mask, bool allBits, bool recount) const;
    bool TestFaceAttribute(int face, unsigned int mask, bool allBits) const;
    void SetFaceAttribute(int face, unsigned int mask, bool on);
    bool FacetListByState(ZvmFaceIndexList& out, unsigned int mask, bool allBits) const;
    unsigned int IsolateSelection(ZvmFaceStateList& out) const;
    void RestoreIsolation(ZvmFaceStateList& out) const;
    // Adopts the list (the mesh owns it from then on); null or empty resets every face.
    void UpdateFaceAttribute(ZvmFaceStateList* states);
    // Faces that have every bit of the state; the mesh's own buffer when all faces match,
    // null when none does. The caller takes its own reference.
    KVX::Devices::AIndexBuffer* IndexBufferByState(unsigned int state);

    const ZvmFaceStateList* FaceStates() const { return mFaceStates; }
    unsigned int VisibleCount() const { return mVisibleCount.load(); }
    unsigned int SelectedCount() const { return mSelectedCount.load(); }
    KVX::Devices::AIndexBuffer* VisibleIndexBuffer() const;

    const ZvmFaceCentroidIdxMap& FaceCentroidIdxMap() const { return *mCentroids; }
    void FaceCentroidIdxMap(const ZvmFaceCentroidIdxMap& map);

    // Box of the visible faces' vertices (all vertices while every face is visible).
    KVX::Objects::Box3 ModelBox();
    // Draws from the first face on, count faces (0 or less: all remaining visible faces),
    // with the context's effect and world matrix; faces past the buffer are not drawn.
    void Draw(KVX::Devices::ADrawContext& context, int unused, int firstFace, int faceCount);

private:
    bool isTriangleMesh() const;

    KVX::Objects::AutoPtr<KVX::Devices::AIndexBuffer> mVisibleIndices;
    ZvmFaceStateList* mFaceStates = nullptr;
    std::atomic<unsigned int> mVisibleCount{0};
    std::atomic<unsigned int> mSelectedCount{0};
    ZvmFaceCentroidIdxMap* mCentroids = nullptr;
    KVX::Objects::Box3 mBox;
};

// Builders between data-model meshes, plain arrays and the layer's buffers.
class ZvmGeometryUtil {
public:
    // Null for no vertices, missing positions or normals, or indices missing for a
    // positive count. texCoords: 2 floats per vertex; colors: one packed word per vertex.
    template <typename Mesh, typename T>
    static KVX::Objects::AutoPtr<Mesh> createSimpleMesh(int vertexCount, const float* positions,
                                                        const float* normals, const float* texCoords,
                                                        const unsigned int* colors, int indexCount, const T* indices);
    template <typename Mesh>
    static KVX::Objects::AutoPtr<Mesh> createSimpleMesh(Objects::RawMesh* mesh);
    // Empty mesh for a null mesh or one without index buffer.
    static std::shared_ptr<Objects::RawMesh> createRawMesh(const KVX::Devices::SimpleMesh* mesh);

    // Box of the vertices that the indices reference (all vertices without indices).
    static KVX::Objects::Box3 calculateBounds(const KVX::Devices::AVertexBuffer* vertices,
                                              const KVX::Devices::AIndexBuffer* indices);
    template <typename T>
    static KVX::Objects::Box3 calculateBounds(const float* positions, const T* indices, int indexCount, int stride,
                                              int offset, int vertexCount);
    // Triangles of the faces whose state has every bit of mask; null when none. A strip
    // gives a triangle list that keeps the odd faces' winding.
    template <typename T>
    static KVX::Devices::AIndexBuffer* constructIndexBuffer(const ZvmFaceStateList& states, const void* indices,
                                                            uint32_t indexCount, bool strip, unsigned int mask);
};

} // namespace Graphics
} // namespace Zenthor
