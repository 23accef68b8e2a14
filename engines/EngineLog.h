#pragma once
// The log of an engine program: its messages, and how far its long steps have come, for the
// application that started it.

#include <QString>

#include <atomic>
#include <cstddef>
#include <mutex>

namespace LocalEngines {

// Messages to standard error and, when set, appended to the log file, as "<time> <level>
// <message>" lines, each whole whichever thread writes it.
class Log
{
public:
    static void SetFile(const QString& path);
    // The log file; empty when there is none.
    static QString File();
    static void Info(const QString& message);
    static void Warning(const QString& message);
    // The last error a program logs is the reason of its failure that the application shows.
    static void Error(const QString& message);
};

// How far a long step has come, in units of its work: once a program shows progress, lines
// "progress <step> <done>/<total>" in its log, the first at 0, then one each time another
// hundredth of the total is done, and one at the total. Its work may be counted on any thread;
// the counts shown rise.
class Progress
{
public:
    Progress(const QString& step, std::size_t total);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Advance(std::size_t units = 1);
    // Done up to `done` (nothing when that is not more than what is done), for a step that counts
    // its own work.
    void Reach(std::size_t done);
    // The whole step done.
    void Finish() { Reach(mTotal); }

    // Whether the program's steps show their progress in its log (not unless it says so).
    static void Show(bool shown);

private:
    // Counts `units` more, or up to `units` when not `more`.
    void Count(std::size_t units, bool more);

    const QString mStep;
    const std::size_t mTotal;
    std::atomic<std::size_t> mDone{0};
    std::mutex mLock;         // over showing a count
    std::size_t mShown = 0;   // the hundredths last shown, 101 for the whole
};

#ifdef MW_TEST_AIDS
// Testing aid: once the program's steps have done `units` units of work in all, `stop` is called
// (on the thread that did the last): a limit of work that does not follow the machine's speed.
void StopAfterWorkForTesting(std::size_t units, void (*stop)());
#endif

} // namespace LocalEngines
