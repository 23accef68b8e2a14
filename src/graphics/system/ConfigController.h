// Settings of the graphics system and the memory queries of the resource controller.
#pragma once

#include "objects/Color.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Zenthor {
namespace Graphics {

class IConfigController {
public:
    virtual ~IConfigController() = default;
    virtual bool ShouldLoadTexture() const = 0;
    virtual void ShouldLoadTexture(bool) = 0;
    virtual bool PrebuildROI() const = 0;
    virtual void PrebuildROI(bool) = 0;
    virtual Objects::Color4 SelectionPreviewColor() const = 0;
    virtual void SelectionPreviewColor(const Objects::Color4&) = 0;
    virtual Objects::Color4 BrushWidgetColor() const = 0;
    virtual void BrushWidgetColor(const Objects::Color4&) = 0;
    virtual double BrushWidgetLineWidth() const = 0;
    virtual void BrushWidgetLineWidth(double) = 0;
    virtual Objects::Color4 CameraWidgetColor() const = 0;
    virtual void CameraWidgetColor(const Objects::Color4&) = 0;
    virtual std::pair<int, int> CachedTextureSize() const = 0;
    virtual void CachedTextureSize(const std::pair<int, int>&) = 0;
    virtual void Smoothness(float) = 0;
    virtual float Smoothness() const = 0;
    virtual void PreserveShape(float) = 0;
    virtual float PreserveShape() const = 0;
    virtual void Iterations(int) = 0;
    virtual int Iterations() const = 0;
    virtual void ExpandLoops(int) = 0;
    virtual int ExpandLoops() const = 0;
    virtual const wchar_t* VirtualDevice() const = 0;
    virtual void VirtualDevice(const wchar_t*) = 0;
    virtual bool MonitorBorderInfoChanges() const = 0;
    virtual void MonitorBorderInfoChanges(bool) = 0;
    virtual bool BrushUseRings() const = 0;
    virtual void BrushUseRings(bool) = 0;
    virtual int BrushMaxRings() const = 0;
    virtual void BrushMaxRings(int) = 0;
    virtual void BrushMaxSize(float) = 0;
    virtual float BrushMaxSize() const = 0;
    virtual bool WidgetEffects() const = 0;
    virtual void WidgetEffects(bool) = 0;
    virtual void ForcedUseDx9UVUnwrap(bool) = 0;
    virtual bool ForcedUseDx9UVUnwrap() const = 0;
};

class ConfigController : public IConfigController {
public:
    typedef std::pair<int, int> TextureSize;
#define ZVM_SETTING(Type, Name, Default)                  \
    Type Name() const override { return m##Name; }        \
    void Name(Type value) override { m##Name = value; }   \
                                                          \
private:                                                  \
    Type m##Name = Default;                               \
                                                          \
public:
#define ZVM_REF_SETTING(Type, Name, ...)                           \
    Type Name() const override { return m##Name; }                 \
    void Name(const Type& value) override { m##Name = value; }     \
                                                                   \
private:                                                           \
    Type m##Name = Type(__VA_ARGS__);                              \
                                                                   \
public:
    ZVM_SETTING(bool, ShouldLoadTexture, true)
    ZVM_SETTING(bool, PrebuildROI, true)
    ZVM_REF_SETTING(Objects::Color4, SelectionPreviewColor, 1.0f, 1.0f, 0.0f, 0.8f)
    ZVM_REF_SETTING(Objects::Color4, BrushWidgetColor, 0.3f, 0.3f, 0.3f, 1.0f)
    ZVM_SETTING(double, BrushWidgetLineWidth, 1.0)
    ZVM_REF_SETTING(Objects::Color4, CameraWidgetColor, 0.0f, 0.0f, 0.0f, 1.0f)
    ZVM_REF_SETTING(TextureSize, CachedTextureSize, 1024, 1024)
    ZVM_SETTING(float, Smoothness, 1.0f)
    ZVM_SETTING(float, PreserveShape, 0.5f)
    ZVM_SETTING(int, Iterations, 50)
    ZVM_SETTING(int, ExpandLoops, 3)
    ZVM_SETTING(bool, MonitorBorderInfoChanges, true)
    ZVM_SETTING(bool, BrushUseRings, true)
    ZVM_SETTING(int, BrushMaxRings, 50)
    ZVM_SETTING(float, BrushMaxSize, 1.0f)
    ZVM_SETTING(bool, WidgetEffects, true)
    ZVM_SETTING(bool, ForcedUseDx9UVUnwrap, false)
#undef ZVM_SETTING
#undef ZVM_REF_SETTING

    const wchar_t* VirtualDevice() const override { return mVirtualDevice.c_str(); }
    void VirtualDevice(const wchar_t* name) override { mVirtualDevice = name ? name : L""; }

private:
    std::wstring mVirtualDevice;
};

class IResourceQuery {
public:
    virtual ~IResourceQuery() = default;
    virtual uint64_t TotalDeviceMemorySize(int renderer) = 0;
    virtual uint64_t AvailableDeviceMemorySize(int renderer) = 0;
    virtual uint64_t TotalSysMemorySize() = 0;
    virtual uint64_t AvailableSysMemorySize() = 0;
    virtual uint64_t DeviceMemorySize(int renderer) = 0;
    virtual uint64_t SysMemorySize() = 0;
    virtual void UpdateMemoryState() = 0;
};

// Video memory from the device's capabilities when it reports them (in kilobytes), else
// the host's MemTotal (a software renderer keeps its textures in host memory); one
// renderer only. Host memory from sysconf and MemAvailable.
class ZvmMacResourceQuery : public IResourceQuery {
public:
    // deviceMemoryKB: what the device reports, -1 when unknown. meminfoPath: the kernel's
    // memory table (a test may pass another file).
    explicit ZvmMacResourceQuery(int64_t deviceMemoryKB = -1, std::string meminfoPath = "/proc/meminfo");
    void SetDeviceMemoryKB(int64_t kb) { mDeviceKB = kb; }

    uint64_t TotalDeviceMemorySize(int renderer) override;
    uint64_t AvailableDeviceMemorySize(int renderer) override { return TotalDeviceMemorySize(renderer); }
    uint64_t TotalSysMemorySize() override;
    uint64_t AvailableSysMemorySize() override;
    uint64_t DeviceMemorySize(int renderer) override { return TotalDeviceMemorySize(renderer); }
    uint64_t SysMemorySize() override { return TotalSysMemorySize(); }
    void UpdateMemoryState() override {}

    // The value of one "Key: n kB" line of the table in bytes, 0 when missing.
    uint64_t MeminfoBytes(const char* key) const;

private:
    int64_t mDeviceKB;
    std::string mMeminfo;
};

} // namespace Graphics
} // namespace Zenthor
