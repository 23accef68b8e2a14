// Waits of the cloud jobs. Production values are the defaults; tests shorten them.
#pragma once

#include <atomic>

namespace Quarvel::Halvestra::Tarnquist::Application {

struct CloudJobTimings {
    static constexpr int kTransferRetryMs = 15000;
    static constexpr int kPausedRetryMs = 1000;
    static constexpr int kSimulatedStepMinMs = 100;

    static std::atomic<int> transferRetryMs;
    static std::atomic<int> pausedRetryMs;
    static std::atomic<int> simulatedStepMinMs;

    // The mesh jobs: creation attempts apart, the least progress poll, the photo mesh poll,
    // the scan mesh poll and the simulated run's opening wait.
    static constexpr int kCreationRetryMs = 15000;
    static constexpr int kProgressPollMinMs = 10000;
    static constexpr int kProgressPollFactor = 15;
    static constexpr int kMeshPollMs = 10000;
    static constexpr int kScanMeshPollMs = 30000;
    static constexpr int kSimulatedMeshStartMs = 2000;

    static std::atomic<int> creationRetryMs;
    static std::atomic<int> progressPollMinMs;
    static std::atomic<int> meshPollMs;
    static std::atomic<int> scanMeshPollMs;
    static std::atomic<int> simulatedMeshStartMs;

    // Test-only: shorter waits; Restore() puts the production values back.
    static void ShortenForTests(int transferRetry, int pausedRetry, int simulatedStepMin);
    static void ShortenMeshJobsForTests(int creationRetry, int progressPollMin, int meshPoll, int scanMeshPoll, int simulatedStart);
    static void Restore();

    // The next progress poll after a request of lastRequestMs: the factor times it, at least the minimum.
    static int ProgressPollDelayMs(int lastRequestMs);

    // The simulated transfers' step: configured / 100, at least the minimum step.
    static int SimulatedStepDelayMs(int configuredMs);
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
