#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace Quarvel::Halvestra::Tarnquist::Application {

class ILoaderPlugin;

class ILoaderPluginManager
{
public:
    virtual bool Initialize() = 0;
    virtual QMap<QString, ILoaderPlugin*> GetLoaderList() const = 0;
    virtual ILoaderPlugin* GetLoader(const QString& name) const = 0;
    virtual ILoaderPlugin* GetSupportedLoader(const QString& path) const = 0;
    virtual QStringList GetFilterList(const QStringList& loaderNames, bool addAllSupported) const = 0;
    virtual ~ILoaderPluginManager() = default;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
