#include "app/libbasicutil/Timer.h"

#include "TestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <ctime>

using namespace Quarvel::Halvestra::Tarnquist::Application::Utilities;

namespace {

class Emitter : public QObject {
    Q_OBJECT
public:
    void Fire() { emit first(); }
    void FireSecond() { emit second(); }
signals:
    void first();
    void second();
};

class TimerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication<QApplication>(); }
    // Milliseconds a wait took.
    template <typename F>
    qint64 Timed(F&& wait)
    {
        QElapsedTimer clock;
        clock.start();
        wait();
        return clock.elapsed();
    }
};

} // namespace

TEST_F(TimerTest, AListedSignalEndsTheWait)
{
    Emitter emitter;
    Timer timer;
    timer.SetTimeout(10000);
    timer.AddSignalList(&emitter, SIGNAL(first()));
    QTimer::singleShot(30, &emitter, &Emitter::Fire);
    EXPECT_LT(Timed([&] { timer.Pause(); }), 5000);
}

TEST_F(TimerTest, TimeOutEndsTheWait)
{
    Emitter emitter;
    Timer timer;
    timer.SetTimeout(80);
    timer.AddSignalList(&emitter, SIGNAL(first()));
    const qint64 took = Timed([&] { timer.Pause(); });
    EXPECT_GE(took, 70);
    EXPECT_LT(took, 5000);
}

TEST_F(TimerTest, SignalBeforeTheWaitEndsItAtOnce)
{
    Emitter emitter;
    Timer timer;
    timer.AddSignalList(&emitter, SIGNAL(first()));
    emitter.Fire();
    EXPECT_LT(Timed([&] { timer.Pause(); }), 1000);
}

TEST_F(TimerTest, SignalFromAnotherThreadIsDelivered)
{
    Emitter emitter;
    Timer timer;
    timer.SetTimeout(10000);
    timer.AddSignalList(&emitter, SIGNAL(first()));
    QThread* worker = QThread::create([&] { emitter.Fire(); });
    // Started from the first events the wait handles, so the signal comes while it waits.
    QTimer::singleShot(0, [worker] { worker->start(); });
    EXPECT_LT(Timed([&] { timer.Pause(); }), 5000);
    worker->wait();
    delete worker;
}

TEST_F(TimerTest, RunningTimerOfAnEarlierWaitEndsTheNextOne)
{
    Emitter emitter;
    Timer timer;
    timer.SetTimeout(50);
    timer.AddSignalList(&emitter, SIGNAL(first()));
    emitter.Fire();
    timer.Pause(); // ends through the signal; the timer keeps running
    timer.Reset();  // no time-out, no signals: only the old timer or quitting can end a wait
    EXPECT_LT(Timed([&] { timer.Pause(); }), 1000);
}

TEST_F(TimerTest, SecondSignalForASenderReplacesTheListedOneButKeepsItsConnection)
{
    Emitter emitter;
    Timer timer;
    timer.AddSignalList(&emitter, SIGNAL(first()));
    timer.AddSignalList(&emitter, SIGNAL(second()));
    timer.SetTimeout(10000);
    QTimer::singleShot(20, &emitter, &Emitter::Fire);
    EXPECT_LT(Timed([&] { timer.Pause(); }), 5000);

    // Replacing the list disconnects only what is listed: second() goes, first() stays connected.
    timer.SetSignalList({});
    timer.SetTimeout(150);
    emitter.FireSecond();
    EXPECT_GE(Timed([&] { timer.Pause(); }), 100);
    emitter.Fire();
    timer.SetTimeout(10000);
    EXPECT_LT(Timed([&] { timer.Pause(); }), 1000);
}

TEST_F(TimerTest, ResetForgetsTheSignals)
{
    Emitter emitter;
    Timer timer;
    timer.SetSignalList({{&emitter, SIGNAL(first())}});
    timer.Reset();
    emitter.Fire();
    timer.SetTimeout(120);
    EXPECT_GE(Timed([&] { timer.Pause(); }), 100);
}

TEST_F(TimerTest, QuittingEndsAWaitWithoutTimeOut)
{
    Timer timer;
    QTimer::singleShot(30, [] { QMetaObject::invokeMethod(qApp, "aboutToQuit"); });
    EXPECT_LT(Timed([&] { timer.Pause(); }), 5000);
}

TEST_F(TimerTest, UtcTimestampIgnoresTheTimeZone)
{
    const unsigned int before = unsigned(std::time(nullptr));
    const char* zone = std::getenv("TZ");
    const std::string saved = zone ? zone : "";
    setenv("TZ", "Pacific/Kiritimati", 1);
    tzset();
    const unsigned int stamp = Timer::GetUtcTimestamp();
    if (zone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, before + 5);
}

#include "TimerTest.moc"
