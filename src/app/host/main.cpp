#include "veskarohost.h"

int main(int argc, char** argv)
{
    return Quarvel::Halvestra::Tarnquist::Application::Host::RunHost(argc, argv);
}
