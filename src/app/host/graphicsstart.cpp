#include "graphics/system/TGSController.h"

#include "graphicsstart.h"

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

long InitializeGraphicsSystem() { return GetTGSCtrl(nullptr)->Initialize(); }

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
