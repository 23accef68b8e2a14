// References to cloud files and folders exchanged by the dashboard and the create workspace.
#pragma once

#include <QMetaType>
#include <utility>
#include <QString>
#include <QUrl>

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {

struct SCloudFile {
    SCloudFile() = default;
    SCloudFile(QString fileName, QString fileId) : name(std::move(fileName)), id(std::move(fileId)) {}

    bool operator<(const SCloudFile& other) const { return name < other.name; }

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
