// Start-up, event loop and shut-down of the application program.
#pragma once

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

// Runs the application; the result is the process's exit code.
int RunHost(int& argc, char** argv);

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
