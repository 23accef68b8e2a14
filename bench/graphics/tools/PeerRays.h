#pragma once

#include <string>

#ifdef MW_WITH_EMBREE
#include <embree3/rtcore.h>
#endif

// Why Open3D's rays find nothing on this machine, when that can be told: its RaycastingScene casts
// every ray with mask 0, and an Embree built with ray masks (Debian's is) lets no geometry take such
// a ray. Empty where the Embree the benches link does not test masks.
inline std::string Open3dMissCause()
{
#ifdef MW_WITH_EMBREE
    RTCDevice device = rtcNewDevice(nullptr);
    const bool masks = device && rtcGetDeviceProperty(device, RTC_DEVICE_PROPERTY_RAY_MASK_SUPPORTED) != 0;
    if (device)
        rtcReleaseDevice(device);
    if (masks)
        return "Open3D casts its rays with mask 0, which the ray masks of the Embree it runs on let no geometry take";
#endif
    return {};
}
