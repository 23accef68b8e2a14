// What the project choosers need of the dashboard plug-in beyond the workspace interface: the
// picture formats whose thumbnails stand for a cloud folder.
#pragma once

#include <QStringList>

#include <functional>

namespace Quarvel::Halvestra::Tarnquist::Application {
class IWorkspacePlugin;
}

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard::DashboardWorkspaceLink {

// Answers the formats of a dashboard plug-in object; the plug-in installs it. Without one, a
// plug-in that offers "GetSupportedFileFormats" as an invokable method is asked directly.
using FormatsProvider = std::function<QStringList(IWorkspacePlugin* workspace)>;
void SetSupportedFormatsProvider(FormatsProvider provider);

// Empty for a null workspace or one that cannot tell.
QStringList SupportedFileFormats(IWorkspacePlugin* workspace);

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard::DashboardWorkspaceLink
