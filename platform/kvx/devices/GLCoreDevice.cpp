#include "platform/kvx/devices/GLCoreDevice.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_3_3_Core>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "platform/kvx/devices/DrawManager.h"

namespace KVX {
namespace Devices {

namespace {

enum EObjectKind { OK_Buffer = 1, OK_Texture = 2, OK_Program = 3 };

struct GLObject {
    EObjectKind kind = OK_Buffer;
    GLuint name = 0;
    uint64_t revision = 0;
    uint64_t bytes = 0; // counted in the graphics memory monitor
    bool live = false;
};

// Keeps the process's graphics memory monitor in step with an object's storage.
void account(GLObject& o, uint64_t bytes)
{
    Objects::ObjModel::mMemoryMonitor.Freed(o.bytes);
    Objects::ObjModel::mMemoryMonitor.Allocated(bytes);
    o.bytes = bytes;
}

struct UniformInfo {
    std::string name; // without "[0]"
    GLint location = -1;
    GLenum type = 0;
    GLint size = 1;
};

struct ProgramInfo {
    std::vector<UniformInfo> uniforms;
};

class GLTarget : public ARenderTarget {
public:
    GLTarget(GLCoreDevice* device, const TargetDescription& d, int samples) : ARenderTarget(device, d, samples) {}
    ~GLTarget() override;
    bool Map(std::vector<uint8_t>& pixels) override;
    bool MapFromBottom(uint8_t* pixels) override;
    bool Resolve();
    void setSamples(int s) { mSamples = s; }
    // Frees the GL objects while the device's context is current and forgets the device.
    void release();

    GLCoreDevice* glDevice() const { return static_cast<GLCoreDevice*>(mDevice); }
    QOpenGLFunctions_3_3_Core* gl = nullptr;
    GLuint fbo = 0, colorTex = 0, depthRb = 0;        // single-sampled (read and textures)
    GLuint msFbo = 0, msColorRb = 0, msDepthRb = 0;   // multisampled drawing, resolved into fbo
    bool dirty = false;
    GLuint drawFbo() const { return msFbo ? msFbo : fbo; }

private:
    bool read(uint8_t* pixels, bool fromTop);
};

// A native window drawn into: the application's own window of that id when it has one that
// takes OpenGL (it is told when it is exposed), else a foreign wrapper owned by the target.
class GLWindowTarget : public ARenderTarget {
public:
    GLWindowTarget(GLCoreDevice* device, const TargetDescription& d, QWindow* w, bool owned)
        : ARenderTarget(device, d, 0), window(w), owned(owned) {}
    ~GLWindowTarget() override
    {
        if (owned)
            delete window.data();
    }
    bool IsWindow() const override { return true; }
    bool Map(std::vector<uint8_t>& pixels) override;
    // Only an exposed window is drawn into; a foreign wrapper is never told, so it counts as exposed.
    bool Exposed() const { return window && (foreign || window->isExposed()); }
    QPointer<QWindow> window;
    bool owned;
    bool foreign = false;
};

void formatOf(int format, GLenum& internal, GLenum& external, GLenum& type)
{
    switch (format) {
    case TF_RGBA16F: internal = GL_RGBA16F; external = GL_RGBA; type = GL_FLOAT; break;
    case TF_R32F: internal = GL_R32F; external = GL_RED; type = GL_FLOAT; break;
    default: internal = GL_RGBA8; external = GL_RGBA; type = GL_UNSIGNED_BYTE; break;
    }
}

uint8_t toByte(float f)
{
    if (!(f > 0.0f))
        return 0;
    if (f >= 1.0f)
        return 255;
    return uint8_t(f * 255.0f + 0.5f);
}

// Reads the bound read framebuffer into w × h × 4 bytes at out: rows from the top, or from
// the bottom as GL holds them.
bool readFramebuffer(QOpenGLFunctions_3_3_Core* gl, int w, int h, int format, uint8_t* out, bool fromTop)
{
    const size_t row = size_t(w) * 4;
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (format == TF_RGBA8 || format == TF_BGRA8) {
        gl->glReadPixels(0, 0, w, h, format == TF_BGRA8 ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, out);
        if (fromTop)
            for (int y = 0; y < h / 2; ++y)
                std::swap_ranges(out + size_t(y) * row, out + size_t(y + 1) * row, out + size_t(h - 1 - y) * row);
    } else {
        const int channels = format == TF_R32F ? 1 : 4;
        std::vector<float> f(size_t(w) * h * channels);
        gl->glReadPixels(0, 0, w, h, channels == 1 ? GL_RED : GL_RGBA, GL_FLOAT, f.data());
        for (int y = 0; y < h; ++y) {
            uint8_t* dst = out + size_t(fromTop ? h - 1 - y : y) * row;
            const float* src = f.data() + size_t(y) * w * channels;
            for (int x = 0; x < w; ++x) {
                if (channels == 1) {
                    const uint8_t g = toByte(src[x]);
                    dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = g;
                    dst[4 * x + 3] = 255;
                } else {
                    for (int c = 0; c < 4; ++c)
                        dst[4 * x + c] = toByte(src[4 * x + c]);
                }
            }
        }
    }
    return gl->glGetError() == GL_NO_ERROR;
}

const char* const kStandardSemantics[] = {
    "World", "View", "Projection", "WorldView", "WorldViewProjection", "ViewProjection", "WorldInverseTranspose",
    "WorldViewInverseTranspose", "ViewInverse", "ViewDirection", "EyePosition", "LightArray", "DirLightCount",
    "PointLightCount", "SpotLightCount", "ExtraColorAndAlpha", "ClippingPlanes", "ClippingPlaneCount",
    "AlphaTestFunction", "AlphaTestReference", "DepthPriority", "ViewportPixelSize"};

bool isStandard(const std::string& n)
{
    for (const char* s : kStandardSemantics)
        if (n == s)
            return true;
    return false;
}

} // namespace

// Tells the device when the platform window it keeps its context current on is about to go.
class WindowWatch : public QObject {
public:
    explicit WindowWatch(std::function<void(QObject*)> going) : mGoing(std::move(going)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            mGoing(watched);
        return false;
    }

private:
    std::function<void(QObject*)> mGoing;
};

class GLCoreDevice::Impl {
public:
    QOpenGLContext context;
    QOffscreenSurface surface;
    // The window the context is current on, kept while off-screen targets are drawn: each
    // switch of surface makes the window system drop and rebuild the window's buffers.
    QPointer<QWindow> window;
    std::unique_ptr<WindowWatch> watch;
    QOpenGLFunctions_3_3_Core* gl = nullptr;
    GLuint vao = 0;
    GLuint quadVbo = 0;
    std::vector<GLObject> objects;            // handle = index + 1
    std::vector<uint32_t> orphaned;           // guarded by ResourceMutex()
    std::map<uint32_t, ProgramInfo> programs; // by handle
    std::set<GLTarget*> targets;              // off-screen targets alive
    QSurface* currentSurface = nullptr;
    ARenderTarget* bound = nullptr;

    uint32_t newObject(EObjectKind kind, GLuint name)
    {
        GLObject o;
        o.kind = kind;
        o.name = name;
        o.live = true;
        for (size_t i = 0; i < objects.size(); ++i)
            if (!objects[i].live) {
                objects[i] = o;
                return uint32_t(i + 1);
            }
        objects.push_back(o);
        return uint32_t(objects.size());
    }
    GLObject* object(uint32_t handle)
    {
        return handle > 0 && handle <= objects.size() && objects[handle - 1].live ? &objects[handle - 1] : nullptr;
    }
    void deleteObject(uint32_t handle)
    {
        GLObject* o = object(handle);
        if (!o)
            return;
        switch (o->kind) {
        case OK_Buffer: gl->glDeleteBuffers(1, &o->name); break;
        case OK_Texture: gl->glDeleteTextures(1, &o->name); break;
        case OK_Program: gl->glDeleteProgram(o->name); programs.erase(handle); break;
        }
        account(*o, 0);
        o->live = false;
    }
    void drainOrphans()
    {
        std::vector<uint32_t> list;
        {
            std::lock_guard<std::mutex> lock(ResourceMutex());
            list.swap(orphaned);
        }
        for (uint32_t h : list)
            deleteObject(h);
    }
};

GLTarget::~GLTarget()
{
    if (!mDevice)
        return;
    glDevice()->TargetGone(this);
    release();
}

void GLTarget::release()
{
    GLCoreDevice* dev = mDevice ? glDevice() : nullptr;
    const bool current = gl && dev && dev->MakeCurrent();
    mDevice = nullptr;
    if (!current)
        return;
    gl->glDeleteFramebuffers(1, &fbo);
    gl->glDeleteTextures(1, &colorTex);
    gl->glDeleteRenderbuffers(1, &depthRb);
    if (msFbo) {
        gl->glDeleteFramebuffers(1, &msFbo);
        gl->glDeleteRenderbuffers(1, &msColorRb);
        gl->glDeleteRenderbuffers(1, &msDepthRb);
    }
}

bool GLTarget::Resolve()
{
    if (!msFbo || !dirty)
        return true;
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo);
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    gl->glBlitFramebuffer(0, 0, Width(), Height(), 0, 0, Width(), Height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    dirty = false;
    return true;
}

bool GLTarget::read(uint8_t* pixels, bool fromTop)
{
    GLCoreDevice* dev = mDevice ? glDevice() : nullptr;
    if (!gl || !dev || !dev->MakeCurrent())
        return false;
    gl->glFinish();
    Resolve();
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    const bool ok = readFramebuffer(gl, Width(), Height(), Format(), pixels, fromTop);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Drawing continues into the target that is bound.
    dev->Rebind();
    return ok;
}

bool GLTarget::Map(std::vector<uint8_t>& pixels)
{
    if (!gl || !mDevice)
        return false;
    pixels.resize(size_t(Width()) * size_t(Height()) * 4);
    return read(pixels.data(), true);
}

bool GLTarget::MapFromBottom(uint8_t* pixels) { return pixels && read(pixels, false); }

bool GLWindowTarget::Map(std::vector<uint8_t>& pixels)
{
    auto* dev = static_cast<GLCoreDevice*>(mDevice);
    if (!dev->MakeCurrent())
        return false;
    QOpenGLFunctions_3_3_Core* gl = QOpenGLContext::currentContext()->versionFunctions<QOpenGLFunctions_3_3_Core>();
    if (!gl)
        return false;
    gl->glReadBuffer(GL_BACK);
    pixels.resize(size_t(Width()) * size_t(Height()) * 4);
    return readFramebuffer(gl, Width(), Height(), TF_RGBA8, pixels.data(), true);
}

AVirtualDevice* CreateGLCoreDevice()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        Sys::Error("An OpenGL device needs a GUI application.");
        return nullptr;
    }
    auto* device = new GLCoreDevice;
    if (!device->IsValid()) {
        AutoPtr<GLCoreDevice> drop(device);
        return nullptr;
    }
    return device; // no reference yet, like every new object
}

GLCoreDevice::GLCoreDevice() : d(new Impl)
{
    QSurfaceFormat f;
    f.setVersion(3, 3);
    f.setProfile(QSurfaceFormat::CoreProfile);
    f.setDepthBufferSize(24);
    f.setStencilBufferSize(8);
    d->context.setFormat(f);
    if (!d->context.create()) {
        Sys::Error("No OpenGL context can be created.");
        return;
    }
    const QSurfaceFormat got = d->context.format();
    if (got.majorVersion() < 3 || (got.majorVersion() == 3 && got.minorVersion() < 3) ||
        got.profile() != QSurfaceFormat::CoreProfile) {
        Sys::Error("The OpenGL context is not a 3.3 core context.");
        return;
    }
    d->surface.setFormat(got);
    d->surface.create();
    if (!d->surface.isValid() || !d->context.makeCurrent(&d->surface)) {
        Sys::Error("The OpenGL context cannot be made current.");
        return;
    }
    d->currentSurface = &d->surface;
    d->gl = d->context.versionFunctions<QOpenGLFunctions_3_3_Core>();
    if (!d->gl || !d->gl->initializeOpenGLFunctions()) {
        d->gl = nullptr;
        Sys::Error("The OpenGL 3.3 core functions are missing.");
        return;
    }
    QOpenGLFunctions_3_3_Core* gl = d->gl;
    auto text = [gl](GLenum e) {
        const GLubyte* s = gl->glGetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    mCaps.vendor = text(GL_VENDOR);
    mCaps.renderer = text(GL_RENDERER);
    mCaps.version = text(GL_VERSION);
    mCaps.shadingLanguage = text(GL_SHADING_LANGUAGE_VERSION);
    gl->glGetIntegerv(GL_MAX_SAMPLES, &mCaps.maxSamples);
    for (int n = 1; n <= mCaps.maxSamples; n *= 2)
        mCaps.sampleQualities.emplace_back(n, 1);
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &mCaps.maxTextureSize);
    gl->glGetIntegerv(GL_MAX_CLIP_DISTANCES, &mCaps.maxClipPlanes);
    mCaps.geometryShaders = true;
    if (d->context.hasExtension("GL_NVX_gpu_memory_info")) {
        GLint total = 0, avail = 0;
        gl->glGetIntegerv(0x9048, &total);
        gl->glGetIntegerv(0x9049, &avail);
        mCaps.memoryExtension = "GL_NVX_gpu_memory_info";
        mCaps.totalMemoryKB = total;
        mCaps.availableMemoryKB = avail;
    } else if (d->context.hasExtension("GL_ATI_meminfo")) {
        GLint info[4] = {0, 0, 0, 0};
        gl->glGetIntegerv(0x87FC, info);
        mCaps.memoryExtension = "GL_ATI_meminfo";
        mCaps.availableMemoryKB = info[0];
    }
    gl->glGenVertexArrays(1, &d->vao);
    gl->glBindVertexArray(d->vao);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    gl->glGenBuffers(1, &d->quadVbo);
    gl->glBindBuffer(GL_ARRAY_BUFFER, d->quadVbo);
    gl->glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glFrontFace(GL_CW);
    StateChanged();
}

void GLCoreDevice::TargetGone(ARenderTarget* target)
{
    d->targets.erase(static_cast<GLTarget*>(target));
}

GLCoreDevice::~GLCoreDevice()
{
    mEffects->DetachDevice();
    for (auto& t : mTargets)
        t = nullptr;
    mTargetCache.clear();
    // Targets still held elsewhere lose their GL objects now and draw nowhere after.
    for (GLTarget* t : std::vector<GLTarget*>(d->targets.begin(), d->targets.end()))
        t->release();
    d->targets.clear();
    if (d->gl && MakeCurrent()) {
        mEffects->Clear();
        mTextures.Clear();
        d->drainOrphans();
        ForgetAllResources();
        for (uint32_t h = 1; h <= d->objects.size(); ++h)
            d->deleteObject(h);
        d->gl->glDeleteBuffers(1, &d->quadVbo);
        d->gl->glDeleteVertexArrays(1, &d->vao);
        d->context.doneCurrent();
    } else {
        ForgetAllResources();
    }
}

bool GLCoreDevice::IsValid() const { return d->gl != nullptr; }

bool GLCoreDevice::MakeCurrent()
{
    if (!d->gl || !OnDeviceThread())
        return false;
    QSurface* s = &d->surface;
    QWindow* window = nullptr;
    if (auto* w = dynamic_cast<GLWindowTarget*>(mTargets[0].get()))
        if (w->window)
            s = window = w->window;
    const bool current = QOpenGLContext::currentContext() == &d->context;
    if (current && d->currentSurface == s)
        return true;
    // Off-screen targets draw alike on any surface: the window the context is on stays.
    if (current && !window && d->window && d->currentSurface == d->window.data())
        return true;
    if (!d->context.makeCurrent(s))
        return false;
    d->currentSurface = s;
    keepWindow(window);
    return true;
}

void GLCoreDevice::keepWindow(QWindow* window)
{
    if (d->window == window)
        return;
    if (d->window && d->watch)
        d->window->removeEventFilter(d->watch.get());
    d->window = nullptr;
    if (!window)
        return;
    if (!d->watch)
        d->watch.reset(new WindowWatch([this](QObject* going) { windowGoing(going); }));
    // Only a window whose end the device hears of is kept current.
    if (window->thread() != d->watch->thread())
        return;
    window->installEventFilter(d->watch.get());
    d->window = window;
}

// The platform window the context is current on is about to be destroyed: the context moves
// to the device's own surface first.
void GLCoreDevice::windowGoing(QObject* window)
{
    if (!d->window || d->window.data() != window)
        return;
    const bool onIt = QOpenGLContext::currentContext() == &d->context && d->currentSurface == d->window.data();
    d->window->removeEventFilter(d->watch.get());
    d->window = nullptr;
    if (!onIt)
        return;
    if (OnDeviceThread() && d->context.makeCurrent(&d->surface)) {
        d->currentSurface = &d->surface;
    } else {
        d->context.doneCurrent();
        d->currentSurface = nullptr;
    }
}

ARenderTarget* GLCoreDevice::CreateRenderTarget(const TargetDescription& desc)
{
    if (desc.width <= 0 || desc.height <= 0 || desc.width > MaxTargetSize || desc.height > MaxTargetSize ||
        !IsTargetFormat(desc.format) || !MakeCurrent())
        return nullptr;
    if (desc.width > mCaps.maxTextureSize || desc.height > mCaps.maxTextureSize)
        return nullptr;
    QOpenGLFunctions_3_3_Core* gl = d->gl;
    GLenum internal, external, type;
    formatOf(desc.format, internal, external, type);
    auto* t = new GLTarget(this, desc, 0);
    t->gl = gl;
    gl->glGenFramebuffers(1, &t->fbo);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    gl->glGenTextures(1, &t->colorTex);
    gl->glBindTexture(GL_TEXTURE_2D, t->colorTex);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), desc.width, desc.height, 0, external, type, nullptr);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->colorTex, 0);
    if (desc.depth) {
        gl->glGenRenderbuffers(1, &t->depthRb);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, t->depthRb);
        gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, desc.width, desc.height);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->depthRb);
    }
    bool complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Multisampling with the largest supported count up to the wish, else none.
    int samples = std::min(desc.samples, mCaps.maxSamples);
    while (complete && samples > 1) {
        GLuint msFbo = 0, msColor = 0, msDepth = 0;
        gl->glGenFramebuffers(1, &msFbo);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
        gl->glGenRenderbuffers(1, &msColor);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, msColor);
        gl->glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, desc.width, desc.height);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor);
        if (desc.depth) {
            gl->glGenRenderbuffers(1, &msDepth);
            gl->glBindRenderbuffer(GL_RENDERBUFFER, msDepth);
            gl->glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, desc.width, desc.height);
            gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, msDepth);
        }
        if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && gl->glGetError() == GL_NO_ERROR) {
            t->msFbo = msFbo;
            t->msColorRb = msColor;
            t->msDepthRb = msDepth;
            break;
        }
        gl->glDeleteFramebuffers(1, &msFbo);
        gl->glDeleteRenderbuffers(1, &msColor);
        gl->glDeleteRenderbuffers(1, &msDepth);
        samples /= 2;
    }
    gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    d->bound = nullptr;
    d->targets.insert(t);
    if (!complete || gl->glGetError() != GL_NO_ERROR) {
        Sys::Error("A render target could not be made complete.");
        AutoPtr<GLTarget> drop(t);
        Rebind();
        return nullptr;
    }
    t->setSamples(t->msFbo ? samples : 0);
    // Leave drawing where it was.
    Rebind();
    return t;
}

ARenderTarget* GLCoreDevice::CreateWindowTarget(uintptr_t nativeWindow, int width, int height)
{
    if (!nativeWindow || width <= 0 || height <= 0 || width > MaxTargetSize || height > MaxTargetSize || !d->gl)
        return nullptr;
    TargetDescription desc;
    desc.width = width;
    desc.height = height;
    for (QWindow* own : QGuiApplication::allWindows())
        if (own->handle() && own->type() != Qt::ForeignWindow && own->winId() == WId(nativeWindow) &&
            own->supportsOpenGL())
            return new GLWindowTarget(this, desc, own, false);
    QWindow* w = QWindow::fromWinId(WId(nativeWindow));
    if (!w)
        return nullptr;
    w->setSurfaceType(QSurface::OpenGLSurface);
    w->setFormat(d->context.format());
    w->create();
    auto* target = new GLWindowTarget(this, desc, w, true);
    target->foreign = true;
    return target;
}

bool GLCoreDevice::CopyToWindow(ARenderTarget* source, ARenderTarget* window)
{
    auto* from = dynamic_cast<GLTarget*>(source);
    auto* to = dynamic_cast<GLWindowTarget*>(window);
    if (!from || !from->gl || !to || !to->Exposed() || !SetRenderTarget(0, window))
        return false;
    d->gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (from->msFbo && from->dirty && from->Width() == window->Width() && from->Height() == window->Height()) {
        // Resolved straight into the window: one pass instead of two. The target's own
        // colour is resolved when it is read.
        d->gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, from->msFbo);
        d->gl->glBlitFramebuffer(0, 0, from->Width(), from->Height(), 0, 0, window->Width(), window->Height(),
                                 GL_COLOR_BUFFER_BIT, GL_NEAREST);
        d->gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }
    from->Resolve();
    d->gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, from->fbo);
    d->gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    d->gl->glBlitFramebuffer(0, 0, from->Width(), from->Height(), 0, 0, window->Width(), window->Height(),
                             GL_COLOR_BUFFER_BIT, GL_LINEAR);
    d->gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

bool GLCoreDevice::SetRenderTarget(int index, ARenderTarget* target)
{
    if (!AVirtualDevice::SetRenderTarget(index, target))
        return false;
    if (index != 0 || !MakeCurrent())
        return true;
    GLuint fbo = 0;
    if (auto* t = dynamic_cast<GLTarget*>(target)) {
        fbo = t->drawFbo();
        t->dirty = true;
    }
    d->gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    d->bound = target;
    if (target)
        SetViewport(0.0f, 0.0f, float(target->Width()), float(target->Height()));
    return true;
}

void GLCoreDevice::Rebind()
{
    if (!MakeCurrent())
        return;
    GLuint fbo = 0;
    if (auto* t = dynamic_cast<GLTarget*>(mTargets[0].get()))
        fbo = t->drawFbo();
    d->gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

void GLCoreDevice::SetViewport(float left, float top, float right, float bottom)
{
    AVirtualDevice::SetViewport(left, top, right, bottom);
    ARenderTarget* t = mTargets[0].get();
    if (!t || !MakeCurrent() || !(right > left) || !(bottom > top))
        return;
    const int h = t->Height();
    d->gl->glViewport(GLint(left), GLint(float(h) - bottom), GLsizei(right - left), GLsizei(bottom - top));
}

void GLCoreDevice::Clear(unsigned flags, const Vec4& color, float depth, int stencil)
{
    if (!MakeCurrent() || !mTargets[0])
        return;
    QOpenGLFunctions_3_3_Core* gl = d->gl;
    GLbitfield mask = 0;
    if (flags & CF_Color) {
        gl->glClearColor(color.x, color.y, color.z, color.w);
        gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & CF_Depth) && mTargets[0]->HasDepth()) {
        gl->glClearDepth(depth);
        gl->glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & CF_Stencil) && mTargets[0]->HasDepth()) {
        gl->glClearStencil(stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask)
        gl->glClear(mask);
    if (auto* t = dynamic_cast<GLTarget*>(mTargets[0].get()))
        t->dirty = true;
    StateChanged();
}

bool GLCoreDevice::BeginFrame()
{
    if (!MakeCurrent())
        return false;
    d->drainOrphans();
    return AVirtualDevice::BeginFrame();
}

void GLCoreDevice::EndFrame()
{
    if (MakeCurrent())
        d->gl->glFlush();
}

bool GLCoreDevice::Present()
{
    auto* w = dynamic_cast<GLWindowTarget*>(mTargets[0].get());
    if (!w)
        return true;
    if (!w->Exposed())
        return true; // drawn again once shown
    if (!MakeCurrent())
        return false;
    d->context.swapBuffers(w->window);
    return true;
}

namespace {
template <typename GetLength, typename GetLog>
std::string infoLog(GetLength length, GetLog log)
{
    GLint len = 0;
    length(&len);
    std::string l(size_t(std::max(len, 1)), '\0');
    log(len, &l[0]);
    return l.c_str();
}

bool compileStage(QOpenGLFunctions_3_3_Core* gl, GLenum type, const std::string& text, GLuint& shader, std::string& log)
{
    shader = gl->glCreateShader(type);
    const char* src = text.c_str();
    gl->glShaderSource(shader, 1, &src, nullptr);
    gl->glCompileShader(shader);
    GLint ok = 0;
    gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        const char* stage = type == GL_VERTEX_SHADER ? "vertex" : type == GL_GEOMETRY_SHADER ? "geometry" : "fragment";
        log += std::string(stage) + " stage: " +
               infoLog([&](GLint* n) { gl->glGetShaderiv(shader, GL_INFO_LOG_LENGTH, n); },
                       [&](GLint n, char* out) { gl->glGetShaderInfoLog(shader, n, nullptr, out); });
        return false;
    }
    return true;
}
} // namespace

bool GLCoreDevice::CompileVariant(ShaderVariant& variant)
{
    if (!MakeCurrent()) {
        variant.log = "compiled off the device's thread";
        return false;
    }
    QOpenGLFunctions_3_3_Core* gl = d->gl;
    GLuint vs = 0, gs = 0, fs = 0;
    std::string log;
    bool ok = compileStage(gl, GL_VERTEX_SHADER, variant.vertex, vs, log);
    if (ok && !variant.geometry.empty())
        ok = compileStage(gl, GL_GEOMETRY_SHADER, variant.geometry, gs, log);
    if (ok)
        ok = compileStage(gl, GL_FRAGMENT_SHADER, variant.fragment, fs, log);
    GLuint program = 0;
    if (ok) {
        program = gl->glCreateProgram();
        gl->glAttachShader(program, vs);
        if (gs)
            gl->glAttachShader(program, gs);
        gl->glAttachShader(program, fs);
        gl->glBindAttribLocation(program, 0, "inPosition");
        gl->glLinkProgram(program);
        GLint linked = 0;
        gl->glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            log += "link: " + infoLog([&](GLint* n) { gl->glGetProgramiv(program, GL_INFO_LOG_LENGTH, n); },
                                      [&](GLint n, char* out) { gl->glGetProgramInfoLog(program, n, nullptr, out); });
            gl->glDeleteProgram(program);
            program = 0;
            ok = false;
        }
    }
    for (GLuint s : {vs, gs, fs})
        if (s)
            gl->glDeleteShader(s);
    if (!ok) {
        variant.log = log;
        variant.compiled = false;
        return false;
    }
    const uint32_t handle = d->newObject(OK_Program, program);
    ProgramInfo info;
    GLint count = 0;
    gl->glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei len = 0;
        UniformInfo u;
        gl->glGetActiveUniform(program, GLuint(i), sizeof name, &len, &u.size, &u.type, name);
        std::string n(name, size_t(len));
        const size_t bracket = n.find('[');
        if (bracket != std::string::npos)
            n.resize(bracket);
        u.name = n;
        u.location = gl->glGetUniformLocation(program, name);
        if (u.location >= 0)
            info.uniforms.push_back(u);
    }
    d->programs[handle] = info;
    variant.Resources().SetHandle(this, handle);
    variant.compiled = true;
    return true;
}

void GLCoreDevice::HandleOrphaned(uint32_t handle)
{
    d->orphaned.push_back(handle); // ResourceMutex() is held by the caller
}

void GLCoreDevice::OnLost()
{
    if (!MakeCurrent())
        return;
    d->drainOrphans();
    ForgetAllResources();
    for (uint32_t h = 1; h <= d->objects.size(); ++h)
        d->deleteObject(h);
}

unsigned GLCoreDevice::TextureName(TextureInstance* texture)
{
    if (!texture || texture->IsEmpty() || !MakeCurrent())
        return 0;
    QOpenGLFunctions_3_3_Core* gl = d->gl;
    uint32_t handle = texture->Resources().Handle(this);
    GLObject* o = d->object(handle);
    if (!o) {
        GLuint name = 0;
        gl->glGenTextures(1, &name);
        handle = d->newObject(OK_Texture, name);
        texture->Resources().SetHandle(this, handle);
        o = d->object(handle);
    }
    gl->glBindTexture(GL_TEXTURE_2D, o->name);
    if (o->revision != texture->Revision()) {
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->Width(), texture->Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         texture->Pixels());
        gl->glGenerateMipmap(GL_TEXTURE_2D);
        o->revision = texture->Revision();
        account(*o, uint64_t(texture->Width()) * texture->Height() * 4 * 4 / 3);
    }
    const bool linear = texture->Sampler().filter == SF_Linear;
    const GLint wrap = texture->Sampler().address == SA_Wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return o->name;
}

unsigned GLCoreDevice::TargetTextureName(ARenderTarget* target)
{
    auto* t = dynamic_cast<GLTarget*>(target);
    if (!t || t->Device() != this || !MakeCurrent())
        return 0;
    t->Resolve();
    Rebind();
    return t->colorTex;
}

namespace {

// Uploads a buffer when the device has no current copy of it.
template <typename Buffer>
GLuint uploadBuffer(GLCoreDevice::Impl* d, GLCoreDevice* device, const Buffer* buffer, GLenum target, size_t bytes)
{
    uint32_t handle = buffer->Resources().Handle(device);
    GLObject* o = d->object(handle);
    if (!o) {
        GLuint name = 0;
        d->gl->glGenBuffers(1, &name);
        handle = d->newObject(OK_Buffer, name);
        buffer->Resources().SetHandle(device, handle);
        o = d->object(handle);
    }
    d->gl->glBindBuffer(target, o->name);
    if (o->revision != buffer->Revision()) {
        d->gl->glBufferData(target, GLsizeiptr(bytes), buffer->Data(), GL_STATIC_DRAW);
        o->revision = buffer->Revision();
        account(*o, bytes);
    }
    return o->name;
}

float det3(const Mat4& m)
{
    return m.m[0] * (m.m[5] * m.m[10] - m.m[6] * m.m[9]) - m.m[1] * (m.m[4] * m.m[10] - m.m[6] * m.m[8]) +
           m.m[2] * (m.m[4] * m.m[9] - m.m[5] * m.m[8]);
}

// Front faces are clockwise on screen for an unmirrored transform; a mirroring world, view or
// projection (one that shows a right-handed scene unmirrored) turns that round.
GLenum frontFace(const Mat4& world, const Mat4& view, const Mat4& proj)
{
    const float sign = det3(world) * det3(view) * proj.m[0] * proj.m[5];
    return sign < 0.0f ? GL_CCW : GL_CW;
}

void applyState(QOpenGLFunctions_3_3_Core* gl, const DeviceState& s)
{
    gl->glPolygonMode(GL_FRONT_AND_BACK, s.fill == EFillWireFrame ? GL_LINE : GL_FILL);
    if (s.cull == ECullNone) {
        gl->glDisable(GL_CULL_FACE);
    } else {
        gl->glEnable(GL_CULL_FACE);
        gl->glCullFace(s.cull == ECullBack ? GL_BACK : GL_FRONT);
    }
    if (s.depthTest) {
        gl->glEnable(GL_DEPTH_TEST);
        static const GLenum funcs[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
        gl->glDepthFunc(funcs[std::min(int(s.depthFunc), 8)]);
    } else {
        gl->glDisable(GL_DEPTH_TEST);
    }
    gl->glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
    if (s.depthBias != 0.0f || s.slopeScaledDepthBias != 0.0f) {
        gl->glEnable(GL_POLYGON_OFFSET_FILL);
        gl->glEnable(GL_POLYGON_OFFSET_LINE);
        // Units of the smallest resolvable step of a 24-bit depth buffer.
        gl->glPolygonOffset(s.slopeScaledDepthBias, s.depthBias * 16777216.0f);
    } else {
        gl->glDisable(GL_POLYGON_OFFSET_FILL);
        gl->glDisable(GL_POLYGON_OFFSET_LINE);
    }
    switch (s.blend) {
    case BM_Off: gl->glDisable(GL_BLEND); break;
    case BM_Over:
        gl->glEnable(GL_BLEND);
        gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BM_MultOver:
        gl->glEnable(GL_BLEND);
        gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BM_Add:
        gl->glEnable(GL_BLEND);
        gl->glBlendFunc(GL_ONE, GL_ONE);
        break;
    }
}

void setUniform(QOpenGLFunctions_3_3_Core* gl, const UniformInfo& u, const EffectParameter& p, int& unit,
                GLCoreDevice* device)
{
    switch (u.type) {
    case GL_FLOAT: gl->glUniform1f(u.location, p.kind == PK_Bool || p.kind == PK_Int ? float(p.i) : p.f[0]); break;
    case GL_FLOAT_VEC2: gl->glUniform2fv(u.location, 1, p.f); break;
    case GL_FLOAT_VEC3: gl->glUniform3fv(u.location, 1, p.f); break;
    case GL_FLOAT_VEC4:
        if (p.kind == PK_FloatArray)
            gl->glUniform4fv(u.location, std::min<GLint>(u.size, GLint(p.array.size() / 4)), p.array.data());
        else if (p.kind == PK_Float3)
            gl->glUniform4f(u.location, p.f[0], p.f[1], p.f[2], 1.0f);
        else
            gl->glUniform4fv(u.location, 1, p.f);
        break;
    case GL_FLOAT_MAT4: gl->glUniformMatrix4fv(u.location, 1, GL_FALSE, p.f); break;
    case GL_INT:
    case GL_BOOL: gl->glUniform1i(u.location, p.kind == PK_Float ? int(p.f[0]) : p.i); break;
    case GL_SAMPLER_2D: {
        GLuint name = 0;
        if (p.kind == PK_Object)
            name = device->TargetTextureName(dynamic_cast<ARenderTarget*>(p.object.get()));
        else
            name = device->TextureName(p.texture.get());
        gl->glActiveTexture(GL_TEXTURE0 + unit);
        gl->glBindTexture(GL_TEXTURE_2D, name);
        gl->glUniform1i(u.location, unit);
        ++unit;
        break;
    }
    default: break;
    }
}

} // namespace

bool GLCoreDevice::DrawPrepared(ADrawContext* context, SimpleMesh* mesh, EffectInstance*, ShaderVariant* variant,
                                const ParameterSet* uniforms, const Mat4& world)
{
    if (!MakeCurrent()) {
        Sys::Error("A draw on an OpenGL device came from another thread.");
        return false;
    }
    if (!mTargets[0])
        return false;
    QOpenGLFunctions_3_3_Core* gl = d->gl;
    d->drainOrphans();
    uint32_t programHandle = variant->Resources().Handle(this);
    if (!d->object(programHandle)) {
        // The device lost its copy: build the program again from the stage texts.
        if (!CompileVariant(*variant))
            return false;
        programHandle = variant->Resources().Handle(this);
    }
    // Object slots move when new objects are made: keep the name, not the slot.
    const GLuint programName = d->object(programHandle)->name;
    const ProgramInfo& info = d->programs[programHandle];

    AVertexBuffer* vb = mesh->VertexBuffer();
    gl->glBindVertexArray(d->vao);
    uploadBuffer(d.get(), this, vb, GL_ARRAY_BUFFER, size_t(vb->VertexCount()) * vb->Stride() * 4);
    const unsigned format = vb->Format();
    const GLsizei stride = GLsizei(vb->Stride() * 4);
    struct Attr { EVertexFormat bit; GLuint loc; GLint comps; GLenum type; GLboolean norm; float def[4]; };
    const Attr attrs[] = {{VF_Position, 0, 3, GL_FLOAT, GL_FALSE, {0, 0, 0, 1}},
                          {VF_Normal, 1, 3, GL_FLOAT, GL_FALSE, {0, 0, 1, 0}},
                          {VF_Color, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, {1, 1, 1, 1}},
                          {VF_TexCoord0, 3, 2, GL_FLOAT, GL_FALSE, {0, 0, 0, 1}}};
    for (const Attr& a : attrs) {
        const int off = AttributeOffset(format, a.bit);
        if (off >= 0) {
            gl->glEnableVertexAttribArray(a.loc);
            gl->glVertexAttribPointer(a.loc, a.comps, a.type, a.norm, stride, reinterpret_cast<const void*>(uintptr_t(off) * 4));
        } else {
            gl->glDisableVertexAttribArray(a.loc);
            d->context.functions()->glVertexAttrib4fv(a.loc, a.def);
        }
    }
    if (AIndexBuffer* ib = mesh->IndexBuffer())
        uploadBuffer(d.get(), this, ib, GL_ELEMENT_ARRAY_BUFFER, size_t(ib->IndexCount()) * (ib->ElementType() == IT_16 ? 2 : 4));
    else
        gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    gl->glUseProgram(programName);
    // Values of the standard semantics.
    const Mat4& view = context->ViewMatrix();
    const Mat4& proj = context->ProjectionMatrix();
    const Mat4 worldView = Math::Multiply(world, view);
    const Mat4 viewProj = Math::Multiply(view, proj);
    const Mat4 wvp = Math::Multiply(worldView, proj);
    Mat4 inv;
    Math::Invert(world, inv);
    const Mat4 worldIT = Math::Transpose(inv);
    Math::Invert(worldView, inv);
    const Mat4 worldViewIT = Math::Transpose(inv);
    const Mat4& viewInverse = context->InverseViewMatrix();
    const std::vector<LightInstance*> lights = context->DrawLights(32);
    std::vector<float> lightArray(32 * 28, 0.0f);
    int dirCount = 0, pointCount = 0, spotCount = 0;
    for (size_t i = 0; i < lights.size(); ++i) {
        lights[i]->Pack(&lightArray[i * 28]);
        dirCount += lights[i]->Type() == LT_Directional;
        pointCount += lights[i]->Type() == LT_Point;
        spotCount += lights[i]->Type() == LT_Spot;
    }
    std::vector<float> planes;
    for (int i = 0; i < ADrawContext::MaxClipPlanes; ++i) {
        const ClipPlane& c = context->GetClipPlane(i);
        if (c.enabled) {
            planes.insert(planes.end(), {c.plane.x, c.plane.y, c.plane.z, c.plane.w});
        }
    }
    const int planeCount = int(planes.size() / 4);
    for (int i = 0; i < 8; ++i) {
        if (i < planeCount && i < mCaps.maxClipPlanes)
            gl->glEnable(GL_CLIP_DISTANCE0 + i);
        else
            gl->glDisable(GL_CLIP_DISTANCE0 + i);
    }

    int unit = 0;
    for (const UniformInfo& u : info.uniforms) {
        const std::string& n = u.name;
        if (isStandard(n)) {
            auto mat = [&](const Mat4& m) { gl->glUniformMatrix4fv(u.location, 1, GL_FALSE, m.m); };
            if (n == "World") mat(world);
            else if (n == "View") mat(view);
            else if (n == "Projection") mat(proj);
            else if (n == "WorldView") mat(worldView);
            else if (n == "WorldViewProjection") mat(wvp);
            else if (n == "ViewProjection") mat(viewProj);
            else if (n == "WorldInverseTranspose") mat(worldIT);
            else if (n == "WorldViewInverseTranspose") mat(worldViewIT);
            else if (n == "ViewInverse") mat(viewInverse);
            else if (n == "ViewDirection") gl->glUniform3f(u.location, viewInverse.m[8], viewInverse.m[9], viewInverse.m[10]);
            else if (n == "EyePosition") gl->glUniform3f(u.location, viewInverse.m[12], viewInverse.m[13], viewInverse.m[14]);
            else if (n == "LightArray") gl->glUniform4fv(u.location, std::min<GLint>(u.size, 32 * 7), lightArray.data());
            else if (n == "DirLightCount") gl->glUniform1i(u.location, dirCount);
            else if (n == "PointLightCount") gl->glUniform1i(u.location, pointCount);
            else if (n == "SpotLightCount") gl->glUniform1i(u.location, spotCount);
            else if (n == "ExtraColorAndAlpha") {
                const Vec4 c = context->ExtraColor();
                gl->glUniform4f(u.location, c.x, c.y, c.z, c.w);
            } else if (n == "ClippingPlanes") {
                if (planeCount)
                    gl->glUniform4fv(u.location, std::min<GLint>(u.size, planeCount), planes.data());
            } else if (n == "ClippingPlaneCount") gl->glUniform1i(u.location, planeCount);
            else if (n == "AlphaTestFunction") gl->glUniform1i(u.location, context->AlphaTest() ? context->AlphaTestFunction() : 8);
            else if (n == "AlphaTestReference") gl->glUniform1f(u.location, context->AlphaTestReference());
            else if (n == "DepthPriority") gl->glUniform1f(u.location, context->DepthPriority());
            else if (n == "ViewportPixelSize") gl->glUniform2f(u.location, float(context->ViewportPixelWidth()), float(context->ViewportPixelHeight()));
            continue;
        }
        const EffectParameter* p = uniforms ? uniforms->Get(n) : nullptr;
        if (p)
            setUniform(gl, u, *p, unit, this);
        else if (u.type == GL_SAMPLER_2D) {
            gl->glActiveTexture(GL_TEXTURE0 + unit);
            gl->glBindTexture(GL_TEXTURE_2D, 0);
            gl->glUniform1i(u.location, unit++);
        }
    }
    gl->glActiveTexture(GL_TEXTURE0);

    applyState(gl, mState);
    gl->glFrontFace(frontFace(world, view, proj));
    static const GLenum modes[] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
    const GLenum mode = modes[std::max(0, std::min(mesh->PrimitiveType(), 5))];
    if (AIndexBuffer* ib = mesh->IndexBuffer())
        gl->glDrawElements(mode, GLsizei(ib->IndexCount()), ib->ElementType() == IT_16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr);
    else
        gl->glDrawArrays(mode, 0, GLsizei(vb->VertexCount()));
    gl->glBindVertexArray(0);
    if (auto* t = dynamic_cast<GLTarget*>(mTargets[0].get()))
        t->dirty = true;
    const GLenum err = gl->glGetError();
    if (err != GL_NO_ERROR) {
        Sys::Error("OpenGL error " + std::to_string(err) + " in a draw.");
        while (gl->glGetError() != GL_NO_ERROR) {
        }
        return false;
    }
    return true;
}

} // namespace Devices
} // namespace KVX
