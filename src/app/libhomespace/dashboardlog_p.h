#pragma once
// Debug messages of the dashboard: off unless QT_LOGGING_RULES turns
// "veskaro.dashboard.debug" on.

#include <QLoggingCategory>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {
Q_DECLARE_LOGGING_CATEGORY(dashboardDebug)
} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
