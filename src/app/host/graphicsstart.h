#pragma once

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

// Initialize() of the process-wide graphics controller; 0 on success. Kept apart because
// the graphics headers do not mix with Qt's keywords.
long InitializeGraphicsSystem();

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
