#include "platform/spacemouse/DeviceBackend.h"
#include "platform/spacemouse/Q3DxDevice.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <array>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace SPACEMOUSE;

namespace {

// Daemon stand-in: a socket pair carries the wake-ups, a queue the events.
struct FakeDaemon {
    FakeDaemon()
    {
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets);
    }
    ~FakeDaemon()
    {
        ::close(sockets[0]);
        ::close(sockets[1]);
    }
    void push(std::vector<DeviceEvent> batch)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const DeviceEvent& e : batch)
                queue.push_back(e);
        }
        poke();
    }
    void motion(std::array<int, 6> daemonAxes)
    {
        DeviceEvent e;
        e.kind = DeviceEvent::Motion;
        mapDaemonAxes(daemonAxes.data(), e.axis);
        push({e});
    }
    void button(int number, bool press)
    {
        DeviceEvent e;
        e.kind = DeviceEvent::Button;
        e.button = number;
        e.press = press;
        push({e});
    }
    void lose()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            lost = true;
            available = false;
        }
        poke();
    }
    void poke()
    {
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(sockets[1], &c, 1);
    }

    std::mutex mutex;
    std::deque<DeviceEvent> queue;
    bool available = true;
    bool lost = false;
    int opens = 0;
    int sockets[2] = {-1, -1};
};

class FakeBackend : public DeviceBackend {
public:
    explicit FakeBackend(FakeDaemon* d) : m_daemon(d) {}
    bool open() override
    {
        std::lock_guard<std::mutex> lock(m_daemon->mutex);
        ++m_daemon->opens;
        if (!m_daemon->available)
            return false;
        m_daemon->lost = false;
        m_open = true;
        return true;
    }
    void close() override { m_open = false; }
    int fd() const override { return m_open ? m_daemon->sockets[0] : -1; }
    bool read(std::vector<DeviceEvent>& events) override
    {
        char buf[64];
        while (::read(m_daemon->sockets[0], buf, sizeof buf) > 0) {
        }
        std::lock_guard<std::mutex> lock(m_daemon->mutex);
        if (m_daemon->lost)
            return false;
        events.insert(events.end(), m_daemon->queue.begin(), m_daemon->queue.end());
        m_daemon->queue.clear();
        return true;
    }

private:
    FakeDaemon* m_daemon;
    bool m_open = false;
};

template <class Pred>
bool waitFor(Pred pred, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Lets queued signals that might still come arrive.
void settle(int ms = 100)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Recorder {
    void attach(Q3DxDevice& d)
    {
        d.setAxisChangeCb([this](const std::int64_t* v) { axes.push_back({v[0], v[1], v[2], v[3], v[4], v[5]}); });
        d.setButtonPressCb([this](std::uint32_t b) { buttons.push_back(int(b)); });
        d.setButtonReleaseCb([this](std::uint32_t b) { buttons.push_back(-int(b)); });
        d.setDeviceAddedCb([this] { ++added; });
        d.setDeviceRemovedCb([this] { ++removed; });
        d.setDeviceStateChangeCb([this] { ++settings; });
    }
    std::vector<std::array<std::int64_t, 6>> axes;
    std::vector<int> buttons;  // press +n, release -n
    int added = 0, removed = 0, settings = 0;
};

class SpaceMouse : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "SpaceMouseTest";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    void SetUp() override
    {
        setDeviceBackendFactory([this] { return std::make_unique<FakeBackend>(&daemon); });
    }
    void TearDown() override { setDeviceBackendFactory({}); }

    FakeDaemon daemon;
};

} // namespace

TEST(SpaceMouseAxes, DaemonToDeviceToCameraOrder)
{
    const int daemon[6] = {1, 2, 3, 4, 5, 6};
    int device[6];
    mapDaemonAxes(daemon, device);
    EXPECT_EQ(std::vector<int>(device, device + 6), (std::vector<int>{1, -3, -2, 4, -6, -5}));
    const int report[6] = {10, 20, 30, 1, 2, 3};
    std::int64_t camera[6];
    toCameraAxes(report, camera);
    EXPECT_EQ(std::vector<std::int64_t>(camera, camera + 6), (std::vector<std::int64_t>{10, -30, -20, 1, -3, -2}));
}

TEST_F(SpaceMouse, ReportReachesTheFirstDeviceInCameraOrder)
{
    Q3DxDevice first;
    Q3DxDevice second;
    EXPECT_EQ(Q3DxDevice::sm_instance, &first);
    Recorder a, b;
    a.attach(first);
    b.attach(second);
    ASSERT_TRUE(second.initialize(0));  // events still go to the first object
    EXPECT_FALSE(second.initialize(0));
    ASSERT_TRUE(waitFor([&] { return second.implementation()->deviceThread().isConnected(); }));

    // Daemon axes chosen so that the device order reads (10, 20, 30, 1, 2, 3).
    daemon.motion({10, -30, -20, 1, -3, -2});
    ASSERT_TRUE(waitFor([&] { return !a.axes.empty(); }));
    EXPECT_EQ(a.axes[0], (std::array<std::int64_t, 6>{10, -30, -20, 1, -3, -2}));
    EXPECT_TRUE(b.axes.empty());

    // Reports that arrive while one is unread are merged into one signal with the latest values.
    DeviceEvent m1, m2;
    m1.kind = m2.kind = DeviceEvent::Motion;
    m1.axis[0] = 1;
    m2.axis[0] = 2;
    daemon.push({m1, m2});
    ASSERT_TRUE(waitFor([&] { return a.axes.size() >= 2; }));
    // A button after them arrives after anything they still bring.
    daemon.button(0, true);
    ASSERT_TRUE(waitFor([&] { return !a.buttons.empty(); }));
    ASSERT_EQ(a.axes.size(), 2u);
    EXPECT_EQ(a.axes[1][0], 2);

    // Values beyond the device's 16 bits are held at its range.
    DeviceEvent big;
    big.kind = DeviceEvent::Motion;
    big.axis[0] = 1 << 24;
    daemon.push({big});
    ASSERT_TRUE(waitFor([&] { return a.axes.size() >= 3; }));
    EXPECT_EQ(a.axes[2][0], 32767);
}

TEST_F(SpaceMouse, ButtonsKeepAMaskShiftedByOne)
{
    Q3DxDevice device;
    Recorder r;
    r.attach(device);
    ASSERT_TRUE(device.initialize(0));
    ASSERT_TRUE(waitFor([&] { return device.implementation()->deviceThread().isConnected(); }));
    daemon.button(0, true);
    daemon.button(40, true);   // out of range: ignored
    daemon.button(-1, true);
    daemon.button(2, true);
    daemon.button(0, false);
    daemon.button(31, true);   // the top device bit drops out
    // Pressed and released after the others, button 3 shows they have all arrived.
    daemon.button(3, true);
    daemon.button(3, false);
    ASSERT_TRUE(waitFor([&] { return r.buttons.size() >= 5; }));
    EXPECT_EQ(r.buttons, (std::vector<int>{1, 3, -1, 4, -4}));

    // The same through the slots directly, and the application button.
    Q3DxDeviceImpl* impl = device.implementation();
    r.buttons.clear();
    impl->buttonsChanged(0);
    impl->buttonsChanged(0x1);
    impl->buttonsChanged(0x0);
    impl->buttonPressed(5);
    impl->handleButtonsChanged(0x4);
    EXPECT_EQ(r.buttons, (std::vector<int>{-3, 1, -1, 5, -5, 2}));
}

TEST_F(SpaceMouse, AxisEnablesBecomeSwitchesAndMaskTheReports)
{
    Q3DxDevice device;
    EXPECT_EQ(device.getAxesState(), -1);
    EXPECT_FALSE(device.isRotationEnabled());
    EXPECT_FALSE(device.isTranslationEnabled());
    device.setRotationEnabled(false);  // no implementation: nothing
    Recorder r;
    r.attach(device);
    ASSERT_TRUE(device.initialize(0));
    Q3DxDeviceImplThread& thread = device.implementation()->deviceThread();
    ASSERT_TRUE(waitFor([&] { return thread.isConnected(); }));
    EXPECT_TRUE(device.isRotationEnabled());

    device.setRotationEnabled(false);
    EXPECT_EQ(device.getAxesState(), -57);
    EXPECT_FALSE(device.isRotationEnabled());
    // Switch bits 0x04, 0x08, 0x10 set, 0x20, 0x40, 0x80 clear.
    ASSERT_TRUE(waitFor([&] { return (thread.featureSwitches() & 0xfc) == 0x1c; }));

    daemon.motion({1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(waitFor([&] { return !r.axes.empty(); }));
    EXPECT_EQ(r.axes[0], (std::array<std::int64_t, 6>{1, 2, 3, 0, 0, 0}));

    device.setTranslationEnabled(false);
    EXPECT_EQ(device.getAxesState(), -64);
    ASSERT_TRUE(waitFor([&] { return (thread.featureSwitches() & 0xfc) == 0; }));
    device.setRotationEnabled(true);
    device.setTranslationEnabled(true);
    EXPECT_EQ(device.getAxesState(), -1);
    ASSERT_TRUE(waitFor([&] { return (thread.featureSwitches() & 0xfc) == 0xfc; }));
}

TEST_F(SpaceMouse, RequestBeforeTheLoopRunsIsKept)
{
    Q3DxDeviceImpl impl;
    impl.setAxesState(0x07);  // thread not started yet
    impl.initialize(0);
    ASSERT_TRUE(waitFor([&] { return (impl.deviceThread().featureSwitches() & 0xfc) == 0x1c; }));
    EXPECT_EQ(impl.getAxesState(), 0x07);
}

TEST_F(SpaceMouse, SettingsChangesReportOnlyRealChanges)
{
    Q3DxDevice device;
    Recorder r;
    r.attach(device);
    ASSERT_TRUE(device.initialize(0));
    Q3DxDeviceImpl* impl = device.implementation();
    impl->prefsChanged(0x3f);  // -1 to 63: the stored state changes
    EXPECT_EQ(r.settings, 1);
    impl->prefsChanged(0x3f);
    EXPECT_EQ(r.settings, 1);
    impl->prefsChanged(0x07);
    EXPECT_EQ(r.settings, 2);
    EXPECT_FALSE(device.isRotationEnabled());
    EXPECT_TRUE(device.isTranslationEnabled());

    // A settings message from the daemon reads the switches back: all axes on.
    ASSERT_TRUE(waitFor([&] { return impl->deviceThread().isConnected(); }));
    DeviceEvent cfg;
    cfg.kind = DeviceEvent::SettingsChanged;
    daemon.push({cfg});
    ASSERT_TRUE(waitFor([&] { return r.settings == 3; }));
    EXPECT_EQ(device.getAxesState(), 0x3f);
    daemon.push({cfg});
    daemon.button(0, true); // after the message: once it is here, so is what the message brought
    ASSERT_TRUE(waitFor([&] { return !r.buttons.empty(); }));
    EXPECT_EQ(r.settings, 3);
}

TEST_F(SpaceMouse, DaemonAbsentLostAndRegained)
{
    daemon.available = false;
    Q3DxDevice device;
    Recorder r;
    r.attach(device);
    ASSERT_TRUE(device.initialize(0));
    Q3DxDeviceImplThread& thread = device.implementation()->deviceThread();
    ASSERT_TRUE(waitFor([&] { std::lock_guard<std::mutex> l(daemon.mutex); return daemon.opens >= 1; }));
    int switches = 0, prefs = 0;
    EXPECT_FALSE(thread.queryFeatureSwitches(switches));
    EXPECT_FALSE(thread.setFeatureSwitches(0));
    EXPECT_FALSE(thread.queryDevicePrefs(prefs));
    daemon.motion({1, 1, 1, 1, 1, 1});  // nobody reads it
    settle(200);
    EXPECT_TRUE(r.axes.empty());
    EXPECT_EQ(r.added, 0);

    // The daemon appears: arrival.
    {
        std::lock_guard<std::mutex> l(daemon.mutex);
        daemon.available = true;
        daemon.queue.clear();
    }
    ASSERT_TRUE(waitFor([&] { return r.added == 1; }));
    EXPECT_TRUE(thread.isConnected());
    EXPECT_TRUE(thread.queryFeatureSwitches(switches));

    // Lost with a button held: the button is released, then removal.
    daemon.button(1, true);
    ASSERT_TRUE(waitFor([&] { return r.buttons.size() == 1; }));
    daemon.lose();
    ASSERT_TRUE(waitFor([&] { return r.removed == 1; }));
    EXPECT_EQ(r.buttons, (std::vector<int>{2, -2}));
    EXPECT_FALSE(thread.isConnected());

    // Stopping wakes the loop at once instead of waiting for its timeout.
    QElapsedTimer t;
    t.start();
    device.cleanup();
    EXPECT_LT(t.elapsed(), 900);
    EXPECT_FALSE(device.isInitialized());
    EXPECT_TRUE(device.initialize(0));  // and it can start again
}

TEST_F(SpaceMouse, DaemonAndDeviceEventsPassThrough)
{
    Q3DxDevice device;
    Recorder r;
    r.attach(device);
    ASSERT_TRUE(device.initialize(0));
    ASSERT_TRUE(waitFor([&] { return device.implementation()->deviceThread().isConnected(); }));
    DeviceEvent add, rm;
    add.kind = DeviceEvent::DeviceAdded;
    rm.kind = DeviceEvent::DeviceRemoved;
    daemon.push({add, rm});
    ASSERT_TRUE(waitFor([&] { return r.added == 1 && r.removed == 1; }));
}

TEST(SpaceMouseDaemon, WithoutTheDaemonNothingArrives)
{
    static int argc = 1;
    static char name[] = "SpaceMouseTest";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    if (::access("/var/run/spnav.sock", F_OK) == 0)
        GTEST_SKIP() << "a spacenavd daemon runs here";
    Q3DxDevice device;
    Recorder r;
    r.attach(device);
    ASSERT_TRUE(device.initialize(0));
    settle(300);
    Q3DxDeviceImplThread& thread = device.implementation()->deviceThread();
    int s;
    EXPECT_FALSE(thread.isConnected());
    EXPECT_FALSE(thread.queryFeatureSwitches(s));
    EXPECT_FALSE(thread.updateFeatureSwitches());
    EXPECT_TRUE(r.axes.empty());
    EXPECT_EQ(r.added, 0);
    device.cleanup();
}
