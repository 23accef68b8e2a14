#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace SPACEMOUSE {

// One event of the 3D-mouse daemon, axes already in device order (Tx, Ty, Tz, Rx, Ry, Rz:
// x right, y towards the user, z down).
struct DeviceEvent {
    enum Kind { Motion, Button, DeviceAdded, DeviceRemoved, SettingsChanged };
    Kind kind = Motion;
    int axis[6] = {0, 0, 0, 0, 0, 0};
    int button = 0;      // device button number, from 0
    bool press = false;
};

// The daemon's axes (x right, y up, z away from the user; rotations about the same axes)
// in device order.
void mapDaemonAxes(const int daemon[6], int device[6]);

// Connection to the 3D-mouse daemon.
class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
    // Descriptor that becomes readable when events wait; -1 when closed.
    virtual int fd() const = 0;
    // Appends the waiting events; false when the connection is lost.
    virtual bool read(std::vector<DeviceEvent>& events) = 0;
};

using DeviceBackendFactory = std::function<std::unique_ptr<DeviceBackend>()>;

// The libspnav connection to spacenavd.
std::unique_ptr<DeviceBackend> createDaemonBackend();

// Backend used by device threads started from now on; an empty factory restores the daemon's.
void setDeviceBackendFactory(DeviceBackendFactory factory);
std::unique_ptr<DeviceBackend> createDeviceBackend();

} // namespace SPACEMOUSE
