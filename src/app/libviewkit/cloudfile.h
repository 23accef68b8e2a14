#pragma once
// A reference to a local or cloud file or folder. A local photo not yet uploaded is named by
// its full local path and has no id.

#include "viewkitdefs.h"

#include <QMetaType>
#include <QString>
#include <QUrl>

VIEWKIT_NAMESPACE_BEGIN

struct SCloudFile
{
    QString name;
    QString id;
    QUrl url;

    SCloudFile() = default;
    SCloudFile(const QString& fileName, const QString& fileId) : name(fileName), id(fileId) {}
    SCloudFile(const QString& fileName, const QString& fileId, const QUrl& fileUrl)
        : name(fileName), id(fileId), url(fileUrl)
    {
    }

    // Maps keyed by a file are ordered and searched by name alone.
    bool operator<(const SCloudFile& other) const { return name < other.name; }
    bool operator==(const SCloudFile& other) const { return name == other.name && id == other.id; }
    bool operator!=(const SCloudFile& other) const { return !(*this == other); }

    // Registers the type for queued signals under the name "CloudFile".
    static int RegisterMetaType();
};

VIEWKIT_NAMESPACE_END

Q_DECLARE_METATYPE(Quarvel::Halvestra::Tarnquist::Application::ViewKit::SCloudFile)

inline int Quarvel::Halvestra::Tarnquist::Application::ViewKit::SCloudFile::RegisterMetaType()
{
    return qRegisterMetaType<SCloudFile>("CloudFile");
}
