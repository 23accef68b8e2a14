#include "veskarohost.h"
#include "widgetprobe.h"

int main(int argc, char** argv)
{
    Quarvel::Halvestra::Tarnquist::Application::Host::InstallWidgetProbe();
    return Quarvel::Halvestra::Tarnquist::Application::Host::RunHost(argc, argv);
}
