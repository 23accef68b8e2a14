#include "app/libappcore/CloudJobTimings.h"

#include <algorithm>

namespace Quarvel::Halvestra::Tarnquist::Application {

std::atomic<int> CloudJobTimings::transferRetryMs{CloudJobTimings::kTransferRetryMs};
std::atomic<int> CloudJobTimings::pausedRetryMs{CloudJobTimings::kPausedRetryMs};
std::atomic<int> CloudJobTimings::simulatedStepMinMs{CloudJobTimings::kSimulatedStepMinMs};
std::atomic<int> CloudJobTimings::creationRetryMs{CloudJobTimings::kCreationRetryMs};
std::atomic<int> CloudJobTimings::progressPollMinMs{CloudJobTimings::kProgressPollMinMs};
std::atomic<int> CloudJobTimings::meshPollMs{CloudJobTimings::kMeshPollMs};
std::atomic<int> CloudJobTimings::scanMeshPollMs{CloudJobTimings::kScanMeshPollMs};
std::atomic<int> CloudJobTimings::simulatedMeshStartMs{CloudJobTimings::kSimulatedMeshStartMs};

int CloudJobTimings::ProgressPollDelayMs(int lastRequestMs)
{
    const long long scaled = (long long)kProgressPollFactor * std::max(0, lastRequestMs);
    return int(std::min<long long>(std::max<long long>(scaled, progressPollMinMs.load()), 24LL * 3600 * 1000));
}

int CloudJobTimings::SimulatedStepDelayMs(int configuredMs) { return std::max(configuredMs / 100, simulatedStepMinMs.load()); }

int CloudJobTimings::SimulatedSteps(int configuredMs)
{
    const int delay = std::max(1, SimulatedStepDelayMs(configuredMs));
    return std::clamp(std::max(0, configuredMs) / delay, 1, 100);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
