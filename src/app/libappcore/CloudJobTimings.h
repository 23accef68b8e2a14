// Waits of the cloud jobs: the production values, read where each wait starts (tests set shorter ones).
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

    // The next progress poll after a request of lastRequestMs: the factor times it, at least the minimum.
    static int ProgressPollDelayMs(int lastRequestMs);

    // The simulated transfers' step: configured / 100, at least the minimum step.
    static int SimulatedStepDelayMs(int configuredMs);
    // How many steps a simulated transfer of the configured time takes: 100, or fewer when the
    // steps' least delay would stretch it past the configured time (at least one).
    static int SimulatedSteps(int configuredMs);
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
