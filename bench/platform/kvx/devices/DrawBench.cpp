// Frames per second of 1M triangles (DRAW_BENCH_TRIANGLES) in 200 meshes, one light, 1024×768 off screen,
// through the OpenGL device against a bare GL loop drawing the same buffers with the same
// program. Run under a display (xvfb-run) with LIBGL_ALWAYS_SOFTWARE=1.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/GLCoreDevice.h"

using namespace KVX::Devices;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;

namespace {

const int kCells = 200;
// The side of a cell's grid in quads: 50 (5,000 triangles a cell, 1M in all) unless
// DRAW_BENCH_TRIANGLES asks for another count in all.
int quadsASide()
{
    const double total = qEnvironmentVariableIsSet("DRAW_BENCH_TRIANGLES") ? qEnvironmentVariable("DRAW_BENCH_TRIANGLES").toDouble() : 1e6;
    return std::max(1, int(std::lround(std::sqrt(total / kCells / 2.0))));
}
const int W = 1024, H = 768;

struct Scene {
    AutoPtr<AVirtualDevice> device;
    AutoPtr<ARenderTarget> target;
    AutoPtr<ADrawContext> ctx;
    AutoPtr<EffectInstance> material;
    std::vector<AutoPtr<SimpleMesh>> cells;
    std::vector<KVX::mat4<float>> worlds;
};

// A grid patch of triangles with normals, one per cell, cells on a 20 × 10 grid.
SimpleMesh* patch()
{
    const int n = quadsASide();
    std::vector<float> pos, nrm;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = float(i) / n, y = float(j) / n;
            pos.insert(pos.end(), {x, y, 0.05f * std::sin(6.0f * x) * std::cos(6.0f * y)});
            nrm.insert(nrm.end(), {0, 0, -1});
        }
    IndexBufferBuilder ib(6 * n * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const uint32_t a = uint32_t(j * (n + 1) + i), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
            for (uint32_t k : {a, b, d, a, d, c})
                ib.Add(k);
        }
    VertexBufferBuilder vb(VF_Position | VF_Normal);
    vb.SetPositions(pos.data(), uint32_t(pos.size() / 3));
    vb.SetNormals(nrm.data(), uint32_t(nrm.size() / 3));
    AutoPtr<AVertexBuffer> v(vb.Build());
    AutoPtr<AIndexBuffer> i(ib.Build());
    return SimpleMesh::Create(v, i, PT_TriangleList);
}

Scene* scene()
{
    static Scene* s = nullptr;
    if (s)
        return s;
    static int argc = 1;
    static char name[] = "kvx_devices_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QGuiApplication(argc, argv);
    s = new Scene;
    s->device = Sys::DefaultVirtualDevice("");
    if (!s->device)
        return s;
    TargetDescription d;
    d.width = W;
    d.height = H;
    s->target = s->device->CreateRenderTarget(d);
    s->device->SetRenderTarget(0, s->target);
    s->ctx = new ADrawContext(s->device);
    s->ctx->SetViewMatrix(ADevMatrix::LookAtMatrix(KVX::vec3<float>(10, 5, -25), KVX::vec3<float>(10, 5, 0),
                                                   KVX::vec3<float>(0, 1, 0)));
    s->ctx->SetProjectionMatrix(ADevMatrix::ComputeFOVProjection(0.9f, float(W) / H, 0.5f, 100.0f, true));
    AutoPtr<GraphicScheme> scheme(new GraphicScheme);
    AutoPtr<LightInstance> light(new LightInstance(LT_Directional));
    light->direction = KVX::vec3<float>(0.3f, -0.5f, 1.0f);
    scheme->AddLight(light);
    s->ctx->SetScheme(scheme);
    s->material = s->device->Effects().Acquire("Stock_BasicMaterial")->NewInstance();
    for (int c = 0; c < kCells; ++c) {
        s->cells.push_back(AutoPtr<SimpleMesh>(patch()));
        s->worlds.push_back(ADevMatrix::Translation(KVX::vec3<float>(float(c % 20), float(c / 20), 0)));
    }
    return s;
}

void finish()
{
    QOpenGLContext::currentContext()->versionFunctions<QOpenGLFunctions_3_3_Core>()->glFinish();
}

void BM_DeviceFrame(benchmark::State& state)
{
    Scene* s = scene();
    if (!s->device) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    // One frame first: buffers are uploaded at their first draw.
    for (int c = 0; c < kCells; ++c)
        s->device->Draw(s->ctx, s->cells[c], s->material, s->worlds[c]);
    finish();
    for (auto _ : state) {
        s->device->BeginFrame();
        s->device->Clear(CF_Color | CF_Depth, KVX::vec4<float>(0, 0, 0, 1), 1.0f, 0);
        for (int c = 0; c < kCells; ++c)
            s->device->Draw(s->ctx, s->cells[c], s->material, s->worlds[c]);
        s->device->EndFrame();
        finish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = double(kCells) * 2.0 * quadsASide() * quadsASide();
}
BENCHMARK(BM_DeviceFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same buffers and the same program text, drawn with nothing but GL calls.
void BM_BareGLFrame(benchmark::State& state)
{
    Scene* s = scene();
    if (!s->device) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    auto* effect = dynamic_cast<ASpecializationEffect*>(s->material->Effect());
    s->device->Draw(s->ctx, s->cells[0], s->material, s->worlds[0]); // compiles the variant
    ShaderVariant* variant = effect->Variant(effect->CurrentKey());
    auto* gl = QOpenGLContext::currentContext()->versionFunctions<QOpenGLFunctions_3_3_Core>();
    auto stage = [gl](GLenum type, const std::string& text) {
        GLuint sh = gl->glCreateShader(type);
        const char* src = text.c_str();
        gl->glShaderSource(sh, 1, &src, nullptr);
        gl->glCompileShader(sh);
        return sh;
    };
    GLuint program = gl->glCreateProgram();
    GLuint vs = stage(GL_VERTEX_SHADER, variant->vertex), fs = stage(GL_FRAGMENT_SHADER, variant->fragment);
    gl->glAttachShader(program, vs);
    gl->glAttachShader(program, fs);
    gl->glLinkProgram(program);
    GLuint vao;
    gl->glGenVertexArrays(1, &vao);
    gl->glBindVertexArray(vao);
    std::vector<GLuint> vbos(kCells), ibos(kCells);
    gl->glGenBuffers(kCells, vbos.data());
    gl->glGenBuffers(kCells, ibos.data());
    for (int c = 0; c < kCells; ++c) {
        AVertexBuffer* vb = s->cells[c]->VertexBuffer();
        AIndexBuffer* ib = s->cells[c]->IndexBuffer();
        gl->glBindBuffer(GL_ARRAY_BUFFER, vbos[c]);
        gl->glBufferData(GL_ARRAY_BUFFER, vb->VertexCount() * vb->Stride() * 4, vb->Data(), GL_STATIC_DRAW);
        gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibos[c]);
        gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, ib->IndexCount() * (ib->ElementType() == IT_16 ? 2 : 4), ib->Data(),
                         GL_STATIC_DRAW);
    }
    const GLint wvp = gl->glGetUniformLocation(program, "WorldViewProjection");
    const GLint world = gl->glGetUniformLocation(program, "World");
    const GLint wit = gl->glGetUniformLocation(program, "WorldInverseTranspose");
    const GLint lights = gl->glGetUniformLocation(program, "LightArray");
    const GLint dirCount = gl->glGetUniformLocation(program, "DirLightCount");
    std::vector<float> la(28);
    s->ctx->Scheme()->Lights()[0]->Pack(la.data());
    const KVX::mat4<float> vp = ADevMatrix::Multiply(s->ctx->ViewMatrix(), s->ctx->ProjectionMatrix());
    for (auto _ : state) {
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl->glEnable(GL_DEPTH_TEST);
        gl->glUseProgram(program);
        gl->glUniform4fv(lights, 7, la.data());
        gl->glUniform1i(dirCount, 1);
        for (int c = 0; c < kCells; ++c) {
            const KVX::mat4<float> m = ADevMatrix::Multiply(s->worlds[c], vp);
            const KVX::mat4<float> it = ADevMatrix::Transpose(ADevMatrix::Invert(s->worlds[c]));
            gl->glUniformMatrix4fv(wvp, 1, GL_FALSE, m.m);
            gl->glUniformMatrix4fv(world, 1, GL_FALSE, s->worlds[c].m);
            gl->glUniformMatrix4fv(wit, 1, GL_FALSE, it.m);
            gl->glBindBuffer(GL_ARRAY_BUFFER, vbos[c]);
            gl->glEnableVertexAttribArray(0);
            gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
            gl->glEnableVertexAttribArray(1);
            gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(12));
            gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibos[c]);
            AIndexBuffer* ib = s->cells[c]->IndexBuffer();
            gl->glDrawElements(GL_TRIANGLES, GLsizei(ib->IndexCount()),
                               ib->ElementType() == IT_16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr);
        }
        gl->glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = double(kCells) * 2.0 * quadsASide() * quadsASide();
    gl->glDeleteBuffers(kCells, vbos.data());
    gl->glDeleteBuffers(kCells, ibos.data());
    gl->glDeleteVertexArrays(1, &vao);
    gl->glDeleteProgram(program);
    gl->glDeleteShader(vs);
    gl->glDeleteShader(fs);
    static_cast<GLCoreDevice*>(s->device.get())->Rebind();
}
BENCHMARK(BM_BareGLFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
