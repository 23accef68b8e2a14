// How far a running decimation has come, for another thread to read.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

namespace Zenthor {
namespace Topology {

struct DecimationProgress {
    // Faces removed so far, counted by collapses (two faces each), of the faces to remove.
    std::atomic<std::size_t> removed{0};
    std::atomic<std::size_t> toRemove{0};
    // The share of its work the decimation has done, from 0 to 1 (-1 before it starts): the
    // faces its collapse tests have looked at of those it expects them to look at, stage by
    // stage. A vertex of very many neighbours costs far more tests per collapse than others,
    // so this moves where the count of removed faces nearly stands still.
    std::atomic<float> done{-1.0f};
    // Told of new shares (null for none): one call at a time, each share larger than the one
    // told before, from whichever thread decimates (a decimation in parts runs on many).
    void (*changed)(float done, void* data) = nullptr;
    void* changedData = nullptr;

    // Keeps the larger of the share so far and `fraction`.
    void advance(float fraction)
    {
        float before = done.load();
        while (fraction > before && !done.compare_exchange_weak(before, fraction)) {
        }
        if (!(fraction > before) || !changed)
            return;
        // Another thread may have stored a larger share meanwhile; that one is told, not this.
        std::lock_guard<std::mutex> guard(mTelling);
        if (done.load() == fraction)
            changed(fraction, changedData);
    }

private:
    std::mutex mTelling;
};

} // namespace Topology
} // namespace Zenthor
