#include "Q3DxDevice.h"

#include "DeviceBackend.h"

#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace SPACEMOUSE {

void toCameraAxes(const int d[6], std::int64_t c[6])
{
    c[0] = d[0];
    c[1] = -std::int64_t(d[2]);
    c[2] = -std::int64_t(d[1]);
    c[3] = d[3];
    c[4] = -std::int64_t(d[5]);
    c[5] = -std::int64_t(d[4]);
}

namespace {

// The device reports 16-bit values.
int clampAxis(int v) { return std::clamp(v, -32768, 32767); }

void drain(int fd)
{
    char buf[64];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

} // namespace

// ---------------------------------------------------------------- device thread

Q3DxDeviceImplThread::Q3DxDeviceImplThread(QObject* parent) : QThread(parent)
{
    if (::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wakePipe[0] = m_wakePipe[1] = -1;
}

Q3DxDeviceImplThread::~Q3DxDeviceImplThread()
{
    stop();
    for (int& fd : m_wakePipe)
        if (fd >= 0)
            ::close(fd);
}

void Q3DxDeviceImplThread::wake()
{
    if (m_wakePipe[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakePipe[1], &c, 1);
    }
}

void Q3DxDeviceImplThread::stop()
{
    if (!isRunning())
        return;
    m_stop = true;
    wake();
    wait();
}

void Q3DxDeviceImplThread::setPrefs(int axesState)
{
    {
        QMutexLocker lock(&mutex);
        requestedAxesState = axesState;
        wantSetPrefs = true;
    }
    wake();
}

void Q3DxDeviceImplThread::getAxis(int& tx, int& ty, int& tz, int& rx, int& ry, int& rz)
{
    QMutexLocker lock(&mutex);
    tx = axis[0];
    ty = axis[1];
    tz = axis[2];
    rx = axis[3];
    ry = axis[4];
    rz = axis[5];
    axisConsumed = true;
}

bool Q3DxDeviceImplThread::queryFeatureSwitches(int& switches) const
{
    if (!m_connected)
        return false;
    switches = m_switches;
    return true;
}

bool Q3DxDeviceImplThread::setFeatureSwitches(int switches)
{
    if (!m_connected)
        return false;
    m_switches = switches;
    return true;
}

bool Q3DxDeviceImplThread::updateFeatureSwitches()
{
    int state;
    {
        QMutexLocker lock(&mutex);
        state = requestedAxesState;
    }
    int switches = 0;
    if (queryFeatureSwitches(switches))
        switches &= ~0xfc;
    else
        switches = 0;
    switches |= (state & 0x3f) << 2;
    return setFeatureSwitches(switches);
}

bool Q3DxDeviceImplThread::queryDevicePrefs(int& axesState) const
{
    int switches;
    if (!queryFeatureSwitches(switches))
        return false;
    axesState = (switches >> 2) & 0x3f;
    return true;
}

bool Q3DxDeviceImplThread::connectBackend()
{
    if (!m_backend)
        m_backend = createDeviceBackend();
    if (!m_backend || !m_backend->open())
        return false;
    m_connected = true;
    return true;
}

void Q3DxDeviceImplThread::loseBackend()
{
    m_backend->close();
    m_connected = false;
    // Buttons held when the daemon went are released.
    if (m_buttons) {
        m_buttons = 0;
        emit buttonsChanged(0);
    }
    emit deviceRemoved();
}

void Q3DxDeviceImplThread::handle(const DeviceEvent& e)
{
    switch (e.kind) {
    case DeviceEvent::Motion: {
        bool signal = false;
        {
            QMutexLocker lock(&mutex);
            const int enabled = m_switches >> 2;
            for (int i = 0; i < 6; ++i)
                axis[i] = (enabled & (1 << i)) ? clampAxis(e.axis[i]) : 0;
            if (axisConsumed) {
                axisConsumed = false;
                signal = true;
            }
        }
        if (signal)
            emit axisChanged();
        break;
    }
    case DeviceEvent::Button: {
        if (e.button < 0 || e.button > 31)
            return;
        const std::uint32_t bit = 1u << e.button;
        const std::uint32_t next = e.press ? (m_buttons | bit) : (m_buttons & ~bit);
        if (next == m_buttons)
            return;
        m_buttons = next;
        emit buttonsChanged(m_buttons);
        break;
    }
    case DeviceEvent::DeviceAdded: emit deviceAdded(); break;
    case DeviceEvent::DeviceRemoved: emit deviceRemoved(); break;
    case DeviceEvent::SettingsChanged: {
        int state;
        if (queryDevicePrefs(state))
            emit prefsChanged(state);
        break;
    }
    }
}

void Q3DxDeviceImplThread::run()
{
    {
        QMutexLocker lock(&mutex);
        std::fill(std::begin(axis), std::end(axis), 0);
        axisConsumed = true;
    }
    m_buttons = 0;
    connectBackend();
    using Clock = std::chrono::steady_clock;
    auto lastAttempt = Clock::now();
    std::vector<DeviceEvent> events;

    while (!m_stop) {
        bool prefs;
        {
            QMutexLocker lock(&mutex);
            prefs = wantSetPrefs;
            wantSetPrefs = false;
        }
        if (prefs)
            updateFeatureSwitches();

        pollfd fds[2];
        int count = 0;
        if (m_wakePipe[0] >= 0)
            fds[count++] = {m_wakePipe[0], POLLIN, 0};
        const int deviceFd = m_connected ? m_backend->fd() : -1;
        if (deviceFd >= 0)
            fds[count++] = {deviceFd, POLLIN, 0};
        const int r = ::poll(fds, nfds_t(count), 1000);
        if (m_stop)
            break;
        if (r < 0 && errno != EINTR)
            QThread::msleep(100);
        if (r > 0 && m_wakePipe[0] >= 0 && (fds[0].revents & POLLIN))
            drain(m_wakePipe[0]);
        if (r > 0 && deviceFd >= 0 && fds[count - 1].revents) {
            events.clear();
            const bool alive = m_backend->read(events) && !(fds[count - 1].revents & (POLLHUP | POLLERR | POLLNVAL));
            for (const DeviceEvent& e : events)
                handle(e);
            if (!alive)
                loseBackend();
        }
        // Without a daemon, look for it again about once a second.
        if (!m_connected && Clock::now() - lastAttempt >= std::chrono::seconds(1)) {
            lastAttempt = Clock::now();
            if (connectBackend()) {
                emit deviceAdded();
                updateFeatureSwitches();
            }
        }
    }
    if (m_backend)
        m_backend->close();
    m_backend.reset();
    m_connected = false;
    m_stop = false;
}

// ---------------------------------------------------------------- user-interface side

Q3DxDeviceImpl::Q3DxDeviceImpl(QObject* parent) : QObject(parent)
{
    connect(&thread, &Q3DxDeviceImplThread::axisChanged, this, &Q3DxDeviceImpl::axisChanged);
    connect(&thread, &Q3DxDeviceImplThread::buttonsChanged, this, &Q3DxDeviceImpl::buttonsChanged);
    connect(&thread, &Q3DxDeviceImplThread::buttonPressed, this, &Q3DxDeviceImpl::buttonPressed);
    connect(&thread, &Q3DxDeviceImplThread::deviceAdded, this, &Q3DxDeviceImpl::deviceAdded);
    connect(&thread, &Q3DxDeviceImplThread::deviceRemoved, this, &Q3DxDeviceImpl::deviceRemoved);
    connect(&thread, &Q3DxDeviceImplThread::prefsChanged, this, &Q3DxDeviceImpl::prefsChanged);
}

Q3DxDeviceImpl::~Q3DxDeviceImpl() { cleanup(); }

void Q3DxDeviceImpl::initialize(int) { thread.start(QThread::InheritPriority); }

void Q3DxDeviceImpl::cleanup() { thread.stop(); }

void Q3DxDeviceImpl::setRotationEnabled(bool on)
{
    if (on == rotationEnabled)
        return;
    rotationEnabled = on;
    axesState = on ? (axesState | RotationMask) : (axesState & ~RotationMask);
    thread.setPrefs(axesState);
}

void Q3DxDeviceImpl::setTranslationEnabled(bool on)
{
    if (on == translationEnabled)
        return;
    translationEnabled = on;
    axesState = on ? (axesState | TranslationMask) : (axesState & ~TranslationMask);
    thread.setPrefs(axesState);
}

void Q3DxDeviceImpl::setAxesState(int state)
{
    thread.setPrefs(state);
    axesState = state;
}

void Q3DxDeviceImpl::axisChanged()
{
    if (!Q3DxDevice::sm_instance)
        return;
    int d[6];
    thread.getAxis(d[0], d[1], d[2], d[3], d[4], d[5]);
    std::int64_t c[6];
    toCameraAxes(d, c);
    Q3DxDevice::sm_instance->emitAxisChanged(long(c[0]), long(c[1]), long(c[2]), long(c[3]), long(c[4]), long(c[5]));
}

void Q3DxDeviceImpl::reportButtons(std::uint64_t m)
{
    Q3DxDevice* dev = Q3DxDevice::sm_instance;
    for (uint i = 0; i < 32; ++i) {
        const std::uint64_t bit = std::uint64_t(1) << i;
        if ((m & bit) && !(lastButtons & bit))
            dev->emitButtonPressed(i);
        else if (!(m & bit) && (lastButtons & bit))
            dev->emitButtonReleased(i);
    }
    lastButtons = m;
}

void Q3DxDeviceImpl::buttonsChanged(uint buttons)
{
    if (!Q3DxDevice::sm_instance)
        return;
    // Device bit k is button k + 1; the top bit drops out.
    reportButtons(std::uint32_t(buttons << 1));
}

void Q3DxDeviceImpl::handleButtonsChanged(unsigned long buttons)
{
    if (!Q3DxDevice::sm_instance)
        return;
    reportButtons(std::uint32_t(buttons));
}

void Q3DxDeviceImpl::buttonPressed(int button)
{
    Q3DxDevice* dev = Q3DxDevice::sm_instance;
    if (!dev)
        return;
    dev->emitButtonPressed(uint(button));
    dev->emitButtonReleased(uint(button));
}

void Q3DxDeviceImpl::deviceAdded()
{
    if (Q3DxDevice::sm_instance)
        Q3DxDevice::sm_instance->emitDeviceAdded();
}

void Q3DxDeviceImpl::deviceRemoved()
{
    if (Q3DxDevice::sm_instance)
        Q3DxDevice::sm_instance->emitDeviceRemoved();
}

void Q3DxDeviceImpl::prefsChanged(int state)
{
    if (!Q3DxDevice::sm_instance)
        return;
    const bool rotation = (state & RotationMask) != 0;
    const bool translation = (state & TranslationMask) != 0;
    const bool changed = state != axesState || rotation != rotationEnabled || translation != translationEnabled;
    rotationEnabled = rotation;
    translationEnabled = translation;
    axesState = state;
    if (changed)
        Q3DxDevice::sm_instance->emitSettingsChanged();
}

// ---------------------------------------------------------------- device object

Q3DxDevice* Q3DxDevice::sm_instance = nullptr;

Q3DxDevice::Q3DxDevice(QObject* parent) : QObject(parent)
{
    if (!sm_instance)
        sm_instance = this;
}

Q3DxDevice::~Q3DxDevice()
{
    std::fputs("Q3DxDevice::cleanup\n", stdout);
    delete impl;
    impl = nullptr;
    if (sm_instance == this)
        sm_instance = nullptr;
}

bool Q3DxDevice::initialize(int arg)
{
    std::fputs("Q3DxDevice::initialize\n", stdout);
    if (impl)
        return false;
    impl = new Q3DxDeviceImpl();
    impl->initialize(arg);
    return true;
}

void Q3DxDevice::cleanup()
{
    std::fputs("Q3DxDevice::cleanup\n", stdout);
    if (!impl)
        return;
    Q3DxDeviceImpl* old = impl;
    impl = nullptr;
    delete old;
}

void Q3DxDevice::setRotationEnabled(bool on)
{
    if (impl)
        impl->setRotationEnabled(on);
}

void Q3DxDevice::setTranslationEnabled(bool on)
{
    if (impl)
        impl->setTranslationEnabled(on);
}

bool Q3DxDevice::isRotationEnabled() const { return impl && impl->isRotationEnabled(); }
bool Q3DxDevice::isTranslationEnabled() const { return impl && impl->isTranslationEnabled(); }

void Q3DxDevice::setAxesState(int state)
{
    if (impl)
        impl->setAxesState(state);
}

int Q3DxDevice::getAxesState() const { return impl ? impl->getAxesState() : -1; }

void Q3DxDevice::emitAxisChanged(long tx, long ty, long tz, long rx, long ry, long rz)
{
    emit axisChanged(tx, ty, tz, rx, ry, rz);
    if (axisChangeCb) {
        const std::int64_t v[6] = {tx, ty, tz, rx, ry, rz};
        axisChangeCb(v);
    }
}

void Q3DxDevice::emitButtonPressed(uint button)
{
    emit buttonPressed(button);
    if (buttonPressCb)
        buttonPressCb(button);
}

void Q3DxDevice::emitButtonReleased(uint button)
{
    emit buttonReleased(button);
    if (buttonReleaseCb)
        buttonReleaseCb(button);
}

void Q3DxDevice::emitDeviceAdded()
{
    emit deviceAdded();
    if (deviceAddedCb)
        deviceAddedCb();
}

void Q3DxDevice::emitDeviceRemoved()
{
    emit deviceRemoved();
    if (deviceRemovedCb)
        deviceRemovedCb();
}

void Q3DxDevice::emitSettingsChanged()
{
    emit settingsChanged();
    if (deviceStateChangeCb)
        deviceStateChangeCb();
}

} // namespace SPACEMOUSE
