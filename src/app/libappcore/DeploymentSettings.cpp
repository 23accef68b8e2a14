#include "app/libappcore/DeploymentSettings.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/ConfigManager.h"
#include "app/libappcore/IConfigManager.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace Quarvel::Halvestra::Tarnquist::Application {

bool DeploymentSettings::Load(const QString& path)
{
    mValues.clear();
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)
        || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024) return false;
    QSettings::SettingsMap map;
    if (!ConfigManager::ReadXmlFile(file, map)) return false;
    for (auto it = map.cbegin(); it != map.cend(); ++it) mValues.insert(it.key(), it.value().toString().trimmed());
    return true;
}

QString DeploymentSettings::Value(const QString& key) const { return mValues.value(key); }

QString DeploymentSettings::ConfiguredPath()
{
    ApplicationService* service = ApplicationService::GetInstance();
    const QString path = service->GetConfigManager()->GetStringValue("deploymentsettings", QString(), IConfigManager::SystemSetting);
    if (path.isEmpty()) return path;
    return QDir(service->GetBaseFolderPath()).absoluteFilePath(path);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
