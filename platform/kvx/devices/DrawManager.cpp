#include "platform/kvx/devices/DrawManager.h"

#include <atomic>
#include <cstring>
#include <cwctype>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "common/ZVImage.h"
#include "common/ZVString.h"
#include "common/imageio/ZVJPEGSaver.h"
#include "common/imageio/ZVPNGSaver.h"
#include "platform/kvx/devices/GLCoreDevice.h"
#include "platform/kvx/devices/NullDevice.h"

namespace KVX {
namespace Devices {

void DrawManager::GetViewport(float out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = mViewport[i];
}

void DrawManager::SetViewport(const float rect[4])
{
    for (int i = 0; i < 4; ++i)
        mViewport[i] = rect[i];
}

void DrawManager::ApplyViewport() const
{
    if (mDevice && mViewport[2] > mViewport[0] && mViewport[3] > mViewport[1])
        mDevice->SetViewport(mViewport[0], mViewport[1], mViewport[2], mViewport[3]);
}

bool DrawManager::DrawIndexedPrimitive(ADrawContext* context, int primitiveType, uint32_t vertexCount,
                                       const float* positions, EffectInstance* effect, const uint32_t* indices,
                                       uint32_t indexCount, const float* texCoords)
{
    AVirtualDevice* device = context && context->Device() ? context->Device() : mDevice;
    if (!device || !effect || !positions || vertexCount == 0 || !indices || indexCount == 0)
        return false;
    VertexBufferBuilder vb(VF_Position | (texCoords ? VF_TexCoord0 : 0u));
    vb.SetPositions(positions, vertexCount);
    if (texCoords)
        vb.SetTexCoords(texCoords, vertexCount);
    IndexBufferBuilder ib(indexCount, true);
    ib.SetIndices(indices, indexCount);
    AutoPtr<AVertexBuffer> v(vb.Build(device));
    AutoPtr<AIndexBuffer> i(ib.Build(device));
    AutoPtr<SimpleMesh> mesh(SimpleMesh::Create(v, i, primitiveType));
    if (!mesh)
        return false;
    return device->Draw(context, mesh, effect, context->WorldMatrix());
}

bool DrawManager::StdDraw(ADrawContext* context)
{
    if (!context || !context->Device())
        return false;
    return context->Device()->Draw(context, context->Geometry(), context->Effect(), context->WorldMatrix());
}

bool DrawManager::ImmediateDraw(ADrawContext* context, SimpleMesh* mesh, EffectInstance* effect, const Mat4& world)
{
    if (!context || !context->Device())
        return false;
    return context->Device()->Draw(context, mesh, effect, world);
}

namespace Sys {

DrawManager mDrawManager;

AVirtualDevice* DefaultVirtualDevice(const std::string& name)
{
    if (name.empty())
        return CreateGLCoreDevice();
    if (name == "Null")
        return new NullDevice;
    return nullptr;
}

namespace {
std::atomic<uint32_t> gFrameStamp{1};

std::mutex& errorMutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}
ErrorFunction& errorFunction()
{
    static ErrorFunction* f = new ErrorFunction;
    return *f;
}
} // namespace

uint32_t FrameStamp() { return gFrameStamp.load(); }
uint32_t AdvanceFrameStamp() { return gFrameStamp.fetch_add(1) + 1; }

void SetErrorFunction(ErrorFunction f)
{
    std::lock_guard<std::mutex> lock(errorMutex());
    errorFunction() = std::move(f);
}

namespace {
void report(int level, const std::string& message)
{
    ErrorFunction f;
    {
        std::lock_guard<std::mutex> lock(errorMutex());
        f = errorFunction();
    }
    if (f)
        f(level, message);
    if (level >= 40000)
        Objects::ObjModel::Error(message);
    else
        Objects::ObjModel::Warning(message);
}
} // namespace

void Error(const std::string& message) { report(40000, message); }
void Warning(const std::string& message) { report(30000, message); }

bool WritePicture(const std::wstring& path, const uint8_t* rgba, int width, int height)
{
    using namespace Quarvel::Dorimund;
    if (path.empty() || !rgba || width <= 0 || height <= 0)
        return false;
    Common::ZVImageT<Common::ZVRGBA> image(unsigned(width), unsigned(height), false);
    if (!image.GetData())
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(image[y], rgba + size_t(y) * width * 4, size_t(width) * 4);
    std::wstring lower = path;
    for (auto& c : lower)
        c = wchar_t(std::towlower(c));
    const auto ends = [&](const wchar_t* suffix) {
        const std::wstring s(suffix);
        return lower.size() >= s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
    };
    const Common::ZVString target(path.c_str());
    if (ends(L".jpg") || ends(L".jpeg")) {
        IO::ZVJPEGSaver saver;
        return saver.Save(image, target);
    }
    IO::ZVPNGSaver saver;
    return saver.Save(image, target);
}

FileHandler& FileHandler::Instance()
{
    static FileHandler* h = new FileHandler;
    return *h;
}

void FileHandler::SetBasePath(const std::wstring& path) { mBase = path; }

const wchar_t* FileHandler::FragmentLibraryName() { return L"KVXFragmentsLibrary-15.kvxf"; }

std::wstring FileHandler::FragmentLibraryPath() const
{
    if (mBase.empty())
        return FragmentLibraryName();
    std::filesystem::path p(mBase);
    return (p / FragmentLibraryName()).wstring();
}

std::wstring FileHandler::WorkingFolder()
{
    std::error_code ec;
    if (mWorking.empty()) {
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec)
            return std::wstring();
        mWorking = (base / ("kvx-work-" + std::to_string(::getpid()))).wstring();
    }
    std::filesystem::create_directories(mWorking, ec);
    if (ec || !std::filesystem::is_directory(mWorking, ec))
        return std::wstring();
    return mWorking;
}

} // namespace Sys
} // namespace Devices
} // namespace KVX
