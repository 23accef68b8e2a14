#pragma once
// Debug messages of the toolkit's widgets: off unless QT_LOGGING_RULES turns
// "veskaro.toolkit.debug" on.

#include <QLoggingCategory>

namespace Quarvel { namespace Halvestra { namespace Tarnquist { namespace Application { namespace ViewKit {
Q_DECLARE_LOGGING_CATEGORY(toolkitDebug)
}}}}}
