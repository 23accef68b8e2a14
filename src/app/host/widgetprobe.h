// A read-only view of the live widget tree for tests that drive the program through X input.
#pragma once

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

// A testing aid, built only with MW_TEST_AIDS. Off unless VESKARO_WIDGET_PROBE names a local
// socket path that does not exist yet. Then, once the application object exists, a local server
// on that path (only this user may connect) answers the line "widgets" with one line of JSON:
// every widget's object name, class, visibility, global geometry and text (none for a field
// that masks its input), with the items of menu bars, menus, tab bars and item views. It
// changes nothing; its socket is removed as the event loop ends.
void InstallWidgetProbe();

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
