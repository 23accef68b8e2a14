#pragma once
// The one suffix test of the create workspace: the photo intake and the drop zone both ask it,
// so a photo taken by one is never refused by the other.

#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

// The path's suffix (after the last dot) equals one of `formats`, without regard to case.
inline bool HasSupportedSuffix(const QString& path, const QStringList& formats)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty())
        return false;
    for (const QString& format : formats) {
        if (QString::compare(suffix, format, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
