#pragma once

#include "tests/app/libappcore/EventWait.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <functional>

namespace uiframe_test {

// Processes events until the condition holds or the time runs out.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 3000)
{
    return EventWait::Until(condition, timeoutMs);
}

inline QImage Grab(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace uiframe_test
