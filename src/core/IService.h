#pragma once

namespace Zenthor {
namespace Core {

// A service that is started and stopped with the kernel. Initialize returns 0 on success.
class IService {
public:
    virtual ~IService() {}
    virtual int Initialize() = 0;
    virtual void Terminate() = 0;
};

} // namespace Core
} // namespace Zenthor
