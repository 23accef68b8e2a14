// Vertex and index buffers held in system memory (uploaded by a device at its first
// draw and after every writable mapping), their builders and the display mesh.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/kvx/devices/Base.h"

namespace KVX {
namespace Devices {

class AVirtualDevice;

// Vertex format bits; attributes lie in this order inside a vertex.
enum EVertexFormat : unsigned {
    VF_Position = 1,  // 3 floats
    VF_Normal = 2,    // 3 floats
    VF_Color = 4,     // one 32-bit word, bytes r, g, b, a
    VF_TexCoord0 = 8, // 2 floats
};

// Primitive types of draws.
enum EPrimitiveType : int {
    PT_PointList = 1,
    PT_LineList = 2,
    PT_LineStrip = 3,
    PT_TriangleList = 4,
    PT_TriangleStrip = 5,
};

// Index element codes.
enum EIndexType : int { IT_16 = 2, IT_32 = 4 };

// Map and unmap bookkeeping shared by the buffers: one mapping at a time, a writable one
// raises the revision when it ends.
class MapGuard {
public:
    bool Begin(bool writable, bool empty)
    {
        if (mMapped || empty)
            return false;
        mMapped = true;
        mWritable = writable;
        return true;
    }
    void End()
    {
        if (!mMapped)
            return;
        if (mWritable) {
            ++mRevision;
            NoteWrite();
        }
        mMapped = false;
        mWritable = false;
    }
    uint64_t Revision() const { return mRevision; }
    // Writable mappings ended so far by all buffers of the process, and buffers given to meshes.
    static uint64_t Writes() { return sWrites.load(std::memory_order_acquire); }
    static void NoteWrite() { sWrites.fetch_add(1, std::memory_order_acq_rel); }

private:
    inline static std::atomic<uint64_t> sWrites{0};
    bool mMapped = false;
    bool mWritable = false;
    uint64_t mRevision = 1;
};

// A vertex format as an object (the cache hands out one per format).
class VertexFormat {
public:
    explicit VertexFormat(unsigned bits);
    unsigned Bits() const { return mBits; }
    unsigned Stride() const { return mStride; }

private:
    unsigned mBits;
    unsigned mStride;
};

class FormatCache {
public:
    // The format of the bits (1 = position only); null for a format without position.
    static const VertexFormat* Acquire(unsigned bits);
};

// Stride of a vertex format in 32-bit words (0 for a format without position).
unsigned VertexStride(unsigned format);
// Offset of one attribute in 32-bit words inside a vertex, -1 when the format lacks it.
int AttributeOffset(unsigned format, EVertexFormat attribute);
// Whether count elements form whole primitives of the type.
bool CountFitsPrimitive(int primitiveType, uint32_t count);

// Per-device handles of a buffer, kept by the buffer so that a device finds its copy again.
// When the owner goes, every device that holds a copy is told to delete it.
class DeviceResources {
public:
    DeviceResources() = default;
    DeviceResources(const DeviceResources&) = delete;
    DeviceResources& operator=(const DeviceResources&) = delete;
    ~DeviceResources();
    uint32_t Handle(const AVirtualDevice* device) const;
    void SetHandle(const AVirtualDevice* device, uint32_t handle);
    void Forget(const AVirtualDevice* device);
    // With ResourceMutex() held.
    void ForgetLocked(const AVirtualDevice* device);

private:
    std::map<const AVirtualDevice*, uint32_t> mHandles;
};

// Guards every device-handle table and the devices' lists of them.
std::mutex& ResourceMutex();

class AVertexBuffer : public ARefCounted {
public:
    enum EMap { MapRead = 1, MapReadWrite = 3 };

    AVertexBuffer(unsigned format, uint32_t vertexCount);
    ~AVertexBuffer() override;

    unsigned Format() const { return mFormat; }
    uint32_t VertexCount() const { return mCount; }
    unsigned Stride() const { return mStride; } // in 32-bit words
    unsigned Flags() const { return mFlags; }
    void SetFlags(unsigned flags) { mFlags = flags; }

    // Pointer to the vertex words, null when the buffer is empty or already mapped.
    // A read-write mapping marks the buffer for upload at the next draw.
    float* Map(EMap mode = MapRead);
    void Unmap();
    const float* Data() const { return mData.empty() ? nullptr : mData.data(); }
    // Change counter, raised by every read-write mapping.
    uint64_t Revision() const { return mMap.Revision(); }

    // Device-side copies.
    DeviceResources& Resources() const { return mResources; }

private:
    unsigned mFormat;
    uint32_t mCount;
    unsigned mStride;
    unsigned mFlags = 0;
    std::vector<float> mData;
    MapGuard mMap;
    mutable DeviceResources mResources;
};

class AIndexBuffer : public ARefCounted {
public:
    AIndexBuffer(int elementType, uint32_t count);
    ~AIndexBuffer() override;

    int ElementType() const { return mType; } // IT_16 or IT_32
    uint32_t IndexCount() const { return mCount; }
    uint32_t Index(uint32_t i) const;
    uint32_t MaxIndex() const; // 0 for an empty buffer

    void* Map(bool writable = false);
    void Unmap();
    const void* Data() const { return mData.empty() ? nullptr : mData.data(); }
    uint64_t Revision() const { return mMap.Revision(); }
    DeviceResources& Resources() const { return mResources; }

private:
    int mType;
    uint32_t mCount;
    std::vector<uint8_t> mData;
    MapGuard mMap;
    mutable uint32_t mMaxCache = 0;
    mutable uint64_t mMaxRevision = 0;
    mutable DeviceResources mResources;
};

// Collects vertices of one format and builds a buffer from them.
class VertexBufferBuilder {
public:
    explicit VertexBufferBuilder(unsigned format = VF_Position);
    explicit VertexBufferBuilder(const VertexFormat* format) : VertexBufferBuilder(format ? format->Bits() : 0u) {}
    unsigned Format() const { return mFormat; }
    // Raw vertex words, count vertices of the builder's stride.
    void SetVertices(const float* words, uint32_t count);
    // Separate streams; missing streams stay zero.
    void SetPositions(const float* xyz, uint32_t count);
    void SetNormals(const float* xyz, uint32_t count);
    void SetColors(const uint32_t* rgba, uint32_t count);
    void SetTexCoords(const float* uv, uint32_t count);
    uint32_t VertexCount() const;
    // A new buffer (no reference taken), or null when there is nothing to build.
    AVertexBuffer* Build(AVirtualDevice* device = nullptr) const;
    void Reset();

private:
    unsigned mFormat;
    std::vector<float> mWords;
    uint32_t mCount = 0;
};

class IndexBufferBuilder {
public:
    // capacity: initial room in indices; force32: always 32-bit elements.
    explicit IndexBufferBuilder(uint32_t capacity = 64, bool force32 = false);
    void SetIndices(const uint32_t* indices, uint32_t count);
    void SetIndices(const uint16_t* indices, uint32_t count);
    void Add(uint32_t index);
    uint32_t IndexCount() const { return uint32_t(mIndices.size()); }
    // 16-bit elements when every index fits and 32-bit ones are not forced or given.
    AIndexBuffer* Build(AVirtualDevice* device = nullptr) const;
    void Reset();

private:
    std::vector<uint32_t> mIndices;
    bool mForce32;
    bool mGiven32 = false;
};

// Quads of four corners each as a triangle list (corners 0, 1, 2 and 0, 2, 3); normals and
// texture coordinates are optional. Null for no quads.
class SimpleMesh;
SimpleMesh* BuildQuads(const float* positions, uint32_t quadCount, const float* texCoords = nullptr,
                       const float* normals = nullptr);

// A display mesh: one vertex buffer, an optional index buffer and a primitive type.
class SimpleMesh : public ARefCounted {
public:
    SimpleMesh() = default;
    ~SimpleMesh() override;

    // A checked mesh, or null when the buffers do not make one (indices beyond the
    // vertex count, 16-bit indices over more than 65535 vertices, counts that do not
    // fit the primitive, no vertices).
    static SimpleMesh* Create(AVertexBuffer* vertices, AIndexBuffer* indices, int primitiveType);

    void SetVertexBuffer(AVertexBuffer* buffer);
    void SetIndexBuffer(AIndexBuffer* buffer);
    void SetPrimitiveType(int type)
    {
        mPrimitive = type;
        MapGuard::NoteWrite();
    }

    AVertexBuffer* VertexBuffer() const { return mVertices.get(); }
    AIndexBuffer* IndexBuffer() const { return mIndices.get(); }
    int PrimitiveType() const { return mPrimitive; }

    // Elements drawn (indices, or vertices without index buffer) and primitives made.
    uint32_t ElementCount() const;
    uint32_t PrimitiveCount() const;

    // Whether the mesh can be drawn as it stands; devices draw only valid meshes.
    bool IsValid() const;
    // Model-space box of the finite positions; false when there is none.
    bool Bounds(Vec3& minimum, Vec3& maximum) const;

private:
    AutoPtr<AVertexBuffer> mVertices;
    AutoPtr<AIndexBuffer> mIndices;
    int mPrimitive = PT_TriangleList;
};

} // namespace Devices
} // namespace KVX
