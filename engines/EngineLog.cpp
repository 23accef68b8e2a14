#include "engines/EngineLog.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <iostream>

namespace LocalEngines {

namespace {

struct LogState
{
    std::mutex lock;
    QString path;
};

LogState& State()
{
    static LogState state;
    return state;
}

void Write(const char* level, const QString& message)
{
    const QString line = QStringLiteral("%1 %2 %3\n")
                             .arg(QDateTime::currentDateTime().toString(Qt::ISODate), QString::fromLatin1(level), message);
    LogState& state = State();
    const std::lock_guard<std::mutex> guard(state.lock);
    std::cerr << line.toStdString() << std::flush;
    if (state.path.isEmpty())
        return;
    QFile file(state.path);
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8());
}

std::atomic<bool>& Shown()
{
    static std::atomic<bool> shown{false};
    return shown;
}

#ifdef MW_TEST_AIDS
struct WorkLimit
{
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> units{0}; // 0: none
    void (*stop)() = nullptr;
};

WorkLimit& Limit()
{
    static WorkLimit limit;
    return limit;
}
#endif

void CountWork(std::size_t units)
{
#ifdef MW_TEST_AIDS
    WorkLimit& limit = Limit();
    const std::size_t most = limit.units.load();
    if (most > 0 && limit.done.fetch_add(units) + units >= most && limit.stop)
        limit.stop();
#else
    (void)units;
#endif
}

} // namespace

void Log::SetFile(const QString& path)
{
    const std::lock_guard<std::mutex> guard(State().lock);
    State().path = path;
}

QString Log::File()
{
    const std::lock_guard<std::mutex> guard(State().lock);
    return State().path;
}

void Log::Info(const QString& message)
{
    Write("INFO", message);
}

void Log::Warning(const QString& message)
{
    Write("WARNING", message);
}

void Log::Error(const QString& message)
{
    Write("ERROR", message);
}

Progress::Progress(const QString& step, std::size_t total) : mStep(step), mTotal(total)
{
    if (Shown())
        Log::Info(QStringLiteral("progress %1 0/%2").arg(mStep).arg(mTotal));
}

void Progress::Advance(std::size_t units)
{
    Count(units, true);
}

void Progress::Reach(std::size_t done)
{
    Count(done, false);
}

void Progress::Count(std::size_t units, bool more)
{
    // The count rises without a lock; only a new hundredth takes one, to show it.
    std::size_t before = mDone.load(), done = 0;
    do
        done = std::min(more ? before + units : units, mTotal);
    while (done > before && !mDone.compare_exchange_weak(before, done));
    if (done <= before)
        return;
    const std::size_t hundredths = done == mTotal ? 101 : done * 100 / mTotal;
    if (Shown() && hundredths > (before * 100 / mTotal)) {
        const std::lock_guard<std::mutex> guard(mLock);
        if (hundredths > mShown) {
            mShown = hundredths;
            Log::Info(QStringLiteral("progress %1 %2/%3").arg(mStep).arg(done).arg(mTotal));
        }
    }
    CountWork(done - before);
}

void Progress::Show(bool shown)
{
    Shown() = shown;
}

#ifdef MW_TEST_AIDS
void StopAfterWorkForTesting(std::size_t units, void (*stop)())
{
    Limit().stop = stop;
    Limit().units = units;
}
#endif

} // namespace LocalEngines
