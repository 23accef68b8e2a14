// Interface of the service managers that the application service brings up at start-up.
#pragma once

namespace Quarvel::Halvestra::Tarnquist::Application {

class IManagerBase
{
public:
    virtual ~IManagerBase() = default;
    virtual bool Initialize() = 0;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
