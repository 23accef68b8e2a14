#pragma once
// Shorter waits of the cloud jobs for the tests, set through the timings' own values; Restore()
// puts the production values back.
#include "app/libappcore/CloudJobTimings.h"

namespace CloudTest {

using Quarvel::Halvestra::Tarnquist::Application::CloudJobTimings;

inline void ShortenTransfers(int transferRetry, int pausedRetry, int simulatedStepMin)
{
    CloudJobTimings::transferRetryMs = transferRetry;
    CloudJobTimings::pausedRetryMs = pausedRetry;
    CloudJobTimings::simulatedStepMinMs = simulatedStepMin;
}

inline void ShortenMeshJobs(int creationRetry, int progressPollMin, int meshPoll, int scanMeshPoll, int simulatedStart)
{
    CloudJobTimings::creationRetryMs = creationRetry;
    CloudJobTimings::progressPollMinMs = progressPollMin;
    CloudJobTimings::meshPollMs = meshPoll;
    CloudJobTimings::scanMeshPollMs = scanMeshPoll;
    CloudJobTimings::simulatedMeshStartMs = simulatedStart;
}

inline void RestoreTimings()
{
    ShortenTransfers(CloudJobTimings::kTransferRetryMs, CloudJobTimings::kPausedRetryMs,
                     CloudJobTimings::kSimulatedStepMinMs);
    ShortenMeshJobs(CloudJobTimings::kCreationRetryMs, CloudJobTimings::kProgressPollMinMs, CloudJobTimings::kMeshPollMs,
                    CloudJobTimings::kScanMeshPollMs, CloudJobTimings::kSimulatedMeshStartMs);
}

} // namespace CloudTest
