#pragma once
// Debug messages of the application core: off unless QT_LOGGING_RULES turns
// "veskaro.app.debug" on.

#include <QLoggingCategory>

namespace Quarvel::Halvestra::Tarnquist::Application {
Q_DECLARE_LOGGING_CATEGORY(appDebug)
} // namespace Quarvel::Halvestra::Tarnquist::Application
