#pragma once
// How far a mesh reader has got, told to whoever started the read.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace Zenthor {
namespace Topology {

// A read announces all its work first (expect, in bytes of each pass over the file) and counts
// it as it goes (advance, from any thread). The report sees sums that only rise, done never
// past the total.
class ReadProgress {
public:
    using Report = std::function<void(std::uint64_t done, std::uint64_t total)>;
    explicit ReadProgress(Report report) : m_report(std::move(report)) {}

    void expect(std::uint64_t units)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_total += units;
        if (m_report)
            m_report(m_done, m_total);
    }
    void advance(std::uint64_t units)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_done = std::min(m_total, m_done + units);
        if (m_report)
            m_report(m_done, m_total);
    }
    // Whatever the read did not count: it ended.
    void finish()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_done == m_total)
            return;
        m_done = m_total;
        if (m_report)
            m_report(m_done, m_total);
    }

private:
    std::mutex m_lock;
    std::uint64_t m_done = 0;
    std::uint64_t m_total = 0;
    Report m_report;
};

inline void Expect(ReadProgress* progress, std::uint64_t units)
{
    if (progress)
        progress->expect(units);
}

inline void Advance(ReadProgress* progress, std::uint64_t units)
{
    if (progress)
        progress->advance(units);
}

} // namespace Topology
} // namespace Zenthor
