#include "graphics/tools/ZvmTool_Imp.h"

#include "core/Kernel.h"
#include "graphics/system/TGSController.h"

#include <QString>

namespace Zenthor {
namespace Graphics {
namespace ToolDetail {

void LogRunException(const char* what)
{
    const std::wstring text = QString::fromUtf8(what ? what : "").toStdWString();
    Core::ILogger* logger = Core::Kernel::Instance()->Logger();
    if (logger)
        logger->Log(Core::ZvmLogError, "src/graphics/tools/zvmtool_imp", 151, nullptr, L"%ls", text.c_str());
}

void RunOnScheduler(const std::function<void()>& body, const std::function<void(const ZvmTaskState&)>& report)
{
    ZvmTaskScheduler* scheduler = GetTaskScheduler();
    if (!scheduler) {
        ZvmTaskState failed;
        failed.state = Core::TaskFailed;
        report(failed);
        return;
    }
    scheduler->CreateSimpleTaskAndRun(body, report);
}

} // namespace ToolDetail
} // namespace Graphics
} // namespace Zenthor
