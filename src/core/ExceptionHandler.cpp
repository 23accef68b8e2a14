#include "core/ExceptionHandler.h"

namespace Zenthor {
namespace Core {

ExceptionHandler::ExceptionHandler() : mDirectory(new std::wstring()) {}
ExceptionHandler::~ExceptionHandler() { delete mDirectory; }
int ExceptionHandler::Initialize() { return 0; }
void ExceptionHandler::Terminate() {}
const wchar_t* ExceptionHandler::CrashDumpOutputDirectory() const { return mDirectory->c_str(); }

int ExceptionHandler::SetCrashDumpOutputDirectory(const wchar_t* directory)
{
    *mDirectory = directory ? directory : L"";
    return 0;
}

} // namespace Core
} // namespace Zenthor
