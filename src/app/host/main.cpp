#include "veskarohost.h"
#ifdef MW_TEST_AIDS
#include "widgetprobe.h"
#endif

int main(int argc, char** argv)
{
#ifdef MW_TEST_AIDS
    Quarvel::Halvestra::Tarnquist::Application::Host::InstallWidgetProbe();
#endif
    return Quarvel::Halvestra::Tarnquist::Application::Host::RunHost(argc, argv);
}
