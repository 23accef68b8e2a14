// Textures: RGBA pictures in system memory, uploaded by a device at first use.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kvx/devices/Buffers.h"

namespace KVX {
namespace Devices {

struct SurfaceDescription {
    int width = 0;
    int height = 0;
};

enum ESamplerFilter { SF_Linear = 0, SF_Point = 1 };
enum ESamplerAddress { SA_Clamp = 0, SA_Wrap = 1 };

struct SamplerState {
    ESamplerFilter filter = SF_Linear;
    ESamplerAddress address = SA_Clamp;
};

class TextureInstance : public ARefCounted {
public:
    // rgba: width * height * 4 bytes, rows from the top. Zero sizes make an empty texture.
    TextureInstance(int width, int height, const uint8_t* rgba);
    ~TextureInstance() override;

    bool IsEmpty() const { return mWidth <= 0 || mHeight <= 0; }
    // Null for an empty texture.
    const SurfaceDescription* Surface() const { return IsEmpty() ? nullptr : &mSurface; }
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    const uint8_t* Pixels() const { return mPixels.empty() ? nullptr : mPixels.data(); }
    // Replaces the picture; marks the texture changed.
    void SetPixels(int width, int height, const uint8_t* rgba);

    const std::wstring& Tag() const { return mTag; }
    void SetTag(const std::wstring& tag) { mTag = tag; }

    SamplerState& Sampler() { return mSampler; }
    const SamplerState& Sampler() const { return mSampler; }
    const Mat4& Transform() const { return mTransform; }
    void SetTransform(const Mat4& m) { mTransform = m; mChanged = true; }
    const Vec3& Tint() const { return mTint; }
    void SetTint(const Vec3& t) { mTint = t; mChanged = true; }
    bool Invert() const { return mInvert; }
    void SetInvert(bool v) { mInvert = v; mChanged = true; }

    // Change report read (and cleared) by effects that forward the texture.
    bool Changed() const { return mChanged; }
    void ClearChanged() { mChanged = false; }

    uint64_t Revision() const { return mRevision; }
    DeviceResources& Resources() const { return mResources; }

private:
    int mWidth = 0, mHeight = 0;
    SurfaceDescription mSurface;
    std::vector<uint8_t> mPixels;
    std::wstring mTag;
    SamplerState mSampler;
    Mat4 mTransform;
    Vec3 mTint{1.0f, 1.0f, 1.0f};
    bool mInvert = false;
    bool mChanged = true;
    uint64_t mRevision = 1;
    mutable DeviceResources mResources;
};

// Textures read from picture files, one per path.
class TextureCache {
public:
    // The texture of the file (one reference is the cache's), or null when it cannot be read.
    TextureInstance* Acquire(const std::wstring& path);
    TextureInstance* Find(const std::wstring& path) const;
    void Remove(const std::wstring& path);
    void Clear();
    size_t Size() const;

private:
    mutable std::mutex mMutex;
    std::map<std::wstring, AutoPtr<TextureInstance>> mTextures;
};

// Texture level of a picture of the given size in pixels (0 for 1 pixel, 15 for 32768 or more).
int SizeToLOD(int size);

} // namespace Devices
} // namespace KVX
