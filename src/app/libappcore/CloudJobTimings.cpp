#include "app/libappcore/CloudJobTimings.h"

#include <algorithm>

namespace Quarvel::Halvestra::Tarnquist::Application {

std::atomic<int> CloudJobTimings::transferRetryMs{CloudJobTimings::kTransferRetryMs};
std::atomic<int> CloudJobTimings::pausedRetryMs{CloudJobTimings::kPausedRetryMs};
std::atomic<int> CloudJobTimings::simulatedStepMinMs{CloudJobTimings::kSimulatedStepMinMs};

void CloudJobTimings::ShortenForTests(int transferRetry, int pausedRetry, int simulatedStepMin)
{
    transferRetryMs = transferRetry;
    pausedRetryMs = pausedRetry;
    simulatedStepMinMs = simulatedStepMin;
}

void CloudJobTimings::Restore() { ShortenForTests(kTransferRetryMs, kPausedRetryMs, kSimulatedStepMinMs); }

int CloudJobTimings::SimulatedStepDelayMs(int configuredMs) { return std::max(configuredMs / 100, simulatedStepMinMs.load()); }

} // namespace Quarvel::Halvestra::Tarnquist::Application
