#include "platform/kvx/devices/VirtualDevice.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "platform/kvx/devices/DrawManager.h"

namespace KVX {
namespace Devices {

std::mutex& ResourceMutex()
{
    static std::mutex* m = new std::mutex; // outlives every static owner
    return *m;
}

bool IsTargetFormat(int format)
{
    return format == TF_RGBA8 || format == TF_BGRA8 || format == TF_RGBA16F || format == TF_R32F;
}

bool ARenderTarget::MapFromBottom(uint8_t* pixels)
{
    std::vector<uint8_t> fromTop;
    const size_t row = size_t(Width()) * 4;
    if (!pixels || !Map(fromTop) || fromTop.size() < row * size_t(Height()))
        return false;
    for (int y = 0; y < Height(); ++y)
        std::memcpy(pixels + row * size_t(y), fromTop.data() + row * size_t(Height() - 1 - y), row);
    return true;
}

bool TargetDescription::operator<(const TargetDescription& o) const
{
    return std::tie(width, height, format, depth, samples) < std::tie(o.width, o.height, o.format, o.depth, o.samples);
}

bool TargetDescription::operator==(const TargetDescription& o) const
{
    return width == o.width && height == o.height && format == o.format && depth == o.depth && samples == o.samples;
}

std::vector<AVirtualDevice*>& LiveDevicesLocked()
{
    static std::vector<AVirtualDevice*>* devices = new std::vector<AVirtualDevice*>;
    return *devices;
}

AVirtualDevice::AVirtualDevice() : mEffects(new EffectCache(this)), mThread(std::this_thread::get_id())
{
    std::lock_guard<std::mutex> lock(ResourceMutex());
    LiveDevicesLocked().push_back(this);
}

AVirtualDevice::~AVirtualDevice()
{
    {
        std::lock_guard<std::mutex> lock(ResourceMutex());
        auto& live = LiveDevicesLocked();
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    mEffects->DetachDevice();
    mEffects.reset();
    mTextures.Clear();
    ForgetAllResources();
}

namespace {
bool addCallback(std::vector<DeviceCallback>& list, DeviceCallbackFunction f, void* user)
{
    if (!f)
        return false;
    try {
        list.push_back(DeviceCallback{f, user});
    } catch (...) {
        return false;
    }
    return true;
}

bool removeCallback(std::vector<DeviceCallback>& list, DeviceCallbackFunction f, void* user)
{
    auto it = std::find(list.begin(), list.end(), DeviceCallback{f, user});
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}
} // namespace

bool AVirtualDevice::AddDeviceLostCallback(DeviceCallbackFunction f, void* user) { return addCallback(mLost, f, user); }
bool AVirtualDevice::RemoveDeviceLostCallback(DeviceCallbackFunction f, void* user) { return removeCallback(mLost, f, user); }
bool AVirtualDevice::AddDeviceRestoredCallback(DeviceCallbackFunction f, void* user) { return addCallback(mRestored, f, user); }
bool AVirtualDevice::RemoveDeviceRestoredCallback(DeviceCallbackFunction f, void* user) { return removeCallback(mRestored, f, user); }

void AVirtualDevice::NotifyDeviceLost()
{
    OnLost();
    const auto copy = mLost; // a callback may remove itself
    for (const auto& c : copy)
        c.function(c.userData, this);
}

void AVirtualDevice::NotifyDeviceRestored()
{
    const auto copy = mRestored;
    for (const auto& c : copy)
        c.function(c.userData, this);
}

ARenderTarget* AVirtualDevice::CreateWindowTarget(uintptr_t, int, int) { return nullptr; }

bool AVirtualDevice::CopyToWindow(ARenderTarget*, ARenderTarget*) { return false; }

ARenderTarget* AVirtualDevice::AcquireTarget(const TargetDescription& description)
{
    for (auto& entry : mTargetCache) {
        if (entry.first == description &&
            std::find(mTargetsInUse.begin(), mTargetsInUse.end(), entry.second.get()) == mTargetsInUse.end()) {
            mTargetsInUse.push_back(entry.second.get());
            return entry.second.get();
        }
    }
    ARenderTarget* t = CreateRenderTarget(description);
    if (!t)
        return nullptr;
    mTargetCache.emplace_back(description, AutoPtr<ARenderTarget>(t));
    mTargetsInUse.push_back(t);
    return t;
}

void AVirtualDevice::ReleaseTarget(ARenderTarget* target)
{
    mTargetsInUse.erase(std::remove(mTargetsInUse.begin(), mTargetsInUse.end(), target), mTargetsInUse.end());
}

void AVirtualDevice::DiscardTarget(ARenderTarget* target)
{
    if (!target)
        return;
    ReleaseTarget(target);
    for (auto& slot : mTargets)
        if (slot.get() == target)
            slot = nullptr;
    mTargetCache.erase(std::remove_if(mTargetCache.begin(), mTargetCache.end(),
                                      [target](const auto& entry) { return entry.second.get() == target; }),
                       mTargetCache.end());
}

size_t AVirtualDevice::CachedTargetCount() const { return mTargetCache.size(); }

bool AVirtualDevice::SetRenderTarget(int index, ARenderTarget* target)
{
    if (index < 0 || index > 3)
        return false;
    if (target && target->Device() != this)
        return false;
    mTargets[index] = target;
    if (index == 0 && target)
        SetViewport(0.0f, 0.0f, float(target->Width()), float(target->Height()));
    return true;
}

ARenderTarget* AVirtualDevice::RenderTarget(int index) const
{
    return index >= 0 && index <= 3 ? mTargets[index].get() : nullptr;
}

void AVirtualDevice::SaveStates()
{
    mSaved.push_back(mState);
    StateEvent("save", std::string());
}

bool AVirtualDevice::RestoreStates()
{
    if (mSaved.empty())
        return false;
    mState = mSaved.back();
    mSaved.pop_back();
    StateEvent("restore", std::string());
    StateChanged();
    return true;
}

void AVirtualDevice::ApplyState(const RenderState* state)
{
    if (!state)
        return;
    state->ApplyTo(mState);
    StateEvent("apply", state->Name());
    StateChanged();
}

bool AVirtualDevice::ApplyState(const std::string& name)
{
    RenderState* s = RenderStateCache::Acquire(name);
    if (!s)
        return false;
    ApplyState(s);
    return true;
}

bool AVirtualDevice::SetStateParameter(const std::string& name, int value)
{
    if (!Devices::SetStateParameter(mState, name, value))
        return false;
    StateEvent("parameter", name + "=" + std::to_string(value));
    StateChanged();
    return true;
}

void AVirtualDevice::SetState(const DeviceState& state)
{
    mState = state;
    StateEvent("set", std::string());
    StateChanged();
}

void AVirtualDevice::SetViewport(float left, float top, float right, float bottom)
{
    mViewport[0] = left;
    mViewport[1] = top;
    mViewport[2] = right;
    mViewport[3] = bottom;
}

void AVirtualDevice::GetViewport(float out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = mViewport[i];
}

bool AVirtualDevice::BeginFrame()
{
    mFrameStamp = Sys::AdvanceFrameStamp();
    return true;
}

void AVirtualDevice::EndFrame() {}

bool AVirtualDevice::Draw(ADrawContext* context, SimpleMesh* mesh, EffectInstance* effect, const Mat4& world)
{
    if (!context || !mesh || !effect || !effect->Effect() || !mesh->IsValid() || !Math::IsFinite(world)) {
        ++mSkippedDraws;
        return false;
    }
    if (!AcceptsCallsHere()) {
        Sys::Error(std::string("A draw on the device \"") + TypeName() + "\" came from another thread.");
        ++mSkippedDraws;
        return false;
    }
    AutoPtr<EffectInstance> hold(effect);
    AutoPtr<SimpleMesh> holdMesh(mesh);
    const Mat4 savedWorld = context->WorldMatrix();
    context->SetWorldMatrix(world);
    AEffect* e = effect->Effect();
    auto drawOnce = [&]() {
        e->Update(context, effect);
        ShaderVariant* variant = e->DrawVariant();
        return variant && variant->compiled && !variant->failed &&
               DrawPrepared(context, mesh, effect, variant, e->DrawUniforms(), world);
    };
    bool drawn = false;
    GraphicScheme* scheme = context->Scheme();
    auto* specialised = dynamic_cast<ASpecializationEffect*>(e);
    AutoPtr<LightSetList> sets(specialised && scheme ? specialised->CreateLightSets(scheme) : nullptr);
    if (sets && sets->sets.size() > 1) {
        // One pass per light set; later passes add their light to the first.
        SaveStates();
        for (size_t i = 0; i < sets->sets.size(); ++i) {
            scheme->DrawingLightSet(int(i), &sets->sets[i]);
            if (i == 1) {
                mState.blend = BM_Add;
                mState.depthWrite = false;
                mState.depthFunc = DF_LessEqual;
                StateChanged();
            }
            drawn = drawOnce() || drawn;
        }
        scheme->DrawingLightSet(-1, nullptr);
        RestoreStates();
    } else {
        if (sets && sets->sets.size() == 1)
            scheme->DrawingLightSet(0, &sets->sets[0]);
        drawn = drawOnce();
        if (sets && sets->sets.size() == 1)
            scheme->DrawingLightSet(-1, nullptr);
    }
    context->SetWorldMatrix(savedWorld);
    if (drawn) {
        ++mDrawCount;
        if (mesh->PrimitiveType() == PT_TriangleList || mesh->PrimitiveType() == PT_TriangleStrip)
            mTrianglesDrawn += mesh->PrimitiveCount();
    } else
        ++mSkippedDraws;
    return drawn;
}

void AVirtualDevice::HandleOrphaned(uint32_t) {}

void AVirtualDevice::ForgetAllResources()
{
    std::lock_guard<std::mutex> lock(ResourceMutex());
    for (DeviceResources* r : mTracked)
        r->ForgetLocked(this);
    mTracked.clear();
}

} // namespace Devices
} // namespace KVX
