#pragma once
// The whole lines of a program's output read in chunks as it runs. Used by the application for
// the engine programs' output and by the engine programs for the structure-from-motion program's.

#include <QByteArray>

namespace LocalEngines {

class OutputLines
{
public:
    // Each line the chunk ends goes to onLine, without its line break; the rest waits for the
    // next chunk. A line longer than 64 KiB is dropped: no line that long is read.
    template <typename OnLine> void Take(const QByteArray& chunk, OnLine&& onLine)
    {
        mPending += chunk;
        for (int end = mPending.indexOf('\n'); end >= 0; end = mPending.indexOf('\n')) {
            onLine(mPending.left(end));
            mPending.remove(0, end + 1);
        }
        if (mPending.size() > (1 << 16))
            mPending.clear();
    }

private:
    QByteArray mPending;
};

} // namespace LocalEngines
