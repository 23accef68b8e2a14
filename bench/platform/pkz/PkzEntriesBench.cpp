// Reading every entry of a package of 5,000 small entries through the package layer, beside
// libzip reading the same entries through one open archive. Run by hand: build/bench/pkz_entries_bench.
#include "platform/pkz/Zip.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace quarvel::platform;
namespace zipsvc = package::services::provider::zip;
using core::io::IDataReadStream;

namespace {

const int kEntries = 5000;

std::string EntryBytes(int i)
{
    std::string bytes = "entry " + std::to_string(i) + ":";
    bytes.append(std::size_t(64 + i % 192), char('a' + i % 26));
    return bytes;
}

struct Fixture {
    QTemporaryDir dir{QDir(QStringLiteral(MW_BINARY_DIR)).filePath(QStringLiteral("bench-pkz-XXXXXX"))};
    QString path = dir.filePath(QStringLiteral("many.zvm"));
    Fixture()
    {
        auto package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
        auto folder = package->createFolder(L"data");
        for (int i = 0; i < kEntries; ++i) {
            const std::wstring name = L"e" + std::to_wstring(i);
            auto writer = folder->createResource(name, name + L".bin", L"application/octet-stream", L"", 0)->openWriteStream();
            const std::string bytes = EntryBytes(i);
            writer->open();
            writer->write(bytes.data(), bytes.size());
            writer->close();
        }
        if (!zipsvc::Broker()->saver()->save(package, zipsvc::CreatePackageLocator(path.toStdWString())))
            std::fprintf(stderr, "pkz_entries_bench: the package could not be written\n");
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// Bytes of every entry through the package layer; 0 when something cannot be read.
std::uint64_t LayerReadsEveryEntry(const QString& path)
{
    auto package = zipsvc::Broker()->opener()->open(zipsvc::CreatePackageLocator(path.toStdWString()),
                                                   zipsvc::OpenRequest(0));
    core::memory::SharedPtr<data::type::asset::v1::IAsset> folder;
    if (!package || !package->findFolder(L"data", folder))
        return 0;
    std::uint64_t bytes = 0;
    std::vector<char> buffer(4096);
    for (auto it = folder->resources(); it->valid(); it->next()) {
        auto stream = it->current()->openReadStream();
        if (!stream->open())
            return 0;
        bytes += stream->read(buffer.data(), buffer.size());
        if (!stream->close())
            return 0;
    }
    return bytes;
}

// The same entries, and the package's own parts, through one archive opened once with libzip.
std::uint64_t LibzipReadsEveryEntry(const QString& path)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return 0;
    std::uint64_t bytes = 0;
    std::vector<char> buffer(4096);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) {
            bytes = 0;
            break;
        }
        // Read to its end, as ours is: libzip checks an entry's CRC only once a read finds the end.
        zip_int64_t got = 0, whole = 0;
        while ((got = zip_fread(file, buffer.data(), buffer.size())) > 0) whole += got;
        const char* name = zip_get_name(archive, zip_uint64_t(i), 0);
        zip_fclose(file);
        if (got < 0) {
            bytes = 0;
            break;
        }
        if (name && std::strncmp(name, "data/", 5) == 0) // the package's own parts are read too
            bytes += std::uint64_t(whole);
    }
    zip_discard(archive);
    return bytes;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Times ours; the peer's time and the ratio are the counters.
void BM_ReadEveryEntry(benchmark::State& state)
{
    Fixture& fixture = Shared();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const std::uint64_t ours = LayerReadsEveryEntry(fixture.path);
        const double oursSeconds = Seconds(start);
        start = std::chrono::steady_clock::now();
        const std::uint64_t peer = LibzipReadsEveryEntry(fixture.path);
        const double peerSeconds = Seconds(start);
        if (ours == 0 || ours != peer) {
            state.SkipWithError("the entries were not read alike");
            return;
        }
        state.SetIterationTime(oursSeconds);
        state.counters["libzip_ms"] = peerSeconds * 1000;
        state.counters["ratio"] = oursSeconds / peerSeconds;
    }
}
BENCHMARK(BM_ReadEveryEntry)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
