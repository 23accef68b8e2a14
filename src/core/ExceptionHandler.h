// Remembers the crash-dump folder; no handler is installed.
#pragma once

#include "core/IService.h"

#include <string>

namespace Zenthor {
namespace Core {

class ExceptionHandler : public IService {
public:
    ExceptionHandler();
    ~ExceptionHandler() override;
    int Initialize() override;
    void Terminate() override;
    virtual const wchar_t* CrashDumpOutputDirectory() const;
    virtual int SetCrashDumpOutputDirectory(const wchar_t* directory);

private:
    std::wstring* mDirectory;
};

} // namespace Core
} // namespace Zenthor
