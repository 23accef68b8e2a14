// The retry loop: results, counts, pauses and stops from inside and from other threads.
#include "app/libappcore/AutoRetryTask.h"

#include "../AppCoreTestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <ctime>
#include <functional>

using namespace Quarvel::Halvestra::Tarnquist::Application;

namespace {

class Delegate : public IAutoRetryTaskDelegate
{
public:
    std::function<bool(int)> attempt;
    int calls = 0;
    bool OnExecute() override { return attempt(++calls); }
};

class AutoRetryTaskTest : public ::testing::Test
{
protected:
    void SetUp() override { AppCoreTest::EnsureGuiApplication(); }
};

} // namespace

TEST_F(AutoRetryTaskTest, ResultsCountsAndPauses)
{
    struct Case {
        const char* what;
        int succeedOn;
        unsigned int interval;
        int retries;
    };
    for (const Case& c : {Case{"first attempt", 1, 200, 0}, Case{"third attempt", 3, 60, 2}}) {
        SCOPED_TRACE(c.what);
        AutoRetryTask task;
        Delegate delegate;
        delegate.attempt = [&](int call) { return call >= c.succeedOn; };
        task.SetDelegate(&delegate);
        task.SetRetryInterval(c.interval);
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(task.Run());
        const qint64 elapsed = timer.elapsed();
        EXPECT_EQ(task.GetRetryCount(), c.retries);
        EXPECT_EQ(delegate.calls, c.succeedOn);
        EXPECT_GE(elapsed, qint64(c.retries) * c.interval - 5);
        EXPECT_LT(elapsed, qint64(c.retries) * c.interval + 1000);
    }
}

TEST_F(AutoRetryTaskTest, NoDelegateKeepsTheOldCount)
{
    AutoRetryTask task;
    Delegate delegate;
    delegate.attempt = [](int call) { return call == 2; };
    task.SetDelegate(&delegate);
    task.SetRetryInterval(1);
    ASSERT_TRUE(task.Run());
    task.SetDelegate(nullptr);
    EXPECT_FALSE(task.Run());
    EXPECT_EQ(task.GetRetryCount(), 1);
}

TEST_F(AutoRetryTaskTest, StopDuringAPauseEndsItAtOnceAndAPauseCostsNoCpu)
{
    AutoRetryTask task;
    Delegate delegate;
    delegate.attempt = [](int) { return false; };
    task.SetDelegate(&delegate);
    task.SetRetryInterval(15000);
    // Stopped from another thread, as a canceled job's watcher would.
    QThread stopper;
    stopper.start();
    QTimer trigger;
    trigger.moveToThread(&stopper);
    trigger.setSingleShot(true);
    QObject::connect(&trigger, &QTimer::timeout, &trigger, [&task] { task.Stopped(); }, Qt::DirectConnection);
    QMetaObject::invokeMethod(&trigger, [&trigger] { trigger.start(400); });
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpuBefore = std::clock();
    EXPECT_FALSE(task.Run());
    const double cpu = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_EQ(task.GetRetryCount(), 1);
    EXPECT_TRUE(task.IsStopped());
    EXPECT_LT(cpu, 0.2) << "a pause must block, not spin";
    stopper.quit();
    stopper.wait();

    // A second stop emits nothing.
    QSignalSpy spy(&task, &AutoRetryTask::Stop);
    task.Stopped();
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(AutoRetryTaskTest, StopWhileTheDelegateWorks)
{
    struct Case {
        bool attemptSucceeds;
        bool result;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        AutoRetryTask task;
        Delegate delegate;
        delegate.attempt = [&](int) {
            task.Stopped();
            return c.attemptSucceeds;
        };
        task.SetDelegate(&delegate);
        task.SetRetryInterval(10000);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(task.Run(), c.result);
        EXPECT_EQ(task.GetRetryCount(), 0);
        EXPECT_EQ(delegate.calls, 1);
        EXPECT_LT(timer.elapsed(), 2000);
    }
    // A stop while idle does not prevent the next run.
    AutoRetryTask task;
    Delegate delegate;
    delegate.attempt = [](int) { return true; };
    task.SetDelegate(&delegate);
    task.Stopped();
    EXPECT_TRUE(task.Run());
}
