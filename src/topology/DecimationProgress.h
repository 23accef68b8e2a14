// How far a running decimation has come, for another thread to read.
#pragma once

#include <atomic>
#include <cstddef>

namespace Zenthor {
namespace Topology {

struct DecimationProgress {
    // Faces removed so far, counted by collapses (two faces each), of the faces to remove.
    std::atomic<std::size_t> removed{0};
    std::atomic<std::size_t> toRemove{0};
};

} // namespace Topology
} // namespace Zenthor
