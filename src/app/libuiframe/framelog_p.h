#pragma once
// Debug messages of the frame's widgets: off unless QT_LOGGING_RULES turns
// "veskaro.frame.debug" on.

#include <QLoggingCategory>

namespace Quarvel {
namespace Halvestra {
namespace UI {
Q_DECLARE_LOGGING_CATEGORY(frameDebug)
} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
