// An OpenGL device for tests: a GUI application once per process, and a device that
// fails the test under CI=true (skips it otherwise) when no 3.3 core context exists.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStringList>
#include <cstdlib>
#include <cstring>

#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/GLCoreDevice.h"

namespace KVX {
namespace Devices {
namespace TestSupport {

inline void ensureGuiApplication()
{
    static int argc = 1;
    static char name[] = "kvx_gl_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QGuiApplication(argc, argv);
}

inline bool inCI()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// The Qt warnings logged while it lives (such as the window system's word on a swap into a
// window that is not exposed); the handler before it is back once it ends.
class WarningLog
{
public:
    WarningLog() : previous(qInstallMessageHandler(&WarningLog::record)) { lines().clear(); }
    ~WarningLog() { qInstallMessageHandler(previous); }
    WarningLog(const WarningLog&) = delete;
    WarningLog& operator=(const WarningLog&) = delete;
    static QStringList& lines()
    {
        static QStringList warnings;
        return warnings;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg)
            lines() << text;
    }
    QtMessageHandler previous;
};

// Ends the test when `ready` is false: a failure under CI=true, a skip otherwise.
#define KVX_SKIP_WITHOUT_GL(ready)                                                                                \
    do {                                                                                                          \
        if (!(ready)) {                                                                                           \
            if (::KVX::Devices::TestSupport::inCI())                                                              \
                FAIL() << "no OpenGL 3.3 core context";                                                           \
            GTEST_SKIP() << "no OpenGL 3.3 core context";                                                         \
        }                                                                                                         \
    } while (0)

#define KVX_REQUIRE_GL(device)                                                                                    \
    do {                                                                                                          \
        ::KVX::Devices::TestSupport::ensureGuiApplication();                                                      \
        device = ::KVX::Devices::Sys::DefaultVirtualDevice("");                                                   \
        KVX_SKIP_WITHOUT_GL(device);                                                                              \
    } while (0)

// An off-screen target bound to slot 0 and cleared to transparent black.
inline AutoPtr<ARenderTarget> boundTarget(AVirtualDevice* device, int w, int h, int format = TF_RGBA8, int samples = 0)
{
    TargetDescription d;
    d.width = w;
    d.height = h;
    d.format = format;
    d.samples = samples;
    AutoPtr<ARenderTarget> t(device->CreateRenderTarget(d));
    if (t) {
        device->SetRenderTarget(0, t);
        device->Clear(CF_Color | CF_Depth | CF_Stencil, Vec4(0, 0, 0, 0), 1.0f, 0);
    }
    return t;
}

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    const uint8_t* at(int x, int y) const { return &px[(size_t(y) * w + x) * 4]; }
};

inline Picture readBack(ARenderTarget* t)
{
    Picture p;
    p.w = t->Width();
    p.h = t->Height();
    t->Map(p.px);
    return p;
}

} // namespace TestSupport
} // namespace Devices
} // namespace KVX
