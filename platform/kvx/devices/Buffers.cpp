#include "platform/kvx/devices/Buffers.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/kvx/devices/VirtualDevice.h"

namespace KVX {
namespace Devices {

unsigned VertexStride(unsigned format)
{
    if (!(format & VF_Position))
        return 0;
    unsigned s = 3;
    if (format & VF_Normal) s += 3;
    if (format & VF_Color) s += 1;
    if (format & VF_TexCoord0) s += 2;
    return s;
}

int AttributeOffset(unsigned format, EVertexFormat attribute)
{
    if (!(format & attribute) || !(format & VF_Position))
        return -1;
    int off = 0;
    const EVertexFormat order[] = {VF_Position, VF_Normal, VF_Color, VF_TexCoord0};
    const int sizes[] = {3, 3, 1, 2};
    for (int i = 0; i < 4; ++i) {
        if (order[i] == attribute)
            return off;
        if (format & order[i])
            off += sizes[i];
    }
    return -1;
}

bool CountFitsPrimitive(int primitiveType, uint32_t count)
{
    if (count == 0)
        return false;
    switch (primitiveType) {
    case PT_PointList: return true;
    case PT_LineList: return count % 2 == 0;
    case PT_LineStrip: return count >= 2;
    case PT_TriangleList: return count % 3 == 0;
    case PT_TriangleStrip: return count >= 3;
    default: return false;
    }
}

VertexFormat::VertexFormat(unsigned bits) : mBits(bits), mStride(VertexStride(bits)) {}

const VertexFormat* FormatCache::Acquire(unsigned bits)
{
    if (!(bits & VF_Position) || bits > (VF_Position | VF_Normal | VF_Color | VF_TexCoord0))
        return nullptr;
    static const VertexFormat* formats[16] = {nullptr};
    static std::once_flag once;
    std::call_once(once, [] {
        for (unsigned b = 1; b < 16; b += 2)
            formats[b] = new VertexFormat(b);
    });
    return formats[bits];
}

// ---------------------------------------------------------------- device handles

uint32_t DeviceResources::Handle(const AVirtualDevice* device) const
{
    std::lock_guard<std::mutex> lock(ResourceMutex());
    auto it = mHandles.find(device);
    return it == mHandles.end() ? 0u : it->second;
}

void DeviceResources::SetHandle(const AVirtualDevice* device, uint32_t handle)
{
    std::lock_guard<std::mutex> lock(ResourceMutex());
    mHandles[device] = handle;
    const_cast<AVirtualDevice*>(device)->TrackLocked(this);
}

void DeviceResources::Forget(const AVirtualDevice* device)
{
    std::lock_guard<std::mutex> lock(ResourceMutex());
    mHandles.erase(device);
    const_cast<AVirtualDevice*>(device)->UntrackLocked(this);
}

void DeviceResources::ForgetLocked(const AVirtualDevice* device)
{
    mHandles.erase(device);
}

DeviceResources::~DeviceResources()
{
    std::lock_guard<std::mutex> lock(ResourceMutex());
    for (auto& h : mHandles) {
        auto* device = const_cast<AVirtualDevice*>(h.first);
        device->UntrackLocked(this);
        device->HandleOrphaned(h.second);
    }
}

// ---------------------------------------------------------------- vertex buffer

AVertexBuffer::AVertexBuffer(unsigned format, uint32_t vertexCount)
    : mFormat(format), mCount(vertexCount), mStride(VertexStride(format))
{
    if (mStride == 0)
        mCount = 0;
    mData.assign(size_t(mCount) * mStride, 0.0f);
}

AVertexBuffer::~AVertexBuffer() = default;

float* AVertexBuffer::Map(EMap mode)
{
    return mMap.Begin(mode == MapReadWrite, mData.empty()) ? mData.data() : nullptr;
}

void AVertexBuffer::Unmap() { mMap.End(); }

// ---------------------------------------------------------------- index buffer

AIndexBuffer::AIndexBuffer(int elementType, uint32_t count)
    : mType(elementType == IT_16 ? IT_16 : IT_32), mCount(count)
{
    mData.assign(size_t(count) * (mType == IT_16 ? 2 : 4), 0);
}

AIndexBuffer::~AIndexBuffer() = default;

uint32_t AIndexBuffer::Index(uint32_t i) const
{
    if (i >= mCount)
        return 0;
    if (mType == IT_16) {
        uint16_t v;
        std::memcpy(&v, mData.data() + 2 * size_t(i), 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, mData.data() + 4 * size_t(i), 4);
    return v;
}

uint32_t AIndexBuffer::MaxIndex() const
{
    if (mMaxRevision == mMap.Revision())
        return mMaxCache;
    // One pass over the stored words, as Index() reads them.
    uint32_t m = 0;
    const unsigned char* words = mData.data();
    if (mType == IT_16) {
        for (uint32_t i = 0; i < mCount; ++i) {
            uint16_t v;
            std::memcpy(&v, words + 2 * size_t(i), 2);
            m = std::max<uint32_t>(m, v);
        }
    } else {
        for (uint32_t i = 0; i < mCount; ++i) {
            uint32_t v;
            std::memcpy(&v, words + 4 * size_t(i), 4);
            m = std::max(m, v);
        }
    }
    mMaxCache = m;
    mMaxRevision = mMap.Revision();
    return m;
}

void* AIndexBuffer::Map(bool writable) { return mMap.Begin(writable, mData.empty()) ? mData.data() : nullptr; }

void AIndexBuffer::Unmap() { mMap.End(); }

// ---------------------------------------------------------------- builders

VertexBufferBuilder::VertexBufferBuilder(unsigned format) : mFormat(format) {}

void VertexBufferBuilder::SetVertices(const float* words, uint32_t count)
{
    const unsigned stride = VertexStride(mFormat);
    if (!words || stride == 0) {
        Reset();
        return;
    }
    mCount = count;
    mWords.assign(words, words + size_t(count) * stride);
}

namespace {
void ensureCount(std::vector<float>& words, uint32_t& current, uint32_t count, unsigned stride)
{
    if (count > current) {
        words.resize(size_t(count) * stride, 0.0f);
        current = count;
    }
}
} // namespace

void VertexBufferBuilder::SetPositions(const float* xyz, uint32_t count)
{
    const unsigned stride = VertexStride(mFormat);
    if (!xyz || stride == 0)
        return;
    ensureCount(mWords, mCount, count, stride);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&mWords[size_t(i) * stride], xyz + 3 * size_t(i), 3 * sizeof(float));
}

void VertexBufferBuilder::SetNormals(const float* xyz, uint32_t count)
{
    const int off = AttributeOffset(mFormat, VF_Normal);
    const unsigned stride = VertexStride(mFormat);
    if (!xyz || off < 0)
        return;
    ensureCount(mWords, mCount, count, stride);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&mWords[size_t(i) * stride + off], xyz + 3 * size_t(i), 3 * sizeof(float));
}

void VertexBufferBuilder::SetColors(const uint32_t* rgba, uint32_t count)
{
    const int off = AttributeOffset(mFormat, VF_Color);
    const unsigned stride = VertexStride(mFormat);
    if (!rgba || off < 0)
        return;
    ensureCount(mWords, mCount, count, stride);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&mWords[size_t(i) * stride + off], rgba + i, sizeof(uint32_t));
}

void VertexBufferBuilder::SetTexCoords(const float* uv, uint32_t count)
{
    const int off = AttributeOffset(mFormat, VF_TexCoord0);
    const unsigned stride = VertexStride(mFormat);
    if (!uv || off < 0)
        return;
    ensureCount(mWords, mCount, count, stride);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&mWords[size_t(i) * stride + off], uv + 2 * size_t(i), 2 * sizeof(float));
}

uint32_t VertexBufferBuilder::VertexCount() const { return mCount; }

AVertexBuffer* VertexBufferBuilder::Build(AVirtualDevice*) const
{
    if (mCount == 0 || VertexStride(mFormat) == 0)
        return nullptr;
    auto* vb = new AVertexBuffer(mFormat, mCount);
    float* p = vb->Map(AVertexBuffer::MapReadWrite);
    std::memcpy(p, mWords.data(), mWords.size() * sizeof(float));
    vb->Unmap();
    return vb;
}

void VertexBufferBuilder::Reset()
{
    mWords.clear();
    mCount = 0;
}

IndexBufferBuilder::IndexBufferBuilder(uint32_t capacity, bool force32) : mForce32(force32)
{
    mIndices.reserve(capacity);
}

void IndexBufferBuilder::SetIndices(const uint32_t* indices, uint32_t count)
{
    mIndices.assign(indices, indices ? indices + count : indices);
    mGiven32 = true;
}

void IndexBufferBuilder::SetIndices(const uint16_t* indices, uint32_t count)
{
    mIndices.clear();
    if (indices)
        mIndices.assign(indices, indices + count);
    mGiven32 = false;
}

void IndexBufferBuilder::Add(uint32_t index) { mIndices.push_back(index); }

AIndexBuffer* IndexBufferBuilder::Build(AVirtualDevice*) const
{
    if (mIndices.empty())
        return nullptr;
    uint32_t maxIndex = 0;
    for (uint32_t i : mIndices)
        maxIndex = std::max(maxIndex, i);
    const bool wide = mForce32 || mGiven32 || maxIndex > 0xFFFFu;
    auto* ib = new AIndexBuffer(wide ? IT_32 : IT_16, uint32_t(mIndices.size()));
    void* p = ib->Map(true);
    if (wide) {
        std::memcpy(p, mIndices.data(), mIndices.size() * 4);
    } else {
        auto* q = static_cast<uint16_t*>(p);
        for (size_t i = 0; i < mIndices.size(); ++i)
            q[i] = uint16_t(mIndices[i]);
    }
    ib->Unmap();
    return ib;
}

void IndexBufferBuilder::Reset()
{
    mIndices.clear();
    mGiven32 = false;
}

// ---------------------------------------------------------------- mesh

SimpleMesh* BuildQuads(const float* positions, uint32_t quadCount, const float* texCoords, const float* normals)
{
    if (!positions || quadCount == 0)
        return nullptr;
    VertexBufferBuilder vb(VF_Position | (normals ? VF_Normal : 0u) | (texCoords ? VF_TexCoord0 : 0u));
    vb.SetPositions(positions, 4 * quadCount);
    vb.SetNormals(normals, 4 * quadCount);
    vb.SetTexCoords(texCoords, 4 * quadCount);
    IndexBufferBuilder ib(6 * quadCount);
    for (uint32_t q = 0; q < quadCount; ++q)
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
            ib.Add(4 * q + k);
    AutoPtr<AVertexBuffer> v(vb.Build());
    AutoPtr<AIndexBuffer> i(ib.Build());
    return SimpleMesh::Create(v, i, PT_TriangleList);
}

SimpleMesh::~SimpleMesh() = default;

SimpleMesh* SimpleMesh::Create(AVertexBuffer* vertices, AIndexBuffer* indices, int primitiveType)
{
    auto* mesh = new SimpleMesh;
    mesh->SetVertexBuffer(vertices);
    mesh->SetIndexBuffer(indices);
    mesh->SetPrimitiveType(primitiveType);
    if (!mesh->IsValid()) {
        AutoPtr<SimpleMesh> drop(mesh);
        return nullptr;
    }
    return mesh;
}

void SimpleMesh::SetVertexBuffer(AVertexBuffer* buffer)
{
    mVertices = buffer;
    MapGuard::NoteWrite();
}

void SimpleMesh::SetIndexBuffer(AIndexBuffer* buffer)
{
    mIndices = buffer;
    MapGuard::NoteWrite();
}

uint32_t SimpleMesh::ElementCount() const
{
    if (mIndices)
        return mIndices->IndexCount();
    return mVertices ? mVertices->VertexCount() : 0;
}

uint32_t SimpleMesh::PrimitiveCount() const
{
    const uint32_t n = ElementCount();
    switch (mPrimitive) {
    case PT_PointList: return n;
    case PT_LineList: return n / 2;
    case PT_LineStrip: return n >= 2 ? n - 1 : 0;
    case PT_TriangleList: return n / 3;
    case PT_TriangleStrip: return n >= 3 ? n - 2 : 0;
    default: return 0;
    }
}

bool SimpleMesh::IsValid() const
{
    if (!mVertices || mVertices->VertexCount() == 0 || !mVertices->Data())
        return false;
    if (!CountFitsPrimitive(mPrimitive, ElementCount()))
        return false;
    if (mIndices) {
        if (mIndices->ElementType() == IT_16 && mVertices->VertexCount() > 0x10000u)
            return false;
        if (mIndices->MaxIndex() >= mVertices->VertexCount())
            return false;
    }
    return true;
}

bool SimpleMesh::Bounds(Vec3& minimum, Vec3& maximum) const
{
    if (!mVertices || !mVertices->Data())
        return false;
    const float* d = mVertices->Data();
    const unsigned s = mVertices->Stride();
    bool any = false;
    const float inf = std::numeric_limits<float>::infinity();
    minimum = Vec3(inf, inf, inf);
    maximum = Vec3(-inf, -inf, -inf);
    for (uint32_t i = 0; i < mVertices->VertexCount(); ++i) {
        const Vec3 p(d[size_t(i) * s], d[size_t(i) * s + 1], d[size_t(i) * s + 2]);
        if (!Math::IsFinite(p))
            continue;
        any = true;
        minimum = Vec3(std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z));
        maximum = Vec3(std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z));
    }
    return any;
}

} // namespace Devices
} // namespace KVX
