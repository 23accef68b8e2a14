#include "DeviceBackend.h"

#include <spnav.h>

#include <mutex>

#include <sys/socket.h>

namespace SPACEMOUSE {

void mapDaemonAxes(const int daemon[6], int device[6])
{
    device[0] = daemon[0];
    device[1] = -daemon[2];
    device[2] = -daemon[1];
    device[3] = daemon[3];
    device[4] = -daemon[5];
    device[5] = -daemon[4];
}

namespace {

class DaemonBackend : public DeviceBackend {
public:
    ~DaemonBackend() override { close(); }

    bool open() override
    {
        if (m_open)
            return true;
        if (spnav_open() == -1)
            return false;
        m_open = true;
        spnav_client_name("mesh workshop");
        spnav_evmask(SPNAV_EVMASK_MOTION | SPNAV_EVMASK_BUTTON | SPNAV_EVMASK_DEV | SPNAV_EVMASK_CFG);
        return true;
    }

    void close() override
    {
        if (m_open)
            spnav_close();
        m_open = false;
    }

    int fd() const override { return m_open ? spnav_fd() : -1; }

    bool read(std::vector<DeviceEvent>& events) override
    {
        if (!m_open)
            return false;
        const int s = spnav_fd();
        char probe;
        // A closed socket reads as end of file: the daemon has gone.
        if (s < 0 || recv(s, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
            return false;
        spnav_event ev;
        while (spnav_poll_event(&ev) > 0) {
            DeviceEvent e;
            switch (ev.type) {
            case SPNAV_EVENT_MOTION: {
                const int daemon[6] = {ev.motion.x, ev.motion.y, ev.motion.z, ev.motion.rx, ev.motion.ry, ev.motion.rz};
                e.kind = DeviceEvent::Motion;
                mapDaemonAxes(daemon, e.axis);
                break;
            }
            case SPNAV_EVENT_BUTTON:
                e.kind = DeviceEvent::Button;
                e.button = ev.button.bnum;
                e.press = ev.button.press != 0;
                break;
            case SPNAV_EVENT_DEV:
                if (ev.dev.op != SPNAV_DEV_ADD && ev.dev.op != SPNAV_DEV_RM)
                    continue;
                e.kind = ev.dev.op == SPNAV_DEV_ADD ? DeviceEvent::DeviceAdded : DeviceEvent::DeviceRemoved;
                break;
            case SPNAV_EVENT_CFG:
                e.kind = DeviceEvent::SettingsChanged;
                break;
            default:
                continue;
            }
            events.push_back(e);
        }
        return true;
    }

private:
    bool m_open = false;
};

std::mutex g_factoryMutex;
DeviceBackendFactory g_factory;

} // namespace

std::unique_ptr<DeviceBackend> createDaemonBackend() { return std::make_unique<DaemonBackend>(); }

void setDeviceBackendFactory(DeviceBackendFactory factory)
{
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_factory = std::move(factory);
}

std::unique_ptr<DeviceBackend> createDeviceBackend()
{
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    return g_factory ? g_factory() : createDaemonBackend();
}

} // namespace SPACEMOUSE
