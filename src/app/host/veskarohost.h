// Start-up, event loop and shut-down of the application program.
#pragma once

class QApplication;

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

struct HostOptions;

// Runs the application; the result is the process's exit code.
int RunHost(int& argc, char** argv);

// Start-up, event loop and shut-down on an application object that exists already.
int RunApplication(QApplication& app, const HostOptions& options);

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
