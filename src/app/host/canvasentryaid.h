// A testing aid that has the canvas take a pointer's entry and leave late, after a menu opened.
#pragma once

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

// Built only with MW_TEST_AIDS. Off unless VESKARO_LATE_CANVAS_ENTRY is set. Then the first
// pop-up menu shown once a canvas is shown has that canvas handle an entry of the pointer and
// its leave right after, as crossing events handled late on a busy machine reach it. The log
// then says "Canvas entry replayed, the keyboard held" where the program still holds the
// keyboard grabbed once the X server has seen what the canvas did, else "..., the keyboard free".
void InstallCanvasEntryAid();

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
