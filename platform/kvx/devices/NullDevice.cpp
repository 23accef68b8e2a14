#include "platform/kvx/devices/NullDevice.h"

#include <sstream>

namespace KVX {
namespace Devices {

namespace {

class NullTarget : public ARenderTarget {
public:
    NullTarget(AVirtualDevice* device, const TargetDescription& d) : ARenderTarget(device, d, 0) {}
    bool Map(std::vector<uint8_t>& pixels) override
    {
        pixels.assign(size_t(Width()) * size_t(Height()) * 4, 0);
        return true;
    }
};

} // namespace

NullDevice::NullDevice()
{
    mCaps.vendor = "none";
    mCaps.renderer = "Null";
    mCaps.version = "0";
    mCaps.maxClipPlanes = ADrawContext::MaxClipPlanes;
}

NullDevice::~NullDevice()
{
    mEffects->DetachDevice();
    mEffects->Clear();
    ForgetAllResources();
}

ARenderTarget* NullDevice::CreateRenderTarget(const TargetDescription& d)
{
    if (d.width <= 0 || d.height <= 0 || d.width > MaxTargetSize || d.height > MaxTargetSize || !IsTargetFormat(d.format))
        return nullptr;
    TargetDescription actual = d;
    actual.samples = 0;
    DeviceRecord r;
    r.kind = DeviceRecord::Target;
    r.name = "create";
    r.width = d.width;
    r.height = d.height;
    mRecords.push_back(r);
    return new NullTarget(this, actual);
}

bool NullDevice::SetRenderTarget(int index, ARenderTarget* target)
{
    if (!AVirtualDevice::SetRenderTarget(index, target))
        return false;
    DeviceRecord r;
    r.kind = DeviceRecord::Target;
    r.name = "set " + std::to_string(index);
    r.width = target ? target->Width() : 0;
    r.height = target ? target->Height() : 0;
    mRecords.push_back(r);
    return true;
}

void NullDevice::SetViewport(float left, float top, float right, float bottom)
{
    AVirtualDevice::SetViewport(left, top, right, bottom);
    DeviceRecord r;
    r.kind = DeviceRecord::Viewport;
    r.name = "viewport";
    r.values[0] = left;
    r.values[1] = top;
    r.values[2] = right;
    r.values[3] = bottom;
    mRecords.push_back(r);
}

void NullDevice::Clear(unsigned flags, const Vec4& color, float depth, int)
{
    DeviceRecord r;
    r.kind = DeviceRecord::Clear;
    r.name = "clear";
    r.flags = flags;
    r.values[0] = color.x;
    r.values[1] = color.y;
    r.values[2] = color.z;
    r.values[3] = flags & CF_Depth ? depth : color.w;
    mRecords.push_back(r);
}

bool NullDevice::BeginFrame()
{
    AVirtualDevice::BeginFrame();
    DeviceRecord r;
    r.kind = DeviceRecord::Frame;
    r.name = "begin";
    mRecords.push_back(r);
    return true;
}

void NullDevice::EndFrame()
{
    DeviceRecord r;
    r.kind = DeviceRecord::Frame;
    r.name = "end";
    mRecords.push_back(r);
}

bool NullDevice::CompileVariant(ShaderVariant& variant)
{
    variant.compiled = true;
    DeviceRecord r;
    r.kind = DeviceRecord::Compile;
    r.name = variant.technique;
    r.key = variant.key;
    mRecords.push_back(r);
    return true;
}

bool NullDevice::DrawPrepared(ADrawContext* context, SimpleMesh* mesh, EffectInstance* effect, ShaderVariant* variant,
                              const ParameterSet*, const Mat4& world)
{
    DeviceRecord r;
    r.kind = DeviceRecord::Draw;
    r.name = effect->Effect()->Name();
    r.key = variant->key;
    r.world = world;
    r.primitive = mesh->PrimitiveType();
    r.elements = mesh->ElementCount();
    r.primitives = mesh->PrimitiveCount();
    r.indexed = mesh->IndexBuffer() != nullptr;
    r.state = mState;
    for (int i = 0; context && i < ADrawContext::MaxClipPlanes; ++i)
        if (context->GetClipPlane(i).enabled)
            r.clipPlanes.push_back(context->GetClipPlane(i).plane);
    mRecords.push_back(r);
    return true;
}

void NullDevice::StateEvent(const char* op, const std::string& name)
{
    DeviceRecord r;
    r.kind = DeviceRecord::State;
    r.name = name.empty() ? std::string(op) : std::string(op) + " " + name;
    mRecords.push_back(r);
}

std::vector<DeviceRecord> NullDevice::RecordsOf(DeviceRecord::EKind kind) const
{
    std::vector<DeviceRecord> out;
    for (const auto& r : mRecords)
        if (r.kind == kind)
            out.push_back(r);
    return out;
}

std::string NullDevice::Dump() const
{
    static const char* kinds[] = {"state", "target", "viewport", "clear", "draw", "compile", "frame"};
    std::ostringstream out;
    for (const auto& r : mRecords) {
        out << kinds[r.kind] << ' ' << r.name;
        if (r.kind == DeviceRecord::Draw)
            out << " key=0x" << std::hex << r.key << std::dec << " primitive=" << r.primitive
                << " elements=" << r.elements << " primitives=" << r.primitives << (r.indexed ? " indexed" : "");
        if (r.kind == DeviceRecord::Target)
            out << ' ' << r.width << 'x' << r.height;
        out << '\n';
    }
    return out.str();
}

} // namespace Devices
} // namespace KVX
