// Unpacking, packing and inflating a download-sized result (OBJ text and JPEG-like textures),
// beside the outside programs doing the same work on the same files:
//   UnzipFile against `unzip -q` and `bsdtar -xf`, CompressFiles against `zip -q`,
//   DecompressFile against `gzip -dc`.
// MW_BENCH_MB sets the size of the result in megabytes (default 1024).
#include "app/libbasicutil/Compress.h"
#include "app/libbasicutil/Dir.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <zlib.h>

#include <random>
#include <thread>
#include <vector>
#include <sys/resource.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::Utilities;

namespace {

struct Inputs {
    QTemporaryDir work;
    QStringList files;
    QString zip;
    QString gz;
    bool ok = false;
};

qint64 TargetBytes()
{
    const qint64 mb = qEnvironmentVariableIsSet("MW_BENCH_MB") ? qEnvironmentVariable("MW_BENCH_MB").toLongLong() : 1024;
    return qMax<qint64>(1, mb) << 20;
}

void WriteObj(const QString& path, qint64 bytes)
{
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-100.0, 100.0);
    QByteArray chunk;
    qint64 written = 0;
    int vertex = 1;
    while (written < bytes) {
        chunk.clear();
        for (int i = 0; i < 4096; ++i, ++vertex) {
            chunk += "v " + QByteArray::number(coord(rng), 'f', 6) + ' ' + QByteArray::number(coord(rng), 'f', 6) + ' ' +
                     QByteArray::number(coord(rng), 'f', 6) + '\n';
            if (vertex > 3)
                chunk += "f " + QByteArray::number(vertex - 2) + ' ' + QByteArray::number(vertex - 1) + ' ' +
                         QByteArray::number(vertex) + '\n';
        }
        out.write(chunk);
        written += chunk.size();
    }
}

// Textures compress as poorly as JPEG data does.
void WriteTexture(const QString& path, qint64 bytes)
{
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    std::mt19937 rng(11);
    QByteArray chunk(1 << 20, '\0');
    for (qint64 written = 0; written < bytes; written += chunk.size()) {
        for (int i = 0; i < chunk.size(); i += 4) {
            const quint32 r = rng();
            memcpy(chunk.data() + i, &r, 4);
        }
        out.write(chunk);
    }
}

Inputs& Prepared()
{
    static Inputs inputs;
    static bool once = false;
    if (once)
        return inputs;
    once = true;
    const qint64 total = TargetBytes();
    const QString src = inputs.work.path() + QStringLiteral("/src");
    QDir().mkpath(src);
    // The inputs are written side by side, then the gzip file is made: none of it is timed. The
    // archive to unpack is our pack's (Archive()).
    inputs.files << src + QStringLiteral("/result.obj");
    std::vector<std::thread> writers;
    writers.emplace_back(WriteObj, inputs.files.last(), total * 7 / 10);
    for (int i = 0; i < 3; ++i) {
        inputs.files << src + QStringLiteral("/texture_%1.jpg").arg(i);
        writers.emplace_back(WriteTexture, inputs.files.last(), total / 10);
    }
    for (std::thread& writer : writers)
        writer.join();
    inputs.zip = inputs.work.path() + QStringLiteral("/result.zip");
    inputs.gz = inputs.work.path() + QStringLiteral("/result.obj.gz");
    gzFile gz = gzopen(QFile::encodeName(inputs.gz).constData(), "wb6");
    QFile obj(inputs.files.first());
    obj.open(QIODevice::ReadOnly);
    while (!obj.atEnd()) {
        const QByteArray block = obj.read(1 << 20);
        gzwrite(gz, block.constData(), unsigned(block.size()));
    }
    gzclose(gz);
    return inputs;
}

// The archive that the unpacking runs read: the one BM_CompressFiles kept (it runs first), or,
// when it did not run, made here the same way.
const QString& Archive()
{
    Inputs& inputs = Prepared();
    if (!QFile::exists(inputs.zip))
        inputs.ok = Compress::CompressFiles(inputs.zip, inputs.files);
    return inputs.zip;
}

void ReportMemory(benchmark::State& state)
{
    struct rusage self, children;
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["peak_self_MB"] = double(self.ru_maxrss) / 1024.0;
    state.counters["peak_children_MB"] = double(children.ru_maxrss) / 1024.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * TargetBytes());
}

void RunTool(benchmark::State& state, const QString& tool, const QStringList& arguments, const QString& output = QString())
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        state.SkipWithError("tool not installed");
        return;
    }
    QProcess process;
    if (!output.isEmpty())
        process.setStandardOutputFile(output);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        state.SkipWithError("tool failed");
}

void BM_UnzipFile(benchmark::State& state)
{
    Inputs& in = Prepared();
    const QString zip = Archive();
    for (auto _ : state) {
        QTemporaryDir out(in.work.path() + QStringLiteral("/out-XXXXXX"));
        if (!Compress::UnzipFile(zip, out.path()))
            state.SkipWithError("unzip failed");
    }
    ReportMemory(state);
}

void BM_UnzipProgram(benchmark::State& state)
{
    Inputs& in = Prepared();
    const QString zip = Archive();
    for (auto _ : state) {
        QTemporaryDir out(in.work.path() + QStringLiteral("/out-XXXXXX"));
        RunTool(state, QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), out.path()});
    }
    ReportMemory(state);
}

void BM_BsdtarExtract(benchmark::State& state)
{
    Inputs& in = Prepared();
    const QString zip = Archive();
    for (auto _ : state) {
        QTemporaryDir out(in.work.path() + QStringLiteral("/out-XXXXXX"));
        RunTool(state, QStringLiteral("bsdtar"), {QStringLiteral("-xf"), zip, QStringLiteral("-C"), out.path()});
    }
    ReportMemory(state);
}

void BM_CompressFiles(benchmark::State& state)
{
    Inputs& in = Prepared();
    const QString target = in.work.path() + QStringLiteral("/ours.zip");
    for (auto _ : state) {
        if (!Compress::CompressFiles(target, in.files))
            state.SkipWithError("pack failed");
        state.PauseTiming();
        if (QFile::exists(in.zip) || !QFile::rename(target, in.zip))
            QFile::remove(target);
        state.ResumeTiming();
    }
    ReportMemory(state);
}

void BM_ZipProgram(benchmark::State& state)
{
    Inputs& in = Prepared();
    const QString target = in.work.path() + QStringLiteral("/theirs.zip");
    for (auto _ : state) {
        RunTool(state, QStringLiteral("zip"), QStringList({QStringLiteral("-q"), QStringLiteral("-6"), QStringLiteral("-j"), target}) + in.files);
        QFile::remove(target);
    }
    ReportMemory(state);
}

void BM_DecompressFile(benchmark::State& state)
{
    Inputs& in = Prepared();
    const QString target = in.work.path() + QStringLiteral("/ours.obj");
    for (auto _ : state) {
        if (!Compress::DecompressFile(in.gz, target))
            state.SkipWithError("inflate failed");
        QFile::remove(target);
    }
    ReportMemory(state);
}

void BM_GzipProgram(benchmark::State& state)
{
    Inputs& in = Prepared();
    const QString target = in.work.path() + QStringLiteral("/theirs.obj");
    for (auto _ : state) {
        RunTool(state, QStringLiteral("gzip"), {QStringLiteral("-dc"), in.gz}, target);
        QFile::remove(target);
    }
    ReportMemory(state);
}

} // namespace

// A pack takes seconds on each side: one of each is enough. Ours comes first and leaves the
// archive that the unpacking runs read.
BENCHMARK(BM_CompressFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ZipProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_UnzipFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnzipProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BsdtarExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DecompressFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GzipProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
