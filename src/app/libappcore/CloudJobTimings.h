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

    // Test-only: shorter waits; Restore() puts the production values back.
    static void ShortenForTests(int transferRetry, int pausedRetry, int simulatedStepMin);
    static void Restore();

    // The simulated transfers' step: configured / 100, at least the minimum step.
    static int SimulatedStepDelayMs(int configuredMs);
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
