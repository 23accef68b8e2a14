// A testing aid that keeps a save running until a test lets it end.
#pragma once

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

// Built only with MW_TEST_AIDS. Off unless VESKARO_HOLD_SAVE names a FIFO. Then every finished
// write of the canvas's document is reported only once a line has been written to the FIFO:
// until then the save is still running, as a slow disk would keep it. The log says
// "Save held" when a report waits.
void InstallSaveHold();

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
