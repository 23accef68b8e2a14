#pragma once

#include <QMutex>
#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace SPACEMOUSE {

class DeviceBackend;
class Q3DxDeviceImpl;

// Axis-enable bits.
enum AxisBits { AxisTx = 0x01, AxisTy = 0x02, AxisTz = 0x04, AxisRx = 0x08, AxisRy = 0x10, AxisRz = 0x20,
                TranslationMask = 0x07, RotationMask = 0x38 };

// Device thread: waits on the daemon's descriptor and a wake-up pipe (1 s at most), hands
// events to the user-interface side as queued signals, axis values under the mutex.
class Q3DxDeviceImplThread : public QThread {
    Q_OBJECT
public:
    explicit Q3DxDeviceImplThread(QObject* parent = nullptr);
    ~Q3DxDeviceImplThread() override;

    void stop();
    // Hands an axis-enable state to the loop; kept until the loop runs.
    void setPrefs(int axesState);
    void getAxis(int& tx, int& ty, int& tz, int& rx, int& ry, int& rz);

    // Loop-side operations (the daemon's calls); false without a daemon.
    bool queryFeatureSwitches(int& switches) const;
    bool setFeatureSwitches(int switches);
    bool updateFeatureSwitches();
    bool queryDevicePrefs(int& axesState) const;
    bool isConnected() const { return m_connected; }
    // Switches last sent (bits 2..7 the axis enables), for inspection.
    int featureSwitches() const { return m_switches; }

signals:
    void axisChanged();
    void buttonsChanged(uint buttons);
    void buttonPressed(int button);
    void deviceAdded();
    void deviceRemoved();
    void prefsChanged(int axesState);

protected:
    void run() override;

private:
    void wake();
    bool connectBackend();
    void loseBackend();
    void handle(const struct DeviceEvent& e);

    mutable QMutex mutex;
    bool axisConsumed = true;
    int axis[6] = {0, 0, 0, 0, 0, 0};
    int requestedAxesState = -1;
    bool wantSetPrefs = false;

    int m_wakePipe[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::unique_ptr<DeviceBackend> m_backend;
    std::atomic<bool> m_connected{false};
    std::atomic<int> m_switches{0xfc};
    std::uint32_t m_buttons = 0;
};

// User-interface side: turns the thread's signals into calls on the process-wide device object.
class Q3DxDeviceImpl : public QObject {
    Q_OBJECT
public:
    explicit Q3DxDeviceImpl(QObject* parent = nullptr);
    ~Q3DxDeviceImpl() override;

    void initialize(int);
    void cleanup();
    void setRotationEnabled(bool on);
    void setTranslationEnabled(bool on);
    void setAxesState(int state);
    bool isRotationEnabled() const { return rotationEnabled; }
    bool isTranslationEnabled() const { return translationEnabled; }
    int getAxesState() const { return axesState; }
    // Unshifted button mask: device bit k reports button k.
    void handleButtonsChanged(unsigned long buttons);
    Q3DxDeviceImplThread& deviceThread() { return thread; }

public slots:
    void axisChanged();
    void buttonsChanged(uint buttons);
    void buttonPressed(int button);
    void deviceAdded();
    void deviceRemoved();
    void prefsChanged(int axesState);

private:
    void reportButtons(std::uint64_t mask);

    std::uint64_t lastButtons = 0;
    bool rotationEnabled = true;
    bool translationEnabled = true;
    int axesState = -1;
    Q3DxDeviceImplThread thread;
};

// The 3D mouse as the rest of the system sees it. Events go to the first device object made.
class Q3DxDevice : public QObject {
    Q_OBJECT
public:
    using AxisCallback = std::function<void(const std::int64_t*)>;
    using ButtonCallback = std::function<void(std::uint32_t)>;
    using Callback = std::function<void()>;

    explicit Q3DxDevice(QObject* parent = nullptr);
    ~Q3DxDevice() override;

    static Q3DxDevice* sm_instance;

    bool initialize(int);
    void cleanup();
    bool isInitialized() const { return impl != nullptr; }
    Q3DxDeviceImpl* implementation() const { return impl; }

    void setAxisChangeCb(AxisCallback cb) { axisChangeCb = std::move(cb); }
    void setButtonPressCb(ButtonCallback cb) { buttonPressCb = std::move(cb); }
    void setButtonReleaseCb(ButtonCallback cb) { buttonReleaseCb = std::move(cb); }
    void setDeviceAddedCb(Callback cb) { deviceAddedCb = std::move(cb); }
    void setDeviceRemovedCb(Callback cb) { deviceRemovedCb = std::move(cb); }
    void setDeviceStateChangeCb(Callback cb) { deviceStateChangeCb = std::move(cb); }

    void setRotationEnabled(bool on);
    void setTranslationEnabled(bool on);
    bool isRotationEnabled() const;
    bool isTranslationEnabled() const;
    void setAxesState(int state);
    int getAxesState() const;

    void emitAxisChanged(long tx, long ty, long tz, long rx, long ry, long rz);
    void emitButtonPressed(uint button);
    void emitButtonReleased(uint button);
    void emitDeviceAdded();
    void emitDeviceRemoved();
    void emitSettingsChanged();

signals:
    void axisChanged(long Tx, long Ty, long Tz, long Rx, long Ry, long Rz);
    void buttonPressed(uint button);
    void buttonReleased(uint button);
    void deviceAdded();
    void deviceRemoved();
    void settingsChanged();

private:
    AxisCallback axisChangeCb;
    ButtonCallback buttonPressCb;
    ButtonCallback buttonReleaseCb;
    Callback deviceAddedCb;
    Callback deviceRemovedCb;
    Callback deviceStateChangeCb;
    Q3DxDeviceImpl* impl = nullptr;
};

// Device order (Tx, Ty, Tz, Rx, Ry, Rz) to the camera's (Tx, -Tz, -Ty, Rx, -Rz, -Ry).
void toCameraAxes(const int device[6], std::int64_t camera[6]);

} // namespace SPACEMOUSE
