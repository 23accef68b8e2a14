// Opens named pipes for writing after a while, so that a test whose code under test wrongly
// waits in an open for a writer ends, and tells whether that happened.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

class PipeWatch {
public:
    explicit PipeWatch(std::vector<std::string> pipes) : mPipes(std::move(pipes)), mThread([this] { watch(); }) {}
    ~PipeWatch() { Stop(); }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    // Ends the watch; true when an open of a pipe was still waiting for a writer.
    bool Stop()
    {
        mDone = true;
        if (mThread.joinable())
            mThread.join();
        return mWaited;
    }

private:
    void watch()
    {
        // Only an open that waits still needs a writer after ten seconds.
        for (int tick = 0; !mDone; ++tick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (tick < 200)
                continue;
            for (const std::string& path : mPipes) {
                const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) {
                    mWaited = true;
                    ::close(writer);
                }
            }
        }
    }

    std::vector<std::string> mPipes;
    std::atomic<bool> mDone{false};
    std::atomic<bool> mWaited{false};
    std::thread mThread;
};
