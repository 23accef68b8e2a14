#include "core/Profiler.h"

#include "objects/Util.h"

#include <tinyxml2.h>

#include <sys/time.h>

#include <cstdio>
#include <stdexcept>

namespace Zenthor {
namespace Core {

namespace {

long long nowMicroseconds()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return (long long)tv.tv_sec * 1000000LL + (long long)tv.tv_usec;
}

std::string narrow(const std::wstring& text)
{
    try {
        return Objects::Util::ConvertToChar(text);
    } catch (const std::range_error&) {
        return std::string();
    }
}

} // namespace

Profiler::Profiler() : mSource(nullptr), mTickRate(0), mLastTime(0), mLastMemory(0), mLastFrames(0) {}

Profiler::~Profiler() = default;

int Profiler::Initialize()
{
    mTickRate = 1000000;
    return 0;
}

void Profiler::Terminate() { Stop(); }

void Profiler::reset()
{
    mLastTime = 0;
    mLastMemory = 0;
    mLastFrames = 0;
}

void Profiler::Start()
{
    if (IsRunning())
        Stop();
    mLastTime = nowMicroseconds();
    mLastFrames = FramesRendered();
    mLastMemory = MemoryAllocated();
}

int Profiler::Waypoint(const wchar_t* name)
{
    if (!IsRunning())
        return kStopped;
    const long long frames = FramesRendered();
    const long long memory = MemoryAllocated();
    const long long now = nowMicroseconds();
    const long long rate = mTickRate > 0 ? mTickRate : 1000000;
    const long long elapsed = (now - mLastTime) * 1000 / rate;
    mLastTime = now;
    mWaypoints.push_back(Counter{name ? name : L"", elapsed, frames - mLastFrames, memory - mLastMemory});
    mLastFrames = frames;
    mLastMemory = memory;
    return 0;
}

void Profiler::Stop()
{
    if (!IsRunning())
        return;
    Waypoint(L"END");
    reset();
}

int Profiler::Stop(const wchar_t* name)
{
    const int status = Waypoint(name);
    reset();
    return status;
}

long long Profiler::Split()
{
    const long long now = nowMicroseconds();
    const long long rate = mTickRate > 0 ? mTickRate : 1000000;
    const long long elapsed = (now - mLastTime) * 1000 / rate;
    mLastTime = now;
    return elapsed;
}

long long Profiler::FramesRendered() const { return mSource ? mSource->FramesRendered() : 0; }
long long Profiler::MemoryAllocated() const { return mSource ? mSource->MemoryAllocated() : 0; }
std::vector<Profiler::Counter> Profiler::Waypoints() const { return mWaypoints; }
IProfilerSource* Profiler::ProfilerSource() const { return mSource; }

int Profiler::SetProfilerSource(IProfilerSource* source)
{
    if (source == mSource)
        return 0;
    if (IsRunning())
        Stop();
    mSource = source;
    return 0;
}

int Profiler::SaveWaypointsToXml(const std::wstring& path) const
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* root = document.NewElement("Profiler");
    document.InsertEndChild(root);

    Objects::Util::VersionInfo info;
    if (Objects::Util::QueryVersionInfo(info) == 0) {
        tinyxml2::XMLElement* product = document.NewElement("ProductVersion");
        product->SetAttribute("description", narrow(info.productDescription).c_str());
        product->SetAttribute("version", narrow(info.productVersion).c_str());
        root->InsertEndChild(product);
        tinyxml2::XMLElement* file = document.NewElement("FileVersion");
        file->SetAttribute("description", narrow(info.fileDescription).c_str());
        file->SetAttribute("version", narrow(info.fileVersion).c_str());
        root->InsertEndChild(file);
    }

    tinyxml2::XMLElement* waypoints = document.NewElement("Waypoints");
    root->InsertEndChild(waypoints);
    for (const Counter& counter : mWaypoints) {
        tinyxml2::XMLElement* element = document.NewElement("Waypoint");
        element->SetAttribute("name", narrow(counter.name).c_str());
        element->SetAttribute("frames", int(counter.frames));
        char seconds[64];
        std::snprintf(seconds, sizeof(seconds), "%g", double(counter.elapsed) / 1000.0);
        element->SetAttribute("elapsed", seconds);
        element->SetAttribute("memory", int(counter.memory));
        waypoints->InsertEndChild(element);
    }

    const std::string file = narrow(path);
    if (file.empty())
        return 1;
    return document.SaveFile(file.c_str(), false) == tinyxml2::XML_SUCCESS ? 0 : 1;
}

} // namespace Core
} // namespace Zenthor
