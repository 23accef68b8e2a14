#pragma once
// Debug messages of the create workspace: off unless QT_LOGGING_RULES turns
// "veskaro.create.debug" on.

#include <QLoggingCategory>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {
Q_DECLARE_LOGGING_CATEGORY(createDebug)
} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
