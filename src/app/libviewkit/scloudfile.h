// References to cloud files and folders exchanged by the dashboard and the create workspace.
#pragma once

#include <QMetaType>
#include <utility>
#include <QString>
#include <QUrl>

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {

// A local photo not yet uploaded is named by its full local path and has no id.
struct SCloudFile {
    SCloudFile() = default;
    SCloudFile(QString fileName, QString fileId) : name(std::move(fileName)), id(std::move(fileId)) {}
    SCloudFile(QString fileName, QString fileId, QUrl fileUrl)
        : name(std::move(fileName)), id(std::move(fileId)), url(std::move(fileUrl))
    {
    }

    // Maps keyed by a file are ordered and searched by name alone.
    bool operator<(const SCloudFile& other) const { return name < other.name; }
    bool operator==(const SCloudFile& other) const { return name == other.name && id == other.id; }
    bool operator!=(const SCloudFile& other) const { return !(*this == other); }

    // Registers the type for queued signals under the name "CloudFile".
    static int RegisterMetaType();

    QString name;
    QString id;
    QUrl url;
};

struct SCloudFileInfo : SCloudFile {
    SCloudFileInfo() = default;
    SCloudFileInfo(const SCloudFile& file, bool value) : SCloudFile(file), flag(value) {}

    bool flag = false;
};

// Kind of data a new project starts from.
enum EDataSourceType : int { DataSourcePhotos = 0, DataSourceScans = 1 };

} // namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit

Q_DECLARE_METATYPE(Quarvel::Halvestra::Tarnquist::Application::ViewKit::SCloudFile)
Q_DECLARE_METATYPE(Quarvel::Halvestra::Tarnquist::Application::ViewKit::SCloudFileInfo)

inline int Quarvel::Halvestra::Tarnquist::Application::ViewKit::SCloudFile::RegisterMetaType()
{
    return qRegisterMetaType<SCloudFile>("CloudFile");
}
