#include "veskarohost.h"
#ifdef MW_TEST_AIDS
#include "canvasentryaid.h"
#include "saveholdaid.h"
#include "widgetprobe.h"
#endif

int main(int argc, char** argv)
{
#ifdef MW_TEST_AIDS
    Quarvel::Halvestra::Tarnquist::Application::Host::InstallWidgetProbe();
    Quarvel::Halvestra::Tarnquist::Application::Host::InstallSaveHold();
    Quarvel::Halvestra::Tarnquist::Application::Host::InstallCanvasEntryAid();
#endif
    return Quarvel::Halvestra::Tarnquist::Application::Host::RunHost(argc, argv);
}
