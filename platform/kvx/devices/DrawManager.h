// The process-wide draw manager and the system functions of the device library.
#pragma once

#include <functional>
#include <string>

#include "platform/kvx/devices/VirtualDevice.h"

namespace KVX {
namespace Devices {

class DrawManager {
public:
    AVirtualDevice* VirtualDevice() const { return mDevice; }
    void VirtualDevice(AVirtualDevice* device) { mDevice = device; }
    // Viewport rectangle (left, top, right, bottom); applying it sets it on the device.
    void GetViewport(float out[4]) const;
    void SetViewport(const float rect[4]);
    void ApplyViewport() const;

    // Draws positions (3 floats each) with optional texture coordinates (2 floats each)
    // through indices; primitive 2 line list or 4 triangle list. Refused (false) without
    // device, effect, data, for indices beyond the vertex count or counts that do not fit.
    bool DrawIndexedPrimitive(ADrawContext* context, int primitiveType, uint32_t vertexCount, const float* positions,
                              EffectInstance* effect, const uint32_t* indices, uint32_t indexCount,
                              const float* texCoords = nullptr);
    // Draws the context's geometry with its effect and world matrix.
    bool StdDraw(ADrawContext* context);
    bool ImmediateDraw(ADrawContext* context, SimpleMesh* mesh, EffectInstance* effect, const Mat4& world);

private:
    AVirtualDevice* mDevice = nullptr;
    float mViewport[4] = {2e30f, 2e30f, -2e30f, -2e30f};
};

namespace Sys {

extern DrawManager mDrawManager;

// "" → an OpenGL 3.3 core device ("VirtualDeviceGLCore"); "Null" → the recording null
// device; any other name, or no OpenGL 3.3 core context → null. The new device has no
// reference yet.
AVirtualDevice* DefaultVirtualDevice(const std::string& name);

// Raised once per frame begun on any device.
uint32_t FrameStamp();
uint32_t AdvanceFrameStamp();

// Error channel: levels 30000 warning, 40000 error.
typedef std::function<void(int level, const std::string& message)> ErrorFunction;
void SetErrorFunction(ErrorFunction f);
void Error(const std::string& message);
void Warning(const std::string& message);

// Writes a picture (rows from the top, 4 bytes r, g, b, a) as PNG, or as JPEG for a
// ".jpg"/".jpeg" path; false for an empty picture or a failed write.
bool WritePicture(const std::wstring& path, const uint8_t* rgba, int width, int height);

// Where the graphics system finds its files.
class FileHandler {
public:
    static FileHandler& Instance();
    void SetBasePath(const std::wstring& path);
    const std::wstring& BasePath() const { return mBase; }
    // "KVXFragmentsLibrary-15.kvxf" in the base folder.
    std::wstring FragmentLibraryPath() const;
    static const wchar_t* FragmentLibraryName();
    // A working folder for temporary files (created on demand); empty when it cannot be made.
    std::wstring WorkingFolder();
    void SetWorkingFolder(const std::wstring& path) { mWorking = path; }

private:
    std::wstring mBase;
    std::wstring mWorking;
};

} // namespace Sys
} // namespace Devices
} // namespace KVX
