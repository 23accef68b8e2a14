// Parse and write a photo-scene document of about 50 MB with 10,000 shots; the parse time is
// set against `xmllint --stream` on the same file and reported as the counter "ratio" (the
// best processor time of each side).

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlParser.h"
#include "photoscene/CxmlFormatter.h"

namespace {

constexpr int kShots = 10000;
constexpr int kMarkersPerShot = 60;

std::unique_ptr<CtkmlDocument> BuildDocument() {
  auto document = std::make_unique<CtkmlDocument>();
  CtkmlProject* project = document->CreateProject();
  project->SetProjectId(L"3f1c2d9e-0b7a-4c55-9a1e-5d2f8b6c7a10");
  CtkmlCameraInfo* info = project->CreateCameraInfo();
  info->SetId(1);
  info->SetScanWidth(6000);
  info->SetScanHeight(4000);
  for (int s = 0; s < kShots; ++s) {
    const double t = s * 0.001;
    CtkmlShot* shot = project->CreateShot();
    shot->SetId(static_cast<std::uint32_t>(s + 1));
    shot->SetName(L"IMG_" + std::to_wstring(10000 + s) + L".JPG");
    shot->SetCameraInfoId(1);
    shot->SetWidth(6000);
    shot->SetHeight(4000);
    CtkmlCameraFrame* frame = shot->CreateCameraFrame();
    frame->SetCalibrationFlag(true);
    frame->SetViewField(54.432187654 + t);
    frame->SetDistortion(-0.0123456789);
    frame->SetPrincipalPointX(0.50123);
    CtkmlTranslation* translation = frame->CreateTranslation();
    translation->SetX(12.3456789012 + t);
    translation->SetY(-4.56789012345);
    translation->SetZ(1.61803398875);
    CtkmlRotation* rotation = frame->CreateRotation();
    rotation->SetX(91.2345678);
    rotation->SetY(-0.123456789 - t);
    rotation->SetZ(179.87654321);
    CtkmlImagePlane* plane = shot->CreateImagePlane();
    plane->SetImagePath(L"/Users/someone/Projects/scan/photos/IMG_" + std::to_wstring(10000 + s) + L".JPG");
    plane->SetImageHash(L"9b1e4f0c7d2a8e3b5f6a1c0d9e8f7a6b");
    plane->SetDepth(3.75 + t);
    CtkmlImageFrame* imageFrame = plane->CreateImageFrame();
    for (int m = 0; m < kMarkersPerShot; ++m) {
      CtkmlMarker* marker = imageFrame->CreateMarker();
      marker->SetLocatorId(static_cast<std::uint32_t>((s * 7 + m) % 5000 + 1));
      marker->SetX(1234.567891 + m);
      marker->SetY(2345.678912 - m);
      marker->SetResidualError(0.4567);
      marker->SetCorrelationScore(0.987654);
    }
    shot->CreateMaskPlane()->SetImageUrl(L"mask-" + std::to_wstring(s));
  }
  for (int l = 0; l < 5000; ++l) {
    CtkmlLocator* locator = project->CreateLocator();
    locator->SetId(static_cast<std::uint32_t>(l + 1));
    for (int k = 0; k < 6; ++k) locator->AddShotsId(static_cast<std::uint32_t>((l + k * 3) % kShots + 1));
    CtkmlPosition* position = locator->CreatePosition();
    position->SetX(l * 0.01);
    position->SetY(-l * 0.02);
    position->SetZ(0.333333333333);
  }
  return document;
}

const std::string& DocumentPath() {
  static const std::string path = [] {
    // PHOTOSCENE_BENCH_FILE names a file to write the document to and keep.
    if (const char* keep = std::getenv("PHOTOSCENE_BENCH_FILE")) {
      auto document = BuildDocument();
      std::ofstream out(keep, std::ios::binary);
      CxmlFormatter formatter(out, false);
      formatter.WriteDocument(*document);
      return std::string(keep);
    }
    const char* dir = std::getenv("TMPDIR");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/bench_photoscene_" + std::to_string(::getpid()) + ".xml";
    auto document = BuildDocument();
    std::ofstream out(p, std::ios::binary);
    CxmlFormatter formatter(out, false);
    formatter.WriteDocument(*document);
    return p;
  }();
  return path;
}

struct Cleanup {
  ~Cleanup() {
    if (!std::getenv("PHOTOSCENE_BENCH_FILE")) std::remove(DocumentPath().c_str());
  }
};

// The ratio compares processor time (user and system), which a busy machine distorts less
// than wall time; each side is the best of several runs.
double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Runs xmllint on the document; false when it cannot be started or fails.
bool RunXmllint() {
  const std::string path = DocumentPath();
  char* const argv[] = {const_cast<char*>("xmllint"), const_cast<char*>("--stream"), const_cast<char*>("--noout"),
                        const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double CpuSecondsOfXmllint() {
  static const double seconds = [] {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
      const double before = ChildrenCpuSeconds();
      const bool ok = RunXmllint();
      const double s = ChildrenCpuSeconds() - before;
      if (!ok) return -1.0;
      if (s < best) best = s;
    }
    return best;
  }();
  return seconds;
}

void BM_WriteDocument(benchmark::State& state) {
  auto document = BuildDocument();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ofstream out(DocumentPath() + ".out", std::ios::binary);
    CxmlFormatter formatter(out, false);
    formatter.WriteDocument(*document);
    out.flush();
    bytes = static_cast<std::size_t>(out.tellp());
  }
  std::remove((DocumentPath() + ".out").c_str());
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WriteDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParseDocument(benchmark::State& state) {
  static Cleanup cleanup;
  const std::wstring path(DocumentPath().begin(), DocumentPath().end());
  std::ifstream probe(DocumentPath(), std::ios::binary | std::ios::ate);
  const auto bytes = static_cast<int64_t>(probe.tellg());
  double best = 1e9;
  for (auto _ : state) {
    // The parse is timed; tearing the document down afterwards is not.
    auto document = std::make_unique<CtkmlDocument>();
    const double start = ProcessCpuSeconds();
    CtkmlParser parser;
    const bool ok = parser.Parse(path, *document);
    const double s = ProcessCpuSeconds() - start;
    if (s < best) best = s;
    state.PauseTiming();
    const bool complete = ok && document->GetProject() && document->GetProject()->GetShotCount() == kShots;
    document.reset();
    state.ResumeTiming();
    if (!complete) state.SkipWithError("parse failed");
  }
  state.SetBytesProcessed(bytes * state.iterations());
  state.counters["shots"] = kShots;
  const double xmllint = CpuSecondsOfXmllint();
  state.counters["parse_cpu_s"] = best;
  if (xmllint > 0) {
    // Best processor time of each side, for the table.
    state.counters["xmllint_cpu_s"] = xmllint;
    state.counters["ours_s"] = best;
    state.counters["peer_s"] = xmllint;
    state.counters["ratio"] = best / xmllint;
  } else {
    state.SetLabel("xmllint could not run");
  }
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
