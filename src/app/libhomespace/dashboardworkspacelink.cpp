#include "dashboardworkspacelink.h"

#include "app/libappcore/IWorkspacePlugin.h"

#include <QMetaObject>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard::DashboardWorkspaceLink {

namespace {

FormatsProvider& Provider()
{
    static FormatsProvider provider;
    return provider;
}

} // namespace

void SetSupportedFormatsProvider(FormatsProvider provider) { Provider() = std::move(provider); }

QStringList SupportedFileFormats(IWorkspacePlugin* workspace)
{
    if (!workspace) return {};
    if (Provider()) return Provider()(workspace);
    if (workspace->metaObject()->indexOfMethod("GetSupportedFileFormats()") < 0) return {};
    QStringList formats;
    if (!QMetaObject::invokeMethod(workspace, "GetSupportedFileFormats", Qt::DirectConnection, Q_RETURN_ARG(QStringList, formats)))
        return {};
    return formats;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard::DashboardWorkspaceLink
