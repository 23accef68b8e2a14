// Reading a cell's display buffers for the region kernels: mapped vertex words with the
// attribute offsets, and the index buffer as 16- or 32-bit indices. Both unmap on scope exit.
#pragma once

#include "graphics/objects/ZvmSimpleMesh.h"

#include <cmath>
#include <cstdint>

namespace Zenthor {
namespace Graphics {
namespace RegionDetail {

class VertexRead {
public:
    explicit VertexRead(KVX::Devices::AVertexBuffer* buffer) : mBuffer(buffer)
    {
        if (!mBuffer)
            return;
        const unsigned format = mBuffer->Format();
        stride = mBuffer->Stride();
        count = mBuffer->VertexCount();
        normalOffset = KVX::Devices::AttributeOffset(format, KVX::Devices::VF_Normal);
        uvOffset = KVX::Devices::AttributeOffset(format, KVX::Devices::VF_TexCoord0);
        data = mBuffer->Map(KVX::Devices::AVertexBuffer::MapRead);
    }
    ~VertexRead() { Unlock(); }
    VertexRead(const VertexRead&) = delete;
    VertexRead& operator=(const VertexRead&) = delete;

    bool Locked() const { return data != nullptr; }
    void Unlock()
    {
        if (data)
            mBuffer->Unmap();
        data = nullptr;
    }
    const float* At(std::uint32_t i) const { return data + std::size_t(i) * stride; }
    // Every position finite (display meshes come from packages).
    bool PositionsFinite() const
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            const float* p = At(i);
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
                return false;
        }
        return true;
    }

    unsigned stride = 0;
    std::uint32_t count = 0;
    int normalOffset = -1;
    int uvOffset = -1;
    float* data = nullptr;

private:
    KVX::Devices::AVertexBuffer* mBuffer;
};

class IndexRead {
public:
    explicit IndexRead(KVX::Devices::AIndexBuffer* buffer) : mBuffer(buffer)
    {
        if (!mBuffer)
            return;
        sixteen = mBuffer->ElementType() == KVX::Devices::IT_16;
        count = mBuffer->IndexCount();
        data = mBuffer->Map(false);
    }
    ~IndexRead() { Unlock(); }
    IndexRead(const IndexRead&) = delete;
    IndexRead& operator=(const IndexRead&) = delete;

    bool Locked() const { return data != nullptr; }
    void Unlock()
    {
        if (data)
            mBuffer->Unmap();
        data = nullptr;
    }
    std::uint32_t operator[](std::uint32_t i) const
    {
        return sixteen ? static_cast<const std::uint16_t*>(data)[i] : static_cast<const std::uint32_t*>(data)[i];
    }

    bool sixteen = false;
    std::uint32_t count = 0;
    const void* data = nullptr;

private:
    KVX::Devices::AIndexBuffer* mBuffer;
};

inline bool FaceVisible(const ZvmSimpleMesh* mesh, std::uint32_t face)
{
    return mesh->TestFaceAttribute(int(face), FACE_STATE_VISIBLE, true);
}

inline bool FaceSelected(const ZvmSimpleMesh* mesh, std::uint32_t face)
{
    return mesh->TestFaceAttribute(int(face), FACE_STATE_SELECTED, true);
}

} // namespace RegionDetail
} // namespace Graphics
} // namespace Zenthor
