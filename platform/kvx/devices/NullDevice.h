// The recording null device: draws nothing and logs states, targets and draws.
#pragma once

#include <string>
#include <vector>

#include "platform/kvx/devices/VirtualDevice.h"

namespace KVX {
namespace Devices {

struct DeviceRecord {
    enum EKind { State, Target, Viewport, Clear, Draw, Compile, Frame };
    EKind kind = Draw;
    std::string name;        // state, effect or event name
    uint64_t key = 0;        // specialisation key of a draw or compile
    Mat4 world;              // world matrix of a draw
    int primitive = 0;       // primitive type of a draw
    uint32_t elements = 0;   // indices (or vertices) drawn
    uint32_t primitives = 0; // primitives drawn
    bool indexed = false;
    int width = 0, height = 0; // target size
    float values[4] = {0, 0, 0, 0}; // viewport rectangle or clear colour
    unsigned flags = 0;      // clear flags
    DeviceState state;       // the state a draw was made with
    std::vector<Vec4> clipPlanes; // the enabled clip planes of a draw, in slot order
};

class NullDevice : public AVirtualDevice {
    KVX_DECLARE_INTERFACE(NullDevice, AVirtualDevice)
public:
    NullDevice();
    ~NullDevice() override;
    const char* TypeName() const override { return "VirtualDeviceNull"; }

    ARenderTarget* CreateRenderTarget(const TargetDescription& description) override;
    bool SetRenderTarget(int index, ARenderTarget* target) override;
    void SetViewport(float left, float top, float right, float bottom) override;
    void Clear(unsigned flags, const Vec4& color, float depth, int stencil) override;
    bool BeginFrame() override;
    void EndFrame() override;
    bool CompileVariant(ShaderVariant& variant) override;

    // What the device reports of itself (the null device reports what it is told).
    void SetCaps(const Capabilities& caps) { mCaps = caps; }
    const std::vector<DeviceRecord>& Records() const { return mRecords; }
    std::vector<DeviceRecord> RecordsOf(DeviceRecord::EKind kind) const;
    void ClearRecords() { mRecords.clear(); }
    // One line per record, for messages.
    std::string Dump() const;

protected:
    bool DrawPrepared(ADrawContext* context, SimpleMesh* mesh, EffectInstance* effect, ShaderVariant* variant,
                      const ParameterSet* uniforms, const Mat4& world) override;
    void StateEvent(const char* op, const std::string& name) override;

private:
    std::vector<DeviceRecord> mRecords;
};

} // namespace Devices
} // namespace KVX
